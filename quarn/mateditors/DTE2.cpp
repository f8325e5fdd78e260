/*
 * Edits a working copy of a texture: EditTexture copies the caller's values in, the window's
 * controls change the copy, and Close writes it back to the source, renders it into an image or
 * applies it to the selected objects. Element messages are sorted by group and name in
 * DispatchElement_ and passed to the editing methods. Restarted previews are marked pending in
 * their elements' user data, and Heartbeat draws them in slices so that waiting input can break
 * in. RecordUndo runs before a change, because it keeps a single earlier state, which SwapUndo
 * exchanges with the copy.
 */
#include "quarn/mateditors/DTE2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/MaterialAction.h"
#include "quarn/mateditors/ColourPickerDrag.h"
#include "quarn/mateditors/DTE2ElementProcs.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/material/TextureRandomizer.h"
#include "quarn/render/PreviewSlices.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ViewLines.h"

namespace {

CDTE2* gDTE2 = nullptr;

// The answer for a message or event that was dealt with; 0 lets handling go on, and other values
// are error codes that callers pass up.
constexpr int32_t kDTE2WindowHandled = 26;
constexpr uint32_t kDTE2FlatStyle = 0x80000000u;
constexpr int32_t kDTE2StripeTable[8] = {0, 2, 4, 6, 8, 5, 3, 1};
// Menus of the window's resource file, in the order of the editor's menu table.
constexpr int32_t kDTE2MenuIds[4] = {1002, 1003, 1001, 1005};
// Ticks between two looks at waiting input while the heartbeat advances the previews.
constexpr uint32_t kDTE2InputCheckTicks = 6;

// The order fixes the panel indices used below: 0 filter, 1 noise, 2 phase, 3 the noise editor.
const char* const kDTE2PanelNames[4] = {"filter background", "noise background", "phase background",
                                        "nedit background"};
// Index 3 is the output, c0, so component index 0 carries the name c1.
const char* const kDTE2Prefixes[4] = {"c1", "c2", "c3", "c0"};
// The component elements shown and hidden together (the blend mode element is added apart).
const char* const kDTE2ComponentParts[] = {"color0", "color1", "color2", "color", "alpha", "bump",
                                           "filter", "phase",  "noise",  "name",  "preview", "reset",
                                           "random", "color mode"};

// Builds an element name from a component index and a part: (0, "preview") gives "c1 preview" and
// (3, "preview") gives "c0 preview". The mask keeps the table access in range, so index 4 would
// wrap to c1.
std::string DTE2Name(int32_t index, const char* part)
{
    return std::string(kDTE2Prefixes[index & 3]) + " " + part;
}


// Whether a key or button press waits in the queue.
bool DTE2InputWaiting()
{
    // The peeks leave the message in the queue for the normal handling. The second range covers
    // mouse buttons but not movement, so moving the mouse does not interrupt a render.
    MSG message;
    return platform::PeekMessage(message, HWND(0), WM_KEYDOWN, WM_KEYLAST, false) ||
           platform::PeekMessage(message, HWND(0), WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, false);
}

// The frontmost visible element that takes presses under the point (local to parent), deepest
// first.
CElement* DTE2ElementAt(CElement* parent, const C2iVector& point)
{
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    if (!children)
        return nullptr;
    // Counts down because later children lie in front. The test comes before the decrement, so the
    // unsigned index stops at zero, also for an empty list.
    for (uint32_t i = children->Used(); i-- > 0;) {
        CElement* child = children->ElementAt(i);
        if (!child || !child->Visible())
            continue;
        const CiRect& r = child->Location();
        if (point.x < r.left || point.y < r.top || point.x >= r.right || point.y >= r.bottom)
            continue;
        // Child coordinates start at the child's corner: point (50, 40) over a child at (30, 10)
        // is searched as (20, 30). When neither the child nor anything in it takes presses, the
        // loop goes on to the siblings behind it.
        if (CElement* deeper = DTE2ElementAt(child, C2iVector(point.x - r.left, point.y - r.top)))
            return deeper;
        // A title drawn over a button names nothing of its own: the button is under the pointer.
        if (child->Wanted(CElement::kWantsButton))
            return child;
    }
    return nullptr;
}

} // namespace

// ---- Making and set-up -------------------------------------------------------------------------

void (*CDTE2::sNotifyKeyAdded)() = nullptr;
C3dMaterial* (*CDTE2::sCurrentMaterial)() = nullptr;
void (*CDTE2::sObjectsChanged)() = nullptr;

// Makes an editor without elements or images, which BindElements adds later. The texture pointer
// is aimed at the member working_, never at the caller's texture.
CDTE2::CDTE2(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, EStyle(kDTE2FlatStyle)), appl_(appl)
{
    for (STextureComponent& copy : resetCopies_)
        for (CImVector& colour : copy.colour.colors)
            colour = CImVector(0u);
    gDTE2 = this;
    texture = &working_;
    textureValid_ = working_.IsValid();
    previewStep = 4;
    std::copy(std::begin(kDTE2StripeTable), std::end(kDTE2StripeTable), stripes_);
    source = nullptr;
    targetImage_ = nullptr;
    closeMessage_ = nullptr;
}

CDTE2::~CDTE2()
{
    // The subscription holds a pointer to this object, so it ends before anything the heartbeat
    // uses is deleted.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    for (int32_t i = 0; i < kPreviews; ++i) {
        // An element still showing our image lets go of it before the image is deleted; an element
        // that has since been given another image is left alone. The swatches and the noise
        // preview below follow the same order.
        if (previews_[i] && previews_[i]->Image() == previewImages_[i])
            previews_[i]->ImResetImage(false, false, false);
        delete previewImages_[i];
    }
    for (int32_t k = 0; k < kColours; ++k) {
        if (colours_[k] && colours_[k]->Image() == swatchImages_[k])
            colours_[k]->ImResetImage(false, false, false);
        delete swatchImages_[k];
    }
    if (auto* preview = dynamic_cast<CImElement*>(Named_("nedit preview")); preview && neditPreviewImage_ &&
                                                                          preview->Image() == neditPreviewImage_)
        preview->ImResetImage(false, false, false);
    delete neditPreviewImage_;
    for (CMenu*& menu : menus_) {
        delete menu;
        menu = nullptr;
    }
    delete materialAction_;
    if (gDTE2 == this)
        gDTE2 = nullptr;
}

CDTE2* CDTE2::Current() { return gDTE2; }

int32_t CreateDTE2(CUIHostCanvas*& out, CUICmFunction* callbacks, CResourceEnv* env, CAppl* appl)
{
    CDTE2* made = nullptr;
    const int32_t error = CreateEditDialog(made, callbacks, env, appl);
    out = made;
    return error;
}

CElement* CDTE2::Named_(const char* name) const { return FindDTE2Element(HoElement(), name); }

CElement* CDTE2::Panel(int32_t which) const { return which >= 0 && which < 4 ? panels_[which] : nullptr; }

