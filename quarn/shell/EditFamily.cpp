/*
 * Runs the modal dialog that names and recolours a document's families and assigns one of them to
 * the selected objects. Opening copies the document's table into a working copy; chiclet clicks,
 * typing and the picker's colour drag reach DispatchUIMessage as notifications, and names and
 * colours change that copy alone. OK writes the copy back to the document and then assigns the
 * current family to the selection, while cancel just closes. The current family is not stored as a
 * number: it is the position of the shared current chiclet among the dialog's chiclets. A button
 * held down since opening takes a shorter path, which assigns on release and leaves the table
 * unwritten.
 */
#include "quarn/shell/EditFamily.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/Beep.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/ColourPickerDrag.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/Quarn3dDocument.h"

namespace {

constexpr int32_t kEditFamilyHandled = 26;
constexpr int32_t kEditFamilyColourKind = 4;
// A group member with this attribute bit keeps its own family.
constexpr uint32_t kEditFamilyOwnFamily = C3dObject::kHidden;
// The dialog opens beside the pointer.
constexpr int32_t kEditFamilyOffsetX = 15, kEditFamilyOffsetY = 5;
// Ticks waited after opening before a held button makes the dialog spring-loaded.
constexpr uint32_t kEditFamilySpringTicks = 10;
constexpr uint32_t kEditFamilyRed = 0xFFFF0000u, kEditFamilyBlack = 0xFF000000u;

// The built-in colours, 0x00RRGGBB by entry.
constexpr uint32_t kEditFamilyColours[SFamilyTable::kEntries] = {
    0x555555, 0x1FFDF4, 0xD91FFF, 0xFCEF07, 0xFCFCFC, 0xDCA2D0, 0xA7AADE, 0x9CDACF, 0xCAD084,
    0xD5BB90, 0xA63DA1, 0x4647B5, 0x3EA795, 0x5FB94A, 0xA7733E, 0xFE1779, 0x000BF4, 0x004F86,
    0x4CFF27, 0xFC8807, 0x7E0039, 0x000866, 0x006653, 0x035E00, 0x361500};

// The chiclet that is current, shared by the editor's procedures.
CImElement* sEditFamilyCurrent = nullptr;

// The index of a chiclet name ("family 0" .. "family 24"), -1 for any other name.
int32_t EditFamilyChicletIndex(const char* name)
{
    // The null test sits in the loop condition, so a null name falls through to -1. The match is
    // exact: "family 3" gives 3, "family 03" gives -1.
    for (int32_t i = 0; name && i < CEditFamily::kFamilies; ++i) {
        char wanted[16];
        std::snprintf(wanted, sizeof wanted, "family %ld", long(i));
        if (std::strcmp(name, wanted) == 0)
            return i;
    }
    return -1;
}

constexpr uint32_t kEditFamilyReturn = 13, kEditFamilyEscape = 27;

// The static element procedures receive just an element, so the dialog is found through the canvas
// of the element's root. Null when the element is null or its root belongs to another kind of
// canvas.
CEditFamily* EditFamilyOf(const CElement* element)
{
    auto* root = element ? dynamic_cast<CUIHostElement*>(element->Root()) : nullptr;
    return root ? dynamic_cast<CEditFamily*>(root->UIHoCanvas()) : nullptr;
}

// The message lives on the stack for the length of the Notification call. The value travels in the
// second parameter, where DispatchUIMessage reads a picked colour.
void EditFamilyNotify(CElement* element, int32_t kind, uint32_t flags, int32_t value)
{
    CUIMessage message(CUIMessage::EUIMsgType(kind), element, CUIMessage::kMsgLocal);
    message.SetAllFlags(flags);
    message.SetPar2(value);
    element->Notification(message, element);
}

// The picker's colour drag: its kind-4 message at the release names "color picker" and carries
// the colour (0x00RRGGBB).
class CEditFamilyPickHost : public CColourPickerHost {
public:
    explicit CEditFamilyPickHost(CElement* element) : element_(element) {}
    CiRect ElementDesktopRect() const override { return element_->LocalToFulcrumDesktop(element_->LocalLocation()); }
    bool TrackPointer(C2iVector& desktop) override { return EditDialogTrackPointer(desktop); }
    void Notify(int32_t kind, uint32_t colour) override
    {
        // Other kinds of the drag are dropped here. The mask removes the alpha byte, so 0xFF1FFDF4
        // is sent as 0x001FFDF4.
        if (kind == kEditFamilyColourKind)
            EditFamilyNotify(element_, kind, CUIMessage::kMsgLocal, int32_t(colour & 0x00FFFFFFu));
    }

private:
    // Not owned; the host is a local of ColorPickerButton and lasts for one drag.
    CElement* element_;
};

} // namespace

