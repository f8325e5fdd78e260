// The preset window's thumbnail grid, its pop-up menu entries and its teardown.

#include "quarn/mateditors/ObjMatPresets.h"

#include <new>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/PresetWindowPieces.h"
#include "quarn/mateditors/PictureFit.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/view/PreviewObject.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/TxElement.h"
#include "platform/WinShim.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

namespace preset_window {
// The window's own picture list.
struct SPictureListHolder {
    // Wrapping the nested list type in a namespace-level struct lets other code hold a pointer to
    // it without the full definition.
    CPictTexture::CImageList list;
};
} // namespace preset_window

// Gives null when memory runs out. The caller owns the holder.
preset_window::SPictureListHolder* NewPresetPictureList()
{
    return new (std::nothrow) preset_window::SPictureListHolder;
}

// The pointer leads into the holder and is valid no longer than the holder itself.
CPictTexture::CImageList* PresetPictureList(preset_window::SPictureListHolder* holder)
{
    return holder ? &holder->list : nullptr;
}

CObjMatPresets::CObjMatPresets(int32_t kind, CSpoolSys* scratch, CAppl* appl)
    : CObjMatPresets(kind, scratch, nullptr, nullptr, appl)
{
}

CObjMatPresets::CObjMatPresets(int32_t kind, CSpoolSys* scratch, CUICmFunction* function, CResourceEnv* env,
                               CAppl* appl)
    : CUIHostCanvas(function, env, WS_POPUP), appl_(appl), kind_(kind), scratch_(scratch)
{
    // The window takes its own reference to the working texture, which the destructor gives back.
    // Without memory texture_ stays null, and its users test for that.
    texture_ = new (std::nothrow) C3dTexture;
    if (texture_)
        texture_->Reference();
}

CObjMatPresets::~CObjMatPresets()
{
    // The preview scene goes first: its image leaves "preview image", and its objects the
    // working material.
    ReleaseObjectPreview();
    if (previewScene) {
        // The element is reset only while it still shows the scene's own image, which is about to
        // go with the scene; a picture from elsewhere is left in place.
        if (auto* image = dynamic_cast<CImElement*>(previewScene->ImageElement());
            image && image->Image() == previewScene->OwnImage())
            image->ImResetImage(false, false, false);
        previewScene->SetImageElement(nullptr);
        delete previewScene;
        previewScene = nullptr;
    }
    ForgetCurrent_();
    ClearPresetMenu();
    delete pictureList;
    pictureList = nullptr;
    // Gives up the window's reference, and deletes the material if that was the last one.
    SetWorkingMaterial(nullptr);
    if (texture_)
        texture_->Unreference();
    delete gridImage;
    gridImage = nullptr;
    libraryFolders.clear();
    categoryFiles.clear();
    delete textEdits;
    delete texture_;
    for (int i = 2; i >= 0; --i)
        delete texts[i];
    menuEntries.clear();
    delete menu;
}

// The new material is referenced before the old one is released. The early return for the same
// pointer keeps the count unchanged.
void CObjMatPresets::SetWorkingMaterial(C3dMaterial* material)
{
    if (material == material_)
        return;
    if (material)
        material->Reference();
    C3dMaterial* old = material_;
    material_ = material;
    // Unreference() returning true is taken as the last reference gone, and the deletion is then
    // up to this method.
    if (old && old->Unreference())
        delete old;
}

// The entries own their objects, so these are deleted here. The menu itself is emptied but kept,
// ready to be filled again.
void CObjMatPresets::ClearPresetMenu()
{
    for (STxtMenu& entry : menuEntries)
        delete entry.object;
    menuEntries.clear();
    if (menu)
        menu->RemoveAll();
}

// Every path returns 0: a preset without a readable preview is no error and leaves the picture as
// it was. Callers that want a clean background must fill the cell first, as DrawCell_ does.
int32_t CObjMatPresets::DrawThumbnail(int32_t presetId, CImage* gridPicture, const CiRect& area)
{
    const char* type = PresetPreviewType(kind_);
    if (!Library() || !gridPicture || !type || !scratch_)
        return 0;
    CImParms own;
    // The preview is read into a temporary image in the scratch spool, which goes away on return;
    // only the pixels drawn into gridPicture remain.
    CImage preview(CImCreation(scratch_, 0, 0), own);
    CImResRef ref(presetId, false);
    ref.SetType(type);
    CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    if (CResourceEnv::LoadResource(Library(), preview, parms, true) != 0)
        return 0;
    DrawPictureFitted(gridPicture, &area, &preview, false, 0);
    return 0;
}

