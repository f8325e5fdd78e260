#pragma once
// CSkyLab: what the sky lab's controls and pages work on. The sky lab window derives from it and
// adds its layout, message dispatch and preview; the operations of the sliders, the sphere
// widgets, the four pages and the value entry (SkyLabSliders.h, SkyLabSpheres.h,
// SkyLabSunMoon.h, SkyLabPages.h, SkyLabValueEntry.h) take the lab as their first argument.
//
// Besides the state this header holds the lab's small support operations: the HDRI image and its
// backup copy, the sun altitude and the HDRI y angle in degrees, starting the edit of a cloud
// layer, the HDRI image's include and exclude names, the icosahedron of the HDRI light's sample
// sphere and the copy of a rendered sky texture into a preview-kernel texture.

#include <array>
#include <cstdint>
#include <vector>

#include "fulcrum/core/Vector.h"
#include "quarn/controls/DirectionBall.h"
#include "quarn/math/3dVector.h"
#include "quarn/sky/SkySettings.h"

class CAppl;
class C3dHDRImage;
class C3dObject;
class C3dSky;
class C3dTexture;
class CElement;
class CImage;
class CIxImage;
class CMenu;
class CResourceEnv;
class CGarnetTexture;

// Pages: 1 sun and moon, 2 clouds, 3 atmosphere, 4 HDRI lighting.
constexpr int32_t kSkyLabPageCount = 4;
// The last index of each page's control list.
constexpr int32_t kSkyLabPageLastIndex[kSkyLabPageCount] = {17, 13, 16, 15};

// The four sphere widgets of the lab.
enum ESkyLabSphere : int32_t {
    kSkyLabSunSphere = 0,        // "sun light control": the sun direction
    kSkyLabCelestialSphere = 1,  // "celestial control": the star orientation
    kSkyLabHdriSphere = 2,       // "Hdri control": the HDRI direction
    kSkyLabMoonPhaseSphere = 3,  // "moon phase control": the moon phase direction
    kSkyLabSphereCount = 4,
};

// One sphere widget's drawing state: the globe geometry, normal table and two colour ramps, and
// for the moon phase sphere its alpha table and scratch image.
struct SSkyLabSphere {
    SDirectionBall globe;
    uint32_t phaseAlpha[256] = {};  // black with an alpha in the top byte
    CImage* scratch = nullptr;      // owned; made on the first moon phase drawing
};

class CSkyLab {
public:
    // appl: the application whose pointer the lab tracks and moves (null: none).
    explicit CSkyLab(CAppl* appl = nullptr);
    virtual ~CSkyLab();
    CSkyLab(const CSkyLab&) = delete;
    CSkyLab& operator=(const CSkyLab&) = delete;

    // The element of that name in the lab's tree (the root itself included); null when none.
    CElement* Find(const char* name) const;

    // ---- What the lab asks of the platform and of the rest of the program ----
    // While the button stays down: true with the pointer's position (desktop) when it moved.
    virtual bool TrackPointer(C2iVector& now);
    virtual C2iVector PointerLocation() const;
    virtual void MovePointer(const C2iVector& where);
    virtual void HidePointer(bool hide);
    // Opens the program's value pop-up over element, remembering name for the answer, with the
    // value; the notification's result.
    virtual int32_t ShowValuePopup(CElement* element, const char* name, float value);
    virtual bool ValuePopupVisible() const;
    // Closes the value pop-up, reporting its text to the lab when accept is set.
    virtual void CloseValuePopup(bool accept);
    // The resource file of the lab's menus and picture lists; none without one.
    virtual CResourceEnv* ResEnv() const { return nullptr; }
    // Picture n of the "moon image" list; null when there is none.
    virtual CImage* MoonPicture(uint32_t n) const;
    // Shows menu at the desktop point and answers the chosen item's identity, 0 for none.
    virtual int32_t TrackMenu(CMenu& menu, const C2iVector& where);

