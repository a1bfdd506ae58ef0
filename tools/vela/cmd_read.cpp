// Looking into packages: vela list, vela cat, vela extract, vela verify.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/body_overlap.h"
#include "cli.h"
#include "commands.h"
#include "platform/device_names.h"
#include "foundation/fatal_report_exception.h"
#include "json_writer.h"
#include "package_io.h"
#include "paths.h"
#include "platform/file_replace.h"
#include "progress_line.h"
#include "project.h"
#include "standard_streams.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace vela {

// Usage text for list; the command table hands each of these usage strings to vela help, which
// prints it unchanged.
const char kListUsage[] =
    "Usage: vela list PKG [--json] [--codepage=N]\n"
    "\n"
    "Lists the entries of a package: name, length, stored length, codec, checksum.\n"
    "Names are shown in UTF-8, converted from the code page the package records;\n"
    "--codepage=N gives it for a package that records none (default 1252). --json adds the package's version, base and data end, and per\n"
    "entry the raw name bytes in hex and every field of its directory record.\n";

const char kCatUsage[] =
    "Usage: vela cat PKG NAME [--codepage=N]\n"
    "\n"
    "Writes the content of entry NAME to standard output, after testing its\n"
    "checksum. NAME is given in UTF-8 and converted to the package's code page (the\n"
    "one it records, or --codepage=N for one that records none, default 1252).\n";

const char kExtractUsage[] =
    "Usage: vela extract PKG [NAME...] [-C DIR] [--codepage=N] [--quiet]\n"
    "\n"
    "Writes entries (all of them when no NAME is given) as files into DIR (default:\n"
    "the current folder). Entry names are not paths: a name that is not a plain file\n"
    "name is refused, and nothing is ever written outside DIR. Each file appears\n"
    "only when its content was read completely and its checksum is right.\n";

const char kVerifyUsage[] =
    "Usage: vela verify PKG [--json] [--codepage=N] [--quiet]\n"
    "\n"
    "Reads every entry and tests it: ok, checksum failure, damaged stream, read\n"
    "failure, or overlapping body (its stored bytes lie inside another entry's,\n"
    "which no writer makes). A damaged entry does not stop the others. Exit\n"
    "status 1 when any entry is not ok.\n";

