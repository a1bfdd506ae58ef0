// Makes the packages of the installation memory benchmark (bench_install_memory.sh):
// a package whose one large file is SIZE MiB of text-like content (lines of
// words and numbers from a fixed pseudo-random series: compressible, but far
// from trivial), block-sorted, beside its setup script; and the entry's stored
// body as a stream file of its own, which `vela decompress` decodes for the
// comparison. The content is generated as it is read, never held whole.
// Usage: install_memory_bench SIZE_MB PACKAGE STREAM
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/package_archive.h"
#include "archive/package_writer.h"
#include "foundation/byte_stream.h"

namespace {

// size bytes of text, the same on every pass from position 0.
class TextInput final : public ByteInput {
public:
    explicit TextInput(uint64_t size) : size_(size) {}

protected:
    size_t ReadSome(void* buffer, size_t size) override {
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < size && position_ < size_) {
            if (lineAt_ == line_.size())
                NextLine();
            size_t n = std::min({size - done, line_.size() - lineAt_, static_cast<size_t>(size_ - position_)});
            std::memcpy(out + done, line_.data() + lineAt_, n);
            lineAt_ += n;
            done += n;
            position_ += n;
        }
        if (done < size)
            eof_ = true;
        return done;
    }
    bool SeekTo(int64_t position) override {
        if (position != 0)
            return static_cast<uint64_t>(position) == position_;
        position_ = 0;
        state_ = 12345;
        lineNumber_ = 0;
        line_.clear();
        lineAt_ = 0;
        return true;
    }
    int64_t Position() override { return static_cast<int64_t>(position_); }

private:
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }
    void NextLine() {
        static const char* const kWords[] = {
            "install", "package", "folder",  "program", "window",  "registry", "shortcut", "file",
            "the",     "a",       "of",      "and",     "to",      "in",       "is",       "with",
            "setup",   "user",    "machine", "entry",   "stream",  "block",    "decoder",  "value",
            "key",     "menu",    "start",   "desktop", "product", "language", "text",     "line"};
        lineNumber_++;
        line_ = std::to_string(lineNumber_) + ":";
        int words = 4 + static_cast<int>(Next() % 12);
        for (int i = 0; i < words; i++) {
            uint32_t r = Next();
            line_ += ' ';
            if (r % 7 == 0)
                line_ += std::to_string(r % 100000);
            else
                line_ += kWords[r % (sizeof kWords / sizeof kWords[0])];
        }
        line_ += '\n';
        lineAt_ = 0;
    }

    uint64_t size_;
    uint64_t position_ = 0;
    uint64_t state_ = 12345;
    uint64_t lineNumber_ = 0;
    std::string line_;
    size_t lineAt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: install_memory_bench SIZE_MB PACKAGE STREAM\n");
        return 2;
    }
    const uint64_t size = std::strtoull(argv[1], nullptr, 10) << 20;
    const char* package = argv[2];
    const char* stream = argv[3];
    std::remove(package);
    const std::string script =
        "[General]\nProduct name=Memory bench\nRegistry key=Software\\Vela\\MemoryBench\n"
        "Default folder=C:\\Bench\nDefault program folder=Bench\nNumber of files=2\n"
        "[0]\nName=big.txt\nCreate name=big.txt\n[1]\nName=uninst.exe\nCreate name=uninst.exe\n";
    {
        TPackageWriter writer(package, true);
        TextInput text(size);
        writer.AddEntry(text, "big.txt", AddCompress | AddBlockSort);
        MemoryInput scriptInput(script.data(), script.size());
        writer.AddEntry(scriptInput, "Vela.ini", 0);
        MemoryInput uninstaller("MZ", 2);
        writer.AddEntry(uninstaller, "uninst.exe", 0);
        writer.Flush();
        if (writer.Failed()) {
            std::fprintf(stderr, "install_memory_bench: cannot write %s: %s\n", package, writer.FailureText());
            return 1;
        }
    }
    // The stored body, a block-sorting stream of its own.
    TPackageArchive archive(package, false);
    const TArchiveEntry* entry = archive.FindEntry("big.txt");
    std::FILE* in = std::fopen(package, "rb");
    std::FILE* out = std::fopen(stream, "wb");
    if (archive.Failed() || entry == nullptr || in == nullptr || out == nullptr ||
        !SeekFile(in, archive.Base() + entry->offset)) {
        std::fprintf(stderr, "install_memory_bench: cannot copy the stored body to %s\n", stream);
        return 1;
    }
    static char buffer[1 << 16];
    for (uint32_t left = entry->storedLength; left > 0;) {
        size_t n = std::fread(buffer, 1, std::min<size_t>(left, sizeof buffer), in);
        if (n == 0 || std::fwrite(buffer, 1, n, out) != n)
            return 1;
        left -= static_cast<uint32_t>(n);
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        return 1;
    std::printf("%s: %llu MiB of text in %u bytes\n", package, static_cast<unsigned long long>(size >> 20),
                entry->storedLength);
    return 0;
}
