/*
 * Checks the codec that stores mesh positions and normals in a bit stream as whole numbers, with
 * positions counted in steps. The main path encodes points against the three points before them,
 * finishes the stream, rereads it with a second coder and demands bit-identical floats. Other
 * tests pin down the normal codes, the prefix code over the magnitude classes and the errors
 * raised for broken input. A stream is filled in write mode and then reset to read mode, and an
 * encoder's output is read back only after Finish.
 */
#include "plugins/terrainsaver/mesh/PredictiveCoder.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace yqk;

bool PredictiveSameBits(const Float3& a, const Float3& b)
{
    // Comparing bytes makes 0 and -0 different. The decoder has to repeat the encoder's floats
    // exactly, and a tolerance would hide drift.
    return memcmp(&a, &b, sizeof a) == 0;
}

Float3 PredictiveUnitOf(float x, float y, float z)
{
    // There is no guard for a zero vector, which would give NaN components, so callers must pass a
    // direction of non-zero length.
    const float l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

TEST(MeshPredictiveCoder, TheNormalLengthFollowsTheStep)
{
    const struct {
        float step;
        int bits;
    } cases[] = {{0.0005f, 24}, {1.0f, 2}, {0.5f, 4}, {0.001f, 22}, {1e-9f, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(PredictiveCoder::NormalBitsForStep(c.step), c.bits) << c.step;
}

TEST(MeshPredictiveCoder, OctahedralCodesNameTheSubTriangleOfEveryLevel)
{
    // Builds the expected code with choice 2 on all 11 levels. The low three bits are the octant,
    // where 2 stands for negative y, and each level adds its two bits at 3 + 2 * level. Level 10
    // puts its 2 at bit 23, so bit 24 is the highest one set.
    uint32_t alongMinusY26 = 2;
    for (int level = 0; level < 11; ++level)
        alongMinusY26 |= 2u << (3 + 2 * level);
    // A length of n bits leaves n - 3 for the levels at two bits each: 9 gives three levels, 24
    // gives ten, and 26 gives eleven with one bit unused.
    const struct {
        Float3 normal;
        int bits;
        uint32_t code;
    } cases[] = {
        {{0, 0, -1}, 24, 4},                        // choice 0 (at T1) on every level
        {{0, 0, 1}, 9, 0},
        {{-1, 0, 0}, 9, 1 | 1 << 3 | 1 << 5 | 1 << 7},  // choice 1 (at T2)
        {{0, -1, 0}, 9, 2 | 2 << 3 | 2 << 5 | 2 << 7},  // choice 2 (at T0)
        {{0, -1, 0}, 26, alongMinusY26},              // 11 levels: 25 bits
        {{0, 1, 0}, 3, 2 << 3},                       // one level even when it does not fit
    };
    for (const auto& c : cases)
        EXPECT_EQ(OctaCode(c.normal, c.bits), c.code) << c.bits;
    EXPECT_EQ(OctaCode({0, -1, 0}, 26) >> 24, 1u);
}

TEST(MeshPredictiveCoder, DecodedNormalsLieWithinTheCellOfTheirCode)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int i = 0; i < 2000; ++i) {
        const Float3 n = PredictiveUnitOf(d(random), d(random), d(random));
        const uint32_t code = OctaCode(n, 24);
        // Ten levels use 3 + 20 = 23 of the 24 bits, so the top bit stays clear.
        ASSERT_LT(code, 1u << 23);
        const Float3 back = OctaDecode(code, 24);
        // The cosine falls as the angle grows, so a larger dot product means an error below half a
        // degree.
        ASSERT_GT(Dot(n, back), std::cos(0.5f * 3.14159265f / 180.0f)) << i;
        // Encoding the decoded direction gives the same code again, so a second pass through the
        // codec does not move a normal to a neighbouring cell.
        ASSERT_EQ(OctaCode(back, 24), code);
    }
}

TEST(MeshPredictiveCoder, TheDecoderRebuildsExactlyWhatTheEncoderContinuedFrom)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> d(-50, 50);
    std::vector<Float3> input;
    for (int i = 0; i < 600; ++i)
        input.push_back({d(random), d(random), d(random)});
    input.push_back({1e6f, -1e6f, 0});  // beyond 2e9 steps: clamped

    MemBitStream s;
    s.Reset(BitStream::kWrite);
    PredictiveCoder encoder;
    encoder.BeginEncode(s, 10000);
    EXPECT_EQ(encoder.Numbers()[0], 10000);
    EXPECT_EQ(encoder.Numbers()[1], PredictiveCoder::NormalBitsForStep(0.0001f));
    std::vector<Float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Float3> normals;
    for (size_t i = 0; i < input.size(); ++i) {
        Float3 p = input[i];
        const size_t n = points.size();
        // The call overwrites p with the value the decoder will rebuild. Storing that value
        // instead of input[i] keeps both sides predicting from the same three points; with the raw
        // inputs the decoder would drift away.
        encoder.EncodePosition(points[n - 3], points[n - 2], points[n - 1], p);
        points.push_back(p);
        Float3 normal = PredictiveUnitOf(input[i].x, input[i].y, input[i].z + 0.5f);
        encoder.EncodeNormal(normal);
        normals.push_back(normal);
    }
    // The last point adds its x, y and z residuals and one normal code, so this is the x residual.
    // It would be near 1e6 * 10000 = 1e10 steps and is held at 2e9.
    EXPECT_EQ(encoder.Numbers()[encoder.Numbers().count - 4], 2000000000);
    EXPECT_FALSE(PredictiveSameBits(points.back(), input.back()));
    encoder.Finish();
    EXPECT_EQ(encoder.State(), PredictiveCoder::kIdle);

    s.Reset(BitStream::kRead);
    PredictiveCoder decoder;
    decoder.BeginDecode(s);
    EXPECT_EQ(decoder.Step(), 1.0f / 10000);
    EXPECT_EQ(decoder.NormalBits(), encoder.NormalBits());
    std::vector<Float3> read = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (size_t i = 0; i < input.size(); ++i) {
        Float3 p;
        const size_t n = read.size();
        decoder.DecodePosition(read[n - 3], read[n - 2], read[n - 1], p);
        read.push_back(p);
        // The three seed points come first in the list, hence i + 3.
        ASSERT_TRUE(PredictiveSameBits(p, points[i + 3])) << i;
        Float3 normal;
        decoder.DecodeNormal(normal);
        ASSERT_TRUE(PredictiveSameBits(normal, normals[i])) << i;
    }
    // All written bits have been consumed, so both sides agree on the stream's length as well as
    // on its values.
    EXPECT_EQ(s.Position(), s.End());
}

