/*
 * Runs the palette that steers the camera, picks views, changes render options, draws a small
 * preview and shows help and progress in two text lines. SetupDialog binds static procedures to
 * the elements; they reach the palette through sPalette_ and turn presses into messages.
 * DispatchUIMessage looks the message names up in tables and calls the matching member, which
 * often sends a code on to the document window. Heartbeat_ drives the pointer's glow and help, the
 * queued progress displays and the pending slices of the preview. The text lines have several
 * writers, and linesOwner_ records the last one so that a writer takes back its own text only.
 */
#include "quarn/palettes/ControlPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/Beep.h"
#include "quarn/render/PreviewRender.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/renderui/RenderButtons.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/Preferences.h"
#include "quarn/palettes/MouseOverText.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyPreview.h"

// The element procedures are static and get no palette argument, so they find it here. It is null
// before construction and after the destructor of the palette it names, which is why the
// procedures test it first.
CControlPalette* CControlPalette::sPalette_ = nullptr;
CElement* CControlPalette::sHovered_ = nullptr;

namespace {

constexpr uint32_t ControlCode(const char (&text)[5])
{
    // The first character lands in the highest byte, so "full" becomes 0x66756C6C. The parameter
    // type accepts four-character literals only, and shorter codes are padded with a space, as in
    // "top ".
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// The glow of the element under the pointer, and its timing (ticks).
int32_t gControlGlowAmount = 0;
// The step carries the direction as well as the speed: StepGlow turns it to -20 at the top of the
// range and to 20 at the bottom.
int32_t gControlGlowStep = 20;
CTimer gControlHoverTimer;
uint32_t gControlLastGlow = 0;

// Cursors of the camera controls.
constexpr int32_t kControlSpaceCursor = 108;
constexpr int32_t kControlDragCursor = 112;
constexpr int32_t kControlTrackballCursor = 124;
// The longest wait for a camera control's first movement (the double-click time x 1.5 / 50).
constexpr uint32_t kControlMoveWaitTicks = CControlPalette::kDoubleClickTime * 3 / 2 / 50;
// Pixels of a view selector drag per view step.
constexpr int32_t kControlSelectorStep = 12;
// The heartbeat's timing: no work within this many ticks of the last beat, none within the
// quiet time of input.
constexpr uint32_t kControlBeatTicks = 4;
constexpr uint32_t kControlQuietTicks = 30;
// The nano preview's render leaves out the document's mask, distance and altitude modes.
constexpr uint32_t kNanoClearedRenderFlags = 0x400 | 0x800 | 0x1000;
// Sky flags: haze, fog, and the orthographic view's (no fog or haze).
constexpr uint32_t kNanoSkyHaze = 0x1;
constexpr uint32_t kNanoSkyFog = 0x10;
constexpr uint32_t kNanoSkyOrthographic = 0x400;
// The attribute of a dot camera that holds a saved view.
constexpr uint32_t kSavedViewAttribute = 0x80000;
// Progress texts at most once in this many ticks.
constexpr uint32_t kControlProgressTicks = 10;

// The values the palette keeps per element (the framework's user data).
constexpr CExObject::EUserData kControlRegion = CExObject::kUserData0;
constexpr CExObject::EUserData kControlCursor = CExObject::kUserData1;
constexpr CExObject::EUserData kControlDotHeld = CExObject::kUserData2;
constexpr CExObject::EUserData kControlDotNumber = CExObject::kUserData3;

CImElement* ControlImage(CElement* element) { return dynamic_cast<CImElement*>(element); }

// Answers 0 for a null element, for one that is not an image element and for one without an image
// list, so callers can compare the count without testing the element first.
uint32_t ControlImageCount(CElement* element)
{
    CImElement* image = ControlImage(element);
    return image && image->IxImage() ? image->IxImage()->Entries() : 0;
}

int32_t ControlImageIndex(CElement* element)
{
    CImElement* image = ControlImage(element);
    return image && image->IxImage() ? image->IxImage()->Index() : 0;
}

// An index past the last image is ignored and the element keeps its picture. SetIndex records the
// shown image, and for the toggles and view dots that index is the state itself, read back through
// ControlImageIndex.
void ControlShow(CElement* element, uint32_t index)
{
    CImElement* image = ControlImage(element);
    if (image && image->IxImage() && index < image->IxImage()->Entries()) {
        CUIHostCanvas::SetImage(image, index, true);
        image->IxImage()->SetIndex(index);
    }
}

bool ControlNameIs(const CElement* element, const char* name)
{
    return element && UINameIs(element->Name(), name);
}

void ControlSetCursor(int32_t cursor)
{
    if (cursor)
        CCursor::SetCursor(cursor, true);
    else
        CCursor::SetCursor(CCursor::kArrow, true);
}

void ControlResetGlow()
{
    gControlGlowAmount = 0;
    gControlGlowStep = 20;
    gRenderButtonState.glowAmount = 0;
    gRenderButtonState.glowStep = 20;
}

bool ControlInside(CElement* element, const C2iVector& point)
{
    return element && element->Visible() && element->LocalLocation().InOpenR(point);
}

void ControlRedraw(CElement* element)
{
    if (element)
        element->Invalidated(true);
}

// Waits while the mouse button is held.
void ControlWaitRelease(CAppl* appl)
{
    // TrackMouseDown does the waiting, so the loop body is empty. Without an application the
    // function returns at once and the caller goes on as if the button were up.
    if (appl) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
}

// A message with its parameters in both the message's own words and the entry's (the
// receivers read one or the other).
void ControlSetPars(CUIMessage& message, int32_t par2, int32_t par3, int32_t par4)
{
    message.SetPar2(par2);
    message.SetPar3(par3);
    // The entry gets no copy of par4, so a receiver has to read it from the message's own words,
    // as the "view dot" handler does for the new dot state.
    message.SetPar4(par4);
    message.CCFEntryParms::SetPar2(par2);
    message.CCFEntryParms::SetPar3(par3);
}

// One glow step drawn: the lit image (1) shows while the glow is in its upper half, the
// element's own image otherwise; the element keeps its index for the next redraw.
void ControlDrawGlow(CElement* element)
{
    CImElement* image = ControlImage(element);
    CIxImage* list = image ? image->IxImage() : nullptr;
    if (!list || list->Entries() < 2)
        return;
    // The index is read before the glow image is set and written back afterwards. Otherwise a lit
    // frame would leave index 1 behind, and code that takes the index for the element's state
    // would read the glow instead.
    const int32_t index = list->Index();
    CControlPalette::StepGlow(gControlGlowAmount, gControlGlowStep);
    gControlLastGlow = CTimer::Ticks();
    const bool useAlpha = image->ImUseAlpha();
    CUIHostCanvas::SetImage(image, gControlGlowAmount >= 128 ? 1u : uint32_t(std::max(index, 0)), true);
    list->SetIndex(uint32_t(std::max(index, 0)));
    // The alpha setting is remembered before the image change and put back if that change altered
    // it.
    if (image->ImUseAlpha() != useAlpha)
        image->SetImUseAlpha(useAlpha, false);
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------------

CControlPalette::CControlPalette(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), appl_(appl), uiThread_(std::this_thread::get_id())
{
    // These defaults hold until RestoreSettings finds stored values. It skips zero words in the
    // record, so a setting that was never stored keeps the value given here.
    nanoMode = ControlCode("full");
    nanoSource = ControlCode("curv");
    nanoQuality = ControlCode("prvq");
    trackballMode = ControlCode("trak");
    projection = ControlCode("pers");
    antialias = ControlCode("regq");
    objectList = ControlCode("nool");
    optimizer = ControlCode("grio");
    threads = ControlCode("norp");
    // A palette constructed later takes over this pointer, and the element procedures then serve
    // that one. The callbacks compare their identity with it before they use the palette.
    sPalette_ = this;
    gRenderButtonState.pressed = 0;
}

CControlPalette::~CControlPalette()
{
    // A palette whose set-up never finished leaves the preferences record alone. SaveSettings
    // reads two settings from the toggle images, which exist only once the layout is loaded.
    if (IsSetup())
        SaveSettings(PreferencesRecord());
    if (progressSubscribed_)
        CProgress::RemoveFromTLCF(reinterpret_cast<intptr_t>(this));
    if (CAppl* appl = appl_)
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    // Compared first, because another palette may have taken the pointer over since and must keep
    // it.
    if (sPalette_ == this)
        sPalette_ = nullptr;
    sHovered_ = nullptr;
    // After a sky-only preview these tables can still hold the palette's own camera, so they are
    // emptied under a hold before that camera is disposed of below.
    for (auto* table : {skyObjects_.get(), skyLights_.get(), skyFlaggedLights_.get()})
        if (table) {
            CHolder hold(table, true, true);
            table->Remove(0, table->Used());
        }
    if (ownCamera_)
        DisposeObject(ownCamera_);
    if (nanoSky_)
        DisposeObject(nanoSky_);
}

CControlPalette* CControlPalette::Of_(CElement*)
{
    return sPalette_;
}

CAppl* CControlPalette::ApplOf_(CElement* element)
{
    CControlPalette* palette = Of_(element);
    return palette ? palette->appl_ : nullptr;
}

CDocWindow* CControlPalette::Doc_() const
{
    return CDocWindow::sDocWindow;
}

int32_t CControlPalette::GlowAmount() const
{
    return gControlGlowAmount;
}

// The amount stays within 0 to 256 and turns round at the ends. From 240 with step 20 it reaches
// 260, is cut to 256 and next falls to 236; from 0 with step -20 it is held at 0 and next rises to
// 20.
void CControlPalette::StepGlow(int32_t& amount, int32_t& step)
{
    amount += step;
    if (amount > 256) {
        amount = 256;
        step = -20;
    } else if (amount < 0) {
        amount = 0;
        step = 20;
    }
}

// Reads which part of a control lies under a point from the alpha value of one pixel. Values 1 to
// 254 are regions; 0, 255, a point outside the picture and an element without images all give 0.
int32_t CControlPalette::PadRegion(CElement* element, const C2iVector& local)
{
    CImElement* image = ControlImage(element);
    CIxImage* list = image ? image->IxImage() : nullptr;
    if (!list || list->Entries() == 0 || !image->LocalLocation().InOpenR(local))
        return 0;
    // The hit map is the alpha of image 0, whatever the element shows now.
    uint8_t shared = 0, own = 0;
    // The list has to be switched to image 0 to reach the map, so the current index is kept here
    // and set again once the pixel is read.
    const int32_t current = list->Index();
    if (list->SetIndex(0) != kNoErr)
        return 0;
    CImage* map = list->Image(shared, own);
    int32_t region = 0;
    if (map) {
        const CiRect whole = map->TotalArea();
        // Element coordinates become picture coordinates: with a left edge at 10, a point at x 25
        // reads column 15. The picture can be smaller than the element, hence the second bounds
        // test.
        const C2iVector at(local.x - image->LocalLocation().left, local.y - image->LocalLocation().top);
        if (whole.InOpenR(at)) {
            CImNavigator nav(map, &whole);
            if (nav.IsValid())
                region = nav.AtAbs(at.x, at.y)->A_();
        }
    }
    list->SetIndex(uint32_t(std::max(current, 0)));
    return region >= 1 && region <= 254 ? region : 0;
}

// ---- Set-up -----------------------------------------------------------------------------------------

int32_t CControlPalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    if (const int32_t code = SetupFromRes(*env, kLayoutName))
        return code;
    CHoElement* root = HoElement();
    if (!root)
        return kErrFailedCreation;
    root->SetWanted(CElement::kWantsButton | CElement::kWantsHeartbeat, true);

    // Every element first gets the default procedures, then the named ones their own.
    struct SBindAll {
        // Walks the element tree depth first. An element that cannot be fetched is skipped along
        // with its descendants, while the background is only left unbound and its children are
        // still visited.
        static void Run(CElement* parent)
        {
            CElSystem* children = parent ? parent->Descendency() : nullptr;
            if (!children)
                return;
            for (uint32_t i = 0; i < children->Used(); ++i) {
                CElement* child = nullptr;
                if (children->Element(i, child) != kNoErr || !child)
                    continue;
                if (!ControlNameIs(child, "control palette background")) {
                    child->SetButton(&CControlPalette::DefaultButton);
                    child->SetHeartbeat(&CControlPalette::DefaultPointer);
                    child->SetWanted(CElement::kWantsButton | CElement::kWantsHeartbeat, true);
                }
                Run(child);
            }
        }
    };
    SBindAll::Run(root);

    // A path names each level from the root, separated by bars. A missing element gives null,
    // which bind skips, so absence becomes an error only where it is tested below.
    auto find = [&](const char* path) -> CElement* {
        CElement* found = nullptr;
        return root->FindByPathName(path, found) == kNoErr ? found : nullptr;
    };
    auto bind = [&](CElement* element, TButtonProc button, THeartbeatProc pointer) {
        if (!element)
            return;
        element->SetButton(button);
        element->SetHeartbeat(pointer);
    };
    viewControl_ = find("view control");
    flyThrough_ = find("view control|fly through control");
    perspectiveToggle_ = find("view control|perspective toggle");
    nano_ = find("nano preview");
    trackball_ = find("trackball control");
    pads_[0] = find("camera XY control");
    pads_[1] = find("camera XZ control");
    pads_[2] = find("camera YZ control");
    banking_ = find("banking button");
    fieldOfView_ = find("field of view button");
    renderButtons_[0] = find("render all button");
    renderButtons_[1] = find("clear & render button");
    renderButtons_[2] = find("resume render button");
    texturesToggle_ = find("textures on/off button");
    previewToggle_ = find("preview mode button");
    topText_ = dynamic_cast<CTxElement*>(find("multiplex text container|top multiplex text"));
    bottomText_ = dynamic_cast<CTxElement*>(find("multiplex text container|bottom multiplex text"));
    smpte_ = find("multiplex text container|smpte");
    // The places and sizes from the layout are kept because ShowMultiplexText stretches the top
    // line and ControlFitLine shrinks the text. Both start again from these values for each new
    // text.
    if (topText_ && bottomText_) {
        topPlace_ = topText_->Location();
        bottomPlace_ = bottomText_->Location();
        CTxElement* lines[2] = {topText_, bottomText_};
        for (int i = 0; i < 2; ++i)
            if (CFoStyle* style = lines[i]->TxStyle(); style && style->Trans().At(0, 0) > 0.0f)
                lineSizes_[i] = style->Trans().At(0, 0);
    }
    // The fly-through control, perspective toggle, render buttons, menus and the two option
    // toggles are not in this test. A layout without them still sets up, since the code that uses
    // them accepts null.
    if (!viewControl_ || !nano_ || !trackball_ || !pads_[0] || !pads_[1] || !pads_[2] || !banking_ ||
        !fieldOfView_ || !topText_ || !bottomText_ || !smpte_)
        return kErrFailedCreation;

    nanoPreviewRect_ = nano_->Translate(nano_->LocalLocation(), nullptr);
    // The preview draws into a picture of its own, of the element's size.
    if (auto* element = dynamic_cast<CImElement*>(nano_); element && !nanoImage_) {
        CImParms parms;
        const CiRect box = element->Location();
        auto* picture = new (std::nothrow)
            CImage(CImCreation(SpoolEnv(), uint32_t(box.Width()), uint32_t(box.Height())), parms);
        if (!picture)
            return kErrOutOfMemory;
        // Until the element has accepted the picture it belongs to this function, which deletes it
        // on failure. Afterwards nanoImage_ is a second pointer to the element's picture, and
        // NanoSlice_ checks that the two still match before drawing.
        if (!picture->IsValid() || element->SetImage(picture, false, true, false, false, false) != kNoErr) {
            delete picture;
            return kErrOutOfMemory;
        }
        nanoImage_ = picture;
    }
    bind(nano_, &NanoButton, &CursorPointer);
    bind(viewControl_, &ViewSelector, &CursorPointer);
    bind(flyThrough_, &FlyThrough, &CursorPointer);
    bind(perspectiveToggle_, &DefLocalNotifyButton, &CursorPointer);
    for (CElement* c : {trackball_, banking_, fieldOfView_})
        bind(c, &CameraControl, &DefaultPointer);
    for (CElement* pad : pads_)
        bind(pad, &CameraControl, &PadPointer);
    for (CElement* b : renderButtons_)
        bind(b, &RenderButtonProc, &DefaultPointer);
    for (const char* menu : {"nano preview options menu", "view options menu", "camera options menu",
                             "render options menu", "trackball options menu"})
        bind(find(menu), &MenuButton, &DefaultPointer);
    bind(texturesToggle_, &ToggleButton, &DefaultPointer);
    bind(previewToggle_, &ToggleButton, &DefaultPointer);
    // The dots are bound from the last to the first; each knows its number.
    for (int32_t n = kViews; n-- > 0;) {
        char name[32];
        std::snprintf(name, sizeof name, "view %d dot", int(n));
        dots_[n] = find(name);
        // A missing dot fails the whole set-up, so later code can index dots_ from 0 to kViews - 1
        // without finding a gap.
        if (!dots_[n])
            return kErrFailedCreation;
        bind(dots_[n], &ViewDot, &CursorPointer);
        // ViewDot is shared by the dots, and this number is how PressViewDot_ tells the document
        // which saved view is meant.
        dots_[n]->SetUserData(kControlDotNumber, n);
    }
    // The null pointer procedure replaces the default one, so the time read-out neither glows nor
    // becomes the hovered element.
    bind(smpte_, &DefGlobalNotifyButton, nullptr);
    // The pointer procedures read this value when the pointer enters an element. A value of 0
    // stands for the arrow in ControlSetCursor.
    for (CElement* c : {viewControl_, banking_, fieldOfView_})
        c->SetUserData(kControlCursor, kControlDragCursor);
    trackball_->SetUserData(kControlCursor, kControlTrackballCursor);

    RestartNano_();

    CAppl* appl = appl_;
    if (!appl)
        return 13;
    // Removing first keeps a single subscription for this palette even if the set-up runs again.
    appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    if (!appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &HeartbeatProc_))
        return 13;

    // The document window's render options follow the palette's report switch.
    if (CDocWindow* doc = Doc_())
        doc->OptionCommands().ApplyRenderOption(ControlCode("rprt"), report);

    RestoreSettings(PreferencesRecord());
    RenderHElemArea();
    // A resource environment without key commands is accepted; other errors end the set-up.
    if (const int32_t err = ReadKeyCommands(*env, keyCommands_))
        if (err != kErrNotFound)
            return err;
    return kNoErr;
}

// Progress events are subscribed to while the palette is shown and dropped in Hide. The flag keeps
// repeated calls from subscribing twice or removing a subscription that was not made.
bool CControlPalette::Show(bool toFront, bool push)
{
    if (!Visible() && !progressSubscribed_)
        progressSubscribed_ = CProgress::SubscribeToTLCF(reinterpret_cast<intptr_t>(this), &ProgressProc_) ? 1 : 0;
    return CUIHostCanvas::Show(toFront, push);
}

bool CControlPalette::Hide(bool pop)
{
    if (progressSubscribed_) {
        CProgress::RemoveFromTLCF(reinterpret_cast<intptr_t>(this));
        progressSubscribed_ = 0;
    }
    return CUIHostCanvas::Hide(pop);
}

// ---- Settings ----------------------------------------------------------------------------------------

namespace {

// Words in the record are stored lowest byte first whatever the processor, and the offset needs no
// alignment. The code "trak", 0x7472616B, is kept as the bytes 6B 61 72 74.
uint32_t ControlRecordWord(const uint8_t* r, uint32_t at)
{
    return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}

void ControlStoreWord(uint8_t* r, uint32_t at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        r[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

// A null record, or one whose restore word is not 1, changes nothing. Later steps overrule earlier
// ones: the old object-list codes set an optimizer, the word at 0xA4 replaces it, and the request
// word at 0x28 can replace both the projection and the mode bytes.
void CControlPalette::RestoreSettings(const uint8_t* r)
{
    if (!r || ControlRecordWord(r, kPrefRestoreState) != 1)
        return;
    if (const uint32_t v = ControlRecordWord(r, 0x14))
        nanoMode = v;
    if (const uint32_t v = ControlRecordWord(r, 0x18))
        nanoSource = v;
    if (const uint32_t v = ControlRecordWord(r, 0x9C))
        nanoQuality = v;
    if (const uint32_t v = ControlRecordWord(r, 0x1C))
        trackballMode = v;
    // Codes of older records are converted.
    const uint32_t aa = ControlRecordWord(r, 0x20);
    if (aa == ControlCode("anti"))
        antialias = ControlCode("defq");
    else if (aa == ControlCode("anl0"))
        antialias = ControlCode("regq");
    else if (aa == ControlCode("anl1"))
        antialias = ControlCode("supq");
    else if (aa)
        antialias = aa;
    const uint32_t list = ControlRecordWord(r, 0x24);
    // One older code stood for two of today's settings and is split here: "spo1" becomes object
    // list "agol" with optimizer "bspo". A nonzero optimizer word below still wins over the one
    // set here.
    if (list == ControlCode("spop")) {
        objectList = ControlCode("miol");
        optimizer = ControlCode("grio");
    } else if (list == ControlCode("spo0")) {
        objectList = ControlCode("nool");
        optimizer = ControlCode("grio");
    } else if (list == ControlCode("spo1")) {
        objectList = ControlCode("agol");
        optimizer = ControlCode("bspo");
    } else if (list) {
        objectList = list;
    }
    if (const uint32_t v = ControlRecordWord(r, 0xA4))
        optimizer = v;
    if (const uint32_t v = ControlRecordWord(r, 0xA8))
        projection = v;
    for (uint32_t i = 0; i < 3; ++i)
        modeBytes[i] = r[0xC1 + i];
    // A recognised request sets the projection and at most one mode: "dist" gives "pers" and mode
    // bytes 0, 1, 0, while "360p" clears all three. Zero matches no entry, so the bytes read just
    // above stand.
    const uint32_t request = ControlRecordWord(r, 0x28);
    const struct {
        char code[5];
        uint32_t projection;
        int32_t on;
    } kRequests[] = {{"pers", ControlCode("pers"), -1}, {"360p", ControlCode("360p"), -1},
                     {"mask", ControlCode("pers"), 0},  {"dist", ControlCode("pers"), 1},
                     {"alti", ControlCode("pers"), 2}};
    for (const auto& q : kRequests)
        if (request == ControlCode(q.code)) {
            projection = q.projection;
            for (int32_t i = 0; i < 3; ++i)
                modeBytes[i] = i == q.on ? 1 : 0;
        }
    optionBytes[0] = r[0x98];
    optionBytes[1] = r[0x99];
    for (uint32_t i = 0; i < 5; ++i)
        optionBytes[2 + i] = r[0xBC + i];
    nanoAuto = r[0x12];
    report = r[0x13];
    // Image 2 is the pressed-in look of a toggle and image 0 the normal one, so the stored byte
    // becomes the index that SaveSettings later reads back.
    ControlShow(texturesToggle_, r[0x10] ? 2 : 0);
    ControlShow(previewToggle_, r[0x11] ? 2 : 0);
    // The settings go to the document window.
    if (CDocWindow* doc = Doc_()) {
        CDocRenderOptions& options = doc->OptionCommands();
        for (uint32_t code : {antialias, objectList, optimizer, projection})
            options.ApplyRenderOption(code, 0);
        const uint32_t modes[3] = {ControlCode("mask"), ControlCode("dist"), ControlCode("alti")};
        // Only modes that are on are sent; a zero byte sends nothing to the document window.
        for (int32_t i = 0; i < 3; ++i)
            if (modeBytes[i])
                options.ApplyRenderOption(modes[i], 1);
        options.ApplyRenderOption(ControlCode("rprt"), report);
    }
    // The code is remembered in any case. It reaches the ray tracer now if one exists, otherwise
    // when NanoBeginRender_ creates it and applies the quality itself.
    SetPreviewQuality(nanoQuality);
}

// Writes to the offsets RestoreSettings reads, so a change to one needs the same change in the
// other. Some values come from the document window and the toggle images, not from the palette's
// fields.
void CControlPalette::SaveSettings(uint8_t* r) const
{
    if (!r)
        return;
    ControlStoreWord(r, 0x14, nanoMode);
    ControlStoreWord(r, 0x18, nanoSource);
    ControlStoreWord(r, 0x9C, nanoQuality);
    // The trackball mode is taken from the director camera's flags, with "trak" when there is
    // none. The tests run in turn and the last match wins: a camera with both kCentreOnSelection
    // and kCentreNone is stored as "free".
    uint32_t mode = ControlCode("trak");
    if (CDocWindow* doc = Doc_())
        if (auto* director = dynamic_cast<C3dCamera*>(doc->Document().StandardCamera(7))) {
            const uint32_t flags = director->Flags();
            if (flags & C3dCamera::kCentreOnSelection)
                mode = ControlCode("cnts");
            if (flags & C3dCamera::kCentreNone)
                mode = ControlCode("free");
            if (flags & C3dCamera::kCentreOnItself)
                mode = ControlCode("trpd");
        }
    ControlStoreWord(r, 0x1C, mode);
    // A zero request keeps the conversion table in RestoreSettings from overruling the projection
    // and mode bytes stored here.
    ControlStoreWord(r, 0x28, 0);
    ControlStoreWord(r, 0xA8, projection);
    // Without a document window the quality is stored as 0, which RestoreSettings takes as not
    // stored and so leaves its default in place.
    uint32_t aa = 0;
    if (CDocWindow* doc = Doc_()) {
        const uint32_t quality = uint32_t(doc->OptionCommands().GetRenderOptionState(0));
        aa = quality;
    }
    ControlStoreWord(r, 0x20, aa);
    ControlStoreWord(r, 0x24, objectList);
    ControlStoreWord(r, 0xA4, optimizer);
    r[0x98] = optionBytes[0];
    r[0x99] = optionBytes[1];
    for (uint32_t i = 0; i < 5; ++i)
        r[0xBC + i] = optionBytes[2 + i];
    for (uint32_t i = 0; i < 3; ++i)
        r[0xC1 + i] = modeBytes[i];
    r[0x12] = nanoAuto;
    r[0x13] = report;
    r[0x10] = ControlImageIndex(texturesToggle_) == 2 ? 1 : 0;
    r[0x11] = ControlImageIndex(previewToggle_) == 2 ? 1 : 0;
}

// ---- Element procedures -------------------------------------------------------------------------------

int32_t CControlPalette::DefaultButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    // An element with three or more images shows image 2 while pressed, one with fewer shows image
    // 1. With a single image that index is out of range and ControlShow does nothing.
    ControlShow(element, ControlImageCount(element) < 3 ? 1u : 2u);
    ControlWaitRelease(ApplOf_(element));
    ControlResetGlow();
    ControlShow(element, 0);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

// The message goes out on the press, without waiting for the release, so the menu can open under a
// button that is still held. The point is sent in desktop coordinates, and the menu handlers read
// it as XY0.
int32_t CControlPalette::MenuButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, element->LocalToFulcrumDesktop(point), C2iVector(0, 0),
                       CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

// The new image index, 0 or 2, is both the look and the state, and the document window gets it as
// the second parameter. Unlike DefaultButton, the picture is left changed after the release.
int32_t CControlPalette::ToggleButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    ControlWaitRelease(ApplOf_(element));
    const int32_t index = ControlImageIndex(element) == 2 ? 0 : 2;
    ControlShow(element, uint32_t(index));
    CUIMessage message(CUIMessage::kUIMsgNotify, element->Name(), nullptr, "doc window", CUIMessage::kMsgGlobal);
    ControlSetPars(message, index, 0, 0);
    return element->Notification(message, element);
}

// Tracks the pointer for elements that have a cursor but no glow. Entering one redraws the element
// left behind, in case its own procedure gets no chance to, and leaving puts the arrow back only
// where another cursor had been set.
int32_t CControlPalette::CursorPointer(CElement* element, const C2iVector& point)
{
    if (!element)
        return kNoErr;
    if (ControlInside(element, point)) {
        if (sHovered_ != element) {
            ControlRedraw(sHovered_);
            sHovered_ = element;
            ControlSetCursor(int32_t(element->UserData(kControlCursor)));
        }
        return kHandled;
    }
    if (sHovered_ == element) {
        ControlRedraw(element);
        sHovered_ = nullptr;
        if (element->UserData(kControlCursor))
            ControlSetCursor(0);
    }
    return kNoErr;
}

// Tracks the pointer and pulses the element. The first glow frame is drawn on entry; after that
// the pulse waits until the pointer has stayed more than 60 ticks, then advances at most once in
// three ticks.
int32_t CControlPalette::DefaultPointer(CElement* element, const C2iVector& point)
{
    if (!element || !element->Active())
        return kNoErr;
    if (ControlInside(element, point)) {
        // While a render button is pressed the hover state is frozen, so moving over other
        // elements does not start their glow.
        if (gRenderButtonState.pressed)
            return kHandled;
        // A toggle that is on shows image 2. Pulsing would put image 1 over it for half of each
        // cycle and hide the state, so such a toggle is left out.
        const bool lit = (ControlNameIs(element, "textures on/off button") ||
                          ControlNameIs(element, "preview mode button")) &&
                         ControlImageIndex(element) == 2;
        if (sHovered_ != element) {
            ControlRedraw(sHovered_);
            sHovered_ = element;
            gControlHoverTimer.RememberTicks();
            // Starting at 160 and falling, the first drawn step is 140, which is above 128 and
            // shows the lit image at once. The next, 120, shows the element's own image again.
            gControlGlowAmount = 160;
            gControlGlowStep = -20;
            if (!lit)
                ControlDrawGlow(element);
            element->SetUserData(kControlRegion, 0);
            ControlSetCursor(int32_t(element->UserData(kControlCursor)));
        } else if (!lit && gControlHoverTimer.DeltaTicks() > 60 && CTimer::Ticks() - gControlLastGlow > 2) {
            ControlDrawGlow(element);
        }
        return kHandled;
    }
    if (sHovered_ == element) {
        ControlRedraw(element);
        // A glow frame may have left image 1 on the screen, so the image of the element's own
        // index is shown again on leaving.
        ControlShow(element, uint32_t(std::max(ControlImageIndex(element), 0)));
        sHovered_ = nullptr;
        if (element->UserData(kControlCursor))
            ControlSetCursor(0);
    }
    return kNoErr;
}

// Works as DefaultPointer does, but for the regions of a camera pad. The region is kept in the
// element's user data, and Heartbeat_ compares it to notice a move between regions of the same
// pad.
int32_t CControlPalette::PadPointer(CElement* element, const C2iVector& point)
{
    if (!element || !element->Active())
        return kNoErr;
    if (!ControlInside(element, point)) {
        const int32_t answer = DefaultPointer(element, point);
        element->SetUserData(kControlRegion, 0);
        return answer;
    }
    const int32_t region = PadRegion(element, point);
    CAppl* appl = ApplOf_(element);
    int32_t cursor = 0;
    switch (region) {
    case 0: break;
    case 1: cursor = 114; break;
    case 2: cursor = 123; break;
    // The free region shows what the keys will do: Option comes first, then Control, then the
    // trackball cursor. CameraControl applies the same keys to the drag itself.
    case 3: cursor = appl && appl->OptionDown() ? 110 : appl && appl->ControlDown() ? 112 : 124; break;
    case 4: cursor = 111; break;
    default: ControlSetCursor(0); return kNoErr;
    }
    const int32_t kept = int32_t(element->UserData(kControlRegion));
    if (region != 0 && sHovered_ != element) {
        DefaultPointer(element, point);
    } else if (region != 0 && region == kept && gControlHoverTimer.DeltaTicks() > 60 &&
               CTimer::Ticks() - gControlLastGlow > 2) {
        ControlDrawGlow(element);
    }
    // Crossing into another region restarts the glow from the normal image. Region 0 also gives up
    // the hovered element, so coming back into a region counts as a new entry.
    if (region != kept) {
        ControlResetGlow();
        ControlShow(element, 0);
        if (region == 0) {
            ControlSetCursor(0);
            if (sHovered_ == element)
                sHovered_ = nullptr;
            ControlRedraw(element);
        }
    }
    if (region != 0)
        ControlSetCursor(cursor);
    element->SetUserData(kControlRegion, region);
    return kHandled;
}

// Runs a whole camera drag inside one call: it finds the region, tells a double click and a plain
// click from a drag, sends a begin message, then one message per movement, and an end message.
// Banking, field of view, trackball and pads share it.
int32_t CControlPalette::CameraControl(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    CControlPalette* palette = sPalette_;
    CAppl* appl = palette ? palette->appl_ : nullptr;
    if (!element || !element->Active() || !palette || !appl)
        return kNoErr;
    hit = element;
    // These two controls differ in three ways: region 1 does not lock them to horizontal movement,
    // Option starts the drag without a wait, and Option is passed on with each step.
    const bool bankOrZoom = element == palette->banking_ || element == palette->fieldOfView_;
    // The region of the hit map: free, horizontal only or vertical only.
    const int32_t region = PadRegion(element, point);
    bool horizontalOnly = false, verticalOnly = false;
    switch (region) {
    case 0:
    case 3: break;
    case 1: horizontalOnly = !bankOrZoom; break;
    case 2:
    case 4: verticalOnly = true; break;
    default: return kNoErr;
    }
    ControlShow(element, 1);
    if (IsItemDoubleClicked(element, event)) {
        ControlShow(element, 0);
        ControlResetGlow();
        ControlSetCursor(0);
        CUIMessage edit(CUIMessage::kUIMsgNotify, "edit camera", nullptr, kGroup, CUIMessage::kMsgGlobal);
        return element->Notification(edit, element);
    }
    const C2iVector anchor = element->LocalToFulcrumDesktop(point);
    // Queued input is dropped before the wait, so earlier clicks do not act once the drag is over.
    appl->FlushQueue();
    // Waits for the first movement (Option on banking or the field of view: none).
    const bool optionAtOnce = bankOrZoom && appl->OptionDown();
    CTimer wait;
    C2iVector at = anchor;
    bool down = appl->ButtonStillDown();
    // The wait ends with a movement, a release or the time limit. A button still held at the limit
    // goes on to tracking even though nothing has moved.
    while (down && !optionAtOnce && at == anchor && wait.DeltaTicks() < kControlMoveWaitTicks)
        down = appl->TrackMouseDown(at);
    // Released without movement: a plain click. The normal image returns and no tracking message
    // is sent.
    if (!down) {
        ControlShow(element, 0);
        return kNoErr;
    }
    palette->RenderHElemArea();
    CUIMessage begin(CUIMessage::kUIMsgTrackBegin, element, anchor, C2iVector(0, 0), CUIMessage::kMsgGlobal);
    [[maybe_unused]] const int32_t began = element->Notification(begin, element);
    // The receiver of the begin message can answer by leaving its canvas in the entry's second
    // parameter. The steps and the end then go straight to that canvas; with null they go through
    // the element's notification each time.
    auto* taker = reinterpret_cast<CUIHostCanvas*>(begin.CCFEntryParms::Par2());
    bool first = true, hidden = false;
    bool option = appl->OptionDown(), control = appl->ControlDown();
    while (appl->TrackMouseDown(at)) {
        // The movement is measured from the anchor, where the pointer is put back after each step.
        // With the anchor at (400, 300) and the pointer at (405, 298) the step is (5, -2), and the
        // next one starts from (400, 300) again.
        const C2iVector delta(at.x - anchor.x, at.y - anchor.y);
        if (delta.x == 0 && delta.y == 0)
            continue;
        if (!hidden) {
            appl->HidePointer();
            hidden = true;
        }
        if (!first) {
            // The first movement uses the keys as they were when tracking began; from the second
            // on they are read again, so the lock can change during a drag.
            option = appl->OptionDown();
            control = appl->ControlDown();
        }
        first = false;
        // Moving the camera takes it away from the recalled view, so that view's dot no longer
        // shows as selected.
        palette->CancelSelectedViewDot();
        int32_t dx = delta.x, dy = delta.y;
        // Option keeps the vertical part, turning (5, -2) into (0, -2), and Control the horizontal
        // part, giving (5, 0). A region already locked to one axis ignores the key that would
        // remove that axis.
        if ((option && !horizontalOnly) || verticalOnly)
            dx = 0;
        if ((control && !verticalOnly) || horizontalOnly)
            dy = 0;
        // On the third pad, region 2 is dragged up and down but moves along the message's
        // horizontal axis. dx is already 0 there, so (0, -2) is sent as (2, 0).
        if (element == palette->pads_[2] && region == 2) {
            const int32_t x = -dy, y = -dx;
            dx = x;
            dy = y;
        }
        CUIMessage step(CUIMessage::kUIMsgTrack, element, at, C2iVector(dx, dy), CUIMessage::kMsgGlobal);
        ControlSetPars(step, bankOrZoom && option ? 1 : 0, 0, 0);
        if (taker)
            taker->DispatchUIMessage(&step);
        else
            element->Notification(step, element);
        // Putting the pointer back keeps it from reaching the edge of the screen, so one drag can
        // go on without limit.
        appl->SetPointerLoc(anchor);
    }
    if (hidden)
        appl->ShowPointer();
    // Forgetting the hovered element makes the next heartbeat treat the one under the pointer as
    // newly entered and set its cursor again.
    sHovered_ = nullptr;
    CUIMessage end(CUIMessage::kUIMsgTrackEnd, element, at, C2iVector(0, 0), CUIMessage::kMsgGlobal);
    const int32_t answer = taker ? taker->DispatchUIMessage(&end) : element->Notification(end, element);
    ControlResetGlow();
    ControlShow(element, 0);
    return answer;
}

int32_t CControlPalette::FlyThrough(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CControlPalette* palette = sPalette_;
    if (!element || !palette)
        return kNoErr;
    hit = element;
    if (CAppl* appl = palette->appl_)
        appl->FlushQueue();
    // The selector shows the fly-through picture; its index stays for the next redraw.
    if (CImElement* selector = ControlImage(palette->viewControl_); selector && selector->IxImage()) {
        // The index is read before the fly-through picture is set, because it still records which
        // view is selected.
        const int32_t index = selector->IxImage()->Index();
        SetImage(selector, 8u, true);
        selector->IxImage()->SetIndex(uint32_t(std::max(index, 0)));
    }
    CUIMessage message(CUIMessage::kUIMsgNotify, "fly through control", nullptr, kGroup, CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

// Handles three gestures on one control: with Option the view is reset, a horizontal drag steps
// through the views and stops at the ends, and a click steps once and wraps round.
int32_t CControlPalette::ViewSelector(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CControlPalette* palette = sPalette_;
    CAppl* appl = palette ? palette->appl_ : nullptr;
    if (!element || !palette || !appl)
        return kNoErr;
    hit = element;
    // Code 8 is the one the view menu sends for its reset item. The palette updates its own index,
    // picture and controls here, because the message goes to the document window alone.
    if (appl->OptionDown()) {
        palette->SendToDoc_(CUIMessage::kUIMsgNotify, "view control", 8);
        palette->viewIndex = 0;
        palette->SetIndexImage_(0);
        palette->EnableCameraControls(0);
        palette->CancelSelectedViewDot();
        if (palette->nanoAuto)
            palette->NanoUpdate_("view control", 0xFFFF);
        sHovered_ = nullptr;
        return kHandled;
    }
    int32_t index = palette->viewIndex;
    const C2iVector origin = element->LocalToFulcrumDesktop(point);
    int32_t lastX = origin.x, sum = 0;
    C2iVector at = origin;
    // A drag that passed the step distance is a drag, even where the index stops at an end.
    bool stepped = false;
    while (appl->TrackMouseDown(at)) {
        // Small movements add up until they pass 12 pixels: moves of 5, 5 and 3 make 13 and give
        // one step. The sum then starts at 0 again and the excess is dropped, so one jump of 40
        // pixels is still a single step.
        sum += at.x - lastX;
        lastX = at.x;
        int32_t next = index;
        if (sum < -kControlSelectorStep) {
            next = std::max(index - 1, 0);
            sum = 0;
            stepped = true;
        } else if (sum > kControlSelectorStep) {
            next = std::min(index + 1, kViews - 1);
            sum = 0;
            stepped = true;
        }
        if (next != index) {
            index = next;
            palette->SetIndexImage_(index);
            // With Shift held each step is sent and drawn during the drag. Without it only the
            // selector's picture follows the drag, and the view changes at the release.
            if (appl->ShiftDown()) {
                palette->SendToSelf_(CUIMessage::kUIMsgTrack, "view control", index);
                if (CDocWindow* doc = palette->Doc_())
                    doc->UpdateViews();
                ControlSetCursor(kControlDragCursor);
            }
        }
    }
    if (!stepped) {
        // A click steps: the left half back, the right half on, both wrapping.
        const CiRect r = element->LocalLocation();
        // At index 0 a click on the left half goes to kViews - 1, and at that index a click on the
        // right half goes to 0.
        if (point.x < (r.left + r.right) / 2)
            index = index == 0 ? kViews - 1 : index - 1;
        else
            index = index == kViews - 1 ? 0 : index + 1;
    }
    ControlResetGlow();
    sHovered_ = nullptr;
    return palette->SendToSelf_(CUIMessage::kUIMsgTrack, "view control", index);
}

int32_t CControlPalette::ViewDot(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CControlPalette* palette = sPalette_;
    if (!element || !palette)
        return kNoErr;
    hit = element;
    CAppl* appl = palette->appl_;
    ControlWaitRelease(appl);
    palette->PressViewDot_(element, appl && appl->OptionDown());
    return kHandled;
}

// A dot's image index is its state: 0 for no saved view, 1 for a saved one and 2 for the selected
// one. A plain press always ends at 2 and an Option press at 0; the old and new states travel
// together so that receivers can tell storing from recalling.
void CControlPalette::PressViewDot_(CElement* dot, bool option)
{
    const int32_t number = int32_t(dot->UserData(kControlDotNumber));
    const int32_t old = ControlImageIndex(dot);
    int32_t now = old;
    if (option) {
        // A dot marked as held cannot be cleared; the beep is the only effect and no message goes
        // out.
        if (dot->UserData(kControlDotHeld)) {
            platform::MessageBeep(0);
            return;
        }
        if (selectedDot_ == dot)
            selectedDot_ = nullptr;
        now = 0;
    } else {
        now = 2;
        // One dot is selected at a time, so the former one drops from 2 to 1 and still shows that
        // it holds a view.
        if (selectedDot_ && selectedDot_ != dot)
            ControlShow(selectedDot_, 1);
        selectedDot_ = dot;
    }
    ControlShow(dot, uint32_t(now));
    // The document window's message is sent before the palette's, because RecallView_ takes the
    // dot's camera out of the document when the second one arrives.
    CUIMessage toDoc(CUIMessage::kUIMsgNotify, "view dot", nullptr, "doc window", CUIMessage::kMsgGlobal);
    toDoc.SetAllFlags(1);
    ControlSetPars(toDoc, number, old, now);
    if (UICmF())
        UICmF()->SendUIMessage(&toDoc);
    CUIMessage toSelf(CUIMessage::kUIMsgNotify, "view dot", nullptr, kGroup, CUIMessage::kMsgGlobal);
    toSelf.SetAllFlags(0);
    ControlSetPars(toSelf, number, old, now);
    if (UICmF())
        UICmF()->SendUIMessage(&toSelf);
}

int32_t CControlPalette::NanoButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CControlPalette* palette = sPalette_;
    if (!element || !palette)
        return kNoErr;
    hit = element;
    ControlWaitRelease(ApplOf_(element));
    if (CAppl* appl = palette->appl_)
        appl->FlushQueue();
    // Reaches NanoUpdate_ by way of the track table, so a click renews the preview even when its
    // automatic update is off.
    return palette->SendToSelf_(CUIMessage::kUIMsgTrack, "nano preview");
}

// ---- Views and dots -------------------------------------------------------------------------------------

void CControlPalette::SetIndexImage_(int32_t index)
{
    ControlShow(viewControl_, uint32_t(std::clamp(index, 0, kViews - 1)));
}

// The dot goes back to image 1, not 0: the view stays saved and merely stops being the current
// one.
void CControlPalette::CancelSelectedViewDot()
{
    if (!selectedDot_)
        return;
    ControlShow(selectedDot_, 1);
    selectedDot_ = nullptr;
}

// Index 0 stands for the director, index 1 for standard camera 0, and 2 to 7 for standard cameras
// 1 to 6. The last group cannot be steered, so the six controls are switched off there and the
// perspective toggle is hidden.
void CControlPalette::EnableCameraControls(int32_t index)
{
    CElement* controls[6] = {trackball_, pads_[0], pads_[1], pads_[2], banking_, fieldOfView_};
    // Both helpers act only on a change of state, which avoids needless redrawing. The inactive
    // look is image 2 where an element has exactly three images and image 1 otherwise.
    auto deactivate = [](CElement* c) {
        if (c && c->Active()) {
            c->Deactivate(true);
            ControlShow(c, ControlImageCount(c) == 3 ? 2u : 1u);
        }
    };
    auto activate = [](CElement* c) {
        if (c && !c->Active()) {
            c->Activate(true);
            ControlShow(c, 0);
        }
    };
    if (index >= 2 && index <= 7) {
        if (perspectiveToggle_)
            perspectiveToggle_->Hide(true);
        for (CElement* c : controls)
            deactivate(c);
        return;
    }
    if (perspectiveToggle_)
        perspectiveToggle_->Show(true);
    for (CElement* c : controls)
        if (c != trackball_)
            activate(c);
    // When standard camera 0 follows a target, the trackball is switched off at index 1 while the
    // pads, banking and field of view stay usable.
    bool tracking = false;
    if (CDocWindow* doc = Doc_())
        if (auto* camera = dynamic_cast<C3dCamera*>(doc->Document().StandardCamera(0)))
            tracking = camera->TrackTarget() != nullptr;
    if (index == 1 && tracking)
        deactivate(trackball_);
    else
        activate(trackball_);
}

void CControlPalette::RefreshNanoPreview()
{
    SendToSelf_(CUIMessage::kUIMsgTrack, "nano preview");
}

void CControlPalette::UpdateNanoPreview()
{
    if (nanoAuto)
        RefreshNanoPreview();
}

// With select false only the index and the picture change: no controls are switched, the dot stays
// selected and the document window is not told.
void CControlPalette::SelectView(int32_t index, bool select)
{
    viewIndex = std::clamp(index, 0, kViews - 1);
    SetIndexImage_(viewIndex);
    if (!select)
        return;
    EnableCameraControls(viewIndex);
    CancelSelectedViewDot();
    SendToDoc_(CUIMessage::kUIMsgNotify, "view control", ViewCodeOfIndex(viewIndex));
}

// Follows a press only when it recalls a view, that is from state 1 or 2 to state 2. A press that
// fills an empty dot or clears one leaves the selector as it is.
int32_t CControlPalette::RecallView_(int32_t dot, int32_t oldIndex, int32_t newIndex)
{
    if (newIndex != 2 || (oldIndex != 1 && oldIndex != 2))
        return kNoErr;
    CDocWindow* doc = Doc_();
    auto* record = doc && dot >= 0 && dot < kViews ? dynamic_cast<C3dCamera*>(doc->Document().DotCamera(uint32_t(dot)))
                                                    : nullptr;
    if (!record || !record->IsValid())
        return 1;
    const int32_t kind = record->viewIndex;
    // The record's view 0 to 6 becomes selector index 1 to 7, so 3 gives 4, and any other value
    // means index 0. Dot 0 goes to index 0 whatever its record says.
    int32_t index = kind >= 0 && kind <= 6 ? kind + 1 : 0;
    if (dot == 0)
        index = 0;
    viewIndex = index;
    SetIndexImage_(index);
    EnableCameraControls(index);
    if (nanoAuto)
        NanoUpdate_("view control", 0xFFFF);
    return kNoErr;
}

void CControlPalette::ResetToDefaults()
{
    SelectView(0, true);
    CDocWindow* doc = Doc_();
    if (doc)
        doc->Document().DefaultRenderParms();
    // The document's fresh defaults are read back into the palette before the preview settings are
    // set, since those are the palette's own and do not come from the document.
    UpdateFromDocument(false);
    nanoMode = ControlCode("full");
    nanoSource = ControlCode("curv");
    SetPreviewQuality(ControlCode("prvq"));
    nanoAuto = 1;
    if (doc)
        doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kObjectInfoDuringDrags);
    NanoUpdate_("nano preview", 0xFFFF);
}

// Copies the document window's state into the palette's fields and pictures without sending
// anything back. Without a document window the palette keeps what it shows.
void CControlPalette::UpdateFromDocument(bool withDots)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return;
    CDocRenderOptions& options = doc->OptionCommands();
    const uint32_t flags = options.RenderFlags();
    // The textures toggle is pressed in when textures are off, the reverse of the preview toggle,
    // which is pressed in when its flag is set.
    ControlShow(texturesToggle_, (flags & kRenderTextures) == 0 ? 2 : 0);
    ControlShow(previewToggle_, (flags & kRenderSubdivision) != 0 ? 2 : 0);
    // A zero answer leaves the former code in place, here and for the next two options.
    if (const int32_t q = options.GetRenderOptionState(0))
        antialias = uint32_t(q);
    if (const int32_t l = options.GetRenderOptionState(1))
        objectList = uint32_t(l);
    if (const int32_t o = options.GetRenderOptionState(2))
        optimizer = uint32_t(o);
    report = uint8_t(options.GetRenderOptionState(3) != 0);
    projection = uint32_t(options.GetRenderOptionState(4));
    for (int32_t i = 0; i < 3; ++i)
        modeBytes[i] = uint8_t(options.GetRenderOptionState(5 + i) != 0);
    // Entry i names the render flag bit kept in optionBytes[i]: flags of 0x40 have bit 6 set and
    // give optionBytes[2] = 1. The record stores the bytes in the same order.
    const uint32_t bits[7] = {18, 19, 6, 23, 24, 25, 26};
    for (int32_t i = 0; i < 7; ++i)
        optionBytes[i] = uint8_t((flags >> bits[i]) & 1u);
    C3dDocument& document = doc->Document();
    // Standard camera 7 is index 0 and camera i otherwise index i + 1. If the current camera is
    // none of the eight, the former index stays.
    for (uint32_t i = 0; i < 8; ++i)
        if (document.CurrentCamera() && document.CurrentCamera() == document.StandardCamera(i)) {
            viewIndex = i == 7 ? 0 : int32_t(i) + 1;
            break;
        }
    SetIndexImage_(viewIndex);
    EnableCameraControls(viewIndex);
    // Dot 0 is left out of the refresh, and a dot whose record is missing or not valid keeps its
    // picture.
    if (withDots)
        for (int32_t n = 1; n < kViews; ++n)
            if (auto* record = dynamic_cast<C3dCamera*>(document.DotCamera(uint32_t(n))); record && record->IsValid())
                ControlShow(dots_[n], C3dObject::TestAttributeFlag(record, kSavedViewAttribute) ? 1 : 0);
}

// ---- Messages -------------------------------------------------------------------------------------------

int32_t CControlPalette::SendToDoc_(int32_t kind, const char* name, int32_t par2, int32_t par3, int32_t par4)
{
    if (!UICmF())
        return kNoErr;
    CUIMessage message(CUIMessage::EUIMsgType(kind), name, nullptr, "doc window", CUIMessage::kMsgGlobal);
    ControlSetPars(message, par2, par3, par4);
    return UICmF()->SendUIMessage(&message);
}

int32_t CControlPalette::SendToSelf_(int32_t kind, const char* name, int32_t par2)
{
    // Dispatched directly to this palette instead of through the message function, so the answer
    // is the handler's own. A hidden palette answers kNoErr without acting.
    CUIMessage message(CUIMessage::EUIMsgType(kind), name, nullptr, kGroup, CUIMessage::kMsgLocal);
    ControlSetPars(message, par2, 0, 0);
    return DispatchUIMessage(&message);
}

int32_t CControlPalette::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const int32_t kind = message->MsgType();
    const char* name = message->IDName();
    // A notification that carries the palette's own name brings it up. It is handled before the
    // visibility test, since a hidden palette could not be shown by message otherwise.
    if (kind == CUIMessage::kUIMsgNotify && UINameIs(name, kGroup)) {
        ToFront();
        Show(true);
        ForceUpdate();
        return kHandled;
    }
    if (!Visible())
        return kNoErr;
    const bool ours = message->GroupEqual(kGroup) || message->IDGroup() == nullptr;
    if (kind == CUIMessage::kUIMsgNotify && ours) {
        // The palette's buttons and menus, each bound once to what it does.
        using TButton = int32_t (*)(CControlPalette& palette, CUIMessage& message);
        // Built on the first use and shared afterwards. The entries capture nothing, so they
        // convert to plain function pointers and get the palette as an argument. A name that is
        // not found goes on to the tests below.
        static const TUINameTable<TButton> kButtons{
            {"update from document",
             [](CControlPalette& p, CUIMessage&) {
                 p.UpdateFromDocument(false);
                 return int32_t(kHandled);
             }},
            {"perspective toggle", [](CControlPalette& p, CUIMessage&) { return p.TogglePerspective_(); }},
            {"nano preview options menu",
             [](CControlPalette& p, CUIMessage& m) {
                 const int32_t err = p.NanoOptionsMenu_(m.XY0());
                 return err && err != kHandled ? err : int32_t(kHandled);
             }},
            {"view options menu",
             [](CControlPalette& p, CUIMessage& m) {
                 const int32_t err = p.ViewOptionsMenu_(m.XY0());
                 return err ? err : int32_t(kHandled);
             }},
            {"camera options menu",
             [](CControlPalette& p, CUIMessage& m) {
                 const int32_t err = p.CameraOptionsMenu_(m.XY0());
                 return err ? err : int32_t(kHandled);
             }},
            {"trackball options menu",
             [](CControlPalette& p, CUIMessage& m) {
                 const int32_t err = p.TrackballOptionsMenu_(m.XY0());
                 return err ? err : int32_t(kHandled);
             }},
            {"render options menu",
             [](CControlPalette& p, CUIMessage& m) {
                 // The standard library may answer 0 when the count is unknown, and that gets the
                 // single-processor menu as well.
                 const unsigned processors = std::thread::hardware_concurrency();
                 const int32_t err =
                     processors <= 1 ? p.RenderOptionsMenuSingleCPU(m.XY0()) : p.RenderOptionsMenu(m.XY0());
                 return err && err != kHandled ? err : int32_t(kHandled);
             }},
            {"view dot", [](CControlPalette& p, CUIMessage& m) { return p.RecallView_(m.Par2(), m.Par3(), m.Par4()); }},
            {"cancel selected view dot",
             [](CControlPalette& p, CUIMessage&) {
                 p.CancelSelectedViewDot();
                 return int32_t(kNoErr);
             }},
        };
        if (const TButton* button = kButtons.Find(name))
            return (*button)(*this, *message);
    }
    // The controls that track the pointer.
    using TTrack = int32_t (*)(CControlPalette& palette, CUIMessage& message);
    // These entries are matched by name alone, without the group test that the notifications pass.
    // The preview button gives reason 0, while a changed object gives the reason carried in the
    // entry's first parameter.
    static const TUINameTable<TTrack> kTracks{
        {"view control", [](CControlPalette& p, CUIMessage& m) { return p.TrackViewControl_(m); }},
        {"nano preview", [](CControlPalette& p, CUIMessage&) { return p.NanoUpdate_("nano preview", 0); }},
        {"objinfochanged",
         [](CControlPalette& p, CUIMessage& m) {
             return p.NanoUpdate_("objinfochanged", int32_t(m.CCFEntryParms::Par0()));
         }},
    };
    if (kind == CUIMessage::kUIMsgTrack)
        if (const TTrack* track = kTracks.Find(name))
            return (*track)(*this, *message);
    if (kind == 5) {
        // An announced help text; its withdrawal takes back only an announced text.
        const bool withdrawal = !message->IDName() || !*message->IDName();
        if (withdrawal && linesOwner_ != kLinesAnnounced)
            return kHandled;
        ShowMultiplexText(message->IDName(), message->IDClass());
        // Set after the call, because ShowMultiplexText marks the lines as kLinesOther. A
        // withdrawal leaves that mark, so the palette's later clean-ups do not touch the lines.
        if (!withdrawal)
            linesOwner_ = kLinesAnnounced;
        return kHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CControlPalette::TogglePerspective_()
{
    int32_t code = 0;
    if (viewIndex == 0 || viewIndex == 1) {
        // The code names the standard camera to go to: 0 when leaving the director, 7 when going
        // back to it. It is chosen before viewIndex changes, because it depends on the former
        // view.
        code = viewIndex == 0 ? 0 : 7;
        viewIndex = viewIndex == 0 ? 1 : 0;
        SetIndexImage_(viewIndex);
        EnableCameraControls(viewIndex);
        CancelSelectedViewDot();
        if (nanoAuto)
            NanoUpdate_("view control", 0xFFFF);
    }
    SendToDoc_(CUIMessage::kUIMsgNotify, "view control", code);
    sHovered_ = nullptr;
    return kHandled;
}

int32_t CControlPalette::TrackViewControl_(const CUIMessage& message)
{
    const int32_t index = std::clamp(int32_t(message.Par2()), 0, kViews - 1);
    // Choosing the view that is already current keeps the selected dot; only a real change drops
    // it.
    if (index != viewIndex)
        CancelSelectedViewDot();
    viewIndex = index;
    SetIndexImage_(index);
    EnableCameraControls(index);
    SendToDoc_(CUIMessage::kUIMsgNotify, "view control", ViewCodeOfIndex(index));
    if (!nanoAuto)
        return kHandled;
    return NanoUpdate_("view control", 0);
}

int32_t CControlPalette::HandleButtonDown(CPlatformData& data)
{
    // The null texts withdraw a help text shown at the pointer before the press is handled.
    CMouseOverText::Request(UICmF(), HoElement(), nullptr, nullptr);
    return CUIHostCanvas::HandleButtonDown(data);
}

int32_t CControlPalette::HandleKeyDown(CPlatformData& data)
{
    CAppl* appl = appl_;
    // Keys with Control or Option are left for others, and so are all keys while something with a
    // higher modality than the palette is up.
    if (!Visible() || !data.IsCharMsg() || (appl && (appl->ControlDown() || appl->OptionDown())))
        return kNoErr;
    if (appl && appl->Modality() > Modality())
        return kNoErr;
    const int32_t key = int32_t(data.CharCode());
    int32_t index = -1;
    // The keys 1 to 4 select the index of the same number, and index 0 has its key in the
    // resource's key commands.
    if (keyCommands_.MatchKey(0, key))
        index = 0;
    else if (key >= '1' && key <= '4')
        index = key - '0';
    if (index >= 0) {
        SelectView(index, true);
        if (CDocWindow* doc = Doc_())
            doc->NotifyObjectInfoChanged(1, false);
        return kHandled;
    }
    if (key >= '5' && key <= '9') {
        // The keys 5 to 9 stand for dots 1 to 5, since '5' - '4' is 1. A dot without a saved view
        // is not pressed, so a key can recall a view but not store one; the key counts as handled
        // either way.
        CElement* dot = dots_[key - '4'];
        if (dot && ControlImageIndex(dot) >= 1)
            PressViewDot_(dot, false);
        return kHandled;
    }
    return kNoErr;
}

// ---- Menus ----------------------------------------------------------------------------------------------

bool CControlPalette::TrackMenu_(CMenu& menu, const C2iVector& at, uint32_t& code)
{
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu.TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true))
        return false;
    // A choice in a submenu gives code 0, because chosen does not hold an item code then. The
    // render options menu has submenus and does its own tracking for that reason.
    code = inSub ? 0u : uint32_t(chosen);
    return true;
}

namespace {

// A menu of the palette's file, deleted when it goes.
struct SControlMenu {
    CMenu* menu = nullptr;
    // Deletes the menu on every way out of a menu function, including the early returns for errors
    // and for a menu closed without a choice.
    ~SControlMenu() { delete menu; }
};

void ControlCheck(CMenu& menu, uint32_t code, bool on)
{
    // Items are counted from 1 and 0 means that the menu lacks the code, so callers may try codes
    // that belong to another menu.
    if (const uint32_t n = menu.Index(int32_t(code)))
        menu.CheckItem(n, on, nullptr, true);
}

} // namespace

int32_t CControlPalette::NanoOptionsMenu_(const C2iVector& at)
{
    SControlMenu m;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), 200, m.menu, DestWindow()))
        return err;
    if (!m.menu)
        return kNoErr;
    CMenu& menu = *m.menu;
    ControlCheck(menu, nanoMode, true);
    ControlCheck(menu, nanoSource, true);
    ControlCheck(menu, nanoQuality, true);
    ControlCheck(menu, ControlCode("auto"), nanoAuto != 0);
    uint32_t code = 0;
    if (!TrackMenu_(menu, at, code))
        return kNoErr;
    CDocWindow* doc = Doc_();
    const uint32_t wire = ControlCode("wire");
    const uint32_t chosenAt = menu.Index(int32_t(code)), wireAt = menu.Index(int32_t(wire));
    // The item's place decides its meaning: everything down to and including the "wire" item is a
    // mode. With "wire" as item 3, items 1 to 3 set nanoMode. Later items are a quality, the
    // automatic switch or, failing those, the source.
    if (chosenAt && wireAt && chosenAt <= wireAt) {
        nanoMode = code;
    } else if (code == ControlCode("accr") || code == ControlCode("nrmq") || code == ControlCode("prvq")) {
        SetPreviewQuality(code);
    } else if (code == ControlCode("auto")) {
        nanoAuto = nanoAuto ? 0 : 1;
    } else {
        nanoSource = code;
    }
    if (nanoAuto) {
        // The document window's flag has to follow the mode before the update runs, because
        // NanoUpdate_ reads it and draws the wire frame at once when it is set.
        if (doc)
            SetRenderOptionFlag(CDocRenderOptions::kSecondWireFrame, doc->OptionCommands().secondFlags,
                                nanoMode == wire);
        return SendToSelf_(CUIMessage::kUIMsgTrack, "nano preview");
    }
    if (doc && nanoMode == wire)
        doc->OptionCommands().secondFlags &= ~CDocRenderOptions::kSecondWireFrame;
    StopNano_();
    return kNoErr;
}

