// The pipelined block-sorting decoder: the decoder's own steps
// (block_sort_decoder_internal.h), with each block's inverse transform and run
// expansion handed to a second thread while the caller's thread decodes the
// next block's symbols into a second block store. The second thread walks a
// block from both ends at once (TwoWayExpander).
//
// Reports come in stream order. A block's expansion runs while the next block
// is decoded, so when both fail the expansion's report is the one passed on:
// the single-threaded decoder would have stopped there first.
#include "compress/block_sort_pipeline.h"

#include <atomic>
#include <memory>
#include <new>

#include "compress/block_sort.h"
#include "compress/block_sort_decoder_internal.h"
#include "compress/block_sort_fast_models.h"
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

// Expands the runs of a block's first end bytes into sink: after four equal
// bytes the next one is the count of further copies; a count cut off by the
// block's end is damage. (ExpandBlock does the same inside its walk.)
void ExpandRuns(const uint8_t* bytes, uint32_t end, Sink& sink) {
    int previous = -1;
    int runLength = 0;
    bool countNext = false;
    for (uint32_t i = 0; i < end; i++) {
        const uint8_t x = bytes[i];
        if (countNext) {
            sink.PutRun(static_cast<uint8_t>(previous), x);
            countNext = false;
            runLength = 0;
            continue;
        }
        sink.Put(x);
        if (x != previous) {
            previous = x;
            runLength = 1;
        } else if (++runLength == 4) {
            countNext = true;
        }
    }
    if (countNext)
        BS_FAIL("Unblock error");
}

// next[c]: the place in the first column of the block's first byte c.
void FirstPlaces(const DecodedBlock& block, uint32_t next[256]) {
    uint32_t sum = 0;
    for (int c = 0; c < 256; c++) {
        next[c] = sum;
        sum += block.counts[c];
    }
}

// The first step of the inverse transform: every entry t[j] gets FL(j), the
// rotation that follows rotation j, above its byte. A pass of scattered
// writes, which the decoding thread does when it would otherwise wait for the
// expansion of the block before.
void LinkForward(BlockStore& store, const DecodedBlock& block) {
    uint32_t next[256];
    FirstPlaces(block, next);
    uint32_t* t = store.Entries();
    for (uint32_t i = 0; i < block.length; i++)
        t[next[t[i] & 0xff]++] |= i << 8;
}

// The inverse transform on two chains at once. Walking a block from its
// origin is a chain of dependent loads, each waiting for the one before, and
// most of the expansion's time. Walking the first half forwards from the
// origin and the second half backwards from it gives two independent chains
// that the processor follows side by side. The bytes go to a buffer first, the
// runs are expanded from there.
//
// Rotation i is followed by rotation FL(i) and preceded by LF(i), its last
// column byte's place in the first column; byte j of the block is
// L[FL^(j+1)(origin)], and byte n - 1 - k is L[LF^k(origin)], the same when
// FL^n(origin) = origin. Each chain has a table of its own holding the next
// index above the byte, so that a step is one load. In a damaged block
// FL^n(origin) = origin may not hold; the chains then do not meet, and the
// block is walked forwards alone, as the one-thread decoder walks it, so that
// both decoders give the same bytes and reports.
class TwoWayExpander {
public:
    bool Allocate(uint32_t limit) {
        bytes_.reset(new (std::nothrow) uint8_t[limit]);
        return bytes_ != nullptr && back_.Allocate(limit);
    }

    // The tables, for PageToucher.
    uint8_t* Bytes() const { return bytes_.get(); }
    uint32_t* Back() const { return back_.Get(); }

    // linked: LinkForward has been done on the block already.
    void Expand(BlockStore& store, const DecodedBlock& block, bool linked, Sink& sink) {
        const uint32_t n = block.length;
        uint32_t next[256];
        FirstPlaces(block, next);
        // t[j] gets FL(j) above its byte (unless linked); back[i] gets LF(i)
        // above the same byte, so that each chain reads one table.
        uint32_t* t = store.Entries();
        uint32_t* back = back_.Get();
        if (linked) {
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t c = t[i] & 0xff;
                back[i] = (next[c]++ << 8) | c;
            }
        } else {
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t c = t[i] & 0xff;
                const uint32_t j = next[c]++;
                back[i] = (j << 8) | c;
                t[j] |= i << 8;
            }
        }
        uint8_t* out = bytes_.get();
        const uint32_t half = n / 2;
        uint32_t p = t[block.origin] >> 8;  // holds byte 0
        uint32_t q = block.origin;          // holds byte n - 1
        uint32_t k = n;
        uint32_t met = q;  // the last rotation the backward chain reached
        for (uint32_t i = 0; i < half; i++) {
            const uint32_t forward = t[p];
            const uint32_t backward = back[q];
            out[i] = static_cast<uint8_t>(forward);
            out[--k] = static_cast<uint8_t>(backward);
            p = forward >> 8;
            met = q;
            q = backward >> 8;
        }
        if (k > half) {  // n odd: the middle byte
            out[--k] = static_cast<uint8_t>(back[q]);
            met = q;
        }
        if (n > 1 && p != met) {
            p = t[block.origin] >> 8;
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t entry = t[p];
                out[i] = static_cast<uint8_t>(entry);
                p = entry >> 8;
            }
        }
        Perturb(out, n, -1);
        ExpandRuns(out, block.last ? n - 1 : n, sink);
        if (block.last && out[n - 1] != kEndByte)
            BS_FAIL("Unblock error");
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    FullTable back_;
};

PipelineLinking linking = PipelineLinking::Automatic;

