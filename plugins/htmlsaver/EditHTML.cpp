// The image-map export's page settings dialog and its edit-control fields.

#include "plugins/htmlsaver/EditHTML.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The canvas style of the plug-ins' dialogs: only the top bit set.
constexpr uint32_t kEditHtmlStyle = 0x80000000u;
// With its terminator, a text of this length exactly fills the 256-byte buffers of the fields and
// of the initial texts.
constexpr uint32_t kEditHtmlFieldLength = 255;
constexpr uint32_t kEditHtmlControlLength = 32000;
// The elements' own text buffers.
constexpr uint32_t kEditHtmlBuffer = 256;
constexpr char kEditHtmlEditClass[] = "EDIT";

// The dialog constructed last, not owned here: the constructor sets it and the destructor clears
// it. The knob click reaches its dialog through it.
CEditHTML* gEditHtmlCurrent = nullptr;
// The field whose element the pointer is over (or that last took the keys).
CElement* gEditHtmlCurrentField = nullptr;
// The edit class's own procedure, the same for every field.
WNDPROC gEditHtmlClassProc = nullptr;
// The pointer shape last set: a number, or a named resource.
int32_t gEditHtmlCursorNumber = -1;

enum : int32_t { kEditHtmlArrow = 0, kEditHtmlIBeam = 2 };

// The busy state and the reveal come before the comparison, so they take effect even when the
// shape does not change. The remembered number starts at -1, which matches neither shape, so the
// first call sets one.
void EditHtmlSetCursor(int32_t number, bool show)
{
    if (HostPointerBusy())
        HostSetPointerBusy(false);
    if (show)
        HostRevealPointer();
    if (number == gEditHtmlCursorNumber)
        return;
    gEditHtmlCursorNumber = number;
    CCursor::SetCursor(number, false);
}

// AddField_ stores the field's pointer in the element's third user value, so this cast holds only
// for elements that went through it. The value is not owned by the element.
htmlsaver::CTextEdit* EditHtmlFieldOf(const CElement* element)
{
    return element ? reinterpret_cast<htmlsaver::CTextEdit*>(element->UserData3()) : nullptr;
}

CEditHTML* EditHtmlDialogOf(const CElement* element)
{
    return element ? reinterpret_cast<CEditHTML*>(element->UserData0()) : nullptr;
}

// A click on a field's element: the field takes the keys.
int32_t EditHtmlFieldButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    htmlsaver::CTextEdit* field = EditHtmlFieldOf(element);
    CEditHTML* dialog = EditHtmlDialogOf(element);
    if (field && !field->HasKeyboard()) {
        // SetFocus(true) raises only this field's flag, so the others have to be cleared first.
        // MoveFocus looks for the flagged field and relies on there being at most one.
        if (dialog)
            dialog->Fields().ClearFocus();
        field->SetFocus(true);
        gEditHtmlCurrentField = element;
    }
    hit = element;
    return 0;
}

// The I-beam over the focused field, the arrow elsewhere.
int32_t EditHtmlFieldPointer(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    htmlsaver::CTextEdit* field = EditHtmlFieldOf(element);
    if (!field || !field->HasKeyboard())
        return 0;
    const CiRect r = element->Location();
    // The point is relative to the element, so only the size of its rectangle counts. Right and
    // bottom edges are outside: a width of 100 accepts x from 0 to 99.
    const bool inside = point.x >= 0 && point.x < r.Width() && point.y >= 0 && point.y < r.Height();
    if (!inside) {
        // Only the field recorded as current puts the arrow back. Otherwise a field the pointer is
        // not over could undo the I-beam that another one has just set.
        if (gEditHtmlCurrentField == element) {
            EditHtmlSetCursor(kEditHtmlArrow, false);
            gEditHtmlCurrentField = nullptr;
        }
        return 0;
    }
    hit = element;
    if (gEditHtmlCurrentField != element) {
        EditHtmlSetCursor(kEditHtmlIBeam, false);
        gEditHtmlCurrentField = element;
    }
    return kStatusHandled;
}