int32_t CControlPalette::ViewOptionsMenu_(const C2iVector& at)
{
    SControlMenu m;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), 201, m.menu, DestWindow()))
        return err;
    if (!m.menu)
        return kNoErr;
    CMenu& menu = *m.menu;
    // Menu items are counted from 1 and view indices from 0.
    menu.CheckItem(uint32_t(viewIndex + 1), true, nullptr, true);
    uint32_t code = 0;
    if (!TrackMenu_(menu, at, code))
        return kNoErr;
    const uint32_t item = menu.LastSelected();
    // Choosing the current view again does nothing, but a reset passes, because it acts on the
    // view even when that view is the current one.
    if (item == uint32_t(viewIndex + 1) && code != ControlCode("rset"))
        return kNoErr;
    CancelSelectedViewDot();
    int32_t index = 0, viewCode = 8;
    if (code != ControlCode("rset")) {
        index = int32_t(item) - 1;
        // The first item is the director, camera 7, and item n is standard camera n - 2. Item 5
        // therefore gives index 4 and code 3.
        viewCode = item == 1 ? 7 : int32_t(item) - 2;
    }
    viewIndex = std::clamp(index, 0, kViews - 1);
    SetIndexImage_(viewIndex);
    EnableCameraControls(viewIndex);
    SendToDoc_(CUIMessage::kUIMsgNotify, "view control", viewCode);
    if (nanoAuto)
        return NanoUpdate_("view control", 0xFFFF);
    return kNoErr;
}

