/*
 * Implements a text field as a window class of its own, with one line or several. Each window's
 * text, selection and options live in a map keyed by its handle; the entry is made on WM_NCCREATE
 * and erased on WM_NCDESTROY, and the static methods look it up on each call, so a foreign handle
 * has no effect. Keys pass through Proc, where a hook may take them, to OwnProc, which edits the
 * state and invalidates the window. The picture is rebuilt whole from the state on WM_PAINT.
 */
#include "quarn/controls/EditControl.h"

#include "platform/GuiFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// anchor and caret are offsets into text from 0 to its length, and either may be the larger. Code
// that shortens the text must move both.
struct SEditState {
    std::string text;
    int32_t anchor = 0; // the fixed end of the selection
    int32_t caret = 0;  // the moving end
    CEditControl::EAlign align = CEditControl::kAlignLeft;
    bool multiline = false;
    uint32_t paints = 0;
    bool enabled = true;
    CEditControl::TMessageHook hook = nullptr;
    void* hookData = nullptr;
    uint32_t limit = 0; // most characters typed in; 0 for no limit
};

std::unordered_map<HWND, SEditState>& States()
{
    // New entries leave pointers to the existing ones valid, so a pointer from Find holds until
    // its own window's entry is erased.
    static std::unordered_map<HWND, SEditState> states;
    return states;
}

SEditState* Find(HWND window)
{
    auto it = States().find(window);
    return it == States().end() ? nullptr : &it->second;
}

// What a field is made with.
struct SEditCreation {
    CEditControl::EAlign align;
    bool multiline;
};

int32_t EditControlLength(const SEditState& s) { return int32_t(s.text.size()); }

// No erasing is asked for, because Paint fills the whole area itself.
void Changed(HWND window) { platform::InvalidateRect(window, nullptr, false); }

// Replaces the selection by the characters, the caret after them.
void ReplaceSelection(SEditState& s, const char* chars, size_t n)
{
    // An empty selection inserts and n = 0 deletes. In "hello" with anchor 4 and caret 1, the
    // character a gives "hao" with both ends at 2.
    const int32_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
    s.text.replace(size_t(from), size_t(to - from), chars, n);
    s.anchor = s.caret = from + int32_t(n);
}

constexpr uint32_t kBackground = 0xFFFFFFFFu, kText = 0xFF000000u, kBorder = 0xFF808080u,
                   kSelection = 0xFF3060C0u, kSelectedText = 0xFFFFFFFFu;

// One drawn line of a field: the characters [start, end) of its text.
struct SEditLine {
    int32_t start = 0;
    int32_t end = 0;
};

int32_t EditControlWidth(const std::string& text, int32_t from, int32_t to)
{
    return platform::GuiTextWidth(text.substr(size_t(from), size_t(to - from)).c_str());
}

// The lines a field shows in `inner` pixels: one for a one-line field; a field of several lines
// breaks after the last blank that fits, or inside a word longer than the line.
std::vector<SEditLine> EditControlLines(const SEditState& s, int32_t inner)
{
    const int32_t length = EditControlLength(s);
    if (!s.multiline)
        return {SEditLine{0, length}};
    std::vector<SEditLine> lines;
    int32_t start = 0;
    while (start < length) {
        // The first character is taken whether it fits or not, so each line advances and the loop
        // ends even when inner is 0.
        int32_t end = start + 1, lastBreak = -1;
        while (end < length && EditControlWidth(s.text, start, end + 1) <= inner) {
            if (s.text[size_t(end)] == ' ')
                lastBreak = end + 1;
            ++end;
        }
        // Steps back only when the cut falls inside a word. With characters one pixel wide and
        // inner 5, "ab cdef" stops before e, steps back to 3 and gives the lines [0, 3) and [3,
        // 7).
        if (end < length && lastBreak > start && s.text[size_t(end)] != ' ')
            end = lastBreak;
        // Blanks at a break stay on the line they end.
        while (end < length && s.text[size_t(end)] == ' ')
            ++end;
        lines.push_back(SEditLine{start, end});
        start = end;
    }
    // Empty text still has one line, which gives the caret a place.
    if (lines.empty())
        lines.push_back(SEditLine{length, length});
    return lines;
}

// The line that shows a position: at a break, the line that starts there.
size_t EditControlLineOf(const std::vector<SEditLine>& lines, int32_t position)
{
    // With the lines [0, 3) and [3, 7), position 3 is on the second line; position 7 lies past
    // both ends and falls to the last line.
    for (size_t i = 0; i < lines.size(); ++i)
        if (position < lines[i].end || i + 1 == lines.size())
            return i;
    return 0;
}

int32_t EditControlInner(HWND window)
{
    const RECT r = platform::GetWindowRect(window);
    // Takes off the same 4 pixels as Paint; otherwise Up and Down would follow other line breaks
    // than those drawn.
    return std::max(int32_t(r.right - r.left) - 4, 0);
}

