// CDiElement's drawing, its prepared image, its mask and the brush that paints the mask.

#include "fulcrum/ui/DiElement.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// The sampler addresses the prepared image in 16.16 fixed point: no side beyond its range.
constexpr uint32_t kMaxPreparedSide = 32767;

// Whether the mask bounds hold back nothing: they enclose the whole mask.
constexpr int32_t kEverything = 65535;
// Enclosing any mask area, this box makes Sample_ skip its narrowing step, so the whole prepared
// image is drawn.
const CiRect kNoBounds(-kEverything, -kEverything, kEverything, kEverything);

inline uint32_t DiElementRenderChan(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// p + (((q - p) x f + 128) >> 8) on each of the four channels.
inline uint32_t DiElementRenderLerp(uint32_t p, uint32_t q, int32_t f)
{
    uint32_t out = 0;
    // With f from 0 to 255 each result lies between its two inputs, so no channel spills into the
    // next. From 10 to 20 at f = 128: (10 * 128 + 128) >> 8 = 5, giving 15.
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = int32_t(DiElementRenderChan(p, shift)), b = int32_t(DiElementRenderChan(q, shift));
        out |= uint32_t(a + (((b - a) * f + 128) >> 8)) << shift;
    }
    return out;
}

// A whole number from a float, held within the range of 32-bit coordinates.
int32_t Whole(double v)
{
    // std::clamp hands a NaN back unchanged, and converting that to an integer is undefined, so it
    // becomes 0 first. The limit of 1e9 also lets two results be subtracted without overflowing 32
    // bits.
    if (std::isnan(v))
        return 0;
    return int32_t(std::clamp(v, -1.0e9, 1.0e9));
}

CiRect WholeBox(const CRect& r)
{
    // Rounds outwards, so that partly covered pixels belong to the box: 2.3 to 5.1 becomes 2 to 6.
    return CiRect(Whole(std::floor(r.top)), Whole(std::floor(r.left)), Whole(std::ceil(r.bottom)),
                  Whole(std::ceil(r.right)));
}

bool Encloses(const CiRect& outer, const CiRect& inner)
{
    return outer.top <= inner.top && outer.left <= inner.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// The box of p +- r, grown by one, added to area.
void AddBox(CRect& area, bool& has, const C2Vector& p, float r)
{
    // CRect takes its sides as top, left, bottom, right, so y comes before x here. When has is
    // false the old area is dropped rather than joined, which is how a new batch of dabs starts.
    const CRect box(p.y - r - 1, p.x - r - 1, p.y + r + 1, p.x + r + 1);
    if (!has)
        area = box;
    else
        area = CRect(std::min(area.top, box.top), std::min(area.left, box.left), std::max(area.bottom, box.bottom),
                     std::max(area.right, box.right));
    has = true;
}

} // namespace

// ---- Drawing ------------------------------------------------------------------------------

int32_t CDiElement::Render(uint32_t layer, CImage* image)
{
    if (const int32_t result = CElement::Render_(layer, image))
        return result;
    return ImRendering(layer, image);
}

int32_t CDiElement::ImRendering(uint32_t layer, CImage* target)
{
    // Opacity is rounded to 1/256 steps, and what rounds to 0 draws nothing: 0.001 gives
    // trunc(0.756) = 0, while 0.002 gives trunc(1.012) = 1.
    if (!image_ || !target || layer != layer_ || int32_t(std::trunc(opacity_ * 256.0f + 0.5f)) == 0)
        return 0;
    // Setters need only raise prepareNeeded_; the costly pixel passes then run once, at the next
    // drawing. err_ takes the outcome either way, so a success clears an earlier error.
    if (prepareNeeded_) {
        const int32_t error = PrepRender(nullptr);
        err_ = error;
        if (error)
            return error;
    }
    // Without a cached picture every drawing samples the prepared image afresh.
    if ((!useCache_ || transformChanged_) && mergeMode_)
        return CacheRenderMerge(target);
    return CacheRender(target);
}