int32_t CDTE2::HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    // The editor's own heartbeat runs the elements' heartbeat itself (step 2 of Heartbeat).
    auto* editor = reinterpret_cast<CDTE2*>(identity);
    return editor && parms && parms->Class() == 0 ? editor->Heartbeat(parms) : 0;
}

// Looks up the elements by name and keeps null for those a layout lacks, so users of these
// pointers must test them. Procedures, images, menus, heartbeat and scrubber scales follow in
// turn, and the first failure returns its error; images and menus made until then are freed by the
// destructor.
int32_t CDTE2::BindElements(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, "dte"))
        return err;
    CElement* root = HoElement();
    main_ = FindDTE2Element(root, "dte background");
    // The panels' places in the resource are relative to the main panel.
    const C2iVector origin = main_ ? C2iVector(main_->Location().left, main_->Location().top) : C2iVector(0, 0);
    for (int32_t p = 0; p < 4; ++p) {
        panels_[p] = FindDTE2Element(root, kDTE2PanelNames[p]);
        if (panels_[p]) {
            const CiRect& at = panels_[p]->Location();
            panels_[p]->SetLocation(C2iVector(at.left + origin.x, at.top + origin.y), false);
        }
    }
    status_ = dynamic_cast<CTxElement*>(FindDTE2Element(root, "status text"));
    InstallDTE2ElementProcs(root, &HoverHighlight);

    const TButtonProc notify = &CUIHostCanvas::DefLocalNotifyButton;
    // Gives a named element its press procedure and, if passed, a hover procedure. Heartbeat
    // enters at the root element, so each ancestor is marked as wanting heartbeats too, not just
    // the element itself.
    const auto bind = [&](const char* name, TButtonProc press, THeartbeatProc hover) -> CElement* {
        CElement* e = FindDTE2Element(root, name);
        if (!e)
            return nullptr;
        e->SetButton(press);
        if (hover) {
            e->SetHeartbeat(hover);
            for (CElement* up = e; up; up = up->Parent())
                up->SetWanted(CElement::kWantsHeartbeat, true);
        }
        return e;
    };
    for (const char* name : {"blend mode 0", "blend mode 1"})
        blend_[name[11] - '0'] = dynamic_cast<CImElement*>(bind(name, notify, &HoverHighlight));
    for (int32_t a = 0; a < 2; ++a) {
        activate_[a] = bind(a == 0 ? "c1 activate area" : "c2 activate area", &ActivateAreaProc, nullptr);
        if (activate_[a])
            activate_[a]->SetUserData0(a + 1);
    }
    // mainButtons_ is ordered filter, phase, noise, while tabs_ further down is ordered filter,
    // noise, phase. The tab order has to match the group names in DispatchElement_, which uses the
    // same index for both.
    const char* const kinds[3] = {"filter", "phase", "noise"};
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t k = 0; k < 3; ++k)
            mainButtons_[k][i] =
                dynamic_cast<CImElement*>(bind(DTE2Name(i, kinds[k]).c_str(), notify, &HoverHighlight));
        previews_[i] = dynamic_cast<CImElement*>(bind(DTE2Name(i, "preview").c_str(), &PreviewClick, nullptr));
        for (int32_t c = 0; c < 3; ++c) {
            const std::string name = DTE2Name(i, ("color" + std::to_string(c)).c_str());
            // Colours are stored in one run of three per component: colour 1 of component index 2
            // lands at 2 * 3 + 1 = 7, and the output's last colour at 11.
            colours_[i * 3 + c] = dynamic_cast<CImElement*>(bind(name.c_str(), &SwatchProc_, &HoverHighlight));
        }
    }
    const char* const tabKinds[3] = {"filter", "noise", "phase"};
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t t = 0; t < 4; ++t)
            tabs_[k][t] = dynamic_cast<CImElement*>(
                bind((std::string(tabKinds[k]) + " comp" + std::to_string(t + 1)).c_str(), notify, &HoverHighlight));
    const char* const flagNames[3] = {"color", "alpha", "bump"};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t f = 0; f < 3; ++f)
            flagButtons_[i][f] = dynamic_cast<CImElement*>(Named_(DTE2Name(i, flagNames[f]).c_str()));
    for (int32_t h = 0; h < 3; ++h)
        hilites_[h] = dynamic_cast<CImElement*>(
            bind(("comp" + std::to_string(h + 1) + " hilite").c_str(), notify, &HoverHighlight));
    const char* const shapes[3] = {"sphere preview", "cube preview", "flat preview"};
    for (int32_t s = 0; s < 3; ++s)
        shapeButtons_[s] = dynamic_cast<CImElement*>(Named_(shapes[s]));
    // The shape button whose value is set in the layout gives the shape.
    for (int32_t s = 0; s < 3; ++s)
        if (shapeButtons_[s] && shapeButtons_[s]->UserData3() != 0) {
            // Shape values run opposite to the button order: sphere gives 2, cube 1, flat 0. The
            // first set button wins, and with none set the shape keeps its earlier value.
            previewShape_ = 2 - s;
            break;
        }
    for (int32_t i = 0; i < 3; ++i) {
        int32_t n = 0;
        for (const char* part : kDTE2ComponentParts)
            componentElements_[i][n++] = Named_(DTE2Name(i, part).c_str());
        // The 14 names fill places 0 to 13 and the blend button takes place 14. Component 0 has no
        // blend button, so its last place is null.
        componentElements_[i][n] = i == 1 ? blend_[0] : i == 2 ? blend_[1] : nullptr;
    }
    // Each preview draws into an image of its own.
    for (int32_t i = 0; i < kPreviews; ++i) {
        if (!previews_[i] || previewImages_[i])
            continue;
        const CiRect& r = previews_[i]->Location();
        previewImages_[i] = NewEditDialogPicture(r.Width(), r.Height());
        if (!previewImages_[i])
            return kErrOutOfMemory;
        previewImages_[i]->ZeroIVs();
        previews_[i]->SetImage(previewImages_[i], true, true, false, false, false);
        previews_[i]->SetImUseAlpha(false, false);
    }
    // Each swatch shows its colour in an image of its own.
    for (int32_t k = 0; k < kColours; ++k) {
        if (!colours_[k] || swatchImages_[k])
            continue;
        const CiRect& r = colours_[k]->Location();
        swatchImages_[k] = NewEditDialogPicture(r.Width(), r.Height());
        if (!swatchImages_[k])
            return kErrOutOfMemory;
        swatchImages_[k]->SetIVs(0xFF000000u);  // opaque: a colour sets the RGB alone
        colours_[k]->SetImage(swatchImages_[k], true, true, false, false, false);
    }
    // The noise editor's controls.
    for (const char* name : {"1D noise", "2D noise", "3D noise", "nedit noise type", "nedit noise mode"})
        bind(name, notify, &HoverHighlight);
    bind("nedit octaves", &OctavesDrag, &HoverHighlight);
    for (const char* name : {"nedit X left", "nedit Y left", "nedit Z left", "nedit XY left", "nedit YZ left"})
        bind(name, &AxisStepDown, &InsetHoverHighlight);
    for (const char* name : {"nedit X right", "nedit Y right", "nedit Z right", "nedit XY right", "nedit YZ right"})
        bind(name, &AxisStepUp, &InsetHoverHighlight);
    for (const char* name : {"nedit X value", "nedit Y value", "nedit Z value", "nedit XY value", "nedit YZ value"})
        bind(name, &AxisValueDrag, &HoverHighlight);
    bind("nedit direction", &DirectionDrag, &InsetHoverHighlight);
    bind("nedit freq", &FrequencyDrag, &InsetHoverHighlight);
    bind("filter preview", &FilterCurveDrag, &HoverHighlight);
    bind("noise scrubber", &NoiseScrubberDrag, &HoverHighlight);
    bind("phase scrubber", &PhaseScrubberDrag, &HoverHighlight);
    // The arrows and value fields of the panels.
    for (const char* name : {"noise left arrow", "noise right arrow"})
        bind(name, &NoiseArrow, &InsetHoverHighlight);
    for (const char* name : {"phase left arrow", "phase right arrow"})
        bind(name, &PhaseArrow, &InsetHoverHighlight);
    for (const char* name : {"filter A value", "filter B value", "filter C value"})
        bind(name, &FilterValueDrag, &HoverHighlight);
    // Elements that already have a press procedure keep it; only those without one fall back to
    // the plain notification.
    for (const char* name : {"filter list", "filter reset", "noise edit", "phase edit"})
        if (CElement* e = Named_(name); e && !e->TButton())
            e->SetButton(notify);
    // Hover cursors of the dragged value elements.
    for (const char* name : {"filter A value", "filter B value", "filter C value", "noise scrubber", "phase scrubber",
                             "nedit freq", "nedit octaves", "nedit X value", "nedit Y value", "nedit Z value",
                             "nedit XY value", "nedit YZ value"})
        if (CElement* e = Named_(name))
            e->SetUserData2(112);
    for (const char* name : {"filter preview", "nedit direction"})
        if (CElement* e = Named_(name))
            e->SetUserData2(124);

    for (int32_t m = 0; m < 4; ++m) {
        delete menus_[m];
        menus_[m] = nullptr;
        if (const int32_t err = CMenu::GetResMenu(env, kDTE2MenuIds[m], menus_[m], HWND(0)))
            return err;
    }
    if (!SubscribeEditDialogHeartbeat(this, &HeartbeatProc_, heartbeatSubscribed_))
        return kErrFailedCreation;
    // The scrubbers' scales.
    const auto width = [this](const char* name) {
        CElement* e = Named_(name);
        return e ? e->Location().Width() : 0;
    };
    // Travel is the width the scrubber can move within its pin. With a pin of 220 and a scrubber
    // of 20 pixels, travel is 200, the centre offset 100 and one noise unit 2 pixels; the phase
    // scale divides its travel by 1001 instead. An absent element counts as width 0.
    const int32_t travel = width("noise scrubber pin") - width("noise scrubber");
    noiseCentreOffset = travel >> 1;
    noisePixelsPerUnit = float(travel) / 100.0f;
    phasePixelsPerUnit = float(width("phase scrubber pin") - width("phase scrubber")) / 1001.0f;
    return kNoErr;
}

