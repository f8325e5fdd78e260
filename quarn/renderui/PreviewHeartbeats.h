#pragma once
// The heartbeat procedures of the preview windows: the sky and fog preset library, the
// material, object and texture preset library and the material editor. Each heartbeat does a
// small slice of work and returns: a render of the window's preview scene while one is
// pending, rows of a texture preview, the tray previews, and the pointer feedback of the
// windows' scroll buttons, text fields and info hotspots.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/Element.h"
#include "quarn/render/PreviewSlices.h"

class CCFEntryParms;
class CPreviewObject;
class CTxElement;
class CUIHostCanvas;

// A pointer procedure fed by name from a heartbeat.
struct SPointerFeed {
    const char* name;
    CElement::THeartbeatProc proc;
};

// The preset windows' name and description texts: the I-beam while the pointer is over a
// focused field whose window exists.
int32_t PresetTextFieldHover(CElement* element, const C2iVector& point);

// The pointer, mapped into each named direct child of the window's root, goes to its
// procedure.
void FeedPointer(CUIHostCanvas& window, const SPointerFeed* feeds, uint32_t count);

// The sky and fog preset library: the skip test; the preview's pending render into the window
// ("preview image" redrawn, the render's result); else the pointer feedback, 0.
int32_t SkyPresetsHeartbeat(CUIHostCanvas& window, const CCFEntryParms* parms, CPreviewObject* preview);
// The preset library: as the sky's, but with texture presets shown the texture preview steps
// instead, and with the category list's scroll parts.
int32_t ObjMatPresetsHeartbeat(CUIHostCanvas& window, const CCFEntryParms* parms, CPreviewObject* preview,
                               bool texturePresets, SProgressivePreview* texturePreview,
                               const std::function<void()>& prepareTexture,
                               const std::function<bool()>& inputWaiting);
// The texture preview of the preset library: prepared, then stepped until it completes; every
// 6 ticks the queue is checked and waiting input ends the steps. 0.
int32_t StepTexturePresetPreview(SProgressivePreview& preview, const std::function<void()>& prepareTexture,
                                 const std::function<bool()>& inputWaiting, uint32_t processors);

// The material editor's state for its heartbeat.
struct SComposerHeartbeat {
    CUIHostCanvas* window = nullptr;
    CElement* deepEditPanel = nullptr;
    CTxElement* infoText = nullptr;
    std::vector<std::string> infoTexts;  // the editor's info text list; empty when not valid
    SHoverTracker tracker;
    CTimer lastHover;
    STrayPreview trays[4];
    CPreviewObject* preview = nullptr;
    CElement* previewElement = nullptr;   // "preview"
    std::function<bool()> inputWaiting;   // CPlatform::InterruptionInQueue
    std::function<C2iVector()> pointer;   // the pointer on the desktop
};
// At most every 3 ticks the hotspot under the pointer names the info text (none empties it);
// then the trays step until done or input waits (interrupted: 0); then the preview's pending
// render (its result), else 0.
int32_t ComposerHeartbeat(SComposerHeartbeat& state, const CCFEntryParms* parms, uint32_t processors);