// Runs after the control has dealt with the key, called through ForwardKey, so GetText already
// sees the new text. Tab is the exception: it comes here first and changes no text.
int32_t EditHtmlFieldKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    htmlsaver::CTextEdit* field = EditHtmlFieldOf(element);
    if (!field || !field->HasKeyboard())
        return 0;
    const uint32_t key = uint32_t(event.Message0());
    // FieldProc_ sends these two to the dialog's window, so here they are left unclaimed and no
    // text is stored.
    if (key == VK_ESCAPE || key == VK_RETURN)
        return 0;
    CEditHTML* dialog = EditHtmlDialogOf(element);
    if (key == VK_TAB) {
        // Only the key-down moves the focus, so one press of Tab moves it by one field.
        if (event.Message() == WM_KEYDOWN && dialog) {
            dialog->MoveFocus(HostKeyHeld(EHostKey::kShift));
        }
        hit = element;
        return 0;
    }
    if (!field->FilterKey(key))
        hit = element;
    if (!dialog)
        return kErrOutOfMemory;
    // The whole text is copied on each key, not just the character, so deletions and replaced
    // selections reach the element the same way. The element's name selects the slot in the
    // dialog.
    dialog->StoreFieldText(element->Name(), field->GetText());
    return 0;
}

// The knobs hand their click to the current dialog, which drags them.
int32_t ForwardElementClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    // The press has to be stored before the command is delivered, because TrackSlider_ takes it as
    // the start of the drag.
    if (CEditHTML* dialog = CEditHTML::Current())
        dialog->SetKnobPress(element->LocalToFulcrumDesktop(point));
    CModalHostCanvas::DeliverCommand(element);
    return 0;
}

} // namespace

// ---- The fields ---------------------------------------------------------------------------------

