// The plug-ins' shadowed dialog canvas, the modal canvas and the standard OK and Cancel
// procedures of their dialogs.

#include "plugins/common/ShadowHostCanvas.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/WinShim.h"
#include "quarn/files/PluginAbi.h"

#include <memory>
#include <new>
#include <string>

namespace {

// Indexed by the enum beside kShadowNames, so the names and the enum must keep the same order. The
// array owns its pictures and is shared by the canvases of the module; a null slot means not
// loaded.
CImage* gShadowHostPictures[5] = {};
// Set by the constructor of CModalHostCanvas and not owned here. The element procedures are static
// and receive no dialog, so DeliverCommand finds its target through this pointer.
CModalHostCanvas* gShadowHostCurrent = nullptr;

constexpr uintptr_t kShadowHostReturn = 13, kShadowHostEscape = 27, kShadowHostCommandN = 110;
constexpr uint32_t kShadowHostPressTicks = 2;

// A missing picture counts as zero wide, so PaintStrips_ can work out its margins before it knows
// which pictures exist.
int32_t ShadowHostWidth(const CImage* image)
{
    return image ? int32_t(image->UnitsPerRow()) : 0;
}

int32_t ShadowHostHeight(const CImage* image)
{
    return image ? int32_t(image->TotalRows()) : 0;
}

// Blends the mask over the target, nearest-neighbour resampled to the rectangle at (target grid
// coordinates) when its size differs.
void ShadowHostBlend(CImage* target, CImage* mask, const CiRect& at, CSpoolEnv* env)
{
    // An empty rectangle ends here too, before an image of no size could be asked for.
    if (!target || !mask || at.Empty())
        return;
    CImage* source = mask;
    std::unique_ptr<CImage> resampled;
    if (ShadowHostWidth(mask) != at.Width() || ShadowHostHeight(mask) != at.Height()) {
        CImParms parms;
        resampled.reset(new CImage(CImCreation(env, uint32_t(at.Width()), uint32_t(at.Height())), parms));
        // A failed resample leaves the target as it was: that part of the shadow is missing, the
        // rest is still painted.
        if (!resampled->IsValid() || !resampled->Resample(mask, CImage::kFilterNearest))
            return;
        source = resampled.get();
    }
    // The source may be the shared mask itself, which later paints use again, so the origin and
    // active area of both images are saved here and put back after the blend.
    const C2iVector savedOrigin = source->LogicalOrigin(), targetOrigin = target->LogicalOrigin();
    const CiRect savedActive = source->ActiveArea(), targetActive = target->ActiveArea();
    // Moving the source's origin to the rectangle's corner places it in the target's grid, whose
    // own origin is reset below. For a rectangle with left 8 and top 0, the mask starts at column
    // 8 of the target.
    source->SetLogicalOrigin(at.TopLeft());
    source->ResetActiveArea();
    target->ResetLogicalOrigin();
    target->ResetActiveArea();
    target->BlendIVs(source);
    source->SetLogicalOrigin(savedOrigin);
    source->SetActiveArea(savedActive);
    target->SetLogicalOrigin(targetOrigin);
    target->SetActiveArea(targetActive);
}

void ShadowHostFocusApplication()
{
    if (const HWND window = HostAppWindow())
        platform::SetFocus(window);
}

void ShadowHostWait()
{
    CTimer timer;
    timer.DelayTicks(kShadowHostPressTicks);
}

// The current entry of the element's picture list, or -1 without one.
int32_t ShadowHostEntry(CImElement* element)
{
    return element->IxImage() ? int32_t(element->IxImage()->Index()) : -1;
}

// A negative entry is ignored, so callers can pass on the -1 of ShadowHostEntry without testing
// it.
void ShadowHostShowEntry(CImElement* element, int32_t entry)
{
    if (entry >= 0)
        CUIHostCanvas::SetImage(element, uint32_t(entry), true);
}

// The common part of the two key procedures. A key that does not match, or an element that is no
// image element, answers 0 and leaves hit untouched. Otherwise the pressed picture is the entry
// after the current one: with entry 2 showing, 3 appears for the wait and 2 returns. Without a
// picture list the command is still delivered.
int32_t ShadowHostKey(CElement* element, CElement*& hit, bool matches)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !matches)
        return 0;
    const int32_t current = ShadowHostEntry(image);
    ShadowHostShowEntry(image, current >= 0 ? current + 1 : -1);
    ShadowHostWait();
    ShadowHostShowEntry(image, current);
    hit = element;
    return CModalHostCanvas::DeliverCommand(element);
}

} // namespace

