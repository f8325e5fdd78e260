/*
 * Shows an image on a canvas at a movable origin and builds such a canvas from resources.
 * CreateFromRes_ makes a hidden canvas and has SetupFromRes read its record; that sets the origin
 * and then loads the image through SetImage_, which hands it to SetImage. A change of image goes
 * through ResetImage, where shared_ decides how the old one is given back. Repaint and
 * RasterizeOnto both place the image by lending it origin_ and an unrestricted active area, and
 * restore its own settings before they return.
 */
#include "fulcrum/imaging/ImCanvas.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/imaging/Image.h"

#include <cstring>
#include <new>

// ---- The 'imca' record ----------------------------------------------------------------------

namespace {

void FlipAt(char* bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    v = ByteFlip_(v);
    std::memcpy(bytes + at, &v, 4);
}

int32_t ImCanvasField(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

} // namespace

bool SImCanvasRecord::StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    // The same swap serves all three messages because it undoes itself: file order becomes host
    // order after a read, file order again before a write and host order once more after it.
    if (msg != CSpoolMem::kSmReadEpilogue && msg != CSpoolMem::kSmWritePrologue && msg != CSpoolMem::kSmWriteEpilogue)
        return CSpoolMem::StorageP(block, msg, param);
    if (block->Size() != kSize) {
        block->SetSmResult(kErrInvalidFormat);
        return false;
    }
    char* bytes = block->Get();
    for (size_t at : {kIdentityAt, kOriginXAt, kOriginYAt, kFlagsAt})
        FlipAt(bytes, at);
    if (std::memcmp(bytes, "imca", 4) != 0 || std::memcmp(bytes + 4, "0100", 4) != 0) {
        block->SetSmResult(kErrInvalidFormat);
        return false;
    }
    return true;
}

// ---- CImCanvas ------------------------------------------------------------------------------

CImCanvas::CImCanvas(const CiRect& desktop, bool visible, EStyle style, const CImVector* background,
                     int32_t priority)
{
    Construct_(desktop, visible, style, background, priority, true, nullptr);
}

CImCanvas::~CImCanvas()
{
    // ownsImage_ decides whether the last image is released with the canvas; one it does not own
    // is only forgotten.
    ResetImage(ownsImage_);
    Destruct_();
}

void CImCanvas::ResetImage(bool release)
{
    if (image_ && release) {
        // A shared image goes back through UnsubscribeShared, as others may still use it; deleting
        // is for one held alone.
        if (shared_)
            UnsubscribeShared(image_);
        else
            delete image_;
    }
    image_ = nullptr;
    shared_ = false;
}

int32_t CImCanvas::SetImage(CImage* image, bool shared, bool releaseOld, bool repaint)
{
    // Without this test ResetImage could delete the very image about to be shown. The other
    // arguments have no effect in that case.
    if (image == image_)
        return kNoErr;
    ResetImage(releaseOld);
    image_ = image;
    shared_ = image && shared;
    if (repaint)
        return Repaint(nullptr) ? kNoErr : kErrGeneric;
    Invalidate(nullptr);
    return kNoErr;
}

int32_t CImCanvas::SetImage_(CResourceEnv& env, int32_t identity, const char* name, bool shared, bool makePrivate,
                             bool releaseOld, bool repaint)
{
    const CImCreation creation(&env, 0, 0);
    const CImResRef ref = name ? CImResRef(name, true) : CImResRef(identity, true);
    const CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CResourceEnv::kTablePriority);
    CImage* image = nullptr;
    int32_t error;
    // Sharing wins over a private copy when both are asked for. The old image stays in place until
    // loading has succeeded, so a load error leaves the canvas as it was.
    if (shared)
        error = SubscribeShared(image, creation, parms);
    else if (makePrivate)
        error = SubscribePrivate(image, creation, parms);
    else
        error = SubscribeNew(creation, image, parms);
    if (error != kNoErr)
        return error;
    return SetImage(image, shared, releaseOld, repaint);
}