int32_t CControlPalette::CameraOptionsMenu_(const C2iVector& at)
{
    CDocWindow* doc = Doc_();
    C3dDocument* document = doc ? &doc->Document() : nullptr;
    // The current camera chooses the menu: 204 for the director, 205 for standard camera 0, and
    // 206 for other cameras or when there is no document.
    int32_t id = 206;
    if (document && document->CurrentCamera()) {
        if (document->CurrentCamera() == document->StandardCamera(7))
            id = 204;
        else if (document->CurrentCamera() == document->StandardCamera(0))
            id = 205;
    }
    SControlMenu m;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), id, m.menu, DestWindow()))
        return err;
    if (!m.menu)
        return kNoErr;
    uint32_t code = 0;
    if (!TrackMenu_(*m.menu, at, code))
        return kNoErr;
    CancelSelectedViewDot();
    if (code == ControlCode("edit")) {
        CUIMessage edit(CUIMessage::kUIMsgNotify, "edit camera", nullptr, kGroup, CUIMessage::kMsgGlobal);
        return UICmF() ? UICmF()->SendUIMessage(&edit) : kNoErr;
    }
    const int32_t answer = SendToDoc_(CUIMessage::kUIMsgNotify, "camera options menu", int32_t(code));
    // A handled message is reported as no error, and the dispatch table turns that into kHandled
    // for the palette's caller.
    return answer == kHandled ? kNoErr : answer;
}

