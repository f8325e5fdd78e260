#include "fulcrum/appl/XTMenu.h"

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/XTCmdIDMgr.h"
#include "fulcrum/appl/XTMsg.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/XPException.h"

#include <new>


int32_t CXTMenu::Release()
{
    if (--refCount_ <= 0) {
        delete this;
        return 0;
    }
    return refCount_;
}

int32_t CXTMenu::GetMenuBar(CXTMenu*& menu)
{
    menu = nullptr;
    try {
        CPlatform* appl = CPlatform::Appl();
        HWND window = appl ? appl->AppWindow() : 0;
        if (!window)
            throw CXPRunTimeError("no main window");
        HMENU bar = platform::FindMenuBar(window);
        if (!bar) {
            // The window's menu bar is made and attached on first use.
            if (!(bar = platform::GetMenuBar(window)))
                throw CXPRunTimeError("unable to create menu");
            // The menu bar must have room for the menu below the caption.
            const uint32_t height = uint32_t(platform::SystemMetric(Metric::CyMenu) +
                                             platform::SystemMetric(Metric::CyCaption) + 2);
            if (appl->MenuBarHeight() < height)
                appl->SetMenuBarHeight(height);
        }
        menu = new CXTMenu(bar);
        menu->AddRef();
        return kNoErr;
    } catch (const std::bad_alloc&) { // memory error
        return kErrGeneric;
    } catch (const CXPRunTimeError&) {
        return kErrGeneric;
    }
}

int32_t CXTMenu::NewMenu(CXTMenu*& menu)
{
    menu = nullptr;
    HMENU made = platform::CreatePopupMenu();
    if (!made)
        return kErrGeneric; // unable to get the root menu
    try {
        menu = new CXTMenu(made);
    } catch (const std::bad_alloc&) {
        platform::DestroyMenu(made);
        return kErrGeneric;
    }
    menu->AddRef();
    return kNoErr;
}

int32_t CXTMenu::ReleaseMenu(CXTMenu*& menu)
{
    if (!menu)
        return kErrInvalidParameter;
    menu->Release();
    menu = nullptr;
    return kNoErr;
}

int32_t CXTMenu::Append(const char* text, const CXTCmdMsg& command)
{
    CAppl* appl = CAppl::Appl();
    if (!menu_ || !appl)
        return kErrGeneric;
    uint32_t handle = 0;
    if (appl->GetCmdIDMgr().AddCommandID(command.MsgClass(), command.CommandID(), nullptr, handle) != kNoErr)
        return kErrGeneric; // unable to get a command ID handle
    if (!platform::AppendMenu(menu_, platform::MF_STRING, handle, text)) {
        appl->GetCmdIDMgr().RemoveCommandID(handle); // unable to add item
        return kErrGeneric;
    }
    return kNoErr;
}

int32_t CXTMenu::Append(const char* text, CXTMenu* subMenu)
{
    if (!menu_ || !subMenu || !subMenu->menu_)
        return kErrGeneric;
    if (!platform::AppendMenu(menu_, platform::MF_POPUP, reinterpret_cast<uintptr_t>(subMenu->menu_), text))
        return kErrGeneric; // unable to add item
    return kNoErr;
}

int32_t CXTMenu::AppendSeparator()
{
    if (!menu_)
        return kErrGeneric;
    return platform::AppendMenu(menu_, platform::MF_SEPARATOR, 0, "") ? kNoErr : kErrGeneric;
}

int32_t CXTMenu::EnableItem(uint32_t position, bool enable)
{
    if (!menu_ || position == 0)
        return kErrGeneric;
    // The menu model folds disabled into greyed.
    const uint32_t flags = platform::MF_BYPOSITION | (enable ? 0u : platform::MF_GRAYED);
    return platform::EnableMenuItem(menu_, position - 1, flags) == -1 ? kErrGeneric : kNoErr;
}
