// The brush preset library's window: set-up from "brushpresets", the element procedures, the
// grid and category column drawn from the library's state, and the user's actions.

#include "quarn/files/RememberedFolders.h"
#include "quarn/terrainui/BrushPresets.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/material/3dCImage.h"
#include "quarn/mateditors/PictureFit.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/renderui/PreviewHeartbeats.h"
#include "quarn/controls/EditControl.h"

namespace {

namespace fs = std::filesystem;

constexpr char kBrushPresetsLayout[] = "brushpresets";
constexpr uint32_t kBrushPresetsFrame = 0xFFFFFFFFu;
const CImVector kBrushPresetsLineGrey(0xFF969696u);
const CImVector kBrushPresetsCurrentGrey(0xFF0A0A0Au);
// The edit fields hold what the description record keeps.
constexpr uint32_t kBrushPresetsNameChars = 63;
constexpr uint32_t kBrushPresetsTextChars = 456;
// The list file dialogs.
constexpr char kBrushPresetsFilter[] = "Brush Pattern List(*.vlp)\0*.vlp\0All Files(*.*)\0*.*\0";
constexpr char kBrushPresetsSaveTitle[] = "Save List";
constexpr char kBrushPresetsSaveName[] = "BrushPattern.vlp";
constexpr char kBrushPresetsOpenTitle[] = "Open List";

// The point counts from the element's own top left, so just the size of its rectangle matters. The
// right and bottom edges lie outside: an element 20 wide takes x from 0 to 19.
bool BrushPresetsInside(const CElement* element, const C2iVector& point)
{
    const CiRect r = element->Location();
    return point.x >= 0 && point.y >= 0 && point.x < r.Width() && point.y < r.Height();
}

// A missing element or image counts as frame 0, which BrushPresetsStepProc reads as the top of the
// range.
int32_t BrushPresetsFrameOf(const CImElement* image)
{
    return image && image->IxImage() ? int32_t(image->IxImage()->Index()) : 0;
}

void BrushPresetsShowFrame(CImElement* image, uint32_t frame, float opacity)
{
    if (!image)
        return;
    // The picture is set again only when the index change succeeds; the opacity is applied either
    // way, so a failed change still leaves the element at the wanted opacity.
    if (image->IxImage() && image->IxImage()->SetIndex(frame) == kNoErr)
        CUIHostCanvas::SetImage(image, frame, false);
    image->SetImOpacity(opacity, true);
}

// The message carries the element's own name, by which DispatchUIMessage picks the action. What
// xy0 means depends on the sender: for the scroll controls its y is the step, -1 or 1.
int32_t BrushPresetsSend(CElement* element, const C2iVector& xy0, const C2iVector& xy1)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, element->Name(), "", kBrushPresetsLayout, CUIMessage::kMsgLocal);
    message.SetXY0(xy0);
    message.SetXY1(xy1);
    return element->Notification(message, element);
}

// A category line sends "category" as its class, naming its text.
int32_t BrushPresetsCategoryProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* line = dynamic_cast<CTxElement*>(element);
    if (!line)
        return 0;
    hit = element;
    const char* text = line->TxString();
    // The line's text travels as the message's name, so the window needs no line index and selects
    // the category by name. A line without text sends an empty name.
    CUIMessage message(CUIMessage::kUIMsgNotify, text ? text : "", "category", kBrushPresetsLayout,
                       CUIMessage::kMsgLocal);
    message.SetXY1(point);
    return element->Notification(message, element);
}

// The scroll arrows: a press inside shows frame 1, then the arrow's vector goes to the window.
int32_t BrushPresetsArrowProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    if (BrushPresetsInside(element, point))
        BrushPresetsShowFrame(dynamic_cast<CImElement*>(element), 1, 1.0f);
    const char* name = element->Name();
    // "Down" is found in both "scrollDown" and "catscrollDown", so one procedure serves both
    // scrollers; any other name steps back. The step goes into x and y alike, and the window reads
    // y.
    const bool down = name && std::strstr(name, "Down") != nullptr;
    const int32_t v = down ? 1 : -1;
    return BrushPresetsSend(element, C2iVector(v, v), C2iVector(0, 0));
}

// The step scroller: frame 0 at the top of its range, 2 at the bottom, 1 between; its upper
// half steps back, its lower half on, except where the range ends.
int32_t BrushPresetsStepProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    // The frame drawn by PlaceScrollers_ doubles as the state here. With a height of 20 the middle
    // is 10: at y = 10 frame 0 steps on, while frames 1 and 2 step back. A press on the half that
    // has run out is swallowed without a message.
    const int32_t half = element->Location().Height() / 2;
    int32_t step = 0;
    switch (BrushPresetsFrameOf(dynamic_cast<CImElement*>(element))) {
    case 0:
        if (point.y < half)
            return kStatusHandled;
        step = 1;
        break;
    case 2:
        if (point.y > half)
            return kStatusHandled;
        step = -1;
        break;
    default: step = point.y > half ? 1 : -1; break;
    }
    return BrushPresetsSend(element, C2iVector(0, step), C2iVector(0, 0));
}

