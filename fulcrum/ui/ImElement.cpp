/*
 * Shows an image in an element: at its own size, stretched to the element, tiled, tinted, gray or
 * blended, with optional shadow and glow masks. image_ is the source, and render_ is what gets
 * drawn: the same pointer when nothing is stretched, otherwise a resampled copy that the element
 * owns. Drawing, coverage, masks and hit tests first call ImValidateRendering and then place
 * render_ with AbsLorg_, so that call has to come first. Most setters leave at once when nothing
 * changes, and take a flag that decides whether the change is also repainted. Loading from a
 * resource runs the same setters with that flag off.
 */
#include "fulcrum/ui/ImElement.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElKindFactory.h"
#include "fulcrum/ui/ElKindImage.h"
#include "fulcrum/ui/ElKindRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

// ---- The 'imel' record ----------------------------------------------------------------------

int32_t SImElementRecord::Read(const uint8_t* b, uint32_t size, SImElementRecord& r)
{
    using namespace elkind;
    // The size has to match exactly, which is why the fixed offsets below need no checks of their
    // own. On a mismatch r is left untouched.
    if (!b || size != kSize || std::memcmp(b, "imel", 4) != 0 || std::memcmp(b + 4, "0100", 4) != 0)
        return kErrInvalidFormat;
    r.imageIdentity = GetS32(b + 24);
    r.imageName = GetText(b + 28, kNameSize);
    r.ixImageIdentity = GetS32(b + 60);
    r.ixImageName = GetText(b + 64, kNameSize);
    r.ixImageIndex = Get32(b + 96);
    r.lorg[0] = GetS32(b + 136);
    r.lorg[1] = GetS32(b + 140);
    r.lorgMap[0] = GetFloat(b + 144);
    r.lorgMap[1] = GetFloat(b + 148);
    r.imageLayer = Get32(b + 152);
    r.pieces.Read(b + 156);
    r.opacityTest = b[207];
    r.flags = Get32(b + 208);
    return kNoErr;
}

void SImElementRecord::Write(const SImElementRecord& r, uint8_t (&b)[kSize])
{
    using namespace elkind;
    // Bytes that belong to no field, such as 8 to 23 and 100 to 135, go out as zero; Read skips
    // them.
    std::memset(b, 0, kSize);
    std::memcpy(b, "imel", 4);
    std::memcpy(b + 4, "0100", 4);
    Put32(b + 24, uint32_t(r.imageIdentity));
    PutText(b + 28, kNameSize, r.imageName.c_str());
    Put32(b + 60, uint32_t(r.ixImageIdentity));
    PutText(b + 64, kNameSize, r.ixImageName.c_str());
    Put32(b + 96, r.ixImageIndex);
    Put32(b + 136, uint32_t(r.lorg[0]));
    Put32(b + 140, uint32_t(r.lorg[1]));
    PutFloat(b + 144, r.lorgMap[0]);
    PutFloat(b + 148, r.lorgMap[1]);
    Put32(b + 152, r.imageLayer);
    r.pieces.Write(b + 156);
    b[207] = r.opacityTest;
    Put32(b + 208, r.flags);
}

std::ostream& operator<<(std::ostream& out, const SImElementRecord& r)
{
    // The test value is a byte and would print as a character without the cast. std::hex stays set
    // on the stream, so std::dec has to follow the flags.
    return out << "imel{image " << r.imageIdentity << " \"" << r.imageName << "\", list " << r.ixImageIdentity
               << " \"" << r.ixImageName << "\" #" << r.ixImageIndex << ", lorg (" << r.lorg[0] << ", " << r.lorg[1]
               << ") map (" << r.lorgMap[0] << ", " << r.lorgMap[1] << ") layer " << r.imageLayer << ", " << r.pieces
               << ", test " << int(r.opacityTest) << ", flags 0x" << std::hex << r.flags << std::dec << "}";
}

// ---- Construction -------------------------------------------------------------------------

CElRegistrar CImElement::sregistrar(reinterpret_cast<intptr_t>(kCImElementResType), &CImElement::RegistryP);

CImElement::CImElement(const CElemCreate& creation) : CCoElement(creation) {}

