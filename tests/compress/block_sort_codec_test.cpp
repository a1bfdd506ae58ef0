// Block-sorting streams: exact encoder output, round trips, both header forms
// with every block size, progress calls, stream positioning, and damaged
// streams, each ending in its fatal report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compress/block_sort.h"
#include "compress/block_sort_encoder_internal.h"
#include "compress/block_sort_pipeline.h"
#include "foundation/fatal_report_exception.h"
#include "test_support.h"

namespace {

using namespace block_sort;
using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& input, ProgressCallback progress = nullptr) {
    MemoryInput in(input.data(), input.size());
    MemoryOutput out;
    blockSortCompress(in, out, progress);
    return out.Take();
}

// Decodes into a heap buffer of exactly capacity bytes (so that an overrun is
// an AddressSanitizer report, not a silent write).
Bytes Decompress(const Bytes& stream, size_t capacity, ProgressCallback progress = nullptr) {
    MemoryInput in(stream.data(), stream.size());
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity == 0 ? 1 : capacity]);
    size_t n = blockSortDecompress(in, capacity == 0 ? nullptr : buffer.get(), capacity, progress);
    return Bytes(buffer.get(), buffer.get() + n);
}

Bytes DecompressToStream(const Bytes& stream) {
    MemoryInput in(stream.data(), stream.size());
    MemoryOutput out;
    uint64_t n = blockSortDecompressToStream(in, out, nullptr);
    EXPECT_EQ(n, out.Bytes().size());
    return out.Take();
}

// The fatal message a decode ends with, or "" when it ends normally.
std::string DecodeFailure(const Bytes& stream, size_t capacity) {
    FatalReportsThrow throws;
    try {
        Decompress(stream, capacity);
    } catch (const FatalReportException& e) {
        EXPECT_EQ(e.Module(), "compress");
        return e.Message();
    }
    return "";
}

Bytes Hex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

uint32_t Lcg(uint32_t& x) {
    x = x * 1103515245u + 12345u;
    return x >> 16;
}

Bytes PseudoText(size_t n, uint32_t seed) {
    static const char* const kWords[] = {"the", "codec", "block", "sorts", "rotations", "of", "a", "package",
                                         "and", "writes", "each", "entry", "\n", ",", "installer", "window"};
    Bytes out;
    uint32_t x = seed;
    while (out.size() < n) {
        const char* w = kWords[Lcg(x) % 16];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(' ');
    }
    out.resize(n);
    return out;
}

Bytes RunsBinary(size_t n, uint32_t seed) {
    Bytes out;
    uint32_t x = seed;
    while (out.size() < n) {
        uint8_t b = static_cast<uint8_t>(Lcg(x));
        size_t length = 1 + Lcg(x) % 300;
        out.insert(out.end(), length, b);
    }
    out.resize(n);
    return out;
}

Bytes Random(size_t n, uint32_t seed) {
    Bytes out(n);
    uint32_t x = seed;
    for (auto& b : out)
        b = static_cast<uint8_t>(Lcg(x));
    return out;
}

Bytes Header(char a, char b, char c, char d) {
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
}

Bytes StreamFromBlocks(const std::vector<Bytes>& blocks, const Bytes& header = Header('R', 'e', 's', 'J'),
                       const std::vector<int64_t>& origins = {}) {
    MemoryOutput out;
    WriteStreamFromBlocks(blocks, header.data(), out, origins);
    return out.Take();
}

int progressCalls = 0;
void CountProgress() {
    progressCalls++;
}

