// The picture library's grid, previews, messages and picture operations.

#include "quarn/mateditors/PictTextures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/psplugins/PSPluginHost.h"
#include "platform/Beep.h"
#include "platform/Clipboard.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/mateditors/PictureClipboard.h"
#include "quarn/mateditors/PictureFit.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/terrain/TerrainExport.h"

// Keeps the picture library window in step with the global picture list: a paged grid of cells,
// three previews of the current picture, and the operations that change it. Button messages arrive
// in DispatchUIMessage, which asks for confirmation where needed and calls the operation; the
// operation then redraws the cell and the previews. The current picture and its cell index live in
// two globals shared with code outside the class, while each picture's own selected flag decides
// which cell is framed. SetupDialog has to succeed before the rest is used, because it finds the
// elements and allocates the previews that the drawing methods write into.
C3dCImage* gPictLibraryCurrent = nullptr;
// A cell index within the visible page, not an index into the picture list; the list index is
// firstIndex_ plus this. DrawCell_ resets it whenever it draws a selected picture.
int32_t gPictLibrarySelectedCell = 0;

namespace {

// Handed to ShowError by RunFilter when there is no current picture to work on.
constexpr const char* kPictTexturesFilterError = "Please import Picture to apply filter to";
// The scroll bar's track lies inside these margins (top, bottom).
constexpr int32_t kPictTexturesTrackTop = 6;
constexpr int32_t kPictTexturesTrackBottom = 27;

// ---- Pixels ------------------------------------------------------------------------------------

// The image at the size, made or resized; false when memory fails.
bool PictTexturesSized(CImage*& image, int32_t width, int32_t height)
{
    // An image that already fits is kept with its old pixels, and one of another size is deleted
    // rather than scaled. Callers must therefore fill the image again either way. After a failure
    // the pointer is null, so the next call starts afresh.
    if (image && int32_t(image->UnitsPerRow()) == width && int32_t(image->TotalRows()) == height)
        return true;
    delete image;
    image = NewEditDialogPicture(width, height);
    return image != nullptr;
}

// Calls f(from pixel, to pixel) over two images of one size; false when either cannot be held
// or the sizes differ.
template <class F>
bool PictTexturesEach(CImage* from, CImage* to, F f)
{
    if (!from || !to || from->UnitsPerRow() != to->UnitsPerRow() || from->TotalRows() != to->TotalRows())
        return false;
    // As elsewhere in this file, an image that is only read gets a navigator with both flags
    // false, and one that is written gets both flags true.
    CImNavigator a(from, nullptr, false, false);
    CImNavigator b(to, nullptr, true, true);
    if (!a.IsValid() || !b.IsValid())
        return false;
    for (int32_t y = 0; y < a.TotalY(); ++y)
        for (int32_t x = 0; x < a.TotalX(); ++x)
            f(*a.AtAbs(x, y), *b.AtAbs(x, y));
    return true;
}

// Runs f over one image in place. A null image and pixels that cannot be held both give false,
// which callers report as running out of memory.
template <class F>
bool PictTexturesEachPixel(CImage* image, F f)
{
    if (!image)
        return false;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return false;
    for (int32_t y = 0; y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            f(*nav.AtAbs(x, y));
    return true;
}

// Copies whole 32-bit pixels, alpha included, and inherits the demand for equal sizes: it never
// scales or crops.
bool PictTexturesCopy(CImage* from, CImage* to)
{
    return PictTexturesEach(from, to, [](const CImVector& a, CImVector& b) { b = a; });
}

// The weights add up to 100, so the result stays within 0 to 255 and fits the alpha byte it is
// shifted into. Pure red gives 255 * 30 / 100 = 76, and a pixel that is already grey keeps its
// value exactly.
uint32_t PictTexturesGreyOf(uint32_t p)
{
    return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
}

int32_t PictTexturesHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    // This procedure takes the window's place in the application's heartbeat chain: the window's
    // own heartbeat (its elements' pointer procedures) goes on beside the library's.
    CHoCanvas::Heartbeat(identity, parms, data);
    // The identity is the window pointer that SetupDialog passed when it subscribed this
    // procedure.
    auto* window = reinterpret_cast<CPictTextures*>(identity);
    if (window->PreHeartbeatCheck(parms))
        return kNoErr;
    return window->Heartbeat();
}

// The cell procedure: a click selects the cell's picture.
int32_t PictTexturesCellProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    // The selection is made before the message goes out, so whoever handles the message already
    // finds the clicked picture current. An element that is no cell gives -1, which ClickCell
    // refuses.
    if (CPictTextures* window = CPictTextures::Current())
        window->ClickCell(window->CellOf(element));
    const CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

// Sends its message when the button goes down.
int32_t PictTexturesDownProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    const CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

} // namespace

// ==== Set-up =====================================================================================

int32_t CPictTextures::CellOf(const CElement* element) const
{
    // The test for a null element matters: without it, null would match the first cell whose
    // element has not been found yet.
    for (int32_t i = 0; i < kGridCells; ++i)
        if (element && cellElements_[i] == element)
            return i;
    return -1;
}

// Every text here is optional. A missing list, a short list or an invalid entry leaves the member
// as it was, and nothing is reported to SetupDialog.
void CPictTextures::LoadTexts_(CResourceEnv* env)
{
    if (!env)
        return;
    CIxText list(*env, "picttextures", CIxText::kNone);
    if (list.Result() == kNoErr && list.IsValid())
        for (int32_t i = 0; i < kFileTexts; ++i)
            if (uint32_t(kFirstFileText + i) < list.Entries()) {
                const char* text = list.Text(uint32_t(kFirstFileText + i));
                // The invalid text is recognised by its address, not by its characters.
                if (text && text != CIxText::kInvalidText)
                    fileTexts_[i] = text;
            }
    // This text is later used as a printf format with a single long argument, so the resource must
    // hold exactly one matching conversion, such as %ld.
    CIxText pattern(*env, "new image format", 0);
    if (pattern.Result() == kNoErr && pattern.IsValid() && pattern.Text() && pattern.Text() != CIxText::kInvalidText)
        namePattern_ = pattern.Text();
}