CImElement::~CImElement()
{
    // Asks the base class check only: a bad image, mask or list must not keep a sound element from
    // being hidden.
    if (CElement::IsValid())
        Hide(false);
    // Comes before the list is deleted, because image_ may be one of the list's images.
    // autoDestroy_ decides about an image set from outside; a blank image the element made itself
    // is released either way.
    ImResetImage(autoDestroy_, true, true);
    delete ixImage_;
    ixImage_ = nullptr;
}

bool CImElement::IsValid() const
{
    // Each image is optional, so a null pointer counts as valid.
    auto valid = [](const CImage* image) { return !image || image->IsValid(); };
    return CCoElement::IsValid() && valid(image_) && valid(render_) && valid(imFx_.shadow.mask) &&
           valid(imFx_.glow.mask) &&
           (!ixImage_ || ixImage_->Result() == kNoErr);
}

bool CImElement::ImSeeThrough() const
{
    // Decides two things: whether Transparent may report the image as opaque, and, through
    // ImValidatePiece_, whether an existing mask still fits.
    return !image_ || useAlpha_ || imFx_.opacity < 1.0f || rendReverse_;
}

C2iVector CImElement::AbsLorg_() const
{
    // Without a rendered image there is no size to apply the map to, so the plain origin is the
    // answer.
    if (!image_ || !render_)
        return lorg_;
    // The map is a fraction of the rendered size, taken off the origin. With lorg_ (50, 80), map
    // (0.5, 1.0) and a 200 x 100 image the result is (50 - 100, 80 - 100) = (-50, -20). Stretching
    // the image therefore moves its corner too.
    const double w = render_->UnitsPerRow(), h = render_->TotalRows();
    return C2iVector(fcarith::sub(lorg_.x, CMath::trunc32_(w * lorgMap_.x)),
                     fcarith::sub(lorg_.y, CMath::trunc32_(h * lorgMap_.y)));
}

// ---- Images -------------------------------------------------------------------------------

int32_t CImElement::SetImage(CImage* image, bool shared, bool releaseOld, bool shadow, bool glow, bool invalidate)
{
    // Setting the image already shown changes nothing, not even its shared flag.
    if (image == image_)
        return 0;
    const bool update = invalidate && Visible();
    CiRect old;
    if (update) {
        // The old area must be measured while the old image is still in place. If that fails, the
        // old image stays.
        if (const int32_t error = ImCoverage(old, shadow, glow, kClipAuto))
            return error;
    }
    // Clears shared_, fromList_ and ownsBlank_, so callers that need one of these set must do it
    // after SetImage returns.
    ImResetImage(releaseOld, shadow, glow);
    image_ = image;
    shared_ = shared;
    // An error from here on means that only the redraw failed: the new image is already in place.
    return update ? ImUpdateAfterChange(old, shadow, glow) : 0;
}

template <class KeyT>
int32_t CImElement::SetImageFromRes_(CResourceEnv& env, KeyT key, bool shared, bool isPrivate, bool releaseOld,
                                     bool shadow, bool glow, bool invalidate)
{
    CImage* image = nullptr;
    if (const int32_t error = elkind::SubscribeImage(env, key, shared, isPrivate, image_, image))
        return error;
    // No error and no image means there is nothing to change; the current image stays.
    if (!image)
        return 0;
    const int32_t error = SetImage(image, shared, releaseOld, shadow, glow, invalidate);
    // The error code alone does not tell who holds the image, since SetImage can fail before or
    // after taking it. Only an image that was not taken is released here.
    if (image_ != image)
        elkind::ReleaseImage(image, shared);
    return error;
}

int32_t CImElement::SetImage(CResourceEnv& env, int32_t identity, bool shared, bool isPrivate, bool releaseOld,
                             bool shadow, bool glow, bool invalidate)
{
    return SetImageFromRes_(env, identity, shared, isPrivate, releaseOld, shadow, glow, invalidate);
}

int32_t CImElement::SetImage(CResourceEnv& env, const char* name, bool shared, bool isPrivate, bool releaseOld,
                             bool shadow, bool glow, bool invalidate)
{
    return SetImageFromRes_(env, name, shared, isPrivate, releaseOld, shadow, glow, invalidate);
}

