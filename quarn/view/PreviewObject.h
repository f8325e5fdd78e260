#pragma once
// CPreviewObject: the small private scene of an editor preview. It keeps its own object and
// light tables, render parameters on them and a resumable ray-traced preview, the object whose
// material the editor shows (its target), and the image element that shows the preview. The
// element's custom procedure marks the preview for a refresh.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"
#include "quarn/render/RaytraceParm.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ObjectTable.h"

class C2iVector;
class C3dAnimBase;
class C3dObject;
class CCFEntryParms;
class CElement;
class CImage;
class C3dSky;
struct SDeviceContext_;

class CPreviewObject : public CBaseObject {
public:
    CPreviewObject();
    ~CPreviewObject() override;
    CPreviewObject(const CPreviewObject&) = delete;
    CPreviewObject& operator=(const CPreviewObject&) = delete;

    // Adds the object (a group with its visible members first) and, with withDescendants,
    // every child the same way, through the whole subtree; objects already in the table stay
    // once. The number of objects visited (1 plus the children's counts), added or not; 0 when
    // the table cannot be held.
    uint32_t AddObjectTree(C3dObject* object, bool withDescendants);
    // Drops the table's last two entries, adds the objects of the list in order (groups with
    // their visible members first) and restarts the preview render. Nothing happens when the
    // table cannot be held.
    void ReplacePreviewed(const C3dObjectTable& list);
    // The target takes the material; a target group passes it to its visible members through
    // sub-groups. 0, also without a target.
    int32_t ApplyMaterialToTarget(C3dAnimBase* material);

    // Shows the preview in the element: installs the refresh procedure as its custom procedure.
    // A null element leaves the preview without one.
    void SetImageElement(CElement* element);
    CElement* ImageElement() const { return imageElement_; }
    // The custom procedure of the image element: marks the element's preview for a refresh and
    // answers 26 (handled); 0 for an element that shows no preview.
    static int32_t RefreshProcedure(CElement* element, CElement*& hit, const C2iVector& point,
                                    const CCFEntryParms& message);

    // The render flags of preview renders: the document's flags without bits 10 to 18 (render
    // modes, antialiasing, dither and the other per-render options); the post gamma bit stays.
    static constexpr uint32_t kDocumentOnlyFlags = 0x7FC00;
    static uint32_t PreviewRenderFlags(uint32_t documentFlags) { return documentFlags & ~kDocumentOnlyFlags; }

    // One render step of the preview into the image, copying rows to the drawing context at the
    // target's top-left. Nothing pending: 0 at once. With a tick budget one time slice (24 when
    // the budget ran out); without, interruptible passes until one yields or the picture is
    // complete. 0 complete, 24 yielded (call again later), 9 when the image cannot be walked.
    // A call made from a handler that the running pass dispatched answers 24 without rendering:
    // the pass in progress continues when the handler returns.
    int32_t RenderPreview(SDeviceContext_* dc, const CiRect& target, uint32_t tickBudget);
    // True while RenderPreview runs: a host must not free the preview, its image or its sky then.
    bool IsRendering() const { return rendering_ != 0; }

    // The picture's image and the sky of the preview scene (neither owned), and the document's
    // render flags that the preview renders follow.
    void SetImage(CImage* image) { image_ = image; }
    CImage* Image() const { return image_; }
    void SetSky(C3dSky* sky) { sky_ = sky; }
    C3dSky* Sky() const { return sky_; }
    void SetDocumentRenderFlags(uint32_t flags) { documentFlags_ = flags; }

    C3dObject* Target() const { return target_; }
    void SetTarget(C3dObject* target) { target_ = target; }
    uint8_t RefreshPending() const { return refresh_; }
    void SetRefreshPending(uint8_t on) { refresh_ = on; }

    C3dObjectSpoolTable& ObjectTable() { return objectTable_; }
    C3dLightSpoolTable& LightTable() { return lightTable_; }
    C3dRaytraceParm& RaytraceParm() { return raytraceParm_; }
    C3dRaytracePreview& RaytracePreview() { return raytracePreview_; }

private:
    uint32_t AddTreeHeld_(C3dObject* object, bool withDescendants);

    C3dObjectSpoolTable objectTable_;
    C3dLightSpoolTable lightTable_;
    C3dRaytraceParm raytraceParm_;
    C3dRaytracePreview raytracePreview_;
    C3dRasterParm raster_;
    SRenderSettings settings_;
    CImage* image_ = nullptr;
    C3dSky* sky_ = nullptr;
    uint32_t documentFlags_ = 0;
    uint8_t rendering_ = 0;
    C3dObject* target_ = nullptr;
    uint8_t refresh_ = 0;
    CElement* imageElement_ = nullptr;
};