// Works in order of dependence: elements from the resource first, then their procedures and
// images, then texts and the counter. The first failure returns at once and leaves the earlier
// steps in place.
int32_t CPictTextures::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "picttextures");
    if (err != kNoErr)
        return err;
    CHoElement* root = HoElement();
    // The previews are indexed by EPictPart in the drawing code, so the order of these names has
    // to follow that enumeration.
    const char* previewNames[3] = {"pict preview", "alpha preview", "total preview"};
    for (int32_t i = 0; i < 3; ++i)
        if (!(previewElements_[i] = FindEditDialogElement<CImElement>(root, previewNames[i])))
            return kErrUnexpectedType;
    scrollBar_ = FindEditDialogElement<CElement>(root, "scroll bar");
    knob_ = FindEditDialogElement<CElement>(root, "scroll knob");
    status_ = FindEditDialogElement<CTxElement>(root, "status text");
    CElement* grid = gridElement_ = FindEditDialogElement<CElement>(root, "pict grid");
    // The arrows are only checked for existence; they are reached by name later, so no pointer to
    // them is kept.
    if (!scrollBar_ || !knob_ || !status_ || !grid || !FindEditDialogElement<CElement>(root, "scroll up arrow") ||
        !FindEditDialogElement<CElement>(root, "scroll down arrow"))
        return kErrUnexpectedType;
    for (int32_t i = 0; i < kGridCells; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "grid %d", int(i));
        CElement* found = nullptr;
        // Cells are looked up below the grid element by number, and each one must be an image
        // element. A single missing cell fails the whole set-up, which is why later loops can
        // count on a full array.
        if (grid->FindByPathName(name, found) != kNoErr || !(cellElements_[i] = dynamic_cast<CImElement*>(found)))
            return kErrUnexpectedType;
        cellElements_[i]->SetUserData(CExObject::kUserData2, reinterpret_cast<intptr_t>(this));
        hoverables_.push_back(cellElements_[i]);
        if ((err = FindSetDescElementProcs(grid, name, &PictTexturesCellProc, nullptr, nullptr)))
            return err;
        const CiRect r = cellElements_[i]->Location();
        // Each cell gets an image of its own at the element's size. No pointer to it is kept here,
        // as drawing reaches it through the element.
        CImage* image = NewEditDialogPicture(r.Width(), r.Height());
        if (!image)
            return kErrOutOfMemory;
        cellElements_[i]->SetImage(image, false, true, false, false, false);
    }
    if ((err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey)))
        return err;
    for (const char* button : {"delete pict", "delete all pict", "open list", "save list", "rename pict"})
        if ((err = FindSetElementProcs(button, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr)))
            return err;
    for (const char* button : {"pict load", "pict copy", "pict paste", "pict white", "pict black", "alpha load",
                               "alpha copy", "alpha paste", "alpha invert", "alpha white", "alpha black", "total load",
                               "total copy", "total paste", "total new"})
        if ((err = FindSetElementProcs(button, &CUIHostCanvas::DefIxImButton, nullptr, nullptr)))
            return err;
    // These act on the press instead of the release. The knob and the bar depend on it, because
    // DragKnob_ follows the pointer from inside the message handler.
    for (const char* plugin : {"pict plugin", "alpha plugin", "total plugin", "scroll up arrow", "scroll down arrow",
                               "scroll knob", "scroll bar"})
        if ((err = FindSetElementProcs(plugin, &PictTexturesDownProc, nullptr, nullptr)))
            return err;
    // Collects the elements that show a help line when the pointer rests on them. The cells were
    // added earlier and so are tested first by Heartbeat. A name that is not found is skipped
    // here, not treated as an error.
    for (const char* named : {"ok", "cancel", "delete pict", "delete all pict", "open list", "save list", "rename pict",
                              "pict load", "pict copy", "pict paste", "pict white", "pict black", "alpha load",
                              "alpha copy", "alpha paste", "alpha invert", "alpha white", "alpha black", "total load",
                              "total copy", "total paste", "total new", "pict plugin", "alpha plugin", "total plugin",
                              "pict preview", "alpha preview", "total preview"})
        if (CElement* e = FindEditDialogElement<CElement>(root, named))
            hoverables_.push_back(e);
    for (int32_t i = 0; i < 3; ++i) {
        const CiRect r = previewElements_[i]->Location();
        // Unlike the cell images, these are kept in previews_, because PictureLibrarySetImage and
        // RefreshPreviews write straight into their pixels.
        if (!previews_[i] && !(previews_[i] = NewEditDialogPicture(r.Width(), r.Height())))
            return kErrOutOfMemory;
        previewElements_[i]->SetImage(previews_[i], true, true, false, false, false);
        previewElements_[i]->SetImUseAlpha(true, false);
    }
    LoadTexts_(env);
    // New pictures are numbered on from the pictures already there.
    pictureCounter = PictureCount_();
    // Subscribed last, so that the heartbeat first runs on a window whose elements have all been
    // found.
    if (!SubscribeEditDialogHeartbeat(this, &PictTexturesHeartbeatProc, heartbeatSubscribed_))
        return kErrFailedCreation;
    return kNoErr;
}

// ==== Grid ========================================================================================

int32_t CPictTextures::PictureCount_() const { return gPictureList ? int32_t(gPictureList->Used()) : 0; }

// Gives null for any index outside the list and for a missing list. DrawAllCells_ relies on this
// to ask for cells past the end.
C3dCImage* CPictTextures::ListPicture_(int32_t index) const
{
    return index >= 0 && index < PictureCount_() ? gPictureList->GetEntry(uint32_t(index))->picture : nullptr;
}

// Leaves an existing name alone, so it can be called on every picture each time the grid is filled
// without using up numbers.
void CPictTextures::NameUnnamed_(C3dCImage* picture)
{
    const char* name = PictureName(picture);
    if (name && name[0])
        return;
    char text[CPictureHolder::kNameSize];
    // The counter is raised before use: with 5 pictures at set-up, the first unnamed picture gets
    // number 6. A longer text is cut to the name size.
    std::snprintf(text, sizeof text, namePattern_.c_str(), long(++pictureCounter));
    (void)RegisterPictureName(picture, text);
}

// Draws one cell from its picture and brings the cell's state into line with it. The index is not
// checked here, so callers must pass one inside the grid.
void CPictTextures::DrawCell_(int32_t cell)
{
    SGridCell& c = cells_[cell];
    CImElement* element = cellElements_[cell];
    if (c.picture && c.picture->IsValid()) {
        // The picture's flag overrules the cell's, so a caller has to change the picture's flag
        // before redrawing. This also lets the selection survive scrolling: after one row down,
        // the selected picture is drawn kGridColumns cells earlier and the global index follows
        // it.
        c.selected = c.picture->selected != 0;
        if (c.selected)
            gPictLibrarySelectedCell = cell;
        if (element) {
            // Heartbeat reads this pointer back to show the picture's name, and
            // ShowNewPictureInCell_ reads the flag stored next to it.
            element->SetUserData(CExObject::kUserData0, reinterpret_cast<intptr_t>(c.picture));
            element->SetUserData(CExObject::kUserData1, c.selected ? 1 : 0);
            ShowImageInElement(element, false, c.selected ? kFrameSelected : kFrameNormal);
            element->SetImOpacity(1.0f, false);
            element->Show(true);
            element->Invalidated(false);
        }
    } else {
        // A missing or invalid picture empties the cell and clears the pointer in the element, so
        // no stale picture is left behind for the hover text.
        c = SGridCell{};
        if (element) {
            element->SetUserData(CExObject::kUserData0, 0);
            element->Hide(true);
        }
    }
}

void CPictTextures::DrawAllCells_()
{
    for (int32_t i = 0; i < kGridCells; ++i) {
        // Cells beyond the last picture receive null here, and DrawCell_ then hides them.
        cells_[i].picture = ListPicture_(firstIndex_ + i);
        DrawCell_(i);
    }
}

