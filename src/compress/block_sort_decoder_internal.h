// The block-sorting decoder's steps, for the decoder itself and for the
// tool's pipelined decoder (block_sort_decoder_pipeline.cpp), which runs the
// same steps with the inverse transform of one block on a second thread while
// the next block is decoded.
//
// A stream is decoded by one StreamDecoder: BeginStream reads the header, then
// DecodeBlock fills a BlockStore with the next block's transformed bytes and
// ExpandBlock walks it back into the original bytes, written to a Sink. A step
// that finds the stream damaged records it (decode_damage.h) in the stream's
// DecodeDamage or, for what the sink finds, the sink's, writes nothing more
// and returns; the caller looks at both after each step. (The sink keeps its
// own record because the pipelined decoder expands on another thread.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "compress/block_sort.h"
#include "compress/block_sort_format.h"
#include "compress/decode_damage.h"

namespace block_sort {

// Records damage found by the check on this line.
#define BS_DAMAGED(damage, message) (damage).Set(__LINE__, message)

// Reads the stream's bits, most significant first. Reads ahead in chunks when
// the input can seek, so that it can put the input back right after the last
// byte the stream occupies; one byte at a time otherwise.
class BitReader {
public:
    BitReader(ByteInput& input, DecodeDamage& damage) : input_(input), damage_(damage) {
        start_ = input.Tell();
        chunkSize_ = start_ >= 0 ? sizeof chunk_ : 1;
    }

    // The next k bits (1 .. 32).
    uint32_t Take(int k) {
        if (count_ < k)
            Refill(k);
        count_ -= k;
        return static_cast<uint32_t>((bits_ >> count_) & ((uint64_t{1} << k) - 1));
    }

    // Leaves the input just behind the last byte of which a bit was taken.
    void Finish() {
        if (start_ >= 0 && chunkSize_ > 1)
            input_.Seek(start_ + static_cast<int64_t>(loaded_ - static_cast<uint64_t>(count_ / 8)));
    }

private:
    void Refill(int k) {
        // Without reading ahead, take only the bytes needed now.
        while (count_ <= 56 && (chunkSize_ > 1 || count_ < k)) {
            if (next_ == end_) {
                size_t got = input_.Read(chunk_, chunkSize_);
                if (got == 0)
                    break;
                next_ = chunk_;
                end_ = chunk_ + got;
            }
            bits_ = (bits_ << 8) | *next_++;
            count_ += 8;
            loaded_++;
        }
        if (count_ < k) {
            // The stream ends too soon: zero bits stand in for the rest, so
            // that the step under way ends as with any other damage.
            BS_DAMAGED(damage_, "Compressed stream EOF");
            while (count_ < k) {
                bits_ <<= 8;
                count_ += 8;
            }
        }
    }

    ByteInput& input_;
    DecodeDamage& damage_;
    int64_t start_;
    size_t chunkSize_;
    uint64_t bits_ = 0;
    int count_ = 0;
    uint64_t loaded_ = 0;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    uint8_t chunk_[4096];
};

// The decoder's view of the format's frequency models, searched linearly: the
// first symbol whose cumulative frequency passes target. (The pipelined
// decoder has models of its own with the same frequencies and faster
// searches: block_sort_fast_models.h.)
inline uint32_t ModelTotal(const ArithModel& model) {
    return model.totalFreq;
}
// range / ModelTotal(model).
inline uint32_t ModelDivide(const ArithModel& model, uint32_t range) {
    return range / model.totalFreq;
}
inline int ModelFind(const ArithModel& model, uint32_t target, uint32_t& cumLow, uint32_t& freq) {
    const uint32_t* f = model.freq;
    uint32_t low = 0;
    int s = 1;
    while (low + f[s] <= target) {
        low += f[s];
        s++;
    }
    cumLow = low;
    freq = f[s];
    return s;
}
inline void ModelUpdate(ArithModel& model, int s) {
    UpdateModel(model, s);
}
// The symbol whose range, scaled by r, holds value: the one that holds
// value / r, or the last one when that is the total or more.
template <class Model>
int LocateByTarget(const Model& model, uint32_t value, uint32_t r, uint32_t& cumLow, uint32_t& freq) {
    const uint32_t total = ModelTotal(model);
    uint32_t target = value / r;
    if (target > total - 1)
        target = total - 1;
    return ModelFind(model, target, cumLow, freq);
}
inline int ModelLocate(const ArithModel& model, uint32_t value, uint32_t r, uint32_t& cumLow, uint32_t& freq) {
    return LocateByTarget(model, value, r, cumLow, freq);
}

class ArithDecoder {
public:
    explicit ArithDecoder(BitReader& bits) : bits_(bits) {}

    void Start() {
        range_ = kCodeHalf;
        value_ = bits_.Take(kCodeBits);
    }