int32_t CControlPalette::TrackballOptionsMenu_(const C2iVector& at)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return kNoErr;
    C3dDocument& document = doc->Document();
    const bool director = document.CurrentCamera() == document.StandardCamera(7);
    C3dObject* camera = director ? document.StandardCamera(7) : document.StandardCamera(0);
    SControlMenu m;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), 202, m.menu, DestWindow()))
        return err;
    if (!m.menu)
        return kNoErr;
    CMenu& menu = *m.menu;
    uint32_t checked = ControlCode("trak");
    if (camera) {
        const uint32_t f = camera->Flags();
        // The first flag found decides, with the scene before the others. With no camera or no
        // known flag the check mark falls on "trak".
        checked = f & C3dCamera::kCentreOnScene       ? ControlCode("trak")
                  : f & C3dCamera::kCentreOnSelection ? ControlCode("cnts")
                  : f & C3dCamera::kCentreNone        ? ControlCode("free")
                  : f & C3dCamera::kCentreOnItself    ? ControlCode("trpd")
                                                      : ControlCode("trak");
    }
    ControlCheck(menu, checked, true);
    // These three modes can be chosen only while the director is the current camera; "free" stays
    // open to the other cameras too.
    for (uint32_t code : {ControlCode("trak"), ControlCode("cnts"), ControlCode("trpd")})
        menu.EnableItem(int32_t(code), director);
    menu.EnableItem(int32_t(ControlCode("free")), true);
    uint32_t code = 0;
    if (!TrackMenu_(menu, at, code))
        return kNoErr;
    trackballMode = code;
    CancelSelectedViewDot();
    const int32_t answer = SendToDoc_(CUIMessage::kUIMsgNotify, "trackball options menu", int32_t(code));
    return answer == kHandled ? kNoErr : answer;
}