// Starts from the built-in texts and replaces them with the resource's list when that loads, is
// not wide and has both entries: the first family's name, then the format for the others. A null
// env keeps the built-in texts.
void FillDefaultFamilyTable(SFamilyTable& table, CResourceEnv* env)
{
    constexpr const char* kFirst = "Default family";
    constexpr const char* kFormat = "Family %ld";
    std::string first = kFirst, format = kFormat;
    if (env) {
        CIxText list(*env, "family names", 0);
        if (list.Result() == kNoErr && list.IsValid()) {
            CIxTxHolder holder(&list, true);
            // The list's text is read while the holder exists and copied into the strings, which
            // are used after the holder is gone.
            if (holder.Result() == kNoErr && !list.IsWide() && list.Entries() >= 2) {
                first = list.Text(0);
                // A translated format must take the number as the built-in one does.
                if (IxFormatMatches(kFormat, list.Text(1)))
                    format = list.Text(1);
            }
        }
    }
    for (uint32_t i = 0; i < SFamilyTable::kEntries; ++i) {
        SFamilyEntry& entry = table.entries[i];
        char name[sizeof entry.name];
        // Numbers in names count from one while entries count from zero: entry 1 becomes "Family
        // 2" and entry 24 "Family 25". Entry 0 has a name without a number.
        if (i == 0)
            std::snprintf(name, sizeof name, "%s", first.c_str());
        else
            std::snprintf(name, sizeof name, format.c_str(), long(i + 1));
        CIntlSupport::CharMacToWin(entry.name, sizeof entry.name, name);
        entry.colour = kEditFamilyColours[i];
    }
}

void CopyFamilyTable(SFamilyTable& document, const SFamilyTable& source)
{
    document = source;
}

// The own-family bit is tested on members, not on the object passed in, so a hidden object given
// directly still takes the family. A member that keeps its own family is skipped together with
// everything below it.
void SetObjectFamily(C3dObject* object, int32_t family)
{
    if (!object || !object->IsValid())
        return;
    object->SetFamily(family);
    // Children are followed for groups alone; another object's children keep their families.
    if (object->TypeCode() != FourCC("grou"))
        return;
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        if (C3dObject* member = object->GetChild(i); member && !(member->AttributeFlags() & kEditFamilyOwnFamily))
            SetObjectFamily(member, family);
}

