// Editing a gradient's entries: whole-gradient fills and conversions, colours and alphas set at a
// position with linear ramps on both sides, channels copied from another gradient, and the
// editor's knob operations on the editable range [low, high]. All arithmetic is integer on the
// 16-bit channels; float amounts are truncated toward zero.

#include "fulcrum/imaging/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kGradEditLast = CSpGradient::kLast;

// Channel c of an entry: 0 red, 1 green, 2 blue, 3 alpha.
int64_t ChanOf(const CImVector64& e, int c)
{
    switch (c) {
    case 0:
        return e.R_();
    case 1:
        return e.G_();
    case 2:
        return e.B_();
    default:
        return e.A_();
    }
}

// Keeps only the low 16 bits, so a value out of range wraps: 65536 is stored as 0. Results that
// can leave the range need Clamp16 first.
void PutChan(CImVector64& e, int c, int64_t v)
{
    const auto u = uint32_t(v) & 0xFFFFu;
    switch (c) {
    case 0:
        e.SetR(u);
        break;
    case 1:
        e.SetG(u);
        break;
    case 2:
        e.SetB(u);
        break;
    default:
        e.SetA(u);
        break;
    }
}

int64_t Clamp16(int64_t v)
{
    return std::clamp<int64_t>(v, 0, 65535);
}

// A channel value moved from pivot by k/256 of its distance to it, kept to the channel's range.
int64_t AroundPivot(int64_t pivot, int64_t v, int64_t k)
{
    return Clamp16(pivot + (((v - pivot) * k) >> 8));
}

// Runs op(entry, i) on the first count entries with the gradient's entries held as changed.
template <class Op>
bool EachEntry(CSpGradient* gradient, uint32_t count, Op&& op)
{
    CGradEntries entries(gradient, true);
    if (!entries.IsValid())
        return false;
    CImVector64* e = entries.Get();
    for (uint32_t i = 0; i < count; ++i)
        op(e[i], i);
    return true;
}

// Truncation toward zero of a float amount, kept to a range where the arithmetic stays exact.
int64_t TruncAmount(double v)
{
    // NaN is unequal to itself and becomes 0. Infinities stop at 1e12, which times a 16-bit value
    // still fits 64 bits.
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -1.0e12, 1.0e12));
}

// u + (((v - u) * f) >> s) in every channel.
CImVector64 GradientEditLerp(const CImVector64& u, const CImVector64& v, int64_t f, int s)
{
    CImVector64 out;
    // With f from 0 to 2^s the result lies between u and v and needs no clamp: 1000 and 2000 with
    // f = 64 and s = 8 give 1250.
    for (int c = 0; c < 4; ++c)
        PutChan(out, c, ChanOf(u, c) + (((ChanOf(v, c) - ChanOf(u, c)) * f) >> s));
    return out;
}

// The range of the operations that widen it: ranges starting below 3 start at 0, ranges ending
// above 509 end at 512.
void Widened(uint32_t lo, uint32_t hi, uint32_t& l, uint32_t& u)
{
    l = lo < 3 ? 0 : lo;
    u = hi > 509 ? kGradEditLast : hi;
}

} // namespace

// --- Knob operations --------------------------------------------------------------------

bool CSpGradient::WidgetOp(EWidgetOp op, float x)
{
    if (lo_ >= hi_)
        return true;
    CGradEntries entries(this, true);
    if (!entries.IsValid())
        return false;
    // A range set past the last entry ends at it.
    const uint32_t savedHi = hi_;
    // The operations read hi_ themselves, so the limited end sits in the member while they run and
    // is put back afterwards.
    hi_ = std::min(hi_, kGradEditLast);
    CImVector64* e = entries.Get();
    // Limiting can empty the range: 512 to 600 becomes 512 to 512. Squeeze and Repeat divide by
    // hi_ - lo_, so they must not see that.
    if (lo_ < hi_) {
        switch (op) {
        case kHueRotate:
            HueRotate(x, e);
            break;
        case kBrighten:
            Brighten(x, e);
            break;
        case kSaturate:
            Saturate(x, e);
            break;
        case kBlur:
            Blur(x, e, false);
            break;
        case kContrast:
            Contrast(x, e);
            break;
        case kSqueeze:
            Squeeze(x, e);
            break;
        case kRotate:
            Rotate(x, e);
            break;
        case kRepeat:
            Repeat(x, e);
            break;
        case kBlurWrap:
            Blur(x, e, true);
            break;
        default:
            break;
        }
    }
    hi_ = savedHi;
    return true;
}