namespace {

// Result of ReadAndTest for one entry. The kind defaults to Ok, so a read whose checksum matches
// needs no assignment at all.
struct EntryStatus {
    enum Kind { Ok, ChecksumFailure, DamagedStream, ReadFailure, OverlappingBody } kind = Ok;
    // Empty for Ok; otherwise the decoder's step, the archive's failure text, the checksum
    // comparison or an exception message.
    std::string detail;
    // Owns the entry's bytes. It is still set on ChecksumFailure and null after a failed read or a
    // caught exception, so callers use it only when kind is Ok.
    std::unique_ptr<uint8_t[]> content;
};

// Gives the text used in the error lines of cat and extract, in verify's table and in verify's
// JSON "status" field.
const char* StatusName(EntryStatus::Kind kind) {
    switch (kind) {
    case EntryStatus::Ok: return "ok";
    case EntryStatus::ChecksumFailure: return "checksum failure";
    case EntryStatus::DamagedStream: return "damaged stream";
    case EntryStatus::ReadFailure: return "read failure";
    case EntryStatus::OverlappingBody: return "overlapping body";
    }
    // Reached only for a value outside the five enumerators.
    return "?";
}

// Reads one entry of the directory and tests it. A damaged stream is a failed
// read whose DamagedStep names the decoder's finding.
EntryStatus ReadAndTest(TPackageArchive& archive, const TArchiveEntry& entry) {
    EntryStatus status;
    try {
        // Held for the whole try block. Any FatalReportException raised while reading is turned
        // into a DamagedStream result by the catch below, so one bad entry does not end the
        // command.
        FatalReportsThrow throwing;
        uint32_t size = 0;
        // Looks the entry up again by its name. The size it reports is not used afterwards: the
        // checksum, and every later write of the content, use entry.length from the directory.
        status.content = archive.ReadEntry(entry.name, false, &size);
        if (!status.content) {
            const char* step = archive.DamagedStep();
            // A null result with a DamagedStep counts as a decoder finding; without one it is a
            // plain read failure explained by the archive's FailureText.
            status.kind = step != nullptr ? EntryStatus::DamagedStream : EntryStatus::ReadFailure;
            status.detail = step != nullptr ? step : archive.FailureText();
            return status;
        }
        // The checksum covers exactly the length the directory records, and it must equal the
        // recorded checksum.
        uint32_t crc = archiveCrc(status.content.get(), entry.length);
        if (crc != entry.checksum) {
            status.kind = EntryStatus::ChecksumFailure;
            char detail[64];
            // Both values print as eight hex digits, so the text is about 42 characters and fits
            // the 64-byte buffer.
            std::snprintf(detail, sizeof detail, "checksum %08x, directory says %08x", crc, entry.checksum);
            status.detail = detail;
        }
    } catch (const FatalReportException& e) {
        status.kind = EntryStatus::DamagedStream;
        status.detail = e.Message();
        // Drops whatever was read before the exception, so no partial content reaches a caller.
        status.content.reset();
    }
    return status;
}

// A plain file name (UTF-8): not empty, no separators or drive colon, not "." or "..",
// no control characters, and none of the names Windows reserves for devices.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // These bytes are refused on every platform, not only on Windows. Bytes of 128 and above pass,
    // so multibyte UTF-8 names are allowed.
    for (unsigned char c : name)
        if (c < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return false;
    // Windows drops a trailing dot or space from file names, so "a." would land on "a"; such names
    // are refused.
    if (name.back() == '.' || name.back() == ' ')
        return false;
    // The name as shown is UTF-8, whatever the package's code page.
    return !IsWindowsDeviceName(name, 65001);
}

// Option values shared by list, cat, extract and verify. ParseCodePage fills codePage from
// --codepage, and each command then hands it to PackageCodePage together with the opened package.
struct Common {
    ParsedArgs args;
    int codePage = kUnrecordedCodePage;
};

// Takes the command's own options by value and adds codepage to them, so every reading command
// accepts --codepage. On false, rc holds the exit code to return: ExitUsage for bad arguments, or
// whatever ParseCodePage returned.
bool Parse(const Command& command, const std::vector<std::string>& argv, std::vector<OptionSpec> known,
           Common& common, int& rc) {
    known.push_back({"codepage", true});
    if (!ParseArgs(command, argv, known, common.args)) {
        rc = ExitUsage;
        return false;
    }
    rc = ParseCodePage(command, common.args, common.codePage, kUnrecordedCodePage);
    return rc == ExitOk;
}

}  // namespace