int32_t CImElement::SetImage(uint32_t index, bool releaseOld, bool shadow, bool glow, bool invalidate)
{
    if (!ixImage_)
        return kErrUnexpectedStatus;
    uint8_t shared = 0, local = 0;
    CImage* image = ixImage_->Image(index, shared, local);
    if (image == image_)
        return 0;
    const int32_t error = SetImage(image, shared != 0, releaseOld, shadow, glow, invalidate);
    // SetImage has just cleared fromList_, so it is set again here, even after a redraw error, as
    // long as the list's image was taken. Without it ImResetImage could release an image that
    // belongs to the list.
    if (image_ == image && image)
        fromList_ = true;
    return error;
}

int32_t CImElement::SetImage(bool releaseOld, bool shadow, bool glow, bool invalidate)
{
    if (!ixImage_)
        return kErrUnexpectedStatus;
    const int32_t index = ixImage_->Index();
    // A list without a current index answers a negative number, which is passed on as kNone
    // instead of being cast to a huge index.
    return SetImage(index < 0 ? CIxImage::kNone : uint32_t(index), releaseOld, shadow, glow, invalidate);
}

int32_t CImElement::SetIxImage(CIxImage* list, bool releaseOld)
{
    if (list == ixImage_)
        return 0;
    // Without releaseOld the old list is only let go of: the caller must still hold it, and an
    // image of that list stays on show and needs the list alive.
    if (releaseOld) {
        // The image shown may be one of the list's: it goes with the list.
        if (fromList_)
            ImResetImage(false, true, true);
        delete ixImage_;
    }
    ixImage_ = list;
    return 0;
}

int32_t CImElement::SetIxImage(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld)
{
    CIxImage* list = nullptr;
    if (const int32_t error = elkind::NewList(env, identity, index, list))
        return error;
    return SetIxImage(list, releaseOld);
}

int32_t CImElement::SetIxImage(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld)
{
    CIxImage* list = nullptr;
    if (const int32_t error = elkind::NewList(env, name, index, list))
        return error;
    return SetIxImage(list, releaseOld);
}

void CImElement::ImResetIxImage(bool release)
{
    // Same rule as in SetIxImage: the list's image goes before the list, and without release the
    // list passes back to the caller.
    if (release) {
        if (fromList_)
            ImResetImage(false, true, true);
        delete ixImage_;
    }
    ixImage_ = nullptr;
}

void CImElement::ImResetImage(bool release, bool shadow, bool glow)
{
    // Must run while image_ is still set. ImResetRendering tells a borrowed render_ from an owned
    // copy by comparing it with image_; after image_ is cleared, a borrowed one would be deleted
    // as if it were a copy.
    ImResetRendering();
    if (shadow)
        ResetImShadow();
    if (glow)
        ResetImGlow();
    // A blank image is released even when release is false, because nobody else knows of it. An
    // image from the list is never released here; the list does that.
    if (image_ && (release || ownsBlank_) && !fromList_)
        elkind::ReleaseImage(image_, shared_);
    image_ = nullptr;
    shared_ = false;
    fromList_ = false;
    ownsBlank_ = false;
}

int32_t CImElement::ImChanged(bool shadow, bool glow, bool invalidate)
{
    if (shadow)
        ResetImShadow();
    if (glow)
        ResetImGlow();
    // For a caller that has altered the pixels of image_. Forcing matters only for a stretched
    // copy, whose size still fits but whose pixels are old; an unstretched render_ is image_
    // itself.
    if (const int32_t error = ImValidateRendering(true))
        return error;
    return invalidate && Visible() ? InvalidatedIm(shadow, glow) : 0;
}

int32_t CImElement::ImRenderingIm(CImage*& image, bool validate)
{
    image = nullptr;
    if (validate) {
        if (const int32_t error = ImValidateRendering(false))
            return error;
    }
    // The element keeps ownership. The pointer may be image_ itself or the stretched copy, and is
    // null when there is no image, or when validate is off and nothing has been rendered yet.
    image = render_;
    return 0;
}

// ---- Placement ----------------------------------------------------------------------------

int32_t CImElement::ImAbsoluteLorg(C2iVector& origin)
{
    // On an error the caller still gets the origin without the map applied.
    origin = lorg_;
    if (const int32_t error = ImValidateRendering(false))
        return error;
    origin = AbsLorg_();
    return 0;
}

int32_t CImElement::SetImLogicalOrigin(const C2iVector& origin, bool invalidate)
{
    if (origin == lorg_)
        return 0;
    if (!image_ || !invalidate) {
        lorg_ = origin;
        return 0;
    }
    // The assignment happens inside Moving, so lorg_ keeps its old value until Moving runs the
    // lambda. The masks need no new computation, as their origins are relative to the image.
    return imFx_.Moving(true, true, [&] { lorg_ = origin; });
}

