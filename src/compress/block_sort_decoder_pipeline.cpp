// The pipelined block-sorting decoder: the decoder's own steps
// (block_sort_decoder_internal.h), with each block's inverse transform and run
// expansion handed to a second thread while the caller's thread decodes the
// next block's symbols into a second block store. The inverse transform walks
// many segments of a block at once (SegmentedExpander).
//
// Damage is handed on in stream order. A block's expansion runs while the next
// block is decoded, so when both find damage the expansion's is the one passed
// on: the single-threaded decoder would have stopped there first.
#include "compress/block_sort_pipeline.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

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
        BS_DAMAGED(sink.Damage(), "Unblock error");
}

// The first step of the inverse transform: every entry t[j] gets FL(j), the
// rotation that follows rotation j, above its byte. A pass of scattered
// writes, which the decoding thread does when it would otherwise wait for the
// expansion of the block before.
void LinkForward(BlockStore& store, const DecodedBlock& block) {
    // next[c]: the place in the first column of the block's first byte c.
    uint32_t next[256];
    uint32_t sum = 0;
    for (int c = 0; c < 256; c++) {
        next[c] = sum;
        sum += block.counts[c];
    }
    uint32_t* t = store.Entries();
    for (uint32_t i = 0; i < block.length; i++)
        t[next[t[i] & 0xff]++] |= i << 8;
}

// The inverse transform on many chains at once. Walking a block from its
// origin is a chain of dependent loads, each waiting for the one before, and
// most of the expansion's time; the processor could wait for many loads at
// once. So the walk is cut into segments: besides the rotation that holds
// byte 0, up to kSegments - 1 rotations spread over the table are marked as
// segment starts (a flag bit in their entries), and each segment is walked
// from its start until the next marked rotation, kLanes segments side by
// side. Where in the block a segment lies is not known while it is walked:
// its bytes go to pieces of a pool, and once all are walked the segments are
// put in order by following, from the first, the start each one ended at.
//
// In a damaged block the rotations may fall into several cycles: the
// segments then do not add up to the block, and the block is walked forwards
// alone, as the one-thread decoder walks it, so that both decoders give the
// same bytes and reports.
class SegmentedExpander {
public:
    bool Allocate(uint32_t limit) {
        bytes_.reset(new (std::nothrow) uint8_t[limit]);
        pool_.reset(new (std::nothrow) uint8_t[size_t{limit} + kLanes * kChunk]);
        // A piece ends where its chunk fills or its segment ends.
        pieces_.reset(new (std::nothrow) Piece[limit / kChunk + kLanes + kSegments + 1]);
        return bytes_ && pool_ && pieces_;
    }

    // The buffers, for PageToucher.
    uint8_t* Bytes() const { return bytes_.get(); }
    uint8_t* Pool() const { return pool_.get(); }

    // linked: LinkForward has been done on the block already.
    void Expand(BlockStore& store, const DecodedBlock& block, bool linked, Sink& sink) {
        if (!linked)
            LinkForward(store, block);
        const uint32_t n = block.length;
        uint32_t* t = store.Entries();
        uint8_t* out = bytes_.get();
        if (!WalkSegments(t, n, block.origin, out)) {
            uint32_t p = (t[block.origin] >> 8) & kIndexMask;
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t entry = t[p];
                out[i] = static_cast<uint8_t>(entry);
                p = (entry >> 8) & kIndexMask;
            }
        }
        Perturb(out, n, -1);
        ExpandRuns(out, block.last ? n - 1 : n, sink);
        if (block.last && out[n - 1] != kEndByte)
            BS_DAMAGED(sink.Damage(), "Unblock error");
    }