int RunList(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("list");
    Common c;
    int rc;
    if (!Parse(command, argv, {{"json", false}}, c, rc))
        return rc;
    // Exactly one positional argument, the package; anything more is a usage error.
    if (c.args.positional.size() != 1)
        return UsageError(command, "give one package");
    const std::string& path = c.args.positional[0];
    auto archive = OpenPackageForReading("list", path);
    if (!archive)
        return ExitFailed;
    // The code page is settled only after opening, because it depends on what the package records.
    // A non-Ok result is returned as the exit code.
    if (int taken = PackageCodePage(command, c.args, *archive, c.codePage); taken != ExitOk)
        return taken;

    // The JSON output gives each name both converted to UTF-8 and as raw bytes in hex, so a name
    // can still be matched byte for byte.
    if (c.args.Has("json")) {
        JsonWriter json;
        json.BeginObject();
        json.Field("package", path);
        json.Field("version", archive->FormatVersion());
        // Cast to int64_t to select the JsonWriter overload, as with the other casts in this
        // object.
        json.Field("base", static_cast<int64_t>(archive->Base()));
        json.Field("dataEnd", static_cast<int64_t>(archive->DataEnd()));
        json.Field("codepage", static_cast<int32_t>(c.codePage));
        json.Key("entries").BeginArray();
        // FirstEntry and NextEntry take no cursor argument, so the walk position is kept inside
        // the archive and each walk starts again with FirstEntry.
        for (TArchiveEntry* e = archive->FirstEntry(); e != nullptr; e = archive->NextEntry()) {
            json.BeginObject();
            json.Field("name", PackageTextToUtf8(e->name, c.codePage));
            json.Field("nameHex", HexBytes(e->name));
            json.Field("offset", e->offset);
            json.Field("storedLength", e->storedLength);
            json.Field("length", e->length);
            json.Field("checksum", e->checksum);
            json.Field("timeStamp", e->timeStamp);
            json.Field("flags", e->flags);
            json.Field("codec", CodecName(e->flags));
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        return ExitOk;
    }
    // The header widths match the row format below, so the columns line up.
    std::printf("%10s %10s %6s %-5s %-8s  %s\n", "length", "stored", "ratio", "codec", "checksum", "name");
    uint64_t total = 0, stored = 0;
    for (TArchiveEntry* e = archive->FirstEntry(); e != nullptr; e = archive->NextEntry()) {
        // Stored size as a percentage of the length: length 2000 stored as 500 gives 25.0%. A
        // zero-length entry shows 100.0 instead of dividing by zero.
        double ratio = e->length > 0 ? 100.0 * e->storedLength / e->length : 100.0;
        std::printf("%10u %10u %5.1f%% %-5s %08x  %s%s\n", e->length, e->storedLength, ratio, CodecName(e->flags),
                    e->checksum, ShownText(e->name, c.codePage).c_str(), (e->flags & EntryMarked) ? " *" : "");
        // The totals are kept in 64 bits, so the sum of many 32-bit lengths cannot wrap.
        total += e->length;
        stored += e->storedLength;
    }
    // The empty string fills the ratio column, so the entry count starts where the codec column
    // does.
    std::printf("%10llu %10llu %6s %d entries, version %d\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(stored), "", static_cast<int>(archive->Count()), static_cast<int>(archive->FormatVersion()));
    return ExitOk;
}

int RunCat(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("cat");
    Common c;
    int rc;
    if (!Parse(command, argv, {}, c, rc))
        return rc;
    // Exactly two positional arguments: the package and one entry name.
    if (c.args.positional.size() != 2)
        return UsageError(command, "give a package and an entry name");
    auto archive = OpenPackageForReading("cat", c.args.positional[0]);
    if (!archive)
        return ExitFailed;
    if (int taken = PackageCodePage(command, c.args, *archive, c.codePage); taken != ExitOk)
        return taken;
    // A NAME that cannot be encoded in the package's code page is reported the same way as a name
    // that is not in the directory.
    EncodeResult name = ToPackageText(c.args.positional[1], c.codePage);
    TArchiveEntry* entry = name.ok ? archive->FindEntry(name.text) : nullptr;
    if (entry == nullptr) {
        PrintError("cat", c.args.positional[1] + ": no such entry");
        return ExitFailed;
    }
    // The whole entry is read and its checksum tested before any byte is written, so standard
    // output never gets damaged content.
    EntryStatus status = ReadAndTest(*archive, *entry);
    if (status.kind != EntryStatus::Ok) {
        PrintError("cat", c.args.positional[1] + ": " + StatusName(status.kind) +
                              (status.detail.empty() ? "" : " (" + status.detail + ")"));
        return ExitFailed;
    }
    // A terminal gets text in UTF-8; a pipe or file gets the entry's exact bytes.
    std::string bytes(reinterpret_cast<const char*>(status.content.get()), entry->length);
    // Converts only when the content is not already valid UTF-8, so UTF-8 text reaches a terminal
    // unchanged.
    if (StdoutIsTerminal() && !IsValidUtf8(bytes))
        bytes = PackageTextToUtf8(bytes, c.codePage);
    // Set just before the single write, after the choice of bytes has been made.
    SetBinaryStdout();
    // Both the byte count and fflush are checked, so a write error that shows up only when
    // flushing still fails the command.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        PrintError("cat", "cannot write to standard output");
        return ExitFailed;
    }
    return ExitOk;
}

int RunExtract(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("extract");
    Common c;
    int rc;
    if (!Parse(command, argv, {{"C", true}, {"quiet", false}}, c, rc))
        return rc;
    // Only the package is required; any further positional arguments are entry names.
    if (c.args.positional.empty())
        return UsageError(command, "give a package");
    auto archive = OpenPackageForReading("extract", c.args.positional[0]);
    if (!archive)
        return ExitFailed;
    if (int taken = PackageCodePage(command, c.args, *archive, c.codePage); taken != ExitOk)
        return taken;
    // -C is given in UTF-8 and converted with Utf8Path; without it, files go into the current
    // folder.
    fs::path dir = c.args.Value("C") != nullptr ? Utf8Path(*c.args.Value("C")) : fs::path(".");
    std::error_code ec;
    // The error_code overload returns false for a folder that is missing or cannot be inspected,
    // instead of throwing.
    if (!fs::is_directory(dir, ec)) {
        PrintError("extract", dir.string() + ": no such folder");
        return ExitFailed;
    }

    std::vector<TArchiveEntry*> chosen;
    int failures = 0;
    // With no names given, every entry is extracted in directory order.
    if (c.args.positional.size() == 1) {
        for (TArchiveEntry* e = archive->FirstEntry(); e != nullptr; e = archive->NextEntry())
            chosen.push_back(e);
    } else {
        // Each unknown name is reported and counted, but the names that were found are still
        // extracted.
        for (size_t i = 1; i < c.args.positional.size(); i++) {
            EncodeResult name = ToPackageText(c.args.positional[i], c.codePage);
            TArchiveEntry* e = name.ok ? archive->FindEntry(name.text) : nullptr;
            if (e == nullptr) {
                PrintError("extract", c.args.positional[i] + ": no such entry");
                failures++;
            } else {
                chosen.push_back(e);
            }
        }
    }

    // --quiet turns the progress line off.
    ProgressLine progress(c.args.Has("quiet"));
    size_t done = 0;
    for (TArchiveEntry* e : chosen) {
        std::string shown = PackageTextToUtf8(e->name, c.codePage);
        progress.Show(done++, chosen.size(), Printable(shown));
        // The check runs on the UTF-8 name before anything is read, so refused entries are never
        // decoded. A name with no separators that is neither "." nor ".." keeps dir / name inside
        // dir.
        if (!IsPlainFileName(shown)) {
            // The progress line is cleared before each error message, so the two do not share a
            // line.
            progress.Clear();
            PrintError("extract", "\"" + Printable(shown) + "\": not a plain file name; not extracted");
            failures++;
            continue;
        }
        EntryStatus status = ReadAndTest(*archive, *e);
        if (status.kind != EntryStatus::Ok) {
            progress.Clear();
            PrintError("extract", Printable(shown) + ": " + StatusName(status.kind) +
                                      (status.detail.empty() ? "" : " (" + status.detail + ")") + "; not extracted");
            failures++;
            continue;
        }
        std::string target = (dir / Utf8Path(shown)).string();
        FileReplacement out;
        // The && chain reaches Commit only after Begin and a full write of e->length bytes have
        // both succeeded.
        bool ok = out.Begin(target.c_str()) &&
                  std::fwrite(status.content.get(), 1, e->length, out.File()) == e->length && out.Commit();
        if (!ok) {
            progress.Clear();
            PrintError("extract", Printable(target) + ": cannot write");
            failures++;
        }
    }
    progress.Clear();
    // Fails when any name was unknown, refused, damaged or could not be written; the other entries
    // are still extracted.
    return failures > 0 ? ExitFailed : ExitOk;
}

int RunVerify(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("verify");
    Common c;
    int rc;
    if (!Parse(command, argv, {{"json", false}, {"quiet", false}}, c, rc))
        return rc;
    if (c.args.positional.size() != 1)
        return UsageError(command, "give one package");
    const std::string& path = c.args.positional[0];
    auto archive = OpenPackageForReading("verify", path);
    if (!archive)
        return ExitFailed;
    if (int taken = PackageCodePage(command, c.args, *archive, c.codePage); taken != ExitOk)
        return taken;

    // Keeps only the kind and detail, so each entry's content is freed at the end of its loop pass
    // instead of all entries' contents being held at once.
    struct Result {
        const TArchiveEntry* entry;
        EntryStatus::Kind kind;
        std::string detail;
    };
    std::vector<Result> results;
    // Entries are collected first, so entries[i] and results[i] share an index; the entry and
    // other indexes of each overlap refer to that same order.
    std::vector<TArchiveEntry*> entries;
    for (TArchiveEntry* e = archive->FirstEntry(); e != nullptr; e = archive->NextEntry())
        entries.push_back(e);
    // --json also silences the progress line, so nothing else is printed alongside the JSON.
    ProgressLine progress(c.args.Has("quiet") || c.args.Has("json"));
    for (size_t i = 0; i < entries.size(); i++) {
        progress.Show(i, entries.size(), ShownText(entries[i]->name, c.codePage));
        EntryStatus status = ReadAndTest(*archive, *entries[i]);
        results.push_back({entries[i], status.kind, status.detail});
    }
    progress.Clear();
    // Records sharing body bytes are damage even when each reads back sound.
    std::vector<const TArchiveEntry*> records(entries.begin(), entries.end());
    for (const BodyOverlap& overlap : FindOverlappingBodies(records)) {
        Result& r = results[overlap.entry];
        // An entry that already failed keeps its first finding. An overlap is recorded only on
        // entries that otherwise read back ok.
        if (r.kind != EntryStatus::Ok)
            continue;
        r.kind = EntryStatus::OverlappingBody;
        // The detail names the other entry whose stored bytes this one shares.
        r.detail = "shares stored bytes with " + ShownText(entries[overlap.other]->name, c.codePage);
    }

    int bad = 0;
    for (const Result& r : results)
        if (r.kind != EntryStatus::Ok)
            bad++;
    if (c.args.Has("json")) {
        JsonWriter json;
        json.BeginObject();
        json.Field("package", path);
        json.Key("entries").BeginArray();
        for (const Result& r : results) {
            json.BeginObject();
            json.Field("name", PackageTextToUtf8(r.entry->name, c.codePage));
            json.Field("nameHex", HexBytes(r.entry->name));
            json.Field("status", StatusName(r.kind));
            if (!r.detail.empty())
                json.Field("detail", r.detail);
            json.EndObject();
        }
        json.EndArray();
        // The ok count is the total minus the bad ones: 10 entries with 2 bad give ok 8 and failed
        // 2.
        json.Field("ok", static_cast<int32_t>(results.size() - static_cast<size_t>(bad)));
        json.Field("failed", static_cast<int32_t>(bad));
        json.EndObject();
    } else {
        for (const Result& r : results)
            std::printf("%-16s %s%s\n", StatusName(r.kind), ShownText(r.entry->name, c.codePage).c_str(),
                        r.detail.empty() ? "" : ("  (" + r.detail + ")").c_str());
        std::printf("%s: %zu entries, %d damaged\n", path.c_str(), results.size(), bad);
    }
    // Exit status 1 means at least one entry was not ok, whether it was damaged on its own or
    // overlapped another.
    return bad > 0 ? ExitFailed : ExitOk;
}

}  // namespace vela