int32_t CImElement::SetImLogicalOriginMap(const C2Vector& map, bool invalidate)
{
    if (map.x == lorgMap_.x && map.y == lorgMap_.y)
        return 0;
    if (!image_ || !invalidate) {
        lorgMap_ = map;
        return 0;
    }
    return imFx_.Moving(true, true, [&] { lorgMap_ = map; });
}

// ---- Appearance ---------------------------------------------------------------------------

int32_t CImElement::SetImLayer(uint32_t layer, bool invalidate)
{
    if (layer == imLayer_)
        return 0;
    imLayer_ = layer;
    return invalidate ? InvalidatedIm(false, false) : 0;
}

int32_t CImElement::SetImGray(bool on, bool invalidate)
{
    if (on == gray_)
        return 0;
    gray_ = on;
    return invalidate ? InvalidatedIm(true, false) : 0;
}

int32_t CImElement::SetImUseAlpha(bool on, bool invalidate)
{
    if (on == useAlpha_)
        return 0;
    useAlpha_ = on;
    // The masks are not dropped here: when the flag changes the answer of ImSeeThrough,
    // ImValidatePiece_ notices and computes them again.
    return invalidate ? InvalidatedIm(true, true) : 0;
}

int32_t CImElement::SetImAutoTile(bool on, bool invalidate)
{
    if (on == autoTile_)
        return 0;
    // Tiling changes the covered area: tiled, the image fills the whole location and the masks do
    // not count; untiled, it is the image's rectangle joined with the masks.
    auto change = [&] {
        autoTile_ = on;
        ResetImShadow();
        ResetImGlow();
    };
    if (!invalidate) {
        change();
        return 0;
    }
    return imFx_.Moving(true, true, change);
}

int32_t CImElement::SetImAutoTint(bool on, bool invalidate)
{
    if (on == autoTint_)
        return 0;
    autoTint_ = on;
    return invalidate && Visible() ? InvalidatedIm(false, false) : 0;
}

int32_t CImElement::SetFit_(bool& fit, bool on, bool invalidate)
{
    if (on == fit)
        return 0;
    // Masks and stretched copy were made for the old size, so all go and are built again on next
    // use. fit refers to fitH_ or fitV_, so the lambda changes the member itself.
    auto change = [&] {
        fit = on;
        ResetImShadow();
        ResetImGlow();
        ImResetRendering();
    };
    if (!invalidate) {
        change();
        return 0;
    }
    return imFx_.Moving(true, true, change);
}

int32_t CImElement::SetImFitH(bool on, bool invalidate)
{
    return SetFit_(fitH_, on, invalidate);
}

int32_t CImElement::SetImFitV(bool on, bool invalidate)
{
    return SetFit_(fitV_, on, invalidate);
}

int32_t CImElement::SetImRendReverse(bool on, bool invalidate)
{
    rendReverse_ = on;
    return invalidate ? InvalidatedIm(false, false) : 0;
}

// ---- Coverage and redraw ------------------------------------------------------------------

int32_t CImElement::ImCoverage(CiRect& area, bool shadow, bool glow, EClipType clip)
{
    // Without an image the area is empty and the call still succeeds.
    area = CiRect();
    if (!image_)
        return 0;
    if (const int32_t error = ImValidateRendering(false))
        return error;
    // Tiles fill the location whatever the image's origin and size, so neither AbsLorg_ nor the
    // masks play a part.
    if (autoTile_) {
        area = imFx_.Clip(LocalLocation(), clip, false, false);
        return 0;
    }
    const C2iVector abs = AbsLorg_();
    area = render_ ? render_->TotalArea().Offset(abs) : CiRect();
    if (!imFx_.JoinMasks(area, shadow, glow, abs))
        return 0;
    area = imFx_.Clip(area, clip, shadow, glow);
    return 0;
}

// ---- Resources ----------------------------------------------------------------------------