// The edit fields filter their own keys against their length and hand Return and Escape to
// the window, for "ok" and "cancel"; a key they took keeps a numeric field within its range.
int32_t BrushPresetsFieldKey(void* userData, LPARAM*, CPlatformData&)
{
    // The user data is the text element that SetupDialog gave the edit field; the field is looked
    // up from it. Returning 0 follows whether or not a field was found.
    if (CTextEdit* field = FieldOfElement(static_cast<CElement*>(userData)))
        field->ClampToRange();
    return 0;
}

// Gives an empty string for every failure: no resources, an unreadable list, an entry past its
// end, or the marker text that CIxText returns for an invalid entry. Callers therefore need just
// one test.
std::string BrushPresetsText(CResourceEnv* env, const char* list, uint32_t entry)
{
    if (!env)
        return {};
    CIxText texts(*env, list, entry);
    if (texts.Result() != kNoErr || !texts.IsValid() || entry >= texts.Entries())
        return {};
    const char* text = texts.Text(entry);
    return text && std::strcmp(text, CIxText::kInvalidText) != 0 ? std::string(text) : std::string();
}

} // namespace

// ---- Set-up ------------------------------------------------------------------------------------

int32_t CBrushPatterns::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    // The layout has to be loaded first, because the searches below walk the element tree it
    // builds. The pointers found are kept in members and used by the drawing and click code
    // without another search.
    if (int32_t err = SetupFromRes(*env, kBrushPresetsLayout))
        return err;
    CHoElement* root = HoElement();
    grid_ = FindEditDialogElement<CImElement>(root, "preset grid");
    previewElement_ = FindEditDialogElement<CImElement>(root, "preview image");
    nameField_ = FindEditDialogElement<CTxElement>(root, "preset name");
    descriptionField_ = FindEditDialogElement<CTxElement>(root, "preset description");
    folderLabel_ = FindEditDialogElement<CTxElement>(root, "preset popup");
    folderArrow_ = FindEditDialogElement<CImElement>(root, "preset popup menu");
    gridSet_ = FindEditDialogElement<CImElement>(root, "scrollParent");
    categorySet_ = FindEditDialogElement<CImElement>(root, "catscrollParent");
    auto* background = FindEditDialogElement<CImElement>(root, "category background");
    if (!grid_ || !previewElement_ || !nameField_ || !descriptionField_ || !folderLabel_ || !folderArrow_ ||
        !gridSet_ || !categorySet_ || !background)
        return kErrNotFound;
    // The parts of each scroller are searched below their own set, so this must follow the check
    // that both sets exist.
    gridThumb_ = FindEditDialogElement<CImElement>(gridSet_, "scrollerParent");
    gridState_ = FindEditDialogElement<CImElement>(gridSet_, "scroll item");
    categoryThumb_ = FindEditDialogElement<CImElement>(categorySet_, "catscrollerParent");
    categoryState_ = FindEditDialogElement<CImElement>(categorySet_, "catscroll item");
    if (!gridThumb_ || !gridState_ || !categoryThumb_ || !categoryState_)
        return kErrNotFound;

    // The cells' rectangles are kept because DrawCell_ and GridClick_ both work from them: the
    // same numbers place a cell in the grid's picture and match a click to it. "grid0" is the
    // first cell and "grid49" the last, and every one must exist.
    for (int32_t i = 0; i < kBrushGridCells; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "grid%d", int(i));
        CElement* cell = FindEditDialogElement(grid_, name);
        if (!cell)
            return kErrNotFound;
        cell->SetUserData(CExObject::kUserData0, i);
        cellRects_[i] = cell->Location();
    }
    for (int32_t i = 0; i < kBrushCategoryRows; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "category text%d", int(i));
        CElement* line = nullptr;
        // Finds the line and gives it its press procedure in one call; the cast then makes sure it
        // is a text element, since ShowCategories_ writes names into it.
        if (int32_t err = FindGetElementProcs(name, line, &BrushPresetsCategoryProc, nullptr, nullptr))
            return err;
        if (!(categoryLines_[i] = dynamic_cast<CTxElement*>(line)))
            return kErrNotFound;
    }

    // Apart from "preview image", each name in this table has its branch in DispatchUIMessage. An
    // element renamed in the layout has to be renamed here and there, or its set-up fails or its
    // press goes unanswered.
    struct {
        const char* name;
        TButtonProc press;
        THeartbeatProc pointer;
        TKeyProc key;
    } const procs[] = {
        {"preset grid", &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr},
        {"preset popup", &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr},
        {"preset popup menu", &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr},
        {"preset name", &CUIHostCanvas::DefLocalNotifyButton, &PresetTextFieldHover, nullptr},
        {"preset description", &CUIHostCanvas::DefLocalNotifyButton, &PresetTextFieldHover, nullptr},
        {"preview image", nullptr, &IgnorePointer, nullptr},
        {"ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey},
        {"cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey},
        {"import", &CUIHostCanvas::DefIxImButton, nullptr, nullptr},
        {"export", &CUIHostCanvas::DefIxImButton, nullptr, nullptr},
        {"add", &CUIHostCanvas::DefIxImButton, nullptr, nullptr},
        {"delete", &CUIHostCanvas::DefIxImButton, nullptr, nullptr},
        {"catadd", &CUIHostCanvas::DefIxImButton, nullptr, nullptr},
        {"catdelete", &CUIHostCanvas::DefIxImButton, nullptr, nullptr},
        {"scrollParent", &CUIHostCanvas::DefLocalNotifyButton, &IgnorePointer, nullptr},
        {"catscrollParent", &CUIHostCanvas::DefLocalNotifyButton, &IgnorePointer, nullptr},
    };
    for (const auto& p : procs)
        if (int32_t err = FindSetElementProcs(p.name, p.press, p.pointer, p.key))
            return err;
    // Both scrollers have the same four parts, and the category one puts "cat" before each name:
    // "scrollUp" becomes "catscrollUp". The window tells the two apart by that prefix alone.
    for (const auto& [set, prefix] : {std::pair<CElement*, const char*>{gridSet_, ""}, {categorySet_, "cat"}}) {
        const std::string p(prefix);
        if (int32_t err = FindSetDescElementProcs(set, (p + "scrollerParent").c_str(),
                                                  &CUIHostCanvas::DefLocalNotifyButton, &IgnorePointer, nullptr))
            return err;
        if (int32_t err = FindSetDescElementProcs(set, (p + "scrollUp").c_str(), &BrushPresetsArrowProc,
                                                  &HoverImageButton, nullptr))
            return err;
        if (int32_t err = FindSetDescElementProcs(set, (p + "scrollDown").c_str(), &BrushPresetsArrowProc,
                                                  &HoverImageButton, nullptr))
            return err;
        if (int32_t err =
                FindSetDescElementProcs(set, (p + "scroll item").c_str(), &BrushPresetsStepProc, nullptr, nullptr))
            return err;
    }
    background->SetImOpacity(0.1f, false);

    // The grid shows a picture of its own; so does the preview.
    const CiRect area = grid_->Location();
    // The picture is made once, at the size of the element, and kept if the set-up runs again.
    // DrawCell_ relies on this size, as it uses the cells' positions as pixel positions.
    if (!gridImage_ && !(gridImage_ = NewEditDialogPicture(area.Width(), area.Height())))
        return kErrOutOfMemory;
    gridImage_->SetIVs(0u);
    if (int32_t err = grid_->SetImage(gridImage_, true, true, false, false, false))
        return err;
    const CiRect preview = previewElement_->Location();
    if (!previewImage_ && !(previewImage_ = NewEditDialogPicture(preview.Width(), preview.Height())))
        return kErrOutOfMemory;
    previewImage_->SetIVs(0u);
    if (int32_t err = previewElement_->SetImage(previewImage_, true, true, false, false, false))
        return err;

    // The native edit fields over the name and the description, hidden until clicked.
    for (CTxElement* field : {nameField_, descriptionField_}) {
        const bool isName = field == nameField_;
        CTextEdit*& edit = isName ? nameEdit_ : descriptionEdit_;
        // A field that already exists is kept, so a repeated set-up does not add a second one.
        if (edit)
            continue;
        // The edit field is placed in desktop coordinates, so the element's rectangle is converted
        // from its local ones first.
        const CTextEditCreation creation(field->LocalToFulcrumDesktop(field->LocalLocation()), DestWindow(),
                                         isName ? kBrushPresetsNameChars : kBrushPresetsTextChars, 0, !isName);
        if (CTextEditTable::AddEdit(edit, textEdits_, creation, true) != kNoErr || !edit)
            return kErrOutOfMemory;
        // The links go both ways: the edit field knows its text element, which the key callback
        // receives, and the element keeps the edit field as its user data 3.
        edit->SetUserData(field);
        edit->SetCallback(&BrushPresetsFieldKey);
        edit->Hide();
        field->SetUserData(CExObject::kUserData3, reinterpret_cast<intptr_t>(edit));
    }

    categorySet_->Hide(false);
    // Places given to the constructor win. When the directory is empty, both texts come from the
    // resources, and a default folder given without a directory is replaced too.
    if (places_.presetDirectory.empty()) {
        places_.presetDirectory = BrushPresetsText(env, "preset directories", 0);
        places_.defaultFolder = BrushPresetsText(env, "default folders", 0);
    }
    // The folders can be scanned only now that the places are known and the category lines exist.
    // A failed scan does not fail the set-up; the window then shows whatever the tables hold.
    RefreshCategories();
    RedrawGrid();
    return kNoErr;
}

bool CBrushPatterns::Repaint(const CiRect* rect)
{
    // A hidden window counts as painted.
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The edit fields are drawn after the canvas, since they lie over its elements and would
    // otherwise be painted over.
    textEdits_.RedrawInRect(rect);
    return done;
}

C2iVector CBrushPatterns::PlacementFor(const CiRect& desktop)
{
    // The desktop's own origin is added, so a monitor that does not start at 0, 0 works too. A
    // desktop 1024 wide and 768 high at the origin gives left 512 - 330 = 182 and top 384 - 203 =
    // 181.
    return C2iVector(desktop.left + desktop.Width() / 2 - 330, desktop.top + desktop.Height() / 2 - 203);
}

int32_t CBrushPatterns::OpenModal()
{
    if (!IsSetup())
        if (const int32_t err = Setup(); err != kNoErr)
            return err;
    SMonitorInfo monitor{};
    // The rectangle takes top, left, bottom, right: this stands for a desktop 1024 wide and 768
    // high, used when the first monitor cannot be read.
    CiRect desktop(0, 0, 768, 1024);
    if (platform::MonitorAt(0, monitor))
        desktop = CiRect(monitor.bounds.top, monitor.bounds.left, monitor.bounds.bottom, monitor.bounds.right);
    MoveTo(PlacementFor(desktop));
    // Selecting the current category again reloads its file, so the window opens with what is on
    // disk. Categories are named without their extension, hence the stem of the first list's path.
    if (!currentListName_.empty() && !CurrentListPath().empty())
        SelectCategory(currentListName_);
    else if (!lists_.empty())
        SelectCategory(fs::path(lists_.front()).stem().string());
    OpenEditDialogModal(*this);
    return kNoErr;
}

// ---- What the window shows -----------------------------------------------------------------------

void CBrushPatterns::ShowText_(CTxElement* field, const std::string& text, bool redraw)
{
    // The field is null before the set-up, when the class may be used just for the library's
    // state.
    if (field)
        SetTxLocalString(field, text.c_str(), redraw, -1);
}

void CBrushPatterns::ShowPreview_(const C3dCImage* picture)
{
    if (!previewImage_)
        return;
    CiRect all(0, 0, int32_t(previewImage_->TotalRows()), int32_t(previewImage_->UnitsPerRow()));
    // Clearing first removes the picture shown before; with a null picture, or one without an
    // image, the preview simply stays empty.
    previewImage_->SetIVs(0u);
    if (picture && picture->Image())
        DrawPictureFitted(previewImage_, &all, picture->Image(), false, 0);
    if (previewElement_)
        previewElement_->ImChanged(false, false, true);
}

int32_t CBrushPatterns::RefreshCategories()
{
    // The columns are shown even when the scan fails, so that the window agrees with the tables as
    // the scan left them; the caller still gets the error.
    const int32_t err = ScanPresetFolders();
    ShowCategories_();
    return err;
}

void CBrushPatterns::ShowCategories_()
{
    const std::vector<std::string> shown = ShownCategories();
    // The loop runs over all 14 lines, not just the names there are, so lines left over from a
    // longer list are emptied.
    for (int32_t i = 0; i < kBrushCategoryRows; ++i) {
        CTxElement* line = categoryLines_[i];
        if (!line)
            return;
        const std::string name = i < int32_t(shown.size()) ? shown[size_t(i)] : std::string();
        // The comparison ignores case, so a category selected under another spelling still has its
        // line darkened. An empty line is never current, even while no list is selected.
        const bool current = !name.empty() && strcasecmp(name.c_str(), currentListName_.c_str()) == 0;
        line->SetTxColor(current ? kBrushPresetsCurrentGrey : kBrushPresetsLineGrey, false);
        ShowText_(line, name, true);
    }
    if (folderLabel_) {
        // The index is -1 while there is no folder, and the label is then emptied.
        const std::string folder = currentFolder_ >= 0 && currentFolder_ < int32_t(folders_.size())
                                       ? fs::path(folders_[size_t(currentFolder_)]).filename().string()
                                       : std::string();
        ShowText_(folderLabel_, folder, true);
        // The arrow follows the centred name.
        if (folderArrow_) {
            const CiRect label = folderLabel_->Location();
            // The text's width is an estimate of 7 pixels for each byte of the name, at most the
            // label's width. For "Installed" in a label at 100 and 200 wide that is 63, so the
            // arrow goes to 100 + 263 / 2 + 4 = 235, just right of the text.
            const int32_t textWidth = std::min(label.Width(), int32_t(folder.size()) * 7);
            const CiRect arrow = folderArrow_->Location();
            const int32_t left = label.left + (label.Width() + textWidth) / 2 + 4;
            folderArrow_->SetLocation(CiRect(arrow.top, left, arrow.bottom, left + arrow.Width()), true);
        }
    }
    PlaceScrollers_();
}

int32_t CBrushPatterns::ShownCategoryLine() const
{
    // The answer comes from the texts on the screen and not from the list table, so it tells what
    // ShowCategories_ last drew. Empty lines are skipped, or they would match an empty current
    // name.
    for (int32_t i = 0; i < kBrushCategoryRows; ++i) {
        const char* text = categoryLines_[i] ? categoryLines_[i]->TxString() : nullptr;
        if (text && *text && currentListName_ == text)
            return i;
    }
    return -1;
}

void CBrushPatterns::PlaceScrollers_()
{
    auto place = [](CImElement* set, CImElement* thumb, int32_t top, int32_t height) {
        if (!set || !thumb)
            return;
        // A height of 0 means that everything fits, and the scroller disappears as a whole;
        // TrackPage_ relies on this when it ignores clicks on a hidden set.
        if (height <= 0) {
            set->Hide(true);
            return;
        }
        const CiRect t = thumb->Location();
        thumb->SetLocation(CiRect(top, t.left, top + height, t.right), true);
        set->Show(true);
    };
    place(gridSet_, gridThumb_, GridThumbTop(), GridThumbHeight());
    // The highest value firstCategory_ can take: 24 lists give 10, and 14 or fewer give 0.
    const int32_t lastCategory = std::max(0, int32_t(lists_.size()) - kBrushCategoryRows);
    const int32_t catHeight = CategoryThumbHeight();
    // The track runs from 10 to 230. With 10 as the last position, a thumb 100 high and
    // firstCategory_ at 5, the top is 10 + 120 * 5 / 10 = 70. The test for 0 avoids a division by
    // zero.
    place(categorySet_, categoryThumb_,
          lastCategory ? 10 + (220 - catHeight) * firstCategory_ / lastCategory : 10, catHeight);
    // The step scrollers and the arrows show where their range ends.
    auto ends = [](CImElement* state, int32_t at, int32_t last) {
        // The start is tested first, so a range without length shows frame 0. The frame must be
        // kept up to date after each scroll, because BrushPresetsStepProc decides by it which half
        // may act.
        if (state && state->IxImage())
            BrushPresetsShowFrame(state, at <= 0 ? 0u : at >= last ? 2u : 1u, 1.0f);
    };
    const int32_t count = gBrushImageList ? gBrushImageList->Count() : 0;
    ends(gridState_, firstPreset_, std::max(0, count - (kBrushGridCells - 1)));
    ends(categoryState_, firstCategory_, lastCategory);
}

void CBrushPatterns::DrawCell_(int32_t cell)
{
    const CiRect r = cellRects_[cell];
    const int32_t index = firstPreset_ + cell;
    // Cells past the end of the list are drawn too, as empty ones with a cleared frame; otherwise
    // pictures of a longer list or an earlier scroll position would stay.
    const bool present = gBrushImageList && index < gBrushImageList->Count();
    // The frame just outside the cell: opaque when selected, cleared otherwise.
    const uint32_t frame = present && gBrushImageList->At(index).selected ? kBrushPresetsFrame : 0u;
    {
        // The pixels may be touched only while the picture is held. The inner block ends the hold
        // before DrawPictureFitted draws into the same picture.
        CHolder hold(gridImage_, true);
        if (!hold.IsHeld())
            return;
        const int32_t w = int32_t(gridImage_->UnitsPerRow()), h = int32_t(gridImage_->TotalRows());
        // The frame lies one pixel outside the cell, so for a cell at the picture's edge part of
        // it falls outside. Those points are dropped here, which keeps the writes within the
        // buffer.
        auto put = [&](int32_t x, int32_t y) {
            if (x >= 0 && y >= 0 && x < w && y < h)
                gridImage_->Get()[size_t(y) * size_t(w) + size_t(x)] = CImVector(frame);
        };
        // The rows above and below include the corners, so the side columns need just the cell's
        // own height. For a cell from 10 to 50 across, the frame's columns are 9 and 50.
        for (int32_t x = r.left - 1; x <= r.right; ++x) {
            put(x, r.top - 1);
            put(x, r.bottom);
        }
        for (int32_t y = r.top; y < r.bottom; ++y) {
            put(r.left - 1, y);
            put(r.right, y);
        }
    }
    // DrawPictureFitted gets its rectangle by pointer; the copy keeps cellRects_ unchanged for
    // later clicks and redraws.
    CiRect area = r;
    if (present && gBrushImageList->At(index).picture->Image())
        DrawPictureFitted(gridImage_, &area, gBrushImageList->At(index).picture->Image(), false, 0);
    else
        DrawPictureFitted(gridImage_, &area, nullptr, false, 0);
}

void CBrushPatterns::RedrawGrid()
{
    if (!gridImage_)
        return;
    // The cells are drawn into the picture first and the element is refreshed once at the end, so
    // the grid changes in one go.
    for (int32_t cell = 0; cell < kBrushGridCells; ++cell)
        DrawCell_(cell);
    PlaceScrollers_();
    if (grid_)
        grid_->ImChanged(false, false, true);
}

// ---- Dialogs and files ---------------------------------------------------------------------------

void CBrushPatterns::Beep()
{
    FulcrumBeep_();
}

bool CBrushPatterns::AskCategoryName(std::string& name)
{
    return AskPresetCategoryName(UICmF(), name);
}

bool CBrushPatterns::ConfirmDelete(const char* layout)
{
    return ConfirmPresetDelete(UICmF(), layout);
}

// The open dialog with the palette's commands held modal.
int32_t CBrushPatterns::RunOpenDialog_(CFileSp& chosen, CFileSp& folder, const char* filter, const char* title)
{
    CPlatform* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
    if (!platform)
        return kErrGeneric;
    // The two modality calls must stay paired around the dialog, whatever its answer; no return
    // may come between them. The command function may be null, as the window can exist without
    // one.
    if (UICmF())
        UICmF()->IncreaseModality();
    const int32_t answer = platform->GetFile(chosen, folder, filter, title, "", nullptr);
    if (UICmF())
        UICmF()->DecreaseModality();
    return answer;
}

bool CBrushPatterns::ChooseListToImport(std::string& path)
{
    CFileSp chosen, folder = RememberedFolder(kFolderOpenBrushList);
    const int32_t answer = RunOpenDialog_(chosen, folder, kBrushPresetsFilter, kBrushPresetsOpenTitle);
    if (answer) {
        // A cancelled dialog is no error for this command and becomes 0; other answers are passed
        // on through chooseAnswer_. The path stays untouched.
        chooseAnswer_ = answer == kStatusCancelled ? int32_t(kNoErr) : answer;
        return false;
    }
    // A folder that cannot be remembered takes nothing.
    if (!RememberFolder(kFolderOpenBrushList, folder)) {
        chooseAnswer_ = 1;
        return false;
    }
    path = chosen.Path();
    return true;
}

bool CBrushPatterns::ChooseListToExport(std::string& path)
{
    CPlatform* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
    if (!platform) {
        chooseAnswer_ = kErrGeneric;
        return false;
    }
    CFileSp chosen, folder = RememberedFolder(kFolderSaveBrushList);
    bool replaces = false;
    if (UICmF())
        UICmF()->IncreaseModality();
    const int32_t answer =
        platform->PutFile(chosen, replaces, folder, kBrushPresetsFilter, kBrushPresetsSaveTitle, kBrushPresetsSaveName);
    if (UICmF())
        UICmF()->DecreaseModality();
    if (answer) {
        // As with the import dialog, a cancel becomes 0, so the caller cannot tell it from a
        // finished export.
        chooseAnswer_ = answer == kStatusCancelled ? int32_t(kNoErr) : answer;
        return false;
    }
    if (!RememberFolder(kFolderSaveBrushList, folder)) {
        chooseAnswer_ = 1;
        return false;
    }
    path = chosen.Path();
    return true;
}

bool CBrushPatterns::ChoosePictureToAdd(std::string& path)
{
    CFileSp chosen, folder = RememberedFolder(kFolderImportBrushPicture);
    const int32_t answer = RunOpenDialog_(chosen, folder, "All Files(*.*)\0*.*\0", "Add Picture");
    // The folder is kept also after a cancel.
    if (!RememberFolder(kFolderImportBrushPicture, folder)) {
        chooseAnswer_ = 1;
        return false;
    }
    if (answer) {
        // Unlike in the two list dialogs, a cancel is passed on as it is; DispatchUIMessage then
        // treats it as handled.
        chooseAnswer_ = answer;
        return false;
    }
    path = chosen.Path();
    return true;
}

bool CBrushPatterns::TrackPointer(C2iVector& desktop)
{
    return EditDialogTrackPointer(desktop);
}

intptr_t CBrushPatterns::TrackFolderMenu(CMenu& menu)
{
    return TrackPresetFolderMenu(menu, EditDialogPointer(), DestWindow());
}

void CBrushPatterns::DelayTicks(uint32_t ticks)
{
    // A tick is 1/60 second, so 20 ticks wait 333333 microseconds. The product is formed in 64
    // bits, as it would pass 32 bits from 4295 ticks on.
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ticks) * 1000000 / 60));
}