// ---- Shadow pictures ------------------------------------------------------------------------------

CImage* CShadowHostCanvas::ShadowPicture(int index)
{
    return index >= 0 && index < 5 ? gShadowHostPictures[index] : nullptr;
}

// Filled slots are skipped, so a second canvas reuses the pictures of the first, and a call after
// a failure goes on with the slots that are still empty.
int32_t CShadowHostCanvas::LoadShadowPictures()
{
    CResourceEnv* env = HostResources();
    if (!env || !env->IsValid())
        return kErrUnexpectedStatus;
    for (int i = 0; i < 5; ++i) {
        if (gShadowHostPictures[i])
            continue;
        // A private copy: the mask is made in place and must never reach the resource file.
        const CImParms parms(true, CImResRef(kShadowNames[i], true), CSmRef(), &CImage::StorageP,
                             &CSpoolSys::SSCFProc, CResourceEnv::kTablePriority);
        if (const int32_t error = SubscribePrivate(gShadowHostPictures[i], CImCreation(env, 0, 0), parms))
            return error;
        // A picture that could not be turned into a mask is removed, or the next call would take
        // the filled slot for a finished mask. The caller gets the out-of-memory code whatever
        // FixShadow answered.
        if (CUIHostCanvas::FixShadow(gShadowHostPictures[i]) != kNoErr) {
            delete gShadowHostPictures[i];
            gShadowHostPictures[i] = nullptr;
            return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

void CShadowHostCanvas::ReleaseShadowPictures()
{
    // Clearing each slot lets LoadShadowPictures fill it again and makes a second release do
    // nothing.
    for (CImage*& picture : gShadowHostPictures) {
        delete picture;
        picture = nullptr;
    }
}

// ---- CShadowHostCanvas ----------------------------------------------------------------------------

CShadowHostCanvas::CShadowHostCanvas(EStyle style)
    : CHoCanvas(CiRect(0, 0, 0, 0), nullptr, false, style, nullptr, (1 << 30) - 1)
{
    // An invalid canvas leaves picturesLoaded_ false, so its destructor does not release pictures
    // that it never asked for.
    if (!IsValid())
        return;
    // A failure leaves the pictures loaded so far; the show then goes without a shadow.
    LoadShadowPictures();
    // Set even after a failed load, because the pictures that did load must still be released.
    picturesLoaded_ = true;
}

// The strips are not deleted here: NewStrip_ made them descendants of the root element.
CShadowHostCanvas::~CShadowHostCanvas()
{
    if (picturesLoaded_)
        ReleaseShadowPictures();
    delete savedScreen_;
}

// Makes one margin element with an image of its own, in canvas coordinates. Null means that no
// element was added. A strip whose image could not be made is still returned, with a null image,
// and PaintStrips_ passes over it.
CImElement* CShadowHostCanvas::NewStrip_(const CiRect& location)
{
    CHoElement* root = HoElement();
    CSpoolSys* scratch = HostScratchSpool();
    auto* strip = root && scratch ? new CImElement(CElemCreate(location, true, true, true)) : nullptr;
    if (!strip)
        return nullptr;
    // Until the root has accepted the strip it belongs to this method, which therefore deletes it
    // on failure.
    if (!strip->IsValid() || root->AddDescendent(strip, 0x7FFFFFFF) != kNoErr) {
        delete strip;
        return nullptr;
    }
    strip->SetImLayer(0, false);
    CImParms parms;
    auto* image = new CImage(CImCreation(scratch, uint32_t(location.Width()), uint32_t(location.Height())),
                             parms);
    if (!image->IsValid()) {
        delete image;
        image = nullptr;
    }
    strip->SetImAutoDestroy(true);
    strip->SetImage(image, false, true, true, true, true);
    return strip;
}

// Copies the screen behind each margin into its strip and blends the masks over it. This has to
// happen while the canvas is hidden, or the copy would show the canvas itself. Destination()
// already includes the margins here: a 200 by 100 canvas with r = b = 8 covers 208 by 108, so the
// right strip's copy starts at d.right - 8.
void CShadowHostCanvas::PaintStrips_()
{
    CImage* const left = gShadowHostPictures[kLeftShadow];
    CImage* const top = gShadowHostPictures[kTopShadow];
    CImage* const corner = gShadowHostPictures[kCornerShadow];
    CSpoolEnv* env = HostScratchSpool();
    const int32_t r = ShadowHostWidth(gShadowHostPictures[kRightShadow]);
    const int32_t b = ShadowHostHeight(gShadowHostPictures[kBottomShadow]);
    const CiRect d = Destination();
    if (CImage* image = rightStrip_ ? rightStrip_->Image() : nullptr) {
        const int32_t w = ShadowHostWidth(image), h = ShadowHostHeight(image);
        CUIHostCanvas::ScreenToCImage(image, C2iVector(d.right - r, d.top));
        // The rectangles are given as top, left, bottom, right. The top picture keeps its own
        // size, and the right picture is stretched over the rest of the height: with a top picture
        // 10 high and a strip 100 high, it fills rows 10 to 100.
        ShadowHostBlend(image, top, CiRect(0, 0, ShadowHostHeight(top), ShadowHostWidth(top)), env);
        ShadowHostBlend(image, gShadowHostPictures[kRightShadow], CiRect(ShadowHostHeight(top), 0, h, w), env);
    }
    if (CImage* image = bottomStrip_ ? bottomStrip_->Image() : nullptr) {
        const int32_t w = ShadowHostWidth(image), h = ShadowHostHeight(image);
        CUIHostCanvas::ScreenToCImage(image, C2iVector(d.left, d.bottom - b));
        ShadowHostBlend(image, left, CiRect(0, 0, ShadowHostHeight(left), ShadowHostWidth(left)), env);
        // The bottom picture is stretched between the left picture and the corner. In a strip 208
        // wide with r = 8 and a left picture 10 wide it covers columns 10 to 200, and the corner
        // starts at 200.
        ShadowHostBlend(image, gShadowHostPictures[kBottomShadow], CiRect(0, ShadowHostWidth(left), h, w - r), env);
        ShadowHostBlend(image, corner, CiRect(0, w - r, ShadowHostHeight(corner), w - r + ShadowHostWidth(corner)),
                        env);
    }
}

// The order matters: enlarge, make the strips, paint them, save the covered screen, and only then
// show. Both screen copies need the canvas hidden and at its final size. shadowsEnabled_ starts
// false, so a derived class has to set it, or this is a plain show.
bool CShadowHostCanvas::ShowWithShadow(bool)
{
    bool havePictures = true;
    for (CImage* picture : gShadowHostPictures)
        havePictures = havePictures && picture;
    // Without all five pictures there is no shadow to paint: the canvas is shown at its size.
    if (shadowsEnabled_ && havePictures && !Visible()) {
        const int32_t r = ShadowHostWidth(gShadowHostPictures[kRightShadow]);
        const int32_t b = ShadowHostHeight(gShadowHostPictures[kBottomShadow]);
        const int32_t w = Local().Width(), h = Local().Height();
        // The canvas grows once: enlarged_ stays set, so a later show does not add the margins
        // again. A 200 by 100 canvas with margins of 8 gets a right strip of 8 by 100 and a bottom
        // strip of 208 by 8, which includes the corner. If Resize fails there are no strips, and
        // the canvas appears without a shadow.
        if (!enlarged_ && Resize(C2iVector(w + r, h + b), false)) {
            enlarged_ = true;
            if (!rightStrip_)
                rightStrip_ = NewStrip_(CiRect(0, w, h, w + r));
            if (!bottomStrip_)
                bottomStrip_ = NewStrip_(CiRect(h, 0, h + b, w + r));
        }
        // Repeated at each show from hidden, since the screen behind may have changed since the
        // last one.
        PaintStrips_();
        // The copy spans the enlarged canvas, so HideWithShadow can restore the area under the
        // shadow as well. Without memory for it the canvas is still shown, and nothing is put back
        // later.
        if (CSpoolSys* scratch = HostScratchSpool(); !savedScreen_ && scratch) {
            const CiRect d = Destination();
            CImParms parms;
            savedScreen_ = new CImage(CImCreation(scratch, uint32_t(d.Width()), uint32_t(d.Height())),
                                      parms);
            if (!savedScreen_->IsValid()) {
                delete savedScreen_;
                savedScreen_ = nullptr;
            } else {
                CUIHostCanvas::ScreenToCImage(savedScreen_, d.TopLeft());
            }
        }
        // PaintStrips_ wrote straight into the strips' images, so the elements are reset and the
        // root invalidated before the canvas is drawn.
        for (CImElement* strip : {rightStrip_, bottomStrip_}) {
            if (strip)
                strip->ResetBlitImage();
        }
        if (CHoElement* root = HoElement())
            root->Invalidated_(true);
    }
    ShadowHostFocusApplication();
    return CCanvas::Show(true, false);
}

// A modal run comes here twice, from EndModalFor and again when RunModal returns; once the saved
// screen has been dropped, the second call has nothing to put back.
bool CShadowHostCanvas::HideWithShadow()
{
    if (shadowsEnabled_ && Visible()) {
        // The window goes first, so that the saved pixels are drawn where it stood and not beneath
        // it.
        platform::ShowWindow(DestWindow(), false);
        CAppl* appl = CAppl::Appl();
        // When another program is in front, its windows may lie over this area, so the old pixels
        // are not drawn. They are dropped in either case, and the next show takes a fresh copy.
        if (savedScreen_ && appl && appl->IsFrontProcess())
            CUIHostCanvas::BlitToScreen(savedScreen_, Destination().TopLeft());
        delete savedScreen_;
        savedScreen_ = nullptr;
    }
    ShadowHostFocusApplication();
    return CCanvas::Hide(false);
}

void CShadowHostCanvas::ShowCentredFor(const PluginHostTable* host, bool erase)
{
    // The position must be settled before ShowWithShadow, which copies the screen at the canvas's
    // destination.
    SetLocation(Local(), kCenterH | kCenterV, nullptr, C2Vector(0, 0), C2Vector(0, 0));
    // The host record and its function may both be missing; the dialog is then shown without
    // raising the modality. EndModalFor holds the matching decrease.
    if (host && host->HostIncreaseModality)
        host->HostIncreaseModality();
    ShowWithShadow(true);
    ToFront();
    if (erase)
        Erase(nullptr);
    HostSetPointerBusy(false);
    CCursor::SetCursor(static_cast<const char*>(nullptr), true);
}

void CShadowHostCanvas::RunModalFor(const PluginHostTable* host)
{
    ShowCentredFor(host, false);
    if (CAppl* appl = CAppl::Appl()) {
        // Events still queued from before the dialog appeared are dropped, so that they do not act
        // on it.
        appl->FlushQueue();
        appl->RunModal(true, true);
    }
    HideWithShadow();
}

// Meant to be called from inside the loop that RunModalFor started, for example by a dialog's
// ElementCommand. StopNested lets RunModal return, and RunModalFor then finishes.
void CShadowHostCanvas::EndModalFor(const PluginHostTable* host)
{
    if (host && host->HostDecreaseModality)
        host->HostDecreaseModality();
    HideWithShadow();
    if (CAppl* appl = CAppl::Appl())
        appl->StopNested();
}

// ---- CModalHostCanvas -----------------------------------------------------------------------------

CModalHostCanvas::CModalHostCanvas(EStyle style) : CShadowHostCanvas(style)
{
    // The dialog constructed last becomes the current one; the pointer to an earlier one is not
    // kept.
    gShadowHostCurrent = this;
}

CModalHostCanvas::~CModalHostCanvas()
{
    // Another dialog may have taken over since. If A is made and then B, destroying A leaves B
    // current, while destroying B leaves none.
    if (gShadowHostCurrent == this)
        gShadowHostCurrent = nullptr;
}

int32_t CModalHostCanvas::ElementCommand(const char*, const char*, const char*)
{
    return 0;
}

CModalHostCanvas* CModalHostCanvas::Current()
{
    return gShadowHostCurrent;
}

int32_t CModalHostCanvas::FindInLayout(const char* name, CElement*& found)
{
    // Cleared first, so the caller holds null when there is no element tree to search.
    found = nullptr;
    CHoElement* root = HoElement();
    CElSystem* tree = root ? root->Descendency() : nullptr;
    if (!tree)
        return kErrUnexpectedType;
    return tree->FindByName(name, found);
}

int32_t CModalHostCanvas::SetupWithOkAndCancel(CResourceEnv* env, const char* layout)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t error = SetupFromRes(*env, layout))
        return error;
    // The elements exist only once SetupFromRes has laid them out. "ok" is bound first, so a
    // layout without "cancel" returns the error with "ok" already bound.
    for (const bool ok : {true, false}) {
        CElement* element = nullptr;
        if (const int32_t error = FindInLayout(ok ? "ok" : "cancel", element))
            return error;
        element->SetButton(&CModalHostCanvas::DialogButton);
        element->SetPointer(nullptr);
        element->SetKey(ok ? &CModalHostCanvas::DialogOKKey : &CModalHostCanvas::DialogCancelKey);
    }
    return kNoErr;
}

int32_t CModalHostCanvas::DeliverCommand(CElement* element)
{
    CModalHostCanvas* dialog = gShadowHostCurrent;
    if (!dialog || !element)
        return 0;
    return dialog->ElementCommand(element->Name(), element->Class(), element->Group());
}

// Tracks the mouse from press to release. With entry 2 showing, the pressed picture is 3; it gives
// way to 2 when the pointer leaves and returns when it comes back. The answer is 0 whatever the
// command answered, unlike the key procedures, which pass that answer on.
int32_t CModalHostCanvas::DialogButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    const int32_t current = ShadowHostEntry(image);
    const int32_t pressed = current >= 0 ? current + 1 : -1;
    ShadowHostShowEntry(image, pressed);
    // Keeps the pressed picture up for a moment even when the button is released at once.
    ShadowHostWait();
    const CiRect location = element->Location();
    bool inside = true;
    C2iVector at = HostPointerLoc();
    while (HostTrackMouseDown(at)) {
        const C2iVector local = element->FulcrumDesktopToLocal(at);
        // The border tests are strict: in a button 60 wide, x from 1 to 59 is inside, while 0 and
        // 60 are outside.
        const bool now = local.x > 0 && local.x < location.Width() && local.y > 0 && local.y < location.Height();
        // The picture changes only when the pointer crosses the border, not at each turn of the
        // loop.
        if (now != inside) {
            inside = now;
            ShadowHostShowEntry(image, inside ? pressed : current);
        }
    }
    ShadowHostShowEntry(image, current);
    hit = element;
    // The command goes out wherever the button was released.
    DeliverCommand(element);
    return 0;
}