int32_t CImElement::SetupImFromRes_(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error = elkind::ReadRecord(env, "imel", identity, name, SImElementRecord::kSize, bytes))
        return error;
    // An element without this record is no error; it keeps the settings it has.
    if (bytes.empty())
        return kNoErr;
    SImElementRecord r;
    if (const int32_t error = SImElementRecord::Read(bytes.data(), uint32_t(bytes.size()), r))
        return error;
    using F = SImElementRecord;
    auto on = [&](uint32_t bit) { return (r.flags & bit) != 0; };

    // Nothing is invalidated while loading: the element is only partly set up until the last
    // setter has run.
    SetImLogicalOrigin(C2iVector(r.lorg[0], r.lorg[1]), false);
    SetImLogicalOriginMap(C2Vector(r.lorgMap[0], r.lorgMap[1]), false);
    SetImLayer(r.imageLayer, false);
    imFx_.Setup(r.pieces, on(F::kHasShadow), on(F::kShadowOnPhysical), on(F::kHasGlow), on(F::kGlowOnPhysical),
                on(F::kGlowUseFill), on(F::kGlowAuto));
    SetImUseAlpha(on(F::kUseAlpha), false);
    SetImAutoDestroy(on(F::kAutoDestroy));
    SetImOpacityTest(r.opacityTest);
    SetImAutoTile(on(F::kAutoTile), false);
    SetImAutoTint(on(F::kAutoTint), false);
    // Fitting stays off until the end. While it is on, the rendered image takes the element's
    // size, and resizing the element around the image would no longer follow the image's own size.
    SetImFitH(false, false);
    SetImFitV(false, false);

    const elkind::SOwnRef own = elkind::OwnRef(env, "imel", identity, name);
    int32_t error = kNoErr;
    if (on(F::kHasImage)) {
        const elkind::SNamedRef ref =
            elkind::Choose(on(F::kImageByName), on(F::kImageSelf), r.imageIdentity, r.imageName, own);
        error = ref.byName ? SetImage(env, ref.Name(), on(F::kImageShared), on(F::kImagePrivate), true, true, true,
                                      false)
                           : SetImage(env, ref.identity, on(F::kImageShared), on(F::kImagePrivate), true, true, true,
                                      false);
    }
    if (error == kNoErr && on(F::kHasIxImage)) {
        const elkind::SNamedRef ref =
            elkind::Choose(on(F::kIxImageByName), on(F::kIxImageSelf), r.ixImageIdentity, r.ixImageName, own);
        error = ref.byName ? SetIxImage(env, ref.Name(), r.ixImageIndex, true)
                           : SetIxImage(env, ref.identity, r.ixImageIndex, true);
        // An image picked from the list replaces the one loaded above, which is released.
        if (error == kNoErr && on(F::kImageFromIxImage))
            error = SetImage(true, true, true, false);
    }
    // Only a fallback: made when neither the image nor the list above supplied one. It takes the
    // size of the location, or 0 x 0 when that is empty.
    if (error == kNoErr && !image_ && on(F::kBlankImage)) {
        const CiRect l = LocalLocation();
        CImage* blank = nullptr;
        error = l.Empty() ? NewImage_(0, 0, C2iVector(0, 0), blank)
                          : NewImage_(uint32_t(l.Width()), uint32_t(l.Height()), C2iVector(0, 0), blank);
        if (error == kNoErr && !useAlpha_ && !blank->SetIVs(0xFF000000u)) {
            // The error is read from the image, so this comes before the delete.
            error = ImageError_(blank);
            delete blank;
            blank = nullptr;
        }
        if (error == kNoErr) {
            error = SetImage(blank, false, true, true, true, false);
            // SetImage clears ownsBlank_, hence the flag is set afterwards. An image that was not
            // taken has no other owner and is deleted.
            if (image_ == blank)
                ownsBlank_ = true;
            else
                delete blank;
        }
    }
    int32_t result = error;
    if (error == kNoErr && on(F::kResize))
        result = ResizeAroundIm(on(F::kResizeDeltas), true, false, C2iVector(0, 0), C2iVector(0, 0));
    // Runs after errors too, so that a failed image or resize does not lose the record's fit
    // settings.
    SetImFitH(on(F::kFitH), false);
    SetImFitV(on(F::kFitV), false);
    return result;
}

int32_t CImElement::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    // The base part goes first, because the blank image takes its size from the element's
    // location.
    if (const int32_t error = CCoElement::SetupFromRes(env, identity, name))
        return error;
    return SetupImFromRes_(env, identity, name);
}

int32_t CImElement::CreateFromRes(CImElement*& element, CResourceEnv& env, int32_t identity)
{
    return elkind::CreateFromRes(element, env, identity);
}

