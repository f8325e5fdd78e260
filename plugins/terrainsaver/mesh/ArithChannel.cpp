/*
 * Codes lists of integers with the adaptive arithmetic coder and spreads the code over a stream,
 * so that other data can lie between the values. EncodeTable has to run after the last AddValue:
 * it settles the alphabet, codes everything privately and writes the header with the first code
 * bits. EmitNext then follows once per value, in the order of adding. A reader calls ReadHeader
 * and ReadNext at the matching places, with the same fixed limits and adapt flag, because the
 * stream does not record those settings.
 */
#include "plugins/terrainsaver/mesh/ArithChannel.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace yqk {

namespace {

constexpr float kChannelTiny = 1.1754944e-38f;
constexpr int kChannelTopSymbols = 20;

// The alphabet [min, max) of a channel header, before any model is made from it.
void ChannelSetRange_(const DynArray<int32_t>& values, bool minFixed, bool maxFixed, int32_t& min, int32_t& max)
{
    // The maximum is exclusive: values 3, 7 and 5 give [3, 8), an alphabet of 5. An empty list
    // with nothing fixed gives [0, 2), which is still a valid alphabet.
    if (!minFixed)
        min = values.count ? MinValue(values) : 0;
    if (!maxFixed) {
        if (!values.count)
            max = 2;
        else if (MaxValue(values) == INT32_MAX)
            throw ErrorX("ArithChannel", "value range too wide");
        else
            max = MaxValue(values) + 1;
    }
    // Subtracted in 64 bits, since the distance between two 32-bit limits can overflow 32.
    if (int64_t(max) - min < 1 || int64_t(max) - min > ArithModel::kMaxSymbols)
        throw ErrorX("ArithChannel", "alphabet size out of range");
}

// Fixed limits are left out, and the maximum is stored as a width: [3, 8) is written as 3, 5 and
// the code length. ReadHeader takes the fields in this same order.
void ChannelWriteHeader_(BitStream& stream, bool minFixed, bool maxFixed, int32_t min, int32_t max, int32_t bits)
{
    if (!minFixed)
        stream.WriteSignedInt(min);
    if (!maxFixed)
        stream.WriteInt(max - min);
    stream.WriteInt(bits);
}

}  // namespace

int32_t MinValue(const DynArray<int32_t>& values)
{
    int32_t v = INT32_MAX;
    for (int32_t x : values)
        v = std::min(v, x);
    return v;
}

int32_t MaxValue(const DynArray<int32_t>& values)
{
    int32_t v = INT32_MIN;
    for (int32_t x : values)
        v = std::max(v, x);
    return v;
}

void PrintChannelStats(const char* name, const DynArray<int32_t>& values, int64_t sizeBits)
{
    STR() << "compression field: " << name << endl;
    std::vector<int32_t> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<int32_t, int32_t>> histogram;  // (value, occurrences)
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        histogram.emplace_back(sorted[i], int32_t(j - i));
        i = j;
    }
    // Sorted by rising frequency, so the most frequent values are at the tail. With 25 distinct
    // values the report starts at index 5 and ends with the commonest.
    std::sort(histogram.begin(), histogram.end(),
              [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.second < b.second; });
    const int32_t n = values.count;
    STR() << "alphabet size: " << histogram.size() << "; number of symbols: " << n << endl;
    size_t first = 0;
    if (histogram.size() > size_t(kChannelTopSymbols)) {
        STR() << "printing biggest " << kChannelTopSymbols << " symbols" << endl;
        first = histogram.size() - kChannelTopSymbols;
    }
    if (n > 0)
        for (size_t i = first; i < histogram.size(); ++i)
            STR() << "symbol: " << histogram[i].first << "; prob: " << float(histogram[i].second) / (float(n) + kChannelTiny)
                  << endl;
    STR() << "size of encoded data: " << sizeBits << endl;
    if (n > 0)
        STR() << "bits per symbol: " << float(sizeBits) / (float(n) + kChannelTiny) << endl;
    STR() << "end" << endl;
}

// ===================================================================== channel coder

void ArithChannelCoder::Begin(int32_t alphabet)
{
    encodeModel_.Init(alphabet);
    stream_.Reset(BitStream::kWrite);
    shifts_.clear();
    consumed_ = 0;
    next_ = 0;
}

// The model adapts only after the symbol is coded, because a decoder knows the symbol only once it
// has decoded it with the old frequencies.
void ArithChannelCoder::Encode(int32_t symbol, int32_t bound, bool adapt)
{
    // The difference counts interval doublings, not bits written. A symbol that writes 2 bits and
    // leaves 1 more pending counts 3; one that writes a bit and releases 3 pending ones writes 4
    // but counts 1.
    const int32_t before = Shifts_();
    if (bound > 0)
        encoder_.EncodeBelow(stream_, encodeModel_, symbol, bound);
    else
        encoder_.Encode(stream_, encodeModel_, symbol);
    if (adapt)
        encodeModel_.Update(symbol);
    // A model total below 2^14 narrows the interval by at most 15 halvings per symbol.
    shifts_.push_back(uint8_t(Shifts_() - before));
}