// Builds prep_ from image_ in three steps: size it with a frame of one pixel on each side, run the
// colour passes of PrepRender_, then cut the alpha with the mask. The source image is only read,
// so a changed setting is applied by preparing again and never piles up on an earlier result.
int32_t CDiElement::PrepRender(const CiRect* area)
{
    if (!image_)
        return 0;
    transformChanged_ = true;
    prepareNeeded_ = false;
    const uint32_t width = image_->UnitsPerRow(), height = image_->TotalRows();
    if (width == 0 || height == 0) {
        // Nothing to show: no prepared image either.
        delete prep_;
        prep_ = nullptr;
        return 0;
    }
    if (width + 2 > kMaxPreparedSide || height + 2 > kMaxPreparedSide)
        return kErrOutOfMemory;
    // A new or resized prepared image is prepared wholly.
    const bool fresh = !prep_ || prep_->UnitsPerRow() != width + 2 || prep_->TotalRows() != height + 2;
    // A fresh prepared image holds nothing usable outside the area, nor a frame, so a request for
    // a part is widened to the whole.
    if (fresh)
        area = nullptr;
    if (!prep_) {
        CSpoolSys* scratch = HostScratchSpool();
        if (!scratch)
            return kErrOutOfMemory;
        try {
            CImParms parms;
            prep_ = new CImage(CImCreation(scratch, width + 2, height + 2), parms);
        } catch (const std::bad_alloc&) {
            prep_ = nullptr;
        }
        // Covers both ways to fail: the allocation threw and left null, or the object was built
        // but is not usable. prep_ ends up null, which Sample_ and CalcMaskOpt test for.
        if (!prep_ || !prep_->IsValid()) {
            delete prep_;
            prep_ = nullptr;
            return kErrOutOfMemory;
        }
    } else if (prep_->UnitsPerRow() != width + 2 || prep_->TotalRows() != height + 2) {
        if (!prep_->Resize(width + 2, height + 2, 0, false, false))
            return kErrOutOfMemory;
    }
    // Image pixel (0, 0) lies at (1, 1) of the prepared image, so its logical origin is one less
    // on both axes.
    const C2iVector origin = image_->LogicalOrigin();
    prep_->SetLogicalOrigin(C2iVector(origin.x - 1, origin.y - 1));

    CImStSaver sourceState(image_, C2iVector(0, 0), true);
    CImStSaver prepState(prep_, C2iVector(0, 0), true);
    CiRect part = image_->TotalArea();
    if (area) {
        // The caller's area may reach past the image, as the grown box of a brush stroke does near
        // an edge.
        part = CiRect::Intersection(*area, part);
        if (part.Empty())
            return 0;
        image_->SetActiveArea(part);
        // The same part in prepared coordinates, one pixel wider on each side. Image rows 10 to 20
        // are prepared rows 11 to 21, so with the surrounding row the area runs from 10 to 22.
        prep_->SetActiveArea(CiRect(part.top, part.left, part.bottom + 2, part.right + 2));
    }
    {
        // The block ends the navigators before the two state savers declared above them are
        // destroyed.
        CImNavigator source(image_);
        CImNavigator prepared(prep_, nullptr, true, true);
        if (!source.IsValid() || !prepared.IsValid())
            return kErrOutOfMemory;
        // The frame is written only when the whole image is prepared. Around a part, the outer
        // cells are mostly real neighbouring pixels, and clearing their alpha would cut a
        // transparent outline into the picture.
        PrepRender_(prepared, source, area == nullptr);
        if (mask_) {
            CSgStSaver maskState(mask_, C2iVector(0, 0), true);
            CSgNavigatorT<uint8_t> mask(mask_, nullptr);
            if (!mask.IsValid())
                return kErrOutOfMemory;
            // This must follow PrepRender_, because it multiplies the alpha already there. On
            // alpha that had been cut before, the mask would count twice.
            ApplyMask_(prepared, mask, part.TopLeft());
        }
    }
    return 0;
}