int32_t CImElement::CreateFromRes(CImElement*& element, CResourceEnv& env, const char* name)
{
    return elkind::CreateFromRes(element, env, name);
}

int32_t CImElement::RegistryP(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    return elkind::RegistryP<CImElement>(kCImElementResType, parms);
}

int32_t CImElement::FindByPathName(const char* path, CImElement*& element) const
{
    return elkind::FindByPathName(*this, path, element);
}

// ---- Rendered image and masks -------------------------------------------------------------

void CImElement::ImResetRendering()
{
    // Only a stretched copy is the element's own; a render_ equal to image_ is borrowed.
    if (render_ != image_)
        delete render_;
    render_ = nullptr;
}

int32_t CImElement::ImValidateRendering(bool force)
{
    // No image counts as success with a null render_, so callers have to check render_ as well as
    // the result.
    if (!image_) {
        ImResetRendering();
        return 0;
    }
    if (!ImFit()) {
        if (render_ != image_)
            ImResetRendering();
        render_ = image_;
        return 0;
    }
    const CiRect l = LocalLocation();
    // Each fitted direction takes the element's size, the other keeps the image's. For a 300 x 40
    // location and a 100 x 80 image, fitting horizontally alone gives 300 x 80. The max keeps a
    // negative size from turning into a huge unsigned one.
    const uint32_t width = fitH_ ? uint32_t(std::max(0, l.Width())) : image_->UnitsPerRow();
    const uint32_t height = fitV_ ? uint32_t(std::max(0, l.Height())) : image_->TotalRows();
    // The whole image is resampled, whatever its active area.
    const CiRect active = image_->ActiveArea();
    image_->ResetActiveArea();
    // Puts the source's active area back on every way out below, the failing ones included.
    struct Restore {
        CImage* image;
        CiRect area;
        ~Restore() { image->SetActiveArea(area); }
    } restore{image_, active};

    // A borrowed pointer must not pass for a copy: with a matching size, a forced call would
    // resample the image onto itself.
    if (render_ == image_)
        render_ = nullptr;
    if (render_) {
        // A copy of the right size is kept as it is. This is also how a resized element gets a new
        // copy: the size no longer matches on the next call.
        if (render_->UnitsPerRow() == width && render_->TotalRows() == height) {
            if (force) {
                render_->ResetActiveArea();
                if (!render_->Resample(image_, CImage::kFilterBilinear))
                    return kErrVirtualMemory;
            }
            return 0;
        }
        ImResetRendering();
    }
    CImage* copy = nullptr;
    if (const int32_t error = NewImage_(width, height, C2iVector(0, 0), copy))
        return error;
    if (!copy->Resample(image_, CImage::kFilterBilinear)) {
        delete copy;
        return kErrVirtualMemory;
    }
    render_ = copy;
    return 0;
}

int32_t CImElement::ImComputePiece_(CElEffects::SPiece& piece)
{
    CImage*& mask = piece.mask;
    CShadowData& data = piece.data;
    // The old mask goes first, so a failure leaves no mask rather than one that no longer fits.
    delete mask;
    mask = nullptr;
    if (const int32_t error = ImValidateRendering(false))
        return error;
    if (!piece.has || !render_ || render_->TotalArea().Empty())
        return 0;
    data.SetStyle(CShadowData::kShadowCompressed);
    // Also serves as a record of how the mask was made; ImValidatePiece_ compares it with the
    // current state.
    data.SetNoAlphaOpt(ImSeeThrough());
    data.SetBounds(CiRect());
    data.SetNormalize(false);
    const C2iVector abs = AbsLorg_();
    {
        // The block ends the saver's life before the mask is moved: render_ stands at its place in
        // the element only while the mask is made, then gets its own origin back.
        CImStSaver placed(render_, abs, true);
        CImCreation creation(HostScratchSpool(), 0, 0);
        CImParms parms;
        mask = render_->MakeShadow(creation, parms, data);
    }
    if (!mask)
        return kErrFailedCreation;
    // Relative to the image, so that the mask follows it.
    const C2iVector at = mask->LogicalOrigin();
    // With the image at (10, 20) and the mask at (7, 17), (-3, -3) is stored. If the image moves
    // to (50, 20), the same mask belongs at (47, 17).
    mask->SetLogicalOrigin(C2iVector(fcarith::sub(at.x, abs.x), fcarith::sub(at.y, abs.y)));
    return 0;
}