// ---- Render options -------------------------------------------------------------------------------------

int32_t CControlPalette::RenderOptionsMenu_(const C2iVector& at, bool singleProcessor)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return kNoErr;
    CDocRenderOptions& options = doc->OptionCommands();
    // Entry 0 is the main menu and 1 to 4 its submenus. A zero means no menu: on one processor
    // there is no submenu for threads, and the loops below skip its null pointer.
    const int32_t ids[5] = {singleProcessor ? 210 : 213, 211, 212, 215, singleProcessor ? 0 : 214};
    SControlMenu menus[5];
    for (int32_t i = 0; i < 5; ++i)
        if (ids[i])
            if (const int32_t err = CMenu::GetResMenu(ResEnv(), ids[i], menus[i].menu, DestWindow()))
                return err;
    CMenu* main = menus[0].menu;
    if (!main)
        return kNoErr;
    main->SetHasSubMenus(true);
    const uint32_t subCodes[4] = {ControlCode("sub1"), ControlCode("sub2"), ControlCode("sub3"), ControlCode("sub4")};
    for (int32_t i = 1; i < 5; ++i)
        if (menus[i].menu)
            main->ScrollingMenu().SetSubMenu(int32_t(subCodes[i - 1]), &menus[i].menu->ScrollingMenu());

    // The mirror, as the document window reports it.
    antialias = uint32_t(options.GetRenderOptionState(0));
    // The menu is marked from what the document window reports now, not from the palette's copies,
    // which may have fallen behind.
    objectList = uint32_t(options.GetRenderOptionState(1));
    optimizer = uint32_t(options.GetRenderOptionState(2));
    report = uint8_t(options.GetRenderOptionState(3) != 0);
    projection = uint32_t(options.GetRenderOptionState(4));
    threads = uint32_t(options.GetRenderOptionState(15));
    struct SSwitch {
        char code[5];
        int32_t selector;
    };
    static const SSwitch kMain[] = {{"mask", 5}, {"dist", 6}, {"alti", 7}, {"gamc", 8}, {"dith", 9}, {"rprt", 3}};
    static const SSwitch kPremium[] = {{"sosh", 10}, {"blre", 11}, {"bltr", 12}, {"defi", 13}, {"tram", 14}};
    static const SSwitch kSwitches[] = {{"trlm", 16}, {"fcsr", 17}, {"tscr", 18}, {"bslg", 19}, {"rfcr", 20}};
    // Each menu is offered all five codes and ControlCheck ignores those it lacks, so the groups
    // need no table of their own. Menu 3 holds only switches and is marked further down.
    for (CMenu* m : {menus[0].menu, menus[1].menu, menus[2].menu, menus[4].menu})
        if (m)
            for (uint32_t code : {antialias, objectList, optimizer, threads, projection})
                ControlCheck(*m, code, true);
    for (const SSwitch& s : kMain)
        ControlCheck(*main, ControlCode(s.code), options.GetRenderOptionState(s.selector) != 0);
    // The switches in the quality menu need the "preq" quality. Without it they are greyed and
    // unchecked, even if the document still has them on.
    const bool premium = antialias == ControlCode("preq");
    const bool tram = options.GetRenderOptionState(14) != 0;
    if (CMenu* quality = menus[1].menu)
        for (const SSwitch& s : kPremium) {
            quality->EnableItem(int32_t(ControlCode(s.code)), premium);
            ControlCheck(*quality, ControlCode(s.code), premium && options.GetRenderOptionState(s.selector) != 0);
        }
    if (CMenu* switches = menus[3].menu)
        for (const SSwitch& s : kSwitches) {
            // These three need both the "preq" quality and the "tram" switch; the other two in the
            // menu are always open.
            const bool underTram = s.selector == 16 || s.selector == 17 || s.selector == 18;
            const bool enabled = !underTram || (premium && tram);
            switches->EnableItem(int32_t(ControlCode(s.code)), enabled);
            ControlCheck(*switches, ControlCode(s.code), enabled && options.GetRenderOptionState(s.selector) != 0);
        }

    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!main->TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true)) {
        SetPreviewQuality(nanoQuality);
        return kNoErr;
    }
    uint32_t code = 0;
    int32_t from = 0;  // 0 the main menu, 1..4 the submenus
    if (inSub) {
        // For a choice in a submenu, chosen holds the address of that submenu and item its place
        // counted from 1. Comparing the addresses finds the menu, and item 3 is read as
        // Identity(2).
        for (int32_t i = 1; i < 5 && !from; ++i)
            if (menus[i].menu && reinterpret_cast<intptr_t>(&menus[i].menu->ScrollingMenu()) == chosen) {
                from = i;
                code = uint32_t(menus[i].menu->Identity(item - 1));
            }
        if (!from)
            return kErrOutOfMemory;
    } else {
        code = uint32_t(chosen);
    }
    // The answer -1 means that the code is not a switch in the table. That separates the on/off
    // items from those that choose one of a group.
    auto stateOf = [&](const SSwitch* table, size_t n) -> int32_t {
        for (size_t i = 0; i < n; ++i)
            if (ControlCode(table[i].code) == code)
                return options.GetRenderOptionState(table[i].selector);
        return -1;
    };
    int32_t value = 0;
    bool changed = false;
    if (from == 1) {
        // The submenu mixes both kinds: a code outside the switch table is a new antialias quality
        // and is sent with value 0, while a switch is sent with its state turned over.
        const int32_t state = stateOf(kPremium, std::size(kPremium));
        if (state < 0) {
            changed = antialias != code;
            antialias = code;
        } else {
            value = state ? 0 : 1;
            changed = true;
        }
    } else if (from == 2) {
        // Two groups share this submenu: these two codes set the optimizer and the rest set the
        // object list.
        if (code == ControlCode("bspo") || code == ControlCode("grio")) {
            changed = optimizer != code;
            optimizer = code;
        } else {
            changed = objectList != code;
            objectList = code;
        }
    } else if (from == 3) {
        const int32_t state = stateOf(kSwitches, std::size(kSwitches));
        if (state < 0)
            return kNoErr;
        value = state ? 0 : 1;
        changed = true;
    } else if (from == 4) {
        changed = threads != code;
        threads = code;
    } else if (code == ControlCode("ropt")) {
        CUIMessage setup(CUIMessage::kUIMsgNotify, "render setup", nullptr, kGroup, CUIMessage::kMsgGlobal);
        if (UICmF())
            UICmF()->SendUIMessage(&setup);
        return kHandled;
    } else if (code == ControlCode("pers") || code == ControlCode("360p")) {
        // The projection is applied at once, ahead of the message below, so that the preview
        // restarted here already works with the new one.
        changed = true;
        projection = code;
        doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kDocumentChanged);
        options.ApplyRenderOption(code, 0);
        NanoUpdate_("objinfochanged", 0xFFFF);
    } else {
        const int32_t state = stateOf(kMain, std::size(kMain));
        if (state < 0)
            return kNoErr;
        value = state ? 0 : 1;
        changed = true;
        const uint32_t modes[3] = {ControlCode("mask"), ControlCode("dist"), ControlCode("alti")};
        // The three modes exclude each other. Turning "dist" on changes mode bytes 1, 0, 0 to 0,
        // 1, 0, while turning a mode off clears its own byte and leaves the others.
        for (int32_t i = 0; i < 3; ++i)
            if (code == modes[i]) {
                for (int32_t j = 0; j < 3; ++j)
                    modeBytes[j] = j == i ? uint8_t(value) : uint8_t(value ? 0 : modeBytes[j]);
            }
        if (code == ControlCode("rprt"))
            report = uint8_t(value);
        // The preview movie's frames were made with the former gamma.
        if (code == ControlCode("gamc"))
            doc->MarkPreviewMovieStale();
    }
    if (changed)
        doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kDocumentChanged);
    // The code and the new switch value go out as the second and third parameters. A choice
    // without an on/off state sends value 0.
    SendToDoc_(CUIMessage::kUIMsgNotify, "render options menu", int32_t(code), value);
    SetPreviewQuality(nanoQuality);
    return kNoErr;
}