void CDiElement::PrepRender_(CImNavigator& prepared, CImNavigator& source, bool borders) const
{
    const int32_t w = source.TotalX(), h = source.TotalY();
    // The limits keep the exponent below finite and positive: 0.01 gives 1 / 0.01 = 100, and 1.99
    // gives 2 - 1.99 = 0.01.
    const float o = opacity_, g = std::clamp(gamma_, 0.01f, 1.99f);
    uint8_t alpha[256], gamma[256];
    const bool scaleAlpha = o != 1 || g != 1;
    if (scaleAlpha)
        for (int i = 0; i < 256; ++i) {
            // At opacity 0.5 an alpha of 255 becomes int(127.5) = 127. At opacity 1 the table maps
            // each value to itself, so it also serves when only the gamma differs from 1.
            const float share = float(i) * 0.00390625f;
            const float weighted = share * o;
            alpha[i] = uint8_t(std::clamp(int32_t(weighted * 256.0f), 0, 255));
        }
    const bool correct = g != 1;
    if (correct) {
        // An exponent above 1 darkens and one below 1 brightens. The curve runs on values shifted
        // by 16 over a span of 288: at gamma 0.5 the exponent is 2, and 128 becomes 288 * 0.5 *
        // 0.5 - 16 = 56. At gamma 1.5 it is 0.5, and 128 becomes 203 - 16 = 187. The clamp is
        // needed since dark values can fall below 0 once the 16 is taken off.
        const double e = g <= 1 ? 1.0 / g : 2.0 - g;
        for (int i = 0; i < 256; ++i)
            gamma[i] = uint8_t(std::clamp(int32_t(288.0 * std::pow((i + 16) / 288.0, e)) - 16, 0, 255));
    }

    for (int32_t y = 0; y < h; ++y) {
        const CImVector* from = source.AtAbs(0, y);
        CImVector* to = prepared.AtAbs(1, y + 1);
        if (!scaleAlpha) {
            std::copy(from, from + w, to);
            continue;
        }
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = from[x].Get();
            uint32_t q = uint32_t(alpha[p >> 24]) << 24;
            if (correct)
                q |= uint32_t(gamma[DiElementRenderChan(p, 16)]) << 16 | uint32_t(gamma[DiElementRenderChan(p, 8)]) << 8 | gamma[DiElementRenderChan(p, 0)];
            else
                q |= p & 0x00FFFFFFu;
            to[x].Set(q);
        }
    }

    if (hueAdj_ != 0 || satAdj_ != 1) {
        // Turning the hues and scaling the saturation: one matrix whose rows are rotations of
        // each other, so grey stays grey.
        const float q = std::clamp(std::fmod(hueAdj_ * 1.5f + 3.0f, 3.0f), 0.0f, 3.0f);
        const float f = q - std::trunc(q);
        // P, Q and the remainder 1 - P - Q are the shares of the three channels, and at most two
        // of them are not 0. At q = 0 they are 1, 0, 0 and nothing turns; at q = 1 they are 0, 1,
        // 0, so red takes green, green takes blue and blue takes red.
        const double P = q < 1 ? 1 - f : q < 2 ? 0 : f;
        const double Q = q < 1 ? f : q < 2 ? 1 - f : 0;
        const double t = satAdj_;
        // S stretches the shares away from one third: 0 makes all three equal, which is grey, 1
        // leaves them, and a setting of 1.5 gives 1 / 0.5 = 2. Above 1, weights can turn negative,
        // hence the signed sums and the clamp in channel.
        const double S = t < 1 ? t : 1 / (2 - t);
        const int64_t a = int64_t(65536 * (S * (P - 1.0 / 3) + 1.0 / 3));
        const int64_t b = int64_t(65536 * (S * (Q - 1.0 / 3) + 1.0 / 3));
        // Taken as the remainder, so that the three weights add up to exactly 65536 whatever the
        // truncation above lost. A grey of v then yields v * 65536 >> 16 = v.
        const int64_t c = 65536 - a - b;
        auto channel = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v >> 16, 0, 255)); };
        for (int32_t y = 0; y < h; ++y) {
            CImVector* row = prepared.AtAbs(1, y + 1);
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = row[x].Get();
                const int64_t R = DiElementRenderChan(p, 16), G = DiElementRenderChan(p, 8), B = DiElementRenderChan(p, 0);
                row[x].Set((p & 0xFF000000u) | channel(a * R + b * G + c * B) << 16 |
                           channel(c * R + a * G + b * B) << 8 | channel(b * R + c * G + a * B));
            }
        }
    }

    if (borders) {
        // A transparent frame of the nearest colours, so that samples at the edges need no test
        // and fade out in the image's own colour.
        for (int32_t y = 1; y <= h; ++y) {
            // Runs after the colour passes, since the frame copies their finished colours. It
            // relies on w and h being at least 1, which PrepRender ensures by leaving early for an
            // empty image.
            CImVector* row = prepared.AtAbs(0, y);
            row[0].Set(row[1].Get() & 0x00FFFFFFu);
            row[w + 1].Set(row[w].Get() & 0x00FFFFFFu);
        }
        // The sides must be filled before the top and bottom rows: these copy w + 2 cells, and the
        // corners come from the side cells just written.
        CImVector* top = prepared.AtAbs(0, 0);
        const CImVector* first = prepared.AtAbs(0, 1);
        CImVector* bottom = prepared.AtAbs(0, h + 1);
        const CImVector* last = prepared.AtAbs(0, h);
        for (int32_t x = 0; x < w + 2; ++x) {
            top[x].Set(first[x].Get() & 0x00FFFFFFu);
            bottom[x].Set(last[x].Get() & 0x00FFFFFFu);
        }
    }
}

