/*
 * Turns positions into quantised residuals from the centroid of three known points and normals
 * into octahedral codes, and stores both as integers under a prefix code. Encoding only collects
 * numbers until Finish, which needs all the counts before it can build the code and write.
 * Decoding loads the code table first, then reads one number at a time, so its calls must repeat
 * the kinds and order of the encoding calls. The encoder replaces each input by its decoded value,
 * so that predictions made from it match on both sides.
 */
#include "plugins/terrainsaver/mesh/PredictiveCoder.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <cmath>

namespace yqk {

namespace {

constexpr float kPredictiveThird = 0.33333334f;
// Lies below INT32_MAX, so a clamped quotient always converts to int32_t.
constexpr float kPredictiveClamp = 2e9f;
constexpr float kPredictiveTiny = 1.1754944e-38f;
// The longest normal code BeginEncode can choose.
constexpr int32_t kPredictiveMaxNormalBits = 32;

Float3 PredictiveAdd_(const Float3& a, const Float3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Float3 PredictiveUnit_(const Float3& v)
{
    // The tiny term keeps the division finite for a zero vector, which comes back as zero.
    const float s = std::sqrt(1.0f / (Dot(v, v) + kPredictiveTiny));
    return {v.x * s, v.y * s, v.z * s};
}

Float3 PredictiveCentroid_(const Float3& p1, const Float3& p2, const Float3& p3)
{
    // Float addition depends on its order, so p1, p2 and p3 must be passed and summed alike on
    // both sides; another order could shift decoded points.
    return {(p3.x + (p1.x + p2.x)) * kPredictiveThird, (p3.y + (p1.y + p2.y)) * kPredictiveThird,
            (p3.z + (p1.z + p2.z)) * kPredictiveThird};
}

// The sub-triangle a direction lies in (0: at T1, 1: at T2, 2: at T0, 3: the middle one); the
// triangle becomes it.
int OctaChoose_(Float3 t[3], const Float3& a)
{
    const Float3 m01 = PredictiveAdd_(t[0], t[1]);
    const Float3 m12 = PredictiveAdd_(t[1], t[2]);
    const Float3 m02 = PredictiveAdd_(t[0], t[2]);
    // The cross product is the normal of the plane through the origin and two edge midpoints, and
    // a positive dot product puts the direction on the corner's side. Only the sign counts, so the
    // midpoints need no scaling here. A direction on the plane falls through to the next test: (0,
    // 0, 1) gives 0 at the first level, while (1, 1, 1) passes no test and gives 3.
    if (Dot(Cross(m12, m01), a) > 0) {
        t[0] = PredictiveUnit_(m01);
        t[2] = PredictiveUnit_(m12);
        return 0;
    }
    if (Dot(Cross(m02, m12), a) > 0) {
        t[0] = PredictiveUnit_(m02);
        t[1] = PredictiveUnit_(m12);
        return 1;
    }
    if (Dot(Cross(m01, m02), a) > 0) {
        t[1] = PredictiveUnit_(m01);
        t[2] = PredictiveUnit_(m02);
        return 2;
    }
    t[0] = PredictiveUnit_(m12);
    t[1] = PredictiveUnit_(m02);
    t[2] = PredictiveUnit_(m01);
    return 3;
}

// Replays one level with a known choice.
void OctaApply_(Float3 t[3], int choice)
{
    const Float3 m01 = PredictiveAdd_(t[0], t[1]);
    const Float3 m12 = PredictiveAdd_(t[1], t[2]);
    const Float3 m02 = PredictiveAdd_(t[0], t[2]);
    // Each case must put the same midpoints into the same slots as OctaChoose_, because the next
    // level's choice is relative to that order.
    switch (choice) {
    case 0:
        t[0] = PredictiveUnit_(m01);
        t[2] = PredictiveUnit_(m12);
        break;
    case 1:
        t[0] = PredictiveUnit_(m02);
        t[1] = PredictiveUnit_(m12);
        break;
    case 2:
        t[1] = PredictiveUnit_(m01);
        t[2] = PredictiveUnit_(m02);
        break;
    default:
        t[0] = PredictiveUnit_(m12);
        t[1] = PredictiveUnit_(m02);
        t[2] = PredictiveUnit_(m01);
        break;
    }
}

void OctaStart_(Float3 t[3])
{
    // The three axes span the positive octant; the signs are coded separately in the lowest three
    // bits.
    t[0] = {0, 1, 0};
    t[1] = {0, 0, 1};
    t[2] = {1, 0, 0};
}

// The bit positions of the levels of a code of `bits` bits: 3, then 5, 7, ... while they fit.
bool OctaHasLevel_(int position, int bits)
{
    // The first level is present even in shorter codes. With 8 bits there are levels at 3 and 5,
    // but not at 7, which would need 9.
    return position == 3 || bits >= position + 2;
}

// The magnitude class of a folded number: the index of its highest set bit (0 for 0 and 1).
int PredictiveClassOf_(uint32_t u)
{
    return u <= 1 ? 0 : BitLength(u) - 1;
}

uint32_t PredictiveFold_(int32_t v)
{
    // 0, -1, 1, -2, 2 become 0, 1, 2, 3, 4, so small magnitudes of either sign stay small. Adding
    // 1 before negating keeps INT32_MIN from overflowing.
    return v >= 0 ? uint32_t(v) * 2 : uint32_t(-(v + 1)) * 2 + 1;
}

}  // namespace

// ===================================================================== octahedral normal code

uint32_t OctaCode(const Float3& n, int bits)
{
    uint32_t code = (n.x < 0 ? 1u : 0u) | (n.y < 0 ? 2u : 0u) | (n.z < 0 ? 4u : 0u);
    const Float3 a = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    Float3 t[3];
    OctaStart_(t);
    // The last possible level fills bits 29 and 30, so a code stays below 2^31 and is not negative
    // as int32_t.
    for (int position = 3; position < 31 && OctaHasLevel_(position, bits); position += 2)
        code |= uint32_t(OctaChoose_(t, a)) << position;
    return code;
}

Float3 OctaDecode(uint32_t code, int bits)
{
    Float3 t[3];
    OctaStart_(t);
    for (int position = 3; position < 31 && OctaHasLevel_(position, bits); position += 2)
        OctaApply_(t, int(code >> position) & 3);
    // The decoded direction is the middle of the last triangle, with the signs put back
    // afterwards.
    Float3 n = PredictiveUnit_(PredictiveAdd_(PredictiveAdd_(t[0], t[1]), t[2]));
    if (code & 1)
        n.x = -n.x;
    if (code & 2)
        n.y = -n.y;
    if (code & 4)
        n.z = -n.z;
    return n;
}

// ===================================================================== encoding

int PredictiveCoder::NormalBitsForStep(float step)
{
    int b = 3;
    double c = 1.0;
    // Each halving of c pays for one more level of two bits. A step of 0.01 takes seven halvings,
    // to 0.0078, so b reaches 17 and the result is 16. The break caps the result at 32.
    while (c > step) {
        b += 2;
        c *= 0.5;
        if (b >= 32)
            break;
    }
    return b - 1;
}

void PredictiveCoder::BeginEncode(BitStream& stream, int32_t inverseStep)
{
    if (inverseStep < 1)
        throw ErrorX("PredictiveCoder", "quantisation step out of range");
    state_ = kEncoding;
    numbers_.Resize(0);
    stream_ = &stream;
    step_ = 1.0f / float(inverseStep);
    normalBits_ = NormalBitsForStep(step_);
    rawBytes_ = 0;
    // These two go first through the same number code as the data, and BeginDecode reads them back
    // in this order.
    numbers_.Append(inverseStep);
    numbers_.Append(normalBits_);
}

float PredictiveCoder::Quantize_(float residual)
{
    float q = residual / step_;
    if (std::isnan(q))
        q = 0;
    if (q > kPredictiveClamp)
        q = kPredictiveClamp;
    if (q < -kPredictiveClamp)
        q = -kPredictiveClamp;
    // The conversion cuts towards zero: with a step of 0.01 a residual of 0.037 becomes 3 and
    // comes back as 0.03, so within the clamp the error stays below about one step.
    const int32_t v = int32_t(q);
    numbers_.Append(v);
    return float(v) * step_;
}

void PredictiveCoder::EncodePosition(const Float3& p1, const Float3& p2, const Float3& p3, Float3& point)
{
    const Float3 m = PredictiveCentroid_(p1, p2, p3);
    const float dx = Quantize_(point.x - m.x);
    const float dy = Quantize_(point.y - m.y);
    const float dz = Quantize_(point.z - m.z);
    // The sum must have the same form as in DecodePosition, so that a later prediction from this
    // point starts from equal values.
    point = {m.x + dx, m.y + dy, m.z + dz};
    rawBytes_ += 12;
}

void PredictiveCoder::EncodeNormal(Float3& normal)
{
    const uint32_t code = OctaCode(normal, normalBits_);
    // The caller gets the decoded normal back, not the one it passed in.
    normal = OctaDecode(code, normalBits_);
    numbers_.Append(int32_t(code));
    rawBytes_ += 12;
}

// Builds a Huffman code by joining the two lightest groups until one is left. Classes with a count
// of 0 take part too, so each gets a code. Counts 5, 1, 2 in a table of three would give lengths
// 1, 2, 2 and codes 0, 3, 1.
void PredictiveCoder::BuildClassCode_()
{
    int64_t groupWeight[kClasses];
    int group[kClasses];
    for (int k = 0; k < kClasses; ++k) {
        classes_[k].length = 0;
        classes_[k].code = 0;
        group[k] = k;
        groupWeight[k] = classes_[k].count;
    }
    // The lightest class (by its group's weight, the lowest index among equals), optionally outside
    // one group.
    auto lightest = [&](int except) {
        int best = -1;
        for (int k = 0; k < kClasses; ++k)
            if (group[k] != except && (best < 0 || groupWeight[group[k]] < groupWeight[group[best]]))
                best = k;
        return best;
    };
    for (int merge = 0; merge < kClasses - 1; ++merge) {
        // A group is named by one of its classes, whose groupWeight slot holds the total. The
        // codes themselves are written to the stream, so a decoder need not repeat the choice
        // among equals.
        const int h = group[lightest(-1)];
        const int m = group[lightest(h)];
        for (int k = 0; k < kClasses; ++k) {
            if (group[k] != h && group[k] != m)
                continue;
            // Later merges lie nearer the root and shift earlier bits up, so the lowest bit is the
            // first branch, which is the bit DecodeNumber reads first.
            classes_[k].code = classes_[k].code * 2 + (group[k] == h ? 1u : 0u);
            ++classes_[k].length;
        }
        for (int k = 0; k < kClasses; ++k)
            if (group[k] == m)
                group[k] = h;
        groupWeight[h] += groupWeight[m];
    }
}

void PredictiveCoder::Finish()
{
    for (MagnitudeClass& c : classes_)
        c.count = 0;
    // Counting must use the same fold and class as the writing loop below, or the code would not
    // fit the numbers.
    for (int32_t v : numbers_)
        ++classes_[PredictiveClassOf_(PredictiveFold_(v))].count;
    BuildClassCode_();
    BitStream& stream = *stream_;
    for (const MagnitudeClass& c : classes_) {
        stream.WriteBits(uint32_t(c.length), 5);
        stream.WriteBits(c.code, c.length);
    }
    for (int32_t v : numbers_) {
        const uint32_t u = PredictiveFold_(v);
        const int k = PredictiveClassOf_(u);
        stream.WriteBits(classes_[k].code, classes_[k].length);
        // Class k implies the top bit, so only the k bits below it are stored; class 0 needs one
        // bit to tell 0 from 1. The number -7 folds to 13, binary 1101, which is class 3 with the
        // extra bits 101.
        const int extra = k > 0 ? k : 1;
        stream.WriteBits(u & (extra >= 32 ? ~0u : (uint32_t(1) << extra) - 1), extra);
    }
    state_ = kIdle;
}

// ===================================================================== decoding

void PredictiveCoder::BeginDecode(BitStream& stream)
{
    state_ = kDecoding;
    stream_ = &stream;
    for (MagnitudeClass& c : classes_) {
        c.count = 0;
        // The table has to be loaded before the first DecodeNumber call, which matches against it.
        c.length = int32_t(stream.ReadBits(5));
        c.code = stream.ReadBits(c.length);
    }
    const int32_t inverseStep = DecodeNumber();
    const int32_t normalBits = DecodeNumber();
    // A step of 0 would make the division below infinite, and the length has to be one BeginEncode
    // can produce.
    if (inverseStep < 1 || normalBits < 0 || normalBits > kPredictiveMaxNormalBits)
        RaiseCorrupt();
    step_ = 1.0f / float(inverseStep);
    normalBits_ = normalBits;
}

int32_t PredictiveCoder::DecodeNumber()
{
    BitStream& stream = *stream_;
    uint32_t bits = 0;
    int read = 0;
    int k = 0;
    for (; k < kClasses; ++k) {
        const MagnitudeClass& c = classes_[k];
        auto agree = [&](int n) {
            const uint32_t mask = n >= 32 ? ~0u : (uint32_t(1) << n) - 1;
            return ((bits ^ c.code) & mask) == 0;
        };
        // Bits already read are kept and tried against the next class, and a new one is read only
        // while the earlier ones agree. Since no code built by BuildClassCode_ begins another,
        // this does not run past the number's own code.
        while (read < c.length && agree(read)) {
            bits |= stream.ReadBit() << read;
            ++read;
        }
        if (read >= c.length && agree(c.length))
            break;
    }
    if (k == kClasses)
        RaiseCorrupt();
    const int extra = k > 0 ? k : 1;
    uint32_t u = stream.ReadBits(extra);
    // Puts the implied top bit back: class 3 with extra bits 5 gives 13, which is odd and unfolds
    // to -6 - 1 = -7.
    if (k > 0)
        u += uint32_t(1) << k;
    return (u & 1) ? int32_t(-int64_t(u >> 1) - 1) : int32_t(u >> 1);
}

void PredictiveCoder::DecodePosition(const Float3& p1, const Float3& p2, const Float3& p3, Float3& point)
{
    const Float3 m = PredictiveCentroid_(p1, p2, p3);
    // Separate statements keep the reads in the x, y, z order in which EncodePosition appended
    // them.
    const float dx = float(DecodeNumber()) * step_;
    const float dy = float(DecodeNumber()) * step_;
    const float dz = float(DecodeNumber()) * step_;
    point = {m.x + dx, m.y + dy, m.z + dz};
}

void PredictiveCoder::DecodeNormal(Float3& normal)
{
    normal = OctaDecode(uint32_t(DecodeNumber()), normalBits_);
}

}  // namespace yqk