void CControlPalette::TurnOffRenderReport()
{
    report = 0;
    if (CDocWindow* doc = Doc_())
        doc->OptionCommands().ApplyRenderOption(ControlCode("rprt"), 0);
}

void CControlPalette::SetPreviewQuality(uint32_t code)
{
    nanoQuality = code;
    ApplyNanoQuality_();
}

void CControlPalette::ApplyNanoQuality_()
{
    // Before the first ray-traced preview there is nothing to set. The chosen code waits in
    // nanoQuality, and NanoBeginRender_ calls this again once the objects exist.
    if (!nanoParms_ || !nanoRender_)
        return;
    C3dRaytraceParm& p = *nanoParms_;
    C3dRaytracePreview& r = *nanoRender_;
    if (nanoQuality == ControlCode("accr")) {
        // The document's own image settings; antialiased unless its quality is the premium one.
        CDocWindow* doc = Doc_();
        if (C3dRaytraceParm* own = doc ? doc->RaytraceParm() : nullptr) {
            // Copied field by field, because the preview keeps its own tables, camera and raster
            // and takes over only what governs image quality.
            p.qualityMode = own->qualityMode;
            p.aaRays = own->aaRays;
            p.maximumDepth = own->maximumDepth;
            p.totalReflectionLimit = own->totalReflectionLimit;
            p.extraAASamples = own->extraAASamples;
            p.radius = own->radius;
            p.tolerance = own->tolerance;
            p.filterType = own->filterType;
        }
        r.antialias = doc && doc->OptionCommands().GetRenderOptionState(0) != int32_t(ControlCode("preq")) &&
                              (doc->OptionCommands().RenderFlags() & kRenderAntialias)
                          ? 1
                          : 0;
        r.startBlockSize = 16;
        r.mode = 1;
        return;
    }
    const bool normal = nanoQuality == ControlCode("nrmq");
    // An unknown code leaves the ray tracer's settings untouched.
    if (!normal && nanoQuality != ControlCode("prvq"))
        return;
    p.qualityMode = 0;
    p.maximumDepth = normal ? 6 : 3;
    p.extraAASamples = normal ? 8 : 3;
    r.antialias = normal ? 1 : 0;
    r.mode = normal ? 1 : 4;
    r.startBlockSize = 1;
}

// ---- The nano preview -----------------------------------------------------------------------------------

int32_t CControlPalette::NanoUpdate_(const char* name, int32_t reason)
{
    // Decides whether a change stops, restarts or at once redraws the preview. While the document
    // window is in its image state the request counts as handled and nothing is touched.
    CDocWindow* doc = Doc_();
    if (doc && (doc->DisplayFlags() & CDocWindow::kDocStateImage))
        return kHandled;
    const bool fromMessage = UINameIs(name, "objinfochanged");
    const bool wireOn = doc && (doc->OptionCommands().secondFlags & CDocRenderOptions::kSecondWireFrame);
    int32_t effective = reason;
    if (wireOn || nanoAuto) {
        if (!fromMessage)
            effective = 0xFFFF;
    } else if (!fromMessage) {
        effective = 0xFFFF;
    } else {
        // A changed object while neither the automatic update nor the wire frame is on: reason bit
        // 2 stops the running preview, other reasons let it run on, and no new one is started.
        if (reason & 2)
            StopNano_();
        return kHandled;
    }
    RestartNano_();
    // A negative reason or the wire frame draws within this call. The value 0xFFFF is 65535, not
    // negative, so such an update only restarts the preview here and leaves the tracing to a later
    // slice.
    if (effective < 0 || wireOn) {
        const int32_t err = NanoSlice_();
        return err ? err : kHandled;
    }
    return kHandled;
}

C3dObject* CControlPalette::NanoCamera_() const
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return nullptr;
    C3dDocument& document = doc->Document();
    // The sky-only mode accepts just the scene camera and the director. A current camera that is
    // neither, or a source such as "top ", gets the palette's own camera.
    if (nanoMode == ControlCode("skyo")) {
        C3dObject* scene = document.StandardCamera(0);
        C3dObject* director = document.StandardCamera(7);
        C3dObject* current = document.CurrentCamera();
        if (nanoSource == ControlCode("camv"))
            return scene;
        if (nanoSource == ControlCode("dire"))
            return director;
        if (nanoSource == ControlCode("curv") && current && (current == scene || current == director))
            return current;
        return OwnNanoCamera_();
    }
    // The code is a reference to a five-character array because ControlCode accepts nothing
    // looser. "curv" is not in the table and falls through to the current camera.
    static constexpr struct {
        const char (&code)[5];
        uint32_t entry;
    } kViewsOfCodes[] = {{"camv", 0}, {"top ", 1}, {"rght", 2}, {"frnt", 3}, {"left", 4},
                         {"back", 5}, {"bttm", 6}, {"dire", 7}};
    for (const auto& v : kViewsOfCodes)
        if (nanoSource == ControlCode(v.code))
            return document.StandardCamera(v.entry);
    return document.CurrentCamera();
}

C3dCamera* CControlPalette::OwnNanoCamera_() const
{
    // Created on first need, kept for later previews and disposed of in the destructor. If
    // creation fails the pointer stays null, NanoSlice_ draws nothing, and the next call tries
    // again.
    if (ownCamera_)
        return ownCamera_;
    if (CreateCamera(ownCamera_, nullptr) != kNoErr || !ownCamera_)
        return ownCamera_ = nullptr;
    ownCamera_->viewAngle = double(float(C3dCamera::kDefaultViewAngle));
    ownCamera_->filmScale = 1.0;
    ownCamera_->SetAngles(C3dVector(0.0, -0.7853981633973, 0.0));
    ownCamera_->PlaceAtWorldPosition(C3dVector(0.0, 3.0, -14.1421), false, false);
    ownCamera_->NotifyChanged(C3dObject::NextSerial(), 6);
    return ownCamera_;
}

void CControlPalette::ShowNanoImage()
{
    if (nano_)
        nano_->Invalidated(true);
}