void CDiElement::ApplyMask_(CImNavigator& prepared, CSgNavigatorT<uint8_t>& mask, const C2iVector& at) const
{
    // prepared's interior starts at image pixel at; the mask navigator covers the whole mask.
    const int32_t w = prepared.TotalX() - 2, h = prepared.TotalY() - 2;
    const int32_t mw = mask.TotalX(), mh = mask.TotalY();
    // During a rip the mask of the small image is stretched over the large one.
    const bool scaled = ripMaskOf_.x > 0 && ripMaskOf_.y > 0 && image_;
    const int64_t iw = scaled ? int64_t(image_->UnitsPerRow()) : 1, ih = scaled ? int64_t(image_->TotalRows()) : 1;
    // The mask column of each pixel is worked out once, which spares a division per pixel. In a
    // rip from width 100 to 400, image column 399 reads mask column 399 * 100 / 400 = 99, so the
    // last column stays inside the mask.
    std::vector<int32_t> columns(size_t(std::max(w, 0)));
    for (int32_t x = 0; x < w; ++x) {
        const int64_t ix = int64_t(at.x) + x;
        columns[size_t(x)] = int32_t(scaled ? ix * ripMaskOf_.x / iw : ix);
    }
    for (int32_t y = 0; y < h; ++y) {
        CImVector* row = prepared.AtAbs(1, y + 1);
        const int64_t iy = int64_t(at.y) + y;
        const int64_t my = scaled ? iy * ripMaskOf_.y / ih : iy;
        // A row beyond the mask has no values, and the loop below then takes each of its pixels as
        // hidden.
        const uint8_t* values = my >= 0 && my < mh ? mask.AtAbs(0, int32_t(my)) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t mx = columns[size_t(x)];
            // What a smaller mask does not cover is hidden.
            const uint32_t m = values && mx >= 0 && mx < mw ? values[mx] : 0;
            if (m == 255)
                continue;
            const uint32_t p = row[x].Get();
            // The factor turns 0 to 255 into 0 to 65536, so that no division by 255 is needed.
            // With m = 128 it is 32897, and an alpha of 255 becomes 32897 * 255 >> 16 = 128.
            const uint32_t a = (((m * 257 + (m >> 7)) * (p >> 24)) >> 16);
            row[x].Set((p & 0x00FFFFFFu) | a << 24);
        }
    }
}

int32_t CDiElement::CacheRender(CImage* target) const
{
    return Sample_(target, false);
}

int32_t CDiElement::CacheRenderMerge(CImage* target) const
{
    return Sample_(target, true);
}