// ---- Opening and closing -----------------------------------------------------------------------

bool CDTE2::OnSecondMonitor() { return SetCurrentMonitor(monitorPreference); }

int32_t CDTE2::SetupWindow() { return IsSetup() ? kNoErr : Setup(); }

void CDTE2::ShowEditor(bool modal)
{
    // Remembered because Close has to end the modal state only if one was begun.
    modal_ = modal;
    if (modal)
        BeginModal(false);
    else
        Show(true, false);
}

void CDTE2::TakeResetCopies_()
{
    for (int32_t i = 0; i < 3; ++i)
        resetCopies_[i] = texture->data.components[i];
}

// Opens the editor on a texture, or with null on what the working copy holds. The pointer is kept
// until Close, so the texture has to outlive the session. The window is modal unless
// OnSecondMonitor succeeds, and it is refreshed before it is shown so that no old values appear.
int32_t CDTE2::EditTexture(C3dTexture* edited)
{
    if (!texture)
        return kErrInvalidParameter;
    const bool elsewhere = OnSecondMonitor();
    if (const int32_t error = SetupWindow())
        return error;
    source = edited;
    if (edited) {
        edited->CopyValuesTo(texture);
        for (int32_t i = 0; i < 3; ++i)
            resetCopies_[i] = edited->data.components[i];
    } else if (texture->data.componentCount == 0) {
        // A never-edited editor starts from a random texture preset.
        C3dTexture fresh;
        // Zeroed so that componentCount reads 0 unless the load fills it; the test below then
        // leaves the working copy as it is.
        std::memset(static_cast<STextureDescription*>(&fresh.data), 0, sizeof(STextureDescription));
        if (LoadRandomTexturePreset(fresh) == kNoErr && fresh.data.componentCount != 0) {
            fresh.CopyValuesTo(texture);
            texture->PrepareEvaluation(true);
        }
    }
    RefreshEditor();
    RestartPreview(kAllPreviews);
    texture->PrepareEvaluation(true);
    ShowEditor(!elsewhere);
    return kNoErr;
}

int32_t CDTE2::EditImage(CImage* image)
{
    const int32_t error = EditTexture(nullptr);
    // Set after opening succeeded, since Close takes a non-null target as the order to render into
    // it; a failed opening leaves none behind.
    targetImage_ = error == kNoErr ? image : nullptr;
    return error;
}

// Only a visible window with a strictly higher modality blocks the editor; one of equal modality,
// or no active window at all, does not.
bool CDTE2::OtherModalAbove_() const
{
    CAppl* appl = appl_;
    CUIHostCanvas* active = appl ? appl->GetActiveWindow() : nullptr;
    return active && active != this && active->Visible() && active->Modality() > Modality();
}

