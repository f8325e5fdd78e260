#pragma once
// CPreviewObject: the small private scene of an editor preview. It keeps its own object and
// light tables, render parameters on them and a resumable ray-traced preview, the object whose
// material the editor shows (its target), and the image element that shows the preview. The
// element's custom procedure marks the preview for a refresh.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/3dDraw.h"

class C2iVector;
class C3dAnimBase;
class C3dCamera;
class C3dDocument;
class C3dMaterial;
class C3dObject;
class C3dSky;
class C3dSunLight;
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
    // sub-groups. The material the target wore before its first attachment is kept for
    // ReleaseObjects. 0, also without a target.
    int32_t AttachToTarget(C3dAnimBase* material);
    // Lets go of the objects the preview was shown with: the shown object's entry (index 1 of
    // the object table) is removed, the target gets back the material it wore before it was
    // attached, and every stock shape loses its material and is deleted (the next use builds
    // it again). A shape that was shown or targeted is then neither. Nothing while a render
    // pass runs.
    void ReleaseObjects();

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

    // ---- The preview scene: a ground, a stock shape or another previewed object, two cameras
    // and an own sky, all made once and kept until the preview goes.
    static constexpr uint32_t kStockShapeCount = 9;
    // Shape codes of the preview menu.
    static const uint32_t kStockShapeCodes[kStockShapeCount];

    // The ground (a plane at the origin, hidden unless visible, object 0 of the table) with its
    // own material (flag 0x80, Ambient 0.1965), the sphere, the sun light (first in the light
    // table) and the two cameras, the view camera current and reset. The flags start as: own
    // camera not set, own sky, the ground keeps its own material, no close-up. Then the own
    // sky is set up and used ('prns'); withSphere also shows the sphere and gives the render
    // parameters the preview's own objects (else they keep the objects they render). 9 out of
    // memory, else the first failing step's code.
    int32_t SetupScene(bool visibleGround, bool withSphere = false);
    // SetupScene, then the view camera framed for an image of the size and the preview's own
    // image made at that size and shown (a host's image set later takes its place). 9 when the
    // image cannot be made.
    int32_t SetupScene(int32_t width, int32_t height, bool visibleGround, bool withSphere = false);
    // Frames the current camera for an image of the size: the view frame computed from the
    // camera (film scale 1 meanwhile), the camera given to the render parameters, the scene's
    // ray accelerator rebuilt and the preview render prepared for the size. The size is kept:
    // later camera, object and lighting changes frame again for it. 9 when the preview render
    // cannot be prepared (C3dRaytracePreview::Prepare), 13 without a camera.
    int32_t FrameObject(int32_t width, int32_t height);
    // The own image to the size (kept when it has it already), then the current camera framed
    // and the preview render prepared for it: 16 without an own image, 9 when it cannot be
    // resized or the render cannot be prepared.
    int32_t ResizeImage(int32_t width, int32_t height);
    CImage* OwnImage() const { return ownImage_; }
    // Chooses what the preview shows: a stock shape ('psph' sphere, 'pcyl' cylinder, 'pbox'
    // cube, 'pcon' cone, 'ppyr' pyramid, 'pcir' circle, 'psqr' square, 'ptor' torus, 'pter'
    // a new random terrain; built on
    // first use and placed as the menu's pictures show them), the ground ('pgro'), a copy of
    // item with its descendants ('pcur' seen through the own camera, 'plit' through the view
    // camera; nothing changes when that copy is already shown), the ground's material ('prng')
    // or the sky ('prns': the own sky, made on first need, becomes the sky rendered; it is made
    // plain with the sun light reset, or given the document's sky settings and sun when the
    // own-sky choice is off; then it is prepared). The material of the object shown before passes to
    // the new one and to the ground unless the ground keeps its own. 9 when the tables cannot be
    // held or a shape cannot be built (the previous object is then still shown).
    int32_t SetPreviewShape(uint32_t code, C3dObject* item);
    // The torus shape ('ptor'), made once (tube 1, ring 3, fitted into 2.5 x 0.75 x 2.5, turned
    // by (-pi/2, -pi/2, 0), its origin at (0, 1.25, 0)), shown as the previewed object after the
    // ground. 0, 9 when the table cannot be held, or the creation's error.
    int32_t MakeTorusShape();
    // A copy of item with its descendants shown ('pcur', 'pact', 'plit'): out of any link (its
    // world frame kept); a tree for 'pact' three times its size and turned a quarter about Y;
    // with standardPlacement unturned at (0, 2, 0) within a 2 x 2 x 2 box, otherwise held a
    // thousandth off the ground's height 0 (not a light). A light copy also lights the scene
    // after the lights there, with the source's light bits. 26 when the copy of item is shown
    // already, 1 without a valid copy, 9 when a table cannot be held or grow, else 0.
    int32_t PreviewCopyOf(C3dObject* item, bool standardPlacement);
    // Shows the object (and its descendants): the table then holds the ground and it.
    void SetPreviewedObject(C3dObject* object, bool withDescendants);
    // The view camera back to the preview's standard view: 60 degrees (in single precision),
    // no pan, zoom 1, attribute flags 0x0e000000, a reset transform, yaw -45 degrees, placed
    // before the shown object (FitCameraToObject, tightly with a non-zero option); the seven
    // camera offsets are cleared. 0.
    int32_t ResetViewCamera(uint8_t option);
    // Rebuilds the preview around its shape. A copy of the current object ('pcur', 'pact') is
    // made again from it. Otherwise the last chosen shape is chosen again: when nothing is shown
    // and the first selected object is a tree, the spare cylinder first ('pcyl'); when still
    // nothing is shown, the spare sphere with the key light placed at it. The own sky is then
    // applied ('prns'). 0.
    int32_t ApplyPreviewShape(const C3dObject* firstSelected = nullptr);
    // Makes the own camera or the view camera current, framed again, with the sky prepared and
    // the view drawer looking through it. The own camera is set up the first time: fitted before the shown object, relative
    // to its world position, moved by the seven camera offsets and notified as changed.
    void ChooseCamera(bool own);
    // The current camera's zoom follows the close-up choice (0.5, else 1), the view is framed
    // again and the sky prepared; the render restarts.
    int32_t RefreshLighting();
    // The own sky to the preview's plain sky: defaults, flag word cleared and a black default
    // colour (with once false the defaults are applied a second time over them), no cloud
    // layers, shadow intensity 0.1. 0, also without an own sky.
    int32_t ResetPreviewSky(bool once);
    // Places the camera before the shown object: at (0, 1.3, -1.8 x the largest extent of its
    // world bounds), or at (0, 2.25, -5.596194077713) with nothing shown; its turn is kept.
    // Forced or tight, it stands back from the centre c of the bounds (c.y at least 0.1) by half
    // (tight: 0.3 x) their height over tan(half the view angle) beyond their far z side and is
    // aimed at c; with nothing shown it takes the place above. Then it is notified as changed.
    void FitCameraToObject(C3dCamera& camera, bool tight = false, bool force = false) const;
    // The key light (when there is one) to the shown object's world position (or (0, 1, 0))
    // less 1.24 in y, then 1 back along its origin's z; notified as changed.
    void PlaceViewAtObject();

    // ---- Wire-frame drawing through the preview's view drawer.
    // Draws the preview's objects as wire frames through the current camera into the preview
    // image (cleared to the drawer's background first), stores the camera in the render
    // parameters and copies the image to the device context at the rectangle (when one is
    // given). 9 when the image cannot be walked, else the view set-up's error.
    int32_t DrawScene(SDeviceContext_* dc, const CiRect& target);
    // The view camera back to its standard turn (pitch 0, yaw -45 degrees, no pan, bank or third
    // angle), placed before the shown object, the remembered camera offsets cleared; then the
    // wire frame drawn (DrawScene's answer).
    int32_t ResetView(SDeviceContext_* dc, const CiRect& target);
    // A drag in the preview from start (desktop pixels) while the button is down: Option resets
    // the view (and the rest of the drag turns nothing); Control moves the camera along its own
    // axis by 0.02 a pixel of dy and turns it by 0.01 radian a pixel of dx; Space (held) pans
    // by 0.001 a pixel; otherwise yaw and pitch change by 0.01 radian a pixel. The pointer is
    // hidden and put back at start after every step, the wire frame drawn into the rectangle;
    // the own camera's changes are remembered in its offsets. At the end the view is framed for
    // the rectangle, the sky prepared and the render restarted. A drawing's error ends it.
    int32_t TrackDrag(const C2iVector& start, SDeviceContext_* dc, const CiRect& target);

    // The key light is a light of the scene that the preview places at the shown object (a
    // light editor's light). SetupKeyLight places it (PlaceViewAtObject) and with withSky
    // prepares the sky; 0 (PrepareSky's error with withSky).
    void SetKeyLight(C3dObject* light) { keyLight_ = light; }
    C3dObject* KeyLight() const { return keyLight_; }
    int32_t SetupKeyLight(bool withSky);
    C3dDraw& Drawer() { return drawer_; }
    // True when there is a ground and it is hidden.
    bool IsGroundHidden() const;

    C3dObject* Ground() const { return ground_; }
    C3dMaterial* GroundMaterial() const { return groundMaterial_; }
    C3dObject* Previewed() const { return previewed_; }
    C3dObject* StockShape(uint32_t code) const;
    C3dCamera* CurrentCamera() const { return currentCamera_; }
    // The view frame of the render parameters (FrameObject fills it) and the framed size.
    const C3dViewgrid& Viewgrid() const { return viewGrid_; }
    int32_t FramedWidth() const { return framedWidth_; }
    int32_t FramedHeight() const { return framedHeight_; }
    C3dCamera* ViewCamera() const { return viewCamera_; }
    C3dCamera* OwnCamera() const { return ownCamera_; }
    C3dSky* OwnSky() const { return ownSky_; }
    uint32_t ShapeCode() const { return shapeCode_; }

    bool closeUp = false;            // 'pupc' (cleared by 'pnrm')
    bool ownSky = true;              // 'prns': the preview's own sky, not the document's
    bool groundOwnMaterial = true;   // 'prng': the ground keeps its own material
    bool cameraSet = false;          // the own camera has been set up
    // Added to the own camera when it is set up: position x, y, z, yaw, pitch, pan x, pan y.
    double cameraOffsets[7] = {};

    // The preview's own sky and sun light (PreviewSky.cpp). The preview owns both.
    // A new own sky (its defaults, two new cloud textures) reset for previews: no clouds, a black
    // background, the combination bits 0x1000 and 0x2000; reset runs the defaults again first.
    // The sky renders unless another was set. The creation's error; the preview then keeps
    // what was made.
    int32_t CreateSkyAndTextures(bool reset);
    // A new sun light set up for the preview (SetupSunLight): 9 when it cannot be allocated,
    // 13 when it is not valid.
    int32_t CreateSunLight();
    // The sun light's preview values, "sunlight" at the world origin, first in the light
    // table: 9 without a sun light or when the table cannot be held.
    int32_t SetupSunLight();
    // The sky's render preparation with the preview's objects and view matrix; 0 without a sky.
    int32_t PrepareSky();
    // The preview shows the document's objects with its own lights: its sun light, then every
    // document light but sun lights. With takeSky the preview's sky and sun take the document's
    // values. The first time the document has a current camera, the preview's current camera
    // takes its view. Then the key light is set up with the sky prepared (SetupKeyLight). 9 when
    // a table cannot be held.
    int32_t SyncWithDocument(C3dDocument& document, bool takeSky);
    // The previewed object at (0, 0.8, 0), fitted into a 0.4 box, unrotated; then PrepareSky.
    // 1 without a previewed object.
    int32_t ResetPreviewedObject();
    // The ground shown or hidden; the framed size is framed again.
    void SetGroundShown(bool shown);
    // After SyncWithDocument: the preview renders its own objects again, with its own sun light
    // as its only light; framed again and its sky prepared. A previewed light is the second
    // light, and the stock sphere joins the objects, the current camera before it, so that the
    // light shows its shading. With reset the own sky (made when missing) becomes the sky with
    // its flag words cleared, and the sun light is set up again but dark (no intensity, no
    // specular, a black disc). Last the key light is set up with the sky prepared
    // (SetupKeyLight). 9 when a table cannot be held, or the sphere's or sky's error.
    int32_t RebuildScene(bool reset = false);

    // ---- View placement (PreviewPlacement.cpp) ----------------------------------------------
    // The preview follows a time: with evaluate its lights and its sky are evaluated (the sky
    // prepared again when either changed), then every object of the table, trackers aimed at
    // their targets again; when anything changed the render is prepared for the image's size and
    // changed is set. 0, or 9 when the object table cannot be held.
    int32_t UpdateView(double time, bool& changed, bool evaluate);
    // A new terrain at (0, 1.25, 0), 8 x 2 x 8, shown in object slot 1 (the preview owns it
    // as its terrain shape). The height field's error, or 9 when the table cannot be held.
    int32_t BuildPreviewTerrain();

    C3dSunLight* SunLight() const { return sunLight_; }
    // The current camera has taken the document's view (the first SyncWithDocument with one).
    bool cameraFromDocument = false;

    // Restarts the progressive render after the scene changed, once its shadow cache has been
    // reset.
    void RestartRender();

