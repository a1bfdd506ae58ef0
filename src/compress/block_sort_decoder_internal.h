// The block-sorting decoder's steps, for the decoder itself and for the
// tool's pipelined decoder (block_sort_decoder_pipeline.cpp), which runs the
// same steps with the inverse transform of one block on a second thread while
// the next block is decoded.
//
// A stream is decoded by one StreamDecoder: BeginStream reads the header, then
// DecodeBlock fills a BlockStore with the next block's transformed bytes and
// ExpandBlock walks it back into the original bytes, written to a Sink. Every
// step that finds the stream damaged ends in the codec's fatal report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "compress/block_sort.h"
#include "compress/block_sort_format.h"

namespace block_sort {

// Issues the decoder's fatal report; never returns.
[[noreturn]] void DecodeFailure(int line, const char* message);
#define BS_FAIL(message) ::block_sort::DecodeFailure(__LINE__, message)

// Reads the stream's bits, most significant first. Reads ahead in chunks when
// the input can seek, so that it can put the input back right after the last
// byte the stream occupies; one byte at a time otherwise.
class BitReader {
public:
    explicit BitReader(ByteInput& input) : input_(input) {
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
        if (count_ < k)
            BS_FAIL("Compressed stream EOF");
    }

    ByteInput& input_;
    int64_t start_;
    size_t chunkSize_;
    uint64_t bits_ = 0;
    int count_ = 0;
    uint64_t loaded_ = 0;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    uint8_t chunk_[4096];
};

class ArithDecoder {
public:
    explicit ArithDecoder(BitReader& bits) : bits_(bits) {}

    void Start() {
        range_ = kCodeHalf;
        value_ = bits_.Take(kCodeBits);
    }

    int Decode(ArithModel& model) {
        const uint32_t total = model.totalFreq;
        const uint32_t r = range_ / total;
        uint32_t target = value_ / r;
        if (target > total - 1)
            target = total - 1;
        const uint32_t* freq = model.freq;
        uint32_t cumLow = 0;
        int s = 1;
        while (cumLow + freq[s] <= target) {
            cumLow += freq[s];
            s++;
        }
        value_ -= r * cumLow;
        if (cumLow + freq[s] < total)
            range_ = r * freq[s];
        else
            range_ -= r * cumLow;
        if (range_ <= kCodeQuarter) {
            // Double until the range passes a quarter: 24 - floor(log2(range - 1))
            // times (the range is never below 2 here).
            int k = 24 - (31 - __builtin_clz(range_ - 1));
            range_ <<= k;
            value_ = (value_ << k) | bits_.Take(k);
        }
        UpdateModel(model, s);
        return s;
    }

private:
    BitReader& bits_;
    uint32_t range_ = 0;
    uint32_t value_ = 0;
};

// Where decoded bytes go: the caller's buffer (a full buffer means a damaged
// stream), or a window that is written to a stream whenever it fills.
class Sink {
public:
    Sink(uint8_t* buffer, size_t size, ByteOutput* stream)
        : base_(buffer), next_(buffer), end_(buffer + size), stream_(stream) {}

    void Put(uint8_t byte) {
        if (next_ == end_)
            MakeRoom();
        *next_++ = byte;
    }
    void PutRun(uint8_t byte, size_t count) {
        while (count > 0) {
            if (next_ == end_)
                MakeRoom();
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

private:
    void MakeRoom() {
        if (stream_ == nullptr)
            BS_FAIL("Block overrun during decompression");
        Drain();
    }
    void Drain() {
        size_t n = static_cast<size_t>(next_ - base_);
        if (n > 0 && !stream_->Write(base_, n))
            BS_FAIL("EOF!");
        flushed_ += n;
        next_ = base_;
    }

    uint8_t* base_;
    uint8_t* next_;
    uint8_t* end_;
    ByteOutput* stream_;
    uint64_t flushed_ = 0;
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

// The state of one stream being decoded: its bits, the coder and the models.
class StreamDecoder {
public:
    explicit StreamDecoder(ByteInput& input) : bits_(input), coder_(bits_) {}

    // Reads the header and sets up the models. Returns the block size limit in
    // bytes, or 0 for a header not of this format (the input is then left after
    // the four bytes).
    uint32_t BeginStream();
    // Decodes the next block's origin word and symbols into store; a block
    // whose origin lies outside it is damaged.
    void DecodeBlock(BlockStore& store, DecodedBlock& block);
    // Leaves the input right after the stream.
    void Finish() { bits_.Finish(); }

private:
    BitReader bits_;
    ArithDecoder coder_;
    std::unique_ptr<BlockModels> models_;
    std::unique_ptr<ArithModel> originModel_;
};

// Undoes the transform of a decoded block held in store and expands its runs
// into sink; checks the run at the block's end and the last block's end byte.
void ExpandBlock(BlockStore& store, const DecodedBlock& block, Sink& sink);

}  // namespace block_sort
