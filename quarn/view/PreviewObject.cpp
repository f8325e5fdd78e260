/*
 * Keeps a preview's objects, materials and image element together and drives its ray-traced
 * render. The constructor hands the object and light tables to the ray tracer; edits of the object
 * table are made under a CHolder, and replacing or releasing objects restarts the render. A
 * refresh from the element only sets a flag, while the pixels come from RenderPreview, which runs
 * passes as long as renderPending stays set. During a render, rendering_ turns away nested renders
 * and keeps ReleaseObjects from removing what is being drawn.
 */
#include "quarn/view/PreviewObject.h"

#include <algorithm>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "quarn/light/Lights.h"
#include "quarn/render/PreviewRender.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/GroupMaterial.h"
#include "quarn/scene/PreviewSupport.h"

namespace {

// The previews that show themselves in an element. The refresh procedure finds its preview
// here, so that neither side dangles when the other goes first. User-interface thread only.
std::vector<CPreviewObject*>& ShownPreviews()
{
    static std::vector<CPreviewObject*> previews;
    return previews;
}

void Forget(CPreviewObject* preview)
{
    auto& previews = ShownPreviews();
    previews.erase(std::remove(previews.begin(), previews.end(), preview), previews.end());
}

} // namespace

CPreviewObject::CPreviewObject()
{
    raytraceParm_.SetTables(&objectTable_, &lightTable_, nullptr);
    raytracePreview_.SetParameters(&raytraceParm_);
}

CPreviewObject::~CPreviewObject()
{
    // Leaving the list comes first, so that a refresh can no longer find a preview that is being
    // torn down.
    Forget(this);
    DropTargetMaterial_();
    ReleaseSky_();
    ReleaseScene_();
}

// The caller must already hold objectTable_. The count includes the object itself: one with two
// childless children gives 3.
uint32_t CPreviewObject::AddTreeHeld_(C3dObject* object, bool withDescendants)
{
    // A failed add still counts the object as visited.
    AddObjectUnique(objectTable_, object, true);
    uint32_t visited = 1;
    if (withDescendants) {
        const uint32_t n = object->CountChildren(false);
        for (uint32_t i = 0; i < n; ++i)
            if (C3dObject* child = object->GetChild(i))
                visited += AddTreeHeld_(child, true);
    }
    return visited;
}

uint32_t CPreviewObject::AddObjectTree(C3dObject* object, bool withDescendants)
{
    if (!object)
        return 0;
    CHolder holder(&objectTable_, true, true);
    if (!holder.IsHeld())
        return 0;
    return AddTreeHeld_(object, withDescendants);
}

void CPreviewObject::ReplacePreviewed(const C3dObjectTable& list)
{
    CHolder holder(&objectTable_, true, true);
    if (!holder.IsHeld())
        return;
    const uint32_t used = objectTable_.Used();
    // Only the last two entries are replaced: with five in the table, 3 and 4 go and 0 to 2 stay.
    // A shorter table is emptied.
    const uint32_t dropped = used < 2 ? used : 2;
    objectTable_.Remove(used - dropped, dropped);
    for (uint32_t i = 0; i < list.Used(); ++i)
        AddObjectUnique(objectTable_, *list[i], true);
    raytracePreview_.Restart(1);
}

int32_t CPreviewObject::AttachToTarget(C3dAnimBase* material)
{
    if (!target_)
        return kNoErr;
    // The target's own material is saved once per target; saving it on each call would store the
    // previewed material as if it were the original.
    if (attachedTarget_ != target_) {
        DropTargetMaterial_();
        attachedTarget_ = target_;
        targetOwnMaterial_ = target_->Material();
        if (targetOwnMaterial_)
            targetOwnMaterial_->Reference();
    }
    target_->SetMaterial(material);
    if (target_->TypeCode() == FourCC("grou"))
        ApplyMaterialToGroupMembers(target_, material);
    return kNoErr;
}

void CPreviewObject::DropTargetMaterial_()
{
    if (targetOwnMaterial_ && targetOwnMaterial_->Unreference())
        DisposeObject(targetOwnMaterial_);
    targetOwnMaterial_ = nullptr;
    attachedTarget_ = nullptr;
}