void CSpGradient::HueRotate(float x, CImVector64* e)
{
    int64_t h = TruncAmount(768.0 * double(x)) % 768;
    if (h < 0)
        h += 768;
    const int64_t f = h & 255, sector = h >> 8;
    int64_t a, c;
    // The weights a, c and z add up to 256, so greys keep their value. At f = 192 they are 128,
    // 256 and -128; the negative one is why the sums are clamped.
    if (f <= 128)
        a = 256, c = 2 * f;
    else
        a = 512 - 2 * f, c = 256;
    const int64_t z = 256 - a - c;
    int64_t p, q, r;
    // Each sector hands the main weight to the next channel: h = 256 gives q = 256 and p = r = 0,
    // so red takes green, green takes blue and blue takes red.
    if (sector == 0)
        p = a, q = c, r = z;
    else if (sector == 1)
        p = z, q = a, r = c;
    else
        p = c, q = z, r = a;
    for (uint32_t i = lo_; i <= hi_; ++i) {
        const int64_t R = ChanOf(e[i], 0), G = ChanOf(e[i], 1), B = ChanOf(e[i], 2);
        PutChan(e[i], 0, Clamp16((p * R + q * G + r * B) >> 8));
        PutChan(e[i], 1, Clamp16((p * G + q * B + r * R) >> 8));
        PutChan(e[i], 2, Clamp16((p * B + q * R + r * G) >> 8));
    }
}

void CSpGradient::Brighten(float x, CImVector64* e)
{
    const int64_t d = TruncAmount(65536.0 * double(x));
    for (uint32_t i = lo_; i <= hi_; ++i)
        for (int c = 0; c < 3; ++c)
            PutChan(e[i], c, Clamp16(ChanOf(e[i], c) + d));
}

void CSpGradient::Saturate(float x, CImVector64* e)
{
    const int64_t k = TruncAmount(256.0 * double(x));
    for (uint32_t i = lo_; i <= hi_; ++i) {
        // 0x5555 / 65536 acts as a third, so g is the mean of the colours rounded down. x = 0
        // leaves this grey, x = 1 changes nothing.
        const int64_t g = ((ChanOf(e[i], 0) + ChanOf(e[i], 1) + ChanOf(e[i], 2)) * 0x5555) >> 16;
        for (int c = 0; c < 3; ++c)
            PutChan(e[i], c, AroundPivot(g, ChanOf(e[i], c), k));
    }
}

void CSpGradient::Contrast(float x, CImVector64* e)
{
    const int64_t k = TruncAmount(256.0 * double(x));
    // The means must be complete before the second pass changes an entry.
    int64_t mean[3] = {0, 0, 0};
    for (uint32_t i = lo_; i <= hi_; ++i)
        for (int c = 0; c < 3; ++c)
            mean[c] += ChanOf(e[i], c);
    for (int64_t& m : mean)
        m /= int64_t(hi_ - lo_ + 1);
    for (uint32_t i = lo_; i <= hi_; ++i)
        for (int c = 0; c < 3; ++c)
            PutChan(e[i], c, AroundPivot(mean[c], ChanOf(e[i], c), k));
}