// Each cell is emptied before it is drawn, since DrawCell_ hides the element only when the cell
// has no valid picture.
void CPictTextures::ClearGrid_()
{
    for (int32_t i = 0; i < kGridCells; ++i) {
        cells_[i] = SGridCell{};
        DrawCell_(i);
    }
}

void CPictTextures::ShowScrollBar_(bool on)
{
    scrollBarShown_ = on;
    for (CElement* e : {scrollBar_, knob_})
        if (e)
            e->SetShown(on, true);
}

void CPictTextures::ShowPreviews_(bool on)
{
    for (CImElement* e : previewElements_)
        if (e)
            e->SetShown(on, true);
}

// Sets the knob from firstIndex_. It is the reverse of DragKnob_, which sets firstIndex_ from the
// pointer.
void CPictTextures::PlaceKnob_()
{
    if (!scrollBar_ || !knob_)
        return;
    const CiRect bar = scrollBar_->Location();
    const CiRect k = knob_->Location();
    // The knob's own height is taken off so that its lower edge stays on the track in the last
    // position. A bar 200 high with a knob of 20 leaves 200 - 6 - 27 - 20 = 147.
    const int32_t track = std::max(bar.Height() - kPictTexturesTrackTop - kPictTexturesTrackBottom - k.Height(), 0);
    // Rounded up, so that a partly filled last row counts as a row.
    const int32_t rows = (PictureCount_() + kGridColumns - 1) / kGridColumns;
    // At least 1, because it is the divisor below; when every row fits, the knob simply stays at
    // the top.
    const int32_t lastRow = std::max(rows - kGridCells / kGridColumns, 1);
    // With a track of 147, a last row of 7 and row 3 at the top, the knob goes 147 * 3 / 7 = 63
    // below the upper margin. The smaller of the two rows is taken, so the knob cannot leave the
    // track.
    const int32_t top = bar.top + kPictTexturesTrackTop + track * std::min(firstIndex_ / kGridColumns, lastRow) / lastRow;
    knob_->SetLocation(CiRect(top, k.left, top + k.Height(), k.right), true);
}

// Clears flags only. The current picture stays current and nothing is redrawn, so the caller has
// to select a picture and draw afterwards.
void CPictTextures::Deselect_()
{
    if (gPictLibraryCurrent)
        gPictLibraryCurrent->selected = 0;
    for (SGridCell& c : cells_)
        c.selected = false;
}

// Rebuilds the grid from its first page and selects the picture of the given texture. Only the
// first page is searched: a picture further down the list, or none at all, leads to the first cell
// being selected.
int32_t CPictTextures::FillGrid(const CPictTexture* select)
{
    firstIndex_ = 0;
    PlaceKnob_();
    const int32_t count = PictureCount_();
    if (count == 0) {
        // With an empty list there is nothing to select, so the global pointer is cleared as well;
        // the operations test it to see whether there is a picture to act on.
        ShowPreviews_(false);
        ClearGrid_();
        ShowScrollBar_(false);
        gPictLibraryCurrent = nullptr;
        return kNoErr;
    }
    // The same limit as in ScrollGrid, so the bar appears exactly when the first page can be
    // scrolled down, which includes a grid that is just full.
    ShowScrollBar_(count >= kGridCells);
    const CPictureHolder* chosen = select ? select->Picture() : nullptr;
    // Flags are cleared across the whole list, not just this page. One left set further down would
    // frame a second cell once it scrolled into view.
    for (int32_t i = 0; i < count; ++i)
        if (C3dCImage* p = ListPicture_(i))
            p->selected = 0;
    int32_t selected = -1;
    for (int32_t i = 0; i < std::min(kGridCells, count); ++i) {
        C3dCImage* p = ListPicture_(i);
        NameUnnamed_(p);
        cells_[i].picture = p;
        cells_[i].selected = chosen && p == chosen;
        if (cells_[i].selected && selected < 0)
            selected = i;
    }
    for (int32_t i = std::min(kGridCells, count); i < kGridCells; ++i)
        cells_[i] = SGridCell{};
    if (selected < 0)
        selected = 0;
    gPictLibrarySelectedCell = selected;
    // Both the cell and the picture are marked before drawing, since DrawCell_ copies the flag
    // from the picture.
    cells_[selected].selected = true;
    if (cells_[selected].picture)
        cells_[selected].picture->selected = 1;
    ShowPreviews_(true);
    // This also makes the picture current, so gPictLibraryCurrent is not assigned separately.
    PictureLibrarySetImage(cells_[selected].picture);
    for (int32_t i = 0; i < kGridCells; ++i)
        DrawCell_(i);
    return kNoErr;
}

// Pages to the newest picture, which is the last in the list, and selects it. Returns the cell it
// landed in; for an empty list the result is FillGrid's.
int32_t CPictTextures::UpdateGrid()
{
    Deselect_();
    const int32_t count = PictureCount_();
    if (count == 0)
        return FillGrid(nullptr);
    const int32_t newest = count - 1;
    // Moves on by whole rows, which keeps the columns aligned, and stops as soon as the newest
    // picture is on the page. If a grid had 12 cells in 4 columns, list index 19 would move the
    // start to 8 and land in cell 11.
    while (newest - firstIndex_ > kGridCells - 1)
        firstIndex_ += kGridColumns;
    ShowScrollBar_(count >= kGridCells);
    PlaceKnob_();
    const int32_t cell = newest - firstIndex_;
    C3dCImage* picture = ListPicture_(newest);
    NameUnnamed_(picture);
    // Marked before DrawAllCells_, which takes the frame from this flag.
    picture->selected = 1;
    gPictLibrarySelectedCell = cell;
    ShowPreviews_(true);
    DrawAllCells_();
    PictureLibrarySetImage(picture);
    return cell;
}

// Moves the page by delta pictures and returns false, changing nothing, when it would pass either
// end. The delta should be a whole number of rows, because the knob code divides firstIndex_ by
// the column count.
bool CPictTextures::ScrollGrid(int32_t delta, bool fromKnob)
{
    const int32_t count = PictureCount_();
    if (!((delta > 0 && count - firstIndex_ > kGridCells - 1) || (delta < 0 && firstIndex_ + delta >= 0)))
        return false;
    firstIndex_ += delta;
    DrawAllCells_();
    // During a drag the knob is placed by DragKnob_ under the pointer; placing it here too would
    // pull it back to the row position.
    if (!fromKnob)
        PlaceKnob_();
    return true;
}

int32_t CPictTextures::ClickCell(int32_t cell)
{
    if (cell < 0 || cell >= kGridCells)
        return kErrInvalidParameter;
    // The old picture's flag must go before its cell is redrawn, or DrawCell_ would read it and
    // frame the cell again.
    if (gPictLibraryCurrent)
        gPictLibraryCurrent->selected = 0;
    const int32_t previous = gPictLibrarySelectedCell;
    if (previous >= 0 && previous < kGridCells) {
        cells_[previous].selected = false;
        DrawCell_(previous);
    }
    if (C3dCImage* picture = cells_[cell].picture) {
        picture->selected = 1;
        gPictLibrarySelectedCell = cell;
        DrawCell_(cell);
        PictureLibrarySetImage(picture);
    }
    return kNoErr;
}

