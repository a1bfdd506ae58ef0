// Fuzz target: compress any bytes into a block-sorting stream and decode it into
// a buffer of exactly the input's length; the result must be the input, and a
// buffer one byte short must end in an overrun report, never a write past it.
// The first byte's low six bits say whether the rest is repeated: for 63 the
// second byte's low three bits pick a count from 4 to 3970 and the bytes after
// it are repeated that often, so that long periodic inputs (the sort's hard
// case, each some milliseconds under the instrumentation) are reached from
// small corpus files; any other value takes the rest once, so that most inputs
// stay short and cheap. Its top two bits pick the block size: 0 is the encoder's own
// (blockSortCompress, 900000-byte blocks); 1 to 3 load blocks of 100000 to
// 300000 bytes with the encoder's parts and write them under the matching
// header. Small blocks make the common short input cheap (no 900000-byte
// working space on either side) and reach streams of several blocks from a
// few hundred kilobytes of input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "compress/block_sort.h"
#include "compress/block_sort_encoder_internal.h"
#include "foundation/byte_stream.h"
#include "foundation/fatal_report_exception.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const uint16_t kRepeats[8] = {4, 16, 64, 256, 1024, 2048, 3000, 3970};
    // 63 in the low six bits: the second byte's low three bits pick how often
    // the rest is repeated. Otherwise the rest is taken once.
    const bool repeated = (data[0] & 0x3f) == 0x3f && size >= 2;
    const size_t repeats = repeated ? kRepeats[data[1] & 7] : 1;
    const uint8_t* rest = data + (repeated ? 2 : 1);
    std::vector<uint8_t> input;
    for (size_t r = 0; r < repeats && input.size() < (1u << 20); r++)
        input.insert(input.end(), rest, data + size);
    FatalReportsThrow fatalReportsThrow;

    MemoryInput in(input.data(), input.size());
    MemoryOutput stream;
    const int blockUnits = data[0] >> 6;
    if (blockUnits == 0) {
        blockSortCompress(in, stream, nullptr);
    } else {
        const uint8_t header[4] = {'R', 'e', 's', static_cast<uint8_t>('A' + blockUnits)};
        block_sort::WriteStreamFromBlocks(block_sort::PrepareBlocks(in, blockUnits), header, stream);
    }

    std::unique_ptr<uint8_t[]> output(new uint8_t[input.size()]);
    {
        MemoryInput s(stream.Bytes().data(), stream.Bytes().size());
        size_t n = blockSortDecompress(s, output.get(), input.size(), nullptr);
        Require(n == input.size());
        Require(input.empty() || std::memcmp(output.get(), input.data(), n) == 0);
        Require(s.Tell() == static_cast<int64_t>(stream.Bytes().size()));
    }
    if (!input.empty()) {
        std::unique_ptr<uint8_t[]> shortOutput(new uint8_t[input.size() - 1]);
        MemoryInput s(stream.Bytes().data(), stream.Bytes().size());
        bool reported = false;
        try {
            blockSortDecompress(s, shortOutput.get(), input.size() - 1, nullptr);
        } catch (const FatalReportException&) {
            reported = true;
        }
        Require(reported);
    }
    return 0;
}
