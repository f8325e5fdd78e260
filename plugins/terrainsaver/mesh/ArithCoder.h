// The adaptive arithmetic coder of the compressed mesh: a frequency model over n symbols and the
// carry-free 16-bit interval engine with pending ("follow") bits. The encoder narrows the interval
// for each symbol and renormalises; the decoder mirrors it bit for bit, so the bits of a file
// depend on the exact integer arithmetic below.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>

namespace yqk {

class BitStream;

struct ArithEntry {
    uint32_t frequency;
    uint32_t cumulative;  // sum of the frequencies of this symbol and all above it
};

class ArithModel {
public:
    // Totals stay at or below this, so that a product with a 16-bit range cannot overflow and every
    // symbol keeps a non-empty interval; an alphabet can be no larger.
    static constexpr int32_t kMaxSymbols = 0x4000;

    // n symbols of frequency 1. Throws ErrorX for an alphabet outside 1..kMaxSymbols.
    void Init(int32_t n, int32_t incShift = 7, int32_t rescaleShift = 7);
    // Adapts after symbol s.
    void Update(int32_t s);
    void Rescale();
    // The symbol s with cumulative[s] > target >= cumulative[s + 1].
    int32_t Find(uint32_t target) const;

    int32_t Symbols() const { return entries.count - 1; }
    uint32_t Total() const { return entries[0].cumulative; }
    uint32_t Cumulative(int32_t i) const { return entries[i].cumulative; }
    uint32_t Frequency(int32_t i) const { return entries[i].frequency; }

    DynArray<ArithEntry> entries;  // n + 1 entries; cumulative[n] = 0
    int32_t incShift = 7;
    int32_t rescaleShift = 7;
};

class ArithCommon {
public:
    virtual ~ArithCommon() = default;

    uint32_t low = 0;
    uint32_t width = 0xFFFF;  // the interval is low .. low + width
};

class ArithEncoder : public ArithCommon {
public:
    void EmitBit(BitStream& stream, uint32_t bit);
    void Normalize(BitStream& stream);
    // Narrows to symbol s and renormalises; the caller updates the model.
    void Encode(BitStream& stream, const ArithModel& model, int32_t s);
    // The same with the symbols from limit on excluded; s must be below the limit.
    void EncodeBelow(BitStream& stream, const ArithModel& model, int32_t s, int32_t limit);
    // Writes the bits that settle the final interval.
    void Finish(BitStream& stream);

    int32_t pending = 0;

private:
    void Narrow_(uint32_t hi, uint32_t lo, uint32_t total);
};

// A decoder reads at most the code bits it was started with; past them it shifts in zeros. Symbols
// always come from the model, so damaged code gives wrong symbols but never a broken interval.
class ArithDecoder : public ArithCommon {
public:
    // Starts on the next n code bits of the stream: fills the 16-bit window.
    void Start(BitStream& stream, int32_t n);
    void Normalize(BitStream& stream);
    int32_t DecodeSymbol(BitStream& stream, const ArithModel& model);
    // The symbol below limit (at least 1); throws ErrorX for a limit of 0 or less.
    int32_t DecodeSymbolBelow(BitStream& stream, const ArithModel& model, int32_t limit);

    uint32_t value = 0;
    int32_t bitsLeft = 0;

private:
    uint32_t NextBit_(BitStream& stream);
    void Narrow_(int32_t s, const ArithModel& model, uint32_t base, uint32_t total, BitStream& stream);
};

}  // namespace yqk