void CSpGradient::Squeeze(float x, CImVector64* e)
{
    if (x == 0)
        return;
    // The loop pulls entries from higher positions to lower ones. For positive x the range is
    // mirrored before and after it, so the pull works towards the other end.
    if (x > 0)
        Flip(e);
    const int64_t n = int64_t(hi_) - lo_;
    const int64_t s = std::min<int64_t>(std::llabs(TruncAmount(256.0 * double(x))), 256);
    const int64_t d = 65536 / n;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t g = 256 * i;
        // Positions have 8 fraction bits. With n = 256, s = 256 and i = 128, g is 32768 and h is
        // 32768 + 16384 = 49152, so entry 192 of the range is read. h is never below g, so reads
        // stay at or ahead of the entry being written and the edit can run in place.
        const int64_t h = std::clamp<int64_t>(g + (((g - ((i * i * d) >> 8)) * s) >> 8), 0, 0x1FFFF);
        // Positions past the last entry read the last entry.
        const int64_t at = std::min<int64_t>(lo_ + (h >> 8), kGradEditLast);
        const int64_t next = std::min<int64_t>(at + 1, kGradEditLast);
        e[lo_ + i] = GradientEditLerp(e[at], e[next], h & 255, 8);
    }
    if (x > 0)
        Flip(e);
}

void CSpGradient::Rotate(float x, CImVector64* e)
{
    uint32_t l, u;
    Widened(lo_, hi_, l, u);
    const int64_t n = int64_t(u) - l + 1;
    // Whole turns drop out and a negative shift wraps up by n. With n = 513, x = 0.25 gives 128,
    // so entry 128 moves to 0; x = -0.25 gives 385.
    int64_t shift = TruncAmount(double(n) * double(x)) % n;
    if (shift < 0)
        shift += n;
    if (shift != 0)
        std::rotate(e + l, e + l + shift, e + u + 1);
}

void CSpGradient::Repeat(float x, CImVector64* e)
{
    // x = 1 gives a = -9 and ten repetitions, x = 0.5 gives five. An x smaller than a ninth
    // truncates to 0 and changes nothing.
    const int64_t a = TruncAmount(-9.0 * double(x));
    const int64_t k = 1 - a;
    // Fewer than one repetition would sample before the range.
    if (a == 0 || k < 1)
        return;
    const int64_t n = int64_t(hi_) - lo_;
    CImVector64 copy[kEntries];
    std::copy(e + lo_, e + hi_ + 1, copy);
    // (i k 65536) mod (n 65536), kept small for any number of repetitions.
    const int64_t kn = k % n;
    for (int64_t i = 0; i < n; ++i) {
        // With n = 512 and k = 2, entry 300 reads position 600 % 512 = 88 of the copy. The added
        // 2048 shifts each sample 1/32 of an entry towards the next.
        const int64_t p = ((i * kn) % n) * 65536 + 2048;
        const int64_t j = std::min<int64_t>(p >> 16, n);
        const int64_t next = std::min<int64_t>(j + 1, n);
        e[lo_ + i] = GradientEditLerp(copy[j], copy[next], p & 0xFFFF, 16);
    }
}