int32_t CImCanvas::SetImage(CResourceEnv& env, int32_t identity, bool shared, bool makePrivate, bool releaseOld,
                            bool repaint)
{
    return SetImage_(env, identity, nullptr, shared, makePrivate, releaseOld, repaint);
}

int32_t CImCanvas::SetImage(CResourceEnv& env, const char* name, bool shared, bool makePrivate, bool releaseOld,
                            bool repaint)
{
    return SetImage_(env, 0, name ? name : "", shared, makePrivate, releaseOld, repaint);
}

int32_t CImCanvas::SetImLogicalOrigin(const C2iVector& origin, bool repaint)
{
    if (!image_) {
        origin_ = origin;
        return kNoErr;
    }
    const CiRect total = image_->TotalArea();
    const CiRect before = CiRect(total).Offset(origin_.x, origin_.y);
    const CiRect after = CiRect(total).Offset(origin.x, origin.y);
    // Stored before painting, because Repaint places the image by origin_.
    origin_ = origin;
    // Overlapping old and new areas are painted once as their union, separate ones one by one, so
    // the space between is left alone. An image 100 wide moved sideways by 10 repaints a width of
    // 110; moved by 500, it repaints two areas of 100.
    const bool overlap = !CiRect::Intersection(before, after).Empty();
    const CiRect both = CiRect::Union(before, after);
    if (repaint) {
        if (overlap)
            return Repaint(&both) ? kNoErr : kErrGeneric;
        const bool first = Repaint(&before);
        const bool second = Repaint(&after);
        return first && second ? kNoErr : kErrGeneric;
    }
    if (overlap) {
        Invalidate(&both);
    } else {
        Invalidate(&before);
        Invalidate(&after);
    }
    return kNoErr;
}

bool CImCanvas::Repaint(const CiRect* rect)
{
    if (!image_)
        return Erase(rect);
    // The image's own origin and active area are only borrowed for the blit and must be put back,
    // since the image may be shared.
    const C2iVector savedOrigin = image_->LogicalOrigin();
    const CiRect savedActive = image_->ActiveArea();
    image_->SetLogicalOrigin(origin_);
    image_->ResetActiveArea();
    const CiRect a = rect ? CiRect::Intersection(Local(), *rect) : Local();
    const CiRect b = CiRect::Intersection(a, image_->LogicalTotalArea());
    bool ok = true;
    if (!b.Empty()) {
        HDC dc = DrawingDest();
        ok = dc && image_->Blit(dc, image_->LogicalToActive(b), b);
        ReleaseDrawingDest(dc);
    }
    image_->SetLogicalOrigin(savedOrigin);
    image_->SetActiveArea(savedActive);
    if (!ok)
        return false;
    CiRect rest[4];
    // The part of a outside the image is erased: all of a when nothing overlaps, else up to four
    // rectangles around b. A failed blit has returned before this.
    const int32_t n = b.Empty() ? (a.Empty() ? 0 : (rest[0] = a, 1)) : CiRect::Difference(a, b, rest);
    for (int32_t i = 0; i < n; ++i)
        Erase(&rest[i]);
    return true;
}

int32_t CImCanvas::RasterizeOnto(CImage* dest)
{
    if (!dest)
        return kErrInvalidParameter;
    C2iVector savedOrigin;
    CiRect savedActive;
    if (image_) {
        savedOrigin = image_->LogicalOrigin();
        savedActive = image_->ActiveArea();
        image_->SetLogicalOrigin(origin_);
        image_->ResetActiveArea();
    }
    const uint32_t color = BkColor().Get();
    const CiRect r = dest->LogicalActiveArea();
    const CiRect i = image_ ? CiRect::Intersection(r, image_->LogicalTotalArea()) : CiRect();
    int32_t error = kNoErr;
    if (i.Empty()) {
        if (!dest->SetIVs(color))
            error = AE_(dest->SmResult());
    } else if (!dest->CopyIVs(image_)) {
        error = AE_(dest->SmResult());
    } else {
        const CiRect destActive = dest->ActiveArea();
        CiRect rest[4];
        const int32_t n = CiRect::Difference(r, i, rest);
        // Each uncovered rectangle becomes the active area in turn, so that SetIVs fills just that
        // part. The loop ends at the first error, and the destination's own active area is
        // restored either way.
        for (int32_t k = 0; k < n && error == kNoErr; ++k) {
            if (!dest->SetLogicalActiveArea(rest[k]) || !dest->SetIVs(color))
                error = AE_(dest->SmResult());
        }
        dest->SetActiveArea(destActive);
    }
    if (image_) {
        image_->SetLogicalOrigin(savedOrigin);
        image_->SetActiveArea(savedActive);
    }
    return error;
}

