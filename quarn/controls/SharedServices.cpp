/*
 * Provides free functions for the 2-D editing view, gauges, messages, files and window titles,
 * which work on what the caller passes in and mostly report failure by a result code or by doing
 * nothing. Two things last between calls: the highlighted element and the saved window title. The
 * title functions need an order: SaveRenderTitle stores the text that RenderProgressTitle extends
 * and RestoreRenderTitle puts back.
 */
#include "quarn/controls/SharedServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/FrImNavigator.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/ChildProcess.h"
#include "platform/Monitors.h"
#include "quarn/scene/3dDocument.h"

namespace {

CImElement* gSharedHighlighted = nullptr;
std::string gSharedSavedTitle;

void SharedServicesCopy(char* out, size_t size, const char* text)
{
    // A null text is copied as an empty one. snprintf cuts at size - 1 characters and still ends
    // the string, so a 32-byte field holds at most 31.
    std::snprintf(out, size, "%s", text ? text : "");
}

} // namespace

// ---- The 2-D editing view ------------------------------------------------------------------------

int32_t HitHandle(const S2dEditView& view, const C2iVector& point, const S2dViewHandle** hit)
{
    for (size_t i = 0; i < view.handles.size(); ++i) {
        const CiRect& b = view.handles[i].box;
        // Left and top belong to the box, right and bottom do not, so two boxes that share an edge
        // never both hold a point on it.
        if (point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom) {
            if (hit)
                *hit = &view.handles[i];
            return int32_t(i);
        }
    }
    if (hit)
        *hit = nullptr;
    return -1;
}

void ResetDragOffset(S2dEditView& view)
{
    // With start (100, 50) and offset (10, 5) the current value becomes (90, 45).
    view.drag.current = C2iVector(view.drag.start.x - view.drag.offset.x, view.drag.start.y - view.drag.offset.y);
}

void BeginHandleDrag(S2dEditView& view)
{
    // The two lists may differ in length: the loop ends with the shorter one, and handles beyond
    // the list keep their positions.
    for (size_t i = 0; i < view.handles.size() && i < view.handleList.size(); ++i)
        view.handles[i].position = view.handleList[i];
    // Emptied first, since Grow adds to what is there; without this the objects of an earlier drag
    // would stay in the copy. Without a document the selection ends up empty.
    view.selection.RemoveAll();
    if (view.document) {
        const C3dObjectTable& selected = view.document->SelectionTable();
        for (uint32_t i = 0; i < selected.Used(); ++i)
            view.selection.Grow(*selected[i], 1);
    }
    view.drag.end = view.drag.start;
    view.drag.delta = C2iVector(view.drag.base.x - view.drag.offset.x, view.drag.base.y - view.drag.offset.y);
    view.imageWritable = true;
}

void ClearToWhite(S2dEditView& view)
{
    if (view.image)
        view.image->SetIVs(0x00FFFFFFu);
}

void HighlightElement(S2dEditView& view)
{
    CImElement* element = view.element;
    CIxImage* list = element ? element->IxImage() : nullptr;
    if (!list || list->Entries() == 0)
        return;
    if (gSharedHighlighted && gSharedHighlighted != element)
        CUIHostCanvas::SetImage(gSharedHighlighted, 1u, true);
    CUIHostCanvas::SetImage(element, 1u, true);
    gSharedHighlighted = element;
}

CImElement* HighlightedElement()
{
    return gSharedHighlighted;
}

// ---- Gauges, texts and tables --------------------------------------------------------------------

void SetGaugeImage(CImElement* element, float value, float range, bool skipFirst, uint32_t)
{
    CIxImage* list = element ? element->IxImage() : nullptr;
    const int32_t n = list ? int32_t(list->Entries()) : 0;
    // Leaving here for a range of 0 also keeps the division below from running with a zero
    // divisor.
    if (n <= 0 || range == 0.0f)
        return;
    const float part = value / range;
    // With 11 pictures, value 5 and range 10 the part is 0.5: the plain form gives trunc(10 x 0.5)
    // = 5, skipFirst gives trunc(9 x 0.5) + 1 = 5. At value 0 they differ: 0 against 1, so picture
    // 0 is left out. At full range both reach 10, the last picture.
    int32_t index = skipFirst ? int32_t(float(n - 2) * part) + 1 : int32_t(float(n - 1) * part);
    // A value below 0 or above the range ends at the first or last picture. This also covers
    // skipFirst with a single picture, where n - 2 is negative.
    index = std::clamp(index, 0, n - 1);
    CUIHostCanvas::SetImage(element, uint32_t(index), true);
}

