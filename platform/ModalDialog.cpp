#include "platform/ModalDialog.h"

#include <chrono>
#include <map>
#include <thread>

namespace platform {

namespace {

constexpr const char* kDialogClass = "modal dialog";

struct SDialog {
    DLGPROC proc = nullptr;
    bool ended = false;
    intptr_t result = 0;
};

std::map<HWND, SDialog>& Dialogs()
{
    static std::map<HWND, SDialog> dialogs;
    return dialogs;
}

ModalLoopHook gModalDialogHook = nullptr;

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = Dialogs().find(window);
    if (it != Dialogs().end() && it->second.proc && it->second.proc(window, message, wParam, lParam) != 0)
        return 0;
    // A dialog closes only when its procedure ends it.
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

intptr_t DialogBox(HWND owner, uint32_t style, DLGPROC proc, LPARAM param)
{
    if (!proc)
        return -1;
    RegisterClass(kDialogClass, &DialogWindowProc); // kept once registered
    const HWND dialog = CreateWindow(0, kDialogClass, "", style & ~WS_VISIBLE, 0, 0, 0, 0, owner, 0, nullptr);
    if (!dialog)
        return -1;
    Dialogs()[dialog].proc = proc;
    SendMessage(dialog, WM_INITDIALOG, 0, param);
    bool quit = false;
    while (IsWindow(dialog) && !Dialogs()[dialog].ended) {
        if (gModalDialogHook)
            gModalDialogHook(dialog);
        if (!IsWindow(dialog) || Dialogs()[dialog].ended)
            break;
        MSG m;
        if (PeekMessage(m, 0, 0, 0, true)) {
            if (m.message == WM_QUIT) {
                quit = true;
                PostMessage(0, WM_QUIT, m.wParam, m.lParam);
                break;
            }
            TranslateMessage(m);
            DispatchMessage(m);
        } else if (!gModalDialogHook) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const intptr_t result = quit ? 0 : Dialogs()[dialog].result;
    Dialogs().erase(dialog);
    DestroyWindow(dialog);
    return result;
}

bool EndDialog(HWND dialog, intptr_t result)
{
    auto it = Dialogs().find(dialog);
    if (it == Dialogs().end() || it->second.ended)
        return false;
    it->second.ended = true;
    it->second.result = result;
    return true;
}

bool IsDialog(HWND dialog)
{
    return Dialogs().count(dialog) != 0;
}

void SetModalLoopHook(ModalLoopHook hook)
{
    gModalDialogHook = hook;
}

} // namespace platform