// ---- Actions ---------------------------------------------------------------------------------

void CBrushPatterns::EndTextEdits_()
{
    const bool nameOpen = nameEdit_ && nameEdit_->IsVisible();
    const bool textOpen = descriptionEdit_ && descriptionEdit_->IsVisible();
    if (!nameOpen && !textOpen)
        return;
    // The texts are read before the fields are hidden. A field that is not open keeps the text
    // already held for it, so editing the name does not lose the description. Storing them is left
    // to CommitEdits, which has to come after this.
    EditTexts(nameOpen ? std::string(nameEdit_->GetText()) : editName_,
              textOpen ? std::string(descriptionEdit_->GetTextFieldText()) : editDescription_);
    for (auto [edit, field] : {std::pair{nameEdit_, nameField_}, {descriptionEdit_, descriptionField_}})
        if (edit && edit->IsVisible()) {
            edit->Hide();
            field->Show(true);
        }
}

int32_t CBrushPatterns::BeginTextEdit_(bool isName)
{
    // An edit still open in the other field is finished and stored first, so the new one starts
    // from the stored texts. Whether the preset may be edited is asked after that.
    EndTextEdits_();
    CommitEdits();
    CTxElement* field = isName ? nameField_ : descriptionField_;
    CTextEdit* edit = isName ? nameEdit_ : descriptionEdit_;
    if (!field || !edit || !CanEditTexts())
        return kStatusHandled;
    CEditControl::SetText(edit->Window(), (isName ? shownName_ : shownDescription_).c_str());
    // The text element makes way for the edit field lying over it; EndTextEdits_ turns this round
    // again.
    field->Hide(true);
    edit->Show();
    edit->SetSelection(0, CTextEdit::kSelectToEnd);
    edit->SetFocus(true);
    // The held texts are handed back as they stand. What the user types reaches them when
    // EndTextEdits_ reads the fields.
    EditTexts(editName_, editDescription_);
    return kStatusHandled;
}