// Runs its own loop until TrackPointer reports the end of the drag, so the message handler that
// called it does not return before then.
void CPictTextures::DragKnob_()
{
    if (!scrollBar_ || !knob_)
        return;
    const CiRect bar = scrollBar_->Location();
    const int32_t trackTop = bar.top + kPictTexturesTrackTop;
    // Here the knob's height stays in, unlike in PlaceKnob_, because the pointer may be anywhere
    // on the track. The minimum of 1 keeps the division below valid for a very short bar.
    const int32_t track = std::max(bar.Height() - kPictTexturesTrackTop - kPictTexturesTrackBottom, 1);
    // Splits the track into lastRow + 1 equal bands, one for each possible top row. With a track
    // of 167 and a last row of 7, a pointer 80 below the top gives 80 * 8 / 167 = 3. Positions off
    // the track are clamped to the first or last row, and the 64-bit product cannot overflow.
    auto toRow = [&](int32_t y) {
        const int32_t rows = (PictureCount_() + kGridColumns - 1) / kGridColumns;
        const int32_t lastRow = std::max(rows - kGridCells / kGridColumns, 0);
        return std::clamp(int32_t(int64_t(y - trackTop) * (lastRow + 1) / track), 0, lastRow);
    };
    auto scrollTo = [&](int32_t y) {
        const int32_t row = toRow(y);
        // Goes row by row, and stops when ScrollGrid refuses; without that result the loop would
        // not end at the limits of the list.
        while (firstIndex_ / kGridColumns < row && ScrollGrid(kGridColumns, true)) {
        }
        while (firstIndex_ / kGridColumns > row && ScrollGrid(-kGridColumns, true)) {
        }
        const CiRect k = knob_->Location();
        // The knob follows the pointer itself instead of snapping to rows, but is held within the
        // track.
        const int32_t top = std::clamp(y, trackTop, trackTop + std::max(track - k.Height(), 0));
        knob_->SetLocation(CiRect(top, k.left, top + k.Height(), k.right), true);
    };
    // The pointer comes on the desktop; the bar and the knob lie in their parent's coordinates.
    const CElement* frame = scrollBar_->Parent();
    auto local = [frame](const C2iVector& desktop) { return frame ? frame->FulcrumDesktopToLocal(desktop) : desktop; };
    C2iVector p = PointerNow();
    // Done once before the loop, so a plain click on the bar scrolls even if the pointer never
    // moves.
    scrollTo(local(p).y);
    C2iVector last = p;
    while (TrackPointer(p)) {
        if (SpaceHeld()) {
            // The grid itself follows the pointer.
            if (gridElement_ && p != last) {
                // Only the difference since the last position is applied, so the desktop
                // coordinates need no conversion here.
                CiRect moved = gridElement_->Location();
                gridElement_->SetLocation(moved.Offset(C2iVector(p.x - last.x, p.y - last.y)), true);
            }
        } else {
            scrollTo(local(p).y);
        }
        // Updated in both modes. Otherwise, pressing the space bar in mid-drag would make the grid
        // jump by the whole distance already travelled.
        last = p;
    }
}

// ==== Previews ====================================================================================

int32_t CPictTextures::PictureLibrarySetImage(C3dCImage* picture)
{
    // A missing or invalid picture is refused with 1, and the previous current picture and its
    // previews stay.
    if (!picture || !picture->IsValid())
        return 1;
    for (const EPictPart part : {kPartColour, kPartAlpha}) {
        if (!previews_[part])
            continue;
        {
            // Tests that both sets of pixels can be held before drawing. The block ends before
            // DrawPictureFitted, so these navigators are gone by the time it works on the same
            // images.
            const CImNavigator to(previews_[part], nullptr, true, true), from(picture->Image(), nullptr, false, false);
            if (!to.IsValid() || !from.IsValid())
                return kErrOutOfMemory;
        }
        DrawPictureFitted(previews_[part], nullptr, picture->Image(), part == kPartAlpha, kFrameNormal);
    }
    // Set only after both parts are drawn, and before RefreshPreviews, which builds the total
    // preview from them and takes the frame's proportions from the current picture.
    gPictLibraryCurrent = picture;
    picture->selected = 1;
    RefreshPreviews();
    return kNoErr;
}

// Expects UpdateGrid to have run, so that the selected cell is the new picture's. It touches the
// element's data only, not the cell array.
void CPictTextures::ShowNewPictureInCell_(C3dCImage* picture)
{
    const int32_t cell = gPictLibrarySelectedCell;
    CImElement* element = cell >= 0 && cell < kGridCells ? cellElements_[cell] : nullptr;
    if (!element)
        return;
    if (element->UserData(CExObject::kUserData1) && gPictLibraryCurrent)
        gPictLibraryCurrent->selected = 1;
    element->SetUserData(CExObject::kUserData0, reinterpret_cast<intptr_t>(picture));
}

void CPictTextures::ShowCurrentCell_()
{
    const int32_t cell = gPictLibrarySelectedCell;
    if (cell >= 0 && cell < kGridCells && cellElements_[cell])
        ShowImageInElement(cellElements_[cell], true, cells_[cell].selected ? kFrameSelected : kFrameNormal);
}

// Builds the total preview by laying the colour preview over black, weighted by the alpha preview.
// It reads those two instead of the picture, so they must be up to date first.
int32_t CPictTextures::RefreshPreviews()
{
    CImage* colour = previews_[kPartColour];
    CImage* alpha = previews_[kPartAlpha];
    CImage* total = previews_[kPartWhole];
    if (!colour || !alpha || !total || !gPictLibraryCurrent)
        return kNoErr;
    // Cleared first because pixels of zero weight are skipped below and would otherwise keep the
    // previous picture.
    PictTexturesEachPixel(total, [](CImVector& p) { p = CImVector(0u); });
    CImNavigator c(colour, nullptr, false, false), a(alpha, nullptr, false, false), t(total, nullptr, true, true);
    if (!c.IsValid() || !a.IsValid() || !t.IsValid())
        return kErrOutOfMemory;
    const int32_t w = std::min({c.TotalX(), a.TotalX(), t.TotalX()});
    const int32_t h = std::min({c.TotalY(), a.TotalY(), t.TotalY()});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The alpha preview shows alpha as grey, so its red channel serves as the weight.
            const uint32_t weight = a.AtAbs(x, y)->R_();
            if (weight == 0)
                continue;
            const uint32_t p = c.AtAbs(x, y)->Get();
            uint32_t out = 0xFF000000u;
            // Each of the three colour bytes is scaled separately and rounded down: 200 at weight
            // 128 gives 200 * 128 / 255 = 100. The alpha byte stays at 255 whatever the weight.
            for (int shift = 0; shift < 24; shift += 8)
                out |= (((p >> shift) & 0xFF) * weight / 255) << shift;
            *t.AtAbs(x, y) = CImVector(out);
        }
    CImage* picture = gPictLibraryCurrent->Image();
    if (picture) {
        // The rectangle takes its height before its width, as top, left, bottom, right, while the
        // picture's size goes in as width, then height.
        const CiRect fit =
            FitRect(CiRect(0, 0, h, w), C2iVector(int32_t(picture->UnitsPerRow()), int32_t(picture->TotalRows())));
        for (CImNavigator* nav : {&t})
            if (fit.Width() > 0 && fit.Height() > 0) {
                // The rectangle's bottom and right lie one past the last pixel, hence the - 1 on
                // the far edges. An empty fit is skipped above, as its edges would fall outside.
                for (int32_t x = fit.left; x < fit.right; ++x) {
                    *nav->AtAbs(x, fit.top) = CImVector(kFrameNormal);
                    *nav->AtAbs(x, fit.bottom - 1) = CImVector(kFrameNormal);
                }
                for (int32_t y = fit.top; y < fit.bottom; ++y) {
                    *nav->AtAbs(fit.left, y) = CImVector(kFrameNormal);
                    *nav->AtAbs(fit.right - 1, y) = CImVector(kFrameNormal);
                }
            }
    }
    for (CImElement* e : previewElements_)
        if (e)
            e->Invalidated(false);
    return kNoErr;
}

