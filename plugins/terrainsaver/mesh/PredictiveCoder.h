// The coder of vertex positions and normals of a progressive mesh: a position is predicted as the
// centroid of three known points and only its quantised difference is kept; a normal becomes a
// fixed-length code naming a cell of a recursively split octahedron. All integers are collected
// first and then written with a prefix code over 32 magnitude classes.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"

#include <cstdint>

namespace yqk {

class BitStream;

// The octahedral code of a unit normal in `bits` bits (3 sign bits, then two bits a level), and
// the unit vector of a code.
uint32_t OctaCode(const Float3& normal, int bits);
Float3 OctaDecode(uint32_t code, int bits);

class PredictiveCoder {
public:
    enum State : int32_t { kEncoding = 0, kDecoding = 1, kIdle = 2 };
    static constexpr int kClasses = 32;

    struct MagnitudeClass {
        int32_t count;
        int32_t length;
        uint32_t code;  // its first bit is the least significant
    };

    PredictiveCoder() = default;
    PredictiveCoder(const PredictiveCoder&) = delete;
    PredictiveCoder& operator=(const PredictiveCoder&) = delete;

    // The normal code length for a quantisation step.
    static int NormalBitsForStep(float step);

    // Starts collecting with step 1 / inverseStep (at least 1; else ErrorX).
    void BeginEncode(BitStream& stream, int32_t inverseStep);
    void EncodePosition(const Float3& p1, const Float3& p2, const Float3& p3, Float3& point);
    void EncodeNormal(Float3& normal);
    // Builds the class code and writes the table and every collected number.
    void Finish();

    // Reads the class table and the step and normal length; a damaged table or values outside
    // their ranges raise the corrupt-file error.
    void BeginDecode(BitStream& stream);
    void DecodePosition(const Float3& p1, const Float3& p2, const Float3& p3, Float3& point);
    void DecodeNormal(Float3& normal);
    int32_t DecodeNumber();

    const DynArray<int32_t>& Numbers() const { return numbers_; }
    const MagnitudeClass& Class(int k) const { return classes_[k]; }
    int32_t NormalBits() const { return normalBits_; }
    float Step() const { return step_; }
    int32_t State() const { return state_; }
    int64_t RawBytes() const { return rawBytes_; }

private:
    float Quantize_(float residual);
    void BuildClassCode_();

    MagnitudeClass classes_[kClasses] = {};
    DynArray<int32_t> numbers_;
    BitStream* stream_ = nullptr;
    int32_t normalBits_ = 0;
    int32_t state_ = kIdle;
    float step_ = 0.0001f;
    int64_t rawBytes_ = 0;
};

}  // namespace yqk