// The code must be finished first, because the header holds its full length, closing bits
// included.
void ArithChannelCoder::End(BitStream& out, bool minFixed, bool maxFixed, int32_t min, int32_t max)
{
    encoder_.Finish(stream_);
    bits_ = stream_.Position();
    stream_.Reset(BitStream::kRead);
    ChannelWriteHeader_(out, minFixed, maxFixed, min, max, bits_);
    // A decoder's start takes 16 bits, or all there are.
    consumed_ = 16;
    out.Put(stream_.Data(), 0, std::min<int64_t>(consumed_, bits_));
}

// Copies as many bits as the decoder shifts in for this symbol, which always run 16 ahead. With 20
// code bits, a first symbol of 3 shifts copies bits 16 to 18, a second of 4 copies only bit 19,
// and later ones copy nothing. The decoder fills in zeros from there.
void ArithChannelCoder::Emit(BitStream& out)
{
    if (next_ >= shifts_.size())
        throw ErrorX("ArithChannel", "no symbol left to emit");
    const int64_t from = std::min<int64_t>(consumed_, bits_);
    consumed_ += shifts_[next_++];
    // Finishing makes the code just 2 bits longer than the sum of all shifts, so with the 16-bit
    // lead every bit is out once the last symbol is emitted.
    const int64_t to = std::min<int64_t>(consumed_, bits_);
    if (to > from)
        out.Put(stream_.Data(), from, to - from);
}

// ===================================================================== channels

void ArithSymbolChannel::EncodeTable(BitStream& stream, const char* name)
{
    ChannelSetRange_(values, minFixed, maxFixed, min, max);
    coder_.Begin(max - min);
    for (int32_t v : values)
        coder_.Encode(v - min, 0, true);
    const int64_t headerStart = stream.AbsolutePosition();
    coder_.End(stream, minFixed, maxFixed, min, max);
    // The stream already holds the header and up to 16 code bits, so only the rest is added. A
    // 12-bit header and 40 code bits give 28 + 40 - 16 = 52.
    if (name && statistics)
        PrintChannelStats(name, values, stream.AbsolutePosition() - headerStart + coder_.CodeBits() - std::min(coder_.CodeBits(), 16));
}

void ArithSymbolChannel::EmitNext(BitStream& stream)
{
    coder_.Emit(stream);
    ++emitted;
}

void ArithRangeChannel::EncodeTable(BitStream& stream, const char* name)
{
    ChannelSetRange_(values, minFixed, maxFixed, min, max);
    coder_.Begin(max - min);
    for (int32_t i = 0; i < values.count; ++i) {
        // A bound of 0 or less leaves no symbol: refused here rather than coded as a plain one.
        if (bounds[i] <= 0)
            throw ErrorX("ArithChannel", "symbol outside the model");
        // The bound limits the symbol, not the value: with min = 2, a bound of 4 admits the values
        // 2 to 5. A symbol at or above its bound makes the encoder throw.
        coder_.Encode(values[i] - min, bounds[i], adapt);
    }
    const int64_t headerStart = stream.AbsolutePosition();
    coder_.End(stream, minFixed, maxFixed, min, max);
    if (name && statistics)
        PrintChannelStats(name, values, stream.AbsolutePosition() - headerStart + coder_.CodeBits() - std::min(coder_.CodeBits(), 16));
}

void ArithRangeChannel::EmitNext(BitStream& stream)
{
    coder_.Emit(stream);
    ++emitted;
}

// ===================================================================== reader

void ArithChannelReader::ReadHeader(BitStream& stream)
{
    if (!minFixed)
        min = stream.ReadSignedInt();
    if (!maxFixed) {
        // Added in 64 bits, so a damaged width cannot wrap round to a valid maximum.
        const int64_t top = int64_t(min) + stream.ReadInt();
        if (top > INT32_MAX)
            RaiseCorrupt();
        max = int32_t(top);
    }
    const int32_t bits = stream.ReadInt();
    const int64_t width = int64_t(max) - min;
    if (width < 1 || width > ArithModel::kMaxSymbols)
        RaiseCorrupt();
    model_.Init(int32_t(width));
    // Takes the 16 bits that End placed right behind the header; the stream is then free for other
    // data until the first ReadNext.
    decoder_.Start(stream, bits);
}

int32_t ArithChannelReader::ReadNext(BitStream& stream)
{
    const int32_t s = decoder_.DecodeSymbol(stream, model_);
    if (adapt)
        model_.Update(s);
    return s + min;
}

// The bound is not stored, so the caller has to supply the one the value was added with, or this
// and later values decode wrongly.
int32_t ArithChannelReader::ReadNext(BitStream& stream, int32_t bound)
{
    if (bound <= 0)
        RaiseCorrupt();
    const int32_t s = decoder_.DecodeSymbolBelow(stream, model_, bound);
    if (adapt)
        model_.Update(s);
    return s + min;
}

// ===================================================================== tree channel

void WriteTreeChannel(IntervalTreeChannel& channel, BitStream& stream, const char* name)
{
    // The table is written before the report, which asks the channel for its total size.
    channel.WriteTable(stream, nullptr);
    if (channel.statistics)
        PrintChannelStats(name ? name : "", channel.values, channel.TotalBits());
}

}  // namespace yqk
