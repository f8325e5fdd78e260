/*
 * Runs the periodic work of the preset and material editor windows in short turns, so that input
 * is not held up for long. Each heartbeat first asks the window whether to skip the turn, then
 * picks work by priority. In the preset libraries a pending render takes the turn and pointer
 * feedback waits for a later one; the material editor handles hover first, then its trays, then
 * the pending render. Progress lives in the objects passed in, so an interrupted texture preview
 * resumes where it stopped.
 */
#include "quarn/renderui/PreviewHeartbeats.h"

#include <cmath>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/render/PreviewRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/view/PreviewObject.h"

namespace {

// Compared with >=, so hover runs again once 3 ticks have passed; the queue limit below is
// compared with > and takes effect from the seventh tick.
constexpr uint32_t kHoverTicks = 3;
constexpr uint32_t kQueueCheckTicks = 6;

// Names are looked up again on every feed, and a name the window does not have is skipped.
const SPointerFeed kSkyPresetFeeds[] = {
    {"preset name", &PresetTextFieldHover}, {"preset description", &PresetTextFieldHover},
    {"scrollParent", &IgnorePointer},       {"scrollerParent", &IgnorePointer},
    {"scrollUp", &HoverImageButton},        {"scrollDown", &HoverImageButton},
};
const SPointerFeed kObjMatPresetFeeds[] = {
    {"preset name", &PresetTextFieldHover}, {"preset description", &PresetTextFieldHover},
    {"scrollParent", &IgnorePointer},       {"scrollerParent", &IgnorePointer},
    {"scrollUp", &HoverImageButton},        {"scrollDown", &HoverImageButton},
    {"catscrollParent", &IgnorePointer},    {"catscrollerParent", &IgnorePointer},
    {"catscrollUp", &HoverImageButton},     {"catscrollDown", &HoverImageButton},
};

// The element the preset windows' text fields last showed the I-beam for.
CElement* gPresetHoverElement = nullptr;

C2iVector HeartbeatPointer()
{
    CPlatform* appl = CPlatform::Appl();
    return appl ? appl->PointerLoc() : C2iVector(0, 0);
}

CElement* RootChild(CUIHostCanvas& window, const char* name)
{
    CElement* found = nullptr;
    CElement* root = window.HoElement();
    return root && root->FindByPathName(name, found) == kNoErr ? found : nullptr;
}

// The pending render of the preview into the window, the named element redrawn: the render's
// result; -1 when nothing is pending.
int32_t RenderPendingPreview(CUIHostCanvas& window, CPreviewObject* preview, const char* elementName,
                             CElement* element)
{
    // The -1 lets callers tell an idle preview from a render that returned 0.
    if (!preview || !preview->RaytracePreview().renderPending)
        return -1;
    if (!element && elementName)
        element = RootChild(window, elementName);
    // Without an element the render still runs, with a default rectangle as its target.
    const CiRect target = element ? element->Location() : CiRect();
    const int32_t result = preview->RenderPreview(nullptr, target, 0);
    // Marked for redraw after the render, so that the redraw shows the new image.
    if (element)
        element->Invalidated(true);
    return result;
}

} // namespace

int32_t PresetTextFieldHover(CElement* element, const C2iVector& point)
{
    CTextEdit* field = FieldOfElement(element);
    if (!field || !field->IsCreated() || !field->IsFocused())
        return 0;
    const CiRect place = element->Location();
    // The point is local to the element, so only the width and height count, not its position. The
    // far edges are outside: a field 100 wide takes x from 0 to 99.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < place.Width() && point.y < place.Height();
    if (inside) {
        // The cursor is set on entry only, not again on every heartbeat while the pointer stays
        // inside.
        if (gPresetHoverElement != element) {
            if (field->WindowHasFocus())
                CCursor::SetCursor(CCursor::kIBeam);
            gPresetHoverElement = element;
        }
        return kStatusHandled;
    }
    // Only the element noted on entry restores the arrow, so a field that the pointer is not over
    // cannot undo the I-beam of another.
    if (gPresetHoverElement == element) {
        CCursor::SetCursor(CCursor::kArrow);
        gPresetHoverElement = nullptr;
    }
    return 0;
}

void FeedPointer(CUIHostCanvas& window, const SPointerFeed* feeds, uint32_t count)
{
    // Read once, so that every procedure judges the same position.
    const C2iVector pointer = HeartbeatPointer();
    for (uint32_t i = 0; i < count; ++i)
        if (CElement* element = RootChild(window, feeds[i].name))
            (void)feeds[i].proc(element, element->FulcrumDesktopToLocal(pointer));
}

int32_t SkyPresetsHeartbeat(CUIHostCanvas& window, const CCFEntryParms* parms, CPreviewObject* preview)
{
    if (window.PreHeartbeatCheck(parms))
        return 0;
    const int32_t rendered = RenderPendingPreview(window, preview, "preview image", nullptr);
    // A render result of 0 or more ends this turn, and the pointer feedback waits for the next
    // one.
    if (rendered >= 0)
        return rendered;
    FeedPointer(window, kSkyPresetFeeds, sizeof kSkyPresetFeeds / sizeof kSkyPresetFeeds[0]);
    return 0;
}

