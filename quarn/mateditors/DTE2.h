#pragma once
// The deep texture editor: the share of it that opens it on a texture, plays the edited
// texture's animation in one of its previews, hands its texture to the preset library and to
// materials. The window, its panels and the preview rendering are the editor's hooks.

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "quarn/material/3dTexture.h"

class C3dMaterial;
class C3dObject;
class CImElement;
class w3dCAnimManager;

class CDTE2 {
public:
    virtual ~CDTE2() = default;

    // Evaluation attempts at the saved time when the playback restores it; an evaluation that
    // keeps failing would otherwise hold the editor for good.
    static constexpr int32_t kRestoreAttempts = 8;

    // Plays the source's texture animation from its earliest key in preview index until the
    // time passes the latest key, the play mode ends the run, an evaluation fails or the mouse
    // button is pressed; then puts the document time and the edited description back. 0.
    int32_t PlayAnimationPreview(int32_t index);

    // Press of "add texture": after a pause of 2 ticks the element's opacity toggles (exactly 1.0
    // becomes 0, else 1.0), the texture preset library is set up (its error is answered) and
    // opened modally to store the editor's texture as a preset, tagged "dte", answering into the
    // result slot (cleared first). 0.
    int32_t OnAddTexture();

    // Opens the editor on edited (null: a new texture): the window is placed on the second
    // monitor when the preference asks for it and set up (its error answered), edited is
    // remembered as the source and copied, with its components, into the working texture (or
    // the working texture takes the defaults); then refreshed, prepared and shown, modeless on
    // a second monitor, else modal. 16 without a working texture.
    int32_t EditTexture(C3dTexture* edited);

    // Draws the transfer curve of the selected component (its filter, or the output filter for
    // selection 3) into the curve picture: the picture cleared to 0, then for each column i of
    // W the filtered value t of (1 - sin(12.48 i / W)) / 2, joined by lines in 0x0000FFC4 to
    // (i, H - floor(0.95 floor(H t)) - 2) from (0, H - 1), clipped to the picture's inner
    // rectangle; the column fraction is the evaluation's context input A meanwhile. With
    // redraw the element is invalidated. 0; 9 when the picture cannot be walked; 16 without a
    // texture or picture, or for a selection outside 0..3.
    int32_t DrawCurvePreview(bool redraw);

    C3dTexture* texture = nullptr;        // the edited texture, not owned
    C3dTexture* source = nullptr;         // the animated object whose texture is edited, or none
    w3dCAnimManager* animation = nullptr;  // the document's clock
    uint8_t redrawFlag = 0;
    // The component whose curve the curve picture shows: 0-2, or 3 for their combination.
    int32_t selection = 0;
    int32_t resultSlot = 0;  // what the preset library answers after "add texture"

protected:
    virtual void WaitMouseUp() {}
    virtual void FlushEvents() {}
    virtual bool MouseDown() { return false; }
    virtual void InvalidatePreview(int32_t) {}
    // Renders one step of the preview; true when the preview is complete.
    virtual bool RenderPreviewStep(int32_t) { return true; }
    virtual void RedrawPreview(int32_t, uint8_t) {}
    // Shown when the source cannot be evaluated at the restored time.
    virtual void ReportRestoreFailure(int32_t) {}
    // The element whose picture shows the transfer curve ("filter preview"), or null.
    virtual CImElement* CurvePictureElement() { return nullptr; }
    // The editor's element "add texture", or null.
    virtual CImElement* AddTextureElement() { return nullptr; }
    virtual void DelayTicks(uint32_t ticks);
    // The texture preset library: set-up (0 or an error), then opened modally, placed, for
    // adding texture as a preset with the tag and the result slot.
    virtual int32_t SetupPresetLibrary() { return 0; }
    virtual void OpenPresetLibraryForAdding(C3dTexture* texture, const char* tag, int32_t* result)
    {
        (void)texture, (void)tag, (void)result;
    }
    // The window: whether the preference puts it on a second monitor (and one is there), its
    // set-up, its refresh after the texture changed, and showing it.
    virtual bool OnSecondMonitor() const { return false; }
    virtual int32_t SetupWindow() { return 0; }
    virtual void RefreshEditor() {}
    virtual void ShowEditor(bool modal) { (void)modal; }

public:
    // Hooks of the editor's hand-over of its texture to materials: the material undo action
    // records an object, the time palette hears that keys were added, and the document window's
    // current material (null when none).
    virtual void RecordMaterialUndo(C3dObject* object) { (void)object; }
    virtual void NotifyKeysAdded() {}
    virtual C3dMaterial* CurrentMaterial() const { return nullptr; }
    // The texture preset library for the editor: opened modally to pick for its texture, or its
    // pop-up picker at the point copying the picked preset (components and resource id
    // included) into texture (0 or 9; picked tells whether one was). Command and Shift.
    virtual void OpenTexturePresetLibrary() {}
    virtual int32_t PickTexturePreset(const C2iVector& point, C3dTexture& into, bool& picked)
    {
        (void)point, (void)into;
        picked = false;
        return 0;
    }
    virtual bool CommandHeld() const { return false; }
    virtual bool ShiftHeld() const { return false; }
    // Redraws the editor after its texture changed.
    void Refresh() { RefreshEditor(); }
};