void Paint(HWND window, SEditState& s)
{
    ++s.paints;
    const RECT r = platform::GetWindowRect(window);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Done before the size check, so that a window without area does not stay due for painting.
    platform::ValidateRect(window, nullptr);
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), kBackground);
    auto put = [&](int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            pixels[size_t(y) * size_t(w) + size_t(x)] = c;
    };
    for (int32_t x = 0; x < w; ++x)
        put(x, 0, kBorder), put(x, h - 1, kBorder);
    for (int32_t y = 0; y < h; ++y)
        put(0, y, kBorder), put(w - 1, y, kBorder);

    // The field draws in the interface font; positions come from the widths of the text's prefixes.
    const int32_t inner = std::max(w - 4, 0);
    const int32_t lineHeight = platform::GuiFontHeight();
    const std::vector<SEditLine> lines = EditControlLines(s, inner);
    const size_t caretLine = EditControlLineOf(lines, s.caret);
    // A one-line field centres its line; one of several lines starts at its top and scrolls
    // so that the caret's line shows.
    const int32_t shown = std::max(1, (h - 4) / std::max(lineHeight, 1));
    const size_t first = s.multiline && caretLine + 1 > size_t(shown) ? caretLine + 1 - size_t(shown) : 0;
    const int32_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
    // Only the field that holds the keys shows its caret.
    const bool focused = platform::GetFocus() == window;
    for (size_t i = first; i < lines.size(); ++i) {
        const SEditLine& line = lines[i];
        const int32_t y0 = s.multiline ? 2 + int32_t(i - first) * lineHeight : (h - lineHeight) / 2;
        if (y0 >= h)
            break;
        const auto prefixWidth = [&](int32_t n) { return EditControlWidth(s.text, line.start, n); };
        const int32_t textWidth = prefixWidth(line.end);
        int32_t x0 = 2;
        // Alignment applies only to a line that fits. A wider one starts at the left, except the
        // caret's: with 130 pixels before the caret and inner 100, x0 becomes -29 and the caret is
        // drawn at 100.
        if (textWidth <= inner) {
            if (s.align == CEditControl::kAlignCentre)
                x0 += (inner - textWidth) / 2;
            else if (s.align == CEditControl::kAlignRight)
                x0 += inner - textWidth;
        } else if (i == caretLine) {
            // Scrolled so that the caret stays in view.
            x0 -= std::max(0, prefixWidth(s.caret) - inner + 1);
        }
        // The selection is cut to this line; where it does not touch the line both ends meet and
        // nothing is filled.
        const int32_t lineFrom = std::clamp(from, line.start, line.end), lineTo = std::clamp(to, line.start, line.end);
        const int32_t selectionLeft = x0 + prefixWidth(lineFrom), selectionRight = x0 + prefixWidth(lineTo);
        for (int32_t y = 0; y < lineHeight; ++y)
            for (int32_t x = selectionLeft; x < selectionRight; ++x)
                put(x, y0 + y, kSelection);
        const auto drawPart = [&](int32_t a, int32_t b, int32_t x, uint32_t colour) {
            if (b > a)
                platform::GuiTextToPixels(pixels.data(), w, h, x, y0, s.text.substr(size_t(a), size_t(b - a)).c_str(),
                                          colour);
        };
        drawPart(line.start, lineFrom, x0, kText);
        drawPart(lineFrom, lineTo, selectionLeft, kSelectedText);
        drawPart(lineTo, line.end, selectionRight, kText);
        if (focused && from == to && i == caretLine)
            for (int32_t y = 0; y < lineHeight; ++y)
                put(x0 + prefixWidth(s.caret) - 1, y0 + y, kText);
    }
    platform::PresentPixels(window, pixels.data(), w, h);
}

// The position on the line above (step -1) or below (+1) the caret nearest its place; the
// caret itself on the first or last line.
int32_t EditControlLineStep(const SEditState& s, int32_t inner, int step)
{
    const std::vector<SEditLine> lines = EditControlLines(s, inner);
    const size_t at = EditControlLineOf(lines, s.caret);
    // Up on the first line goes to the start of the text, and Down on the last line to its end.
    if ((step < 0 && at == 0) || (step > 0 && at + 1 >= lines.size()))
        return step < 0 ? 0 : EditControlLength(s);
    const int32_t x = EditControlWidth(s.text, lines[at].start, s.caret);
    // For step -1 the unsigned sum wraps round to at - 1.
    const SEditLine& to = lines[at + size_t(step)];
    int32_t best = to.start;
    for (int32_t p = to.start; p <= to.end; ++p) {
        if (p == to.end && p < EditControlLength(s) && to.end > to.start)
            break; // the break belongs to the next line
        // On a tie the later position wins.
        if (std::abs(EditControlWidth(s.text, to.start, p) - x) <= std::abs(EditControlWidth(s.text, to.start, best) - x))
            best = p;
    }
    return best;
}