// Brings all cells in line with presets and firstVisible. Cells with a preset get its thumbnail,
// the rest are blanked.
int32_t CObjMatPresets::BuildThumbnails()
{
    int32_t error = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        SThumbnailCell& cell = cells[i];
        // The sum is taken in 64 bits so that it cannot overflow before the range check.
        const int64_t index = int64_t(firstVisible) + int64_t(i);
        if (index >= 0 && index < int64_t(presets.size())) {
            const SPresetEntry& preset = presets[size_t(index)];
            const int32_t drawn = DrawThumbnail(preset.id, gridImage, cell.area);
            // The first error is kept and the loop goes on, so one bad preset does not stop the
            // cells after it.
            if (drawn && !error)
                error = drawn;
            cell.presetId = preset.id;
            cell.enabled = true;
            cell.marked = preset.marked > 0;
            if (cell.element) {
                cell.element->Show(false);
                cell.element->SetUserData(CExObject::kUserData1, cell.marked ? 1 : 0);
            }
            continue;
        }
        // -1 marks a cell without a preset. This state is set before the check for gridImage, so
        // it is right even when there is no picture to blank.
        cell.presetId = -1;
        cell.enabled = cell.marked = false;
        if (cell.element)
            cell.element->SetUserData(CExObject::kUserData1, 0);
        if (!gridImage)
            continue;
        CImNavigator nav(gridImage, nullptr, true, true);
        if (!nav.IsValid())
            return 9;
        const CiRect& a = cell.area;
        // Goes one pixel beyond the area on each side, because DrawCellFrame puts its frame there.
        // An area with top 10 and bottom 50 is blanked from row 9 to row 50, so no old frame
        // remains.
        for (int32_t y = a.top - 1; y < a.bottom + 1; ++y)
            for (int32_t x = a.left - 1; x < a.right + 1; ++x)
                if (x >= 0 && y >= 0 && x < nav.TotalX() && y < nav.TotalY())
                    *nav.AtAbs(x, y) = CImVector(0u);
    }
    if (WindowVisible() && grid)
        grid->Invalidated(true);
    return error;
}

// ---- Scrolling the grid and the category list -----------------------------------------------------

int32_t CObjMatPresets::LastGridRow(int32_t count)
{
    // The arrows, the track clicks and the thumb drag all take their limit from here, so they
    // agree on where the grid ends.
    return LayoutPresetScroller(count, 0).rows;
}

// Gives the largest category offset: kCategoryRows + 4 categories give 4. A list that fits gives
// 1, not 0.
int32_t CObjMatPresets::LastCategoryRow(int32_t categories)
{
    return categories <= kCategoryRows ? 1 : categories - kCategoryRows;
}

namespace {

// Fills a rectangle of the held picture, clipped to it.
void ObjMatPresetsFill(CImage& picture, const CiRect& area, uint32_t colour)
{
    // The caller must hold the picture, since Get() is used without a check. UnitsPerRow() serves
    // both as the clipping width and as the step from one row to the next.
    const int32_t w = int32_t(picture.UnitsPerRow()), h = int32_t(picture.TotalRows());
    for (int32_t y = std::max(0, area.top); y < std::min(h, area.bottom); ++y)
        for (int32_t x = std::max(0, area.left); x < std::min(w, area.right); ++x)
            picture.Get()[size_t(y) * size_t(w) + size_t(x)] = CImVector(colour);
}

// Copies the pixels of one cell's rectangle onto another's of the same size.
void ObjMatPresetsCopyCell(CImage& picture, const CiRect& from, const CiRect& to)
{
    const int32_t w = int32_t(picture.UnitsPerRow()), h = int32_t(picture.TotalRows());
    // Cells of different sizes share the smaller width and height. The pixels go straight across
    // in reading order, so the rectangles must not overlap, or source pixels could be overwritten
    // before they are read.
    const int32_t width = std::min(from.Width(), to.Width()), height = std::min(from.Height(), to.Height());
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sy = from.top + y, ty = to.top + y;
        if (sy < 0 || ty < 0 || sy >= h || ty >= h)
            continue;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = from.left + x, tx = to.left + x;
            // Pixels off the picture are skipped one by one, so the rest of the cell still lands
            // in its proper place.
            if (sx >= 0 && tx >= 0 && sx < w && tx < w)
                picture.Get()[size_t(ty) * size_t(w) + size_t(tx)] = picture.Get()[size_t(sy) * size_t(w) + size_t(sx)];
        }
    }
}

} // namespace