void CSpGradient::Blur(float x, CImVector64* e, bool wrap)
{
    uint32_t l, u;
    Widened(lo_, hi_, l, u);
    const uint32_t n = u - l + 1;
    // The ends join only when the widened range covers the whole gradient; otherwise the edge
    // entries are repeated.
    const bool wrapping = wrap && l == 0 && u == kGradEditLast;
    // A negative radius reads as a very large stride.
    const auto r = uint32_t(int32_t(TruncAmount(64.0 * double(x))));
    if (r == 0 || n < 2)
        return;
    CImVector64* range = e + l;
    CImVector64 before[kEntries];
    // The stride halves, rounding up, until a pass at 1 has run: r = 5 gives 5, 3, 2, 1. The copy
    // in before keeps a chain from reading neighbours it has already blurred in the same pass.
    for (uint32_t s = std::min(r, n - 1);; s = (s + 1) >> 1) {
        std::copy(range, range + n, before);
        for (uint32_t j = 0; j < s; ++j) {
            // Taken by value: when wrapping, range[j] is the first entry the inner loop
            // overwrites, yet its last step still needs the earlier value.
            const CImVector64 head = wrapping ? range[n - s + j] : before[0];
            const CImVector64 tail = wrapping ? range[j] : before[n - 1];
            for (uint32_t m = j; m < n; m += s) {
                const bool first = m == j, last = m + s >= n;
                const CImVector64& prev = first ? head : before[m - s];
                const CImVector64& next = last ? tail : before[m + s];
                const int64_t round = first ? 0 : 2;
                for (int c = 0; c < 3; ++c)
                    PutChan(range[m], c, (ChanOf(prev, c) + 2 * ChanOf(before[m], c) + ChanOf(next, c) + round) >> 2);
            }
        }
        if (s <= 1)
            break;
    }
}

void CSpGradient::Flip(CImVector64* e)
{
    uint32_t l, u;
    Widened(lo_, hi_, l, u);
    // With an odd count the middle entry swaps with itself. A second call restores the order,
    // which Squeeze relies on.
    for (uint32_t k = 0; k <= (u - l) >> 1; ++k)
        std::swap(e[l + k], e[u - k]);
}

// --- Whole-gradient fills ---------------------------------------------------------------

bool CSpGradient::LinearizeAlpha()
{
    // Ends at 127 * 512 = 65024 and covers the whole gradient, whatever the editable range.
    return EachEntry(this, kGradEditLast + 1, [](CImVector64& e, uint32_t i) { e.SetA(127 * i); });
}

bool CSpGradient::Clip()
{
    return EachEntry(this, 32, [](CImVector64& e, uint32_t i) { e.SetA((i * e.A_()) >> 5); });
}

bool CSpGradient::CvtToCMYK()
{
    return EachEntry(this, kGradEditLast + 1, [](CImVector64& e, uint32_t) { e.CvtToCMYK(); });
}

// --- Colours and alphas at a position -----------------------------------------------------

bool CSpGradient::ApplyAt_(const int64_t (&target)[4], uint32_t position, int firstChannel, int lastChannel)
{
    CGradEntries entries(this, true);
    if (!entries.IsValid())
        return false;
    CImVector64* e = entries.Get();
    const int64_t lo = std::min(lo_, kGradEditLast), hi = std::min(hi_, kGradEditLast);
    int64_t pos = position;
    // Positions under 5 from an end snap to it: in 100 to 400, 104 becomes 100 and 396 becomes
    // 400. In a range too short for both tests the upper end wins.
    if (pos < lo + 5)
        pos = lo;
    if (pos > hi - 5)
        pos = hi;
    pos = std::clamp<int64_t>(pos, 0, kGradEditLast);
    for (int c = firstChannel; c <= lastChannel; ++c) {
        if (lo < pos) {
            const int64_t start = ChanOf(e[lo], c);
            // The truncated step can leave the ramp short of the target: 0 to 65280 over 100
            // entries steps by 652 and ends at 65200.
            const int64_t step = (target[c] - start) / (pos - lo);
            for (int64_t k = 0; k <= pos - lo; ++k)
                PutChan(e[lo + k], c, start + k * step);
        } else {
            PutChan(e[lo], c, target[c]);
        }
        if (pos < hi) {
            // Starts from the value the first ramp stored at pos, so this half must come second.
            // Entry hi is not written and keeps its value.
            const int64_t start = ChanOf(e[pos], c), end = ChanOf(e[hi], c);
            const int64_t step = (end - start) / (hi - pos);
            for (int64_t k = 0; k < hi - pos; ++k)
                PutChan(e[pos + k], c, start + k * step);
        } else {
            PutChan(e[hi], c, target[c]);
        }
    }
    return true;
}