// Answers whether the key changed the text or the selection.
bool Key(SEditState& s, UINT key, int32_t inner)
{
    const bool shift = platform::IsKeyDown(VK_SHIFT);
    const int32_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
    int32_t caret = s.caret;
    switch (key) {
    case VK_LEFT:
        // Without Shift the key only drops the selection to the end on its side: with 2 to 5
        // selected, Left goes to 2 and Right to 5.
        caret = !shift && from != to ? from : std::max(0, s.caret - 1);
        break;
    case VK_RIGHT:
        caret = !shift && from != to ? to : std::min(EditControlLength(s), s.caret + 1);
        break;
    case VK_UP:
    case VK_DOWN:
        if (!s.multiline)
            return false;
        caret = EditControlLineStep(s, inner, key == VK_UP ? -1 : 1);
        break;
    case VK_HOME:
        caret = 0;
        break;
    case VK_END:
        caret = EditControlLength(s);
        break;
    case VK_DELETE:
        if (from == to) {
            if (to >= EditControlLength(s))
                return false;
            // Selects the next character, so that the replacement below removes it as it would a
            // selection.
            s.anchor = from, s.caret = to + 1;
        }
        ReplaceSelection(s, "", 0);
        return true;
    default:
        return false;
    }
    // Compared before the state changes. Dropping a selection counts even if the caret stays:
    // anchor 2, caret 5 and Right leave the caret at 5, yet the field needs a repaint.
    const bool moved = caret != s.caret || (!shift && s.anchor != caret);
    s.caret = caret;
    if (!shift)
        s.anchor = caret;
    return moved;
}

bool Character(SEditState& s, uint32_t c)
{
    if (c == VK_BACK) {
        // Without a selection Backspace first selects the character before the caret; at the start
        // there is none and nothing changes.
        if (s.anchor == s.caret) {
            if (s.caret == 0)
                return false;
            --s.anchor;
        }
        ReplaceSelection(s, "", 0);
        return true;
    }
    // One line of printable single-byte characters.
    if (c < 0x20 || c == 0x7F || c > 0xFF)
        return false;
    // Typing over a selection is let through at the limit, since it removes at least one character
    // for the one it adds. SetText is not held to the limit.
    if (s.limit && s.anchor == s.caret && s.text.size() >= s.limit)
        return false;
    const char ch = char(c);
    ReplaceSelection(s, &ch, 1);
    return true;
}

} // namespace

bool CEditControl::Register()
{
    if (platform::IsClassRegistered(kClassName))
        return true;
    return platform::RegisterClass(kClassName, &Proc);
}

HWND CEditControl::Create(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, EAlign align,
                          bool multiline)
{
    if (!Register())
        return 0;
    // A local is enough, because WM_NCCREATE copies the values before CreateWindow returns.
    SEditCreation made{align, multiline};
    return platform::CreateWindow(0, kClassName, "", WS_CHILD | WS_VISIBLE, x, y, width, height, owner, 0, &made);
}

bool CEditControl::IsEditControl(HWND window) { return Find(window) != nullptr; }

bool CEditControl::SetText(HWND window, const char* text)
{
    SEditState* s = Find(window);
    if (!s)
        return false;
    // A null text empties the field. Both ends go to the start, since the old offsets could lie
    // beyond the new text.
    s->text = text ? text : "";
    s->anchor = s->caret = 0;
    Changed(window);
    return true;
}

uint32_t CEditControl::TextLength(HWND window)
{
    const SEditState* s = Find(window);
    return s ? uint32_t(s->text.size()) : 0;
}

uint32_t CEditControl::GetText(HWND window, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    const SEditState* s = Find(window);
    // One byte is kept for the closing zero: "hello" into 4 bytes gives "hel" and the answer 3. A
    // foreign window gives an empty string.
    const uint32_t n = s ? uint32_t(std::min<size_t>(s->text.size(), size - 1)) : 0;
    if (n)
        std::memcpy(buffer, s->text.data(), n);
    buffer[n] = '\0';
    return n;
}

bool CEditControl::SetSelection(HWND window, int32_t start, int32_t end)
{
    SEditState* s = Find(window);
    if (!s)
        return false;
    // A negative start drops the selection and leaves the caret. A negative end means the end of
    // the text, so 0 and -1 select everything; a start above end puts the caret before the anchor.
    if (start < 0) {
        s->anchor = s->caret;
    } else {
        const int32_t n = EditControlLength(*s);
        s->anchor = std::min(start, n);
        s->caret = end < 0 ? n : std::min(end, n);
    }
    Changed(window);
    return true;
}