// Streams worked out independently from the format, bit by bit.
TEST(BlockSortStream, EncoderWritesTheExactStream) {
    struct Case {
        const char* name;
        Bytes input;
        const char* stream;
    } cases[] = {
        // One block holding "*": origin word ~0, symbol 42, 259, final bits.
        {"empty", {}, "5265734a7fffffffd56c95ba00"},
        {"one byte", {'a'}, "5265734a7fffffff6333d85a8d00"},
        {"run of four", Bytes(4, 'a'), "5265734a7ffffffd631fa1dd26275000"},
        {"words", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
         "5265734a7ffffffde5c66c576aa029216174b4d45c1d0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compress(c.input), Hex(c.stream)) << c.name;

    // Longer inputs, by length and FNV-1a hash: text past the first perturbed
    // position (graded sort), runs of every length, and a 0xff at position 8000
    // that the perturbation wraps to 0.
    Bytes wrap = PseudoText(9000, 3);
    wrap[8000] = 0xff;
    struct Hashed {
        const char* name;
        Bytes input;
        size_t size;
        uint64_t hash;
    } hashed[] = {
        {"text", PseudoText(9500, 1), 1127, 0x41c7aea066b75a5bull},
        {"runs", RunsBinary(12000, 2), 327, 0x70b266b4262a33e8ull},
        {"perturbed 0xff", wrap, 1092, 0xa47a7151df128146ull},
    };
    for (const Hashed& c : hashed) {
        Bytes stream = Compress(c.input);
        EXPECT_EQ(stream.size(), c.size) << c.name;
        EXPECT_EQ(Fnv1a(stream), c.hash) << c.name;
        EXPECT_EQ(Decompress(stream, c.input.size()), c.input) << c.name;
    }
    MemoryInput in(wrap.data(), wrap.size());
    EXPECT_EQ(PrepareBlocks(in, 9)[0][8000], 0xff) << "the 0xff sits at the perturbed position";
}

TEST(BlockSortStream, EmptyInputDecodesToNothingWithOneProgressCall) {
    Bytes stream = Compress({});
    progressCalls = 0;
    EXPECT_TRUE(Decompress(stream, 0, CountProgress).empty());
    EXPECT_EQ(progressCalls, 1);
}

TEST(BlockSortStream, RoundTrips) {
    const uint32_t seed = 20240611;
    std::printf("round-trip seed %u\n", seed);
    Bytes periodic;
    while (periodic.size() < 300000)
        periodic.insert(periodic.end(), {'a', 'b', 'c'});
    Bytes repeatedRandom;
    Bytes unit = Random(1000, seed + 1);
    for (int i = 0; i < 300; i++)
        repeatedRandom.insert(repeatedRandom.end(), unit.begin(), unit.end());
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"text", PseudoText(120000, seed)},
        {"binary with runs", RunsBinary(200000, seed + 2)},
        {"periodic", periodic},
        {"repeated random block", repeatedRandom},
        {"all equal", Bytes(1 << 20, 0x00)},
        {"all 0xff", Bytes(70000, 0xff)},
        {"random", Random(300000, seed + 3)},
        {"end bytes", Bytes(5000, '*')},
    };
    for (const Case& c : cases) {
        Bytes stream = Compress(c.input);
        EXPECT_EQ(Decompress(stream, c.input.size()), c.input) << c.name;
        EXPECT_EQ(DecompressToStream(stream), c.input) << c.name;
        // Deterministic output.
        EXPECT_EQ(Compress(c.input), stream) << c.name;
    }
}

TEST(BlockSortStream, InputJustPastOneBlockTakesTwoBlocks) {
    // 899981 prepared bytes fill a block that is not the last; "*" comes alone.
    Bytes input(899981);
    uint32_t x = 77;
    for (size_t i = 0; i < input.size(); i++) {
        input[i] = static_cast<uint8_t>(Lcg(x));
        if (i > 0 && input[i] == input[i - 1])
            input[i] ^= 1;
    }
    progressCalls = 0;
    Bytes stream = Compress(input, CountProgress);
    EXPECT_EQ(progressCalls, 2 + 27) << "first run of each block, then every 32769th";
    progressCalls = 0;
    EXPECT_EQ(Decompress(stream, input.size(), CountProgress), input);
    EXPECT_EQ(progressCalls, 2);

    input.pop_back();
    progressCalls = 0;
    EXPECT_EQ(Decompress(Compress(input), input.size(), CountProgress), input);
    EXPECT_EQ(progressCalls, 1);
}

