#pragma once
// The deep texture editor: the share of it that plays the edited texture's animation in one of
// its previews. The window, its panels and the preview rendering are the editor's hooks.

#include <cstdint>

#include "quarn/material/3dTexture.h"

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

    C3dTexture* texture = nullptr;        // the edited texture, not owned
    C3dTexture* source = nullptr;         // the animated object whose texture is edited, or none
    w3dCAnimManager* animation = nullptr;  // the document's clock
    uint8_t redrawFlag = 0;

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
};