int32_t CImElement::ImValidatePiece_(CElEffects::SPiece& piece)
{
    if (!piece.has)
        return 0;
    // For example, an opacity going from 1 to 0.5 on a plain image turns ImSeeThrough true, and
    // the mask is made anew.
    if (piece.mask && piece.data.NoAlphaOpt() == ImSeeThrough())
        return 0;
    return ImComputePiece_(piece);
}

int32_t CImElement::ImComputeShadow()
{
    return ImComputePiece_(imFx_.shadow);
}

int32_t CImElement::ImComputeGlow()
{
    return ImComputePiece_(imFx_.glow);
}

int32_t CImElement::ImValidateShadow()
{
    return ImValidatePiece_(imFx_.shadow);
}

int32_t CImElement::ImValidateGlow()
{
    return ImValidatePiece_(imFx_.glow);
}

int32_t CImElement::LocationChanging(const CiRect& location)
{
    const CiRect now = Location();
    // Location() still answers the old location here. A mere move keeps the masks; a new size in a
    // fitted direction changes the image's outline. The stretched copy is replaced later, in
    // ImValidateRendering.
    if ((fitH_ && location.Width() != now.Width()) || (fitV_ && location.Height() != now.Height())) {
        ResetImShadow();
        ResetImGlow();
    }
    return CCoElement::LocationChanging(location);
}

// ---- Drawing ------------------------------------------------------------------------------

int32_t CImElement::Render(uint32_t layer, CImage* target)
{
    if (const int32_t result = Render_(layer, target))
        return result;
    if (const int32_t result = CoRendering(layer, target))
        return result;
    // The image comes last, over what the two calls above drew in the same layer. The first
    // nonzero result ends the drawing.
    return ImRendering(layer, target);
}

int32_t CImElement::CImEffects::PrepareMask(const CiRect& area, bool& skip)
{
    CiRect opaque;
    e_.Transparent(opaque);
    // A mask wholly behind the element's opaque part would not show, so it is skipped, and the
    // image is validated only when the mask will be drawn.
    skip = opaque.NotEmpty() && opaque.Encloses(area);
    return skip ? 0 : e_.ImValidateRendering(false);
}

int32_t CImElement::DrawImage_(CImage* target, uint32_t w)
{
    const CiRect area = CiRect::Intersection(LocalLocation(), target->LogicalActiveArea());
    if (area.Empty())
        return 0;
    if (const int32_t error = ImValidateRendering(false))
        return error;
    if (!render_)
        return 0;
    // Both savers undo their change at the end of the function. That matters for render_, which
    // may be image_ itself and shared with others.
    CImAcSaver narrowed(target, area);
    CImStSaver placed(render_, AbsLorg_(), true);
    const CImVector tint = FillColor();
    bool done;
    CImage* written = target;
    // The order sets which option wins: gray before reverse, reverse before tiling, tiling before
    // the plain alpha and tint cases. A gray image is thus drawn without tint.
    if (gray_ && useAlpha_) {
        done = target->BlendScaledAlphaIVsGray(w, render_);
    } else if (gray_) {
        done = target->BlendIVsGray(w, render_);
    } else if (rendReverse_) {
        // Here the copy runs the other way, from the target into render_, so an error has to be
        // read from render_ instead of the target.
        written = render_;
        done = render_->CopyIVs(target);
    } else if (autoTile_) {
        done = target->BlendTiledIVs(w, render_, autoTint_ ? &tint : nullptr, useAlpha_);
    } else if (useAlpha_ && autoTint_) {
        done = target->BlendTintedScaledAlphaIVs(w, render_, tint);
    } else if (useAlpha_) {
        done = target->BlendScaledAlphaIVs(w, render_);
    } else if (autoTint_) {
        done = target->BlendTintedIVs(w, render_, tint);
    } else {
        done = target->BlendIVs(w, render_);
    }
    return done ? 0 : ImageError_(written);
}

int32_t CImElement::ImRendering(uint32_t layer, CImage* target)
{
    const uint32_t w = Weight(imFx_.opacity);
    // A zero weight leaves out the shadow and glow as well as the image.
    if (!image_ || w == 0 || !target)
        return 0;
    // Called for every layer, while the image itself is drawn in imLayer_ alone.
    if (const int32_t error = imFx_.Draw(layer, target, w))
        return error;
    if (layer == imLayer_)
        return DrawImage_(target, w);
    return 0;
}