int32_t CreateEditFamily(CEditFamily*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

CEditFamily::CEditFamily(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
    // Filled first, because the shared pointer, the open document and the working copy below all
    // take their contents from it.
    FillDefaultFamilyTable(defaults_, env);
    // New documents start from the defaults; so does the one already open.
    CQuarn3dDocument::sDefaultFamilies = &defaults_;
    if (SFamilyTable* table = DocumentTable())
        CopyFamilyTable(*table, defaults_);
    editing_ = defaults_;
}

CEditFamily::~CEditFamily()
{
    fields_.DeleteFields();
    // The shared pointer leads into this dialog's own member, so it must not outlive it. The
    // comparison leaves the pointer alone when it has since been set to another table.
    if (CQuarn3dDocument::sDefaultFamilies == &defaults_)
        CQuarn3dDocument::sDefaultFamilies = nullptr;
    // The current chiclet is shared in the same way and is cleared if it is one of this dialog's.
    for (CImElement* chiclet : chiclets_)
        if (chiclet && chiclet == sEditFamilyCurrent)
            sEditFamilyCurrent = nullptr;
}

// Gives the live table inside the open document, not a copy: writing through it changes the
// document at once. Null without a document window, which callers must test.
SFamilyTable* CEditFamily::DocumentTable()
{
    CDocWindow* window = CDocWindow::sDocWindow;
    return window ? &window->Document().Families() : nullptr;
}

// Takes any number, so an object's family can be passed unchecked; one outside the range gives
// null.
CImElement* CEditFamily::Chiclet(int32_t index) const
{
    return index >= 0 && index < kFamilies ? chiclets_[index] : nullptr;
}

// Found by searching for the shared pointer, so it cannot disagree with it. The result is -1
// before the first load or when no chiclet is current.
int32_t CEditFamily::CurrentFamily() const
{
    for (int32_t i = 0; i < kFamilies; ++i)
        if (chiclets_[i] && chiclets_[i] == sEditFamilyCurrent)
            return i;
    return -1;
}

int32_t CEditFamily::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    // The layout has to be loaded before the lookups by name below can find its elements.
    if (int32_t err = SetupFromRes(*env, kLayout))
        return err;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &DefIxImButton, nullptr, &DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &DefIxImButton, nullptr, &DefIxImCancelKey)))
        return err;
    CElement* found = nullptr;
    if ((err = FindGetElementProcs("color picker", found, &CEditFamily::ColorPickerButton, nullptr, nullptr)))
        return err;
    picker_ = dynamic_cast<CImElement*>(found);
    if ((err = FindGetElementProcs("status text", found, &TextFieldClick, &TextFieldHover, nullptr)))
        return err;
    // One test covers two failures: a picker that is not an image element, and no status text
    // element.
    if (!picker_ || !found)
        return kErrNotFound;
    // The name field over "status text", in the dialog window's coordinates.
    const CiRect place = found->Translate(found->LocalLocation(), nullptr);
    const CTextEditCreation creation(place, DestWindow(), kNameLimit + 1, 0, false);
    if (CTextEditTable::AddEdit(nameField_, fields_, creation, false) != kNoErr || !nameField_)
        return kErrOutOfMemory;
    // Field and element are tied in both directions: NameKey receives the element as its user
    // data, and Open takes the current text element from the field.
    nameField_->SetUserData(found);
    nameField_->SetCallback(&CEditFamily::NameKey);
    nameField_->Enable(true);
    found->SetUserData3(reinterpret_cast<intptr_t>(nameField_));
    for (int32_t i = 0; i < kFamilies; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "family %ld", long(i));
        if ((err = FindGetElementProcs(name, found, &CEditFamily::ChicletButton, nullptr, nullptr)))
            return err;
        chiclets_[i] = dynamic_cast<CImElement*>(found);
        if (!chiclets_[i])
            return kErrNotFound;
        // Each chiclet paints a picture of its own: the layout's is shared by all 25.
        const CImage* shared = chiclets_[i]->Image();
        CImage* own = shared ? NewEditDialogPicture(int32_t(shared->UnitsPerRow()), int32_t(shared->TotalRows())) : nullptr;
        if (!own)
            return shared ? kErrOutOfMemory : kErrNotFound;
        chiclets_[i]->SetImAutoDestroy(true);
        // Until this call succeeds the new picture belongs to this function, so a failure deletes
        // it here. Afterwards the element owns it through the auto-destroy setting.
        if ((err = chiclets_[i]->SetImage(own, false, true, false, false, true))) {
            delete own;
            return err;
        }
        // The chiclet's user data carries its state: slot 0 the family index, slot 1 the colour
        // set by LoadChiclets, slot 2 the current mark kept by MakeCurrent. PaintChiclet draws
        // from slots 1 and 2, so they must be set before it is called.
        chiclets_[i]->SetUserData0(i);
    }
    LoadChiclets();
    return kNoErr;
}

// Redraws the whole picture from the chiclet's user data: a one-pixel frame, red for the current
// chiclet and black otherwise, around the family's colour.
void CEditFamily::PaintChiclet(CImElement* chiclet)
{
    CImage* image = chiclet ? chiclet->Image() : nullptr;
    if (!image)
        return;
    image->ResetActiveArea();
    CImNavigator pixels(image, nullptr, true, true);
    if (!pixels.IsValid())
        return;
    // Stored colours have no alpha, so it is set to opaque here: 0x00A63DA1 is painted as
    // 0xFFA63DA1.
    const uint32_t fill = 0xFF000000u | (uint32_t(chiclet->UserData1()) & 0x00FFFFFFu);
    const uint32_t frame = chiclet->UserData2() ? kEditFamilyRed : kEditFamilyBlack;
    const int32_t w = int32_t(image->UnitsPerRow()), h = int32_t(image->TotalRows());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *pixels.AtAbs(x, y) = CImVector(x == 0 || y == 0 || x == w - 1 || y == h - 1 ? frame : fill);
    chiclet->ImChanged(false, false, true);
}