// Goes through the target's pixels and maps each one back into the prepared image, so a turned or
// enlarged picture has no holes. Target pixels that map outside the window, or to a transparent
// sample, are left untouched.
int32_t CDiElement::Sample_(CImage* target, bool merge) const
{
    if (!prep_ || !target)
        return 0;
    CImStSaver prepState(prep_, C2iVector(0, 0), false);
    CiRect whole = prep_->TotalArea();
    CImNavigator source(prep_, &whole);
    CImNavigator dest(target, nullptr, true, true);
    if (!source.IsValid() || !dest.IsValid())
        return kErrOutOfMemory;
    const int32_t W = source.TotalX(), H = source.TotalY();
    if (W < 2 || H < 2)
        return 0;

    int32_t a, b, c, d, tx, ty;
    // With an unturned, unscaled image at the origin, a = 0x10000 and b = tx = 0, so u0 is
    // 0x10000: target column 0 reads prepared column 1, which is image column 0, with no fraction
    // and so without blurring.
    Affine_(a, b, c, d, tx, ty);
    // Each target pixel is sampled at its centre: the image point of (x + 0.5, y + 0.5), less
    // half a pixel to address the bilinear neighbourhood, plus one for the border.
    const int64_t u0 = int64_t(tx) + 0x10000 + ((int64_t(a) + b - 0x10000) >> 1);
    const int64_t v0 = int64_t(ty) + 0x10000 + ((int64_t(c) + d - 0x10000) >> 1);

    // The window of positions whose four neighbours exist, in 1/256 pixel.
    int64_t limX = int64_t(W - 1) * 256 - 1, limY = int64_t(H - 1) * 256 - 1, offX = 0, offY = 0;
    // Storing can keep to the mask's visible box, which CalcMaskOpt gives in prepared coordinates,
    // frame included. Merging samples the full window. Limits are kept relative to the offset: a
    // box from 10 to 50 in a larger image gives offX = 2560 and limX = 12800 - 2560 = 10240.
    if (!merge && mask_ && !Encloses(maskBounds_, mask_->TotalArea())) {
        offX = std::max<int64_t>(maskBounds_.left, 0) * 256;
        offY = std::max<int64_t>(maskBounds_.top, 0) * 256;
        limX = std::min<int64_t>(limX, int64_t(maskBounds_.right) * 256) - offX;
        limY = std::min<int64_t>(limY, int64_t(maskBounds_.bottom) * 256) - offY;
    }
    // An empty visible box ends here, since its limit comes out below 0.
    if (limX < 0 || limY < 0)
        return 0;

    const size_t stride = source.BytesPerRow() / sizeof(CImVector);
    const CImVector* pixels = source.AtAbs(0, 0);
    const C2iVector at = target->LogicalActiveOrigin();
    const int32_t w = dest.TotalX(), h = dest.TotalY();
    for (int32_t row = 0; row < h; ++row) {
        const int64_t y = int64_t(at.y) + row;
        // Each row starts from the full formula and only adds a and c along the way, in 64 bits,
        // so rounding does not build up from row to row and far coordinates do not overflow.
        int64_t u = int64_t(a) * at.x + int64_t(b) * y + u0;
        int64_t v = int64_t(c) * at.x + int64_t(d) * y + v0;
        CImVector* out = dest.AtAbs(0, row);
        for (int32_t col = 0; col < w; ++col, u += a, v += c) {
            // Passing this test also proves u and v are not negative and that the right and lower
            // neighbours exist. The unsigned casts and the four reads below depend on it.
            const int64_t su = (u >> 8) - offX, sv = (v >> 8) - offY;
            if (su < 0 || su > limX || sv < 0 || sv > limY)
                continue;
            const CImVector* p = pixels + size_t(v >> 16) * stride + size_t(u >> 16);
            const uint32_t p00 = p[0].Get(), p01 = p[1].Get(), p10 = p[stride].Get(), p11 = p[stride + 1].Get();
            if (!merge && (p00 >> 24) == 0 && (p11 >> 24) == 0)
                continue;
            const int32_t fx = int32_t((u >> 8) & 255), fy = int32_t((v >> 8) & 255);
            const uint32_t s = DiElementRenderLerp(DiElementRenderLerp(p00, p01, fx), DiElementRenderLerp(p10, p11, fx), fy);
            const uint32_t alpha = s >> 24, dst = out[col].Get();
            if (!merge) {
                // Nothing of the image reaches this pixel.
                if (alpha == 0)
                    continue;
                // The step from 128 up makes full alpha count as 256, so an opaque sample replaces
                // the colour exactly. For 200 over 100 at alpha 128: 100 + (100 * 129 >> 8) = 150.
                // The stored alpha is the sample's own, not a blend with the target's.
                const int32_t k = int32_t(alpha >= 128 ? alpha + 1 : alpha);
                uint32_t q = alpha << 24;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int32_t sc = int32_t(DiElementRenderChan(s, shift)), dc = int32_t(DiElementRenderChan(dst, shift));
                    q |= uint32_t(dc + (((sc - dc) * k) >> 8)) << shift;
                }
                out[col].Set(q);
                continue;
            }
            const uint32_t beta = dst >> 24;
            if (alpha == 0)
                continue;
            // Here the target's colour has no share in the result: it is fully covered, or was
            // fully transparent.
            if (alpha == 255 || beta == 0) {
                out[col].Set(s);
                continue;
            }
            uint32_t q;
            if (beta == 255) {
                q = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int32_t sc = int32_t(DiElementRenderChan(s, shift)), dc = int32_t(DiElementRenderChan(dst, shift));
                    q |= uint32_t(dc + (((sc - dc) * int32_t(alpha)) >> 8)) << shift;
                }
            } else {
                // Over a partly covered pixel: the covers add up, the colours mix by share.
                const uint32_t gamma = (((255 - alpha) * beta * 257) >> 16) + alpha;
                // The combined cover is at least alpha, which is not 0 here, so the division is
                // defined and the share is at most 65536. With both covers at 128 the sum is 63 +
                // 128 = 191 and the share 43919, so 200 over 100 gives 167.
                const int64_t share = (int64_t(alpha) << 16) / gamma;
                q = gamma << 24;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int64_t sc = DiElementRenderChan(s, shift), dc = DiElementRenderChan(dst, shift);
                    q |= uint32_t(dc + (((sc - dc) * share) >> 16)) << shift;
                }
            }
            out[col].Set(q);
        }
    }
    return 0;
}