// Touches every page of the tables the decoder fills later, as a task for the
// second thread while the first block is decoded: the system clears each new
// page at its first touch, which would otherwise fall on the decoding thread
// (the one that bounds the pipeline on programs) for the second block store.
// Writes a zero into each page; nothing reads the tables before filling them.
class PageToucher {
public:
    void Add(void* begin, size_t bytes) {
        if (begin != nullptr && count_ < kMaxRegions)
            regions_[count_++] = {static_cast<uint8_t*>(begin), bytes};
    }
    // Asks the task to stop at the next page.
    void Stop() { stop_.store(true, std::memory_order_relaxed); }

    void operator()() {
        constexpr size_t kPage = 4096;
        for (int r = 0; r < count_; r++) {
            volatile uint8_t* bytes = regions_[r].begin;
            for (size_t at = 0; at < regions_[r].bytes; at += kPage) {
                if (stop_.load(std::memory_order_relaxed))
                    return;
                bytes[at] = 0;
            }
        }
    }

private:
    static constexpr int kMaxRegions = 3;
    struct Region {
        uint8_t* begin;
        size_t bytes;
    };
    Region regions_[kMaxRegions] = {};
    int count_ = 0;
    std::atomic<bool> stop_{false};
};

// One block's inverse transform, as a task for the second thread: with the
// two-way expander, or without one as on one thread. done tells the decoding
// thread, without waiting, whether it has finished.
struct ExpandTask {
    TwoWayExpander* expander;
    BlockStore* store;
    const DecodedBlock* block;
    bool linked;
    Sink* sink;
    std::atomic<bool> done{false};
    void operator()() {
        struct SayDone {
            std::atomic<bool>& done;
            ~SayDone() { done.store(true); }
        } sayDone{done};
        if (expander != nullptr)
            expander->Expand(*store, *block, linked, *sink);
        else
            ExpandBlock(*store, *block, *sink);
    }
};

}  // namespace

void SetPipelineLinking(PipelineLinking value) {
    linking = value;
}

uint64_t blockSortDecompressToStream(ByteInput& input, ByteOutput& output, ProgressCallback progress, int threads) {
    if (threads <= 1)
        return blockSortDecompressToStream(input, output, progress);
    ClearFlagsOnExit clearFlags{input};
    StreamDecoder stream(input);
    const uint32_t limit = stream.BeginStream();
    if (limit == 0)
        return 0;
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[kWindowBytes]);
    std::unique_ptr<FastBlockModels> models(new (std::nothrow) FastBlockModels);
    auto stores = std::unique_ptr<BlockStore[]>(new (std::nothrow) BlockStore[2]);
    auto blocks = std::unique_ptr<DecodedBlock[]>(new (std::nothrow) DecodedBlock[2]);
    if (!window || !models || !stores || !blocks || !stores[0].Allocate(limit))
        BS_FAIL("uncompressOutOfMemory");
    Sink sink(window.get(), kWindowBytes, &output);

    // The tables of the second block and of the two-way walk are set up
    // (address space only) before the first block, so that the second thread
    // can touch their pages while it is decoded; a stream of one block uses
    // none of them.
    std::unique_ptr<TwoWayExpander> expander(new (std::nothrow) TwoWayExpander);
    if (!expander || !stores[1].Allocate(limit) || !expander->Allocate(limit))
        BS_FAIL("uncompressOutOfMemory");
    PageToucher toucher;
    toucher.Add(stores[1].FullEntries(), size_t{limit} * sizeof(uint32_t));
    toucher.Add(expander->Back(), size_t{limit} * sizeof(uint32_t));
    toucher.Add(expander->Bytes(), limit);
    {
        TaskThread touching;
        touching.Start(toucher);
        struct StopTouching {
            PageToucher& toucher;
            ~StopTouching() { toucher.Stop(); }
        } stopTouching{toucher};
        if (progress != nullptr)
            progress();
        stream.DecodeBlock(*models, stores[0], blocks[0]);
    }
    if (blocks[0].last) {
        // One block: nothing to overlap, and the one-thread walk needs no
        // second table.
        ExpandBlock(stores[0], blocks[0], sink);
        stream.Finish();
        return sink.Finish();
    }
    // The first block walks on one chain (the two-way walk's tables may still
    // be new memory), and so does the last one of a stream of two.
    bool twoWay = false;
    bool linked[2] = {false, false};
    for (int k = 0, index = 0;; k ^= 1, index++) {
        if (blocks[k].last) {
            // Nothing left to decode beside it: the last block on this thread.
            if (twoWay)
                expander->Expand(stores[k], blocks[k], linked[k], sink);
            else
                ExpandBlock(stores[k], blocks[k], sink);
            break;
        }
        twoWay = index > 0;
        ExpandTask expand{twoWay ? expander.get() : nullptr, &stores[k], &blocks[k], linked[k], &sink};
        TaskThread worker;
        worker.Start(expand);
        try {
            if (progress != nullptr)
                progress();
            stream.DecodeBlock(*models, stores[k ^ 1], blocks[k ^ 1]);
            // Expansion takes longer than decoding on some data (text): then
            // this thread takes the next block's first step off it (unless
            // that block is the last and walks on one chain, which links it).
            const bool nextTwoWay = twoWay || !blocks[k ^ 1].last;
            linked[k ^ 1] = nextTwoWay && (linking == PipelineLinking::Always ||
                                       (linking == PipelineLinking::Automatic && !expand.done.load()));
            if (linked[k ^ 1])
                LinkForward(stores[k ^ 1], blocks[k ^ 1]);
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