// ==== Picture operations ==========================================================================

int32_t CPictTextures::DeletePictures(bool all)
{
    if (!gPictLibraryCurrent || !gPictureList) {
        Beep();
        return kNoErr;
    }
    // The undo picture is held as a bare pointer, so it is dropped before the list lets the
    // picture go. Its backup image stays and is reused by the next filter.
    auto forget = [this](const CPictureHolder* p) {
        if (p == undoPicture_)
            undoPicture_ = nullptr;
    };
    if (all) {
        // Runs from the end so that removing an entry does not shift those still to come.
        for (int32_t i = PictureCount_() - 1; i >= 0; --i) {
            C3dCImage* p = ListPicture_(i);
            forget(p);
            (void)gPictureList->Remove(p);
        }
    } else {
        forget(gPictLibraryCurrent);
        (void)gPictureList->Remove(gPictLibraryCurrent);
    }
    // The globals and cells are cleared before FillGrid, which would otherwise work with pointers
    // to removed pictures. FillGrid then selects the first picture that remains, if there is one.
    gPictLibrarySelectedCell = 0;
    gPictLibraryCurrent = nullptr;
    for (SGridCell& c : cells_)
        c = SGridCell{};
    FillGrid(nullptr);
    return NotifyOpener();
}

// Overwrites one part of the current picture and leaves the other as it is. With invert set, the
// part and the colour are ignored.
int32_t CPictTextures::FillPart(EPictPart part, bool white, bool invert)
{
    if (!gPictLibraryCurrent) {
        Beep();
        return kNoErr;
    }
    CImage* image = gPictLibraryCurrent->Image();
    bool ok;
    if (invert)
        ok = image && InvertAlpha(*image);
    else if (part == kPartAlpha)
        ok = PictTexturesEachPixel(image, [white](CImVector& p) {
            // Replaces the top byte only: 0x80123456 becomes 0xFF123456 for white and 0x00123456
            // for black.
            p = CImVector((p.Get() & 0xFFFFFFu) | (white ? 0xFF000000u : 0u));
        });
    else
        ok = PictTexturesEachPixel(image, [white](CImVector& p) {
            // The opposite mask: 0x80123456 becomes 0x80FFFFFF for white and 0x80000000 for black,
            // so the transparency is kept.
            p = CImVector((p.Get() & 0xFF000000u) | (white ? 0xFFFFFFu : 0u));
        });
    if (!ok)
        return kErrOutOfMemory;
    if (gPictLibrarySelectedCell >= 0 && gPictLibrarySelectedCell < kGridCells)
        DrawCell_(gPictLibrarySelectedCell);
    PictureLibrarySetImage(gPictLibraryCurrent);
    return kNoErr;
}

// Treats an image as having no usable alpha when random samples find only zero, and then makes it
// fully opaque. Returns 1 if some alpha was found and the image was left alone; 0 means either
// that it was made opaque or that its pixels could not be used.
int32_t MakeOpaqueIfTransparent(CImage* image)
{
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid() || nav.TotalX() <= 0 || nav.TotalY() <= 0)
        return 0;
    // Sampling usually settles the matter after a few reads, whatever the image's size. The test
    // is for any alpha above zero, not for full opacity.
    for (int i = 0; i < 10000; ++i) {
        const int32_t x = int32_t(CrtRand()) % nav.TotalX();
        const int32_t y = int32_t(CrtRand()) % nav.TotalY();
        if (nav.AtAbs(x, y)->Get() >> 24)
            return 1;
    }
    // Sets the alpha byte and keeps the colour: 0x00123456 becomes 0xFF123456.
    for (int32_t y = 0; y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            *nav.AtAbs(x, y) = CImVector(nav.AtAbs(x, y)->Get() | 0xFF000000u);
    return 0;
}

int32_t CPictTextures::PictureLibraryNewPicture(const char* name, int32_t width, int32_t height, CImVector colour)
{
    if (!gPictureList)
        return kErrOutOfMemory;
    CAppl* appl = appl_;
    C3dCImage* picture = nullptr;
    // A width or height below 1 is raised to 1, so an empty picture is never requested.
    if (const int32_t err = NewPictureInList(appl ? appl->SpoolEnv() : nullptr, uint32_t(std::max(width, 1)),
                                             uint32_t(std::max(height, 1)), picture))
        return err;
    if (CImage* image = picture->Image()) {
        PictTexturesEachPixel(image, [colour](CImVector& p) { p = colour; });
        // A colour given without alpha, such as 0x00FF0000, would make an invisible picture; this
        // turns it into 0xFFFF0000.
        MakeOpaqueIfTransparent(image);
    }
    // Named before the grid is paged: the grid names an unnamed newest picture itself.
    (void)RegisterPictureName(picture, name ? name : "");
    UpdateGrid();
    PictureLibrarySetImage(picture);
    ShowNewPictureInCell_(picture);
    ShowCurrentCell_();
    return kNoErr;
}

