#pragma once
// CEditControl: the program's own edit control, a small window of the windowing layer that
// holds one paragraph of text with a selection and draws itself in the interface font: on one
// line, or wrapped at blanks over several lines. Typed characters replace the selection,
// Backspace and Delete remove, the arrow, Home and End keys move the caret (Up and Down between
// the lines of a wrapped field). Only the field holding the keys shows its caret. The dialogs'
// typed fields (CTextEdit) sit on it.
//
// Every call runs on the user-interface thread; a handle that is not an edit control is
// answered with nothing (empty text, no selection, false).

#include "platform/WinShim.h"

#include <cstdint>

class CEditControl {
public:
    static constexpr const char* kClassName = "EDIT";
    // Alignment of the text in the control.
    enum EAlign : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

    // Registers the window class once per process run; false when the name is taken by
    // another class.
    static bool Register();

    // A shown control at (x, y) in the desktop, of the given size, owned by owner and shown
    // inside it; 0 when it cannot be made. The pointer passes through it to the owner. A
    // multi-line control wraps its text at blanks and shows it from its top.
    static HWND Create(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, EAlign align,
                       bool multiline = false);
    static bool IsEditControl(HWND window);

    // The text; setting it leaves the caret at its start with nothing selected.
    static bool SetText(HWND window, const char* text);
    static uint32_t TextLength(HWND window);
    // Copies at most size - 1 characters and a terminating zero; answers the characters copied.
    static uint32_t GetText(HWND window, char* buffer, uint32_t size);

    // Selects [start, end): positions past the text mean its end, a negative end the end as
    // well, and a negative start drops the selection, leaving the caret where it is. A start
    // after the end selects the same range with the caret at the start.
    static bool SetSelection(HWND window, int32_t start, int32_t end);
    // The selected range, start <= end; both the caret when nothing is selected.
    static bool GetSelection(HWND window, int32_t& start, int32_t& end);
    static int32_t Caret(HWND window);

    // A procedure that sees the control's key messages and double clicks first, with the data it
    // was set with; with handled set its answer stands and the control does not see the message.
    using TMessageHook = LRESULT (*)(void* data, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     bool& handled);
    static bool SetMessageHook(HWND window, TMessageHook hook, void* data);
    // The control's own handling of a message, past its hook: non-zero when a key changed the
    // text or the selection.
    static LRESULT OwnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A disabled control takes no keys.
    static bool Enable(HWND window, bool on);

    // Paints the control at once when part of it waits to be painted.
    static void Update(HWND window);
    // How often the control has painted itself.
    static uint32_t PaintCount(HWND window);

    // The control's window procedure.
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
