#pragma once
// Every interactive change of the document's sky goes through SkyChanged: the editors edit the
// program-wide current settings, and SkyChanged moves them into the document's sky and sun
// light, refreshes the views and the preview's sky, asks for a new render when automatic
// rendering is on, and keeps one undo action per committed change (a snapshot-before scheme:
// the palette's pending action holds the state after the last change until the next committed
// change posts it). User-interface thread only.

#include <cstdint>
#include <string>

#include "quarn/skyui/SkyAction.h"

class C3dDocument;
class C3dSky;
class C3dSunLight;
class CPictureHolder;

// What a sky change needs of the document window.
class CSkyChangeHost {
public:
    virtual ~CSkyChangeHost() = default;
    // The document whose sky and sun light ("sunlight") change; null: nothing to change.
    virtual C3dDocument* Document() = 0;
    // Stops a render that reads the sky; called before the sky and sun light are written. A
    // stopped render starts again through the render request.
    virtual void StopRender() {}
    virtual void InvalidateViews(uint32_t /*redraw*/, uint32_t /*flags*/) {}
    virtual void NotifyObjectInfoChanged(int32_t /*reason*/) {}
    virtual void NotifyKeyAdded() {}
    // Evaluates the document's scene at its current time (the sky, the sun, the objects).
    virtual void EvaluateScene() {}
    // A user-interface message of the kind for the named element of the named target.
    virtual void DispatchUIMessage(int32_t /*kind*/, const char* /*element*/, const char* /*target*/) {}
    // The OpenGL preview window and its sky background.
    virtual bool PreviewVisible() { return false; }
    virtual void RenderPreviewSky(C3dSky& /*sky*/) {}
    virtual void SetRedrawFlags(uint32_t /*bits*/) {}
    // The application's data folder (the star catalogue lies there).
    virtual std::string DataFolder() { return std::string(); }
};

// The part of the sky and fog palette that sky changes use: its pending undo action, its
// automatic-render switch, its memory dots and its default moon picture.
class CSkyFogPalette {
public:
    explicit CSkyFogPalette(CSkyChangeHost* host) : host(host) {}
    // The pending action is deleted, not posted; the default moon picture loses the palette's use.
    virtual ~CSkyFogPalette();
    CSkyFogPalette(const CSkyFogPalette&) = delete;
    CSkyFogPalette& operator=(const CSkyFogPalette&) = delete;

    virtual void UpdateControls() {}
    virtual void BuildSunColorTables() {}
    // The marked memory dot is shown filled again; no dot is current any more.
    virtual void UnmarkMemoryDot() { markedDot = -1; }
    // The five memory dots from the program-wide memory-dot store, shown, and the controls
    // refreshed; run when the palette takes up a newly opened document.
    void LoadMemoryDots();
    // Shows on each memory dot whether it holds settings.
    virtual void ShowMemoryDots() {}
    // The default moon picture, made on first use (MakeMoonPicture); null when none can be made.
    CPictureHolder* DefaultMoonPicture();

    CSkyChangeHost* host;
    CSkyAction* pendingAction = nullptr;
    uint8_t autoRender = 0;
    int32_t markedDot = -1;
    CViewDotTable dots;

protected:
    // A new picture from the palette's moon image, one use held by the caller; null: none.
    virtual CPictureHolder* MakeMoonPicture() { return nullptr; }

private:
    CPictureHolder* defaultMoon_ = nullptr;
};

// What a settings capture takes of the sun light.
SSkySunValues SkyChangeSunValues(const C3dSunLight& sun);

// Which cloud layers were last on: bit 1 the upper (stratus) layer, bit 2 the lower.
int32_t& RememberedCloudLayers();

// The flags as the callers use them: capture reads the sky into the current settings instead
// of applying them; refreshControls (read only with capture) refreshes the palette; commitUndo
// posts the pending action to the document's undo ring; unmarkDot clears the current memory
// dot; renderRequest asks for a render when the palette renders automatically.
void SkyChanged(CSkyFogPalette* palette, bool capture, bool refreshControls, bool commitUndo, bool unmarkDot,
                bool renderRequest);
// SkyChanged without capture, with controls refreshed, the given commitUndo, the dot kept and a
// render request; then the palette's controls are refreshed.
void RefreshSkyFromSettings(CSkyFogPalette* palette, bool commitUndo);
// Re-reads the sky into the current settings (with a render request unless suppressed; the
// automatic-render switch ends as it was), then points the star catalogue at the data folder's
// "starcat.dat".
void SetStarCatalogLocation(CSkyFogPalette* palette, bool suppressRender);
// Installs RefreshSkyFromSettings (commitUndo off) as what an undone or redone sky action
// applies (the action's window is its palette), and RestoreDefaultSky as what the sky and fog
// palette's default-sky commands run.
void InstallSkyChangeServices();