// Brings chiclets and working copy back to the document's table, or to the defaults without a
// document. This is also what discards names and colours left over from a cancelled opening.
void CEditFamily::LoadChiclets()
{
    const SFamilyTable* table = DocumentTable();
    if (!table)
        table = &defaults_;
    CImElement* flagged = nullptr;
    for (int32_t i = 0; i < kFamilies; ++i) {
        CImElement* chiclet = chiclets_[i];
        if (!chiclet)
            continue;
        chiclet->SetUserData1(intptr_t(table->entries[i].colour & 0x00FFFFFFu));
        // The mark survives closing, so the family chosen last time is current again at the next
        // opening.
        if (chiclet->UserData2() && !flagged)
            flagged = chiclet;
        PaintChiclet(chiclet);
    }
    // At the first opening no chiclet is marked and the first becomes current while still framed
    // in black; Open's later MakeCurrent call marks and repaints it.
    sEditFamilyCurrent = flagged ? flagged : chiclets_[0];
    editing_ = *table;
}

// Keeps at most one chiclet marked: the old one loses its mark and is repainted before the pointer
// moves on. Passing the chiclet that is already current just marks and repaints it; null leaves
// none current.
void CEditFamily::MakeCurrent(CImElement* chiclet)
{
    if (sEditFamilyCurrent && sEditFamilyCurrent != chiclet) {
        sEditFamilyCurrent->SetUserData2(0);
        PaintChiclet(sEditFamilyCurrent);
    }
    if (chiclet) {
        chiclet->SetUserData2(1);
        PaintChiclet(chiclet);
    }
    sEditFamilyCurrent = chiclet;
}

// The picker shows the current family's colour, the field its name, selected.
void CEditFamily::ShowCurrent()
{
    const int32_t family = CurrentFamily();
    if (family < 0)
        return;
    // Read from the working copy, so changes not yet confirmed by OK are shown.
    const SFamilyEntry& entry = editing_.entries[family];
    if (picker_) {
        const CImVector colour(0xFF000000u | (entry.colour & 0x00FFFFFFu));
        picker_->SetFillColor(colour, false);
        if (CImage* image = picker_->Image()) {
            image->ResetActiveArea();
            image->SetIVs(colour.Get());
            picker_->ImChanged(false, false, true);
        }
    }
    if (nameField_) {
        char name[sizeof entry.name];
        // The precision bounds the read as well as the write, so an entry without a terminating
        // zero is not read past its end.
        std::snprintf(name, sizeof name, "%.*s", int(sizeof name - 1), entry.name);
        nameField_->SetText(name);
        MirrorFieldText(nameField_);
        nameField_->SelectAll(true);
    }
}

int32_t CEditFamily::Open()
{
    // Cleared at each opening, so that OK redraws the views only for colours changed in this
    // session.
    coloursChanged_ = 0;
    if (!IsSetup())
        if (const int32_t err = Setup())
            return err;
    // Beside the pointer, inside the work area.
    const C2iVector pointer = EditDialogPointer();
    const RECT area = platform::WorkArea();
    const RECT placed = platform::GetWindowRect(DestWindow());
    const int32_t w = placed.right - placed.left, h = placed.bottom - placed.top;
    // With the pointer at x 1900, a work area ending at 1920 and a dialog 300 wide, the wanted
    // 1915 becomes 1620. The left and top limits are applied last, so a dialog larger than the
    // work area keeps its upper left corner visible.
    int32_t x = std::min<int32_t>(pointer.x + kEditFamilyOffsetX, area.right - w);
    int32_t y = std::min<int32_t>(pointer.y + kEditFamilyOffsetY, area.bottom - h);
    x = std::max<int32_t>(x, area.left);
    y = std::max<int32_t>(y, area.top);
    platform::MoveWindow(DestWindow(), x, y, w, h);
    OpenEditDialogModal(*this);
    LoadChiclets();
    // The first selected object, in the document's object order, names the current family.
    if (CDocWindow* window = CDocWindow::sDocWindow) {
        C3dObjectSpoolTable& objects = window->Document().ObjectTable();
        for (uint32_t i = 0; i < objects.Used(); ++i) {
            auto* o = dynamic_cast<C3dObject*>(*objects[i]);
            if (!C3dObject::IsSelected(o))
                continue;
            // The search ends at the first selected object even if its family has no chiclet; the
            // choice made by LoadChiclets then stands.
            const int32_t family = o->GetFamily();
            if (CImElement* chiclet = Chiclet(family))
                MakeCurrent(chiclet);
            break;
        }
    }
    MakeCurrent(sEditFamilyCurrent);
    ShowCurrent();
    if (nameField_) {
        ClearFieldFocus(*this);
        nameField_->Show();
        nameField_->SetFocus(true);
        nameField_->SelectAll(true);
        currentTextElement = static_cast<CElement*>(nameField_->UserData());
    }
    ForceUpdate();
    // SpringLoaded closes the dialog itself, so on this path Open returns with the dialog already
    // gone.
    if (EditDialogHeldOpen(kEditFamilySpringTicks))
        return SpringLoaded();
    return kEditFamilyHandled;
}

