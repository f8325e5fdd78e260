#pragma once
// CPreviewObject: the small private scene of an editor preview. It keeps its own object and
// light tables, render parameters on them and a resumable ray-traced preview, the object whose
// material the editor shows (its target), and the image element that shows the preview. The
// element's custom procedure marks the preview for a refresh.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/render/RaytraceParm.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ObjectTable.h"

class C2iVector;
class C3dAnimBase;
class C3dDocument;
class C3dObject;
class C3dSky;
class C3dSunLight;
class CCFEntryParms;
class CElement;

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

    C3dObject* Target() const { return target_; }
    void SetTarget(C3dObject* target) { target_ = target; }
    uint8_t RefreshPending() const { return refresh_; }
    void SetRefreshPending(uint8_t on) { refresh_ = on; }

    C3dObjectSpoolTable& ObjectTable() { return objectTable_; }
    C3dLightSpoolTable& LightTable() { return lightTable_; }
    C3dRaytraceParm& RaytraceParm() { return raytraceParm_; }
    C3dRaytracePreview& RaytracePreview() { return raytracePreview_; }

    // The preview's own sky and sun light (PreviewSky.cpp). The preview owns both.
    // A new sky (its defaults, two new cloud textures) reset for previews: no clouds, a black
    // background, the combination bits 0x1000 and 0x2000; reset runs the defaults again first.
    // The creation's error; the preview then keeps what was made.
    int32_t CreateSkyAndTextures(bool reset);
    // A new sun light set up for the preview (SetupSunLight): 9 when it cannot be made.
    int32_t CreateSunLight();
    // The sun light's preview values, "sunlight" at the world origin, first in the light
    // table: 9 without a sun light or when the table cannot be held.
    int32_t SetupSunLight();
    // The sky's render preparation with the preview's objects and view matrix; 0 without a sky.
    int32_t PrepareSky();
    // The preview shows the document's objects with its own lights: its sun light, then every
    // document light but sun lights. With takeSky the preview's sky and sun take the document's
    // values. 9 when a table cannot be held.
    int32_t SyncWithDocument(C3dDocument& document, bool takeSky);
    // The previewed object at (0, 0.8, 0), fitted into a 0.4 box, unrotated; then PrepareSky.
    // 1 without a previewed object.
    int32_t ResetPreviewedObject();

    C3dSky* Sky() const { return sky_; }
    C3dSunLight* SunLight() const { return sunLight_; }
    C3dObject* PreviewedObject() const { return previewed_; }
    void SetPreviewedObject(C3dObject* object) { previewed_ = object; }

private:
    uint32_t AddTreeHeld_(C3dObject* object, bool withDescendants);
    void ReleaseSky_();

    C3dObjectSpoolTable objectTable_;
    C3dLightSpoolTable lightTable_;
    C3dRaytraceParm raytraceParm_;
    C3dRaytracePreview raytracePreview_;
    C3dObject* target_ = nullptr;
    uint8_t refresh_ = 0;
    CElement* imageElement_ = nullptr;
    C3dSky* sky_ = nullptr;
    C3dSunLight* sunLight_ = nullptr;
    C3dObject* previewed_ = nullptr;
};
