/*
 * Turns symbols into bits and back by narrowing an integer interval in proportion to adaptive
 * frequencies. Each step picks the symbol's share of the interval, then Normalize doubles the
 * interval until it is wide enough again; the encoder writes bits as it doubles and the decoder
 * shifts bits in. Neither side touches the model, so the caller must call Update with the same
 * symbols at the same points on both. Encoding ends with Finish, and decoding begins with Start.
 */
#include "plugins/terrainsaver/mesh/ArithCoder.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

namespace yqk {

namespace {

constexpr uint32_t kArithRescaleLimit = 0x3fff;

}  // namespace

// ===================================================================== ArithModel

void ArithModel::Init(int32_t n, int32_t incShiftIn, int32_t rescaleShiftIn)
{
    if (n < 1 || n > kMaxSymbols)
        throw ErrorX("ArithModel", "alphabet size out of range");
    entries.Resize(0);
    entries.Resize(n + 1);
    // Cumulative counts fall towards the end: four symbols give 4, 3, 2, 1 and a closing 0, so
    // symbol s owns the span from entry s + 1 up to entry s.
    for (int32_t i = 0; i <= n; ++i)
        entries[i] = {i < n ? 1u : 0u, uint32_t(n - i)};
    incShift = incShiftIn;
    rescaleShift = rescaleShiftIn;
}

void ArithModel::Update(int32_t s)
{
    // The step grows with the total, so recent symbols keep their weight: a total of 1280 with
    // shift 7 adds 11.
    const uint32_t inc = (entries[0].cumulative >> incShift) + 1;
    entries[s].frequency += inc;
    // A count covers its symbol and all above it, so only entries s down to 0 change. Updating
    // symbol 1 of a fresh four-symbol model gives 5, 4, 2, 1, 0.
    for (int32_t i = s; i >= 0; --i)
        entries[i].cumulative += inc;
    if (entries[0].cumulative > kArithRescaleLimit)
        Rescale();
}

void ArithModel::Rescale()
{
    const uint32_t half = rescaleShift > 0 ? 1u << (rescaleShift - 1) : 0u;
    uint32_t sum = 0;
    for (int32_t i = Symbols() - 1; i >= 0; --i) {
        const uint32_t old = entries[i].frequency;
        uint32_t f = (old + half) >> rescaleShift;
        // A symbol rounded down to 0 could no longer be coded. With shift 7, a frequency of 200
        // becomes 2, and 1 would become 0 but stays 1.
        if (f == 0 && old != 0)
            f = 1;
        entries[i].frequency = f;
        sum += f;
        entries[i].cumulative = sum;
    }
}

int32_t ArithModel::Find(uint32_t target) const
{
    const int32_t n = Symbols();
    if (n <= 1)
        return 0;
    int32_t lo = 0;
    int32_t hi = n;
    // Entry hi stays at or below the target. With counts 4, 3, 2, 1, 0, target 2 ends at symbol 1;
    // a target beyond the total ends at symbol 0.
    while (lo + 1 < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (target >= entries[mid].cumulative)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// ===================================================================== ArithEncoder

void ArithEncoder::EmitBit(BitStream& stream, uint32_t bit)
{
    stream.WriteBit(bit);
    // Pending bits are the opposite of the one that settles them: bit 1 with two pending writes
    // 100.
    for (; pending > 0; --pending)
        stream.WriteBit(bit ^ 1);
}

void ArithEncoder::Normalize(BitStream& stream)
{
    for (;;) {
        if (low >= 0x8000) {
            EmitBit(stream, 1);
            low -= 0x8000;
        } else if (low + width <= 0x7fff) {
            EmitBit(stream, 0);
        } else if (low >= 0x4000 && low + width <= 0xbfff) {
            // The interval straddles the middle, so its next bit is still open; it is counted and
            // written once a later step decides it.
            ++pending;
            low -= 0x4000;
        } else {
            // The width is now at least 0x4001, so with a total of at most 0x4000 even a frequency
            // of 1 gets a non-empty share.
            return;
        }
        low *= 2;
        width = width * 2 + 1;
    }
}

void ArithEncoder::Narrow_(uint32_t hi, uint32_t lo, uint32_t total)
{
    // The old range is needed for both results. For symbol 1 of four equal ones, a full interval
    // becomes low 32768 and width 16383, which normalises to the bits 10.
    const uint32_t range = width + 1;
    width = (hi - lo) * range / total - 1;
    low += lo * range / total;
}

void ArithEncoder::Encode(BitStream& stream, const ArithModel& model, int32_t s)
{
    if (s < 0 || s >= model.Symbols())
        throw ErrorX("ArithEncoder", "symbol outside the model");
    Narrow_(model.Cumulative(s), model.Cumulative(s + 1), model.Total());
    Normalize(stream);
}

void ArithEncoder::EncodeBelow(BitStream& stream, const ArithModel& model, int32_t s, int32_t limit)
{
    if (s < 0 || s >= limit || s >= model.Symbols())
        throw ErrorX("ArithEncoder", "symbol outside the model");
    // Subtracting the count of the excluded symbols shares the whole interval among the rest. With
    // four equal symbols and a limit of 2, symbol 1 gets half of it instead of a quarter.
    const uint32_t base = model.Cumulative(limit < model.Symbols() ? limit : model.Symbols());
    Narrow_(model.Cumulative(s) - base, model.Cumulative(s + 1) - base, model.Total() - base);
    Normalize(stream);
}

void ArithEncoder::Finish(BitStream& stream)
{
    // Writes 01 or 10, with pending bits between, naming a quarter that lies wholly inside the
    // interval, so whatever bits follow cannot lead out of it.
    const uint32_t bit = (low >> 14) & 1;
    stream.WriteBit(bit);
    for (int32_t i = 0; i <= pending; ++i)
        stream.WriteBit(bit ^ 1);
    pending = 0;
}

// ===================================================================== ArithDecoder

uint32_t ArithDecoder::NextBit_(BitStream& stream)
{
    if (bitsLeft <= 0)
        return 0;
    --bitsLeft;
    return stream.ReadBit();
}

void ArithDecoder::Start(BitStream& stream, int32_t n)
{
    low = 0;
    width = 0xFFFF;
    bitsLeft = n;
    value = 0;
    for (int i = 0; i < 16; ++i)
        value = value * 2 + NextBit_(stream);
}

void ArithDecoder::Normalize(BitStream& stream)
{
    for (;;) {
        if (low >= 0x8000) {
            low -= 0x8000;
        } else if (low + width <= 0x7fff) {
        } else if (low >= 0x4000 && low + width <= 0xbfff) {
            // Together with the mask below, flipping this bit subtracts 0x4000 from a value in the
            // middle half.
            value ^= 0x4000;
            low -= 0x4000;
        } else {
            return;
        }
        low *= 2;
        width = width * 2 + 1;
        value = (value & 0x7fff) * 2 + NextBit_(stream);
    }
}

void ArithDecoder::Narrow_(int32_t s, const ArithModel& model, uint32_t base, uint32_t total, BitStream& stream)
{
    const uint32_t range = width + 1;
    width = (model.Cumulative(s) - model.Cumulative(s + 1)) * range / total - 1;
    low += (model.Cumulative(s + 1) - base) * range / total;
    Normalize(stream);
}

int32_t ArithDecoder::DecodeSymbol(BitStream& stream, const ArithModel& model)
{
    const uint32_t total = model.Total();
    const uint32_t range = width + 1;
    // Inverts the encoder's rounding. On a full interval with four equal symbols, the value 40000
    // gives target 2, which is symbol 1.
    const uint32_t target = (total * (value - low + 1) - 1) / range;
    const int32_t s = model.Find(target);
    Narrow_(s, model, 0, total, stream);
    return s;
}

int32_t ArithDecoder::DecodeSymbolBelow(BitStream& stream, const ArithModel& model, int32_t limit)
{
    if (limit <= 0)
        throw ErrorX("ArithDecoder", "empty symbol range");
    const int32_t top = limit < model.Symbols() ? limit : model.Symbols();
    const uint32_t base = model.Cumulative(top);
    const uint32_t total = model.Total() - base;
    const uint32_t range = width + 1;
    // Adding the base puts the target above the excluded symbols. With a limit of 2 out of four,
    // the value 40000 gives 2 + 1 = 3, which is symbol 0.
    const uint32_t target = base + ((value - low + 1) * total - 1) / range;
    int32_t s = model.Find(target);
    // Only a window outside the interval (damaged code) can point past the limit.
    if (s >= top)
        s = top - 1;
    Narrow_(s, model, base, total, stream);
    return s;
}

}  // namespace yqk