private:
    // Twelve loads under way at once, and segments enough that the lanes
    // finish close together (measured: 8 lanes take 10 % longer, 16 no less).
    static constexpr int kLanes = 12;
    static constexpr int kSegments = 64;
    // Shorter blocks are walked forwards on one chain.
    static constexpr uint32_t kMinSegmented = 1 << 14;
    static constexpr uint32_t kChunk = 4096;
    // Entries hold the byte in bits 0 .. 7 and the next rotation (below 2^20)
    // from bit 8; bit 31 marks a segment start.
    static constexpr uint32_t kStartFlag = 0x80000000u;
    static constexpr uint32_t kIndexMask = 0x7fffff;

    struct Piece {
        uint8_t* bytes;
        uint32_t length;
        uint32_t offset;  // in its segment
        int segment;
    };
    struct Lane {
        uint32_t p;       // the next rotation
        uint8_t* write;   // where its next byte goes
        uint8_t* end;     // the end of its piece's chunk
        uint8_t* piece;   // where its current piece began
        uint32_t length;  // of its segment so far
        int segment;
    };

    // Walks the block's n bytes into out along segments; false when the block
    // is too short for segments or its segments do not make up the block.
    bool WalkSegments(uint32_t* t, uint32_t n, uint32_t origin, uint8_t* out) {
        if (n < kMinSegmented)
            return false;
        uint32_t start[kSegments];
        int segments = 0;
        start[segments++] = (t[origin] >> 8) & kIndexMask;  // holds byte 0
        for (int k = 1; k < kSegments; k++) {
            const uint32_t s = static_cast<uint32_t>(uint64_t{n} * static_cast<uint32_t>(k) / kSegments);
            if (s != start[0])
                start[segments++] = s;
        }
        for (int k = 0; k < segments; k++)
            t[start[k]] |= kStartFlag;

        uint32_t length[kSegments];
        uint32_t endsAt[kSegments];
        pieceCount_ = 0;
        uint8_t* spare = pool_.get();  // the pool's next chunk
        Lane lanes[kLanes];
        int active = 0;
        int nextSegment = 0;
        // A lane takes the next segment, and its start's byte (marked, but
        // its own).
        const auto begin = [&](Lane& lane, int segment) {
            lane.segment = segment;
            lane.length = 1;
            lane.piece = lane.write;
            const uint32_t entry = t[start[segment]];
            *lane.write++ = static_cast<uint8_t>(entry);
            lane.p = (entry >> 8) & kIndexMask;
        };
        const auto closePiece = [&](Lane& lane) {
            const uint32_t bytes = static_cast<uint32_t>(lane.write - lane.piece);
            pieces_[pieceCount_++] = {lane.piece, bytes, lane.length - bytes, lane.segment};
            lane.piece = lane.write;
        };
        while (active < kLanes && nextSegment < segments) {
            Lane& lane = lanes[active++];
            lane.write = spare;
            lane.end = spare + kChunk;
            spare += kChunk;
            begin(lane, nextSegment++);
            if (lane.write == lane.end) {
                closePiece(lane);
                lane.write = lane.piece = spare;
                lane.end = spare + kChunk;
                spare += kChunk;
            }
        }
        while (active > 0) {
            for (int l = 0; l < active;) {
                Lane& lane = lanes[l];
                const uint32_t entry = t[lane.p];
                if ((entry & kStartFlag) != 0) {
                    // The segment ends where another begins.
                    closePiece(lane);
                    length[lane.segment] = lane.length;
                    endsAt[lane.segment] = lane.p;
                    if (nextSegment == segments) {
                        lanes[l] = lanes[--active];
                        continue;
                    }
                    begin(lane, nextSegment++);
                } else {
                    *lane.write++ = static_cast<uint8_t>(entry);
                    lane.p = (entry >> 8) & kIndexMask;
                    lane.length++;
                }
                if (lane.write == lane.end) {
                    closePiece(lane);
                    lane.write = lane.piece = spare;
                    lane.end = spare + kChunk;
                    spare += kChunk;
                }
                l++;
            }
        }
        for (int k = 0; k < segments; k++)
            t[start[k]] &= ~kStartFlag;

        // The segments in block order: from the first, each followed by the
        // one that begins where it ended, until the walk is back at the first.
        uint32_t offset[kSegments];
        uint32_t placed = 0;
        int segment = 0;
        for (int k = 0;; k++) {
            if (k == segments || length[segment] > n - placed)
                return false;
            offset[segment] = placed;
            placed += length[segment];
            int next = 0;
            while (next < segments && start[next] != endsAt[segment])
                next++;
            if (next == 0)
                break;
            if (next == segments)
                return false;
            segment = next;
        }
        if (placed != n)
            return false;
        for (uint32_t k = 0; k < pieceCount_; k++) {
            const Piece& piece = pieces_[k];
            std::memcpy(out + offset[piece.segment] + piece.offset, piece.bytes, piece.length);
        }
        return true;
    }

    std::unique_ptr<uint8_t[]> bytes_;
    std::unique_ptr<uint8_t[]> pool_;
    std::unique_ptr<Piece[]> pieces_;
    uint32_t pieceCount_ = 0;
};