// Gives a cell one of three looks: the empty colour without a preset, kUnreadableCell when the
// library has no preview entry for it, and otherwise the thumbnail over the empty colour. The mark
// is left to RefreshMarks_.
int32_t CObjMatPresets::DrawCell_(size_t cell)
{
    if (!gridImage || cell >= cells.size())
        return kNoErr;
    const int64_t index = int64_t(firstVisible) + int64_t(cell);
    const bool exists = index >= 0 && index < int64_t(presets.size());
    const int32_t id = exists ? presets[size_t(index)].id : -1;
    CResEntry entry;
    const char* type = PresetPreviewType(kind_);
    // Only the library's entry is looked up here, not the preview itself, so an entry that then
    // fails to load leaves the cell in the empty colour.
    const bool readable = exists && Library() && type && Library()->GetResEntry(CResRef(type, id), entry);
    {
        // The hold ends with this block, before DrawThumbnail gets the same picture.
        CHolder hold(gridImage, true, true);
        if (!hold.IsHeld() || !gridImage->Get())
            return kErrOutOfMemory;
        ObjMatPresetsFill(*gridImage, cells[cell].area, !exists ? kEmptyCell : readable ? kEmptyCell : kUnreadableCell);
    }
    cells[cell].presetId = id;
    cells[cell].enabled = exists;
    return readable ? DrawThumbnail(id, gridImage, cells[cell].area) : kNoErr;
}

void CObjMatPresets::DrawCellFrame(size_t cell, bool invalidate)
{
    if (!gridImage || cell >= cells.size())
        return;
    const CiRect& a = cells[cell].area;
    // CiRect takes top, left, bottom, right. An area of (10, 20, 50, 60) gets the frame (9, 19,
    // 51, 61), whose lines fall on rows 9 and 50 and columns 19 and 60, just outside the
    // thumbnail.
    const CiRect frame(a.top - 1, a.left - 1, a.bottom + 1, a.right + 1);
    CHolder hold(gridImage, true, true);
    if (!hold.IsHeld() || !gridImage->Get())
        return;
    const uint32_t colour = cells[cell].marked ? kMarkedFrame : kUnmarkedFrame;
    ObjMatPresetsFill(*gridImage, CiRect(frame.top, frame.left, frame.top + 1, frame.right), colour);
    ObjMatPresetsFill(*gridImage, CiRect(frame.bottom - 1, frame.left, frame.bottom, frame.right), colour);
    ObjMatPresetsFill(*gridImage, CiRect(frame.top, frame.left, frame.bottom, frame.left + 1), colour);
    ObjMatPresetsFill(*gridImage, CiRect(frame.top, frame.right - 1, frame.bottom, frame.right), colour);
    // Callers that draw many frames pass false and invalidate the grid once at the end.
    if (invalidate && grid)
        grid->Invalidated(true);
}

// The marks in presets are the master copy. After a scroll a cell shows another preset, so its own
// mark is stale until it is read from there again.
void CObjMatPresets::RefreshMarks_()
{
    for (size_t i = 0; i < cells.size(); ++i) {
        const int64_t index = int64_t(firstVisible) + int64_t(i);
        const bool exists = index >= 0 && index < int64_t(presets.size());
        cells[i].marked = exists && presets[size_t(index)].marked > 0;
        if (cells[i].element)
            cells[i].element->SetUserData(CExObject::kUserData1, cells[i].marked ? 1 : 0);
        DrawCellFrame(i, false);
    }
    if (grid)
        grid->Invalidated(true);
}