    // Decodes one symbol with a model for which ModelTotal, ModelDivide,
    // ModelLocate and ModelUpdate are defined, and updates the model.
    template <class Model>
    int Decode(Model& model) {
        const uint32_t total = ModelTotal(model);
        const uint32_t r = ModelDivide(model, range_);
        uint32_t cumLow;
        uint32_t freq;
        const int s = ModelLocate(model, value_, r, cumLow, freq);
        value_ -= r * cumLow;
        if (cumLow + freq < total)
            range_ = r * freq;
        else
            range_ -= r * cumLow;
        if (range_ <= kCodeQuarter) {
            // Double until the range passes a quarter: 24 - floor(log2(range - 1))
            // times (the range is never below 2 here).
            int k = 24 - (31 - __builtin_clz(range_ - 1));
            range_ <<= k;
            value_ = (value_ << k) | bits_.Take(k);
        }
        ModelUpdate(model, s);
        return s;
    }

private:
    BitReader& bits_;
    uint32_t range_ = 0;
    uint32_t value_ = 0;
};

// Where decoded bytes go: the caller's buffer (a full buffer means a damaged
// stream), or a window that is written to a stream whenever it fills. Once it
// has found damage (a full buffer, a write the stream refused) it drops every
// byte.
class Sink {
public:
    Sink(uint8_t* buffer, size_t size, ByteOutput* stream)
        : base_(buffer), next_(buffer), end_(buffer + size), stream_(stream) {}

    void Put(uint8_t byte) {
        if (next_ == end_ && !MakeRoom())
            return;
        *next_++ = byte;
    }
    void PutRun(uint8_t byte, size_t count) {
        while (count > 0) {
            if (next_ == end_ && !MakeRoom())
                return;
            size_t n = static_cast<size_t>(end_ - next_);
            if (n > count)
                n = count;
            std::memset(next_, byte, n);
            next_ += n;
            count -= n;
        }
    }
    // Writes what the window holds; returns all bytes produced.
    uint64_t Finish() {
        if (stream_ != nullptr)
            Drain();
        return flushed_ + static_cast<uint64_t>(next_ - base_);
    }
    DecodeDamage& Damage() { return damage_; }

private:
    // False when the bytes are to be dropped.
    bool MakeRoom() {
        if (damage_.Found())
            return false;
        if (stream_ == nullptr) {
            BS_DAMAGED(damage_, "Block overrun during decompression");
            return false;
        }
        return Drain();
    }
    bool Drain() {
        size_t n = static_cast<size_t>(next_ - base_);
        next_ = base_;
        if (n > 0 && !damage_.Found() && !stream_->Write(base_, n)) {
            BS_DAMAGED(damage_, "EOF!");
            end_ = base_;  // nothing more is taken
            return false;
        }
        flushed_ += n;
        return !damage_.Found();
    }

    uint8_t* base_;
    uint8_t* next_;
    uint8_t* end_;
    ByteOutput* stream_;
    uint64_t flushed_ = 0;
    DecodeDamage damage_;
};

// The full-size table of a block: one 32-bit entry per block byte. On Linux a
// large table is mapped on its own and marked for huge pages (see Allocate).
class FullTable {
public:
    FullTable() = default;
    FullTable(const FullTable&) = delete;
    FullTable& operator=(const FullTable&) = delete;
    ~FullTable();

    bool Allocate(uint32_t entries);
    uint32_t* Get() const { return entries_; }

private:
    uint32_t* entries_ = nullptr;
    size_t mapped_ = 0;
    std::unique_ptr<uint32_t[]> heap_;
};

// Where a block's entries go: a small table first, so that the short blocks of
// small or highly repetitive inputs never touch the full-size one; the first
// block that outgrows it moves to the full-size table, where all later blocks
// stay.
class BlockStore {
public:
    static constexpr uint32_t kSmallEntries = 1 << 16;

    bool Allocate(uint32_t limit) {
        limit_ = limit;
        room_ = limit < kSmallEntries ? limit : kSmallEntries;
        small_.reset(new (std::nothrow) uint32_t[room_]);
        entries_ = small_.get();
        return entries_ != nullptr && (room_ == limit || full_.Allocate(limit));
    }

    uint32_t* Entries() const { return entries_; }
    // How many entries fit where they go now; the limit once moved.
    uint32_t Room() const { return room_; }
    uint32_t Limit() const { return limit_; }
    // The full-size table (Limit() entries); null when the small one is all.
    uint32_t* FullEntries() const { return full_.Get(); }