int32_t CDiElement::HiResRip(CImage* large, CImage* target, float factor, bool merge)
{
    if (!image_ || !large || !target)
        return 0;
    const uint32_t small = image_->UnitsPerRow(), big = large->UnitsPerRow();
    if (small == 0 || big == 0)
        return 0;
    const double k = double(small) / double(big);
    // Makes up for the larger image's extra pixels. From width 100 to 400 with factor 4 and
    // scaling 1 this is 4 * 0.25 * 1 = 1, so the large image is drawn at its own pixel size.
    const double ripScaling = double(factor) * k * double(scaling_);
    if (!std::isfinite(factor) || factor <= 0 || !std::isfinite(ripScaling) || ripScaling <= 0 ||
        ripScaling > 3.0e38)
        return kErrInvalidParameter;

    // Everything the rip changes, put back at the end.
    struct SSaved {
        CImage* image;
        CImage* prep;
        CImage* cache;
        CIxImage* ixImage;
        uint32_t cuts[4];
        C2Vector pivAbs, location;
        CiRect maskBounds, elementLocation;
        float scaling;
        bool useCache, shared, prepareNeeded, transformChanged, mergeMode, fromList;
    } const saved{image_, prep_, cache_, ixImage_, {cuts_[0], cuts_[1], cuts_[2], cuts_[3]}, pivAbs_, location_,
                  maskBounds_, Location(), scaling_, useCache_, shared_, prepareNeeded_, transformChanged_,
                  mergeMode_, fromList_};

    // Must be read before image_ is replaced, as it records the size of the image the mask belongs
    // to. A size above 0 is also what switches ApplyMask_ to stretching.
    ripMaskOf_ = C2iVector(int32_t(small), int32_t(image_->TotalRows()));
    image_ = large;
    // With no prepared image in place, PrepRender creates a separate one for the large image, and
    // the element's own stays as it was for later drawing.
    prep_ = nullptr;
    cache_ = nullptr;
    ixImage_ = nullptr;
    std::fill(cuts_, cuts_ + 4, 0u);
    pivAbs_ = C2Vector(pivAbs_.x * factor, pivAbs_.y * factor);
    location_ = C2Vector(location_.x * factor, location_.y * factor);
    // The bounds of the small image's visible part say nothing of the large one.
    maskBounds_ = kNoBounds;
    useCache_ = false;
    shared_ = false;
    fromList_ = false;
    prepareNeeded_ = true;
    transformChanged_ = true;
    scaling_ = float(ripScaling);
    mergeMode_ = merge;

    // Worked out only now, because the box depends on the scaled fields set above.
    const CiRect place = WholeBox(ImBoundsPr());
    SetLocation(place, false);
    int32_t result = 0;
    {
        CImStSaver targetState(target, C2iVector(-place.left, -place.top), false);
        // The box is moved so that its top left corner falls on the target's origin. If the area
        // cannot be set, nothing is drawn and the result stays 0.
        if (target->SetLogicalActiveArea(CiRect(place).Offset(-place.left, -place.top)))
            result = ImRendering(layer_, target);
    }

    // Frees the prepared image made for the rip, so it has to come before the saved pointer is put
    // back. The large image is not deleted here and stays the caller's.
    delete prep_;
    image_ = saved.image;
    prep_ = saved.prep;
    cache_ = saved.cache;
    ixImage_ = saved.ixImage;
    std::copy(saved.cuts, saved.cuts + 4, cuts_);
    pivAbs_ = saved.pivAbs;
    location_ = saved.location;
    maskBounds_ = saved.maskBounds;
    scaling_ = saved.scaling;
    useCache_ = saved.useCache;
    shared_ = saved.shared;
    fromList_ = saved.fromList;
    prepareNeeded_ = saved.prepareNeeded;
    transformChanged_ = saved.transformChanged;
    mergeMode_ = saved.mergeMode;
    ripMaskOf_ = C2iVector(0, 0);
    SetLocation(saved.elementLocation, false);
    return result;
}

// ---- Mask ---------------------------------------------------------------------------------