TEST(BlockSortStream, BlocksAroundTheDecodersSmallTableDecode) {
    // The decoder starts each stream in a table of 65536 entries and moves to
    // the full-size one when a block outgrows it, by one symbol or inside a
    // zero run; later blocks, short or long, stay there. Blocks without runs of
    // four decode to themselves.
    auto noRuns = [](size_t n, uint32_t seed) {
        Bytes out = Random(n, seed);
        for (size_t i = 1; i < n; i++)
            if (out[i] == out[i - 1] || out[i] == '*')
                out[i] = static_cast<uint8_t>(out[i - 1] + 1 == '*' ? '+' : out[i - 1] + 1);
        out[0] = 'a';
        return out;
    };
    Bytes periodic;
    while (periodic.size() < 70000)
        periodic.insert(periodic.end(), {'a', 'b', 'c'});
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
    } cases[] = {
        {"fills the small table", {noRuns(65536, 1), {'*'}}},
        {"one past the small table", {noRuns(65537, 2), {'*'}}},
        {"moves inside a zero run, then short and long blocks", {periodic, {'x', 'y'}, noRuns(200000, 3), {'*'}}},
        {"short, then long", {{'q', 'r'}, noRuns(900000, 4), {'s', '*'}}},
    };
    for (const Case& c : cases) {
        Bytes expected;
        for (const Bytes& block : c.blocks)
            expected.insert(expected.end(), block.begin(), block.end());
        expected.pop_back();
        Bytes stream = StreamFromBlocks(c.blocks);
        EXPECT_EQ(Decompress(stream, expected.size()), expected) << c.name;
        EXPECT_EQ(DecompressToStream(stream), expected) << c.name;
        EXPECT_EQ(DecodeFailure(stream, expected.size() - 1), "Block overrun during decompression") << c.name;
    }
}

TEST(BlockSortStream, EncoderProgressFollowsRuns) {
    // Runs of one byte each: n input bytes and the end marker make n + 1 runs.
    struct Case {
        size_t bytes;
        int calls;
    } cases[] = {{0, 1}, {32768, 1}, {32769, 2}, {65537, 2}, {65538, 3}};
    for (const Case& c : cases) {
        Bytes input(c.bytes);
        for (size_t i = 0; i < input.size(); i++)
            input[i] = static_cast<uint8_t>(i % 2 ? 'a' : 'b');
        progressCalls = 0;
        Compress(input, CountProgress);
        EXPECT_EQ(progressCalls, c.calls) << c.bytes;
    }
}

TEST(BlockSortStream, BothHeaderFormsWithEveryBlockSize) {
    Bytes input = PseudoText(250000, 5);
    for (int k = 1; k <= 9; k++) {
        MemoryInput in(input.data(), input.size());
        auto blocks = PrepareBlocks(in, k);
        EXPECT_EQ(blocks.size(), k == 1 ? 3u : k == 2 ? 2u : 1u) << k;
        for (const Bytes& header :
             {Header('R', 'e', 's', static_cast<char>('A' + k)), Header('B', 'Z', '0', static_cast<char>('0' + k))}) {
            Bytes stream = StreamFromBlocks(blocks, header);
            progressCalls = 0;
            EXPECT_EQ(Decompress(stream, input.size(), CountProgress), input) << k << " " << header[0];
            EXPECT_EQ(progressCalls, static_cast<int>(blocks.size()));
            if (k == 9 && header[0] == 'R') {
                EXPECT_EQ(stream, Compress(input)) << "the encoder's own choice";
            }
        }
    }
}

TEST(BlockSortStream, OtherHeadersProduceNothingAndLeaveTheInputAfterThem) {
    const Bytes body = Compress(PseudoText(100, 1));
    for (const Bytes& header : {Header('R', 'e', 's', 'A'), Header('R', 'e', 's', 'K'), Header('B', 'Z', '0', '0'),
                                Header('B', 'Z', 'h', '9'), Header('r', 'e', 's', 'J'), Header(0, 0, 0, 0)}) {
        Bytes stream = header;
        stream.insert(stream.end(), body.begin() + 4, body.end());
        MemoryInput in(stream.data(), stream.size());
        uint8_t buffer[16];
        std::memset(buffer, 0x5a, sizeof buffer);
        progressCalls = 0;
        EXPECT_EQ(blockSortDecompress(in, buffer, sizeof buffer, CountProgress), 0u);
        EXPECT_EQ(buffer[0], 0x5a);
        EXPECT_EQ(progressCalls, 0);
        EXPECT_EQ(in.Tell(), 4);
        EXPECT_FALSE(in.Eof() || in.Error());
    }
}