// Moves the grid by one row of ten cells, copying what stays in view and drawing only the new row.
// The limits are the caller's business; cells outside presets simply come out empty.
int32_t CObjMatPresets::ScrollGridRow(bool down)
{
    constexpr size_t kRow = 10;
    const size_t n = cells.size();
    if (n < kRow)
        return kNoErr;
    firstVisible += down ? int32_t(kRow) : -int32_t(kRow);
    if (gridImage) {
        CHolder hold(gridImage, true, true);
        if (!hold.IsHeld() || !gridImage->Get())
            return kErrOutOfMemory;
        // The copying order matters, as each cell must be read before it is overwritten. With 30
        // cells, scrolling down fills cells 0 to 19 from 10 to 29 in rising order, and scrolling
        // up fills 29 to 10 from 19 to 0 in falling order.
        if (down)
            for (size_t i = 0; i + kRow < n; ++i)
                ObjMatPresetsCopyCell(*gridImage, cells[i + kRow].area, cells[i].area);
        else
            for (size_t i = n; i-- > kRow;)
                ObjMatPresetsCopyCell(*gridImage, cells[i - kRow].area, cells[i].area);
    }
    int32_t error = kNoErr;
    for (size_t i = down ? n - kRow : 0; i < (down ? n : kRow); ++i)
        if (int32_t drawn = DrawCell_(i); drawn && !error)
            error = drawn;
    // DrawCell_ has set the ids of the new row alone; the copied cells still carry those of the
    // presets they showed before.
    for (size_t i = 0; i < n; ++i) {
        const int64_t index = int64_t(firstVisible) + int64_t(i);
        const bool exists = index >= 0 && index < int64_t(presets.size());
        cells[i].presetId = exists ? presets[size_t(index)].id : -1;
        cells[i].enabled = exists;
    }
    RefreshMarks_();
    return error;
}

// The step runs before the button is looked at, so a short click still gives one step. A step that
// returns false ends the repeat.
void CObjMatPresets::RepeatWhileHeld_(bool repeat, const std::function<bool()>& step)
{
    // The first repeat comes after 20 ticks, each next one a tick sooner, down to none.
    int32_t wait = 20;
    for (;;) {
        if (!step() || !repeat || !ButtonStillDown())
            return;
        DelayTicks(uint32_t(wait));
        // Looked at again after the wait, so that a release during the wait does not cause one
        // more step.
        if (!ButtonStillDown())
            return;
        wait = std::max(0, wait - 1);
    }
}

namespace {

// The arrow's picture n of its list, at full opacity, redrawn.
void ObjMatPresetsArrowLook(CElement* arrow, uint32_t n)
{
    // A null arrow and an element without a picture both end here, so callers need not check.
    auto* image = dynamic_cast<CImElement*>(arrow);
    if (!image)
        return;
    // Without a picture n in the list the look stays the same, but the opacity and the redraw
    // below still apply.
    if (CIxImage* list = image->IxImage(); list && n < list->Entries() && list->SetIndex(n) == kNoErr)
        image->SetImage(n, false, false, false, true);
    image->SetImOpacity(1.0f, false);
    image->Invalidated(true);
}

// The arrow's press: its pressed look, then a message to the window with the step.
int32_t ObjMatPresetsArrowPress(CElement* element, CElement*& hit, const C2iVector& step, const C2iVector& point)
{
    if (!element)
        return kNoErr;
    hit = element;
    // Picture 1 is the pressed look. ShowArrowsAtRest_ brings back picture 0 when the scrolling
    // ends.
    ObjMatPresetsArrowLook(element, 1);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, step, point, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

} // namespace

// The two arrow procedures differ only in the step they send, -1 for up and 1 for down. They
// scroll nothing themselves.
int32_t CObjMatPresets::ArrowUpProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    return ObjMatPresetsArrowPress(element, hit, C2iVector(-1, -1), point);
}

int32_t CObjMatPresets::ArrowDownProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    return ObjMatPresetsArrowPress(element, hit, C2iVector(1, 1), point);
}