int32_t CDiElement::CalcMaskOpt()
{
    // Without a prepared image or a mask the drawing is not restricted. If the navigator below
    // fails, the bounds are the whole mask, which restricts nothing either.
    maskBounds_ = kNoBounds;
    if (!prep_ || !mask_)
        return 0;
    maskBounds_ = mask_->TotalArea();
    CImStSaver prepState(prep_, C2iVector(0, 0), false);
    CiRect whole = prep_->TotalArea();
    CImNavigator nav(prep_, &whole);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const int32_t w = nav.TotalX(), h = nav.TotalY();
    // Start values for the case that no pixel is visible. They make an empty box at the last row
    // and column, for which Sample_ finds a negative limit and draws nothing.
    int32_t top = h - 1, left = w - 1, bottom = h - 1, right = w - 1;
    bool any = false;
    for (int32_t y = 0; y < h; ++y) {
        const CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < w; ++x) {
            if (row[x].A_() == 0)
                continue;
            if (!any) {
                top = bottom = y;
                left = right = x;
                any = true;
            }
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // Bottom and right are exclusive, hence the added 1. A single visible pixel at row 4, column 7
    // gives 4, 7, 5, 8.
    maskBounds_ = any ? CiRect(top, left, bottom + 1, right + 1) : CiRect(top, left, bottom, right);
    return 0;
}

int32_t CDiElement::InvertMask(bool update)
{
    if (!mask_)
        return 0;
    // The old box enclosed what was visible before and would now hold back the newly visible
    // parts.
    maskBounds_ = mask_->TotalArea();
    {
        CiRect whole = mask_->TotalArea();
        CSgNavigatorT<uint8_t> nav(mask_, &whole, true, true);
        if (!nav.IsValid())
            return kErrOutOfMemory;
        for (int32_t y = 0; y < nav.TotalY(); ++y) {
            uint8_t* row = nav.AtAbs(0, y);
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                row[x] = uint8_t(255 - row[x]);
        }
    }
    prepareNeeded_ = true;
    transformChanged_ = true;
    if (!update)
        return 0;
    // Preparing comes before CalcMaskOpt, which reads the prepared alpha and not the mask itself.
    // Without update, the flags set above leave the preparing to the next drawing.
    if (const int32_t error = PrepRender(nullptr))
        return error;
    Invalidated(true);
    return CalcMaskOpt();
}

int32_t CDiElement::NewMask_()
{
    CSpoolSys* scratch = HostScratchSpool();
    if (!image_ || !scratch)
        return kErrOutOfMemory;
    CMask* mask = nullptr;
    try {
        mask = new CMask(CSgCreationT<uint8_t>(scratch, image_->UnitsPerRow(), image_->TotalRows()));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (!mask->IsValid()) {
        delete mask;
        return kErrOutOfMemory;
    }
    // The old mask goes only once the new one is usable, so a failure leaves the element as it
    // was. No values are written here; FillMask does that next.
    delete mask_;
    mask_ = mask;
    return 0;
}

int32_t CDiElement::FillMask(bool visible)
{
    if (!image_)
        return 0;
    if (!mask_) {
        if (const int32_t error = NewMask_())
            return error;
    }
    if (!mask_->SetVs(uint8_t(visible ? 255 : 0)))
        return kErrOutOfMemory;
    // Drawing must take the new values in.
    prepareNeeded_ = true;
    transformChanged_ = true;
    return 0;
}

int32_t CDiElement::PaintDab(const C2Vector& centre, float radius, float strength)
{
    return Dab_(centre, radius, strength, true);
}

int32_t CDiElement::EraseDab(const C2Vector& centre, float radius, float strength)
{
    return Dab_(centre, radius, strength, false);
}

// Changes the mask alone. The picture follows when PrepRender runs again, which DoBrushStroke sees
// to after a few dabs.
int32_t CDiElement::Dab_(const C2Vector& centre, float radius, float strength, bool paint)
{
    // The negated comparison also turns away a NaN radius, which radius <= 0 would let through.
    if (!mask_ || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !(radius > 0) || !std::isfinite(radius))
        return 0;
    // Beyond the sampler's range a larger dab changes nothing more.
    const double r = std::min<double>(radius, 32768.0);
    const double cx = std::clamp<double>(centre.x, -1.0e7, 1.0e7), cy = std::clamp<double>(centre.y, -1.0e7, 1.0e7);
    const CiRect box = CiRect::Intersection(
        CiRect(Whole(std::trunc(cy - r)), Whole(std::trunc(cx - r)), Whole(std::trunc(cy + r)), Whole(std::trunc(cx + r))),
        mask_->ActiveArea());
    if (box.Empty())
        return 0;
    // In sixteenths of a pixel; a dab smaller than that still has a radius of one.
    const int64_t R = std::max<int64_t>(int64_t(std::trunc(r * 16)), 1);
    const int64_t R2 = R * R;
    const float s = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
    // The weight falls from the centre to the rim: (R2 - d2) / R2 of the strength, in 1/256.
    // Divided at the end, so that large dabs keep their strength.
    const int64_t k = int64_t(std::trunc(double(s) * 16777215.0));
    const int64_t scale = R2 * 65536;
    const int64_t Cx = int64_t(std::trunc(cx * 16)), Cy = int64_t(std::trunc(cy * 16));

    CSgNavigatorT<uint8_t> nav(mask_, &box, true, true);
    if (!nav.IsValid())
        return 0;
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        uint8_t* row = nav.AtAbs(0, y);
        const int64_t dy = 16 * (int64_t(box.top) + y) - Cy;
        for (int32_t x = 0; x < nav.TotalX(); ++x) {
            const int64_t dx = 16 * (int64_t(box.left) + x) - Cx;
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 >= R2)
                continue;
            // At strength 1 and radius 2, R2 is 1024. A pixel one step from the centre has d2 =
            // 256 and weight 191, about three quarters.
            const uint32_t weight = uint32_t((R2 - d2) * k / scale);
            const uint32_t m = row[x];
            // Both directions move the value towards its end by the weight's share, so repeated
            // dabs add up without overshooting. With weight 191, painting takes 0 to 255 - (65 *
            // 255 >> 8) = 191 and erasing takes 255 to 64. Weight 255 reaches the end in one dab,
            // and weight 0 changes nothing.
            row[x] = paint ? uint8_t(255 - (((256 - weight) * (255 - m)) >> 8)) : uint8_t(((256 - weight) * m) >> 8);
        }
    }
    return 0;
}