// Ends the session in a fixed order: apply to the selection if there is no other receiver, hide,
// write the result, reply, then forget the receivers. A source goes before a target image, and
// Cancel writes the texture to neither. A closeMessage_ alone also keeps KeySelection from
// running.
int32_t CDTE2::Close(bool cancel)
{
    // OK with nothing to write back applies the texture to the selection; when that fails the
    // editor stays open as it was.
    if (!cancel && !source && !targetImage_ && !closeMessage_)
        if (const int32_t error = KeySelection())
            return error;
    CAppl* appl = appl_;
    if (modal_) {
        // Ending the modal state pops the window from the active ones.
        modal_ = false;
        EndModal();
        Hide(false);
    } else {
        Hide(appl && appl->GetActiveWindow() == this);
    }
    RefreshMenuBarAfterDialog();
    CUICmFunction* function = UICmF();
    const auto send = [function](CUIMessage& message) {
        if (function)
            function->SendUIMessage(&message);
    };
    const auto recordUndo = [&] {
        CUIMessage undo(CUIMessage::kUIMsgNotify, "record undo", "", closeMessage_ ? closeMessage_ : "",
                        CUIMessage::kMsgGlobal);
        undo.CCFEntryParms::SetPar0(1);
        send(undo);
    };
    if (cancel) {
        // Cancel with Alt removes the target's animation.
        if (source && AltHeld())
            source->Timelines().DeleteTimelines();
    } else if (source) {
        // The undo request goes out before the source is overwritten, so a receiver can still
        // record the old values.
        recordUndo();
        texture->CopyValuesTo(source);
        source->PrepareEvaluation(true);
        // In animation mode the edit also becomes a key: the duration is first stretched to reach
        // the current time, then the description channel is keyed there.
        if (animation && animation->AnimationMode()) {
            animation->ExtendDurationToCurrent();
            const double t = animation->AnimationTime();
            uint8_t changed = 0;
            source->SetKeyAtTime(&t, &changed, int32_t(C3dTexture::kDescriptionChannel));
        }
    } else if (targetImage_) {
        recordUndo();
        RenderIntoImage_(targetImage_);
    } else if (AltHeld() && ControlHeld() && renderImage) {
        RenderIntoImage_(renderImage);
    }
    if (closeMessage_) {
        CUIMessage reply(CUIMessage::kUIMsgNotify, closeMessage_, "", "dte",
                         cancel ? CUIMessage::kMsgGlobal : CUIMessage::kMsgLocal);
        // The first parameter is 0 for OK and 1 for Cancel. TakePresetAnswer expects the same 0
        // from the preset library.
        reply.CCFEntryParms::SetPar0(cancel ? 1 : 0);
        send(reply);
    }
    source = nullptr;
    targetImage_ = nullptr;
    closeMessage_ = nullptr;
    return kDTE2WindowHandled;
}

void CDTE2::RenderIntoImage_(CImage* image)
{
    CImNavigator pixels(image, nullptr, true, true);
    if (!pixels.IsValid())
        return;
    CCursor::SetCursor(CCursor::kWait);
    const bool threaded = GetProcessorCount() >= 2;
    for (int32_t row = 0; row < pixels.TotalRows(); ++row) {
        if (threaded)
            C3dTexture::DrawPreviewMT(*texture, pixels, row, row, 1, kOutputIndex, previewShape_);
        else
            C3dTexture::DrawPreviewST(*texture, pixels, row, row, 1, kOutputIndex, previewShape_);
    }
    CCursor::SetCursor(CCursor::kArrow);
}

// ---- The material hand-over --------------------------------------------------------------------

void CDTE2::RecordMaterialUndo(C3dObject* object)
{
    // Without a document KeySelection makes no action, and nothing is recorded for the object.
    if (materialAction_)
        materialAction_->RecordObject(object, true);
}

void CDTE2::NotifyKeysAdded()
{
    if (sNotifyKeyAdded)
        sNotifyKeyAdded();
}

C3dMaterial* CDTE2::CurrentMaterial() const { return sCurrentMaterial ? sCurrentMaterial() : nullptr; }

// Applies the texture to each selected object in turn, with one action to hold the undo records of
// the whole selection. The first error ends the run. No document or an empty selection is no
// error.
int32_t CDTE2::KeySelection()
{
    // An action can be left over from a run that ended early on an object's error; it is freed
    // here.
    delete materialAction_;
    materialAction_ = document ? new (std::nothrow) CMaterialAction(document) : nullptr;
    if (document && !materialAction_)
        return kErrOutOfMemory;
    if (document && !animation)
        animation = &document->Clock();
    const C3dObjectTable* list = document ? document->Selection().list : nullptr;
    if (list)
        for (uint32_t i = 0; i < list->Used(); ++i)
            if (const int32_t error = ApplyEditorTextureToObject(*this, *list->GetEntry(i)))
                return error;
    // Ownership of the action passes to the undo manager when posting succeeds; after a failure it
    // is still ours and is deleted. An action that recorded nothing is dropped, so no empty undo
    // step appears.
    if (materialAction_ && materialAction_->objects.Used() != 0) {
        if (const int32_t error = document->UndoManager().PostAction(materialAction_)) {
            delete materialAction_;
            materialAction_ = nullptr;
            return error;
        }
    } else {
        delete materialAction_;
    }
    materialAction_ = nullptr;
    if (sObjectsChanged)
        sObjectsChanged();
    return kNoErr;
}

// ---- Messages ----------------------------------------------------------------------------------

int32_t CDTE2::ColourIndex_(const char* name) const
{
    for (int32_t k = 0; k < kColours; ++k)
        if (name && colours_[k] && colours_[k]->Name() && std::strcmp(colours_[k]->Name(), name) == 0)
            return k;
    return -1;
}

void CDTE2::ColourFromMessage_(const CUIMessage& message)
{
    const int32_t k = ColourIndex_(message.IDName());
    if (k < 0)
        return;
    SetColour(k, uint32_t(message.Par2()));
}