void CObjMatPresets::ShowArrowsAtRest_(CElement* up, CElement* down)
{
    ObjMatPresetsArrowLook(up, 0);
    ObjMatPresetsArrowLook(down, 0);
}

int32_t CObjMatPresets::ScrollGridRows(bool down, bool repeat)
{
    if (!scrollParent_ || !scrollParent_->Visible())
        return kNoErr;
    int32_t error = kNoErr;
    RepeatWhileHeld_(repeat, [&] {
        const int32_t last = LastGridRow(int32_t(presets.size()));
        // With 3 as the last row, firstVisible may go from 20 to 30 but not to 40. At a limit the
        // step does nothing, yet the repeat goes on until the button is released.
        if (down ? firstVisible + 10 <= 10 * last : firstVisible - 10 >= 0) {
            // An error ends the repeat and is returned after the arrows are put back to rest.
            if ((error = ScrollGridRow(down)) != kNoErr)
                return false;
            SetScrollPosition(firstVisible);
            PlaceScrollerThumb();
        }
        // Ends the repeat as soon as the scroller is hidden.
        return scrollParent_->Visible();
    });
    // A scroller that went away keeps its arrows as they are.
    if (scrollParent_->Visible())
        ShowArrowsAtRest_(scrollUp_, scrollDown_);
    return error;
}

// Does not check the limits, which the callers must do.
int32_t CObjMatPresets::StepCategories(bool down)
{
    categoryOffset_ += down ? 1 : -1;
    ScanCategories();
    // A selected category still in view is selected again, since its row has changed; this also
    // opens its library anew. One that has scrolled out of view stays selected, with its library
    // open.
    if (FindCategoryText(categoryName_) >= 0)
        return SelectCategory(categoryName_);
    return kNoErr;
}

int32_t CObjMatPresets::ScrollCategories(bool down, bool repeat)
{
    if (!catScrollParent_ || !catScrollParent_->Visible())
        return kNoErr;
    int32_t error = kNoErr;
    RepeatWhileHeld_(repeat, [&] {
        const int32_t last = LastCategoryRow(int32_t(categoryFiles.size()));
        // Unlike in the grid, an error does not end the repeat here, and the result is that of the
        // last step made.
        if (down ? categoryOffset_ < last : categoryOffset_ >= 1)
            error = StepCategories(down);
        return catScrollParent_->Visible();
    });
    if (catScrollParent_->Visible())
        ShowArrowsAtRest_(catScrollUp_, catScrollDown_);
    return error;
}

void CObjMatPresets::ScanCategories()
{
    const std::vector<std::string> shown = ShownCategories();
    for (int32_t row = 0; row < kCategoryRows; ++row) {
        CTxElement* text = categoryTexts_[row];
        if (!text)
            continue;
        if (size_t(row) < shown.size()) {
            // Compared by name and not by row, so the highlight moves along with the category when
            // the list scrolls.
            const bool selected = shown[size_t(row)] == categoryName_;
            CUIHostCanvas::SetTxLocalString(text, shown[size_t(row)].c_str(), false, -1);
            text->SetTxColor(CImVector(selected ? kSelectedCategoryText : kOtherCategoryText), true);
            text->Show(true);
        } else {
            // The text is emptied as well as hidden, because FindCategoryText goes by the text and
            // would otherwise find a category that is no longer shown.
            CUIHostCanvas::SetTxLocalString(text, "", false, -1);
            text->Hide(true);
        }
    }
    if (folderLabel_) {
        const int32_t folder = CurrentFolder();
        // The label is the folder's last path part, cut to 127 bytes, or empty when the current
        // folder is out of range.
        const std::string label = folder >= 0 && size_t(folder) < libraryFolders.size()
                                      ? std::filesystem::path(libraryFolders[size_t(folder)]).filename().string().substr(0, 127)
                                      : std::string();
        CUIHostCanvas::SetTxLocalString(folderLabel_, label.c_str(), true, -1);
    }
    UpdateCategoryScroller();
}