TEST(MeshPredictiveCoder, TheClassCodeIsACompletePrefixCode)
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    PredictiveCoder coder;
    coder.BeginEncode(s, 1000);
    Float3 p = {0.0004f, 0, 0};  // quantises to 0 on every axis
    // Three zero points predict zero, so 0.0004 at a step of 0.001 leaves 0.4 steps, which rounds
    // to 0.
    coder.EncodePosition({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, p);
    coder.Finish();
    double kraft = 0;
    for (int k = 0; k < PredictiveCoder::kClasses; ++k) {
        const PredictiveCoder::MagnitudeClass& c = coder.Class(k);
        ASSERT_GE(c.length, 1);
        ASSERT_LE(c.length, 31);
        // A code of length L fills 2^-L of the code space. A sum of exactly 1, as in 1/2 + 1/4 +
        // 1/4, means that no bit pattern is left unassigned.
        kraft += std::ldexp(1.0, -c.length);
        for (int j = 0; j < k; ++j) {
            const PredictiveCoder::MagnitudeClass& o = coder.Class(j);
            // The start of a code is in its low bits. Two codes that agree over the shorter length
            // could not be told apart while reading.
            const int common = std::min(c.length, o.length);
            ASSERT_NE(c.code & ((1u << common) - 1), o.code & ((1u << common) - 1)) << k << " " << j;
        }
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);
    // Class 0 is the most frequent here (three zeros) and gets the shortest code.
    for (int k = 1; k < PredictiveCoder::kClasses; ++k)
        EXPECT_LE(coder.Class(0).length, coder.Class(k).length);
}