// Shared by OK, cancel and the spring-loaded release; it writes nothing to the document. The
// current chiclet stays set, which lets callers assign the family after closing.
void CEditFamily::Close()
{
    if (nameField_) {
        nameField_->SetFocus(false);
        nameField_->Hide();
    }
    if (Modality() != 0)
        EndModal();
    Hide();
    if (CUICmFunction* function = UICmF()) {
        const CUIMessage layout(CUIMessage::kUIMsgNotify, "update palettes", nullptr, nullptr, CUIMessage::kMsgLocal);
        function->SendUIMessage(&layout);
    }
}

CImElement* CEditFamily::ChicletAt(const C2iVector& desktop) const
{
    for (CImElement* chiclet : chiclets_) {
        if (!chiclet)
            continue;
        const CiRect r = chiclet->LocalToFulcrumDesktop(chiclet->LocalLocation());
        // Right and bottom edges are excluded, so a point on the border between two adjoining
        // chiclets belongs to one of them.
        if (desktop.x >= r.left && desktop.x < r.right && desktop.y >= r.top && desktop.y < r.bottom)
            return chiclet;
    }
    return nullptr;
}

int32_t CEditFamily::SpringLoaded()
{
    CImElement* entered = nullptr;
    C2iVector p;
    while (EditDialogButtonHeld(p)) {
        CImElement* under = ChicletAt(p);
        // Acts once on entry rather than on each pass of the loop. Leaving for a gap resets the
        // remembered chiclet, so coming back to the same one counts as a new entry.
        if (under && under != entered) {
            MakeCurrent(under);
            ShowCurrent();
            ForceUpdate();
        }
        entered = under;
    }
    Close();
    // The current family is assigned even if the pointer was released outside the chiclets, in
    // which case it is the last one entered or the one set at opening.
    if (CurrentFamily() >= 0)
        return ApplyToSelection();
    return kEditFamilyHandled;
}

// Without a current family or a document window there is nothing to assign, and the message still
// counts as handled. Selected groups pass the family on to their members through SetObjectFamily.
int32_t CEditFamily::ApplyToSelection()
{
    const int32_t family = CurrentFamily();
    CDocWindow* window = CDocWindow::sDocWindow;
    if (family < 0 || !window)
        return kEditFamilyHandled;
    C3dObjectSpoolTable& objects = window->Document().ObjectTable();
    for (uint32_t i = 0; i < objects.Used(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(*objects[i]); C3dObject::IsSelected(o))
            SetObjectFamily(o, family);
    window->RefreshFamilyChiclet();
    // The window's own family chiclet shows the selection's family, so it is marked for redrawing
    // after the change.
    for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
        if (CElement* chiclet = window->Chiclet(i); chiclet && UINameIs(CDocWindow::kChicletNames[i], "family chiclet"))
            chiclet->Invalidated(true);
    return kEditFamilyHandled;
}

bool CEditFamily::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The text field lies over the canvas and is drawn after it, or the canvas would cover it.
    fields_.RedrawInRect(rect);
    return done;
}