int32_t CDiElement::DoBrushStroke(EBrushMode mode, float size, float strength)
{
    // Opened to the whole mask for the length of the stroke, so that parts just painted are not
    // held back by the old box. The closing CalcMaskOpt narrows it again.
    maskBounds_ = mask_ ? mask_->TotalArea() : kNoBounds;
    if (!image_)
        return 0;
    size = std::isnan(size) ? 1.0f : std::clamp(size, 1.0f, 64.0f);
    strength = std::isnan(strength) ? 0.02f : std::clamp(strength, 0.02f, 1.0f);
    if (!mask_) {
        // Everything is visible already: painting has nothing to do.
        if (mode == kBrushPaint)
            return 0;
        // Erasing needs values to take away from, so it starts with a mask that shows everything.
        if (const int32_t error = FillMask(true))
            return error;
        maskBounds_ = mask_->TotalArea();
    }
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return 0;

    auto pointer = [this] {
        const C2iVector p = LocalToParent(PointerLoc());
        return Pr2Im_(C2Vector(float(p.x), float(p.y)));
    };
    C2Vector p = pointer();
    // The brush size is in the parent's pixels and the dab's radius in image pixels: size 20 at
    // scaling 2 gives a radius of 10 and a step of 2. Steps of a fifth of the radius make the dabs
    // overlap into an even line.
    const float r = size / scaling_;
    const float step = r * 0.2f;
    appl->HidePointer();
    appl->PointerHeart(false);

    CRect imageArea, screenArea;
    bool pending = false;
    int dabs = 0;
    int32_t result = 0;
    auto flush = [&] {
        const float growY = imageArea.Height() * 0.42f, growX = imageArea.Width() * 0.42f;
        const CiRect area = WholeBox(CRect(imageArea.top - growY, imageArea.left - growX, imageArea.bottom + growY,
                                           imageArea.right + growX));
        // Only the grown box around the collected dabs is prepared again, which keeps the stroke
        // from preparing the whole image for each batch.
        PrepRender(&area);
        InvalidatedPr(WholeBox(screenArea), true);
        pending = false;
        dabs = 0;
    };
    while (appl->ButtonStillDown()) {
        const C2Vector q = pointer();
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance > step) {
            // Moves one step towards the pointer, not onto it, so a fast movement leaves no gaps;
            // later rounds catch up. From 0 to a pointer resting at 10 with step 2, dabs fall at
            // 2, 4, 6 and 8, and the rest is within one step.
            p = C2Vector(p.x + dx / distance * step, p.y + dy / distance * step);
            const bool reversed = appl->OptionDown();
            bool paint;
            if (mode == kBrushPaint)
                paint = !reversed;
            else if (mode == kBrushErase)
                paint = reversed;
            else {
                result = kErrInvalidParameter;
                // Leaves only the loop, so the pointer hidden above is still shown again before
                // the error is returned.
                break;
            }
            Dab_(p, r, strength, paint);
            ++dabs;
            // Both flags start from pending, so after a flush the two boxes begin anew together
            // instead of growing over the whole stroke.
            bool hasImage = pending, hasScreen = pending;
            AddBox(imageArea, hasImage, p, r);
            AddBox(screenArea, hasScreen, Im2Pr_(p), size);
            pending = true;
            if (dabs > 5)
                flush();
        } else if (pending) {
            // The pointer has come to rest or been caught up with, so a batch of fewer than six
            // dabs is shown without waiting for more.
            flush();
        }
        appl->PointerHeart(true);
        Heartbeat(LocalToParent(PointerLoc()));
    }
    appl->ShowPointer();
    appl->PointerHeart(false);
    if (result)
        return result;
    // Takes in dabs not yet flushed when the button was released, and brings the prepared alpha up
    // to date for CalcMaskOpt.
    PrepRender(nullptr);
    return CalcMaskOpt();
}
