#include "quarn/controls/EditDialogSupport.h"

#include <chrono>
#include <new>
#include <thread>

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/ui/ElKindImage.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/edit/DocWindowLink.h"

bool SubscribeEditDialogHeartbeat(CUIHostCanvas* dialog, CCFProc proc, bool& subscribed)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return true;
    appl->RemoveFromHCF(reinterpret_cast<intptr_t>(dialog));
    subscribed = appl->SubscribeToHCF(reinterpret_cast<intptr_t>(dialog), proc);
    return subscribed;
}

void UnsubscribeEditDialogHeartbeat(CUIHostCanvas* dialog, bool& subscribed)
{
    if (subscribed)
        if (CAppl* appl = CAppl::Appl())
            appl->RemoveFromHCF(reinterpret_cast<intptr_t>(dialog));
    subscribed = false;
}

void OpenEditDialogModal(CUIHostCanvas& dialog)
{
    if (CUICmFunction* function = dialog.UICmF()) {
        function->IncreaseModality();
        dialog.SetModalityToUICmF();
        const CUIMessage changed(CUIMessage::kUIMsgNotify, "ModalityChanged", "CUIHostCanvas", "",
                                 CUIMessage::kMsgGlobal);
        function->PostMessageA(changed);
    }
    // The dialog is the active window until its EndModal pops it: the window raised after
    // every event is the dialog, not the one under it.
    if (CAppl* appl = CAppl::Appl())
        appl->PushActiveWindow(&dialog);
    dialog.Show(true);
    dialog.ToFront();
    dialog.ForceUpdate();
}

namespace {

bool (*gEditDialogMenuBarKeptHidden)() = nullptr;

} // namespace

void SetMenuBarKeptHiddenTest(bool (*test)()) { gEditDialogMenuBarKeptHidden = test; }

void RefreshMenuBarAfterDialog()
{
    CAppl* appl = CAppl::Appl();
    if (!appl || (gEditDialogMenuBarKeptHidden && gEditDialogMenuBarKeptHidden()))
        return;
    appl->HideMenuBar(false);
    appl->ShowMenuBar();
}

C2iVector EditDialogPointer()
{
    CAppl* appl = CAppl::Appl();
    return appl ? appl->PointerLoc() : C2iVector();
}

bool EditDialogTrackPointer(C2iVector& out)
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->TrackMouseDown(out);
}

bool EditDialogButtonHeld(C2iVector& pointer)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform::PollInput();
    pointer = appl->PointerLoc();
    return platform::IsKeyDown(platform::SystemMetric(Metric::SwapButton) != 0 ? VK_RBUTTON : VK_LBUTTON);
}

bool EditDialogHeldOpen(uint32_t ticks)
{
    const uint32_t start = CTimer::Ticks();
    C2iVector p;
    bool down = EditDialogButtonHeld(p);
    while (down && CTimer::Ticks() - start < ticks)
        down = EditDialogButtonHeld(p);
    return down;
}

CElement* EditDialogSpringElementAt(CElement* root, const C2iVector& desktop, bool (*target)(const char* name))
{
    CElSystem* children = root ? root->Descendency() : nullptr;
    for (uint32_t n = children ? children->Used() : 0; n-- > 0;) {
        CElement* e = nullptr;
        if (children->Element(n, e) != kNoErr || !e || !e->Visible())
            continue;
        if (target(e->Name())) {
            const CiRect r = e->LocalToFulcrumDesktop(e->LocalLocation());
            if (desktop.x >= r.left && desktop.x < r.right && desktop.y >= r.top && desktop.y < r.bottom)
                return e;
        } else if (CElement* inner = EditDialogSpringElementAt(e, desktop, target)) {
            return inner;
        }
    }
    return nullptr;
}

void RunEditDialogSpringLoaded(CUIHostCanvas& dialog, bool (*target)(const char* name),
                               const std::function<void(CElement*)>& act)
{
    CElement* entered = nullptr;
    C2iVector p;
    while (dialog.Visible() && EditDialogButtonHeld(p)) {
        CElement* under = EditDialogSpringElementAt(dialog.HoElement(), p, target);
        if (under && under != entered) {
            act(under);
            dialog.ForceUpdate();
        }
        entered = under;
    }
}

void TrackEditDialogSteps(const std::function<void(int32_t)>& step)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return;
    const C2iVector start = appl->PointerLoc();
    appl->HidePointer();
    C2iVector now;
    while (appl->TrackMouseDown(now)) {
        if (now.x == start.x)
            continue;
        step(now.x - start.x);
        appl->SetPointerLoc(start);
    }
    appl->SetPointerLoc(start);
    appl->ShowPointer();
}

CImage* NewEditDialogPicture(int32_t width, int32_t height)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->SpoolEnv() || width <= 0 || height <= 0)
        return nullptr;
    CImParms parms;
    auto* image = new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), uint32_t(width), uint32_t(height)), parms);
    if (image && !image->IsValid()) {
        delete image;
        image = nullptr;
    }
    return image;
}

int32_t NewImageInResourceEnv(CImage*& out, CResourceEnv* env, const char* name)
{
    out = nullptr;
    if (!env)
        return kErrUnexpectedStatus;
    if (!env->IsValid() || !name)
        return kErrUnexpectedType;
    CImage* resource = nullptr;
    if (const int32_t err = elkind::SubscribeImage(*env, name, false, false, nullptr, resource))
        return err;
    if (!resource)
        return kErrUnexpectedType;
    CImage* image = NewEditDialogPicture(int32_t(resource->UnitsPerRow()), int32_t(resource->TotalRows()));
    const bool copied = image && image->CopyIVs(resource);
    elkind::ReleaseImage(resource, false);
    if (!copied) {
        delete image;
        return kErrOutOfMemory;
    }
    out = image;
    return kNoErr;
}

CElement* FindEditDialogElement(CElement* root, const char* path)
{
    CElement* found = nullptr;
    if (!root || root->FindByPathName(path, found) != kNoErr)
        return nullptr;
    return found;
}

bool IsElementValuePositive(const CElement* element)
{
    return element && element->UserData(CExObject::kUserData2) > 0;
}

CUIHostCanvas* EditDialogOf(CElement* element)
{
    CElement* root = element;
    while (root && root->Parent())
        root = root->Parent();
    auto* host = dynamic_cast<CHoElement*>(root);
    return host ? dynamic_cast<CUIHostCanvas*>(host->Canvas()) : nullptr;
}