int32_t SendTextPair(CUIHostCanvas& window, const char* listName, int32_t first, int32_t second)
{
    CResourceEnv* env = window.ResEnv();
    if (!env || !listName)
        return kErrNotFound;
    CIxText list(*env, listName, CIxText::kNone);
    if (list.Result() != kNoErr || !list.IsValid())
        return kErrNotFound;
    CIxTxHolder holder(&list, true);
    // The signs are tested before the casts, and both indexes before anything is sent, so a bad
    // second index does not leave the first message sent alone.
    if (first < 0 || second < 0 || uint32_t(first) >= list.Entries() || uint32_t(second) >= list.Entries())
        return kErrNotFound;
    // The texts are copied into strings that live to the end of the function, because the messages
    // are built on their character pointers. A null text is sent as an empty name.
    const std::string a = list.Text(uint32_t(first)) ? list.Text(uint32_t(first)) : "";
    const std::string b = list.Text(uint32_t(second)) ? list.Text(uint32_t(second)) : "";
    CUICmFunction* commands = window.UICmF();
    // A window without a command function is no error: nothing is sent and the result is kNoErr.
    if (!commands)
        return kNoErr;
    const CUIMessage one(CUIMessage::EUIMsgType(5), a.c_str(), nullptr, nullptr, CUIMessage::kMsgLocal);
    const CUIMessage two(CUIMessage::EUIMsgType(6), b.c_str(), nullptr, nullptr, CUIMessage::kMsgLocal);
    // The second message goes out even when the first fails; the first error is the one returned.
    const int32_t err = commands->SendUIMessage(&one);
    const int32_t err2 = commands->SendUIMessage(&two);
    return err ? err : err2;
}

int32_t AddNameTextEntry(std::vector<SNameTextEntry>& table, const char* name, const char* text)
{
    SNameTextEntry entry;
    SharedServicesCopy(entry.name, sizeof entry.name, name);
    SharedServicesCopy(entry.text, sizeof entry.text, text);
    try {
        // If push_back runs out of memory the table stays as it was, and the exception is turned
        // into a result code for the caller.
        table.push_back(entry);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

// ---- Files and the desktop -----------------------------------------------------------------------

int32_t OpenAppResourceFile(const char* folder, const char* name, CResourceEnv** env)
{
    // Cleared before any other check, so every failure after this leaves the caller with null.
    if (env)
        *env = nullptr;
    CAppl* appl = CAppl::Appl();
    if (!env || !appl)
        return kErrUnexpectedStatus;
    // The two parts are joined as they are, with no separator added: folder "Data/" and name
    // "a.res" give "Data/a.res", so the folder has to end in its own separator. A null part counts
    // as empty.
    std::string joined = folder ? folder : "";
    joined += name ? name : "";
    CFileSp file;
    if (int32_t err = appl->ResolveApplRelative(joined.c_str(), file))
        return err;
    auto* opened = new (std::nothrow)
        CResourceEnv(file, CFile::kPermReadWrite, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                     nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, 0x3fffffff, true);
    if (!opened)
        return kErrOutOfMemory;
    // The object can exist without being valid; it is deleted here so that only a valid one is
    // handed over. From then on the caller holds the only pointer to it.
    if (!opened->IsValid()) {
        delete opened;
        return kErrFailedCreation;
    }
    *env = opened;
    return kNoErr;
}

int32_t OpenWithShell(const char* path)
{
    if (!path || !path[0])
        return kErrNotFound;
    CAppl* appl = CAppl::Appl();
    if (appl)
        appl->SetPointerBusy();
    int32_t error = 0;
    const int32_t pid = platform::StartProgram({"xdg-open", path}, error);
    if (appl)
        appl->SetPointerReady();
    // Only the start is judged: a positive process id is success, and what the opener does with
    // the file afterwards is not seen here.
    return pid > 0 ? kNoErr : kErrNotFound;
}

// ---- The render's title --------------------------------------------------------------------------

std::string RenderProgressTitleText(const char* saved, int32_t percent, bool antialiasing)
{
    // 320 bytes hold the longest case: 255 characters of saved title, 3 for the dash, up to 11 for
    // the number, the percent sign, 15 for the anti-aliasing note and the end mark. "Scene" at 42
    // gives "Scene - 42%".
    char text[320];
    std::snprintf(text, sizeof text, antialiasing ? "%s - %d%% (AntiAliasing)" : "%s - %d%%", saved ? saved : "",
                  int(percent));
    return text;
}

// To be called once, before the first RenderProgressTitle: a call during the render would save a
// title that already carries a percent.
void SaveRenderTitle()
{
    CPlatform* platform = CPlatform::Appl();
    const char* title = platform ? platform::GetWindowTitle(platform->AppWindow()) : nullptr;
    gSharedSavedTitle.assign(title ? title : "");
    if (gSharedSavedTitle.size() > 255)
        gSharedSavedTitle.resize(255);
}

bool RenderProgressTitle(bool antialiasing, int32_t percent)
{
    CPlatform* platform = CPlatform::Appl();
    if (!platform)
        return false;
    // Each call starts again from the saved title, so the percents replace each other and do not
    // pile up.
    return platform::SetWindowTitle(platform->AppWindow(),
                                    RenderProgressTitleText(gSharedSavedTitle.c_str(), percent, antialiasing).c_str());
}

void RestoreRenderTitle()
{
    if (CPlatform* platform = CPlatform::Appl())
        platform::SetWindowTitle(platform->AppWindow(), gSharedSavedTitle.c_str());
}

uintptr_t CenterDialogHook(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG || !dialog)
        return 0;
    SMonitorInfo screen{};
    if (!platform::MonitorAt(0, screen))
        return 0;
    const RECT r = platform::GetWindowRect(dialog);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    const int32_t sw = screen.bounds.right - screen.bounds.left, sh = screen.bounds.bottom - screen.bounds.top;
    // The screen's left and top are added because a monitor need not start at 0. On a 1920 x 1080
    // screen at (0, 0), a 400 x 300 dialog goes to (760, 390).
    platform::MoveWindow(dialog, screen.bounds.left + (sw - w) / 2, screen.bounds.top + (sh - h) / 2, w, h);
    return 0;
}
