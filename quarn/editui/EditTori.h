#pragma once
// CEditTori: the modal dialog "edit tori" in which the user sets the two radii of the selected
// tori. It shows one radius at a time as a whole number of 1/256 units in its numeric field,
// lets the user type it or drag it sideways over a live wire-frame preview of a torus, and on
// "ok" gives the radii to every selected torus with one undoable CTorusAction. Holding Space
// edits the ring radius instead of the tube radius; holding Caps Lock spins the preview; a
// Control-drag over the preview turns it (with Option: moves the camera nearer or farther).
//
// The preview is a private scene: a torus of its own, a camera that belongs to no database,
// and a drawing context that draws the torus's wire-frame into the "torus" element's picture
// over a copy of the preview well.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/edit/TorusRadiusEdit.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/controls/TextEdit.h"

class C3dDocument;
class C3dDraw;
class C3dObject;
class C3dTorus;
class CImage;
class CImElement;
class CTxElement;

// The camera of the preview: a view angle and film values, and a place given as a point it
// turns about (position), its orientation (yaw about y, then pitch about x) and the offset of
// the eye from that point in the camera's own axes.
struct SToriPreviewCamera {
    double viewAngle = 1.0471973419189453;
    double aspectFactor = 1.0;
    double filmScale = 1.0;
    double panX = 0.0, panY = 0.0;
    double zoomX = 1.0, zoomY = 1.0;
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    C3dVector position;
    C3dVector originOffset;

    // Camera space to world: x right, y up, z the viewing direction; the eye at its origin.
    C34Matrix ViewToWorld() const;
};

// Fills the drawing context's view from the camera for its target's size: the view matrices,
// the focal distance (from 0.8 of the view angle across the film's width), the film size and
// the pixel scales. 9 without a target.
int32_t SetUpToriPreviewView(C3dDraw& draw, const SToriPreviewCamera& camera);

// The X, Y and Z Euler angles (Rx * Ry * Rz) of the rotation in the object's main matrix.
void GetObjectEulerAngles(C3dObject& object, C3dVector& angles);

// Shows the value as its whole part when it lies within 0.001 above or below it, else with
// decimals (SetFieldNumber), and redraws the field: 0, or 1 without a field.
int32_t SetTextFieldNumber(CTextEdit* field, float value);

class CEditTori : public CUIHostCanvas {
public:
    // The keys the dialog asks about.
    enum EToriKey : int32_t { kKeySpace, kKeyCapsLock, kKeyControl, kKeyOption };
    // The drag's pixels per 1/256 unit, and the spin per heartbeat (radians).
    static constexpr double kSpinStep = 0.087;

    CEditTori(CUICmFunction* function, CResourceEnv* env);
    ~CEditTori() override;
    CEditTori(const CEditTori&) = delete;
    CEditTori& operator=(const CEditTori&) = delete;

    // Makes the dialog: 0, 13 when the canvas is not valid, 9 when memory runs out.
    static int32_t Create(CEditTori*& out, CUICmFunction* function, CResourceEnv* env);
    // The dialog made last, or null.
    static CEditTori* Current();

    // Lays out "edit tori", binds its elements, builds the preview scene and subscribes the
    // heartbeat: 0, the layout's error, 14 for a missing element, 9 when the field or a picture
    // cannot be made, 13 when the heartbeat cannot be subscribed.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;

    // The edit command's entry: sets the dialog up on first use, reads the first selected torus
    // of the document (Space mode off), shows the dialog and makes it modal. 0 or the set-up's
    // error.
    int32_t OpenForDocument(C3dDocument* document);
    // Clears the Space states and reads the first selected torus into the dialog.
    int32_t LoadRadii();
    // load: reads the first selected torus of the document into the dialog (nothing changes
    // without one). Otherwise gives the dialog's radii to every selected torus (only the radius
    // that changed since loading), keyed in animation mode, and posts one CTorusAction when a
    // torus was changed; when the action cannot be made the change is applied without undo.
    // Always 0.
    int32_t RadiiTransfer(bool load);

    // The heartbeat: Space and Caps Lock are read; a change of Space shows the other value.
    int32_t Heartbeat();
    // Redraws the preview with the dialog's radii (turned a step further while spinning): 0,
    // 9 when the picture cannot be held.
    int32_t UpdatePreview();
    // A press on the preview: with Control the preview is turned (Option: the camera moves),
    // otherwise the edited radius follows the pointer sideways.
    int32_t PreviewMouseDown();
    int32_t TrackRadiusDrag();

    // The preview scene: the camera, then a new torus in the preview table.
    int32_t BuildPreviewScene();
    int32_t SetUpPreviewCamera();
    int32_t CreatePreviewTorus();
    // Turns the preview torus to the Euler angles, keeping its scale and place.
    void ReplacePreviewTorus(const C3dVector& angles);

    // The element procedures of "torus" and of the numeric field.
    static int32_t PreviewButtonProc(CElement* element, CElement*& hit, const C2iVector& point,
                                     CPlatformData& event);
    static int32_t TextFieldMouseDownProc(CElement* element, CElement*& hit, const C2iVector& point,
                                          CPlatformData& event);
    static int32_t TextFieldTrackProc(CElement* element, const C2iVector& point);

    // ---- Hooks of the window (the tests script them) ---------------------------------------
    virtual bool KeyHeld(EToriKey key) const;
    virtual C2iVector PointerLocation() const;
    // The pointer while the button stays down; false at release.
    virtual bool TrackPointer(C2iVector& out);
    virtual void MovePointer(const C2iVector& to);
    virtual void HidePointer(bool hide);
    virtual void Beep();

    // ---- Data ------------------------------------------------------------------------------
    C3dDocument* document = nullptr;      // the document whose selection is edited, not owned
    STorusRadiusValues values;            // what the dialog shows and edits
    STorusRadiusValues initial;           // as initialised, compared when applying
    CTextEditTable textEdits;
    CTextEdit* radiusField = nullptr;     // owned by textEdits
    CImElement* backgroundElement = nullptr;
    CImElement* torusElement = nullptr;
    CImElement* sliderElement = nullptr;
    CTxElement* radiusText = nullptr;
    C3dTorus* previewTorus = nullptr;     // owned
    CImage* previewImage = nullptr;       // the "torus" element's picture, owned
    CImage* backgroundCopy = nullptr;     // the well under the preview, owned
    C3dDraw* previewDraw = nullptr;       // owned
    SToriPreviewCamera previewCamera;
    C3dObjectSpoolTable* previewTable = nullptr; // owned; holds the preview torus
    bool firstDraw = true;
    bool heartbeatSubscribed = false;
    // Shared state of the one dialog.
    static bool sSpaceMode;       // the ring radius is edited
    static bool sLastSpaceState;  // Space as the last heartbeat saw it
    static bool sSpinning;        // Caps Lock is down

    // Shows the value in the numeric field and in the element under it.
    void ShowValue(float value);

private:
    // The value typed or dragged in the mode, shown and previewed.
    void TakeTypedValue();
    void TakeDraggedValue(int32_t value);
    void ReleaseScene_();
};