PipelineLinking linking = PipelineLinking::Automatic;

// Touches every page of the buffers the decoder fills, as a task for the
// second thread while the first block is decoded: the system clears each new
// page at its first touch (slowly on some virtual machines, 2 ms per MB), which
// would otherwise fall on the decoding thread (the one that bounds the
// pipeline) for the block stores, and on the first block's expansion for the
// walk's buffers.
//
// The task stops with the first block. On Linux the system maps the pages
// without anything being written (MADV_POPULATE_WRITE), so that the decoder
// need not wait for the step under way (up to 2 MB of huge page being
// cleared) before it uses the buffers. Elsewhere a buffer nothing uses yet
// gets a zero written into each page, and the decoder waits for the page
// under way; the first block's table, which the decoding thread fills
// meanwhile, is not touched there.
class PageToucher {
public:
#ifdef __linux__
    static constexpr bool kWhileInUse = true;
#else
    static constexpr bool kWhileInUse = false;
#endif

    // inUse: the decoding thread writes the buffer from the start.
    void Add(void* begin, size_t bytes, bool inUse) {
        if (begin != nullptr && count_ < kMaxRegions)
            regions_[count_++] = {static_cast<uint8_t*>(begin), bytes, inUse};
    }
    // Asks the task to stop at the next step.
    void Stop() { stop_.store(true, std::memory_order_relaxed); }

    void operator()() {
        for (int r = 0; r < count_; r++) {
#ifdef __linux__
            if (!Populate(regions_[r]))
                return;
#else
            if (!regions_[r].inUse && !WriteZeros(regions_[r]))
                return;
#endif
        }
    }

private:
    static constexpr int kMaxRegions = 4;
    struct Region {
        uint8_t* begin;
        size_t bytes;
        bool inUse;
    };

    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

#ifdef __linux__
    // Has the system map the region's whole pages writable, in steps, from
    // its start; false when stopped, or when the system cannot (kernels
    // before 5.14).
    bool Populate(const Region& region) {
        constexpr uintptr_t kPageMask = 4095;
        constexpr size_t kStep = size_t{256} << 10;
        uintptr_t at = (reinterpret_cast<uintptr_t>(region.begin) + kPageMask) & ~kPageMask;
        const uintptr_t end = (reinterpret_cast<uintptr_t>(region.begin) + region.bytes) & ~kPageMask;
        for (; at < end; at += kStep) {
            const size_t bytes = end - at < kStep ? end - at : kStep;
            if (Stopped() || madvise(reinterpret_cast<void*>(at), bytes, MADV_POPULATE_WRITE) != 0)
                return false;
        }
        return true;
    }
#else
    // Writes a zero into each page of the region; false when stopped.
    bool WriteZeros(const Region& region) {
        constexpr size_t kPage = 4096;
        volatile uint8_t* bytes = region.begin;
        for (size_t at = 0; at < region.bytes; at += kPage) {
            if (Stopped())
                return false;
            bytes[at] = 0;
        }
        return true;
    }
#endif

    Region regions_[kMaxRegions] = {};
    int count_ = 0;
    std::atomic<bool> stop_{false};
};

// One block's inverse transform, as a task for the second thread. done tells
// the decoding thread, without waiting, whether it has finished.
struct ExpandTask {
    SegmentedExpander* expander;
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
        expander->Expand(*store, *block, linked, *sink);
    }
};

}  // namespace