int32_t CObjMatPresets::UpdateCategoryScroller()
{
    const bool scroller = CategoryScrollerShown();
    for (CElement* part : {catScrollUp_, catScrollDown_, catThumb_})
        if (part)
            part->SetShown(scroller, true);
    if (catScrollParent_) {
        if (scroller) {
            // Placed before it is shown, so the thumb does not appear at its old position first.
            PlaceCategoryScroller();
            catScrollParent_->Show(true);
        } else {
            catScrollParent_->Hide(true);
        }
    }
    return kNoErr;
}

int32_t CObjMatPresets::PlaceCategoryScroller()
{
    if (!catThumb_)
        return kNoErr;
    const SCategoryScroller layout = CategoryScroller();
    const CiRect at = catThumb_->Location();
    // Only the top and the height follow the layout; left and right stay as they are.
    catThumb_->SetLocation(CiRect(layout.position, at.left, layout.position + layout.length, at.right), false);
    return kNoErr;
}

// Searches the rows on show, with case, and returns a row, not an index into categoryFiles. A
// category scrolled out of view gives -1.
int32_t CObjMatPresets::FindCategoryText(const std::string& name) const
{
    for (int32_t row = 0; row < kCategoryRows; ++row) {
        const CTxElement* text = categoryTexts_[row];
        const char* shown = text ? text->TxString() : nullptr;
        if (shown && *shown && name == shown)
            return row;
    }
    return -1;
}

// Searches all files, shown or not, and ignores case. The folder and the last extension are cut
// off first, so "a/Old.Wood.x" is compared as "Old.Wood".
int32_t CObjMatPresets::FindCategoryFile(const std::string& name) const
{
    for (size_t i = 0; i < categoryFiles.size(); ++i) {
        std::string file = categoryFiles[i];
        const size_t slash = file.find_last_of('/');
        if (slash != std::string::npos)
            file.erase(0, slash + 1);
        const size_t dot = file.find_last_of('.');
        if (dot != std::string::npos)
            file.resize(dot);
        if (strcasecmp(file.c_str(), name.c_str()) == 0)
            return int32_t(i);
    }
    return -1;
}

void CObjMatPresets::RememberCategoryName()
{
    const CTxElement* text = CategoryText(CategoryRow());
    // A row without a text leaves the remembered name alone, so the selection is not lost.
    if (text && text->TxString())
        categoryName_ = text->TxString();
}

int32_t CObjMatPresets::SelectCategory(const std::string& name)
{
    // Text edits are committed while the earlier library is still open; OpenLibraryFile below
    // closes it.
    CommitTextEdits();
    const int32_t before = CategoryRow();
    const int32_t row = FindCategoryText(name);
    if (row >= 0)
        SetCategoryRow(row);
    // Runs also for a name that was not found. No row equals -1, so none stays highlighted.
    for (int32_t r = 0; r < kCategoryRows; ++r)
        if (CTxElement* text = categoryTexts_[r])
            text->SetTxColor(CImVector(r == row ? kSelectedCategoryText : kOtherCategoryText), true);
    if (row < 0)
        return kErrNotFound;
    RememberCategoryName();
    // The objects library's preview follows a new category: a path is drawn at once, anything
    // else rendered again.
    if (kind_ == kObjectPresets && (!library_ || row != before))
        RefreshObjectPreview_();
    // The row must be set by now, since a null file makes OpenLibraryFile take the path from it.
    // The refresh also clears the selection and updates the scroller.
    const int32_t err = OpenLibraryFile(nullptr, true, CFile::kPermReadWrite);
    ShowPresetTexts_(false);
    // Built even when the library did not open: presets is then empty and the old thumbnails are
    // wiped. The error from opening takes precedence over one from drawing.
    const int32_t drawn = BuildThumbnails();
    RefreshMarks_();
    return err ? err : drawn;
}

void CObjMatPresets::SelectFirstCategory_()
{
    const CTxElement* first = CategoryText(0);
    // An empty list leaves row 0 blank, and then nothing is selected.
    if (first && first->TxString() && *first->TxString())
        SelectCategory(first->TxString());
}

// ---- Single cells, track clicks and thumb drags ---------------------------------------------------