// The type is 0 for the whole picture, 1 for its colour and anything else for its alpha. Pasting
// the whole adds a new picture to the list, while pasting a part changes the current one.
int32_t CPictTextures::PictureLibraryCopyOrPaste(bool copy, int32_t type)
{
    if (copy) {
        if (!gPictLibraryCurrent || !gPictLibraryCurrent->IsValid() || !gPictLibraryCurrent->Image()) {
            Beep();
            return kStatusHandled;
        }
        const EClipPart part = type == 0 ? kClipWhole : type == 1 ? kClipColour : kClipAlpha;
        return CopyPictureToClipboard(gPictLibraryCurrent->Image(), part, DestWindow()) ? int32_t(kNoErr)
                                                                          : int32_t(kErrOutOfMemory);
    }
    // Lives to the end of the function, so every return below ends it.
    CPointerBusy busy;
    if (type == 0) {
        // No bitmap on the clipboard counts as handled, not as an error.
        if (!platform::ClipboardHasDib())
            return kStatusHandled;
        // The pasted picture arrives with a use that belongs to this function, so each way out
        // from here has to drop it exactly once.
        C3dCImage* picture = PasteClipboardPicture(DestWindow());
        if (!picture || !picture->IsValid() || !EnsureTwoRows(picture->Image())) {
            if (picture)
                CPictureHolder::DropUse(picture);
            return kErrOutOfMemory;
        }
        if (!gPictureList) {
            CPictureHolder::DropUse(picture);
            return kErrOutOfMemory;
        }
        // The name counts on from the library's counter (which then counts one up).
        char text[CPictureHolder::kNameSize];
        std::snprintf(text, sizeof text, namePattern_.c_str(), long(pictureCounter++));
        if (const int32_t err = gPictureList->Add(picture, text)) {
            CPictureHolder::DropUse(picture);
            return err;
        }
        CPictureHolder::DropUse(picture); // the list holds it now
        UpdateGrid();
        PictureLibrarySetImage(picture);
        ShowNewPictureInCell_(picture);
        ShowCurrentCell_();
        return kNoErr;
    }
    // Owned here for the length of the call; the paste functions get references to it.
    std::unique_ptr<CImage> pasted(ImageFromClipboard(DestWindow()));
    if (!pasted || !MakeOpaqueWithoutAlpha(pasted.get()) || !EnsureTwoRows(pasted.get()))
        return kErrOutOfMemory;
    return type == 1 ? PictureLibraryPasteColour(*pasted, *this) : PictureLibraryPasteAlpha(*this, *pasted);
}

// Works on copies: the chosen part goes into filterSource_, the plug-in writes filterResult_, and
// only a successful result is merged back into the picture. The whole picture is backed up just
// before that.
int32_t CPictTextures::RunFilter(EPictPart part)
{
    if (!gPictLibraryCurrent || !gPictLibraryCurrent->Image()) {
        ShowError(kPictTexturesFilterError);
        return kStatusHandled;
    }
    CImage* picture = gPictLibraryCurrent->Image();
    const int32_t w = int32_t(picture->UnitsPerRow()), h = int32_t(picture->TotalRows());
    if (!PictTexturesSized(filterSource_, w, h) || !PictTexturesSized(filterResult_, w, h))
        return kErrOutOfMemory;
    bool ok;
    // The filter gets an opaque image, so the picture's transparency cannot affect how its colours
    // are filtered.
    if (part == kPartColour)
        ok = PictTexturesEach(picture, filterSource_,
                              [](const CImVector& a, CImVector& b) { b = CImVector(a.Get() | 0xFF000000u); });
    else if (part == kPartAlpha)
        ok = PictTexturesEach(picture, filterSource_, [](const CImVector& a, CImVector& b) {
            // Alpha is shown to the filter as an opaque grey: 0x80 becomes 0xFF808080.
            const uint32_t v = a.Get() >> 24;
            b = CImVector(0xFF000000u | v << 16 | v << 8 | v);
        });
    else
        ok = PictTexturesCopy(picture, filterSource_);
    if (!ok)
        return kErrOutOfMemory;
    // Any nonzero result ends here as no error, with both the picture and the earlier undo state
    // untouched.
    if (RunFilterPlugin(*filterSource_, *filterResult_) != 0)
        return kNoErr;
    // Taken only after the filter has succeeded and before the first pixel is written back, so a
    // filter that did not finish cannot replace an undo that is still wanted.
    if (!PictTexturesSized(undoBackup_, w, h) || !PictTexturesCopy(picture, undoBackup_))
        return kErrOutOfMemory;
    undoPicture_ = gPictLibraryCurrent;
    if (part == kPartColour)
        ok = PictTexturesEach(filterResult_, picture, [](const CImVector& r, CImVector& p) {
            // Only the colour is taken over; the picture keeps its own alpha, since the filter saw
            // an opaque copy.
            p = CImVector((p.Get() & 0xFF000000u) | (r.Get() & 0xFFFFFFu));
        });
    else if (part == kPartAlpha)
        ok = PictTexturesEach(filterResult_, picture, [](const CImVector& r, CImVector& p) {
            // The result may have come back coloured, so it is reduced to grey before it becomes
            // alpha. The shift binds before the or, so it moves the grey value alone.
            p = CImVector((p.Get() & 0xFFFFFFu) | PictTexturesGreyOf(r.Get()) << 24);
        });
    else
        ok = PictTexturesCopy(filterResult_, picture);
    if (!ok)
        return kErrOutOfMemory;
    PictureLibrarySetImage(gPictLibraryCurrent);
    if (gPictLibrarySelectedCell >= 0 && gPictLibrarySelectedCell < kGridCells)
        DrawCell_(gPictLibrarySelectedCell);
    return kNoErr;
}

// Exchanges the picture with its backup instead of just restoring it, so a second call brings the
// filtered version back.
int32_t CPictTextures::UndoFilter()
{
    // The list is asked first because the undo picture is a bare pointer, and a picture may have
    // left the list since the filter ran.
    if (!undoPicture_ || !undoBackup_ || !gPictureList || !gPictureList->Find(undoPicture_))
        return kNoErr;
    CImage* picture = undoPicture_->Image();
    if (!picture)
        return kNoErr;
    CImage* temporary = NewEditDialogPicture(int32_t(picture->UnitsPerRow()), int32_t(picture->TotalRows()));
    if (!temporary)
        return kErrOutOfMemory;
    // The order makes the exchange: picture to temporary, backup to picture, temporary to backup.
    // If the picture has changed size since the filter, the second copy refuses and the picture
    // keeps its pixels.
    const bool ok = PictTexturesCopy(picture, temporary) && PictTexturesCopy(undoBackup_, picture) &&
                    PictTexturesCopy(temporary, undoBackup_);
    delete temporary;
    if (!ok)
        return kErrOutOfMemory;
    DrawAllCells_();
    // All cells are redrawn because the undone picture may be on any of them, but the previews
    // change only if they are showing it.
    if (undoPicture_ == gPictLibraryCurrent)
        PictureLibrarySetImage(gPictLibraryCurrent);
    return kNoErr;
}

