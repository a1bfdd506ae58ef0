// The block models of the pipelined decoder: the same frequencies, updates and
// rescaling as the format's ArithModel, kept so that the decoding thread, the
// one that bounds the pipeline on varied data (programs), waits less for each
// symbol. Every symbol the arithmetic decoder reads waits for the one before:
// the range is divided by the model's total, the value by that quotient, and
// the symbol found from the quotient narrows the range for the next one.
//
// - Each model keeps the reciprocal of its total, looked up in a table when
//   the total changes (off that chain), so that the first division is a
//   multiplication.
// - The models searched linearly compare the value with the ends of the
//   symbols' ranges scaled by the quotient, so that the second division goes
//   too; the grouped models below still divide.
// - The two largest range models (64 and 128 symbols, where the linear search
//   takes 30 and 60 steps on average on programs, and its last step is a
//   branch that goes wrong every other time) are grouped models: their
//   symbols in groups of 16, each group with the sum of the frequencies
//   before each of its symbols, and the model with the sum of the frequencies
//   before each group. Finding a symbol is two counts of the sums not above
//   the target (the group, then the symbol in it), and an update adds the
//   increment to the sums after the symbol: fixed-length loops without
//   branches, in vector operations.
#pragma once
#include <cstdint>

#include "compress/block_sort_decoder_internal.h"
#include "compress/block_sort_format.h"

#if defined(__SSE2__) || defined(__aarch64__)
#define VELA_GROUPED_MODELS 1
#else
#define VELA_GROUPED_MODELS 0
#endif

namespace block_sort {

// floor(range / total) as (range * Reciprocal(total)) >> kReciprocalShift,
// exact for every range below 2^26 and total below 2^10: the reciprocal
// exceeds 2^36 / total by at most 1, so the product exceeds range / total by
// less than 2^26 / 2^36 = 2^-10, less than the 1 / total by which a quotient
// that is not a whole number lies below the next one. A block model's total
// stays at most its rescale limit (1000) plus its increment (12 at most),
// whatever the stream holds.
inline constexpr int kReciprocalShift = 36;
inline constexpr uint32_t kReciprocalTotals = 1 << 10;
struct ReciprocalTable {
    uint64_t of[kReciprocalTotals];
    constexpr ReciprocalTable() : of() {
        for (uint32_t total = 1; total < kReciprocalTotals; total++)
            of[total] = (uint64_t{1} << kReciprocalShift) / total + 1;
    }
};
inline constexpr ReciprocalTable kReciprocals;
inline uint64_t Reciprocal(uint32_t total) {
    return kReciprocals.of[total];
}
inline uint32_t DivideByReciprocal(uint32_t range, uint64_t reciprocal) {
    return static_cast<uint32_t>((range * reciprocal) >> kReciprocalShift);
}

// The format's model, searched linearly, with the reciprocal of its total.
class QuickModel {
public:
    void Init(const ArithModel& model) {
        model_ = model;
        reciprocal_ = Reciprocal(model_.totalFreq);
    }
    const ArithModel& Model() const { return model_; }
    uint64_t ReciprocalOfTotal() const { return reciprocal_; }
    void Update(int s) {
        UpdateModel(model_, s);
        reciprocal_ = Reciprocal(model_.totalFreq);
    }

private:
    ArithModel model_;
    uint64_t reciprocal_ = 0;
};

inline uint32_t ModelTotal(const QuickModel& model) {
    return model.Model().totalFreq;
}
inline uint32_t ModelDivide(const QuickModel& model, uint32_t range) {
    return DivideByReciprocal(range, model.ReciprocalOfTotal());
}
// Compares value with the ends of the symbols' ranges scaled by r instead of
// dividing it by r first: the same symbol (low + f <= value / r exactly when
// (low + f) * r <= value, which stays below 2^32 as r * total is at most the
// range), without waiting for a division; the last symbol takes what lies
// beyond the total.
inline int ModelLocate(const QuickModel& model, uint32_t value, uint32_t r, uint32_t& cumLow, uint32_t& freq) {
    const uint32_t* f = model.Model().freq;
    const int last = model.Model().numSymbols;
    uint32_t low = 0;
    int s = 1;
    while (s < last && (low + f[s]) * r <= value) {
        low += f[s];
        s++;
    }
    cumLow = low;
    freq = f[s];
    return s;
}
inline void ModelUpdate(QuickModel& model, int s) {
    model.Update(s);
}

template <int kGroups>
class GroupedModel {
public:
    static constexpr int kGroupSize = 16;
    static constexpr int kMaxSymbols = kGroupSize * kGroups;

    // As InitModel: numSymbols (1 .. kMaxSymbols) symbols of the same
    // frequency, the increment (0: frequencies stay 1) and the rescale limit.
    void Init(int numSymbols, uint32_t increment, uint32_t limit) {
        numSymbols_ = numSymbols;
        increment_ = increment;
        limit_ = limit;
        const uint32_t initial = increment == 0 ? 1 : increment;
        for (int s = 0; s < kMaxSymbols; s++)
            freq_[s] = s < numSymbols ? initial : 0;
        Sum();
    }

    uint32_t Total() const { return total_; }
    uint64_t ReciprocalOfTotal() const { return reciprocal_; }

    // The symbol (1 ..) whose range [cumLow, cumLow + freq) holds target,
    // which must lie below Total().
    int Find(uint32_t target, uint32_t& cumLow, uint32_t& freq) const {
        // Every sum lies below 2^31, so signed lanes compare alike. A lane
        // compares to -1 (true) or 0; the first sum, 0, is never above the
        // target, so the counts are at least 1.
        const int32_t t = static_cast<int32_t>(target);
        unsigned g = 0;
        int32_t groupLow = 0;
        if constexpr (kGroups > 1) {
            g = Count(groupBase_, t) - 1;
            groupLow = Lane(groupBase_, g);
        }
        const unsigned i = Count(symbolBase_[g], t - groupLow) - 1;
        const unsigned index = g * kGroupSize + i;
        cumLow = static_cast<uint32_t>(groupLow + Lane(symbolBase_[g], i));
        freq = freq_[index];
        return static_cast<int>(index) + 1;
    }

