// vela compress / vela decompress: one codec's stream from a file or standard
// input to a file or standard output, for looking at the codecs on their own.
//
// Each codec is one row of a table; an output file is written beside its final
// name and renamed into place only when it is complete, so a failure never
// leaves a partial file behind.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <algorithm>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "compress/block_sort.h"
#include "compress/block_sort_format.h"
#include "compress/block_sort_pipeline.h"
#include "compress/lz.h"
#include "platform/task_thread.h"
#include "foundation/byte_stream.h"
#include "foundation/fatal_report_exception.h"
#include "paths.h"
#include "platform/file_replace.h"
#include "standard_streams.h"

namespace vela {

const char kCompressUsage[] =
    "Usage: vela compress [--codec=NAME] [-j N] [IN [OUT]]\n"
    "\n"
    "Compresses IN (standard input when omitted or \"-\") into one stream of the\n"
    "codec and writes it to OUT (standard output when omitted or \"-\").\n"
    "\n"
    "Options:\n"
    "  --codec=NAME   the codec: bs (block-sorting, the default) or lz\n"
    "  -j N           threads: with 2 or more, blocks are sorted on that many\n"
    "                 threads at once and coded in turn (bs; at most 8 are used,\n"
    "                 each with about 8 MB); 1 uses one thread. The stream is the\n"
    "                 same either way. Default: the number of processors\n";

const char kDecompressUsage[] =
    "Usage: vela decompress [--codec=NAME] [--size=N] [-j N] [IN [OUT]]\n"
    "\n"
    "Decodes one stream of the codec from IN (standard input when omitted or \"-\")\n"
    "and writes the bytes to OUT (standard output when omitted or \"-\"). A damaged\n"
    "stream is reported, and an output file is then not written. Standard output\n"
    "(or a device) gets the bytes as they are decoded, so it may have received\n"
    "part of the content before the damage is found; with --size the content is\n"
    "held back until the stream is known to be whole.\n"
    "\n"
    "Options:\n"
    "  --codec=NAME   the codec: bs (block-sorting, the default) or lz\n"
    "  --size=N       the number of bytes the stream must decode to; without it\n"
    "                 the whole stream is decoded\n"
    "  -j N           threads: 2 or more unsorts each block while the next one is\n"
    "                 decoded (bs; at most 2 are used); 1 uses one thread.\n"
    "                 Default: the number of processors\n";

namespace {

struct Codec {
    const char* name;
    // Encodes input to its end on up to threads threads; false when writing failed.
    bool (*compress)(ByteInput& input, ByteOutput& output, int threads);
    // Decodes a whole stream of unknown length; returns the count.
    uint64_t (*decompressToStream)(ByteInput& input, ByteOutput& output, int threads);
    // Whether data (the whole input) starts like a stream of the codec; none
    // when the codec has no header to tell.
    bool (*recognizes)(const uint8_t* data, size_t size);
};

bool BlockSortCompress(ByteInput& input, ByteOutput& output, int threads) {
    blockSortCompress(input, output, nullptr, threads);
    return true;
}
uint64_t BlockSortDecompressToStream(ByteInput& input, ByteOutput& output, int threads) {
    return blockSortDecompressToStream(input, output, nullptr, threads);
}
bool BlockSortRecognizes(const uint8_t* data, size_t size) {
    return size >= 4 && block_sort::HeaderBlockSize(data) != 0;
}

// The LZ codec runs on one thread.
bool LzCompress(ByteInput& input, ByteOutput& output, int) {
    // -1 after a failed read leaves the input's error flag set, which the
    // command reports as such; otherwise it means the write failed.
    return lzCompress(input, output, nullptr) >= 0 || input.Error();
}
uint64_t LzDecompressToStream(ByteInput& input, ByteOutput& output, int) {
    return lzDecompressToStream(input, output, nullptr);
}

const Codec kCodecs[] = {
    {"bs", BlockSortCompress, BlockSortDecompressToStream, BlockSortRecognizes},
    {"lz", LzCompress, LzDecompressToStream, nullptr},
};

const Codec* FindCodec(const std::string& name) {
    for (const Codec& codec : kCodecs)
        if (name == codec.name)
            return &codec;
    return nullptr;
}

std::FILE* OpenFile(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// Gives a stream a buffer of 1 MiB before its first read or write: the codecs
// read and write in pieces of 16 KiB to 1 MiB, and a small buffer would cut
// them into many small system calls.
void UseLargeBuffer(std::FILE* file) {
    std::setvbuf(file, nullptr, _IOFBF, size_t{1} << 20);
}

// The output: standard output, or a file written beside its final name and
// renamed into place by Commit; dropped (removed) otherwise.
class Output {
public:
    ~Output() {
        if (direct_ && file_ != nullptr)
            std::fclose(file_);
    }

    // Returns false after printing the reason.
    bool Open(const char* command, const std::string& path) {
        command_ = command;
        if (path.empty() || path == "-") {
            SetBinaryStdout();
            file_ = stdout;
            UseLargeBuffer(file_);
        } else {
            final_ = Utf8Path(path);
            std::error_code error;
            auto status = std::filesystem::status(final_, error);
            if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
                // A device or a pipe: written into as it is; replacing it by a
                // renamed file would destroy it.
                file_ = OpenFile(final_, true);
                direct_ = true;
            } else if (replacement_.Begin(path.c_str())) {
                // A new file beside the output (or beside the file a link points
                // to), with an unpredictable name, created exclusively.
                file_ = replacement_.File();
            }
            if (file_ == nullptr) {
                PrintError(command, path + (direct_ ? ": cannot open" : ": cannot create a file beside it"));
                return false;
            }
            UseLargeBuffer(file_);
        }
        stream_ = std::make_unique<FileOutput>(file_);
        return true;
    }
    ByteOutput& Stream() { return *stream_; }
    // Whether what is written goes to a file that only Commit puts in place.
    bool Replaces() const { return file_ != stdout && !direct_; }

    // Flushes and, for a file, puts it in place. Returns false after printing why.
    bool Commit() {
        bool ok = stream_->Flush() && !stream_->Error();
        if (file_ == stdout)
            return ok || Fail("cannot write to standard output");
        if (direct_) {
            ok = std::fclose(file_) == 0 && ok;
            file_ = nullptr;
            return ok || Fail(final_.string() + ": cannot write");
        }
        file_ = nullptr;
        if (!ok) {
            replacement_.Abandon();
            return Fail(final_.string() + ": cannot write");
        }
        return replacement_.Commit() || Fail(final_.string() + ": cannot write");
    }

private:
    bool Fail(const std::string& why) {
        PrintError(command_, why);
        return false;
    }
    const char* command_ = "";
    std::FILE* file_ = nullptr;
    bool direct_ = false;
    std::filesystem::path final_;
    FileReplacement replacement_;
    std::unique_ptr<FileOutput> stream_;
};

// Opens the input; returns none after printing the reason.
std::unique_ptr<FileInput> OpenInput(const char* command, const std::string& path) {
    if (path.empty() || path == "-") {
        SetBinaryStdin();
        UseLargeBuffer(stdin);
        return std::make_unique<FileInput>(stdin);
    }
    std::FILE* file = OpenFile(Utf8Path(path), false);
    if (file == nullptr) {
        PrintError(command, path + ": cannot open");
        return nullptr;
    }
    UseLargeBuffer(file);
    return std::make_unique<FileInput>(file, true);
}

// Keeps the first limit bytes written to it in memory and counts the rest.
class BoundedVectorOutput final : public ByteOutput {
public:
    explicit BoundedVectorOutput(size_t limit) : limit_(limit) {
        // Room for an honest size up front, so that the buffer is not copied as
        // it grows; a size the stream cannot back reserves no more than this.
        data_.reserve(std::min(limit, size_t{64} << 20));
    }
    bool Write(const void* data, size_t size) override {
        size_t keep = std::min(size, limit_ - data_.size());
        data_.insert(data_.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + keep);
        return true;
    }
    bool Flush() override { return true; }
    const std::vector<uint8_t>& Data() const { return data_; }

private:
    size_t limit_;
    std::vector<uint8_t> data_;
};

// Passes the first limit bytes written to it on to another output and counts
// the rest.
class BoundedPassOutput final : public ByteOutput {
public:
    BoundedPassOutput(ByteOutput& output, uint64_t limit) : output_(output), limit_(limit) {}
    bool Write(const void* data, size_t size) override {
        uint64_t keep = count_ < limit_ ? std::min<uint64_t>(size, limit_ - count_) : 0;
        count_ += size;
        if (keep > 0 && !output_.Write(data, static_cast<size_t>(keep))) {
            error_ = true;
            return false;
        }
        return true;
    }
    bool Flush() override { return output_.Flush(); }

private:
    ByteOutput& output_;
    uint64_t limit_;
    uint64_t count_ = 0;
};

bool ReadAll(ByteInput& input, std::vector<uint8_t>& data) {
    uint8_t chunk[1 << 16];
    for (;;) {
        size_t n = input.Read(chunk, sizeof chunk);
        data.insert(data.end(), chunk, chunk + n);
        if (n < sizeof chunk)
            return !input.Error();
    }
}

// Common argument handling: returns the codec, or none after printing the error.
const Codec* ParseCodecArgs(const Command& command, const std::vector<std::string>& args, bool withSize,
                            ParsedArgs& parsed, std::string& in, std::string& out, int& threads) {
    std::vector<OptionSpec> known = {{"codec", true}, {"j", true}};
    if (withSize)
        known.push_back({"size", true});
    // "-jN" as well as "-j N".
    std::vector<std::string> split;
    for (const std::string& arg : args) {
        if (arg.size() > 2 && arg.compare(0, 2, "-j") == 0 && arg[2] >= '0' && arg[2] <= '9') {
            split.push_back("-j");
            split.push_back(arg.substr(2));
        } else {
            split.push_back(arg);
        }
    }
    if (!ParseArgs(command, split, known, parsed))
        return nullptr;
    threads = ProcessorCount();
    if (const std::string* text = parsed.Value("j")) {
        bool ok = !text->empty() && text->size() <= 4;
        for (char c : *text)
            ok = ok && c >= '0' && c <= '9';
        if (!ok || std::stoi(*text) < 1) {
            UsageError(command, "-j needs a number of threads of at least 1, not '" + *text + "'");
            return nullptr;
        }
        threads = std::stoi(*text);
    }
    if (parsed.positional.size() > 2) {
        UsageError(command, "too many arguments");
        return nullptr;
    }
    in = parsed.positional.size() > 0 ? parsed.positional[0] : "";
    out = parsed.positional.size() > 1 ? parsed.positional[1] : "";
    const std::string* name = parsed.Value("codec");
    const Codec* codec = FindCodec(name != nullptr ? *name : "bs");
    if (codec == nullptr) {
        std::string known_names;
        for (const Codec& c : kCodecs)
            known_names += std::string(known_names.empty() ? "" : ", ") + c.name;
        UsageError(command, "unknown codec '" + *name + "' (known: " + known_names + ")");
    }
    return codec;
}

}  // namespace

int RunCompress(const std::vector<std::string>& args) {
    const Command& command = *FindCommand("compress");
    ParsedArgs parsed;
    std::string inPath, outPath;
    int threads = 1;
    const Codec* codec = ParseCodecArgs(command, args, false, parsed, inPath, outPath, threads);
    if (codec == nullptr)
        return ExitUsage;
    auto input = OpenInput("compress", inPath);
    if (!input)
        return ExitFailed;
    Output output;
    if (!output.Open("compress", outPath))
        return ExitFailed;
    if (!codec->compress(*input, output.Stream(), threads)) {
        PrintError("compress", "cannot write the stream");
        return ExitFailed;
    }
    if (input->Error()) {
        PrintError("compress", (inPath.empty() ? std::string("standard input") : inPath) + ": read failed");
        return ExitFailed;
    }
    return output.Commit() ? ExitOk : ExitFailed;
}

namespace {

// --size=N: the number of bytes the stream must decode to, none without the
// option. Returns ExitOk, or ExitUsage after printing the error.
int ParseSize(const Command& command, const ParsedArgs& parsed, std::optional<size_t>& size) {
    const std::string* text = parsed.Value("size");
    if (text == nullptr)
        return ExitOk;
    unsigned long long value = 0;
    bool ok = !text->empty() && text->size() <= 19;
    for (char c : *text)
        ok = ok && c >= '0' && c <= '9';
    if (ok)
        value = std::stoull(*text);
    if (!ok || value > std::numeric_limits<size_t>::max() / 2)
        return UsageError(command, "--size needs a number of bytes, not '" + *text + "'");
    size = static_cast<size_t>(value);
    return ExitOk;
}

// The stream to decode and its first bytes, by which the codec recognises it.
struct DecodeSource {
    std::unique_ptr<FileInput> file;
    std::vector<uint8_t> data;  // a pipe's whole content
    std::unique_ptr<MemoryInput> memory;
    ByteInput* stream = nullptr;
    uint8_t head[4] = {};
    size_t headSize = 0;
};

// A seekable input is decoded where it is, after a look at its first bytes;
// anything else (a pipe) is read into memory first. Returns false after
// printing the reason.
bool OpenSource(const std::string& inPath, DecodeSource& source) {
    source.file = OpenInput("decompress", inPath);
    if (!source.file)
        return false;
    source.stream = source.file.get();
    const int64_t start = source.file->Tell();
    if (start >= 0) {
        source.headSize = source.file->Read(source.head, sizeof source.head);
        if (!source.file->Seek(start)) {
            PrintError("decompress", (inPath.empty() ? std::string("standard input") : inPath) + ": cannot seek");
            return false;
        }
        return true;
    }
    if (!ReadAll(*source.file, source.data)) {
        PrintError("decompress", "standard input: read failed");
        return false;
    }
    source.memory = std::make_unique<MemoryInput>(source.data.data(), source.data.size());
    source.stream = source.memory.get();
    source.headSize = source.data.size() < sizeof source.head ? source.data.size() : sizeof source.head;
    if (source.headSize > 0)
        std::memcpy(source.head, source.data.data(), source.headSize);
    return true;
}

// Decodes a stream that must hold exactly size bytes: straight to a file
// beside the output, which is dropped unless the count is right; otherwise
// (standard output, a device) into memory first, written only once the count
// is right. Either way bytes past size are counted, not kept. Returns false
// after printing why.
bool DecodeSized(const Codec& codec, ByteInput& stream, Output& output, size_t size, int threads) {
    std::unique_ptr<BoundedVectorOutput> collected;
    uint64_t got = 0;
    if (output.Replaces()) {
        BoundedPassOutput passed(output.Stream(), size);
        got = codec.decompressToStream(stream, passed, threads);
    } else {
        collected = std::make_unique<BoundedVectorOutput>(size);
        got = codec.decompressToStream(stream, *collected, threads);
    }
    if (got != size) {
        PrintError("decompress", "the stream holds " + std::to_string(got) + " bytes, not " + std::to_string(size));
        return false;
    }
    if (collected && !output.Stream().Write(collected->Data().data(), collected->Data().size())) {
        PrintError("decompress", "cannot write the output");
        return false;
    }
    return true;
}

// Decodes a whole stream of unknown length. Returns false after printing why.
bool DecodeWhole(const Codec& codec, ByteInput& stream, Output& output, const std::string& outPath, int threads) {
    if (output.Replaces()) {
        codec.decompressToStream(stream, output.Stream(), threads);
        return true;
    }
    // Standard output or a device takes the bytes as they are decoded: a
    // stream found damaged later has already given part of its content.
    try {
        codec.decompressToStream(stream, output.Stream(), threads);
    } catch (const FatalReportException& e) {
        output.Stream().Flush();
        PrintError("decompress", e.Message() + WriteFailureDetail(e.SystemError()));
        PrintError("decompress", "the content decoded before that was already written to " +
                                     (outPath.empty() || outPath == "-" ? std::string("standard output") : outPath) +
                                     "; with --size nothing is written unless the stream is whole");
        return false;
    }
    return true;
}

}  // namespace

int RunDecompress(const std::vector<std::string>& args) {
    const Command& command = *FindCommand("decompress");
    ParsedArgs parsed;
    std::string inPath, outPath;
    int threads = 1;
    const Codec* codec = ParseCodecArgs(command, args, true, parsed, inPath, outPath, threads);
    if (codec == nullptr)
        return ExitUsage;
    std::optional<size_t> size;
    if (int status = ParseSize(command, parsed, size); status != ExitOk)
        return status;
    DecodeSource source;
    if (!OpenSource(inPath, source))
        return ExitFailed;
    if (codec->recognizes != nullptr && !codec->recognizes(source.head, source.headSize)) {
        PrintError("decompress", std::string("not a '") + codec->name + "' stream");
        return ExitFailed;
    }
    Output output;
    if (!output.Open("decompress", outPath))
        return ExitFailed;
    const bool decoded = size ? DecodeSized(*codec, *source.stream, output, *size, threads)
                              : DecodeWhole(*codec, *source.stream, output, outPath, threads);
    if (!decoded)
        return ExitFailed;
    return output.Commit() ? ExitOk : ExitFailed;
}

}  // namespace vela