// Puts one shared texture of the current picture into the diffuse, ambient and transparency
// channels.
int32_t CPictTextures::ApplyPictureToMaterial(C3dMaterial* material)
{
    if (!material || !gPictLibraryCurrent)
        return kNoErr;
    CPictTexture* texture = NewPictTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->SetPicture(gPictLibraryCurrent);
    // Held for the length of this function, so the texture cannot vanish while the channels take
    // it up. At the end it is deleted if no one else has kept a reference.
    texture->Reference();
    const int32_t channels[3] = {kMatDiffuseC, kMatAmbientC, kMatTrans};
    // Read before the textures are set, so it reflects the material as it came in. The modes are
    // switched only if all three were 0; a single channel with another mode leaves all three modes
    // alone.
    bool allConstant = true;
    for (int32_t c : channels)
        allConstant = allConstant && material->ChannelMode(c) == 0;
    for (int32_t c : channels)
        material->SetChannelTexture(c, 0, texture);
    if (allConstant)
        for (int32_t c : channels)
            material->SetChannelMode(c, 0x10000000);
    // These three follow every change of channel texture or mode, here and in TreeLabApplyPicture,
    // and must come after the last of them.
    material->UpdateTexturedFlag();
    material->RebindChannelTextures();
    material->RefreshTextures();
    if (texture->Unreference())
        delete texture;
    return kNoErr;
}

// Replaces the texture that the caller keeps in kept, along with the material's diffuse channel.
// Returns 1 and changes nothing without a current picture, and kStatusHandled on success. The
// reference now in kept belongs to the caller.
int32_t TreeLabApplyPicture(C3dMaterial& material, bool firstSlot, CPictTexture*& kept)
{
    if (!gPictLibraryCurrent)
        return 1;
    CPictTexture* texture = NewPictTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->SetPicture(gPictLibraryCurrent);
    texture->mapping.mode = firstSlot ? 2 : 0;
    texture->Reference();  // the lab's own
    material.SetChannelTexture(kMatDiffuseC, 0, texture);
    material.SetChannelMode(kMatDiffuseC, 0x10000000);
    material.UpdateTexturedFlag();
    material.RebindChannelTextures();
    material.RefreshTextures();
    // The old texture is released only once the material has moved to the new one.
    if (kept && kept->Unreference())
        delete kept;
    kept = texture;
    return kStatusHandled;
}

// Delivers the current picture to whoever opened the library, or to the selection and the edited
// material if no opener is recorded.
int32_t CPictTextures::NotifyOpener()
{
    if (!opener.empty()) {
        if (opener == "doc window")
            ApplyPictureToMaterial(EditedMaterial());
        CImage* image = gPictLibraryCurrent ? gPictLibraryCurrent->Image() : nullptr;
        // Sends the picture's size, or 0 by 0 when there is no current picture, for instance after
        // the last one was deleted.
        SendOpenerMessage(opener.c_str(), image ? int32_t(image->UnitsPerRow()) : 0, image ? int32_t(image->TotalRows()) : 0);
        // Cleared after the message has used its characters. An opener is served once; the next
        // call takes the path below.
        opener.clear();
        return kNoErr;
    }
    if (const int32_t err = ApplyToSelection())
        return err;
    return ApplyPictureToMaterial(EditedMaterial());
}

// ==== Messages ====================================================================================