bool CSpGradient::ApplyColor(CImVector colour, uint32_t position, bool leaveAlpha)
{
    const int64_t target[4] = {int64_t(colour.R_()) * 256, int64_t(colour.G_()) * 256, int64_t(colour.B_()) * 256,
                               int64_t(colour.A_()) * 256};
    return ApplyAt_(target, position, 0, leaveAlpha ? 2 : 3);
}

bool CSpGradient::ApplyAlpha(uint32_t alpha, uint32_t position)
{
    const int64_t target[4] = {0, 0, 0, int64_t(alpha & 0xFFFFFF) * 256};
    return ApplyAt_(target, position, 3, 3);
}

// --- Channels from another gradient -------------------------------------------------------

namespace {

// Channel bits: 1 alpha, 2 red, 4 green, 8 blue.
bool Selected(uint32_t channels, int c)
{
    // Indexed by ChanOf's channel number, whose order differs from the bits: a mask of 14 selects
    // the three colours without alpha.
    static const uint32_t kBit[4] = {2, 4, 8, 1};
    return (channels & kBit[c]) != 0;
}

} // namespace

bool CSpGradient::CopyScaled(CSpGradient* source, bool fadeEnds, uint32_t channels)
{
    if (!source)
        return false;
    if (lo_ >= hi_ || source->lo_ >= source->hi_)
        return true;
    CGradEntries from(source, false);
    if (!from.IsValid())
        return false;
    CGradEntries to(this, true);
    if (!to.IsValid())
        return false;
    const CImVector64* s = from.Get();
    CImVector64* e = to.Get();
    const uint32_t lo = lo_, hi = std::min(hi_, kGradEditLast);
    const int64_t slo = std::min(source->lo_, kGradEditLast), shi = std::min(source->hi_, kGradEditLast);
    for (uint32_t i = lo; i <= hi; ++i) {
        const float x = float(i - lo) / float(hi_ - lo_);
        int64_t w = 65536;
        // The weight climbs over the first tenth and falls over the last: x = 0 keeps the old
        // entry and x = 0.05 mixes about half.
        if (fadeEnds && x < 0.1f)
            w = TruncAmount(10.0f * 65535.0f * x);
        else if (fadeEnds && x > 0.9f)
            w = TruncAmount(10.0f * 65535.0f * (1 - x));
        // 65535 instead of 65536 keeps x = 1 just inside the source's end: a span of 512 gives
        // index 511 and fraction 65024, so the blend nearly reaches the last entry.
        const int64_t q = TruncAmount(float(65535 * (shi - slo)) * x);
        const int64_t at = std::clamp<int64_t>(slo + (q >> 16), 0, kGradEditLast);
        const int64_t next = std::min<int64_t>(at + 1, kGradEditLast);
        const CImVector64 value = GradientEditLerp(s[at], s[next], q & 0xFFFF, 16);
        for (int c = 0; c < 4; ++c) {
            if (!Selected(channels, c))
                continue;
            const int64_t v = ChanOf(e[i], c), src = ChanOf(value, c);
            PutChan(e[i], c, w >= 65536 ? src : v + (((src - v) * w) >> 16));
        }
    }
    return true;
}

bool CSpGradient::CopyChannels(CSpGradient* source, uint32_t channels)
{
    if (!source)
        return false;
    const uint32_t lo = std::max(lo_, source->lo_);
    // Entries keep their index here, so only the overlap of both ranges is copied; no overlap
    // counts as success.
    const uint32_t hi = std::min({hi_, source->hi_, kGradEditLast});
    if (lo > hi)
        return true;
    CGradEntries from(source, false);
    if (!from.IsValid())
        return false;
    CGradEntries to(this, true);
    if (!to.IsValid())
        return false;
    for (uint32_t i = lo; i <= hi; ++i)
        for (int c = 0; c < 4; ++c)
            if (Selected(channels, c))
                PutChan(to.Get()[i], c, ChanOf(from.Get()[i], c));
    return true;
}