int32_t CObjMatPresets::LastFirstCell() const
{
    // The last position leaves one cell free at the end: 45 presets in 30 cells give 16, which
    // shows presets 16 to 44 in the first 29 cells.
    return std::max(0, int32_t(presets.size()) - int32_t(cells.size()) + 1);
}

int32_t CObjMatPresets::ScrollGridCells(const C2iVector& press, bool repeat)
{
    if (!gridState_ || cells.empty())
        return kStatusHandled;
    // A press in the lower half scrolls forward, one in the upper half back.
    const int32_t step = press.y >= gridState_->Location().Height() / 2 ? 1 : -1;
    if ((firstVisible <= 0 && step < 0) || (firstVisible >= LastFirstCell() && step > 0))
        return kStatusHandled;
    int32_t wait = 30;
    int32_t error = kNoErr;
    for (;;) {
        const int32_t next = firstVisible + step;
        if (next < 0 || next > LastFirstCell())
            break;
        firstVisible = next;
        const size_t n = cells.size();
        if (gridImage) {
            CHolder hold(gridImage, true, true);
            if (!hold.IsHeld() || !gridImage->Get())
                return kErrOutOfMemory;
            // As in ScrollGridRow, the order keeps a cell from being overwritten before it is
            // read: rising when going forward, falling when going back.
            if (step > 0)
                for (size_t i = 0; i + 1 < n; ++i)
                    ObjMatPresetsCopyCell(*gridImage, cells[i + 1].area, cells[i].area);
            else
                for (size_t i = n; i-- > 1;)
                    ObjMatPresetsCopyCell(*gridImage, cells[i - 1].area, cells[i].area);
        }
        // The one cell that shows a preset not shown before.
        if (int32_t drawn = DrawCell_(step > 0 ? n - 1 : 0); drawn && !error)
            error = drawn;
        for (size_t i = 0; i < n; ++i) {
            const int64_t index = int64_t(firstVisible) + int64_t(i);
            cells[i].presetId = index < int64_t(presets.size()) ? presets[size_t(index)].id : -1;
            cells[i].enabled = index < int64_t(presets.size());
        }
        RefreshMarks_();
        // Picture 0 stands for the start, 2 for the end and 1 for between. The start is tested
        // first, so a grid that cannot scroll shows 0.
        const uint32_t state = firstVisible == 0 ? 0 : firstVisible >= LastFirstCell() ? 2 : 1;
        gridState_->SetImage(state, false, false, false, true);
        if (!repeat || !ButtonStillDown())
            break;
        DelayTicks(uint32_t(wait));
        // The wait shrinks by one tick a step, from 30 down to none, so the scrolling speeds up
        // while the button is held.
        wait = std::max(0, wait - 1);
    }
    return error ? error : kStatusHandled;
}

namespace {

// The aim of a click in a scroller's track (track coordinates), as a fraction of the thumb's
// travel; false when the click falls outside the track's inner area.
bool ObjMatPresetsTrackAim(const CElement& track, const CiRect& thumb, C2iVector p, double& fraction)
{
    const CiRect area = track.Location();
    if (!(p.x > 10 && p.y >= 14 && p.x < area.Width() - 11 && p.y < area.Height() - 13))
        return false;
    p.y = std::min(p.y, 224);
    // A click on the thumb itself aims at its present top, and so asks for no move.
    int32_t aim = thumb.top;
    // With a thumb from 50 to 90, a click at 150 aims at 50 + 60 + 5 = 115. The travel is 214 - 40
    // = 174, which makes the fraction 105 / 174, about 0.6. A click at 30 aims at 27, about 0.1.
    if (p.y >= thumb.bottom)
        aim = thumb.top + (p.y - thumb.bottom) + 5;
    else if (p.y < thumb.top)
        aim = p.y - 3;
    const int32_t travel = 214 - thumb.Height();
    // The thumb's top starts at 10, hence the subtraction. A thumb that fills the track has no
    // travel and gives 0 instead of a division by zero.
    fraction = travel > 0 ? std::min(1.0, double(aim - 10) / double(travel)) : 0.0;
    return true;
}

} // namespace