int32_t CImCanvas::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    if (const int32_t error = CCanvas::SetupFromRes(env, identity, name))
        return error;
    resIdentity_ = identity;
    resByName_ = name != nullptr;
    resName_ = name ? name : "";
    std::vector<uint8_t> bytes;
    bool notFound = false;
    // A canvas without this record is valid: it keeps what the base class set up and reports no
    // error.
    if (const int32_t error =
            ReadRecord_(env, kCImCanvasResType, identity, name, &SImCanvasRecord::StorageP, bytes, notFound))
        return notFound ? kNoErr : error;
    if (bytes.size() != SImCanvasRecord::kSize)
        return kErrInvalidFormat;
    const uint32_t flags = uint32_t(ImCanvasField(bytes, SImCanvasRecord::kFlagsAt));
    // Set before the image is loaded, so its first paint is already in the right place.
    SetImLogicalOrigin(C2iVector(ImCanvasField(bytes, SImCanvasRecord::kOriginXAt),
                                 ImCanvasField(bytes, SImCanvasRecord::kOriginYAt)),
                       true);
    ownsImage_ = (flags & SImCanvasRecord::kOwnsImage) != 0;
    if (!(flags & SImCanvasRecord::kShowsImage))
        return kNoErr;
    const bool shared = flags & SImCanvasRecord::kShared, makePrivate = flags & SImCanvasRecord::kPrivate;
    // The canvas's own identity or name comes before a name in the record, and that before the
    // record's identity. Flags 0x07 load a shared image by the record's name; 0x21 uses the
    // canvas's own identity or name.
    if (flags & SImCanvasRecord::kCanvasRef)
        return resByName_ ? SetImage(env, resName_.c_str(), shared, makePrivate, true, true)
                          : SetImage(env, resIdentity_, shared, makePrivate, true, true);
    if (flags & SImCanvasRecord::kByName) {
        // One byte more than the field, so a name filling all 32 bytes still ends in a zero.
        char imageName[33] = {};
        std::memcpy(imageName, bytes.data() + SImCanvasRecord::kNameAt, 32);
        return SetImage(env, imageName, shared, makePrivate, true, true);
    }
    return SetImage(env, ImCanvasField(bytes, SImCanvasRecord::kIdentityAt), shared, makePrivate, true, true);
}

int32_t CImCanvas::CreateFromRes_(CImCanvas*& out, CResourceEnv& env, int32_t identity, const char* name)
{
    try {
        out = new CImCanvas(CiRect(), false, WS_POPUP, nullptr, kResPriority);
    } catch (const std::bad_alloc&) {
        out = nullptr;
    }
    if (!out)
        return kErrOutOfMemory;
    // A canvas that fails to form or to load is deleted and out is null, so the caller gets a
    // canvas only with kNoErr.
    int32_t error = out->DestWindow() && out->IsValid() ? out->SetupFromRes(env, identity, name) : kErrFailedCreation;
    if (error != kNoErr) {
        delete out;
        out = nullptr;
    }
    return error;
}

int32_t CImCanvas::CreateFromRes(CImCanvas*& out, CResourceEnv& env, int32_t identity)
{
    return CreateFromRes_(out, env, identity, nullptr);
}

int32_t CImCanvas::CreateFromRes(CImCanvas*& out, CResourceEnv& env, const char* name)
{
    return CreateFromRes_(out, env, 0, name);
}
