#pragma once
// What the render dialogs and the control palette need of the document window to change the
// render options of its document: the render option command (the "render options menu"
// message: a four-character option code and a value), the raytrace parameters, the render
// flags, the document's quality and optimizer choices, and the few notices that follow a
// change. The document window implements it (CDocRenderOptions); tests use their own.

#include <cstdint>

class C3dRaytraceParm;

// The document's render choices that live outside the raytrace parameters.
struct SRenderChoices {
    int32_t quality = 0;          // 0 default, 1 regular, 2 superior, 3 (no button), 4 premium
    int32_t superiorRoot = 1;     // square root of the superior rays per pixel
    int32_t premiumRoot = 1;      // square root of the premium rays per pixel
    uint32_t optimizerCode = 0;   // 'grid' or 'bspT'
    int32_t optimizerLevel = 0;   // 0, 1, 2
    bool panorama = false;        // the first camera renders a 360-degree panorama
};

class CRenderOptionHost {
public:
    virtual ~CRenderOptionHost() = default;
    // The render option command: applies the code at once; 26 when handled.
    virtual int32_t ApplyRenderOption(uint32_t code, int32_t value) = 0;
    virtual C3dRaytraceParm* RaytraceParm() = 0;
    // The 32-bit options word of the document's render settings.
    virtual uint32_t& RenderFlags() = 0;
    virtual SRenderChoices Choices() = 0;
    virtual void SetRaysRoot(bool premium, int32_t root) = 0;
    // Render flag 0x4000 set or cleared: 26.
    virtual int32_t SetSubdivisionRender(bool on) = 0;
    // on: textured shading off (render flag 0x200 cleared) and the window's view bit 0x800
    // set; off the reverse; the window redrawn: 26.
    virtual int32_t SetTexturesOff(bool on) = 0;
    // The current camera's view copied into the document's view record.
    virtual void SyncViewToCamera() {}
    // The document counts as changed and the palettes hear that the object information
    // changed (reason 5).
    virtual void DocumentChanged() {}
    // "update from document" to the control palette and a new nano preview.
    virtual void UpdateFromDocument() {}
};