int32_t CPictTextures::DispatchUIMessage(CUIMessage* message)
{
    const char* name = message ? message->IDName() : nullptr;
    if (!name)
        return CUIHostCanvas::DispatchUIMessage(message);
    const int32_t kind = message->MsgType();
    auto is = [name](const char* text) { return UINameIs(name, text); };
    // Comes before the visibility test, because this is the message that opens the hidden window.
    if (kind == CUIMessage::kUIMsgNotify && is("picttextures")) {
        OpenEditDialogModal(*this);
        return kStatusHandled;
    }
    if (!Visible())
        return kNoErr;
    // While a dialog is open over the library (the new-picture dialog, modal in its turn), its
    // buttons are its own: their "ok" and "cancel" must not close the library.
    if (UICmF() && Modality() > 0 && UICmF()->Modality() > Modality())
        return kNoErr;
    if (kind != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    // A message of this class counts as an answer already given, so the question is not asked
    // again.
    const bool confirmed = message->ClassEqual("delete preset");
    const bool haveCurrent = gPictLibraryCurrent != nullptr;
    // Commands that change the current picture are confirmed first.
    auto confirm = [&](const char* command) { return confirmed || Confirm(command); };

    if (is("ok") || is("cancel")) {
        // The window is closed before the opener is told, so the opener's reaction does not run
        // under a modal library.
        EndModal();
        Hide();
        if (is("ok")) {
            NotifyOpener();
            return kStatusHandled;
        }
        return kStatusCancelled;
    }
    if (is("pict grid")) {
        // Only a point inside a visible cell loads a picture; the rest of the grid takes the
        // message and does nothing.
        for (int32_t i = 0; i < kGridCells; ++i)
            if (cellElements_[i] && cellElements_[i]->Visible() && cellElements_[i]->Location().Contains(message->XY1()))
                return LoadPicture(kPartWhole, false), kStatusHandled;
        return kStatusHandled;
    }
    if (is("pict white") || is("pict black") || is("alpha white") || is("alpha black")) {
        if (!haveCurrent) {
            Beep();
            return kStatusHandled;
        }
        // The name has already been matched against the four commands, so its first letter is
        // enough to tell colour from alpha.
        if (confirm(name))
            FillPart(name[0] == 'p' ? kPartColour : kPartAlpha, std::strstr(name, "white") != nullptr, false);
        return kStatusHandled;
    }
    if (is("alpha invert")) {
        FillPart(kPartAlpha, false, true);
        return kStatusHandled;
    }
    if (is("delete pict") || is("delete all pict")) {
        if (!haveCurrent) {
            Beep();
            return kStatusHandled;
        }
        // Holding the option key turns the single deletion into deleting everything, though the
        // question is still asked under the original name.
        if (confirm(name))
            DeletePictures(is("delete all pict") || OptionHeld());
        return kStatusHandled;
    }
    if (is("pict copy") || is("alpha copy") || is("total copy")) {
        const int32_t err = PictureLibraryCopyOrPaste(true, name[0] == 't' ? 0 : name[0] == 'p' ? 1 : 2);
        // Success is turned into the handled status, so that it is not mistaken for a message
        // nobody took.
        return err ? err : kStatusHandled;
    }
    if (is("pict paste") || is("alpha paste") || is("total paste")) {
        // A paste into the current picture asks first.
        if (!is("total paste") && (!haveCurrent || !confirm(name))) {
            if (!haveCurrent)
                Beep();
            return kStatusHandled;
        }
        const int32_t err = PictureLibraryCopyOrPaste(false, name[0] == 't' ? 0 : name[0] == 'p' ? 1 : 2);
        return err ? err : kStatusHandled;
    }
    if (is("undo")) {
        UndoFilter();
        return kStatusHandled;
    }
    if (is("total new")) {
        const CUIMessage post(CUIMessage::kUIMsgNotify, "new pict", "picture editor", "", CUIMessage::kMsgGlobal);
        if (UICmF())
            UICmF()->SendUIMessage(&post);
        return kStatusHandled;
    }
    if (is("pict plugin") || is("alpha plugin") || is("total plugin")) {
        // The button is shown at full opacity while the filter runs and gets its former opacity
        // back afterwards, whether or not the filter succeeded.
        CImElement* button = FindEditDialogElement<CImElement>(HoElement(), name);
        const float resting = button ? button->ImOpacity() : 1.0f;
        if (button)
            button->SetImOpacity(1.0f, true);
        const int32_t err = RunFilter(name[0] == 'p' ? kPartColour : name[0] == 'a' ? kPartAlpha : kPartWhole);
        if (button)
            button->SetImOpacity(resting, true);
        return err == kNoErr ? kStatusHandled : err;
    }
    if (is("scroll up arrow") || is("scroll down arrow")) {
        ScrollGrid(is("scroll up arrow") ? -kGridColumns : kGridColumns, false);
        return kStatusHandled;
    }
    if (is("scroll knob") || is("scroll bar")) {
        DragKnob_();
        return kStatusHandled;
    }
    if (is("total load")) {
        LoadPicture(kPartWhole, false);
        return kStatusHandled;
    }
    if (is("pict load") || is("alpha load")) {
        // A part can only be loaded into an existing picture, whereas the total load above needs
        // none.
        if (haveCurrent) {
            if (is("pict load"))
                RegisterMovieName_();
            // The shift key counts for the colour load only.
            LoadPicture(is("pict load") ? kPartColour : kPartAlpha, is("pict load") && ShiftHeld());
        }
        return kStatusHandled;
    }
    if (is("rename pict")) {
        if (haveCurrent) {
            std::string text = PictureName(gPictLibraryCurrent);
            // Asks again, with a beep, as long as the name is empty. It ends when a name is
            // registered or the question is declined, which leaves the old name.
            while (AskName(text)) {
                if (text.empty()) {
                    Beep();
                    continue;
                }
                (void)RegisterPictureName(gPictLibraryCurrent, text.c_str());
                break;
            }
        }
        return kStatusHandled;
    }
    if (is("open list") || is("save list")) {
        PictureListFile(is("save list"));
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CPictTextures::Heartbeat()
{
    if (!Visible() || !HoElement())
        return kNoErr;
    const uint32_t now = CTimer::Ticks();
    // Limits the hover test to once in 6 ticks. The unsigned difference stays right when the tick
    // counter wraps round.
    if (now - lastHeartbeat_ < 6)
        return kNoErr;
    lastHeartbeat_ = now;
    [[maybe_unused]] const C2iVector p = HoElement()->FulcrumDesktopToLocal(EditDialogPointer());
    CElement* under = nullptr;
    // The first match wins, so where elements overlap, the order in which SetupDialog added them
    // decides.
    for (CElement* e : hoverables_)
        if (e->Visible() && e->LocalToFulcrumDesktop(e->LocalLocation()).Contains(EditDialogPointer())) {
            under = e;
            break;
        }
    // The text is looked up only when the pointer enters another element, which avoids opening a
    // resource on every beat.
    if (under == lastHover_)
        return kNoErr;
    lastHover_ = under;
    statusText_.clear();
    if (under) {
        // For a cell, the stored pointer is first checked against the list and only then asked for
        // its name. Everything else, including a cell whose picture is gone, gets the help text
        // filed under the element's name.
        if (auto* picture = reinterpret_cast<C3dCImage*>(under->UserData(CExObject::kUserData0));
            picture && dynamic_cast<CImElement*>(under) && gPictureList && gPictureList->Find(picture))
            statusText_ = PictureName(picture);
        else if (ResEnv()) {
            CIxText list(*ResEnv(), under->Name(), 0);
            if (list.Result() == kNoErr && list.IsValid() && list.Text() && list.Text() != CIxText::kInvalidText)
                statusText_ = list.Text();
        }
    }
    if (status_)
        SetTxString(status_, statusText_.c_str(), true, 0);
    return kNoErr;
}

// ==== Hooks =======================================================================================

void CPictTextures::Beep() { platform::MessageBeep(0); }

// The command name is not used: every command gets the same question.
bool CPictTextures::Confirm(const char*)
{
    // The preset libraries' deletion question; without its resources nothing is confirmed.
    std::unique_ptr<CResourceEnv> env = OpenPresetDialogResources("deletepreset");
    if (!env)
        return false;
    CDeletePreset dialog(UICmF(), env.get());
    return dialog.IsValid() && dialog.Ask() == EPresetDialogAnswer::kAccept;
}

void CPictTextures::ShowError(const char* text) { lastError = text ? text : ""; }

bool CPictTextures::AskName(std::string&) { return false; }

C2iVector CPictTextures::PointerNow() const { return EditDialogPointer(); }

bool CPictTextures::TrackPointer(C2iVector& at) { return EditDialogTrackPointer(at); }

bool CPictTextures::SpaceHeld() const
{
    CAppl* appl = appl_;
    // Without an application object the key counts as not held; the other key tests do the same.
    return appl && appl->SpaceDown();
}

bool CPictTextures::ShiftHeld() const
{
    CAppl* appl = appl_;
    return appl && appl->ShiftDown();
}

int32_t CPictTextures::RegisterMovieName_()
{
    // The picture's registered movie name goes: a loaded still replaces the movie.
    return kNoErr;
}

// Returns 0 when the filter ran. RunFilter takes any other value, including a failure to build the
// queues, as a reason to leave the picture alone.
int32_t CPictTextures::RunFilterPlugin(CImage& source, CImage& result)
{
    // The library's filter host runs the filter the user chooses from its menu over the two
    // images, which the queues lend back afterwards.
    CImageQ* from = nullptr;
    CImageQ* to = nullptr;
    if (CImageQ_External::Construct_CImageQ(from, &source, eImageIs_CImage, nullptr, nullptr) != 0)
        return kErrOutOfMemory;
    if (CImageQ_External::Construct_CImageQ(to, &result, eImageIs_CImage, nullptr, nullptr) != 0) {
        // The first queue has to give the image back before it is destroyed, because the image
        // belongs to the window's filterSource_.
        CImageQ_External::HandOverMainImage_CImageQ(from);
        CImageQ_External::Destruct_CImageQ(from);
        return kErrOutOfMemory;
    }
    char name[256] = {};
    float hdpi = 72.0f, vdpi = 72.0f;
    int32_t bits = 32;
    const int32_t err =
        CImageGate_PSHost::PSHost_Filter_Name(name, int32_t(sizeof name), from, to, hdpi, vdpi, bits, nullptr);
    // Done whatever the filter returned. Both images are handed back before the queues go, since
    // RunFilter still reads the result and both are reused for the next filter.
    CImageQ_External::HandOverMainImage_CImageQ(from);
    CImageQ_External::HandOverMainImage_CImageQ(to);
    CImageQ_External::Destruct_CImageQ(from);
    CImageQ_External::Destruct_CImageQ(to);
    return err;
}

bool CPictTextures::OptionHeld() const
{
    CAppl* appl = appl_;
    return appl && appl->OptionDown();
}

void CPictTextures::SendOpenerMessage(const char* name, int32_t width, int32_t height)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, name, "picttextures", "", CUIMessage::kMsgGlobal);
    // The size travels in the message's first point, width as x and height as y.
    message.SetXY0(width, height);
    if (HoElement())
        HoElement()->Notification(message, HoElement());
}