private:
    uint32_t AddTreeHeld_(C3dObject* object, bool withDescendants);
    int32_t BuildStockShape_(uint32_t index);
    // FitCameraToObject before the object shown (null: nothing shown), standing back by share
    // (0.5, tight 0.3) of its height over tan(half the view angle).
    void FitCameraTo_(C3dCamera& camera, C3dObject* shown, bool tight, bool force, double share) const;
    void SetUpOwnCamera_();
    void ReleaseScene_();
    // Forgets the attached target and lets go of its kept material.
    void DropTargetMaterial_();
    // Disposes the copy of an item shown ('pcur', 'plit'), taken out of the lights first.
    void DropItemCopy_();
    void ReleaseSky_();
    // FrameObject again once a size was framed.
    void Reframe_();
    // The view drawer on the document's scene, the preview's objects and the current camera,
    // its view set up for the image's size.
    void SetUpDrawerView_();

    C3dObjectSpoolTable objectTable_;
    C3dLightSpoolTable lightTable_;
    C3dRaytraceParm raytraceParm_;
    C3dRaytracePreview raytracePreview_;
    C3dRasterParm raster_;
    C3dViewgrid viewGrid_;
    int32_t framedWidth_ = 0;
    int32_t framedHeight_ = 0;
    CImage* ownImage_ = nullptr;                  // owned: the image SetupScene makes
    SRenderSettings settings_;
    CImage* image_ = nullptr;
    C3dSky* sky_ = nullptr;
    uint32_t documentFlags_ = 0;
    uint8_t rendering_ = 0;
    C3dObject* target_ = nullptr;
    C3dObject* attachedTarget_ = nullptr;      // the target whose own material is kept
    C3dAnimBase* targetOwnMaterial_ = nullptr; // one counted reference, or none
    uint8_t refresh_ = 0;
    CElement* imageElement_ = nullptr;

    C3dObject* ground_ = nullptr;                 // owned
    C3dMaterial* groundMaterial_ = nullptr;       // one counted reference
    C3dObject* previewed_ = nullptr;
    C3dObject* stockShapes_[kStockShapeCount] = {}; // owned
    C3dCamera* viewCamera_ = nullptr;             // owned
    C3dCamera* ownCamera_ = nullptr;              // owned
    C3dCamera* currentCamera_ = nullptr;
    C3dSky* ownSky_ = nullptr;                    // owned
    C3dObject* itemCopy_ = nullptr;               // owned: the copy shown for 'pcur' / 'plit'
    C3dObject* itemSource_ = nullptr;             // what it was copied from: the current object
    uint32_t itemCode_ = 0;                       // the code it was shown with
    uint32_t shapeCode_ = 0;
    C3dSunLight* sunLight_ = nullptr;             // owned
    C3dObject* keyLight_ = nullptr;
    C3dDraw drawer_;
};

// A new terrain with a fresh grid, scaled to the size and placed at the position (unturned):
// 0, or 9 / the grid's error with out null.
int32_t MakePreviewTerrain(C3dObject*& out, const C3dVector& size, const C3dVector& position);

// Readies the preview's render for its own image: the current camera framed for the image's
// size (film scale 1 meanwhile), the camera given to the render parameters and the preview
// render prepared. 9 without a valid image, 13 without a camera, else FrameObject's code.
int32_t PrepareNanoPreview(CPreviewObject& preview);
