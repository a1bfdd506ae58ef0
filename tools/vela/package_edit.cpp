/*
 * Shared by the package-writing commands: maps --codec to AddEntry flags, adds one entry with its
 * failure reported, and streams a whole file into an output. ParseCodec yields an EntryCodec,
 * CodecAddOptions turns it into flags, and AddOne joins those with the caller's extra flags before
 * calling AddEntry.
 */
#include "package_edit.h"

#include <cerrno>

namespace vela {

uint32_t CodecAddOptions(EntryCodec codec) {
    switch (codec) {
    case EntryCodec::Auto: return AddCompress | AddBlockSort | AddStoreIfLarger;
    case EntryCodec::BlockSort: return AddCompress | AddBlockSort;
    case EntryCodec::Lz: return AddCompress;
    case EntryCodec::Store: return 0;
    }
    // Reached only with a value outside the enumerators; it selects no flags, as store does.
    return 0;
}

bool ParseCodec(const Command& command, const ParsedArgs& args, EntryCodec& codec) {
    codec = EntryCodec::Auto;
    const std::string* value = args.Value("codec");
    if (value == nullptr || *value == "auto")
        return true;
    if (*value == "bs")
        codec = EntryCodec::BlockSort;
    else if (*value == "lz")
        codec = EntryCodec::Lz;
    else if (*value == "store")
        codec = EntryCodec::Store;
    else {
        UsageError(command, "unknown codec '" + *value + "' (auto, bs, lz or store)");
        return false;
    }
    return true;
}

TArchiveEntry* AddOne(const char* command, TPackageWriter& archive, ByteInput& source, const std::string& name,
                      const std::string& shownName, EntryCodec codec, uint32_t extraOptions) {
    uint32_t options = CodecAddOptions(codec) | extraOptions;
    // Cleared first so WriteFailureDetail sees only an errno set during this AddEntry.
    errno = 0;
    TArchiveEntry* entry = archive.AddEntry(source, name, options);
    if (entry == nullptr)
        PrintError(command, shownName + ": cannot add (" + std::string(archive.FailureText()) + ")" +
                                WriteFailureDetail(errno));
    return entry;
}

bool CopyFileInto(const std::filesystem::path& source, std::FILE* out) {
    std::FILE* in = std::fopen(source.string().c_str(), "rb");
    if (in == nullptr)
        return false;
    char buffer[1 << 16];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, n, out) != n) {
            ok = false;
            break;
        }
    // A read error also ends the loop with fread returning 0, so ferror tells it apart from end of
    // file.
    if (std::ferror(in))
        ok = false;
    std::fclose(in);
    return ok && std::fflush(out) == 0;
}

}  // namespace vela
