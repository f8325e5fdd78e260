/*
 * Holds an image with its placement and colour settings for an element, and derives the element's
 * rectangle from them. Setters store a value, mark the prepared or transformed data as stale, and
 * then either invalidate or go through ResizeAroundIm. That function takes the corner cuts
 * CalcHull found in the image's alpha, maps the outline into the parent's coordinates with Im2Pr_
 * and sets the rectangle around it. Hit tests go the other way through Pr2Im_ and read the alpha
 * of the pixel they reach. SetupDiFromRes_ fills the same state from a "diel" record with
 * redrawing off and fits the rectangle at the end.
 */
#include "fulcrum/ui/DiElement.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElKindFactory.h"
#include "fulcrum/ui/ElKindImage.h"
#include "fulcrum/ui/ElKindRecord.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/ResRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A finite value within lo..hi; what is not a number becomes fallback.
float DiElementClamp(float v, float lo, float hi, float fallback)
{
    // NaN is tested first because std::clamp would hand it through: each comparison with it is
    // false. An infinity is simply held to lo or hi.
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

// 16.16 fixed point, truncated toward zero and held within 32 bits.
int32_t DiElementFixed(double v)
{
    if (std::isnan(v))
        return 0;
    // The clamp comes before the cast, since casting a double that does not fit an int32_t is
    // undefined. 1.5 becomes 98304; 40000 would be 2621440000 and is held at 2147483647.
    return int32_t(std::clamp(std::trunc(v * 65536.0), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// ---- The record ---------------------------------------------------------------------------

int32_t SDiElementRecord::Read(const uint8_t* b, uint64_t size, SDiElementRecord& r)
{
    // Checked before the reads at fixed offsets below, the last of which ends at byte 179. A
    // refused block leaves r untouched.
    if (!IsElementRecord(b, size, kSize, FourCC("diel")))
        return kErrInvalidFormat;
    r.imageIdentity = elkind::GetS32(b + 24);
    r.imageName = elkind::GetText(b + 28, kNameSize - 1);
    r.ixImageIdentity = elkind::GetS32(b + 60);
    r.ixImageName = elkind::GetText(b + 64, kNameSize - 1);
    r.ixImageIndex = elkind::Get32(b + 96);
    r.imageLayer = elkind::Get32(b + 136);
    r.pivotRel[0] = elkind::GetFloat(b + 140);
    r.pivotRel[1] = elkind::GetFloat(b + 144);
    r.pivotAbs[0] = elkind::GetFloat(b + 148);
    r.pivotAbs[1] = elkind::GetFloat(b + 152);
    r.opacity = elkind::GetFloat(b + 156);
    r.gamma = elkind::GetFloat(b + 160);
    r.scaling = elkind::GetFloat(b + 164);
    r.rotation = elkind::GetFloat(b + 168);
    // A single byte; bytes 172 to 174 before it are not read.
    r.opacityTest = b[175];
    r.flags = elkind::Get32(b + 176);
    return kNoErr;
}

void SDiElementRecord::Write(const SDiElementRecord& r, uint8_t (&b)[kSize])
{
    // Cleared first because the fields do not fill the record: bytes 8 to 23, 100 to 135 and 172
    // to 174 are not written below and stay zero.
    std::memset(b, 0, kSize);
    // Eight characters, without the string's terminator. Read asks for the same first four.
    std::memcpy(b, "diel0100", 8);
    elkind::Put32(b + 24, uint32_t(r.imageIdentity));
    elkind::PutText(b + 28, kNameSize, r.imageName.c_str());
    elkind::Put32(b + 60, uint32_t(r.ixImageIdentity));
    elkind::PutText(b + 64, kNameSize, r.ixImageName.c_str());
    elkind::Put32(b + 96, r.ixImageIndex);
    elkind::Put32(b + 136, r.imageLayer);
    elkind::PutFloat(b + 140, r.pivotRel[0]);
    elkind::PutFloat(b + 144, r.pivotRel[1]);
    elkind::PutFloat(b + 148, r.pivotAbs[0]);
    elkind::PutFloat(b + 152, r.pivotAbs[1]);
    elkind::PutFloat(b + 156, r.opacity);
    elkind::PutFloat(b + 160, r.gamma);
    elkind::PutFloat(b + 164, r.scaling);
    elkind::PutFloat(b + 168, r.rotation);
    b[175] = r.opacityTest;
    elkind::Put32(b + 176, r.flags);
}

// ---- Life ---------------------------------------------------------------------------------

CElRegistrar CDiElement::sregistrar(reinterpret_cast<intptr_t>(kCDiElementResType), &CDiElement::RegistryP);

CDiElement::CDiElement(const CElemCreate& creation) : CElement(creation)
{
    // The image's location starts at the middle of the creation rectangle. The edges become floats
    // before they are added, so the sum cannot overflow an int: 10 and 31 give 20.5.
    const CiRect l = creation.Location();
    location_ = C2Vector((float(l.left) + float(l.right)) * 0.5f, (float(l.top) + float(l.bottom)) * 0.5f);
}

CDiElement::~CDiElement()
{
    // Hidden while the images and the mask still exist, since they are freed right after.
    if (IsValid())
        Hide(false);
    ImResetImages();
    delete mask_;
    mask_ = nullptr;
}

// An absent image counts as valid, so an element without a picture can be valid; an image that is
// present but broken makes the whole element invalid.
bool CDiElement::IsValid() const
{
    auto valid = [](const CImage* image) { return !image || image->IsValid(); };
    return CElement::IsValid() && valid(image_) && valid(prep_) && valid(cache_) &&
           (!ixImage_ || ixImage_->Result() == kNoErr);
}

// ---- Images -------------------------------------------------------------------------------

int32_t CDiElement::SetImage(CImage* image, bool shared, bool releaseOld, bool redraw)
{
    // Setting the present image again changes nothing, not even the shared flag. Going on would
    // release the very image that is to be kept.
    if (image == image_)
        return 0;
    // The mask belongs to the old image and is deleted whatever releaseOld says, so a new mask has
    // to be set after its image.
    delete mask_;
    mask_ = nullptr;
    // Must run before the new values are stored, as it uses shared_ and fromList_ of the old image
    // and then clears them.
    ImResetImage(releaseOld);
    image_ = image;
    shared_ = shared;
    prepareNeeded_ = true;
    // This refreshes the cuts but does not fit the rectangle, which is left to ResizeAroundIm. The
    // new image stays in place even when this fails.
    const int32_t error = CalcHull();
    if (redraw && Visible() && image_)
        Invalidated_(true);
    return error;
}

template <class KeyT>
int32_t CDiElement::SetImageFromRes_(CResourceEnv& env, KeyT key, bool shared, bool privateCopy, bool releaseOld,
                                     bool redraw)
{
    CImage* image = nullptr;
    // On an error the present image stays as it was.
    if (const int32_t error = elkind::SubscribeImage(env, key, shared, privateCopy, image_, image))
        return error;
    // No error and no image also leaves the present image alone, rather than clearing it.
    return image ? SetImage(image, shared, releaseOld, redraw) : 0;
}

int32_t CDiElement::SetImage(CResourceEnv& env, int32_t identity, bool shared, bool privateCopy, bool releaseOld,
                             bool redraw)
{
    return SetImageFromRes_(env, identity, shared, privateCopy, releaseOld, redraw);
}

int32_t CDiElement::SetImage(CResourceEnv& env, const char* name, bool shared, bool privateCopy, bool releaseOld,
                             bool redraw)
{
    return SetImageFromRes_(env, name, shared, privateCopy, releaseOld, redraw);
}

int32_t CDiElement::SetImage(uint32_t index, bool releaseOld, bool redraw)
{
    // Without a list there is nothing to index, and the image shown is left alone.
    if (!ixImage_)
        return kErrUnexpectedStatus;
    uint8_t shared = 0, local = 0;
    CImage* image = ixImage_->Image(index, shared, local);
    if (image == image_)
        return 0;
    const int32_t error = SetImage(image, shared != 0, releaseOld, redraw);
    // Set after SetImage, because ImResetImage inside it clears the flag. While it is true, the
    // list owns the image and the element does not release it.
    fromList_ = image_ && image_ == image;
    return error;
}

int32_t CDiElement::SetImage(bool releaseOld, bool redraw)
{
    if (!ixImage_)
        return kErrUnexpectedStatus;
    uint8_t shared = 0, local = 0;
    CImage* image = ixImage_->Image(shared, local);
    if (image == image_)
        return 0;
    const int32_t error = SetImage(image, shared != 0, releaseOld, redraw);
    // As in the overload with an index, the mark has to follow SetImage. A null image from the
    // list leaves it false.
    fromList_ = image_ && image_ == image;
    return error;
}

int32_t CDiElement::SetIxImage(CIxImage* list, bool releaseOld)
{
    if (list == ixImage_)
        return 0;
    // The old list goes first, while ixImage_ and fromList_ still describe it. An image of the old
    // list goes too; any other image stays. The new list's image is not shown until SetImage takes
    // it from the list.
    ImResetIxImage(releaseOld);
    ixImage_ = list;
    return 0;
}

template <class KeyT>
int32_t CDiElement::SetIxImageFromRes_(CResourceEnv& env, KeyT key, uint32_t index, bool releaseOld)
{
    CIxImage* list = nullptr;
    // The present list is replaced once the new one has been made, so a failure here keeps it.
    if (const int32_t error = elkind::NewList(env, key, index, list))
        return error;
    return SetIxImage(list, releaseOld);
}

int32_t CDiElement::SetIxImage(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld)
{
    return SetIxImageFromRes_(env, identity, index, releaseOld);
}

int32_t CDiElement::SetIxImage(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld)
{
    return SetIxImageFromRes_(env, name, index, releaseOld);
}

// Lets go of the image and, with release true, gives it back according to shared_. With release
// false the image lives on and belongs to someone else.
void CDiElement::ImResetImage(bool release)
{
    // A list's image goes with the list, never with the element.
    if (image_ && release && !fromList_)
        elkind::ReleaseImage(image_, shared_);
    // The flags are cleared along with the pointer: a fromList_ left true would keep the next
    // image from being released.
    image_ = nullptr;
    shared_ = false;
    fromList_ = false;
}

void CDiElement::ImResetIxImage(bool release)
{
    if (ixImage_ && fromList_) {
        // The image shown belongs to the list that goes: the element lets it go first.
        ImResetImage(false);
    }
    // With release false the list is forgotten but not deleted, and whoever asked for that has to
    // free it.
    if (release)
        delete ixImage_;
    ixImage_ = nullptr;
}

void CDiElement::ImResetImages()
{
    delete prep_;
    prep_ = nullptr;
    delete cache_;
    cache_ = nullptr;
    // Comes before the list is deleted, so image_ does not point into a list that is gone.
    // autoDestroy_ decides about the image alone; the list is deleted either way.
    ImResetImage(autoDestroy_);
    delete ixImage_;
    ixImage_ = nullptr;
}

// The cuts depend on the alpha of the pixels, so they have to be worked out again when the pixels
// of the present image change. The result is also kept in err_. The rectangle is not fitted here.
int32_t CDiElement::ImChanged(bool redraw)
{
    const int32_t error = CalcHull();
    err_ = error;
    if (redraw && image_ && Visible())
        Invalidated_(true);
    return error;
}

int32_t CDiElement::InvalidatedIm()
{
    return image_ && Visible() ? Invalidated_(true) : 0;
}

// Each cut is the smallest distance, counted as steps in x plus steps in y, from one corner to a
// pixel that is not fully transparent. The order is top left, top right, bottom left, bottom
// right. In an image 4 wide and 3 high whose one visible pixel is (1, 0), the cuts are 1, 2, 3 and
// 4.
int32_t CDiElement::CalcHull()
{
    if (!image_) {
        // Without an image there are no corners to cut.
        std::fill(cuts_, cuts_ + 4, 0u);
        return 0;
    }
    const CiRect whole = image_->TotalArea();
    CImNavigator nav(image_, &whole);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const int64_t w = whole.Width(), h = whole.Height();
    // A fully transparent image leaves all four at 65535; ImBoundsPr then folds each side to its
    // midpoint.
    uint32_t cut[4] = {65535, 65535, 65535, 65535};
    for (int64_t y = 0; y < h; ++y) {
        const CImVector* row = nav.AtAbs(0, int32_t(y));
        for (int64_t x = 0; x < w; ++x) {
            // Alpha 0 alone counts as empty; a pixel with alpha 1 already limits the cuts.
            if (row[x].A_() == 0)
                continue;
            auto least = [](uint32_t& c, int64_t v) { c = uint32_t(std::min<int64_t>(c, v)); };
            least(cut[0], x + y);
            least(cut[1], (w - 1 - x) + y);
            least(cut[2], x + (h - 1 - y));
            least(cut[3], (w - 1 - x) + (h - 1 - y));
        }
    }
    // Copied at the end, so a navigator that could not be made leaves the earlier cuts in place.
    std::copy(cut, cut + 4, cuts_);
    return 0;
}

// ---- Settings -----------------------------------------------------------------------------

int32_t CDiElement::SetColour_(float& field, float v, float lo, float hi, bool redraw)
{
    // The field is its own fallback, so NaN ends at the comparison below as no change.
    v = DiElementClamp(v, lo, hi, field);
    if (v == field)
        return 0;
    field = v;
    prepareNeeded_ = true;
    return redraw ? Invalidated_(true) : 0;
}

// Common path of scaling, rotation and stretch, which move the outline and so need the rectangle
// fitted again. Callers remove NaN first; it would differ from any field and be stored.
int32_t CDiElement::SetTransform_(float& field, float v, bool redraw)
{
    if (v == field)
        return 0;
    field = v;
    transformChanged_ = true;
    return ResizeAroundIm(redraw);
}

// Out-of-range values are held rather than refused: an opacity of 1.7 is stored as 1 and the call
// answers as usual.
int32_t CDiElement::SetImOpacity(float v, bool redraw) { return SetColour_(opacity_, v, 0, 1, redraw); }
int32_t CDiElement::SetImGamma(float v, bool redraw) { return SetColour_(gamma_, v, 0.01f, 1.99f, redraw); }
int32_t CDiElement::SetImHueAdj(float v, bool redraw) { return SetColour_(hueAdj_, v, -1, 1, redraw); }
int32_t CDiElement::SetImSatAdj(float v, bool redraw) { return SetColour_(satAdj_, v, 0.01f, 1.99f, redraw); }

int32_t CDiElement::SetImScaling(float v, bool redraw)
{
    // The lower limit matters beyond the looks: Pr2Im_ and Affine_ divide by the scaling, so it
    // must not reach 0. The same holds for both stretches.
    return SetTransform_(scaling_, DiElementClamp(v, 0.01f, 256, scaling_), redraw);
}

int32_t CDiElement::SetImRotation(float radians, bool redraw)
{
    // A turn that is not a finite number keeps the present one.
    return SetTransform_(rotation_, std::isfinite(radians) ? radians : rotation_, redraw);
}

int32_t CDiElement::SetImRotationDeg(float degrees, bool redraw)
{
    // Degrees that are not finite stay so after the product, and SetImRotation then keeps the
    // present turn.
    return SetImRotation(degrees * kDeg2Rad, redraw);
}

int32_t CDiElement::SetImStretchX(float v, bool redraw)
{
    return SetTransform_(stretchX_, DiElementClamp(v, 0.01f, 256, stretchX_), redraw);
}

int32_t CDiElement::SetImStretchY(float v, bool redraw)
{
    return SetTransform_(stretchY_, DiElementClamp(v, 0.01f, 256, stretchY_), redraw);
}

int32_t CDiElement::SetImUseCache(bool on, bool redraw)
{
    if (on == useCache_)
        return 0;
    useCache_ = on;
    transformChanged_ = true;
    return redraw ? Invalidated_(true) : 0;
}

int32_t CDiElement::SetImLayer(uint32_t layer, bool redraw)
{
    if (layer == layer_)
        return 0;
    layer_ = layer;
    return redraw ? Invalidated_(true) : 0;
}

// The element takes the mask over: the destructor and a change of image delete it. With releaseOld
// false the caller gets the old mask back to free.
int32_t CDiElement::SetMask(CMask* mask, bool releaseOld, bool redraw)
{
    // Setting the present mask again must not free it, since the same pointer is stored below.
    if (releaseOld && mask != mask_)
        delete mask_;
    mask_ = mask;
    prepareNeeded_ = true;
    transformChanged_ = true;
    return redraw ? Invalidated(true) : 0;
}

// ---- Geometry -----------------------------------------------------------------------------

C2Vector CDiElement::ImPivLocIm() const
{
    if (!image_)
        return pivAbs_;
    const C2iVector size = image_->TotalArea().Diagonal();
    return C2Vector(float(size.x) * pivRel_.x + pivAbs_.x, float(size.y) * pivRel_.y + pivAbs_.y);
}

// From image pixels to the parent's coordinates: take the pivot off, stretch along the image's own
// axes, turn, scale, and add location_. The pivot therefore lands exactly on location_.
C2Vector CDiElement::Im2Pr_(const C2Vector& p) const
{
    const C2Vector P = ImPivLocIm();
    const float dx = (p.x - P.x) * stretchX_, dy = (p.y - P.y) * stretchY_;
    float s, c;
    // With the angle negated, the sums below turn x toward growing y: at 90 degrees a point 10
    // right of the pivot ends 10 further along y.
    CMath::sincos_(-rotation_, s, c);
    const float S = s * scaling_, C = c * scaling_;
    return C2Vector(location_.x + (dx * C + dy * S), location_.y + (dy * C - dx * S));
}

// The inverse of Im2Pr_, with the steps undone in reverse order. The stretch is divided out after
// the turn, because it applies along the image's axes and not the parent's. A change in one
// function needs the matching change in the other.
C2Vector CDiElement::Pr2Im_(const C2Vector& q) const
{
    const C2Vector P = ImPivLocIm();
    const float dx = q.x - location_.x, dy = q.y - location_.y;
    float s, c;
    CMath::sincos_(rotation_, s, c);
    const float S = s / scaling_, C = c / scaling_;
    const float ex = dx * C + dy * S, ey = dy * C - dx * S;
    return C2Vector(ex / stretchX_ + P.x, ey / stretchY_ + P.y);
}

// The mapping of Pr2Im_ as six 16.16 numbers, but starting from the element's own coordinates:
// image x is a*x + b*y + tx and image y is c*x + d*y + ty. With scaling 2, no turn and no stretch,
// a and d are 0.5, stored as 32768, and b and c are 0.
void CDiElement::Affine_(int32_t& a, int32_t& b, int32_t& c, int32_t& d, int32_t& tx, int32_t& ty) const
{
    float s, co;
    CMath::sincos_(rotation_, s, co);
    const double k = 1.0 / double(scaling_);
    const double S = double(s) * k, C = double(co) * k;
    const double g = C / stretchX_, l = S / stretchX_, h = -S / stretchY_, f = C / stretchY_;
    // The parent's origin seen from the element; adding it to location_ gives the pivot's place in
    // local coordinates.
    const C2iVector origin = Parent() ? ParentToLocal(C2iVector(0, 0)) : C2iVector(0, 0);
    const double mx = double(location_.x) + origin.x, my = double(location_.y) + origin.y;
    const C2Vector P = ImPivLocIm();
    // Products and sums in 64 bits before the values are held to 16.16.
    a = DiElementFixed(g);
    b = DiElementFixed(l);
    c = DiElementFixed(h);
    d = DiElementFixed(f);
    // The offset makes the local pivot position map to P, the pivot in the image. With a factor of
    // 0.5, a pivot place of 50 and P.x of 25, tx is 0.
    tx = DiElementFixed(double(P.x) - (g * mx + l * my));
    ty = DiElementFixed(double(P.y) - (h * mx + f * my));
}

// The box is taken around an octagon, the image with its empty corners cut off, so that
// transparent corners do not enlarge it when turned. An image of 100 by 100 with cuts of 30,
// turned by 45 degrees, needs about 99 each way instead of 141.
CRect CDiElement::ImBoundsPr() const
{
    if (!image_)
        return CRect(location_.y, location_.x, location_.y, location_.x);
    // The hull of the pixels' edges: pixel (x, y) covers x to x + 1 and y to y + 1, so the box
    // holds the whole picture whatever the scaling.
    const C2iVector size = image_->TotalArea().Diagonal();
    const float W = float(size.x), H = float(size.y);
    const float c0 = float(cuts_[0]), c1 = float(cuts_[1]), c2 = float(cuts_[2]), c3 = float(cuts_[3]);
    // Clockwise from the top side, two vertices to a side; c2 is the bottom left cut and c3 the
    // bottom right.
    C2Vector v[8] = {{c0, 0}, {W - c1, 0}, {W, c1}, {W, H - c3}, {W - c3, H}, {c2, H}, {0, H - c2}, {0, c0}};
    // The two vertices of a side that would cross meet at their midpoint.
    auto meet = [](C2Vector& p, C2Vector& q, float length) {
        if (length < 0) {
            const C2Vector m((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
            p = q = m;
        }
    };
    // Cuts longer than their side would swap its two vertices. With W 10, c0 6 and c1 8 the length
    // is -4, and the vertices at 6 and 2 both move to 4.
    meet(v[0], v[1], W - c0 - c1);
    meet(v[2], v[3], H - c1 - c3);
    meet(v[4], v[5], W - c3 - c2);
    meet(v[6], v[7], H - c2 - c0);
    float top = 65535, left = 65535, bottom = -65535, right = -65535;
    for (const C2Vector& p : v) {
        const C2Vector q = Im2Pr_(p);
        top = std::min(top, q.y);
        left = std::min(left, q.x);
        bottom = std::max(bottom, q.y);
        right = std::max(right, q.x);
    }
    return CRect(top, left, bottom, right);
}

int32_t CDiElement::RedrawMove_(const CiRect& oldPh)
{
    const CiRect now = PhLocation();
    // Overlapping places are invalidated as one rectangle. Places apart are done one by one, so
    // that a long jump does not redraw everything between them.
    if (CiRect::Intersection(oldPh, now).NotEmpty())
        return InvalidatedPr(CiRect::Union(oldPh, now), true);
    InvalidatedPr(oldPh, true);
    return InvalidatedPr(now, true);
}

// Fits the element's rectangle to the transformed image. Without an image the rectangle stays as
// it is.
int32_t CDiElement::ResizeAroundIm(bool redraw)
{
    if (!image_)
        return 0;
    // Read before SetLocation, since the old place has to be redrawn as well.
    const CiRect old = PhLocation();
    const CRect B = ImBoundsPr();
    // Held to the 32-bit range before the cast, which is undefined for larger values.
    auto whole = [](double v) { return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX))); };
    // Rounded outward so that partly covered pixels stay inside: edges at 10.3 and 20.2 become 10
    // and 21.
    const CiRect r(whole(std::floor(B.top)), whole(std::floor(B.left)), whole(std::ceil(B.bottom)),
                   whole(std::ceil(B.right)));
    SetLocation(r, false);
    return redraw ? RedrawMove_(old) : 0;
}

// With keepLocation the pivot's place stays and the picture shifts under it. Without it the
// picture stays and location_ moves to where the new pivot already lies.
int32_t CDiElement::SetImPivot(const C2Vector& relative, const C2Vector& absolute, bool keepLocation, bool redraw)
{
    // A pivot that is not a number would carry into every later position.
    if (!std::isfinite(relative.x) || !std::isfinite(relative.y) || !std::isfinite(absolute.x) ||
        !std::isfinite(absolute.y))
        return kErrInvalidParameter;
    const C2Vector oldPivot = ImPivLocIm();
    pivRel_ = relative;
    pivAbs_ = absolute;
    if (!keepLocation) {
        if (!image_)
            return 0;
        // Both points go through the new pivot, so a is location_ itself and a - b is the way from
        // the old pivot to the new one. At scaling 2 without a turn, moving the pivot from (0, 0)
        // to (10, 0) shifts location_ by 20 in x.
        const C2Vector a = Im2Pr_(ImPivLocIm()), b = Im2Pr_(oldPivot);
        location_ = C2Vector(location_.x + (a.x - b.x), location_.y + (a.y - b.y));
    }
    return ResizeAroundIm(redraw);
}

int32_t CDiElement::SetImPivotPr(const C2iVector& point, bool keepLocation, bool redraw)
{
    if (!image_)
        return 0;
    // The point is turned into image pixels with the present pivot, before SetImPivot replaces it.
    // The relative part becomes 0, so the pivot no longer follows the image's size.
    return SetImPivot(C2Vector(0, 0), Pr2Im_(C2Vector(float(point.x), float(point.y))), keepLocation, redraw);
}

int32_t CDiElement::SetImLocation(const C2Vector& location, bool redraw)
{
    if (!std::isfinite(location.x) || !std::isfinite(location.y))
        return kErrInvalidParameter;
    location_ = location;
    return ResizeAroundIm(redraw);
}

int32_t CDiElement::OffsetImLocation(const C2Vector& delta, bool redraw)
{
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y))
        return kErrInvalidParameter;
    // A whole step shifts the rectangle without fitting it again, as its size cannot change. The
    // limit keeps both casts within 32 bits. A step such as 0.5 can change the rounding of the
    // edges and takes the longer way.
    if (std::trunc(delta.x) == delta.x && std::trunc(delta.y) == delta.y && std::fabs(delta.x) < 2.0e9f &&
        std::fabs(delta.y) < 2.0e9f)
        return OffsetImLocation(C2iVector(int32_t(delta.x), int32_t(delta.y)), redraw);
    location_ = C2Vector(location_.x + delta.x, location_.y + delta.y);
    return ResizeAroundIm(true);
}

int32_t CDiElement::OffsetImLocation(const C2iVector& delta, bool)
{
    const CiRect old = PhLocation();
    OffsetLocation(delta, false);
    const CiRect now = PhLocation();
    // location_ follows the distance the rectangle really moved, not delta, so the two stay in
    // step. The difference is taken in 64 bits because two far edges could overflow 32.
    location_ = C2Vector(location_.x + float(int64_t(now.left) - old.left),
                         location_.y + float(int64_t(now.top) - old.top));
    return RedrawMove_(old);
}

bool CDiElement::TranslateLocation(const C2iVector& local, C2iVector& imagePoint) const
{
    // True without an image, with imagePoint left unset; a caller has to check for the image
    // itself.
    if (!image_)
        return true;
    const C2iVector p = LocalToParent(local);
    const C2Vector q = Pr2Im_(C2Vector(float(p.x), float(p.y)));
    // NaN becomes 0 and large values are held at 2.0e9 either way, so the cast is defined.
    // imagePoint is filled even when it lies outside the image.
    auto whole = [](float v) { return std::isnan(v) ? 0 : int32_t(std::clamp(std::trunc(double(v)), -2.0e9, 2.0e9)); };
    imagePoint = C2iVector(whole(q.x), whole(q.y));
    const C2iVector size = image_->TotalArea().Diagonal();
    return 0 <= imagePoint.x && imagePoint.x < size.x && 0 <= imagePoint.y && imagePoint.y < size.y;
}

bool CDiElement::TestOpacity(const C2iVector& local, uint8_t) const
{
    C2iVector at;
    // The image is tested here first because TranslateLocation answers true without one and would
    // leave the point unset.
    if (!image_ || !TranslateLocation(local, at))
        return false;
    CiRect whole = image_->TotalArea();
    CImNavigator nav(image_, &whole);
    // opacityTest_ is the lowest alpha that counts as a hit: at 128, a pixel of 127 misses and one
    // of 128 hits.
    if (!nav.IsValid() || nav.AtAbs(at.x, at.y)->A_() < opacityTest_)
        return false;
    if (mask_) {
        // A mask smaller than the image hides what it does not cover.
        CiRect all = mask_->TotalArea();
        // Tested before the read below, which needs a point inside the mask.
        if (at.x < all.left || at.x >= all.right || at.y < all.top || at.y >= all.bottom)
            return false;
        CSgNavigatorT<uint8_t> mnav(mask_, &all);
        if (!mnav.IsValid() || *mnav.AtAbs(at.x, at.y) < opacityTest_)
            return false;
    }
    return true;
}

// ---- Hit testing --------------------------------------------------------------------------

int32_t CDiElement::ProButton(bool& hit, const C2iVector& point, CPlatformData& event)
{
    if (const int32_t error = CElement::ProButton(hit, point, event))
        return error;
    // The alpha can turn a hit of the base class into a miss, not the reverse. A threshold of 0
    // skips the test, so transparent pixels count too.
    if (hit && opacityTest_ != 0)
        hit = TestOpacity(ParentToLocal(point));
    return 0;
}

// ---- Resources ----------------------------------------------------------------------------

int32_t CDiElement::SetupDiFromRes_(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error = elkind::ReadRecord(env, "diel", identity, name, SDiElementRecord::kSize, bytes))
        return error;
    // No record is not an error: the element keeps its present settings.
    if (bytes.empty())
        return kNoErr;
    SDiElementRecord r;
    if (const int32_t error = SDiElementRecord::Read(bytes.data(), bytes.size(), r))
        return error;
    using F = SDiElementRecord;
    auto on = [&](uint32_t bit) { return (r.flags & bit) != 0; };

    layer_ = r.imageLayer;
    auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    // Unusable pivot parts fall back to the centre and no offset, so SetImPivot does not refuse
    // them.
    SetImPivot(C2Vector(finite(r.pivotRel[0], 0.5f), finite(r.pivotRel[1], 0.5f)),
               C2Vector(finite(r.pivotAbs[0], 0), finite(r.pivotAbs[1], 0)), false, false);
    // SetImPivot may have moved location_ to hold a present image still, so it is set again from
    // the middle of the rectangle.
    const CiRect l = Location();
    location_ = C2Vector((float(l.left) + float(l.right)) * 0.5f, (float(l.top) + float(l.bottom)) * 0.5f);
    SetImOpacity(r.opacity, false);
    SetImGamma(r.gamma, false);
    SetImScaling(r.scaling, false);
    const float rotation = finite(r.rotation, 0);
    // Stored directly, without a fit of its own; the call at the end does it.
    if (rotation != rotation_) {
        rotation_ = rotation;
        transformChanged_ = true;
    }
    // The record has no stretch, so one set earlier is undone.
    stretchX_ = stretchY_ = 1;
    opacityTest_ = r.opacityTest;
    if (on(F::kUseCache) != useCache_) {
        useCache_ = on(F::kUseCache);
        transformChanged_ = true;
    }
    autoDestroy_ = on(F::kAutoDestroy);

    const elkind::SOwnRef own = elkind::OwnRef(env, "diel", identity, name);
    if (on(F::kHasImage)) {
        const elkind::SNamedRef ref = elkind::Choose(on(F::kByName), on(F::kSelf), r.imageIdentity, r.imageName, own);
        const int32_t error =
            ref.byName ? SetImage(env, ref.Name(), on(F::kImageShared), on(F::kImagePrivate), true, false)
                       : SetImage(env, ref.identity, on(F::kImageShared), on(F::kImagePrivate), true, false);
        // Leaving here keeps the settings already applied but skips the final fit.
        if (error)
            return error;
    }
    if (on(F::kHasIxImage)) {
        const elkind::SNamedRef ref =
            elkind::Choose(on(F::kByName), on(F::kSelf), r.ixImageIdentity, r.ixImageName, own);
        int32_t error = ref.byName ? SetIxImage(env, ref.Name(), r.ixImageIndex, true)
                                   : SetIxImage(env, ref.identity, r.ixImageIndex, true);
        // Two bools choose the overload that takes the list's image without an index. That image
        // replaces one loaded above.
        if (error == kNoErr && on(F::kImageFromIxImage))
            error = SetImage(true, false);
        if (error)
            return error;
    }
    // Runs last, when the image, its cuts and the whole transform are known.
    return ResizeAroundIm(false);
}

int32_t CDiElement::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    // The base class goes first because SetupDiFromRes_ reads the element's rectangle to place the
    // image.
    if (const int32_t error = CElement::SetupFromRes(env, identity, name))
        return error;
    return SetupDiFromRes_(env, identity, name);
}

int32_t CDiElement::CreateFromRes(CDiElement*& element, CResourceEnv& env, int32_t identity)
{
    return elkind::CreateFromRes(element, env, identity);
}

int32_t CDiElement::CreateFromRes(CDiElement*& element, CResourceEnv& env, const char* name)
{
    return elkind::CreateFromRes(element, env, name);
}

int32_t CDiElement::RegistryP(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    return elkind::RegistryP<CDiElement>(kCDiElementResType, parms);
}

int32_t CDiElement::FindByPathName(const char* path, CDiElement*& element) const
{
    return elkind::FindByPathName(*this, path, element);
}