int32_t CEditFamily::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const bool ours = message->GroupEqual(kLayout);
    const int32_t kind = int32_t(message->MsgType());
    // The opening request comes from outside the dialog's group while the dialog is hidden, so it
    // has to be handled before the visibility test below. An empty selection leaves it unhandled.
    if (!ours && kind == CUIMessage::kUIMsgNotify && message->NameEqual("family chiclet")) {
        CDocWindow* window = CDocWindow::sDocWindow;
        if (!window || window->Document().SelectionTable().Used() == 0)
            return 0;
        return Open();
    }
    if (!Visible())
        return 0;
    if (!ours)
        return CUIHostCanvas::DispatchUIMessage(message);
    const int32_t family = CurrentFamily();
    if (kind == CUIMessage::kUIMsgNotify && message->NameEqual("status text")) {
        // Each name notification copies the field into the working entry, so the name is already
        // there when OK arrives and nothing has to be collected from the field.
        if (family >= 0 && nameField_) {
            std::string text = nameField_->GetText();
            if (text.size() > kNameLimit) {
                // The caret stays at the end: with the text selected the next key typed would
                // replace the whole name.
                text.resize(kNameLimit);
                nameField_->SetText(text.c_str());
                nameField_->SetSelection(int32_t(kNameLimit), int32_t(kNameLimit));
                platform::MessageBeep(0);
            }
            std::snprintf(editing_.entries[family].name, sizeof editing_.entries[family].name, "%s", text.c_str());
        }
        return kEditFamilyHandled;
    }
    // ChicletButton has already moved the mark; what remains is to show the new family's colour
    // and name.
    if (kind == CUIMessage::kUIMsgNotify && EditFamilyChicletIndex(message->IDName()) >= 0) {
        ShowCurrent();
        return kEditFamilyHandled;
    }
    if (kind == CUIMessage::kUIMsgNotify && message->NameEqual("cancel")) {
        Close();
        return kEditFamilyHandled;
    }
    if (kind == CUIMessage::kUIMsgNotify && message->NameEqual("ok")) {
        // The whole table is replaced before the family is assigned and the views are redrawn, so
        // both work with the confirmed names and colours.
        if (SFamilyTable* table = DocumentTable())
            *table = editing_;
        Close();
        const int32_t result = ApplyToSelection();
        // A new colour can affect objects outside the selection, so the views are redrawn as a
        // whole. A changed name alone does not cause this.
        if (coloursChanged_)
            if (CDocWindow* window = CDocWindow::sDocWindow) {
                window->InvalidateViews(false, true);
                window->UpdateViews();
            }
        return result;
    }
    if (kind == kEditFamilyColourKind && message->NameEqual("color picker")) {
        if (family >= 0) {
            const uint32_t colour = uint32_t(message->Par2()) & 0x00FFFFFFu;
            // A family index of zero or more means the current chiclet is not null. The colour
            // goes to the chiclet for painting and to the working entry for OK; the document keeps
            // its old colour until then.
            sEditFamilyCurrent->SetUserData1(intptr_t(colour));
            PaintChiclet(sEditFamilyCurrent);
            editing_.entries[family].colour = colour;
            coloursChanged_ = 1;
            ShowCurrent();
        }
        return kEditFamilyHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CEditFamily::ChicletButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CEditFamily* dialog = EditFamilyOf(element);
    auto* chiclet = dynamic_cast<CImElement*>(element);
    if (!dialog || !chiclet)
        return 0;
    hit = element;
    // The mark must move before the notification is sent, because its handler shows whichever
    // family is current at that moment.
    dialog->MakeCurrent(chiclet);
    EditFamilyNotify(element, CUIMessage::kUIMsgNotify, CUIMessage::kMsgLocal, 0);
    return kEditFamilyHandled;
}

int32_t CEditFamily::ColorPickerButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    // The host on the stack links the drag to the element; the chosen colour comes back as a
    // notification, not through the return value.
    CEditFamilyPickHost host(element);
    return ColourPickerDrag(host, EditDialogPointer());
}

int32_t CEditFamily::NameKey(void* userData, LPARAM*, CPlatformData& event)
{
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = FieldOfElement(element);
    if (!field || !field->IsFocused())
        return 0;
    const uint32_t key = uint32_t(event.WParam());
    // Return and Escape do not edit the name, so no name notification is sent for them.
    if (key == kEditFamilyEscape || key == kEditFamilyReturn)
        return 0;
    if (key == VK_TAB) {
        // The only field keeps the focus and shows its text selected.
        field->SelectAll(true);
        return 0;
    }
    const char* text = field->GetTextFieldText();
    // The flag tells whether the field has text; the text itself is not sent, and
    // DispatchUIMessage reads it from the field.
    EditFamilyNotify(element, CUIMessage::kUIMsgNotify, text && text[0] ? 1u : 0u, 0);
    return 0;
}