TEST(BlockSortStream, DecoderLeavesTheInputRightAfterTheStream) {
    Bytes input = PseudoText(30000, 9);
    Bytes stream = Compress(input);
    Bytes followed = stream;
    followed.insert(followed.end(), {'n', 'e', 'x', 't'});
    MemoryInput in(followed.data(), followed.size());
    Bytes out(input.size());
    EXPECT_EQ(blockSortDecompress(in, out.data(), out.size(), nullptr), input.size());
    EXPECT_EQ(in.Tell(), static_cast<int64_t>(stream.size()));
    EXPECT_EQ(in.GetByte(), 'n');

    // The same through a file, starting in the middle of it, and after a damaged
    // stream the flags are clear so the caller can seek and read again.
    vela::test::TempDir dir;
    Bytes file = {'p', 'r', 'e'};
    file.insert(file.end(), followed.begin(), followed.end());
    vela::test::WriteFileBytes(dir / "s.bin", file.data(), file.size());
    FileInput fin((dir / "s.bin").string().c_str());
    ASSERT_TRUE(fin.IsOpen());
    ASSERT_TRUE(fin.Seek(3));
    EXPECT_EQ(blockSortDecompress(fin, out.data(), out.size(), nullptr), input.size());
    EXPECT_EQ(out, input);
    EXPECT_EQ(fin.Tell(), static_cast<int64_t>(3 + stream.size()));
    ASSERT_TRUE(fin.Seek(3));
    {
        FatalReportsThrow throws;
        EXPECT_THROW(blockSortDecompress(fin, out.data(), 10, nullptr), FatalReportException);
    }
    EXPECT_FALSE(fin.Eof() || fin.Error());
    ASSERT_TRUE(fin.Seek(3));
    EXPECT_EQ(blockSortDecompress(fin, out.data(), out.size(), nullptr), input.size());
}