// ---- Transparency, direct blit and hit test -----------------------------------------------

bool CImElement::Transparent(CiRect& opaque)
{
    opaque = CiRect();
    if (ImTranspDisabled())
        return true;
    if (!CCoElement::Transparent(opaque))
        return false;
    // When the base already reports the whole location as opaque, the image can add nothing.
    // Otherwise its coverage, without masks and clipped to the location, replaces the base's area;
    // if it can't be found, nothing is reported as opaque.
    if (Visible() && !ImSeeThrough() && !(opaque == LocalLocation())) {
        CiRect covered;
        opaque = ImCoverage(covered, false, false, kClipLocation) == 0 ? covered : CiRect();
    }
    return true;
}

int32_t CImElement::DirectBlitImage(CImage*& image, C2iVector& origin, CiRect& area)
{
    image = nullptr;
    // A tiled, tinted or reversed image can't be shown by copying render_ once. This is an error,
    // unlike the null image with result 0 below, which means there is nothing to blit.
    if (autoTile_ || autoTint_ || rendReverse_)
        return kErrUnexpectedStatus;
    if (!image_)
        return 0;
    if (const int32_t error = ImCoverage(area, false, false, kClipLocation))
        return error;
    if (area.Empty())
        return 0;
    // Read after ImCoverage, which has brought render_ up to date. The image handed out stays the
    // element's.
    origin = AbsLorg_();
    image = render_;
    return 0;
}

bool CImElement::TestOpacity(const C2iVector& point, uint8_t threshold)
{
    C2iVector p = point;
    if (autoTile_ && ImValidateRendering(false) == 0 && render_) {
        const int64_t w = render_->UnitsPerRow(), h = render_->TotalRows();
        if (w == 0 || h == 0)
            return false;
        // The remainder of a negative number is negative in C++, so n is added before the second
        // one. With a 32 wide tile, origin 10 and point 5: -5 % 32 = -5, plus 32 is 27, so column
        // 27. The subtraction is done in 64 bits to avoid overflow.
        auto wrap = [](int64_t v, int64_t n) { return int32_t(((v % n) + n) % n); };
        p = C2iVector(wrap(int64_t(point.x) - lorg_.x, w), wrap(int64_t(point.y) - lorg_.y, h));
    }
    return InternalTestOpacity(p, threshold);
}

bool CImElement::InternalTestOpacity(const C2iVector& point, uint8_t threshold)
{
    if (!image_ || !LocalLocation().InOpenR(point))
        return false;
    CiRect reference;
    const bool rendered = ImValidateRendering(false) == 0 && render_;
    if (autoTile_) {
        reference = LocalLocation();
    } else if (rendered) {
        // When neither this case nor tiling applies, reference stays empty.
        const C2iVector abs = AbsLorg_();
        reference = CiRect(abs.y, abs.x, fcarith::add(abs.y, int32_t(render_->TotalRows())),
                           fcarith::add(abs.x, int32_t(render_->UnitsPerRow())));
    }
    if (!reference.InOpenR(point))
        return false;
    // Without alpha every point inside the image counts as a hit, whatever the threshold.
    if (!useAlpha_)
        return true;
    if (!rendered)
        return false;
    // From element coordinates to a pixel of the image: with the image at (10, 20), the point (13,
    // 25) is pixel (3, 5).
    const C2iVector at(fcarith::sub(point.x, reference.left), fcarith::sub(point.y, reference.top));
    const CiRect whole = render_->TotalArea();
    if (!whole.InOpenR(at))
        return false;
    // Spans the total area, so that a narrowed active area does not hide pixels from the test.
    CImNavigator nav(render_, &whole);
    if (!nav.IsValid())
        return false;
    return nav.AtAbs(at.x, at.y)->A_() >= threshold;
}

int32_t CImElement::ProButton(bool& hit, const C2iVector& point, CPlatformData& event)
{
    if (const int32_t error = CElement::ProButton(hit, point, event))
        return error;
    // The test can only turn a hit into a miss, and a threshold of 0 switches it off. The point
    // arrives in the parent's coordinates and is converted first.
    if (hit && opacityTest_ != 0)
        hit = TestOpacity(ParentToLocal(point), opacityTest_);
    return 0;
}
