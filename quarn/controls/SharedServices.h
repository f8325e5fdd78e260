#pragma once
// Small services that several windows share: the handle view of the 2-D editing dialogs (its
// hit test, drag record and highlight), gauges, texts sent as message pairs, the name-text
// table, a resource file beside the program, the desktop's opener, the window title while a
// render runs and the hook that centres the system colour dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "platform/WinShim.h"
#include "quarn/scene/ObjectTable.h"

class C3dDocument;
class CImage;
class CImElement;
class CResourceEnv;
class CUIHostCanvas;

// One handle of a 2-D editing view: where it stands and the box a press takes it in.
struct S2dViewHandle {
    C2iVector position;
    CiRect box;
};

// A 2-D editing view: its handles in list order (with the positions the list gives them), the
// drag record, the selection copied when a drag begins, its image element and picture.
struct S2dEditView {
    struct SDrag {
        C2iVector start, current, offset, base, end, delta;
    };
    std::vector<S2dViewHandle> handles;
    // The positions the handles take when a drag begins (the view's handle list).
    std::vector<C2iVector> handleList;
    SDrag drag;
    C3dObjectTable selection;
    C3dDocument* document = nullptr;
    CImElement* element = nullptr;
    CImage* image = nullptr;
    bool imageWritable = false;
};

// The first handle whose box holds the point, in list order (its record through hit when asked);
// -1 and a null record when none.
int32_t HitHandle(const S2dEditView& view, const C2iVector& point, const S2dViewHandle** hit);
// The drag's current value back to its start less the offset (nothing redrawn).
void ResetDragOffset(S2dEditView& view);
// A handle drag begins: the handles take their list's positions, the document's selection is
// copied into the view, the drag's end is its start and its delta the base less the offset, and
// the view's picture may be written back.
void BeginHandleDrag(S2dEditView& view);
// The view's picture all 0x00FFFFFF.
void ClearToWhite(S2dEditView& view);
// The previously highlighted element and the view's element show their second picture; the
// view's element is remembered as the highlighted one. Nothing without pictures.
void HighlightElement(S2dEditView& view);
CImElement* HighlightedElement();

// Shows the picture of a gauge for value within range: trunc((n - 1) x value / range) of the
// element's n pictures, or with skipFirst trunc((n - 2) x value / range) + 1.
void SetGaugeImage(CImElement* element, float value, float range, bool skipFirst, uint32_t flag);

// Texts first and second of the window's text list, sent as messages of kinds 5 and 6 (the text
// their name) through the window's command function; 6 when the list or a text is missing.
int32_t SendTextPair(CUIHostCanvas& window, const char* list, int32_t first, int32_t second);

// A name (31 characters at most) with its text (255 at most).
struct SNameTextEntry {
    char name[32] = {};
    char text[256] = {};
};
// Appends {name, text}, both cut to their fields; 9 without memory.
int32_t AddNameTextEntry(std::vector<SNameTextEntry>& table, const char* name, const char* text);

// Opens folder/name beside the program as a resource file: 0 with env, 13 when it is not a
// valid one (env null), or the resolver's error.
int32_t OpenAppResourceFile(const char* folder, const char* name, CResourceEnv** env);
// The file opened by the desktop's opener (started with its path as its one argument, never
// through a shell), the busy pointer shown meanwhile: 0, or 6 when it could not be started.
int32_t OpenWithShell(const char* path);

// The main window's title while a render runs: the title saved when rendering began, with the
// render's percent ("%s - %d%%", or "%s - %d%% (AntiAliasing)" in the anti-aliasing pass).
// Save keeps the window's title (255 characters at most); Restore puts it back.
void SaveRenderTitle();
bool RenderProgressTitle(bool antialiasing, int32_t percent);
void RestoreRenderTitle();
std::string RenderProgressTitleText(const char* saved, int32_t percent, bool antialiasing);

// The system colour dialog's hook: at WM_INITDIALOG the dialog is moved, not resized, to the
// centre of the screen; always 0.
uintptr_t CenterDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
