// The pipelined block-sorting decoder: the decoder's own steps
// (block_sort_decoder_internal.h), with each block's inverse transform and run
// expansion handed to a second thread while the caller's thread decodes the
// next block's symbols into a second block store.
//
// Reports come in stream order. A block's expansion runs while the next block
// is decoded, so when both fail the expansion's report is the one passed on:
// the single-threaded decoder would have stopped there first.
#include "compress/block_sort_pipeline.h"

#include <memory>
#include <new>

#include "compress/block_sort.h"
#include "compress/block_sort_decoder_internal.h"
#include "platform/task_thread.h"

namespace {

using namespace block_sort;

// The output window: written out in pieces of 128 KiB, few system calls, and
// small enough to stay in the cache beside the block table the inverse
// transform walks.
constexpr size_t kWindowBytes = size_t{128} << 10;

struct ClearFlagsOnExit {
    ByteInput& input;
    ~ClearFlagsOnExit() { input.ClearFlags(); }
};

// One block's inverse transform, as a task for the second thread.
struct ExpandTask {
    BlockStore* store;
    const DecodedBlock* block;
    Sink* sink;
    void operator()() { ExpandBlock(*store, *block, *sink); }
};

}  // namespace

uint64_t blockSortDecompressToStream(ByteInput& input, ByteOutput& output, ProgressCallback progress, int threads) {
    if (threads <= 1)
        return blockSortDecompressToStream(input, output, progress);
    ClearFlagsOnExit clearFlags{input};
    StreamDecoder stream(input);
    const uint32_t limit = stream.BeginStream();
    if (limit == 0)
        return 0;
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[kWindowBytes]);
    auto stores = std::unique_ptr<BlockStore[]>(new (std::nothrow) BlockStore[2]);
    auto blocks = std::unique_ptr<DecodedBlock[]>(new (std::nothrow) DecodedBlock[2]);
    if (!window || !stores || !blocks || !stores[0].Allocate(limit) || !stores[1].Allocate(limit))
        BS_FAIL("uncompressOutOfMemory");
    Sink sink(window.get(), kWindowBytes, &output);

    if (progress != nullptr)
        progress();
    stream.DecodeBlock(stores[0], blocks[0]);
    for (int k = 0;; k ^= 1) {
        ExpandTask expand{&stores[k], &blocks[k], &sink};
        TaskThread worker;
        worker.Start(expand);
        if (blocks[k].last) {
            worker.Wait();
            break;
        }
        try {
            if (progress != nullptr)
                progress();
            stream.DecodeBlock(stores[k ^ 1], blocks[k ^ 1]);
        } catch (...) {
            // The expansion's report, if any, comes first in the stream.
            worker.Wait();
            throw;
        }
        worker.Wait();
    }
    stream.Finish();
    return sink.Finish();
}