// Messages to a hidden editor are dropped. A swatch drag arrives as begin, track and end, and the
// undo state is taken once at its begin, so undoing returns to the colour before the drag. Only a
// notification that DispatchElement_ claimed ends here; the rest goes on to the base class.
int32_t CDTE2::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible())
        return kNoErr;
    switch (message->MsgType()) {
    case CUIMessage::kUIMsgNotify:
        if (const int32_t answer = DispatchElement_(*message))
            return answer;
        break;
    case CUIMessage::kUIMsgTrackBegin:
        if (message->GroupEqual("comp color"))
            RecordUndo();
        break;
    case CUIMessage::kUIMsgTrack:
        if (message->GroupEqual("comp color"))
            ColourFromMessage_(*message);
        break;
    case CUIMessage::kUIMsgTrackEnd:
        // A first parameter other than 0 marks an end message that carries the colour to use, as
        // the colour picker's OK sends it with 1. The element is matched by name here, not by
        // group.
        if (ColourIndex_(message->IDName()) >= 0 && message->CCFEntryParms::Par0() != 0) {
            ColourFromMessage_(*message);
            PreviewPass();
        }
        break;
    default: break;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

void CDTE2::TakeTexture_(const C3dTexture& from)
{
    // The id is set explicitly so that the working copy carries the id of the texture it came
    // from. The reset copies are taken after the values, so they hold the new components.
    const int32_t id = from.ResourceId();
    from.CopyValuesTo(texture);
    texture->SetResourceId(id);
    TakeResetCopies_();
    RefreshAll();
    RestartPreview(kAllPreviews);
    texture->PrepareEvaluation(true);
}

// Takes the preset library's texture only when the answer has parameter 0 and no flags and the
// library has set presetChosen. That mark is cleared in either case, so an old choice cannot pass
// for a new one. The message counts as handled even when nothing is taken.
int32_t CDTE2::TakePresetAnswer(const CUIMessage& message)
{
    CObjMatPresets* presets = CObjMatPresets::Current();
    if (message.CCFEntryParms::Par0() == 0 && message.Flags() == 0 && presetChosen != 0 && presets &&
        presets->Texture()) {
        RecordUndo();
        TakeTexture_(*presets->Texture());
    }
    presetChosen = 0;
    return kDTE2WindowHandled;
}

// Returns 0 for a name it does not know, which sends the message on to the base class, 26 when an
// element was handled, or the error of the method called.
int32_t CDTE2::DispatchElement_(CUIMessage& message)
{
    const auto is = [&message](const char* name) { return message.NameEqual(name); };
    const C2iVector point = message.XY0();
    if (message.GroupEqual("objmatpresets") && is("dte"))
        return TakePresetAnswer(message);
    if (message.GroupEqual("dte")) {
        if (is("cancel") || is("ok"))
            return Close(is("cancel"));
        if (is("add texture")) {
            const int32_t error = OnAddTexture();
            return error ? error : kDTE2WindowHandled;
        }
        if (is("c0 name")) {
            presetChosen = 0;
            const int32_t error = PickTexturePresetForEditor(*this, point);
            return error ? error : kDTE2WindowHandled;
        }
        for (int32_t i = 0; i < 4; ++i)
            if (is(DTE2Name(i, "random").c_str())) {
                RecordUndo();
                RandomComponent(i);
                return kDTE2WindowHandled;
            }
        if (is("comp1 hilite") || is("comp2 hilite") || is("comp3 hilite")) {
            // The digit at position 4 is the count asked for. A click on the last shown component
            // removes it, others set the count directly: with 2 shown, "comp2" gives 1 and "comp3"
            // gives 3. "comp1" gives 1 in either case.
            const int32_t n = message.IDName()[4] - '0';
            SetComponentCount(n > 1 && shownCount_ == n ? n - 1 : n);
            return kDTE2WindowHandled;
        }
        for (int32_t i = 0; i < 3; ++i)
            if (is(DTE2Name(i, "reset").c_str())) {
                RecordUndo();
                ResetComponent(i);
                return kDTE2WindowHandled;
            }
        if (is("blend mode 0") || is("blend mode 1")) {
            const int32_t error = BlendModeMenu(point, is("blend mode 1") ? 1 : 0);
            return error ? error : kDTE2WindowHandled;
        }
        if (is("filter rock") || is("noise rock") || is("phase rock")) {
            if (is("filter rock"))
                ToggleFilterPanel();
            else if (is("noise rock"))
                ToggleNoisePanel();
            else
                TogglePhasePanel();
            return kDTE2WindowHandled;
        }
        return 0;
    }
    if (message.GroupEqual("dte nfp")) {
        for (int32_t i = 0; i < 4; ++i) {
            if (is(DTE2Name(i, "filter").c_str()))
                SelectFilterTab(i, true);
            else if (is(DTE2Name(i, "phase").c_str()))
                SelectPhaseTab(i, true);
            else if (is(DTE2Name(i, "noise").c_str()))
                SelectNoiseTab(i, true);
            else
                continue;
            return kDTE2WindowHandled;
        }
        return 0;
    }
    if (message.GroupEqual("dte comp output")) {
        for (int32_t i = 0; i < 3; ++i)
            for (const char* flag : {"color", "alpha", "bump"})
                if (is(DTE2Name(i, flag).c_str())) {
                    RecordUndo();
                    SetOutputFlags(i);
                    return kDTE2WindowHandled;
                }
        return 0;
    }
    if (message.GroupEqual("dte prev type")) {
        const char* const shapes[3] = {"sphere preview", "cube preview", "flat preview"};
        for (int32_t s = 0; s < 3; ++s)
            if (is(shapes[s])) {
                SetPreviewShape(s);
                return kDTE2WindowHandled;
            }
        return 0;
    }
    if (message.GroupEqual("dte color mode")) {
        for (int32_t i = 0; i < 4; ++i)
            if (is(DTE2Name(i, "color mode").c_str())) {
                CElement* button = Named_(message.IDName());
                // The button is opaque only during the menu call and is made transparent again
                // before an error is passed on.
                SetDTE2Opacity(button, 1.0f);
                const int32_t error = ColourModeMenu(point, i);
                SetDTE2Opacity(button, 0.0f);
                return error ? error : kDTE2WindowHandled;
            }
        return 0;
    }
    if (message.GroupEqual("dte nedit"))
        return NoiseEditorMessage_(message);
    const char* const tabGroups[3] = {"dte filter", "dte noise", "dte phase"};
    for (int32_t k = 0; k < 3; ++k) {
        if (!message.GroupEqual(tabGroups[k]))
            continue;
        for (int32_t t = 0; t < 4; ++t)
            if (tabs_[k][t] && is(tabs_[k][t]->Name())) {
                if (k == 0)
                    SelectFilterTab(t, true);
                else if (k == 1)
                    SelectNoiseTab(t, true);
                else
                    SelectPhaseTab(t, true);
                // An open noise editor follows the newly shown component.
                if (NoiseEditorOpen() && k == 1)
                    EditNoise();
                else if (NoiseEditorOpen() && k == 2)
                    EditPhase();
                return kDTE2WindowHandled;
            }
        if (k == 1 && is("noise edit")) {
            EditNoise();
            return kDTE2WindowHandled;
        }
        if (k == 2 && is("phase edit")) {
            EditPhase();
            return kDTE2WindowHandled;
        }
        if (k == 0 && is("filter list")) {
            const int32_t error = FilterTypeMenu(point);
            return error ? error : kDTE2WindowHandled;
        }
        if (k == 0 && is("filter reset")) {
            ResetFilter();
            return kDTE2WindowHandled;
        }
    }
    return 0;
}

// ---- Presets -----------------------------------------------------------------------------------

void CDTE2::DelayTicks(uint32_t ticks)
{
    CTimer timer;
    timer.DelayTicks(ticks);
}

int32_t CDTE2::SetupPresetLibrary()
{
    CObjMatPresets* presets = CObjMatPresets::Current();
    if (!presets)
        return kErrNotFound;
    return presets->IsSetup() ? kNoErr : presets->Setup();
}

void CDTE2::OpenPresetLibraryForAdding(C3dTexture* into, const char* tag, uint8_t* chosen)
{
    CObjMatPresets* presets = CObjMatPresets::Current();
    if (!presets)
        return;
    // The library gets the addresses of the texture and of the chosen mark, so both have to live
    // until it has answered. They are registered before the library becomes modal.
    presets->RegisterTextureRequester(into, tag, chosen);
    presets->PlaceWindow(false);
    presets->BeginModal(false);
}

int32_t CDTE2::LoadRandomTexturePreset(C3dTexture& into)
{
    CObjMatPresets* presets = CObjMatPresets::Current();
    return presets ? presets->ApplyRandomTexturePreset(&into) : int32_t(kErrNotFound);
}

// Lets the user pick at the point and copies the result into a texture. An answer other than 26 is
// returned as it is with picked false, so callers have to look at picked as well as at the code: 0
// can also mean that nothing was chosen.
int32_t CDTE2::PickTexturePreset(const C2iVector& point, C3dTexture& into, bool& picked)
{
    picked = false;
    CObjMatPresets* presets = CObjMatPresets::Current();
    if (!presets)
        return kNoErr;
    const int32_t answer = presets->ChooseTexturePreset(point);
    if (answer != kDTE2WindowHandled)
        return answer;
    if (presets->Texture() && presets->Texture() != &into) {
        RecordUndo();
        const int32_t id = presets->Texture()->ResourceId();
        presets->Texture()->CopyValuesTo(&into);
        into.SetResourceId(id);
        picked = true;
        if (&into == texture) {
            TakeResetCopies_();
            RestartPreview(kAllPreviews);
        }
    }
    return kNoErr;
}

int32_t CDTE2::OnAddTexture()
{
    DelayTicks(2);
    if (CImElement* element = AddTextureElement())
        element->SetImOpacity(element->ImOpacity() == 1.0f ? 0.0f : 1.0f, true);
    if (const int32_t error = SetupPresetLibrary())
        return error;
    presetChosen = 0;
    OpenPresetLibraryForAdding(texture, "dte", &presetChosen);
    return kNoErr;
}

CImElement* CDTE2::AddTextureElement() { return dynamic_cast<CImElement*>(Named_("add texture")); }

CImElement* CDTE2::CurvePictureElement() { return dynamic_cast<CImElement*>(Named_("filter preview")); }

// ---- Modifiers and input -----------------------------------------------------------------------

bool CDTE2::CommandHeld() const
{
    // The cast yields null without an application or for one that is no CPlatform, and the key
    // then counts as not held. The other modifier tests work alike.
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    return platform && platform->CommandDown();
}
bool CDTE2::ShiftHeld() const
{
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    return platform && platform->ShiftDown();
}
bool CDTE2::AltHeld() const
{
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    return platform && platform->OptionDown();
}
bool CDTE2::ControlHeld() const
{
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    return platform && platform->ControlDown();
}

void CDTE2::WaitMouseUp()
{
    if (CAppl* appl = appl_)
        while (appl->ButtonStillDown())
            DelayTicks(1);
}

void CDTE2::FlushEvents()
{
    if (CAppl* appl = appl_)
        appl->FlushQueue();
}

bool CDTE2::MouseDown()
{
    CAppl* appl = appl_;
    return appl && appl->ButtonStillDown();
}

void CDTE2::InvalidatePreview(int32_t index)
{
    if (CImElement* preview = PreviewElement(index)) {
        // User data 0 is the row step of the pending pass, with 0 for finished, and user data 1
        // the progress within it. Starting at 1 skips the coarse pass that RestartPreview can ask
        // for.
        preview->SetUserData0(1);
        preview->SetUserData1(0);
    }
}

// True only when the slice ended a pass and no further pass is pending, so a caller can loop on it
// until the picture is complete.
bool CDTE2::RenderPreviewStep(int32_t index) { return PreviewSlice(index) == kDTE2WindowHandled && PreviewElement(index) &&
                                                     PreviewElement(index)->UserData0() == 0; }

void CDTE2::RedrawPreview(int32_t index, uint8_t) { RestartPreview(index); }

// ---- Keys, clicks, resume, heartbeat -----------------------------------------------------------

int32_t CDTE2::SwapUndo()
{
    // The exchange goes through a third texture, so the state undone becomes the new undo state
    // and a second call redoes it: copy A with undo B becomes copy B with undo A.
    C3dTexture held;
    if (!held.IsValid())
        return kErrOutOfMemory;
    if (const int32_t error = texture->CopyValuesTo(&held))
        return error;
    if (const int32_t error = undo_.CopyValuesTo(texture))
        return error;
    if (const int32_t error = held.CopyValuesTo(&undo_))
        return error;
    texture->PrepareEvaluation(true);
    RefreshAll();
    RestartPreview(kAllPreviews);
    return kDTE2WindowHandled;
}

// Overwrites the single undo state, so a call after the change would lose the old values.
void CDTE2::RecordUndo() { texture->CopyValuesTo(&undo_); }

// Command keys are tried first and therefore work while the noise editor is open. Other keys then
// go only to its cancel and ok buttons, and the main window gets none of them. Without the noise
// editor, an unclaimed key goes to the base class.
int32_t CDTE2::HandleKeyDown(CPlatformData& data)
{
    if (!Visible() || OtherModalAbove_())
        return kNoErr;
    const int32_t key = int32_t(data.Message0() & 0xFF);
    if (data.CommandWasDown()) {
        switch (key) {
        case 'z':
        case 'Z': return SwapUndo();
        case 'p':
        case 'P':
            // Switches later restarts between a coarse first pass of step 4 and an immediate full
            // pass of step 1; previews already under way keep their step.
            previewStep = previewStep == 4 ? 1 : 4;
            return kDTE2WindowHandled;
        case 'a':
        case 'A':
            synchronousPreviews = synchronousPreviews ? 0 : 1;
            return kDTE2WindowHandled;
        case 'n':
        case 'N':
            RecordUndo();
            std::memset(static_cast<STextureDescription*>(&texture->data), 0, sizeof(STextureDescription));
            texture->PrepareEvaluation(false);
            RefreshAll();
            RestartPreview(kAllPreviews);
            return kDTE2WindowHandled;
        default: break;
        }
    }
    if (panels_[3] && panels_[3]->Visible()) {
        for (const char* name : {"nedit cancel", "nedit ok"})
            if (CElement* button = Named_(name); button && button->TKey()) {
                CElement* hit = nullptr;
                if (button->TKey()(button, hit, data))
                    return kDTE2WindowHandled;
            }
        return kNoErr;
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

// Offers a press to one panel and returns 1 when the panel took it, with the panel's own answer in
// result. A press inside the rectangle that nothing takes returns 0, so the next panel is tried,
// though this one has then been raised already. The right and bottom edges are outside.
int32_t CDTE2::OfferPanel_(CElement* panel, CPlatformData& data, const C2iVector& desktop, int32_t& result)
{
    if (!panel || !panel->Visible())
        return 0;
    const C2iVector local = panel->FulcrumDesktopToLocal(desktop);
    const CiRect& r = panel->Location();
    if (local.x < 0 || local.y < 0 || local.x >= r.Width() || local.y >= r.Height())
        return 0;
    panel->SetPriority(0x7FFFFFFF, false);
    CElement* hit = nullptr;
    result = panel->Button(hit, local, data);
    return hit || result ? 1 : 0;
}

// A press that no panel takes reaches the main window only while the noise editor is closed;
// otherwise it is answered with a beep.
int32_t CDTE2::HandleButtonDown(CPlatformData& data)
{
    if (OtherModalAbove_()) {
        platform::MessageBeep(0);
        return kDTE2WindowHandled;
    }
    if (!IsFrontWindow(false, false))
        ToFront();
    const C2iVector desktop = EditDialogPointer();
    const int32_t order[4] = {3, 1, 2, 0};  // noise editor, noise, phase, filter
    for (int32_t p : order) {
        int32_t result = 0;
        if (OfferPanel_(panels_[p], data, desktop, result)) {
            // The noise editor follows the phase of the component the phase panel now shows.
            if (p == 2 && NoiseEditorOpen() && panels_[3]->UserData1() == 0)
                EditPhase();
            // A panel answer of 0 is turned into 26, because the press was taken; an error code is
            // passed through.
            return result && result != kDTE2WindowHandled ? result : kDTE2WindowHandled;
        }
    }
    if (panels_[3] && panels_[3]->Visible()) {
        platform::MessageBeep(0);
        return kDTE2WindowHandled;
    }
    return CUIHostCanvas::HandleButtonDown(data);
}

int32_t CDTE2::HandleResume(CPlatformData&)
{
    CAppl* appl = appl_;
    // A hidden editor is placed when it opens.
    if (!appl || !Visible())
        return kNoErr;
    // The editor covers the whole desktop, so it is resized and redrawn when the two sizes differ.
    // With the same size nothing is done.
    const CiRect desktop = appl->FulcrumDesktop();
    const CiRect& own = Destination();
    if (own.Width() != desktop.Width() || own.Height() != desktop.Height()) {
        Resize(C2iVector(desktop.Width(), desktop.Height()), false);
        MoveTo(C2iVector(0, 0));
        Invalidate(nullptr);
    }
    return kNoErr;
}

int32_t CDTE2::Heartbeat(const CCFEntryParms* parms)
{
    if (PreHeartbeatCheck(parms) || !Visible())
        return kNoErr;
    // The previews advance, c1 to c0, each until it ends a pass; waiting input ends it all.
    CTimer started;
    started.RememberTicks();
    for (int32_t i = 0; i < kPreviews; ++i) {
        // A preview that still has a finer pass to do waits for the next beat, so the others get
        // their first picture sooner. The queue is looked at only after 6 ticks, which leaves room
        // for some progress even when input keeps arriving.
        while (previews_[i] && previews_[i]->UserData0() != 0 && previews_[i]->Visible()) {
            if (PreviewSlice(i) == kDTE2WindowHandled)
                break;
            if (started.DeltaTicks() >= kDTE2InputCheckTicks && DTE2InputWaiting())
                return kNoErr;
        }
    }
    // Once per heartbeat period of the canvas: the elements' heartbeat at the pointer and the
    // status line naming the element under it; with the noise editor shown, only while the
    // pointer is over it (it is modal within the window).
    const uint32_t now = CTimer::Ticks();
    if (periodStarted_ && now - lastPeriodBeat_ < HBMinDelay())
        return kNoErr;
    periodStarted_ = true;
    lastPeriodBeat_ = now;
    if (panels_[3] && panels_[3]->Visible()) {
        const C2iVector local = panels_[3]->FulcrumDesktopToLocal(EditDialogPointer());
        auto* image = dynamic_cast<CImElement*>(panels_[3]);
        // Only where the panel picture passes the opacity test does the pointer count as over it;
        // elsewhere the elements and the status line stay as they were.
        if (!image || !image->TestOpacity(local, 250))
            return kNoErr;
    }
    CHoElement* root = HoElement();
    root->Heartbeat(root->PointerLoc());
    CElement* under = DTE2ElementAt(root, root->FulcrumDesktopToLocal(EditDialogPointer()));
    if (under != lastHovered_) {
        lastHovered_ = under;
        const char* text = "";
        // Declared outside the block because text points into it and has to stay valid until the
        // status line is set.
        std::unique_ptr<CIxTextLocal> list;
        if (under && under->Name() && ResEnv()) {
            list = std::make_unique<CIxTextLocal>(*ResEnv(), under->Name(), 0);
            if (list->IsValid() && list->Entries() > 0 && list->Text(0))
                text = list->Text(0);
        }
        if (status_)
            SetTxLocalString(status_, text, true, -1);
    }
    return kNoErr;
}

// ---- Previews ----------------------------------------------------------------------------------

void CDTE2::RestartPreview(int32_t index)
{
    // The progress goes back to 0, so a pass already under way is abandoned. Nothing is drawn
    // here; slices follow from Heartbeat or PreviewPass.
    for (int32_t i = 0; i < kPreviews; ++i)
        if ((index == kAllPreviews || index == i) && previews_[i]) {
            previews_[i]->SetUserData0(previewStep);
            previews_[i]->SetUserData1(0);
        }
}

// Draws the next part of one preview through StepElementPreview, with a procedure that draws a
// single row at the given step. An absent element answers 26, which ends the loop of a caller
// waiting for the pass to end.
int32_t CDTE2::PreviewSlice(int32_t index)
{
    CImElement* element = PreviewElement(index);
    if (!element)
        return kDTE2WindowHandled;
    const int32_t what = index, shape = previewShape_;
    C3dTexture& drawn = *texture;
    const CPreviewBandProc band = [&drawn, what, shape](CImNavigator& image, int32_t row, int32_t step,
                                                       bool threaded) {
        if (threaded)
            C3dTexture::DrawPreviewMT(drawn, image, row, row, step, what, shape);
        else
            C3dTexture::DrawPreviewST(drawn, image, row, row, step, what, shape);
    };
    return StepElementPreview(element, previewImages_[index & 3], band, GetProcessorCount());
}

// Gives each pending preview one slice or, with synchronousPreviews set, works at step 1 until it
// is finished or hidden.
void CDTE2::PreviewPass()
{
    for (int32_t i = 0; i < kPreviews; ++i) {
        if (!previews_[i] || previews_[i]->UserData0() == 0)
            continue;
        if (synchronousPreviews) {
            previews_[i]->SetUserData0(1);
            while (previews_[i]->UserData0() != 0 && previews_[i]->Visible())
                PreviewSlice(i);
        } else {
            PreviewSlice(i);
        }
    }
}

// ---- The large render --------------------------------------------------------------------------

bool CDTE2::LargeRenderInterrupted()
{
    CAppl* appl = appl_;
    // Losing the foreground counts as an interruption as well as waiting input; without an
    // application only input counts.
    return DTE2InputWaiting() || (appl && !appl->IsFrontProcess());
}

void CDTE2::ShowLargeRender(CImage* image, const C2iVector& desktop) { BlitToScreen(image, desktop); }

int32_t CDTE2::LargeRender(int32_t index)
{
    // Draws one component or the output as large as the main panel, or as the whole window with
    // the space bar held, straight onto the screen. An index outside 0 to 3 draws nothing.
    if (index < 0 || index > 3)
        return kNoErr;
    CAppl* appl = appl_;
    const bool whole = appl && appl->SpaceDown();
    CElement* area = whole || !main_ ? HoElement() : main_;
    const CiRect place = area->LocalToFulcrumDesktop(area->LocalLocation());
    CImage* image = NewEditDialogPicture(place.Width(), place.Height());
    if (!image)
        return kErrOutOfMemory;
    image->ZeroIVs();
    bool stopped = false;
    {
        CImNavigator pixels(image, nullptr, true, true);
        if (!pixels.IsValid()) {
            delete image;
            return kErrOutOfMemory;
        }
        const bool threaded = GetProcessorCount() >= 2;
        const int32_t height = pixels.TotalRows();
        CTimer sinceCheck;
        sinceCheck.RememberTicks();
        // The coarse pass gives a quick picture and the pass at step 1 completes it. When
        // previewStep is already 1, the first pass is the final one and the check after the row
        // loop ends it.
        for (const int32_t step : {previewStep, 1}) {
            int32_t row = 0;
            while (row < height && !stopped) {
                // A band: at most 64 rows or 10 ticks.
                CTimer band;
                band.RememberTicks();
                const int32_t first = row;
                // The limit counts image rows, so at step 4 a band spans up to 256 rows of which
                // 64 are drawn. The time limit keeps slow textures from delaying the display and
                // the input check.
                while (row < height && row - first < 64 * step && band.DeltaTicks() < 10) {
                    if (threaded)
                        C3dTexture::DrawPreviewMT(*texture, pixels, row, row, step, index, previewShape_);
                    else
                        C3dTexture::DrawPreviewST(*texture, pixels, row, row, step, index, previewShape_);
                    row += step;
                }
                ShowLargeRender(image, C2iVector(place.left, place.top));
                if (sinceCheck.DeltaTicks() >= kDTE2InputCheckTicks) {
                    sinceCheck.RememberTicks();
                    stopped = LargeRenderInterrupted();
                }
            }
            if (stopped || step == 1)
                break;
        }
    }
    // The finished picture stays until input arrives.
    while (!stopped && !LargeRenderInterrupted())
        DelayTicks(1);
    delete image;
    // The picture was put on the screen outside the window's own drawing, so the window is redrawn
    // over it. The queue is then emptied, so that the press or key that ended the display does not
    // act on the editor.
    Invalidate(nullptr);
    FlushEvents();
    return kDTE2WindowHandled;
}

// ---- Playback and the curve --------------------------------------------------------------------

int32_t CDTE2::PlayAnimationPreview(int32_t index)
{
    // Each frame's values pass through the working copy, so its unsaved edits are saved below and
    // put back at the end.
    if (!source || !texture || !animation)
        return kNoErr;
    // The press that started the playback has to be over, since MouseDown below would take it as
    // the sign to stop.
    WaitMouseUp();
    FlushEvents();
    const double savedTime = animation->AnimationTime();
    const C3dTexture::SData savedData = texture->data;
    const w3dCTimelineList& timelines = source->Timelines();
    animation->SetAnimationTime(timelines.EarliestKeyTime());
    const double latest = timelines.LatestKeyTime();
    for (;;) {
        const double t = animation->AnimationTime();
        uint8_t changed = 0;
        if (source->EvaluateChannelRange(&t, &changed, C3dTexture::kDescriptionChannel,
                                         C3dTexture::kDescriptionChannel) != kNoErr)
            break;
        texture->data = source->data;
        texture->PrepareEvaluation(false);
        InvalidatePreview(index);
        bool pressed = false;
        while (!RenderPreviewStep(index))
            if ((pressed = MouseDown()))
                break;
        // The time is tested after drawing, so the first frame past the last key is still shown:
        // with the last key at 1.0 and frames 0.4 apart from 0, the frame at 1.2 is drawn and then
        // playing ends. StepFrame answering false ends it too.
        if (pressed || animation->AnimationTime() > latest || !animation->StepFrame())
            break;
    }
    animation->SetAnimationTime(savedTime);
    const double t = animation->AnimationTime();
    int32_t err = kNoErr;
    // Playing evaluated the source itself at other times, so it is evaluated again at the restored
    // time. A failure is tried again up to kRestoreAttempts times in all and then reported, and
    // the working copy is restored regardless.
    for (int32_t attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        uint8_t changed = 0;
        err = source->EvaluateChannelRange(&t, &changed, C3dTexture::kDescriptionChannel,
                                           C3dTexture::kDescriptionChannel);
        if (err == kNoErr)
            break;
    }
    if (err != kNoErr)
        ReportRestoreFailure(err);
    texture->data = savedData;
    texture->PrepareEvaluation(false);
    RedrawPreview(index, redrawFlag);
    return kNoErr;
}

// Draws the selected filter's response to a test wave into the curve picture, column by column. A
// selection of 0 to 2 is a component's filter and 3 the output's. With redraw false the picture
// changes but the element is not marked, which leaves the redrawing to the caller.
int32_t CDTE2::DrawFilterCurve(bool redraw)
{
    CImElement* element = CurvePictureElement();
    CImage* picture = element ? element->Image() : nullptr;
    if (!texture || !picture || selection < 0 || selection > 3)
        return kErrInvalidParameter;
    const STextureFilter& curve =
        selection == 3 ? texture->data.outputFilter : texture->data.components[selection].filter;
    if (!picture->ZeroIVs())
        return kErrOutOfMemory;
    CImNavigator pixels(picture, nullptr, true, true);
    if (!pixels.IsValid())
        return kErrOutOfMemory;
    C3dDraw draw;
    draw.SetTargetImage(&pixels);
    draw.currentColour = 0x0000FFC4u;
    const int32_t w = pixels.TotalX(), h = pixels.TotalY();
    SLineContext bounds;
    bounds.width = w;
    bounds.height = h;
    // The single-thread evaluation on one processor, thread 0's otherwise, as the previews use.
    const bool threaded = GetProcessorCount() >= 2;
    STextureContext& context = threaded ? gTextureContextMT[0] : gTextureContextST;
    // The line starts in the lower left corner, so column 0 draws an upright stroke from the
    // bottom to the curve.
    float px = 0.0f, py = float(h - 1);
    for (int32_t i = 0; i < w; ++i) {
        const double u = double(i) / double(w);
        context.a = u;
        const double v = (1.0 - std::sin(12.48 * u)) * 0.5;
        const double t = threaded ? FilterValueMT(0, curve, v) : FilterValueST(curve, v);
        // Conversions round toward minus infinity; a filter that answers no number draws
        // nothing for its column.
        const double y = std::floor(double(h) * t);
        // The value is scaled to 95 percent of the height and turned over, since rows count
        // downward: at height 100, t = 0.5 gives y 50, a 47 and row 51, t = 1 gives row 3 and t =
        // 0 row 98.
        double a = std::floor(y * 0.95);
        // px and py stay at the last finite column, so the next finite one draws from there across
        // the gap.
        if (!std::isfinite(a))
            continue;
        // Far outside the picture a value only needs to keep its side and steepness.
        a = std::clamp(a, -1e7, 1e7);
        const float nx = float(i), ny = float(double(h) - a - 2.0);
        float x0 = px, y0 = py, x1 = nx, y1 = ny;
        // Clipping works on the copies x0 to y1; px and py keep the unclipped end, so the next
        // segment starts where the curve really is.
        if (ClipLineToImage(bounds, x0, y0, x1, y1))
            draw.DrawLine2D(x0, y0, x1, y1);
        px = nx;
        py = ny;
    }
    draw.DetachTarget();
    if (redraw)
        element->Invalidated(false);
    return kNoErr;
}