TEST(BlockSortDamaged, StreamsEndWithTheirFatalReport) {
    const Bytes input = PseudoText(20000, 4);
    const Bytes good = Compress(input);
    ASSERT_EQ(DecodeFailure(good, input.size()), "");

    struct Case {
        const char* name;
        Bytes stream;
        size_t capacity;
        const char* message;
    } cases[] = {
        {"shorter than a header", {'R', 'e'}, 100, "Compressed stream EOF"},
        {"header only", Header('R', 'e', 's', 'J'), 100, "Compressed stream EOF"},
        {"truncated after the origin", Bytes(good.begin(), good.begin() + 9), input.size(),
         "Compressed stream EOF"},
        {"truncated in the middle", Bytes(good.begin(), good.begin() + good.size() / 2), input.size(),
         "Compressed stream EOF"},
        {"last byte missing", Bytes(good.begin(), good.end() - 1), input.size(), "Compressed stream EOF"},
        {"more output than room", good, input.size() - 1, "Block overrun during decompression"},
        {"no room at all", good, 0, "Block overrun during decompression"},
        {"origin equal to the block length", StreamFromBlocks({{'a', 'b', '*'}}, Header('R', 'e', 's', 'J'), {3}),
         100, "Unblock error"},
        {"origin far beyond", StreamFromBlocks({{'a', 'b', '*'}}, Header('R', 'e', 's', 'J'), {0x7ffffff0}), 100,
         "Unblock error"},
        {"empty block", StreamFromBlocks({{}}), 100, "Unblock error"},
        {"missing end byte", StreamFromBlocks({{'a', 'b', 'c'}}), 100, "Unblock error"},
        {"count byte cut off by the block end", StreamFromBlocks({{'a', 'x', 'x', 'x', 'x'}, {'*'}}), 100,
         "Unblock error"},
        {"count byte cut off before the end byte", StreamFromBlocks({{'x', 'x', 'x', 'x', '*'}}), 100,
         "Unblock error"},
        {"block longer than its header allows", StreamFromBlocks({Bytes(100001, 'q')}, Header('B', 'Z', '0', '1')),
         200000, "Block overrun during decompression"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeFailure(c.stream, c.capacity), c.message) << c.name;

    // Every truncation of a stream fails cleanly.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        EXPECT_EQ(DecodeFailure(Bytes(good.begin(), good.begin() + cut), input.size()), "Compressed stream EOF")
            << cut;
}

TEST(BlockSortDamaged, OverlongZeroRunsAreRejected) {
    // A zero run of about 2^40 (or one just past the block) in a k = 1 stream.
    for (int digits : {40, 17}) {
        MemoryOutput out;
        {
            StreamWriter writer(out);
            const Bytes header = Header('R', 'e', 's', 'B');
            writer.Begin(header.data());
            writer.SendOriginWord(~0u);
            for (int i = 0; i < digits; i++)
                writer.SendValue(kRunDigitTwo);
            writer.SendValue(kEndOfBlock);
            writer.Finish();
        }
        EXPECT_EQ(DecodeFailure(out.Bytes(), 1u << 20), "Block overrun during decompression") << digits;
    }
}

// An output that fails after a number of bytes, and an input that fails reading.
class FailingOutput : public ByteOutput {
public:
    explicit FailingOutput(size_t room) : room_(room) {}
    bool Write(const void*, size_t size) override {
        if (size > room_) {
            error_ = true;
            return false;
        }
        room_ -= size;
        return true;
    }
    bool Flush() override { return !error_; }

private:
    size_t room_;
};

class FailingInput : public ByteInput {
public:
    explicit FailingInput(Bytes data) : data_(std::move(data)) {}

protected:
    size_t ReadSome(void* buffer, size_t size) override {
        size_t n = std::min(size, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        if (n < size)
            error_ = true;  // a read failure, not the end
        return n;
    }
    bool SeekTo(int64_t) override { return false; }
    int64_t Position() override { return -1; }

private:
    Bytes data_;
    size_t position_ = 0;
};

TEST(BlockSortDamaged, EncoderReportsStreamFailures) {
    FatalReportsThrow throws;
    // Three blocks, so that with several threads other blocks are being
    // sorted when the coder's write fails.
    Bytes input = PseudoText(2000000, 8);
    const size_t half = Compress(input).size() / 2;
    for (int threads : {1, 2, 3}) {
        for (size_t room : {size_t{0}, size_t{3}, size_t{1000}, half}) {
            MemoryInput in(input.data(), input.size());
            FailingOutput out(room);
            try {
                blockSortCompress(in, out, nullptr, threads);
                ADD_FAILURE() << room << " " << threads;
            } catch (const FatalReportException& e) {
                EXPECT_EQ(e.Message(), "EOF!") << threads;
            }
            EXPECT_FALSE(out.Error()) << "flags cleared";
        }
        FailingInput in(input);
        MemoryOutput out;
        try {
            blockSortCompress(in, out, nullptr, threads);
            ADD_FAILURE();
        } catch (const FatalReportException& e) {
            EXPECT_EQ(e.Message(), "streamBad!");
        }
        EXPECT_FALSE(in.Error());
        // The whole stream was written before the report: it decodes to the input.
        EXPECT_EQ(Decompress(out.Bytes(), input.size()), input) << threads;
    }
}

// Stops the encoder from its progress callback once the given number of
// calls has been made (the tool's callbacks may end the work this way).
int stopAfterCalls = 0;
void StopAtCall() {
    if (++progressCalls == stopAfterCalls)
        throw std::runtime_error("stopped at call " + std::to_string(progressCalls));
}

TEST(BlockSortDamaged, EncoderStopsWhereItsProgressCallbackThrows) {
    // Three blocks of one-byte runs make a progress call every 32769 bytes, so
    // call 40 falls in the second block and call 60 in the third.
    // Whichever thread loads that block, the exception reaches the caller, no
    // thread is left waiting, and no later block is loaded.
    Bytes input(2000000);
    uint32_t x = 7;
    for (size_t i = 0; i < input.size(); i++) {
        x = x * 1103515245u + 12345u;  // never the byte before: one-byte runs
        input[i] = static_cast<uint8_t>((i > 0 ? input[i - 1] : 0) + 1 + (x >> 16) % 255);
    }
    for (int threads : {1, 2, 3}) {
        for (int stopAt : {1, 40, 60}) {
            progressCalls = 0;
            stopAfterCalls = stopAt;
            MemoryInput in(input.data(), input.size());
            MemoryOutput out;
            try {
                blockSortCompress(in, out, StopAtCall, threads);
                ADD_FAILURE() << threads << " threads, call " << stopAt;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "stopped at call " + std::to_string(stopAt)) << threads;
            }
            EXPECT_EQ(progressCalls, stopAt) << threads;
        }
    }
}

TEST(BlockSortDamaged, DecoderReadsByteByByteFromUnseekableInput) {
    Bytes input = PseudoText(5000, 2);
    Bytes stream = Compress(input);
    stream.push_back('!');
    FailingInput in(stream);  // cannot tell its position: no reading ahead
    Bytes out(input.size());
    EXPECT_EQ(blockSortDecompress(in, out.data(), out.size(), nullptr), input.size());
    EXPECT_EQ(out, input);
    EXPECT_EQ(in.GetByte(), '!');
}

}  // namespace