int32_t CBrushPatterns::GridClick_(const CUIMessage& message)
{
    // The typed texts belong to the preset clicked before, so they are taken over before ClickCell
    // picks another one.
    EndTextEdits_();
    const C2iVector p = message.XY1();
    for (int32_t cell = 0; cell < kBrushGridCells; ++cell) {
        const CiRect& r = cellRects_[cell];
        // The right and bottom edges belong to no cell. A click between cells matches nothing and
        // is still handled, without changing the selection.
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
            continue;
        CPlatform* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
        // With both keys down the toggle wins over the range. Without a platform object every
        // click is a plain one.
        const EClick kind = platform && platform->CommandDown() ? kClickToggle
                            : platform && platform->ShiftDown() ? kClickRange
                                                                : kClickPlain;
        ClickCell(cell, kind);
        break;
    }
    return kStatusHandled;
}

int32_t CBrushPatterns::Close_(bool ok)
{
    // The open fields must be read before Ok(), or the last typed text would be missing from what
    // it handles.
    EndTextEdits_();
    int32_t err = kNoErr;
    if (ok)
        err = Ok();
    else
        Cancel();
    // The window closes even when Ok() failed; its error is returned afterwards.
    EndModal();
    Hide();
    return err ? err : kStatusHandled;
}

void CBrushPatterns::RepeatWhileHeld_(bool grid, int32_t step)
{
    // The first repeat after 20 ticks, each next one a tick sooner.
    auto once = [this, grid, step] {
        // Comparing the position before and after tells whether the scroll had any effect, so the
        // repeat stops by itself at the end of the range without knowing that range.
        const int32_t before = grid ? firstPreset_ : firstCategory_;
        if (grid)
            ScrollGrid(step);
        else
            ScrollCategories(step);
        return (grid ? firstPreset_ : firstCategory_) != before;
    };
    // The first step comes before the button is looked at, so a short click moves exactly once.
    if (!once())
        return;
    int32_t wait = 20;
    C2iVector pointer;
    while (TrackPointer(pointer)) {
        DelayTicks(uint32_t(wait));
        // The waits of 20, 19, ... 1 ticks add up to 210 ticks, or 3.5 seconds; from then on the
        // steps follow each other without a pause. The lower limit keeps the value valid for the
        // unsigned tick count.
        wait = std::max(0, wait - 1);
        if (!once())
            break;
    }
}

