#pragma once
// The document window's render options: its render option command (the "render options menu"
// message from the render options pop-up menu, the control palette and the render setup
// dialog), the two options that set render flags directly (subdivision render, textures off),
// the camera mode of the current camera, and the control palette's hand-over of all of its
// render options at once.
//
// The render flags are the document's environment flag word, the options word that its render
// settings store.

#include <cstdint>

#include "quarn/renderui/RenderOptionHost.h"
#include "quarn/scene/RenderOptionFlags.h"

class CDocWindow;
class CElement;

class CDocRenderOptions : public CRenderOptionHost {
public:
    // The request bit of a changed render option: the next render starts afresh.
    static constexpr uint32_t kRequestRestart = 0x4;
    // The view-drawing bit of untextured drawing.
    static constexpr uint32_t kViewUntextured = 0x800;
    // The panorama attribute of a camera.
    static constexpr uint32_t kCameraPanorama = 0x10000;
    // The bit of secondFlags for a wire-frame render.
    static constexpr uint32_t kSecondWireFrame = 0x200;

    explicit CDocRenderOptions(CDocWindow& window) : window_(window) {}

    // One option code: the quality codes, the thread codes, 'pers', '360p' and the resolution
    // presets 'res0' to 'res5' answer 26 and restart the render; the levels, the three render
    // modes (one on clears the other two), gamma, dither and the premium effects answer 0 and
    // restart it; 'bspo', 'grio' (the structure rebuilt at the next render), 'rfcr', 'tscr',
    // 'fcsr' (stored inverted), 'bslg' and 'trlm' answer 26 without a restart; 'rprt' sets the
    // report switch and answers 0. A restart sets the window's request bit 0x4 and resets the
    // render progress. Unknown codes answer 0 and change nothing; a preset's failed resize
    // answers its error.
    int32_t ApplyRenderOption(uint32_t code, int32_t value) override;
    // The state the options menu shows, by selector: 0 the quality code, 1 the level code, 2
    // the optimizer code, 3 the report switch, 4 the projection code, 5 to 14 the mask,
    // distance, altitude, gamma, dither and premium bits, 15 the thread code, 16 'trlm', 17
    // 'fcsr' (1 while its bit is clear), 18 'tscr', 19 'bslg', 20 'rfcr'; 0 for other selectors
    // and unknown values.
    int32_t GetRenderOptionState(int32_t selector);
    C3dRaytraceParm* RaytraceParm() override;
    uint32_t& RenderFlags() override;
    SRenderChoices Choices() override;
    void SetRaysRoot(bool premium, int32_t root) override;
    int32_t SetSubdivisionRender(bool on) override;
    int32_t SetTexturesOff(bool on) override;
    void DocumentChanged() override;
    void UpdateFromDocument() override;
    // SetCameraMode on the window.
    int32_t ApplyCameraMode(uint32_t code);

    uint8_t reportOption = 0;         // 'rprt'
    uint32_t viewDrawingFlags = 0;    // the window's view-drawing flags
    uint32_t secondFlags = 0;         // the window's second flag word (kSecondWireFrame)

private:
    CDocWindow& window_;
};

class CUIMessage;

// The "render options menu" message (kind 1, group "doc window", message flag 1) carrying an option
// code (parameter 2) and its value (parameter 3).
CUIMessage MakeRenderOptionMessage(uint32_t code, int32_t value);
// The document window's handling of that message: the option applied (26), 0 for other messages.
int32_t DispatchRenderOptionMessage(CDocRenderOptions& window, const CUIMessage& message);

// The current camera's mode: 'cnts' 1, 'free' 3, 'trak' 0, 'trpd' 2, each with its camera flags;
// other codes change nothing. The views are refreshed. 26, or 6 without a camera.
int32_t SetCameraMode(CDocWindow& window, uint32_t code);

// The control palette's own copy of the render options.
struct SControlPaletteRenderOptions {
    uint32_t cameraMode = 0;
    uint32_t optionCodes[4] = {};  // sent as they are; the first before the report
    uint32_t viewMode = 0;         // 'wire' with the wire-frame switch renders wire-frames
    uint8_t wireFrame = 0;
    // mask, distance, altitude, post gamma, dither, soft shadows, blurred reflections, blurred
    // transmissions, depth of field and 'tram', in this order.
    uint8_t switches[10] = {};
    uint8_t report = 0;
    CElement* subdivisionButton = nullptr;  // on when it shows image 2
    CElement* texturesButton = nullptr;
    CElement* wireFrameElement = nullptr;
};

// Clears the render buttons' pressed flag, then hands every option of the record to the
// document window: the wire-frame bit, the camera mode, the option codes (the first, then the
// report, only when sendReport), the ten switches with their values, and the subdivision and
// textures buttons. Applying twice leaves the same flags.
void ApplyRenderOptions(SControlPaletteRenderOptions& options, CDocRenderOptions& window, bool sendReport);