// ---- Several threads: the same streams, the same bytes, the same reports ------

namespace {

Bytes DecompressPipelined(const Bytes& stream, int threads, ProgressCallback progress = nullptr) {
    MemoryInput in(stream.data(), stream.size());
    MemoryOutput out;
    uint64_t n = blockSortDecompressToStream(in, out, progress, threads);
    EXPECT_EQ(n, out.Bytes().size());
    return out.Take();
}

// The fatal message a decode to a stream ends with ("" when none), and what it
// wrote before.
std::string StreamDecodeFailure(const Bytes& stream, int threads, ByteOutput& out) {
    FatalReportsThrow throws;
    MemoryInput in(stream.data(), stream.size());
    try {
        blockSortDecompressToStream(in, out, nullptr, threads);
    } catch (const FatalReportException& e) {
        EXPECT_EQ(e.Module(), "compress");
        return e.Message();
    }
    return "";
}

}  // namespace

TEST(BlockSortThreads, EveryThreadCountWritesAndReadsTheSameStream) {
    const uint32_t seed = 20261212;
    Bytes periodic;
    while (periodic.size() < 1900000)
        periodic.insert(periodic.end(), {'a', 'b', 'c'});
    struct Case {
        const char* name;
        Bytes input;
        int blocks;
    } cases[] = {
        {"empty", {}, 1},
        {"one byte", {'v'}, 1},
        {"one block to its last byte", Random(899980, seed), 1},
        {"one byte past one block", Random(899981, seed), 2},
        {"several blocks of text", PseudoText(2000000, seed + 1), 3},
        {"several blocks, periodic", periodic, 3},
        {"highly repetitive", Bytes(3 << 20, 0x00), 1},
        {"random, several blocks", Random(1900000, seed + 2), 3},
    };
    for (const Case& c : cases) {
        const Bytes single = Compress(c.input);
        for (int threads : {2, 3, 8}) {
            // More threads than blocks: two multi-block cases show it (the
            // periodic one takes the slow sorts, several seconds a run).
            if (threads == 8 && (c.blocks < 3 || c.input == periodic))
                continue;
            MemoryInput in(c.input.data(), c.input.size());
            MemoryOutput out;
            blockSortCompress(in, out, nullptr, threads);
            EXPECT_TRUE(out.Bytes() == single) << c.name << ", " << threads << " threads";
        }
        progressCalls = 0;
        EXPECT_TRUE(DecompressPipelined(single, 2, CountProgress) == c.input) << c.name;
        EXPECT_EQ(progressCalls, c.blocks) << c.name;
    }
}