    // Moves the block's first n entries to the full-size table.
    void Grow(uint32_t n) {
        std::memcpy(full_.Get(), entries_, static_cast<size_t>(n) * sizeof(uint32_t));
        entries_ = full_.Get();
        room_ = limit_;
        small_.reset();
    }

private:
    uint32_t limit_ = 0;
    uint32_t room_ = 0;
    uint32_t* entries_ = nullptr;
    std::unique_ptr<uint32_t[]> small_;
    FullTable full_;
};

// One decoded block, before its inverse transform.
struct DecodedBlock {
    uint32_t length = 0;
    uint32_t origin = 0;
    bool last = false;
    uint32_t counts[256];  // occurrences of each byte in the block
};

// The block models as the one-thread decoder keeps them: the format's own,
// searched linearly.
struct LinearBlockModels {
    BlockModels& models;
    void Reset() { InitBlockModels(models); }
    int DecodeBasis(ArithDecoder& coder) { return coder.Decode(models.model[kBasis]); }
    int DecodeRange(ArithDecoder& coder, int r) { return coder.Decode(models.model[r]); }
};

// Decodes one block's symbols into the low bytes of the store's entries with
// a set of block models (Reset, DecodeBasis and DecodeRange as
// LinearBlockModels); returns the block length. A block that outgrows the
// store is damaged: recorded in damage, and what was decoded is returned.
template <class Models>
uint32_t DecodeBlockSymbols(ArithDecoder& coder, Models& models, BlockStore& store, uint32_t counts[256],
                            DecodeDamage& damage) {
    uint8_t list[256];
    for (int i = 0; i < 256; i++)
        list[i] = static_cast<uint8_t>(i);
    std::memset(counts, 0, 256 * sizeof counts[0]);
    const uint32_t limit = store.Limit();
    uint32_t* tt = store.Entries();
    uint32_t room = store.Room();
    uint32_t n = 0;
    uint64_t run = 0;  // zero run being collected
    for (;;) {
        int b = models.DecodeBasis(coder);
        if (b <= 2) {
            // Digits of a zero run, most significant first: 257 is 2, 258 is 1.
            run = 2 * run + static_cast<uint64_t>(b == 1 ? 2 : 1);
            if (run > limit - n) {
                BS_DAMAGED(damage, "Block overrun during decompression");
                return n;
            }
            continue;
        }
        if (run > 0) {
            if (run > room - n) {
                store.Grow(n);
                tt = store.Entries();
                room = store.Room();
            }
            uint8_t front = list[0];
            counts[front] += static_cast<uint32_t>(run);
            for (uint64_t i = 0; i < run; i++)
                tt[n++] = front;
            run = 0;
        }
        if (b == 11)
            return n;
        int v = 1;
        if (b > 3) {
            int r = b - 3;
            v = models.DecodeRange(coder, r) + kRangeLow[r] - 1;
        }
        if (n >= room) {
            if (n >= limit) {
                BS_DAMAGED(damage, "Block overrun during decompression");
                return n;
            }
            store.Grow(n);
            tt = store.Entries();
            room = store.Room();
        }
        uint8_t c = list[v];
        std::memmove(list + 1, list, static_cast<size_t>(v));
        list[0] = c;
        counts[c]++;
        tt[n++] = c;
    }
}

// The state of one stream being decoded: its bits, the coder and the models.
class StreamDecoder {
public:
    explicit StreamDecoder(ByteInput& input) : bits_(input, damage_), coder_(bits_) {}

    // Reads the header and sets up the models. Returns the block size limit in
    // bytes, or 0 for a header not of this format (the input is then left after
    // the four bytes) or for damage (Damage() says so).
    uint32_t BeginStream();
    // Decodes the next block's origin word and symbols into store; a block
    // whose origin lies outside it is damaged. Look at Damage() after it.
    void DecodeBlock(BlockStore& store, DecodedBlock& block);
    // The same with a set of block models of the caller's.
    template <class Models>
    void DecodeBlock(Models& models, BlockStore& store, DecodedBlock& block) {
        uint32_t word = 0;
        for (int i = 0; i < 4; i++)
            word = (word << 8) | static_cast<uint32_t>(coder_.Decode(*originModel_) - 1);
        block.last = (word & 0x80000000u) != 0;
        block.origin = block.last ? ~word : word - 1;
        models.Reset();
        block.length = DecodeBlockSymbols(coder_, models, store, block.counts, damage_);
        if (block.origin >= block.length)
            BS_DAMAGED(damage_, "Unblock error");
    }
    // Leaves the input right after the stream.
    void Finish() { bits_.Finish(); }
    const DecodeDamage& Damage() const { return damage_; }

private:
    DecodeDamage damage_;  // before bits_, which keeps a reference
    BitReader bits_;
    ArithDecoder coder_;
    std::unique_ptr<BlockModels> models_;
    std::unique_ptr<ArithModel> originModel_;
};

// Undoes the transform of a decoded block held in store and expands its runs
// into sink; checks the run at the block's end and the last block's end byte
// (damage found goes to the sink's record).
void ExpandBlock(BlockStore& store, const DecodedBlock& block, Sink& sink);

}  // namespace block_sort