bool CEditControl::GetSelection(HWND window, int32_t& start, int32_t& end)
{
    const SEditState* s = Find(window);
    if (!s) {
        start = end = 0;
        return false;
    }
    start = std::min(s->anchor, s->caret);
    end = std::max(s->anchor, s->caret);
    return true;
}

int32_t CEditControl::Caret(HWND window)
{
    const SEditState* s = Find(window);
    return s ? s->caret : 0;
}

void CEditControl::Update(HWND window)
{
    RECT area;
    bool erase = false;
    // Paints at once when an area is waiting, instead of leaving it to the message loop.
    if (Find(window) && platform::GetUpdateRect(window, area, erase))
        platform::SendMessage(window, WM_PAINT, 0, 0);
}

uint32_t CEditControl::PaintCount(HWND window)
{
    const SEditState* s = Find(window);
    return s ? s->paints : 0;
}

bool CEditControl::SetMessageHook(HWND window, TMessageHook hook, void* data)
{
    SEditState* s = Find(window);
    if (!s)
        return false;
    // data is only kept and handed back, so it must stay valid while the hook is set; a null hook
    // ends the calls.
    s->hook = hook;
    s->hookData = data;
    return true;
}

bool CEditControl::Enable(HWND window, bool on)
{
    SEditState* s = Find(window);
    if (!s)
        return false;
    // Stops only typed characters and editing keys; the hook still receives them, and SetText and
    // SetSelection still work.
    s->enabled = on;
    return true;
}

LRESULT CEditControl::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The hook sees these messages before the field does. s is not used after the call and OwnProc
    // looks the state up again, so nothing here relies on the entry outliving the hook.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR || message == WM_LBUTTONDBLCLK) {
        const SEditState* s = Find(window);
        if (s && s->hook) {
            bool handled = false;
            const LRESULT answer = s->hook(s->hookData, window, message, wParam, lParam, handled);
            if (handled)
                return answer;
        }
    }
    return OwnProc(window, message, wParam, lParam);
}

LRESULT CEditControl::OwnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        SEditState state;
        if (cs && cs->lpCreateParams) {
            const auto* made = static_cast<const SEditCreation*>(cs->lpCreateParams);
            state.align = made->align;
            state.multiline = made->multiline;
        }
        // Stored before the answer 1, which lets the creation go on, so that the messages after it
        // find the state.
        States()[window] = std::move(state);
        return 1;
    }
    case WM_NCDESTROY:
        States().erase(window);
        return 0;
    case WM_GETDLGCODE:
        return 4;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The caret comes and goes with the keys.
        if (Find(window))
            Changed(window);
        return 0;
    case WM_NCHITTEST:
        // Clicks go to the dialog's element under the field, which gives the field the focus.
        return LRESULT(HTTRANSPARENT);
    case WM_PAINT:
        if (SEditState* s = Find(window)) {
            Paint(window, *s);
            return 0;
        }
        break;
    // The messages through which a window that knows only the class name talks to the field.
    case WM_SETTEXT:
        return SetText(window, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case WM_GETTEXT:
        return LRESULT(GetText(window, reinterpret_cast<char*>(lParam), uint32_t(wParam)));
    case WM_GETTEXTLENGTH:
        return LRESULT(TextLength(window));
    case WM_SETFONT:
        // One interface font for every field.
        return 0;
    case EM_GETSEL: {
        int32_t start = 0, end = 0;
        GetSelection(window, start, end);
        if (wParam)
            *reinterpret_cast<int32_t*>(wParam) = start;
        if (lParam)
            *reinterpret_cast<int32_t*>(lParam) = end;
        // Each end gets 16 bits: a selection from 2 to 5 answers 0x00050002. Positions above 65535
        // come whole only through the two pointers, either of which may be null.
        return LRESULT((uint32_t(start) & 0xFFFF) | ((uint32_t(end) & 0xFFFF) << 16));
    }
    case EM_SETSEL:
        return SetSelection(window, int32_t(wParam), int32_t(lParam)) ? 1 : 0;
    case EM_LIMITTEXT:
        // Only later typing is checked against it: longer text already in the field stays, and 0
        // lifts the limit.
        if (SEditState* s = Find(window))
            s->limit = uint32_t(wParam);
        return 0;
    case WM_KEYDOWN:
        if (SEditState* s = Find(window)) {
            // A key that changes nothing answers 0 and causes no repaint.
            if (!s->enabled || !Key(*s, UINT(wParam), EditControlInner(window)))
                return 0;
            Changed(window);
            return 1;
        }
        break;
    case WM_CHAR:
        if (SEditState* s = Find(window)) {
            if (!s->enabled || !Character(*s, uint32_t(wParam)))
                return 0;
            Changed(window);
            return 1;
        }
        break;
    default:
        break;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}