TEST(BlockSortThreads, PipelinedDecoderLeavesTheInputRightAfterTheStream) {
    const Bytes input = PseudoText(1000000, 5);
    Bytes stream = Compress(input);
    const size_t streamSize = stream.size();
    stream.insert(stream.end(), {'n', 'e', 'x', 't'});
    MemoryInput in(stream.data(), stream.size());
    MemoryOutput out;
    EXPECT_EQ(blockSortDecompressToStream(in, out, nullptr, 2), input.size());
    EXPECT_EQ(in.Tell(), static_cast<int64_t>(streamSize));
}

// A stream of blocks whose last columns are given outright: most are no
// column of any block (their rotations fall into several cycles).
Bytes StreamFromColumns(const std::vector<std::pair<Bytes, uint32_t>>& columns) {
    MemoryOutput out;
    {
        StreamWriter writer(out);
        const Bytes header = Header('R', 'e', 's', 'J');
        writer.Begin(header.data());
        for (size_t b = 0; b < columns.size(); b++) {
            const uint32_t origin = columns[b].second;
            writer.SendOriginWord(b + 1 == columns.size() ? ~origin : origin + 1);
            writer.SendBlock(columns[b].first.data(), static_cast<uint32_t>(columns[b].first.size()));
        }
        writer.Finish();
    }
    return out.Take();
}