int32_t CControlPalette::NanoSlice_()
{
    ++nanoSlices_;
    StopNano_();
    CDocWindow* doc = Doc_();
    auto* element = dynamic_cast<CImElement*>(nano_);
    C3dObject* camera = NanoCamera_();
    // A missing part counts as nothing to draw, not as an error, so the heartbeat has nothing to
    // report. The picture comparison guards against drawing into an image the element no longer
    // shows.
    if (!doc || !element || !nanoImage_ || element->Image() != nanoImage_ || !camera)
        return kNoErr;
    int32_t err = kNoErr;
    if (nanoMode == ControlCode("wire")) {
        // The window's own drawing, pointed at the picture for the time of the drawing.
        C3dDraw& draw = doc->Draw();
        const CiRect all = nanoImage_->TotalArea();
        CImNavigator navigator(nanoImage_, &all, true, true);
        if (!navigator.IsValid())
            return kErrOutOfMemory;
        // The document window's drawing object is borrowed, so its camera and handle setting are
        // kept here and put back below on the failing paths too.
        C3dObject* kept = draw.camera;
        const uint8_t keptHandles = draw.handlesSuppressed;
        draw.SetTargetImage(&navigator);
        draw.camera = camera;
        // The preview is not the window's view: its handles and chiclets stay where they are.
        draw.handlesSuppressed = 1;
        err = draw.SetupView();
        if (err == kNoErr) {
            draw.FillBackground();
            C3dObjectSpoolTable& objects = doc->Document().ObjectTable();
            // The object table is held for the length of the drawing; if the hold fails, the scene
            // is not drawn and the error goes to the caller.
            CHolder held(&objects);
            if (!held.IsHeld())
                err = kErrOutOfMemory;
            else
                draw.DrawScene(false);
        }
        // Runs whatever err says. Otherwise the window would go on drawing into the preview's
        // picture with the preview's camera.
        draw.DetachTarget();
        draw.camera = kept;
        draw.handlesSuppressed = keptHandles;
        // The window's view is set up again before it next draws.
        doc->InvalidateViews(true, false);
        if (err == kNoErr && !nanoImage_->SetIVsA(0xFF))
            err = kErrOutOfMemory;
        element->Invalidated(true);
        return err;
    }
    // A piece of the ray-traced picture, in the work picture that keeps the render's sample
    // marks; what is done so far is shown opaque.
    // A restart, or another document (its tables are not the ones readied), readies it anew;
    // the readying counts against the slice's time (at least one block is traced).
    const uint32_t started = CTimer::Ticks();
    if (!nanoRender_ || nanoPreparedFor_ != nanoRestarts_ || nanoPreparedDocument_ != &doc->Document())
        if ((err = NanoBeginRender_(camera)) != kNoErr)
            return err;
    // Readying uses up part of the slice. With a limit of 10 ticks, 4 spent leave 6, and 9 or more
    // leave 1; the unsigned subtraction is never reached when it could wrap.
    const uint32_t used = CTimer::Ticks() - started;
    const uint32_t budget = used + 1 < kNanoSliceTicks ? kNanoSliceTicks - used : 1;
    // The document's render state (its sky, environment and noise tables) was readied with the
    // picture, whose own parameters keep their own object structure: a slice only traces.
    // Whatever changes what the picture shows restarts it.
    const CiRect all = nanoWork_->TotalArea();
    const bool oneProcessor = GetProcessorCount() < 2;
    err = oneProcessor ? RenderPreviewSliceST(*nanoRender_, all, budget)
                       : RenderPreviewSliceMT(*nanoRender_, all, budget);
    // Running out of time is the normal end of a slice, not a failure. The pending flag makes the
    // heartbeat or NanoWhole_ come back for the rest, and err is cleared so that the part done so
    // far is still copied and shown.
    if (err == kRenderCancelled) {
        nanoPending_ = 1;
        err = kNoErr;
    }
    // The alpha of the work picture carries the sample marks, so only the copy is made opaque.
    // Doing that to the work picture would wipe the marks the next slice relies on.
    if (err == kNoErr && (!nanoImage_->CopyIVs(nanoWork_.get()) || !nanoImage_->SetIVsA(0xFF)))
        err = kErrOutOfMemory;
    element->Invalidated(true);
    return err;
}

int32_t CControlPalette::NanoWhole_()
{
    // Draws slice after slice until nothing is pending or an error comes up, and does not return
    // before then.
    int32_t err = NanoSlice_();
    while (err == kNoErr && nanoPending_)
        err = NanoSlice_();
    StopNano_();
    return err;
}

int32_t CControlPalette::NanoBeginRender_(C3dObject* camera)
{
    CDocWindow* doc = Doc_();
    if (!doc || !nanoImage_)
        return kErrOutOfMemory;
    C3dDocument& document = doc->Document();
    const uint32_t w = nanoImage_->UnitsPerRow(), h = nanoImage_->TotalRows();
    // The work picture is made anew only when the preview's size has changed; otherwise the old
    // one is cleared and used again.
    if (!nanoWork_ || nanoWork_->UnitsPerRow() != w || nanoWork_->TotalRows() != h) {
        CImParms own;
        nanoWork_.reset(new (std::nothrow) CImage(CImCreation(CUIHostCanvas::SpoolEnv(), w, h), own));
        if (!nanoWork_ || !nanoWork_->IsValid()) {
            nanoWork_.reset();
            return kErrOutOfMemory;
        }
    }
    // The squares are filled only over pixels without a sample mark: the picture starts empty.
    if (!nanoWork_->ZeroIVs())
        return kErrOutOfMemory;
    if (!nanoParms_) {
        nanoParms_ = std::make_unique<C3dRaytraceParm>(1, 6, ControlCode("bspT"));
        nanoRaster_ = std::make_unique<C3dRasterParm>();
        nanoRender_ = std::make_unique<C3dRaytracePreview>();
        // Only the parameters are dropped on failure. As they are what the test above looks at,
        // the next attempt creates all three objects again.
        if (!nanoParms_->IsValid()) {
            nanoParms_.reset();
            return kErrOutOfMemory;
        }
    }
    nanoRaster_->Init(nanoWork_.get(), 0);
    C3dRaytraceParm& p = *nanoParms_;
    if (nanoMode == ControlCode("skyo")) {
        // The sky alone: the camera the only object, the sun the only light.
        if (!skyObjects_) {
            skyObjects_ = std::make_unique<C3dBaseSpoolTable>();
            skyLights_ = std::make_unique<C3dBaseSpoolTable>();
            skyFlaggedLights_ = std::make_unique<C3dBaseSpoolTable>();
        }
        for (C3dBaseSpoolTable* table : {skyObjects_.get(), skyLights_.get(), skyFlaggedLights_.get()}) {
            CHolder hold(table, true, true);
            if (!table->IsValid() || !hold.IsHeld())
                return kErrOutOfMemory;
            // The tables are kept from one preview to the next, while the camera and the sun may
            // have changed, so each start fills them afresh.
            table->Remove(0, table->Used());
        }
        if (AddObjectUnique(*skyObjects_, camera, false) != kNoErr)
            return kErrOutOfMemory;
        if (auto* sun = dynamic_cast<C3dObject*>(document.SunLight()))
            if (AddObjectUnique(*skyLights_, sun, false) != kNoErr)
                return kErrOutOfMemory;
        p.SetTables(skyObjects_.get(), skyLights_.get(), skyFlaggedLights_.get());
    } else {
        p.SetTables(&document.ObjectTable(), &document.LightTable(), &document.FlaggedLightTable());
    }
    if (!nanoEnv_) {
        nanoEnv_ = std::make_unique<C3dEnvParm>();
        nanoSettings_ = std::make_unique<SRenderSettings>();
    }
    p.SetEnvironment(nanoEnv_.get(), &document.Viewgrid());
    p.SetCamera(camera);
    p.settings = nanoSettings_.get();
    p.raster = nanoRaster_.get();
    nanoRender_->SetParameters(&p);
    ApplyNanoQuality_();
    // From here each step runs only if the former ones succeeded, and err carries the first
    // failure down to the common exit.
    int32_t err = BuildPreviewTerrainRayTests(document);
    if (err == kNoErr && document.PrepareRender() != kNoErr)
        err = kErrOutOfMemory;
    // The document's environment and render flags, with the palette's own sky; the render
    // marks nothing of the document's masks.
    if (err == kNoErr)
        err = PrepareNanoSky(camera);
    if (err == kNoErr) {
        // The palette's sky stands in only where the document has one. Without it both the
        // environment and the settings get null, even if nanoSky_ is left from an earlier preview.
        C3dSky* sky = document.Sky() ? nanoSky_ : nullptr;
        nanoEnv_->flags = document.EnvParm().flags;
        nanoEnv_->sky = sky;
        std::copy(std::begin(document.EnvParm().values), std::end(document.EnvParm().values), nanoEnv_->values);
        *nanoSettings_ = document.RenderSettings();
        // The flags are cleared in the palette's copy of the settings, so the document's next full
        // render still has its modes.
        nanoSettings_->options &= ~kNanoClearedRenderFlags;
        nanoSettings_->sky = sky;
    }
    // The document's preparation brings the matrices up to date; the view is taken after it.
    if (err == kNoErr)
        PrepareNanoPreviewView(camera);
    if (err == kNoErr && nanoRender_->Prepare(int32_t(w), int32_t(h)) != kNoErr)
        err = kErrOutOfMemory;
    // Called on the failing paths too, so that the document does not stay in its render state when
    // a step above went wrong.
    document.EndRender();
    if (err != kNoErr)
        return err;
    nanoRender_->Restart(1);
    // Recorded after success only. After a failure the numbers still differ, and the next slice
    // readies the picture again.
    nanoPreparedFor_ = nanoRestarts_;
    nanoPreparedDocument_ = &document;
    return kNoErr;
}

int32_t CControlPalette::PrepareNanoSky(C3dObject* camera)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return kNoErr;
    C3dDocument& document = doc->Document();
    auto* documentSky = dynamic_cast<C3dSky*>(document.Sky());
    if (!nanoSky_) {
        C3dSky* sky = nullptr;
        if (const int32_t err = CreateSky(sky, nullptr))
            return err;
        // The sky becomes nanoSky_ once both textures are in place. If one cannot be created the
        // sky is disposed of and the next preview starts over, so a half-built sky is never used.
        for (uint32_t i = 0; i < 2; ++i) {
            C3dTexture* texture = nullptr;
            if (const int32_t err = CreateTexture(texture)) {
                DisposeObject(sky);
                return err;
            }
            sky->SetTexture(i, texture);
        }
        nanoSky_ = sky;
    }
    // The palette's sky exists by now but is not filled. NanoBeginRender_ passes null instead of
    // it when the document has no sky.
    if (!documentSky)
        return kNoErr;
    // Fog and haze show where the preview looks as a camera does: never in the orthographic
    // views, through the current view only when it is a camera, through the scene camera and
    // the director as the sky has them; the sky alone always shows them.
    bool orthographic = true;
    if (nanoMode == ControlCode("skyo")) {
        orthographic = false;
    } else if (nanoSource == ControlCode("curv")) {
        orthographic = false;
        for (uint32_t i = 1; i <= 6; ++i)
            if (document.CurrentCamera() && document.CurrentCamera() == document.StandardCamera(i))
                orthographic = true;
    } else if (nanoSource == ControlCode("camv") || nanoSource == ControlCode("dire")) {
        // A document sky with only the fog flag, 0x10, gives false and keeps its fog; one with
        // neither flag gives true.
        orthographic = !(documentSky->SkyFlags & (kNanoSkyHaze | kNanoSkyFog));
    }
    if (const int32_t err = EnsurePreviewCloudTextures(*nanoSky_, *documentSky))
        return err;
    if (const int32_t err = C3dSky::CopySettings(nanoSky_, documentSky))
        return err;
    // Set after the settings are copied, so that the preview's own choice is the last word on this
    // flag.
    nanoSky_->SetFlag(kNanoSkyOrthographic, orthographic);
    const C34Matrix* view = nullptr;
    // Setting the camera first makes cameraMatrix belong to this view. Before the parameters
    // exist, or without a camera, the sky is readied with no view at all.
    if (nanoParms_ && camera) {
        nanoParms_->SetCamera(camera);
        view = &nanoParms_->cameraMatrix;
    }
    nanoSky_->PrepareForRender(&document.ObjectTable(), view);
    return kNoErr;
}

int32_t CControlPalette::RenderNanoPreviewIdle()
{
    // The window draws its views first: the preview waits for a quiet window.
    if (CDocWindow* doc = Doc_(); doc && (doc->RedrawFlags() & CDocWindow::kRedrawAll))
        return kRenderNothingToDo;
    return NanoSlice_();
}

void CControlPalette::PrepareNanoPreviewView(C3dObject* camera)
{
    CDocWindow* doc = Doc_();
    if (!doc || !nanoParms_)
        return;
    C3dDocument& document = doc->Document();
    auto* view = dynamic_cast<C3dCamera*>(camera);
    C3dEnvParm* env = nanoEnv_ ? nanoEnv_.get() : &document.EnvParm();
    // Something other than a camera cannot fill a view grid of its own, so the document's grid is
    // used for it.
    if (!view || !nanoImage_) {
        nanoParms_->SetEnvironment(env, &document.Viewgrid());
        return;
    }
    if (!nanoView_)
        nanoView_ = std::make_unique<C3dViewgrid>();
    // The grid is computed for the preview's width and height, since the document's own grid
    // describes the window.
    FillViewgrid(*nanoView_, *view, int32_t(nanoImage_->UnitsPerRow()), int32_t(nanoImage_->TotalRows()));
    nanoParms_->SetEnvironment(env, nanoView_.get());
}

// ---- Heartbeat ------------------------------------------------------------------------------------------

int32_t CControlPalette::HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    // The identity is compared with sPalette_ before it is used, so a call that arrives after the
    // palette is gone does not touch freed memory. Entries of a class other than 0 are ignored.
    auto* palette = reinterpret_cast<CControlPalette*>(identity);
    if (!palette || palette != sPalette_ || (parms && parms->Class() != 0))
        return 0;
    return palette->Heartbeat_();
}

void CControlPalette::ForgetHovered_()
{
    if (!sHovered_)
        return;
    ControlRedraw(sHovered_);
    // Clearing the region makes PadPointer see a change when the pointer comes back to the same
    // part of a pad.
    sHovered_->SetUserData(kControlRegion, 0);
    sHovered_ = nullptr;
}

