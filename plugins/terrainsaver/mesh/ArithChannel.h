// The arithmetic-coded integer channels of the compressed mesh. A writing channel collects all
// its values, codes them into a private stream and writes a small header; it then copies into
// the file, value by value, exactly the code bits a reader consumes for that value, so that a
// reader decodes the file front to back, taking each value where it is needed.
#pragma once

#include "plugins/terrainsaver/mesh/ArithCoder.h"
#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>
#include <vector>

namespace yqk {

class IntervalTreeChannel;

// The smallest (INT32_MAX for none) and largest (INT32_MIN for none) value of a list.
int32_t MinValue(const DynArray<int32_t>& values);
int32_t MaxValue(const DynArray<int32_t>& values);

// The statistics report of a channel on the diagnostic stream: its value histogram, the 20 most
// frequent values and the size in bits.
void PrintChannelStats(const char* name, const DynArray<int32_t>& values, int64_t sizeBits);

// The coding state a writing channel owns: its model, its private stream and the encoder over
// that stream. A bound of 0 codes a plain symbol. A decoder renormalises exactly as the encoder
// does, so the code bits a reader takes for each symbol are counted while encoding and copied
// from the private stream without decoding it again.
class ArithChannelCoder {
public:
    ArithChannelCoder() : stream_(1023) {}
    ArithChannelCoder(const ArithChannelCoder&) = delete;
    ArithChannelCoder& operator=(const ArithChannelCoder&) = delete;

    void Begin(int32_t alphabet);
    void Encode(int32_t symbol, int32_t bound, bool adapt);
    // Finishes the code, writes the header and copies the bits the decoder's start takes.
    void End(BitStream& out, bool minFixed, bool maxFixed, int32_t min, int32_t max);
    // Copies the code bits of the next symbol.
    void Emit(BitStream& out);
    int32_t CodeBits() const { return bits_; }

private:
    // The encoder's renormalisation shifts so far: the bits it has written plus those it holds
    // back.
    int32_t Shifts_() const { return stream_.Position() + encoder_.pending; }

    ArithModel encodeModel_;
    MemBitStream stream_;
    ArithEncoder encoder_;
    std::vector<uint8_t> shifts_;  // per symbol, the code bits a decoder takes for it
    int32_t bits_ = 0;
    int64_t consumed_ = 0;         // the bits a decoder has taken (may run past bits_)
    size_t next_ = 0;
};

class ArithSymbolChannel {
public:
    ArithSymbolChannel() = default;
    ArithSymbolChannel(const ArithSymbolChannel&) = delete;
    ArithSymbolChannel& operator=(const ArithSymbolChannel&) = delete;

    void AddValue(int32_t v) { values.Append(v); }
    // Codes all values and writes the header; name (may be none) titles the statistics report.
    void EncodeTable(BitStream& stream, const char* name);
    // Copies the code bits of the next value.
    void EmitNext(BitStream& stream);

    DynArray<int32_t> values;
    int32_t emitted = 0;
    bool minFixed = false;
    bool maxFixed = false;
    int32_t min = 0;
    int32_t max = 2;  // exclusive
    bool statistics = false;

private:
    ArithChannelCoder coder_;
};

// Each value coded below a bound of its own (the symbols from the bound up are excluded).
class ArithRangeChannel {
public:
    ArithRangeChannel() = default;
    ArithRangeChannel(const ArithRangeChannel&) = delete;
    ArithRangeChannel& operator=(const ArithRangeChannel&) = delete;

    // The symbol v - min must be below the bound.
    void AddValue(int32_t v, int32_t bound)
    {
        values.Append(v);
        bounds.Append(bound);
    }
    void EncodeTable(BitStream& stream, const char* name);
    void EmitNext(BitStream& stream);

    DynArray<int32_t> values;
    DynArray<int32_t> bounds;
    int32_t emitted = 0;
    bool minFixed = false;
    bool maxFixed = false;
    int32_t min = 0;
    int32_t max = 2;
    bool statistics = false;
    bool adapt = true;

private:
    ArithChannelCoder coder_;
};

// The reading side of both channels, on the file stream itself. A header whose alphabet the
// model cannot hold, or a bound of 0 or less, raises the corrupt-file error.
class ArithChannelReader {
public:
    void ReadHeader(BitStream& stream);
    int32_t ReadNext(BitStream& stream);
    // The next value of a bounded channel.
    int32_t ReadNext(BitStream& stream, int32_t bound);

    bool minFixed = false;
    bool maxFixed = false;
    int32_t min = 0;
    int32_t max = 2;
    bool adapt = true;

private:
    ArithModel model_;
    ArithDecoder decoder_;
};

// Writes an interval-tree channel's table and, with its statistics flag, prints the report.
void WriteTreeChannel(IntervalTreeChannel& channel, BitStream& stream, const char* name);

}  // namespace yqk