TEST(BlockSortThreads, AnyLastColumnDecodesAlikeOnBothDecoders) {
    // The pipelined decoder walks a block of 16 Ki bytes or more in many
    // segments at once and puts them in order afterwards; where a damaged
    // column's segments do not make up the block (its rotations fall into
    // several cycles), it must still give the bytes and the report of the
    // one-thread walk. Columns of random bytes (several cycles, of lengths
    // that do not divide the block), runs (every rotation a cycle of its
    // own), real columns (one cycle) from their origin and from another one,
    // short and long, each case behind a first block of its own. (The long
    // cases end in a sound last block: the two decoders write their output in
    // windows of different sizes, so that what they have written when a
    // report comes may differ.)
    const auto columnOf = [](const Bytes& text) {
        Bytes column(text.size());
        auto order = SortRotationsOf(text, SortMethod::Automatic);
        for (size_t i = 0; i < order.size(); i++)
            column[i] = text[(order[i] + text.size() - 1) % text.size()];
        return column;
    };
    const Bytes shortColumn = columnOf(PseudoText(5000, 3));
    const Bytes longColumn = columnOf(PseudoText(70001, 4));
    Bytes ending = Random(3001, 9);
    ending[0] = kEndByte;  // an end byte somewhere, so that some walks end on it
    const std::pair<Bytes, uint32_t> end{{kEndByte}, 0};
    struct Case {
        const char* name;
        std::vector<std::pair<Bytes, uint32_t>> columns;
    } cases[] = {
        {"random, then random", {{Random(2000, 1), 7}, {Random(1999, 2), 1998}}},
        {"long random, then long random", {{Random(70000, 11), 7}, {Random(40000, 12), 39999}, end}},
        {"two bytes, then one", {{{'b', 'a'}, 1}, {{kEndByte}, 0}}},
        {"runs of four", {{Bytes(64, 'x'), 3}, {ending, 1500}}},
        {"one long run", {{Bytes(70000, 'x'), 3}, end}},
        {"a real column, then a random one", {{shortColumn, 11}, {ending, 0}}},
        {"a long real column from two origins", {{longColumn, 12345}, {longColumn, 0}, end}},
        {"odd lengths", {{Random(4097, 5), 4096}, {Random(16385, 6), 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<Bytes, uint32_t>> columns{{Random(500, 99), 3}};
        columns.insert(columns.end(), c.columns.begin(), c.columns.end());
        const Bytes stream = StreamFromColumns(columns);
        MemoryOutput single, pipelined;
        const std::string singleReport = StreamDecodeFailure(stream, 1, single);
        EXPECT_EQ(StreamDecodeFailure(stream, 2, pipelined), singleReport) << c.name;
        EXPECT_TRUE(pipelined.Bytes() == single.Bytes()) << c.name;
    }
}

TEST(BlockSortThreads, EitherThreadMayLinkTheNextBlock) {
    // Which thread takes a block's first step depends on timing; force each
    // way on streams of several blocks, a damaged one among them.
    const Bytes text = PseudoText(2000000, 12);
    const Bytes random = Random(1900000, 13);
    const Bytes textStream = Compress(text), randomStream = Compress(random);
    const Bytes damaged = StreamFromColumns({{Random(3000, 1), 7}, {Random(2999, 2), 5}, {Random(999, 3), 0}});
    MemoryOutput reference;
    const std::string report = StreamDecodeFailure(damaged, 1, reference);
    for (PipelineLinking linking : {PipelineLinking::Always, PipelineLinking::Never}) {
        SetPipelineLinking(linking);
        EXPECT_TRUE(DecompressPipelined(textStream, 2) == text);
        EXPECT_TRUE(DecompressPipelined(randomStream, 2) == random);
        MemoryOutput out;
        EXPECT_EQ(StreamDecodeFailure(damaged, 2, out), report);
        EXPECT_TRUE(out.Bytes() == reference.Bytes());
    }
    SetPipelineLinking(PipelineLinking::Automatic);
}

TEST(BlockSortThreads, DamagedStreamsEndInTheSameReportOnTheCallersThread) {
    const Bytes text = PseudoText(2000000, 6);
    const Bytes good = Compress(text);
    std::vector<Bytes> blocks;
    {
        MemoryInput in(text.data(), text.size());
        blocks = PrepareBlocks(in, 9);
    }
    ASSERT_EQ(blocks.size(), 3u);
    const Bytes header = Header('R', 'e', 's', 'J');
    // Block 1 ends in a run without its count byte, found while block 2 is
    // decoded, and block 2 is cut short as well: the first damage is reported.
    const Bytes cutRun = StreamFromBlocks({{'a', 'x', 'x', 'x', 'x'}, blocks[1], blocks[2]});
    struct Case {
        const char* name;
        Bytes stream;
        const char* message;
    } cases[] = {
        {"cut in the second block", Bytes(good.begin(), good.begin() + good.size() / 2), "Compressed stream EOF"},
        {"last byte missing", Bytes(good.begin(), good.end() - 1), "Compressed stream EOF"},
        {"origin of the second block beyond it", StreamFromBlocks(blocks, header, {-1, 0x7ffffff0}),
         "Unblock error"},
        {"last block without its end byte", StreamFromBlocks({blocks[0], blocks[1], {'a', 'b', 'c'}}),
         "Unblock error"},
        {"run cut off, then the stream", Bytes(cutRun.begin(), cutRun.begin() + cutRun.size() / 2),
         "Unblock error"},
        {"second block longer than its header allows",
         StreamFromBlocks({Bytes(1000, 'a'), Bytes(100001, 'q')}, Header('B', 'Z', '0', '1')),
         "Block overrun during decompression"},
    };
    for (const Case& c : cases) {
        MemoryOutput single, pipelined;
        EXPECT_EQ(StreamDecodeFailure(c.stream, 1, single), c.message) << c.name;
        EXPECT_EQ(StreamDecodeFailure(c.stream, 2, pipelined), c.message) << c.name;
        // What was written before the report is the start of the output.
        const Bytes& written = pipelined.Bytes();
        EXPECT_TRUE(std::equal(written.begin(), written.end(), single.Bytes().begin(),
                               single.Bytes().begin() + std::min(written.size(), single.Bytes().size())))
            << c.name;
    }
    // An output that fails while the second thread writes block 1.
    for (size_t room : {size_t{0}, size_t{1} << 20}) {
        FailingOutput out(room);
        EXPECT_EQ(StreamDecodeFailure(good, 2, out), "EOF!") << room;
    }
}