    // As UpdateModel.
    void Update(int s) {
        const unsigned index = static_cast<unsigned>(s - 1);
        const unsigned g = index / kGroupSize;
        freq_[index] += increment_;
        total_ += increment_;
        AddAfter(symbolBase_[g], static_cast<int>(index % kGroupSize));
        if constexpr (kGroups > 1)
            AddAfter(groupBase_, static_cast<int>(g));
        if (total_ > limit_) {
            for (int k = 0; k < numSymbols_; k++)
                freq_[k] = (freq_[k] + 1) / 2;
            Sum();
        }
        reciprocal_ = Reciprocal(total_);
    }

private:
    // Four sums side by side, for vector compares and adds.
    typedef int32_t Lanes __attribute__((vector_size(16)));
    static constexpr int kLanes = 4;
    typedef Lanes Row[kGroupSize / kLanes];
    static constexpr int kGroupVectors = (kGroups + kLanes - 1) / kLanes;

    static int32_t Lane(const Lanes* sums, unsigned j) { return sums[j / kLanes][j % kLanes]; }

    // How many of the kLanes * n sums are not above t.
    template <int n>
    static unsigned Count(const Lanes (&sums)[n], int32_t t) {
        Lanes below = sums[0] <= t;
        for (int k = 1; k < n; k++)
            below += sums[k] <= t;
        return static_cast<unsigned>(-(below[0] + below[1] + below[2] + below[3]));
    }

    // Adds the increment to the sums after place i.
    template <int n>
    void AddAfter(Lanes (&sums)[n], int i) {
        const Lanes add = Lanes{} + static_cast<int32_t>(increment_);
        const Lanes first = {0, 1, 2, 3};
        for (int k = 0; k < n; k++)
            sums[k] += ((first + k * kLanes) > i) & add;
    }

    // The sums from the frequencies. Places after the last symbol (and
    // group) hold the sum of everything before them, which no target reaches.
    void Sum() {
        uint32_t total = 0;
        for (int g = 0; g < kGroupVectors * kLanes; g++) {
            groupBase_[g / kLanes][g % kLanes] = static_cast<int32_t>(total);
            if (g >= kGroups)
                continue;
            uint32_t inGroup = 0;
            for (int j = 0; j < kGroupSize; j++) {
                symbolBase_[g][j / kLanes][j % kLanes] = static_cast<int32_t>(inGroup);
                inGroup += freq_[g * kGroupSize + j];
            }
            total += inGroup;
        }
        total_ = total;
        reciprocal_ = Reciprocal(total_);
    }

    Row symbolBase_[kGroups];
    Lanes groupBase_[kGroupVectors];
    uint32_t freq_[kMaxSymbols];
    uint32_t total_ = 0;
    uint64_t reciprocal_ = 0;
    uint32_t increment_ = 0;
    uint32_t limit_ = 0;
    int numSymbols_ = 0;
};

template <int kGroups>
uint32_t ModelTotal(const GroupedModel<kGroups>& model) {
    return model.Total();
}
template <int kGroups>
uint32_t ModelDivide(const GroupedModel<kGroups>& model, uint32_t range) {
    return DivideByReciprocal(range, model.ReciprocalOfTotal());
}
template <int kGroups>
int ModelFind(const GroupedModel<kGroups>& model, uint32_t target, uint32_t& cumLow, uint32_t& freq) {
    return model.Find(target, cumLow, freq);
}
template <int kGroups>
int ModelLocate(const GroupedModel<kGroups>& model, uint32_t value, uint32_t r, uint32_t& cumLow, uint32_t& freq) {
    return LocateByTarget(model, value, r, cumLow, freq);
}
template <int kGroups>
void ModelUpdate(GroupedModel<kGroups>& model, int s) {
    model.Update(s);
}

// The eight block models ("basis" and the seven range models) of the
// pipelined decoder, for DecodeBlockSymbols. Without vector registers (32-bit
// x86 code for processors before SSE2) the grouped models' loops would be
// scalar ones, and the two largest range models are searched linearly too.
class FastBlockModels {
public:
    void Reset() {
        BlockModels plain;
        InitBlockModels(plain);
        for (int m = 0; m < kFirstGrouped; m++)
            quick_[m].Init(plain.model[m]);
#if VELA_GROUPED_MODELS
        range64_.Init(plain.model[6].numSymbols, plain.model[6].increment, plain.model[6].rescaleLimit);
        range128_.Init(plain.model[7].numSymbols, plain.model[7].increment, plain.model[7].rescaleLimit);
#endif
    }
    int DecodeBasis(ArithDecoder& coder) { return coder.Decode(quick_[kBasis]); }
    int DecodeRange(ArithDecoder& coder, int r) {
#if VELA_GROUPED_MODELS
        if (r == 6)
            return coder.Decode(range64_);
        if (r == 7)
            return coder.Decode(range128_);
#endif
        return coder.Decode(quick_[r]);
    }

private:
#if VELA_GROUPED_MODELS
    static constexpr int kFirstGrouped = 6;
    GroupedModel<4> range64_;
    GroupedModel<8> range128_;
#else
    static constexpr int kFirstGrouped = kBlockModelCount;
#endif
    QuickModel quick_[kFirstGrouped];  // "basis" and the range models before
};

}  // namespace block_sort