// A class table: (length, code) for the first classes, the two-bit code 11 for the rest.
void PredictiveWriteTable(BitStream& s, const std::vector<std::pair<int, uint32_t>>& first)
{
    for (int k = 0; k < PredictiveCoder::kClasses; ++k) {
        const std::pair<int, uint32_t> c = k < int(first.size()) ? first[size_t(k)] : std::make_pair(2, 3u);
        // Five bits for the length limit a code to 31 bits.
        s.WriteBits(uint32_t(c.first), 5);
        s.WriteBits(c.second, c.first);
    }
}

TEST(MeshPredictiveCoder, DamagedStreamsRaiseAnErrorInsteadOfLoopingOrDividing)
{
    testing::internal::CaptureStderr();
    {  // A first number of 0 would make the step infinite.
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        PredictiveWriteTable(s, {{1, 0}});
        s.WriteBits(0, 4);  // class 0 with extra bit 0, twice: the numbers 0 and 0
        s.Reset(BitStream::kRead);
        PredictiveCoder coder;
        EXPECT_THROW(coder.BeginDecode(s), ErrorX);
    }
    {  // No class matches a leading 0.
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        PredictiveWriteTable(s, {});
        s.WriteBits(0, 8);
        s.Reset(BitStream::kRead);
        PredictiveCoder coder;
        EXPECT_THROW(coder.BeginDecode(s), ErrorX);
    }
    {  // A step of 1 and a normal length of 100.
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        // Class 7 gets code 01, which differs from the shared 11 in its second bit. From class 1
        // on, class k starts at u = 2^k and has k extra bits, and an even u stands for u / 2.
        // Class 7 with 72 is therefore u = 128 + 72 = 200, the number 100, which is more than the
        // 32 bits a normal may have.
        std::vector<std::pair<int, uint32_t>> table = {{1, 0}, {2, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 1}};
        PredictiveWriteTable(s, table);
        s.WriteBits(3, 2);    // class 1
        s.WriteBits(0, 1);    // u = 2: the number 1
        s.WriteBits(1, 2);    // class 7
        s.WriteBits(72, 7);   // u = 200: the number 100
        s.Reset(BitStream::kRead);
        PredictiveCoder coder;
        EXPECT_THROW(coder.BeginDecode(s), ErrorX);
    }
    // A real stream cut at every length, and random bits.
    MemBitStream full;
    full.Reset(BitStream::kWrite);
    PredictiveCoder encoder;
    encoder.BeginEncode(full, 512);
    for (int i = 0; i < 20; ++i) {
        Float3 p = {float(i), float(i * i) * 0.01f, -float(i)};
        encoder.EncodePosition({0, 0, 0}, {1, 1, 1}, {2, 0, 1}, p);
    }
    encoder.Finish();
    const int32_t bits = full.Position();
    // The cuts fall at 0, 3, 6 and so on, short of the full length. Reading the header and all 20
    // points needs the whole stream, so a cut one has to run out of data and throw.
    for (int32_t cut = 0; cut < bits; cut += 3) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.Put(full.Data(), 0, cut);
        s.Reset(BitStream::kRead);
        PredictiveCoder coder;
        try {
            coder.BeginDecode(s);
            for (int i = 0; i < 20; ++i) {
                Float3 p;
                coder.DecodePosition({0, 0, 0}, {1, 1, 1}, {2, 0, 1}, p);
            }
            ADD_FAILURE() << "a stream cut at " << cut << " of " << bits << " read whole";
        } catch (const ErrorX&) {
        }
    }
    std::mt19937 random(8);
    for (int round = 0; round < 300; ++round) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        for (int i = 0; i < 16; ++i)
            s.Write32(uint32_t(random()));
        s.Reset(BitStream::kRead);
        PredictiveCoder coder;
        // Random bits may happen to form a valid header, so both outcomes pass. A header that is
        // accepted must still give a positive step and at most 32 normal bits.
        try {
            coder.BeginDecode(s);
            ASSERT_LE(coder.NormalBits(), 32);
            ASSERT_GT(coder.Step(), 0.0f);
            for (int i = 0; i < 40; ++i) {
                Float3 n;
                coder.DecodeNormal(n);
            }
        } catch (const ErrorX&) {
        }
    }
    // Ends the capture and drops whatever the failing decodes wrote, which keeps it out of the
    // test output.
    testing::internal::GetCapturedStderr();
}

}  // namespace