int32_t CBrushPatterns::TrackPage_(bool grid, const CUIMessage& message)
{
    CImElement* set = grid ? gridSet_ : categorySet_;
    CImElement* thumb = grid ? gridThumb_ : categoryThumb_;
    if (!set || !thumb || !set->Visible())
        return kStatusHandled;
    // A click in the track above or below the thumb pages.
    const int32_t y = message.XY1().y;
    // The click and the thumb are both measured from the set's top, so they compare directly. A
    // press on the thumb itself does not page.
    const CiRect t = thumb->Location();
    if (y >= t.top && y < t.bottom)
        return kStatusHandled;
    // A page is what the window shows at once: 5 rows of 10 presets, or 14 categories.
    const int32_t direction = y < t.top ? -1 : 1;
    if (grid)
        ScrollGrid(5 * direction);
    else
        ScrollCategories(kBrushCategoryRows * direction);
    return kStatusHandled;
}

int32_t CBrushPatterns::DragThumb_(bool grid, const CUIMessage& message)
{
    CImElement* set = grid ? gridSet_ : categorySet_;
    CImElement* thumb = grid ? gridThumb_ : categoryThumb_;
    if (!set || !thumb)
        return kStatusHandled;
    const int32_t height = thumb->Location().Height();
    const int32_t setTop = set->LocalToFulcrumDesktop(C2iVector(0, 0)).y;
    // The distance from the thumb's top to the pressed point, in desktop pixels. With the set at
    // 100, the thumb at 10 and a press at 115 it is 5; moving the pointer to 165 then puts the
    // thumb at 165 - 5 - 100 = 60, still under the same point.
    const int32_t grab = message.XY0().y - (setTop + thumb->Location().top);
    // Where the track ends, measured from the set's top; it begins at 10 for both. The category
    // value has to agree with the 10 + 220 used in PlaceScrollers_.
    const int32_t bottom = grid ? 224 : 230;
    C2iVector desktop;
    while (TrackPointer(desktop)) {
        // The clamp requires its lower bound not to exceed the upper one, so the thumb may be at
        // most 214 high in the grid and 220 in the category column.
        const int32_t top = std::clamp(desktop.y - grab - setTop, 10, bottom - height);
        // The thumb's place as a share of its free way, from 0 to 1. A grid thumb 64 high has 150
        // pixels to move, so a top of 60 gives 50 / 150, a third. A thumb that fills the track
        // gives 0.
        const double part = bottom - height - 10 > 0 ? double(top - 10) / (bottom - height - 10) : 0.0;
        if (grid) {
            // Adding 0.5 rounds to the nearest row: a third of 9 rows is row 3. ScrollGrid takes a
            // difference, so with firstPreset_ at 10, which is row 1, it is called with 2.
            const int32_t row = int32_t(ScrollRows() * part + 0.5);
            ScrollGrid(row - firstPreset_ / kBrushGridColumns);
        } else {
            const int32_t last = std::max(0, int32_t(lists_.size()) - kBrushCategoryRows);
            ScrollCategories(int32_t(last * part + 0.5) - firstCategory_);
        }
    }
    return kStatusHandled;
}

