// Block-sorting decoder: arithmetic decoding of the block symbols, move-to-front
// and zero-run decoding into the transformed block, the inverse transform walked
// forwards, and the run expansion straight into the caller's buffer.
//
// Damaged streams never make the decoder read or write outside its buffers: a
// block longer than the header's block size, a zero run that would overflow it,
// an origin outside the block, a run left without its count byte, a last block
// without its end byte and more output than the caller has room for are all
// damage, handed back to the caller (compress/decode_damage.h).
#include <cstring>
#include <memory>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "compress/block_sort.h"
#include "compress/block_sort_decoder_internal.h"

namespace block_sort {

// The full-size table of a block: one 32-bit entry per block byte. On Linux a
// table of 3 MiB or more is mapped on its own, aligned to 2 MiB and marked for
// huge pages: the inverse transform's walk jumps all over it, and with 4 KiB
// pages nearly every step misses the TLB, and the first touch of every page is
// a fault of its own. Elsewhere it is plain heap memory.
FullTable::~FullTable() {
#ifdef __linux__
    if (mapped_ != 0)
        munmap(entries_, mapped_);
#endif
}

bool FullTable::Allocate(uint32_t entries) {
#ifdef __linux__
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t bytes = static_cast<size_t>(entries) * sizeof(uint32_t);
    if (bytes >= (size_t{3} << 20)) {
        const size_t size = (bytes + kHuge - 1) & ~(kHuge - 1);
        void* raw = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            // Keep the aligned part only.
            const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
            const uintptr_t aligned = (start + kHuge - 1) & ~(uintptr_t{kHuge} - 1);
            if (aligned > start)
                munmap(raw, aligned - start);
            munmap(reinterpret_cast<void*>(aligned + size), start + kHuge - aligned);
            entries_ = reinterpret_cast<uint32_t*>(aligned);
            mapped_ = size;
            madvise(entries_, size, MADV_HUGEPAGE);
            return true;
        }
    }
#endif
    heap_.reset(new (std::nothrow) uint32_t[entries]);
    entries_ = heap_.get();
    return entries_ != nullptr;
}

uint32_t StreamDecoder::BeginStream() {
    uint8_t header[4];
    for (uint8_t& byte : header)
        byte = static_cast<uint8_t>(bits_.Take(8));
    int k = HeaderBlockSize(header);
    if (k == 0) {
        bits_.Finish();
        return 0;
    }
    models_.reset(new (std::nothrow) BlockModels);
    originModel_.reset(new (std::nothrow) ArithModel);
    if (!models_ || !originModel_) {
        BS_DAMAGED(damage_, "uncompressOutOfMemory");
        return 0;
    }
    InitOriginModel(*originModel_);
    coder_.Start();
    return static_cast<uint32_t>(k) * kBlockUnit;
}

void StreamDecoder::DecodeBlock(BlockStore& store, DecodedBlock& block) {
    LinearBlockModels models{*models_};
    DecodeBlock(models, store, block);
}

void ExpandBlock(BlockStore& store, const DecodedBlock& block, Sink& sink) {
    const uint32_t n = block.length;
    const bool last = block.last;
    // Rotation i, preceded by byte L[i], is followed (one position further
    // on) by the rotation at index FL(i); FL(C[c] + rank) = i for the rank-th
    // occurrence of c in L.
    uint32_t next[256];
    uint32_t sum = 0;
    for (int c = 0; c < 256; c++) {
        next[c] = sum;
        sum += block.counts[c];
    }
    uint32_t* t = store.Entries();
    for (uint32_t i = 0; i < n; i++)
        t[next[t[i] & 0xff]++] |= i << 8;

    // Walk the block forwards from position 0; position i's byte is the low
    // byte of the entry reached after i steps.
    PerturbationSeries series;
    uint32_t perturbAt = series.Position() < n - 1 ? series.Position() : UINT32_MAX;
    const uint32_t end = last ? n - 1 : n;
    uint32_t p = t[block.origin] >> 8;
    int previous = -1;
    int runLength = 0;
    bool countNext = false;
    for (uint32_t i = 0; i < end; i++) {
        uint32_t entry = t[p];
        p = entry >> 8;
        uint8_t x = static_cast<uint8_t>(entry);
        if (i == perturbAt) {
            x = static_cast<uint8_t>(x - 1);
            series.Next();
            perturbAt = series.Position() < n - 1 ? series.Position() : UINT32_MAX;
        }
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
    // A run of four with its count byte cut off by the block's end.
    if (countNext || (last && static_cast<uint8_t>(t[p]) != kEndByte))
        BS_DAMAGED(sink.Damage(), "Unblock error");
}

}  // namespace block_sort

namespace {

using namespace block_sort;

// Clears the input's flags however the call ends, an exception included.
struct ClearFlagsOnExit {
    ByteInput& input;
    ~ClearFlagsOnExit() { input.ClearFlags(); }
};

// Decodes the stream into sink; damage found goes into damage (the stream's
// first, as it comes first in the stream: a block's expansion only follows
// its decoding).
uint64_t Decode(ByteInput& input, Sink& sink, ProgressCallback progress, DecodeDamage& damage) {
    ClearFlagsOnExit clearFlags{input};
    // On the heap: its read-ahead chunk would make this frame larger than a
    // page, which the installer's code (built without stack probes) must not be.
    std::unique_ptr<StreamDecoder> decoder(new (std::nothrow) StreamDecoder(input));
    if (!decoder) {
        BS_DAMAGED(damage, "uncompressOutOfMemory");
        return 0;
    }
    StreamDecoder& stream = *decoder;
    const uint32_t limit = stream.BeginStream();
    // The transformed block sits in the low byte of each entry; the inverse
    // transform adds, above it, the index of the rotation one position further on.
    BlockStore store;
    if (limit != 0 && !store.Allocate(limit))
        BS_DAMAGED(sink.Damage(), "uncompressOutOfMemory");
    DecodedBlock block;
    block.last = limit == 0;
    while (!block.last && !sink.Damage().Found()) {
        if (progress != nullptr)
            progress();
        stream.DecodeBlock(store, block);
        if (stream.Damage().Found())
            break;
        ExpandBlock(store, block, sink);
    }
    damage = stream.Damage().Found() ? stream.Damage() : sink.Damage();
    if (limit != 0 && !damage.Found())
        stream.Finish();
    return sink.Finish();
}

}  // namespace

size_t blockSortDecompress(ByteInput& input, uint8_t* destination, size_t capacity, ProgressCallback progress,
                           DecodeDamage* damage) {
    Sink sink(destination, capacity, nullptr);
    DecodeDamage found;
    const size_t written = static_cast<size_t>(Decode(input, sink, progress, found));
    PassDecodeDamage(found, damage);
    return written;
}

uint64_t blockSortDecompressToStream(ByteInput& input, ByteOutput& output, ProgressCallback progress,
                                     DecodeDamage* damage) {
    DecodeDamage found;
    uint64_t written = 0;
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[1 << 16]);
    if (!window) {
        BS_DAMAGED(found, "uncompressOutOfMemory");
    } else {
        Sink sink(window.get(), size_t{1} << 16, &output);
        written = Decode(input, sink, progress, found);
    }
    PassDecodeDamage(found, damage);
    return written;
}