void SetPipelineLinking(PipelineLinking value) {
    linking = value;
}

namespace {

uint64_t DecodeOnTwoThreads(ByteInput& input, ByteOutput& output, ProgressCallback progress, DecodeDamage& damage) {
    ClearFlagsOnExit clearFlags{input};
    StreamDecoder stream(input);
    const uint32_t limit = stream.BeginStream();
    if (limit == 0) {
        damage = stream.Damage();
        return 0;
    }
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[kWindowBytes]);
    std::unique_ptr<FastBlockModels> models(new (std::nothrow) FastBlockModels);
    auto stores = std::unique_ptr<BlockStore[]>(new (std::nothrow) BlockStore[2]);
    auto blocks = std::unique_ptr<DecodedBlock[]>(new (std::nothrow) DecodedBlock[2]);
    // The second block's table and the walk's buffers are set up (address
    // space only) before the first block, so that the second thread can
    // touch their pages while it is decoded.
    std::unique_ptr<SegmentedExpander> expander(new (std::nothrow) SegmentedExpander);
    if (!window || !models || !stores || !blocks || !stores[0].Allocate(limit) || !expander ||
        !stores[1].Allocate(limit) || !expander->Allocate(limit)) {
        BS_DAMAGED(damage, "uncompressOutOfMemory");
        return 0;
    }
    Sink sink(window.get(), kWindowBytes, &output);

    PageToucher toucher;
    toucher.Add(stores[0].FullEntries(), size_t{limit} * sizeof(uint32_t), true);
    toucher.Add(stores[1].FullEntries(), size_t{limit} * sizeof(uint32_t), false);
    toucher.Add(expander->Bytes(), limit, false);
    toucher.Add(expander->Pool(), limit, false);
    TaskThread touching;
    touching.Start(toucher);
    struct StopTouching {
        PageToucher& toucher;
        ~StopTouching() { toucher.Stop(); }
    } stopTouching{toucher};
    if (progress != nullptr)
        progress();
    stream.DecodeBlock(*models, stores[0], blocks[0]);
    // Past the first block each thread touches its own new pages: a third
    // thread would take turns with the two that bound the pipeline.
    toucher.Stop();
    if (!PageToucher::kWhileInUse)
        touching.Wait();
    bool linked[2] = {false, false};
    for (int k = 0; !stream.Damage().Found() && !sink.Damage().Found(); k ^= 1) {
        if (blocks[k].last) {
            // Nothing left to decode beside it: the last block on this thread.
            expander->Expand(stores[k], blocks[k], linked[k], sink);
            break;
        }
        ExpandTask expand{expander.get(), &stores[k], &blocks[k], linked[k], &sink};
        TaskThread worker;
        worker.Start(expand);
        try {
            if (progress != nullptr)
                progress();
            const int next = k ^ 1;
            stream.DecodeBlock(*models, stores[next], blocks[next]);
            // Expansion may take longer than decoding on some data: then this
            // thread takes the next block's first step off it.
            linked[next] = !stream.Damage().Found() &&
                           (linking == PipelineLinking::Always ||
                            (linking == PipelineLinking::Automatic && !expand.done.load()));
            if (linked[next])
                LinkForward(stores[next], blocks[next]);
        } catch (...) {
            // A progress callback that throws: the expansion must end first.
            worker.Wait();
            throw;
        }
        worker.Wait();
    }
    // The expansion's damage, if any, comes first in the stream.
    damage = sink.Damage().Found() ? sink.Damage() : stream.Damage();
    if (!damage.Found())
        stream.Finish();
    return sink.Finish();
}

}  // namespace

uint64_t blockSortDecompressToStream(ByteInput& input, ByteOutput& output, ProgressCallback progress, int threads,
                                     DecodeDamage* damage) {
    if (threads <= 1)
        return blockSortDecompressToStream(input, output, progress, damage);
    DecodeDamage found;
    const uint64_t written = DecodeOnTwoThreads(input, output, progress, found);
    PassDecodeDamage(found, damage);
    return written;
}