void CPreviewObject::ReleaseObjects()
{
    // A pass under way renders these objects: a handler it dispatched leaves them.
    if (rendering_)
        return;
    CHolder holder(&objectTable_, true, true);
    if (holder.IsHeld() && objectTable_.Used() > 1)
        objectTable_.Remove(1, 1);
    // The original goes back before DropTargetMaterial_ clears both pointers and gives up the
    // reference.
    if (attachedTarget_)
        attachedTarget_->SetMaterial(targetOwnMaterial_);
    DropTargetMaterial_();
    for (C3dObject*& shape : stockShapes_) {
        if (!shape)
            continue;
        // Walking down keeps removals from shifting entries not yet visited: with three entries i
        // runs 2, 1, 0.
        for (uint32_t i = holder.IsHeld() ? objectTable_.Used() : 0; i-- > 0;)
            if (*objectTable_[i] == shape)
                objectTable_.Remove(i, 1);
        // These three members may point at the shape too, so they are cleared before it is
        // disposed of.
        if (previewed_ == shape)
            previewed_ = nullptr;
        if (target_ == shape)
            target_ = nullptr;
        if (keyLight_ == shape)
            keyLight_ = nullptr;
        shape->SetMaterial(nullptr);
        if (shape->TypeCode() == FourCC("grou"))
            ApplyMaterialToGroupMembers(shape, nullptr);
        DisposeObject(shape);
        shape = nullptr;
    }
    raytracePreview_.Restart(1);
}

void CPreviewObject::SetImageElement(CElement* element)
{
    // Forgetting first keeps the preview from being listed twice when the element changes; a null
    // element just takes it off the list.
    Forget(this);
    imageElement_ = element;
    if (!element)
        return;
    element->SetCustom(&CPreviewObject::RefreshProcedure);
    ShownPreviews().push_back(this);
}

namespace {

// The preview sky's HDRI image lights the preview: with light samples to prepare, at the lower
// quality (once); otherwise through the document's HDRI light.
void PreparePreviewHdri(C3dSky* sky)
{
    C3dHDRImage* image = sky ? sky->HdrImage : nullptr;
    if (!image)
        return;
    const bool samples = image->lightSampleCount > 0 || !image->lightDirections.empty();
    if (samples && image->TestFlags(C3dHDRImage::kRenderImage)) {
        // The hook gPrepareHdriLighting may be unset; the image then stays unprepared and is tried
        // again at the next render.
        if (!image->IsLightingPrepared(0) && gPrepareHdriLighting) {
            gPrepareHdriLighting(image);
            image->preparedWithQuality = 0;
        }
        return;
    }
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (auto* light = document ? dynamic_cast<C3dHDRILight*>(document->HdriLight()) : nullptr)
        light->SetHDRImage(image);
}

} // namespace

int32_t CPreviewObject::RenderPreview(SDeviceContext_* dc, const CiRect& target, uint32_t tickBudget)
{
    C3dRaytracePreview& preview = raytracePreview_;
    if (!preview.renderPending)
        return kNoErr;
    // The passes dispatch window messages: a handler that asks for a render meanwhile is told
    // to come back, and the pass under way goes on.
    if (rendering_)
        return kStatusCancelled;
    // The destructor clears the flag on every return below, failures included; a flag left set
    // would block later renders.
    struct SBusy {
        uint8_t& flag;
        explicit SBusy(uint8_t& f) : flag(f) { flag = 1; }
        ~SBusy() { flag = 0; }
    } busy(rendering_);

    raster_.Init(image_, 0);
    raster_.deviceContext = dc;
    raytraceParm_.raster = &raster_;
    settings_.sky = sky_;
    settings_.options = PreviewRenderFlags(documentFlags_);
    raytraceParm_.settings = &settings_;
    PreparePreviewHdri(sky_);
    if (!image_)
        return kErrOutOfMemory;
    {
        // This navigator only tests that the image can be opened, and it ends before the passes
        // start.
        CImNavigator walk(image_, nullptr, false, false);
        if (!walk.IsValid())
            return kErrOutOfMemory;
    }
    const bool oneProcessor = GetProcessorCount() <= 1;
    // A budget of 0 means no limit: the passes below run until one fails or nothing is pending.
    if (tickBudget)
        return oneProcessor ? RenderPreviewSliceST(preview, target, tickBudget)
                            : RenderPreviewSliceMT(preview, target, tickBudget);
    for (;;) {
        const int32_t result = oneProcessor ? RenderPreviewPassST(preview, target, true)
                                            : RenderPreviewPassMT(preview, target, true);
        if (result != kNoErr || !preview.renderPending)
            return result;
    }
}

int32_t CPreviewObject::RefreshProcedure(CElement* element, CElement*&, const C2iVector&, const CCFEntryParms&)
{
    // The preview is looked up by its element; an element that no listed preview shows falls
    // through to kNoErr.
    for (CPreviewObject* preview : ShownPreviews())
        if (preview->imageElement_ == element) {
            preview->refresh_ = 1;
            return kStatusHandled;
        }
    return kNoErr;
}