int32_t CControlPalette::Heartbeat_()
{
    CAppl* appl = appl_;
    CHoElement* root = HoElement();
    if (!appl || !root || !Visible())
        return 0;
    // Applied ahead of the modality and timing tests, so progress from other threads still appears
    // while a dialog is up or when beats follow each other closely.
    ApplyPendingProgress_();
    if (appl->Modality() > Modality())
        return 0;
    const uint32_t now = CTimer::Ticks();
    // The unsigned difference stays right when the tick counter wraps. Beats that do work are at
    // least five ticks apart.
    if (now - lastBeat_ <= kControlBeatTicks)
        return 0;
    lastBeat_ = now;
    int32_t answer = 0;
    if (appl->EitherButtonDown())
        quietUntil_ = now + kControlQuietTicks;
    // With a button seen down at tick 1000, quietUntil_ becomes 1030 and the first slice can run
    // from 1061, since the difference must exceed 30. The signed comparison keeps a time still
    // ahead from looking like a huge wait already over.
    if (nanoPending_ && int32_t(now - quietUntil_) > int32_t(kControlQuietTicks)) {
        if (appl->ButtonDownsInQueue() || appl->KeyDownsInQueue()) {
            quietUntil_ = now + kControlQuietTicks;
        } else if (appl->IsFrontProcess()) {
            // A slice that goes well leaves quietUntil_ at this beat, so the next one follows
            // after more than 30 ticks.
            quietUntil_ = now;
            const int32_t err = RenderNanoPreviewIdle();
            if (err == kRenderNothingToDo) {
                quietUntil_ = now + kControlQuietTicks;
            } else if (err) {
                // After an error the next try is put off further than after a good slice, and the
                // error is returned to the heartbeat's caller.
                quietUntil_ = now + kControlQuietTicks;
                answer = err;
            }
        }
    }
    // The pointer over the palette: the element under it glows and shows its help.
    const C2iVector pointer = appl->PointerLoc();
    if (!PointInCanvas(pointer) || !root->LocalLocation().InOpenR(root->FulcrumDesktopToLocal(pointer))) {
        if (sHovered_) {
            ForgetHovered_();
            ControlSetCursor(0);
        }
        if (lastHovered_) {
            lastHovered_ = nullptr;
            // The palette takes back only its own help: the lines may show a window's text by now.
            if (linesOwner_ == kLinesHelp)
                ShowMultiplexText(nullptr, nullptr);
            CMouseOverText::Request(UICmF(), root, nullptr, nullptr);
        }
        return answer;
    }
    if (appl->SpaceDown()) {
        ForgetHovered_();
        ControlSetCursor(kControlSpaceCursor);
        return answer;
    }
    // Taken before the beat, because the pointer procedures called through the root change
    // sHovered_ and the region value.
    CElement* before = sHovered_;
    const intptr_t beforeValue = before ? before->UserData(kControlRegion) : 0;
    const int32_t beat = root->Heartbeat(root->FulcrumDesktopToLocal(pointer));
    if (beat != 0 && beat != kHandled)
        appl->Tell(beat);
    const intptr_t value = sHovered_ ? sHovered_->UserData(kControlRegion) : 0;
    // Help is looked up when the hovered element or its pad region has changed since the last
    // time, so resting on an element does not rewrite the lines on each beat. That matters because
    // a window or a progress text may have taken them over meanwhile.
    if (sHovered_ == lastHovered_ && value == lastHoveredValue_ && (sHovered_ != before || value == beforeValue))
        return answer;
    lastHovered_ = sHovered_;
    lastHoveredValue_ = value;
    if (!sHovered_) {
        if (linesOwner_ == kLinesHelp)
            ShowMultiplexText(nullptr, nullptr);
        CMouseOverText::Request(UICmF(), root, nullptr, nullptr);
    } else
        ShowHelpTexts_(sHovered_);
    return answer;
}

void CControlPalette::ShowHelpTexts_(CElement* element)
{
    CResourceEnv* env = ResEnv();
    if (!env || !element || !element->Name())
        return;
    // The texts are found by the element's name, the title first and the description second. With
    // fewer than two entries the lines keep what they show.
    CIxText texts(*env, element->Name(), CIxText::kNone);
    if (!texts.IsValid() || texts.Entries() < 2)
        return;
    const std::string title = texts.Text(0), description = texts.Text(1);
    ShowMultiplexText(title.c_str(), description.c_str());
    linesOwner_ = kLinesHelp;
    CMouseOverText::Request(UICmF(), element, title.c_str(), description.c_str());
}

// ---- The two-line display -------------------------------------------------------------------------------

namespace {

// A display text: its first two characters are the point size, the rest the text.
void ControlSplitText(const char* text, bool bottom, int32_t& size, std::string& shown)
{
    // "12Hello" gives size 12 and the text "Hello". A character that is not a digit counts as 0,
    // so "x5ab" gives size 5 and "ab". Null, or a text without anything after the two digits,
    // gives size 0 and an empty string.
    const size_t length = text ? std::strlen(text) : 0;
    if (length < 3 || (bottom && length <= 2)) {
        size = 0;
        shown.clear();
        return;
    }
    size = (text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0) * 10 + (text[1] >= '0' && text[1] <= '9' ? text[1] - '0' : 0);
    shown.assign(text + 2);
}

// Sets the line's text at its size, smaller when it is wider than the line.
void ControlFitLine(CTxElement* line, const char* text, float size, bool invalidate)
{
    CFoStyle* style = line->TxStyle();
    // The full size is set first, so a line that had to shrink for a long text grows again for a
    // short one.
    if (style)
        style->SetTrans(C22Matrix(size, 0.0f, 0.0f, size));
    CUIHostCanvas::SetTxLocalString(line, text, invalidate, 0);
    CiRect covered;
    const int32_t room = line->Location().Width();
    if (!style || line->TxBounds(covered) != kNoErr || covered.Width() <= room || room <= 0)
        return;
    // The size shrinks in proportion and is rounded down to a quarter point: 12 in a room of 200
    // with a text 250 wide gives 9.6 and is set to 9.5. It stops at kMultiplexSmallest, even if
    // the text is then still too wide.
    const float fitted =
        std::max(CControlPalette::kMultiplexSmallest, std::floor(size * float(room) / float(covered.Width()) * 4.0f) / 4.0f);
    style->SetTrans(C22Matrix(fitted, 0.0f, 0.0f, fitted));
    CUIHostCanvas::SetTxLocalString(line, text, invalidate, 0);
}

} // namespace

float CControlPalette::LineSize(int line) const
{
    const CTxElement* text = Line(line);
    const CFoStyle* style = text ? text->TxStyle() : nullptr;
    return style ? style->Trans().At(0, 0) : 0.0f;
}

void CControlPalette::ShowMultiplexText(const char* top, const char* bottom)
{
    // Each call makes the owner kLinesOther, so a caller that wants to take its text back later
    // has to set its own mark after the call, not before it.
    linesOwner_ = kLinesOther;
    if (!topText_ || !bottomText_)
        return;
    // An empty top text clears both lines, whatever the bottom text holds. A single blank is set
    // instead of an empty string.
    if (!top || !*top) {
        SetTxLocalString(topText_, " ", true, 0);
        SetTxLocalString(bottomText_, " ", true, 0);
        topSize_ = bottomSize_ = 0;
        if (CElement* parent = topText_->Parent())
            parent->Invalidated(true);
        return;
    }
    std::string topShown, bottomShown;
    ControlSplitText(top, false, topSize_, topShown);
    ControlSplitText(bottom, true, bottomSize_, bottomShown);
    // The line is drawn at the size from the layout, not at the one in the text's first two
    // characters; that one is only kept in topSize_ and bottomSize_.
    ControlFitLine(topText_, topShown.empty() ? " " : topShown.c_str(), lineSizes_[0], true);
    // The lines stand above the time read-out: both in their places with a bottom line, the top
    // line over the whole space without one.
    if (!bottomShown.empty()) {
        bottomText_->Show(false);
        ControlFitLine(bottomText_, bottomShown.c_str(), lineSizes_[1], true);
        topText_->SetLocation(topPlace_, false);
        bottomText_->SetLocation(bottomPlace_, false);
    } else {
        bottomText_->Hide(false);
        SetTxLocalString(bottomText_, " ", false, 0);
        // The rectangle takes top, left, bottom and right in that order: it starts where the top
        // line starts and ends where the bottom line ends.
        topText_->SetLocation(CiRect(topPlace_.top, topPlace_.left, bottomPlace_.bottom, topPlace_.right), false);
    }
    if (CElement* parent = topText_->Parent())
        parent->Invalidated(true);
}

// Gives the text without its size digits. After the lines were cleared this is a blank, not an
// empty string.
std::string CControlPalette::TopText() const
{
    return topText_ && topText_->TxString() ? topText_->TxString() : "";
}

std::string CControlPalette::BottomText() const
{
    return bottomText_ && bottomText_->TxString() ? bottomText_->TxString() : "";
}

bool CControlPalette::BottomLineShown() const
{
    return bottomText_ && bottomText_->Visible();
}

// ---- Progress -------------------------------------------------------------------------------------------

int32_t CControlPalette::ProgressProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* palette = reinterpret_cast<CControlPalette*>(identity);
    if (!palette || palette != sPalette_ || !parms)
        return 0;
    palette->Progress_(parms->Value());
    return 0;
}

// May run on a thread that is rendering. The event is turned into display records under the lock,
// and only the user-interface thread carries them out; other threads leave theirs for
// ApplyPendingProgress_.
void CControlPalette::Progress_(int32_t event)
{

    // What this event shows, in order; the display itself is the user-interface thread's.
    std::vector<SPendingDisplay> shows;
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        const uint32_t now = CTimer::Ticks();
        char text[80];
        SPendingDisplay d;
        switch (event) {
        case kProgressFirstOpen:
            d.clear = 1;
            shows.push_back(d);
            progressTime_ = now;
            progressPercent_ = 0;
            break;
        case kProgressAdvance: {
            // Events closer together than the limit are dropped, which keeps a fast loop from
            // spending its time on text. The time is renewed only when something was shown.
            if (now - progressTime_ <= kControlProgressTicks)
                break;
            // A position of 0.42 becomes 42 and, behind the size digits, the text "1242%".
            // Anything below one percent is not shown.
            const int32_t percent = int32_t(CProgress::ThreadPosition() * 100.0f);
            if (percent == 0)
                break;
            std::snprintf(text, sizeof text, "12%d%%", int(percent));
            d.bottomOnly = 1;
            d.bottom = text;
            // The first percentage shown turns the pointer busy. progressPercent_ stays nonzero
            // from then on, which is how the last close knows to turn it back.
            if (progressPercent_ == 0)
                d.pointer = 1;
            shows.push_back(d);
            progressTime_ = now;
            progressPercent_ = percent;
            break;
        }
        case kProgressMessage: {
            if (!CProgress::ThreadActive())
                break;
            const CProgress* level = CProgress::Get(CProgress::ActiveLevel());
            if (!level || !level->Message()[0])
                break;
            d.top = std::string("12") + level->Message();
            // The level's user data is taken as a ready display text with its two size digits, so
            // nothing is put in front of it. The fallback "13 " is a size and one blank.
            if (level->UserData0()) {
                d.bottom = reinterpret_cast<const char*>(level->UserData0());
            } else if (progressPercent_) {
                std::snprintf(text, sizeof text, "12%d%%", int(progressPercent_));
                d.bottom = text;
            } else {
                d.bottom = "13 ";
            }
            shows.push_back(d);
            progressTime_ = now;
            break;
        }
        case kProgressLastClose:
            // A display that stopped somewhere between 1 and 99 first shows 100% and is then
            // cleared. The record is emptied in between, since the bottom text must not go along
            // with the clearing one.
            if (progressPercent_ > 0 && progressPercent_ < 100) {
                d.bottomOnly = 1;
                d.bottom = "12100%";
                shows.push_back(d);
                d = SPendingDisplay();
            }
            if (progressPercent_)
                d.pointer = -1;
            d.clear = 1;
            shows.push_back(d);
            progressPercent_ = 0;
            break;
        default: break;
        }
        if (shows.empty())
            return;
        if (std::this_thread::get_id() != uiThread_) {
            // Added at the end, so displays from several events are later shown in the order they
            // came in.
            pendingDisplays_.insert(pendingDisplays_.end(), shows.begin(), shows.end());
            return;
        }
    }
    // The lock is released before this point, so drawing the lines does not hold up threads that
    // report progress meanwhile.
    for (const SPendingDisplay& d : shows)
        ApplyDisplay_(d);
}

void CControlPalette::ApplyDisplay_(const SPendingDisplay& d)
{

    if (d.clear) {
        // The end of a progress display takes back only the progress text.
        if (linesOwner_ == kLinesProgress)
            ShowMultiplexText(nullptr, nullptr);
    } else if (d.bottomOnly) {
        // Only the bottom line changes; the top line keeps its text.
        std::string top = "12" + TopText();
        // The size digits have to be put back because TopText gives the bare text. With no text at
        // all a blank is added: "12" alone is under three characters, so ShowMultiplexText would
        // get an empty top line.
        if (top.size() < 3)
            top = "12 ";
        ShowMultiplexText(top.c_str(), d.bottom.c_str());
        lastProgressText_ = d.bottom;
        linesOwner_ = kLinesProgress;
    } else {
        ShowMultiplexText(d.top.c_str(), d.bottom.c_str());
        linesOwner_ = kLinesProgress;
    }
    // The pointer is changed even when the lines now belong to someone else and the clearing above
    // left them alone.
    if (CAppl* appl = appl_) {
        if (d.pointer > 0)
            appl->SetPointerBusy();
        else if (d.pointer < 0)
            appl->SetPointerReady();
    }
}

void CControlPalette::ApplyPendingProgress_()
{
    std::vector<SPendingDisplay> shows;
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        // The swap empties the shared list in one short step under the lock. The records are then
        // displayed without it, and those arriving meanwhile wait for the next heartbeat.
        shows.swap(pendingDisplays_);
    }
    for (const SPendingDisplay& d : shows)
        ApplyDisplay_(d);
}