int32_t CBrushPatterns::FolderMenu_()
{
    CAppl* appl = CAppl::Appl();
    // The menu is made in the application's spool system, with the window's scratch one as the
    // substitute when there is no application.
    CSpoolSys* spool = appl ? appl->SpoolEnv() : scratch_;
    if (!spool || folders_.empty())
        return kStatusHandled;
    CMenu menu{CMenuCreation(spool)};
    if (!FillPresetFolderMenu(menu, folders_, currentFolder_))
        return kErrOutOfMemory;
    const intptr_t chosen = TrackFolderMenu(menu);
    // The menu's commands count from 1, because 0 stands for no choice: command 1 is folder 0.
    // Anything beyond the table is ignored.
    if (chosen > 0 && chosen <= intptr_t(folders_.size()))
        ChooseFolder(int32_t(chosen - 1));
    return kStatusHandled;
}

int32_t CBrushPatterns::DispatchUIMessage(CUIMessage* message)
{
    const char* name = message ? message->IDName() : nullptr;
    // Messages of other types, messages without a name and those that arrive while the window is
    // hidden go to the base class untouched.
    if (!name || message->MsgType() != CUIMessage::kUIMsgNotify || !Visible())
        return CUIHostCanvas::DispatchUIMessage(message);
    const auto is = [message](const char* text) { return message->NameEqual(text); };
    // The class has to be tested before the names below, because a category message carries the
    // category's own name: a category called "ok" would otherwise close the window.
    if (message->ClassEqual("category")) {
        EndTextEdits_();
        // Typed texts are stored while their list is still the open one, since SelectCategory
        // empties the image list.
        CommitEdits();
        SelectCategory(name);
        return kStatusHandled;
    }
    if (is("ok") || is("cancel"))
        return Close_(is("ok"));
    if (is("preset grid"))
        return GridClick_(*message);
    if (is("preset name") || is("preset description"))
        return BeginTextEdit_(is("preset name"));
    if (is("preset popup") || is("preset popup menu"))
        return FolderMenu_();
    if (is("delete")) {
        EndTextEdits_();
        // The pending texts are stored before the selection is deleted and the list rewritten. The
        // permission is checked before the dialog opens, so the user is not asked about something
        // that cannot be done.
        CommitEdits();
        if (!CanDeleteSelected()) {
            Beep();
            return kStatusHandled;
        }
        if (ConfirmDelete("delete preset"))
            if (const int32_t err = DeleteSelected(); err != kNoErr)
                return err;
        return kStatusHandled;
    }
    if (is("catadd")) {
        std::string typed;
        // An empty name counts as a cancel. AddCategory's answer for a name that cannot be a file
        // name leads to the beep.
        if (!folders_.empty() && AskCategoryName(typed) && !typed.empty())
            if (AddCategory(typed) == kErrInvalidParameter)
                Beep();
        return kStatusHandled;
    }
    if (is("catdelete")) {
        if (lists_.empty() || CurrentIsInstalledList()) {
            Beep();
            return kStatusHandled;
        }
        if (ConfirmDelete("delete category"))
            DeleteCategory();
        return kStatusHandled;
    }
    if (is("import") || is("export") || is("add")) {
        EndTextEdits_();
        CommitEdits();
        int32_t err = kNoErr;
        // The export branch is taken only when SaveBrushList answers 0, which includes a cancel
        // and an empty selection; the open list is then saved as well. Otherwise err keeps the
        // export's error, and the "add" test that follows does not match.
        if (is("import"))
            err = OpenBrushList();
        else if (is("export") && (err = SaveBrushList()) == kNoErr)
            err = SaveCurrentList();
        else if (is("add"))
            err = ImportBrushImage();
        // The grid is redrawn whatever the result, so it agrees with the image list even after a
        // command that failed.
        RedrawGrid();
        // Cancelling the picture dialog is reported as handled and not as an error.
        return err && err != kStatusCancelled ? err : kStatusHandled;
    }
    if (is("scrollUp") || is("scrollDown") || is("catscrollUp") || is("catscrollDown")) {
        const bool grid = is("scrollUp") || is("scrollDown");
        // The sign comes from BrushPresetsArrowProc, which puts -1 or 1 into y. For the grid one
        // step is a row of 10 presets.
        RepeatWhileHeld_(grid, message->XY0().y < 0 ? -1 : 1);
        return kStatusHandled;
    }
    if (is("scroll item") || is("catscroll item")) {
        // Unlike the arrows, this control moves the grid by single presets, so firstPreset_ need
        // not be a multiple of 10 afterwards.
        const int32_t step = message->XY0().y;
        if (is("scroll item"))
            ScrollGridByPresets(step);
        else
            ScrollCategories(step);
        return kStatusHandled;
    }
    // The names differ by little: "scrollerParent" is the thumb and is dragged, while
    // "scrollParent" is the whole scroller, where a click pages.
    if (is("scrollerParent") || is("catscrollerParent"))
        return DragThumb_(is("scrollerParent"), *message);
    if (is("scrollParent") || is("catscrollParent"))
        return TrackPage_(is("scrollParent"), *message);
    return CUIHostCanvas::DispatchUIMessage(message);
}