int32_t CObjMatPresets::PageGrid(const C2iVector& press)
{
    double f = 0.0;
    if (!scrollParent_ || !thumb_ || !ObjMatPresetsTrackAim(*scrollParent_, thumb_->Location(), press, f))
        return kStatusHandled;
    // The target is a cell index, ten to a row. With 6 as the last row and a fraction of 0.6 it is
    // about 36, three whole rows on from cell 0.
    const int32_t target = int32_t(double(LastGridRow(int32_t(presets.size()))) * f * 10.0);
    const int32_t rows = (target - firstVisible) / 10;
    // The distance gives only the direction. ScrollGridRows checks the limits for itself, so calls
    // past the end move nothing.
    if (rows != 0)
        for (int32_t k = 0; k < 5; ++k)
            ScrollGridRows(rows > 0, !popUpMode_);
    return kStatusHandled;
}

int32_t CObjMatPresets::PageCategories(const C2iVector& press)
{
    double f = 0.0;
    if (!catScrollParent_ || !catThumb_ || !ObjMatPresetsTrackAim(*catScrollParent_, catThumb_->Location(), press, f))
        return kStatusHandled;
    // Categories scroll one at a time, so the target is an offset without the grid's factor of
    // ten.
    const int32_t target = int32_t(double(LastCategoryRow(int32_t(categoryFiles.size()))) * f);
    if (target != categoryOffset_)
        for (int32_t k = 0; k < kCategoryRows; ++k)
            ScrollCategories(target > categoryOffset_, !popUpMode_);
    return kStatusHandled;
}

// The parameter grid hides the member of the same name: here it tells whether the presets or the
// categories scroll.
int32_t CObjMatPresets::DragThumb_(CElement* track, CElement* thumb, bool grid)
{
    if (!track || !thumb)
        return kStatusHandled;
    C2iVector desktop, last;
    bool started = false;
    while (TrackPointer(desktop)) {
        const C2iVector p = track->FulcrumDesktopToLocal(desktop);
        // The first point only sets the reference, so the thumb does not jump to the pointer when
        // the drag begins.
        if (!started) {
            last = p;
            started = true;
            continue;
        }
        const CiRect at = thumb->Location();
        const int32_t h = at.Height();
        int32_t dy = p.y - last.y;
        const int32_t height = track->Location().Height();
        // Outside the track the thumb moves on by 5 for each point read, and last stays put, so
        // the drag resumes from the last point inside.
        if (p.y < 0)
            dy = -5;
        else if (p.y > height)
            dy = 5;
        else
            last = p;
        // The inner max keeps the upper bound from falling below 10, since std::clamp is undefined
        // when its bounds are reversed.
        const int32_t y = std::clamp(at.top + dy, 10, std::max(10, 224 - h));
        thumb->SetLocation(CiRect(y, at.left, y + h, at.right), true);
        const int32_t travel = std::max(1, 214 - h);
        if (grid) {
            // With 6 as the last row, a thumb 40 high and y 97, the target is 6 * 87 / 174 * 10 =
            // 30. As y stays within the travel, the target cannot pass the last row, which matters
            // because ScrollGridRow checks no limits.
            const int32_t target = int32_t(double(LastGridRow(int32_t(presets.size()))) * (y - 10) / travel * 10.0);
            for (int32_t rows = (target - firstVisible) / 10; rows != 0; rows += rows > 0 ? -1 : 1)
                if (ScrollGridRow(rows > 0) != kNoErr)
                    break;
        } else {
            const int32_t target = int32_t(double(LastCategoryRow(int32_t(categoryFiles.size()))) * (y - 10) / travel);
            // Each step moves the offset by exactly one, so the loop meets the target without
            // passing it. An error ends the steps for this point but not the drag.
            while (categoryOffset_ != target)
                if (StepCategories(target > categoryOffset_) != kNoErr)
                    break;
        }
    }
    return kNoErr;
}

int32_t CObjMatPresets::DragGridThumb()
{
    // Without an open library there are no presets to scroll through. The category thumb needs no
    // such check, as its list comes from the folder.
    if (!library_)
        return kStatusHandled;
    return DragThumb_(scrollParent_, thumb_, true);
}

int32_t CObjMatPresets::DragCategoryThumb()
{
    return DragThumb_(catScrollParent_, catThumb_, false);
}
