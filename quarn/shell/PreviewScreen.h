#pragma once
// CPreviewScreen: the interactive OpenGL preview of the scene, a plain pop-up window laid over
// the document window's working view. It draws nothing by itself: the preview kernel's one
// context is made on it, the document window draws each frame through that context, clicks and
// keys go to the document window, and a repaint has the document window draw its views again.
// Its destruction releases the kernel context and the objects' shared kernel geometries.
//
// The program makes it once at start-up; one pointer (CPreviewScreen::sScreen) reaches it.

#include <cstdint>

#include "fulcrum/appl/Canvas.h"
#include "quarn/view/PreviewScreen.h"

class CPreviewScreen : public CCanvas, public CPreviewScreenFrame {
public:
    // A pop-up window that clips its siblings and children, as OpenGL needs.
    static constexpr EStyle kStyle = 0x86000000;

    // The program's preview window, or null.
    static CPreviewScreen* sScreen;

    // Hidden, with an empty rectangle, without a kernel context yet.
    CPreviewScreen();
    // Releases the kernel, leaves the heartbeat chain and forgets the program's pointer.
    ~CPreviewScreen() override;

    // Shows the native window; true.
    virtual bool ShowNative();

    // A click goes to the document window's working view (in its root coordinates) while no
    // dialog above it is modal; otherwise a beep and 0.
    int32_t HandleButtonDown(CPlatformData& data) override;
    // While the window is shown, the document window's answer to the key; else 0.
    int32_t HandleKeyDown(CPlatformData& data) override;
    // With the kernel context made on this window the document window draws its views again;
    // true.
    bool Repaint(const CiRect* rect) override;

    // Makes the kernel context on this window once: true when there is one.
    bool MakeKernelContext();
    bool ContextCreated() const { return contextCreated_ != 0; }
    // Deletes the objects' shared kernel geometries (skipping those never built), releases the
    // kernel context and clears the context-created flag.
    void ReleasePreviewKernel();

    // The shown byte (ShowPreviewScreen sets it, HidePreviewScreen clears it) and the restore mark
    // (the window was up when the image view came and is to come back with the working view).
    bool ShownByte() const { return shown_ != 0; }
    void SetShownByte(bool on) { shown_ = on ? 1 : 0; }
    bool RestoreMark() const { return restore_ != 0; }
    void SetRestoreMark(bool on) { restore_ = on ? 1 : 0; }
    // While suspended a repaint of the window draws nothing.
    bool Suspended() const { return suspended_ != 0; }
    void SetSuspended(bool on) { suspended_ = on ? 1 : 0; }
    // While set, the window draws reduced frames (the time palette's interactive time changes).
    bool FastPreview() const { return fast_ != 0; }
    void SetFastPreview(bool on) { fast_ = on ? 1 : 0; }
    // The desktop rectangle the window was last placed at over the view.
    const CiRect& PlacedRect() const { return placed_; }
    void SetPlacedRect(const CiRect& r) { placed_ = r; }
    // The rectangle (window coordinates) in which the pointer counts as over the preview.
    CiRect viewRect;

    bool HeartbeatSubscribed() const { return subscribed_ != 0; }

private:
    friend int32_t CreatePreviewScreen();
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

    CiRect placed_;
    uint8_t shown_ = 0;
    uint8_t restore_ = 0;
    uint8_t suspended_ = 0;
    uint8_t fast_ = 0;
    uint8_t contextCreated_ = 0;
    uint8_t subscribed_ = 0;
};

// Makes the program's preview window once (nothing when it exists) and subscribes it to the
// application's heartbeat: 0, or 9 when it cannot be made (the pointer stays null).
int32_t CreatePreviewScreen();
// Deletes the program's preview window.
void DeletePreviewScreen();
// The preview window's pointer work on each heartbeat: while the window is shown, the pointer
// lies strictly inside it and no dialog above the document window is modal, the document
// window keeps the pointer's shape and the status lines for the point (window coordinates). 0.
int32_t PreviewScreenPointerHook(CPreviewScreen& screen);