int32_t StepTexturePresetPreview(SProgressivePreview& preview, const std::function<void()>& prepareTexture,
                                 const std::function<bool()>& inputWaiting, uint32_t processors)
{
    // A rowStep of 0 or less means the preview is complete, and the texture is then not prepared
    // again.
    if (preview.rowStep <= 0)
        return 0;
    if (prepareTexture)
        prepareTexture();
    CTimer timer;
    timer.RememberTicks();
    while (preview.rowStep > 0) {
        const int32_t step = preview.rowStep;
        const int32_t row = preview.nextRow;
        const int32_t answer = RenderTexturePreviewSlice(preview, processors);
        // A slice that returns 0 and moves neither the step nor the row would repeat forever, so
        // the loop ends here.
        if (answer == 0 && preview.rowStep == step && preview.nextRow == row)
            break;  // the image cannot be walked: nothing more this heartbeat
        if (timer.DeltaTicks() > kQueueCheckTicks) {
            // When no input waits, the timer restarts and the steps go on. Without an inputWaiting
            // function they run until the preview completes.
            if (inputWaiting && inputWaiting())
                break;
            timer.RememberTicks();
        }
    }
    return 0;
}

int32_t ObjMatPresetsHeartbeat(CUIHostCanvas& window, const CCFEntryParms* parms, CPreviewObject* preview,
                               bool texturePresets, SProgressivePreview* texturePreview,
                               const std::function<void()>& prepareTexture,
                               const std::function<bool()>& inputWaiting)
{
    if (window.PreHeartbeatCheck(parms))
        return 0;
    if (texturePresets) {
        if (!texturePreview)
            return 0;
        // Taken anew on each heartbeat, before the rows are stepped; with no preview object the
        // image set earlier stays.
        if (preview)
            texturePreview->image = preview->Image();
        // Texture mode returns here, so neither the pending scene render nor the pointer feedback
        // runs in it.
        return StepTexturePresetPreview(*texturePreview, prepareTexture, inputWaiting, GetProcessorCount());
    }
    const int32_t rendered = RenderPendingPreview(window, preview, "preview image", nullptr);
    if (rendered >= 0)
        return rendered;
    FeedPointer(window, kObjMatPresetFeeds, sizeof kObjMatPresetFeeds / sizeof kObjMatPresetFeeds[0]);
    return 0;
}

int32_t ComposerHeartbeat(SComposerHeartbeat& s, const CCFEntryParms* parms, uint32_t processors)
{
    if (s.window && s.window->PreHeartbeatCheck(parms))
        return 0;
    if (s.lastHover.DeltaTicks() >= kHoverTicks) {
        s.lastHover.RememberTicks();
        // The old hotspot is kept for comparison and the tracker is emptied, so that a pointer
        // over nothing leaves null.
        CElement* before = s.tracker.hovered;
        s.tracker.hovered = nullptr;
        const C2iVector pointer = s.pointer ? s.pointer() : HeartbeatPointer();
        if (s.deepEditPanel && s.deepEditPanel->Visible())
            TrackHoverOverTree(s.tracker, s.deepEditPanel, s.deepEditPanel->FulcrumDesktopToLocal(pointer));
        // The panel comes first; the window's own tree is searched only when the panel gave no
        // hotspot.
        if (!s.tracker.hovered && s.window && s.window->HoElement()) {
            CElement* root = s.window->HoElement();
            TrackHoverOverTree(s.tracker, root, root->FulcrumDesktopToLocal(pointer));
        }
        // The text changes only when the hotspot does, so leaving one empties the text a single
        // time.
        if (s.tracker.hovered != before) {
            if (!s.tracker.hovered) {
                SetComposerInfoText("", s.infoText);
            } else if (!s.infoTexts.empty()) {
                // The x of the hotspot's Positioning is the index into the info texts, truncated:
                // 2.0 picks the third text. An index outside the list leaves the current text
                // standing.
                const float x = s.tracker.hovered->Positioning().x;
                const int64_t entry = int64_t(std::trunc(x));
                if (entry >= 0 && entry < int64_t(s.infoTexts.size()))
                    SetComposerInfoText(s.infoTexts[size_t(entry)].c_str(), s.infoText);
            }
        }
    }
    // A zero from the trays ends the turn only if input is still waiting; otherwise the preview
    // render gets its chance.
    if (RunTrayPreviews(s.trays, processors, s.inputWaiting) == 0 && s.inputWaiting && s.inputWaiting())
        return 0;
    if (s.window) {
        // The element is handed over directly and the name is null, so no lookup takes place.
        const int32_t rendered = RenderPendingPreview(*s.window, s.preview, nullptr, s.previewElement);
        if (rendered >= 0)
            return rendered;
    }
    return 0;
}