    // ---- Value controls (SkyLabValueControls.cpp) ----
    // Stores a value for the control (its user datum 0 is its index on the current page): the
    // value, or the current one plus the value when relative, clamped to the row's range, with the
    // row's side effects, then shown on the control; with apply the lab's apply step follows.
    // 26 (nothing changed) while the row's switch is off; 0 otherwise, also for an index without
    // a row. Typed values of the HDRI quality and radius are converted from their shown forms.
    int32_t SetControlValue(CElement* control, float value, bool relative, bool apply, bool typed);
    // What the value controls ask of the window; nothing here.
    virtual void ApplyWorkingSettings(bool, bool) {}
    // Keeps the one-step undo state; 0, or 9 when it cannot be made.
    virtual int32_t SaveUndoState() { return 0; }
    virtual void RedrawHdriPreview() {}
    virtual void RefreshHdriTab() {}
    // Re-convolves the lab's HDRI image with the Phong exponent.
    virtual void ConvolveHdri(float) {}
    // The document's HDRI light: its shadow softness and its shadow factor.
    virtual void SetHdriLightShadow(float, float) {}

    // ---- State ----
    CElement* root = nullptr;  // the window's element tree
    int32_t page = 1;
    // Per page (index page - 1), the control elements in the order of the value table.
    std::array<std::vector<CElement*>, kSkyLabPageCount> controls;
    SSkySettings edited{};
    // The sun's angles and the HDRI orientation's angles as shown, rounded to 0.1.
    float shownAzimuth = 0.0f;
    float shownAltitude = 0.0f;
    float shownHdri[3] = {};
    // The moon phase sphere's direction, and whether it was dragged since the angles were taken.
    double moonPhaseDirection[3] = {0.0, 0.0, -1.0};
    uint8_t moonPhaseDirectionChanged = 0;
    uint8_t celestialOn = 0;  // the night-sky section ("celestial check")
    SSkyLabSphere spheres[kSkyLabSphereCount];
    CIxImage* moonImages = nullptr;  // the "moon image" picture list; not owned
    // The cloud layers (0 upper, 1 lower): working copies of the sky's textures (not owned), an
    // editing mark and a pending reset of the layer's preview.
    C3dTexture* cloudTextures[2] = {};
    uint8_t cloudEditing[2] = {};
    uint8_t previewResetPending[2] = {};
    C3dSky* documentSky = nullptr;  // not owned
    // The working HDRI image and its backup; both owned.
    C3dHDRImage* hdri = nullptr;
    C3dHDRImage* hdriBackup = nullptr;
    // A snapshot the lab allocated, with the two textures that go with it; all owned.
    SSkySettings* heapSnapshot = nullptr;
    C3dTexture* heapTextures[2] = {};

protected:
    CAppl* appl_ = nullptr;
};

// ---- Support operations ----

// A new HDRI image with its defaults: 0; 9 (none) when memory fails; 13 (the image disposed)
// when it is not valid.
[[nodiscard]] int32_t CreateHDRImageInto(C3dHDRImage*& out);
// Makes the lab's HDRI backup when it has none and copies the lab's HDRI image into it.
int32_t SkyLabBackupHDRI(CSkyLab& lab);
// The sun's altitude in degrees: the snapshot's direction y becomes its sine and x and z are
// scaled back to a unit vector along the azimuth.
void SkyLabSetSunAltitude(CSkyLab& lab, float degrees);
// The same for the HDRI orientation's y angle.
void SkyLabSetHdriY(CSkyLab& lab, float degrees);
// Starts editing cloud layer n (0 upper, 1 lower) from the document sky's texture.
int32_t SkyLabBeginCloudLayer(int32_t layer, CSkyLab& lab);
void DeleteSkySettings(SSkySettings* snapshot);
// Deletes the lab's heap snapshot and its two textures.
void SkyLabReleaseSnapshot(CSkyLab& lab);
// The object's name, or "Background" without an object, in or into the image's name set.
bool HDRINameSetContains(const C3dHDRImage& image, const C3dObject* object);
void HDRINameSetChange(C3dHDRImage& image, const C3dObject* object, bool add);

// The twelve vertices of the unit icosahedron and its twenty triangles (vertex numbers).
struct SIcosahedron {
    static const C3dVector kVertices[12];
    static const int32_t kTriangles[20][3];
};
using CPolygonList = std::vector<std::vector<C3dVector>>;
// Clears the list and appends the 20 triangles of the unit icosahedron.
void BuildIcosahedron(CPolygonList& polygons);

// Copies w x h rendered texels of four bytes (stored column by column) into the texture,
// mirrored across: texel (w - 1 - j, i) takes source texel j x h + i, bytes in stored order.
// 16 for a missing texture or source or a size below 1.
int32_t CopyToPreviewTexture(const uint8_t* source, int32_t w, int32_t h, CGarnetTexture* texture);