namespace htmlsaver {

CTextEdit::CTextEdit(const CTextEditCreation& creation)
    : parent_(creation.parent), rect_(creation.rect), maxLength_(creation.maxLength)
{
    const POINT at = platform::ClientToScreen(parent_, POINT{rect_.left, rect_.top});
    CAppl* appl = CAppl::Appl();
    auto* platformAppl = dynamic_cast<CPlatform*>(appl);
    window_ = platform::CreateWindow(0, kEditHtmlEditClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                     at.x, at.y, rect_.Width(), rect_.Height(), parent_,
                                     platformAppl ? platformAppl->AppInstance() : 0, nullptr);
    // valid_ stays false here, and AddEdit deletes a field that is not valid.
    if (!window_)
        return;
    platform::SendMessage(window_, WM_SETFONT, 0, 1);
    const WNDPROC previous = platform::SetWindowProc(window_, &FieldProc_);
    // The class procedure is stored before the window's user data is set. A message arriving in
    // between finds no field in FieldProc_ and is passed straight to this procedure.
    if (!gEditHtmlClassProc)
        gEditHtmlClassProc = previous;
    platform::SetWindowUserData(window_, reinterpret_cast<intptr_t>(this));
    visible_ = valid_ = true;
}

CTextEdit::~CTextEdit()
{
    if (window_)
        platform::DestroyWindow(window_);
}

// Switching off only clears the flag; the keyboard stays with the window until another one takes
// it. Focused() therefore reports the flag, while HasKeyboard() asks the platform.
void CTextEdit::SetFocus(bool on)
{
    if (on && window_) {
        platform::SetActiveWindow(parent_);
        platform::SetFocus(window_);
    }
    focused_ = on;
}

void CTextEdit::SetSelection(int32_t start, int32_t end)
{
    if (window_)
        platform::SendMessage(window_, EM_SETSEL, WPARAM(start), LPARAM(end));
}

// The answer points into the field's own buffer and is overwritten by the next call. It is an
// empty string, never null, when there is no window or no text.
const char* CTextEdit::GetText()
{
    text_[0] = 0;
    if (window_ && platform::SendMessage(window_, WM_GETTEXTLENGTH, 0, 0) > 0)
        platform::SendMessage(window_, WM_GETTEXT, WPARAM(sizeof text_), reinterpret_cast<LPARAM>(text_));
    // WM_GETTEXT is given the full buffer size, terminator included. This keeps the last byte zero
    // whatever the control wrote.
    text_[sizeof text_ - 1] = 0;
    return text_;
}

void CTextEdit::SetText(const char* text)
{
    if (window_)
        platform::SendMessage(window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

// Works on the length before the character is inserted: with a limit of 255, a text of 254 still
// takes one more, and at 255 only the exceptions below get through.
bool CTextEdit::FilterKey(uint32_t character)
{
    // Command combinations are not text input, so the length limit does not apply to them.
    if (HostKeyHeld(EHostKey::kCommand))
        return false;
    if (character == VK_RETURN || character == VK_ESCAPE)
        return true;
    const LRESULT length = window_ ? platform::SendMessage(window_, WM_GETTEXTLENGTH, 0, 0) : 0;
    if (uint32_t(length) < maxLength_)
        return false;
    // Backspace has to pass in a full field, or its text could not be shortened.
    if (character == VK_BACK || character == VK_LEFT || character == VK_RIGHT)
        return false;
    int32_t start = 0, end = 0;
    if (window_)
        platform::SendMessage(window_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Typing over a selection replaces it.
    return start == end;
}

// Answers 0 when the field has no element yet, as between its creation and SetElement in
// AddField_, or when the element has no key procedure.
int32_t CTextEdit::ForwardKey(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!element_ || !element_->TKey())
        return 0;
    CPlatformData event(window_, message, wParam, lParam);
    // EditHtmlFieldKey reads the key from the first message value, so it must be filled in before
    // the call.
    event.SetMessage0(wParam);
    event.SetMessage1(wParam);
    CElement* hit = nullptr;
    return element_->TKey()(element_, hit, event);
}

// Stands in front of the edit class's procedure for each field's window. Keys that belong to the
// dialog are taken out here, the rest go to the class procedure first and then to the element, so
// that the element copies the finished text.
LRESULT CTextEdit::FieldProc_(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* field = reinterpret_cast<CTextEdit*>(platform::GetWindowUserData(window));
    if (!field)
        return platform::CallWindowProc(gEditHtmlClassProc, window, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        // Claims the keys that dialog handling would otherwise use for itself, Tab, Return and
        // Escape among them, so that they arrive below.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        // Kept from the class procedure: the element's key procedure moves the focus instead.
        if (wParam == VK_TAB) {
            field->ForwardKey(WM_KEYDOWN, wParam, lParam);
            return 1;
        }
        // The parent's answer is passed on, and the edit control never sees these keys.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return platform::SendMessage(field->parent_, WM_KEYDOWN, wParam, lParam);
        // The element is told only when the class procedure answers with a non-zero value.
        if (platform::CallWindowProc(gEditHtmlClassProc, window, message, wParam, lParam) != 0)
            field->ForwardKey(WM_KEYDOWN, wParam, lParam);
        return 0;
    case WM_CHAR: {
        // The key-down has already moved the focus for Tab, so its character is dropped here and
        // does not end up in the text. Refused characters stop here too, before the control can
        // insert them.
        if (wParam == VK_TAB || field->FilterKey(uint32_t(wParam)))
            return 1;
        const LRESULT answer = platform::CallWindowProc(gEditHtmlClassProc, window, message, wParam, lParam);
        if (answer != 0)
            field->ForwardKey(WM_CHAR, wParam, lParam);
        return answer;
    }
    default:
        return platform::CallWindowProc(gEditHtmlClassProc, window, message, wParam, lParam);
    }
}

CTextEditTable::~CTextEditTable()
{
    // The table holds plain pointers, so each field is deleted before the slots go. Deleting a
    // field also destroys its window.
    for (uint32_t i = 0; i < Used(); ++i)
        delete *(*this)[i];
    RemoveAll();
}

// Once the field is in the table, the table owns it and the caller only borrows the pointer. On
// failure the field is deleted here and the caller's pointer stays null.
int32_t CTextEditTable::AddEdit(const CTextEditCreation& creation, CTextEdit*& field)
{
    field = nullptr;
    auto* made = new (std::nothrow) CTextEdit(creation);
    if (!made)
        return kErrOutOfMemory;
    if (!made->IsValid() || !Grow(&made, 1)) {
        delete made;
        return kErrOutOfMemory;
    }
    field = made;
    return kNoErr;
}

bool CTextEditTable::RedrawInRect(const CiRect* rect)
{
    if (Used() == 0)
        return false;
    for (uint32_t i = 0; i < Used(); ++i) {
        CTextEdit* field = At(i);
        // Fields that merely lie outside the rectangle are skipped, and the answer is still true:
        // it tells whether the table has fields, not whether one was redrawn.
        if (!field || (rect && CiRect::Intersection(field->Rect(), *rect).Empty()))
            continue;
        if (field->Visible()) {
            platform::InvalidateRect(field->Window(), nullptr, false);
            // Painted at once rather than when the queue gets to it, so the field is drawn over
            // the layout before the call returns.
            platform::SendMessage(field->Window(), WM_PAINT, 0, 0);
        }
        // A redraw also selects the field's whole text, except in kKanji.
        if (CIntlSupport::language != CIntlSupport::kKanji)
            field->SetSelection(0, CTextEdit::kSelectAll);
    }
    return true;
}

void CTextEditTable::ClearFocus()
{
    for (uint32_t i = 0; i < Used(); ++i)
        if (CTextEdit* field = At(i))
            field->SetFocus(false);
}

} // namespace htmlsaver

// ---- The dialog ---------------------------------------------------------------------------------

CEditHTML::CEditHTML() : CModalHostCanvas(kEditHtmlStyle)
{
    shadowsEnabled_ = true;
    gEditHtmlCurrent = this;
    gEditHtmlCurrentField = nullptr;
}

CEditHTML::~CEditHTML()
{
    // Cleared only while it still points here: if a second dialog was constructed meanwhile,
    // destroying the first leaves the second one current.
    if (gEditHtmlCurrent == this)
        gEditHtmlCurrent = nullptr;
    gEditHtmlCurrentField = nullptr;
}

CEditHTML* CEditHTML::Current()
{
    return gEditHtmlCurrent;
}

bool CEditHTML::Repaint(const CiRect* area)
{
    // A hidden dialog has nothing to paint, which counts as success.
    if (!Visible())
        return true;
    const bool painted = CModalHostCanvas::Repaint(area);
    // The fields lie over the layout's elements, so they are drawn after the canvas; the other way
    // round the canvas would paint over them.
    fields_.RedrawInRect(area);
    return painted;
}

// Ties three objects together: the element gets pointers to the field and to this dialog, and the
// field gets its element. The mouse and key procedures depend on all of these links.
int32_t CEditHTML::AddField_(CElement* element)
{
    CiRect r = element->LocalToFulcrumDesktop(element->LocalLocation());
    const POINT origin = platform::ClientToScreen(DestWindow(), POINT{0, 0});
    // Turns desktop coordinates into the window's client coordinates. With the client origin at
    // (100, 80), an element at (140, 200) comes to (40, 120), and the next line raises its top
    // edge to 119.
    r.Offset(-origin.x, -origin.y);
    r.top -= 1;
    htmlsaver::CTextEdit* field = nullptr;
    if (fields_.AddEdit(htmlsaver::CTextEditCreation(DestWindow(), r, kEditHtmlControlLength), field) != kNoErr)
        return kErrOutOfMemory;
    element->SetUserData3(reinterpret_cast<intptr_t>(field));
    element->SetUserData0(reinterpret_cast<intptr_t>(this));
    field->SetElement(element);
    // Replaces the larger limit given at creation; from here on FilterKey stops at 255 characters.
    field->SetMaxLength(kEditHtmlFieldLength);
    return kNoErr;
}

// The order matters: the layout is set up first, then the fields are added in the order of
// kFieldNames. The rest of the class uses one index for names, elements and fields alike, so the
// table must keep this order. An error leaves the dialog half built, and CreateEditHTML then
// deletes it.
int32_t CEditHTML::BuildFromRes(CResourceEnv* env)
{
    if (const int32_t error = SetupWithOkAndCancel(env, kLayoutName))
        return error;
    CHoElement* root = HoElement();
    for (const char* name : kFieldNames) {
        CElement* element = nullptr;
        if (const int32_t error = FindInLayout(name, element))
            return error;
        element->SetButton(&EditHtmlFieldButton);
        element->SetPointer(&EditHtmlFieldPointer);
        element->SetKey(&EditHtmlFieldKey);
        if (AddField_(element) != kNoErr)
            return kErrOutOfMemory;
    }
    for (int i = 0; i < 5; ++i) {
        CElement* found = nullptr;
        const int32_t error = root ? root->FindByPathName(kFieldNames[i], found) : kErrNotFound;
        // A name found on an element that is not a text element gives null here and ends the build
        // as not found.
        elements_[i] = dynamic_cast<CTxElement*>(found);
        if (error)
            return error;
        if (!elements_[i])
            return kErrNotFound;
    }
    gEditHtmlCurrentField = elements_[kTitle];
    // The picture name is left out because PictureName() returns its text as it stands, without
    // comparing it to an initial one.
    for (int i : {kTitle, kBase, kEmail, kLink}) {
        const char* text = elements_[i]->TxString();
        // The copy is taken before the element's text is replaced below, as Edited_ compares with
        // it later. Longer texts are cut to 255 characters.
        std::snprintf(initial_[i], sizeof initial_[i], "%s", text ? text : "");
        char converted[256] = {};
        CIntlSupport::ConvertToSys(converted, int32_t(sizeof converted), initial_[i], CIntlSupport::kDefaultEncoding);
        elements_[i]->SetTxLocalString(converted, kEditHtmlBuffer, true, true, true, false, elements_[i]->TxStringEncoding());
    }
    for (int i = 0; i < 2; ++i) {
        CElement* found = nullptr;
        const int32_t error = root ? root->FindByPathName(i == 0 ? "pini1" : "pini2", found) : kErrNotFound;
        auto* knob = dynamic_cast<CImElement*>(found);
        if (error)
            return error;
        if (!knob)
            return kErrNotFound;
        // Without this procedure a press would not be recorded, and the drag would start from
        // wherever the pointer is by then.
        knob->SetButton(&ForwardElementClick);
        (i == 0 ? accuracyKnob_ : qualityKnob_) = knob;
    }
    accuracy_ = quality_ = 0.5f;
    return kNoErr;
}

// The table is kept by pointer, so it must outlive the dialog's use of it. RunDialog refuses to
// start until a non-null one has been set.
void CEditHTML::SetHost(const PluginHostTable* host)
{
    host_ = host;
    ready_ = host != nullptr;
}

// Changes only the elements: the edit controls keep their old text until LoadFieldTexts is called,
// and nothing is marked as edited.
void CEditHTML::SetLinkTexts(const char* base, const char* picture)
{
    for (auto [index, text] : {std::pair<int, const char*>{kBase, base}, {kPicture, picture}}) {
        if (!text || !elements_[index])
            continue;
        elements_[index]->SetTxLocalString(text, kEditHtmlBuffer, true, false, false, false,
                                            elements_[index]->TxStringEncoding());
        elements_[index]->TxChanged(true, true, true);
    }
}

// Copies from the elements to the controls, the opposite way to StoreFieldText. It belongs after
// BuildFromRes and SetLinkTexts, since it overwrites whatever the controls hold.
void CEditHTML::LoadFieldTexts()
{
    for (uint32_t i = 0; i < fields_.Count() && i < 5; ++i)
        if (htmlsaver::CTextEdit* field = fields_.At(i))
            field->SetText(elements_[i] ? elements_[i]->TxString() : "");
    fields_.RedrawInRect(nullptr);
}

void CEditHTML::ShowCentred(bool erase)
{
    ShowCentredFor(host_, erase);
    EditHtmlSetCursor(kEditHtmlArrow, true);
}

int32_t CEditHTML::RunDialog()
{
    if (!ready_)
        return kErrFailedCreation;
    ShowCentred(false);
    // The window is shown before the title field takes the keyboard, with its text selected so
    // that typing replaces it.
    if (htmlsaver::CTextEdit* title = fields_.At(kTitle)) {
        title->SetFocus(true);
        title->SetSelection(0, htmlsaver::CTextEdit::kSelectAll);
    }
    gEditHtmlCurrentField = elements_[kTitle];
    if (CAppl* appl = CAppl::Appl()) {
        appl->FlushQueue();
        appl->RunModal(true, true);
    }
    HideWithShadow();
    return kNoErr;
}

// Used for both OK and Cancel; what tells them apart is cancelled_, which ElementCommand sets
// beforehand.
int32_t CEditHTML::EndDialog()
{
    EndModalFor(host_);
    EditHtmlSetCursor(kEditHtmlArrow, true);
    return kNoErr;
}

const char* CEditHTML::Edited_(int index) const
{
    const CTxElement* element = elements_[index];
    const char* text = element ? element->TxString() : nullptr;
    // Both tests are needed. The flag keeps out texts changed by the program, such as a base
    // address from SetLinkTexts, and the comparison keeps out a text that was typed and then put
    // back. Null means the user changed nothing, whereas a field that was emptied gives an empty
    // string.
    if (!edited_[index] || !text || std::strcmp(text, initial_[index]) == 0)
        return nullptr;
    return text;
}

const char* CEditHTML::PictureName() const
{
    const char* text = elements_[kPicture] ? elements_[kPicture]->TxString() : nullptr;
    return text ? text : "";
}

int32_t CEditHTML::StoreFieldText(const char* name, const char* text)
{
    for (int i = 0; i < 5; ++i) {
        if (!name || std::strcmp(name, kFieldNames[i]) != 0 || !elements_[i])
            continue;
        elements_[i]->SetTxLocalString(text ? text : "", kEditHtmlBuffer, true, false, false, false,
                                       elements_[i]->TxStringEncoding());
        // The picture name has no edited state; PictureName() reads the element directly.
        if (i != kPicture)
            edited_[i] = true;
        return kNoErr;
    }
    return 1;
}

void CEditHTML::MoveFocus(bool backwards)
{
    const int32_t count = int32_t(fields_.Count());
    if (count == 0)
        return;
    // Works from the fields' flags, not from the platform's focus, so it still finds its place
    // when another window has the keyboard.
    int32_t focused = -1;
    for (int32_t i = 0; i < count; ++i)
        if (fields_.At(uint32_t(i))->Focused())
            focused = i;
    int32_t next = 0;
    // With no field flagged, as after a knob was used, Tab starts at the first field and Shift+Tab
    // at the last. Otherwise the order wraps: of five fields, 4 goes forward to 5 % 5 = 0, and 0
    // goes back to (0 + 4) % 5 = 4. Adding the count first keeps the remainder from being
    // negative.
    if (focused < 0)
        next = backwards ? count - 1 : 0;
    else
        next = backwards ? (focused + count - 1) % count : (focused + 1) % count;
    fields_.ClearFocus();
    htmlsaver::CTextEdit* field = fields_.At(uint32_t(next));
    field->SetFocus(true);
    field->SetSelection(0, htmlsaver::CTextEdit::kSelectAll);
    gEditHtmlCurrentField = field->Element();
}

// Follows the mouse until the button is released and writes the knob's position to the value as a
// fraction of its travel. Without a horizontal move the value stays as it was.
void CEditHTML::TrackSlider_(CImElement* knob, float& value)
{
    if (!knob || !HostPresent())
        return;
    CPointerHider hidden;
    const CiRect start = knob->Location();
    // From the press: a busy interface thread may handle it after the pointer moved on.
    const C2iVector pointer = knobPressSet_ ? knobPress_ : HostPointerLoc();
    // A stored press serves one drag only; left set, it would become the start of the next one.
    knobPressSet_ = false;
    const C2iVector centre = knob->LocalToFulcrumDesktop(C2iVector(start.Width() / 2, start.Height() / 2));
    // Where the knob was gripped, measured from its centre; used at the end to put the pointer
    // back on the same spot of the knob.
    const C2iVector offset(pointer.x - centre.x, pointer.y - centre.y);
    int32_t lastX = pointer.x;
    C2iVector at = pointer;
    const auto follow = [&] {
        if (at.x == lastX)
            return;
        const CiRect now = knob->Location();
        // Moves by the difference from the last position, so the knob does not jump to the pointer
        // when it was gripped off centre. The clamp keeps the value between 0 and 1: a left edge
        // of 124 gives (124 - 43) / 162 = 0.5.
        const int32_t left = std::clamp(now.left + (at.x - lastX), kKnobLeft, kKnobRight);
        lastX = at.x;
        knob->SetLocation(C2iVector(left, now.top), true);
        value = float(left - kKnobLeft) / float(kKnobRight - kKnobLeft);
    };
    while (HostTrackMouseDown(at))
        follow();
    // The moves taken in with the release (a busy loop takes several at once) count too.
    follow();
    const CiRect end = knob->Location();
    const C2iVector back = knob->LocalToFulcrumDesktop(C2iVector(end.Width() / 2, end.Height() / 2));
    // The knob may have stopped at an end of its travel or the pointer strayed up or down, so the
    // pointer is set back to where it gripped the knob.
    platform::SetCursorPos(POINT{back.x + offset.x, back.y + offset.y});
}

int32_t CEditHTML::ElementCommand(const char* name, [[maybe_unused]] const char* className,
                                  [[maybe_unused]] const char* group)
{
    if (!name)
        return 0;
    // Any named command takes the flag from the fields, even one that is not handled below.
    fields_.ClearFocus();
    if (std::strcmp(name, "pini1") == 0) {
        TrackSlider_(accuracyKnob_, accuracy_);
        return kStatusHandled;
    }
    if (std::strcmp(name, "pini2") == 0) {
        TrackSlider_(qualityKnob_, quality_);
        return kStatusHandled;
    }
    if (std::strcmp(name, "cancel") == 0) {
        // Set before the dialog ends, so that it is settled when the caller of RunDialog reads
        // Cancelled().
        cancelled_ = true;
        const int32_t error = EndDialog();
        return error ? error : kStatusHandled;
    }
    if (std::strcmp(name, "ok") == 0) {
        const int32_t error = EndDialog();
        return error ? error : kStatusHandled;
    }
    return 0;
}

// The caller owns the dialog. On a failed build, deleting it also frees the fields made so far and
// clears the current dialog.
CEditHTML* CreateEditHTML(CResourceEnv* env)
{
    if (!env || !env->IsValid())
        return nullptr;
    auto* dialog = new (std::nothrow) CEditHTML();
    if (!dialog)
        return nullptr;
    if (!dialog->IsValid() || dialog->BuildFromRes(env) != kNoErr) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}