int32_t CModalHostCanvas::DialogOKKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    return ShadowHostKey(element, hit, event.Message0() == kShadowHostReturn);
}

int32_t CModalHostCanvas::DialogCancelKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    const uintptr_t code = event.Message0();
    // A plain 'n' is no cancel; it needs the command key, while Escape works alone.
    return ShadowHostKey(element, hit, code == kShadowHostEscape || (code == kShadowHostCommandN && event.CommandWasDown()));
}

// ---- The plug-in's resources ----------------------------------------------------------------------

std::unique_ptr<CResourceEnv> OpenPlugInDataResources(const PluginHostTable* host, const char* fileName)
{
    char folder[1024] = {};
    if (!host || !fileName || !host->HostGetPlugInDataFolder ||
        host->HostGetPlugInDataFolder(folder, int32_t(sizeof folder)) != 0)
        return nullptr;
    // Ends the text inside the buffer even if the host filled all 1024 bytes.
    folder[sizeof folder - 1] = 0;
    // The host names the folder by its full path; a relative one is taken from the program's folder.
    const std::string path = std::string(folder) + fileName;
    CFileSp file;
    if (path[0] == '/' ? file.Set(path.c_str()) != kNoErr : HostResolve(EHostFolder::kProgram, path.c_str(), file) != kNoErr)
        return nullptr;
    std::unique_ptr<CResourceEnv> env(new (std::nothrow) CResourceEnv(
        file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
        CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true));
    // An environment that did not open is destroyed with env. The move is written out because env
    // is an operand of a conditional expression here, where it would otherwise be copied, which a
    // unique_ptr does not allow.
    return env && env->IsValid() ? std::move(env) : nullptr;
}
