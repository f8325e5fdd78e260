/*
 * Runs pop-up menus that scroll when their items do not fit the screen, each as a modal dialog
 * drawn into an off-screen bitmap and copied to its window. PopupMenu needs a filled list; it
 * sizes the cells, makes the bitmap and stays in the dialog until the menu closes, while timer and
 * mouse messages drive highlighting, scrolling and selection. A submenu is a nested PopupMenu call
 * made from HandleSelection, and its choice is passed up through resultMenu_ and
 * selectedIdentity_. Open menus share the hidden owner window and menuWindowArray, whose order,
 * parent before submenu, decides what closes with what.
 */
#include "fulcrum/ui/ScrollingMenu.h"

#include "fulcrum/core/WindowsEnv.h"
#include "fulcrum/imaging/ImVector.h"
#include "platform/Clock.h"
#include "platform/GuiFont.h"
#include "platform/Gdi.h"
#include "platform/ModalDialog.h"
#include "platform/Monitors.h"
#include "platform/SysColors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

// ---- Colours -------------------------------------------------------------------------------

bool SetSColorRGB(SColorRGB* color, uint32_t platformColor)
{
    if (!color)
        return false;
    // Red sits in the lowest byte: 0x00FF8040 gives red 64, green 128 and blue 255. The top byte
    // is ignored.
    color->red = uint8_t(platformColor & 0xFF);
    color->green = uint8_t((platformColor >> 8) & 0xFF);
    color->blue = uint8_t((platformColor >> 16) & 0xFF);
    return true;
}

bool SetSColorRGB(SColorRGB* color, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!color)
        return false;
    color->red = red;
    color->green = green;
    color->blue = blue;
    return true;
}

uint32_t PlatformColor(const SColorRGB& color)
{
    // Packs in the order SetSColorRGB unpacks: red 64, green 128 and blue 255 give 64 + 32768 +
    // 16711680 = 0x00FF8040.
    return uint32_t(color.red) + 256u * color.green + 65536u * color.blue;
}

// ---- Shared state --------------------------------------------------------------------------

HWND CScrollingMenu::hiddenWindow = 0;
// Number of PopupMenu calls now inside their dialog, nested ones included. The call that brings it
// back to 0 tears down the shared state.
int32_t CScrollingMenu::nPopupMenu = 0;
// Rises and falls together with nPopupMenu; Destruct_ wants both at 0 before it destroys the owner
// window.
int32_t CScrollingMenu::hiddenWindowChildren = 0;
// The window given to the outermost PopupMenu. Nested calls find it set and leave it, so the input
// can go back to the real opener at the end.
HWND CScrollingMenu::hLastActive = 0;
// Set once a button press or a drag has been seen while a menu is up; cleared when an item is
// chosen and when the last menu closes.
bool CScrollingMenu::closeOnMouseUp = false;
// Open menu windows from the outermost inwards: the slot after a window holds the submenu opened
// from it, and 0 marks a free slot.
HWND CScrollingMenu::menuWindowArray[CScrollingMenu::kMenuWindowSlots] = {};

namespace {

constexpr const char* kHiddenClass = "BUTTON";

LRESULT HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// The hidden owner of every menu window: a disabled, hidden button.
HWND MakeHiddenWindow()
{
    platform::RegisterClass(kHiddenClass, &HiddenWindowProc); // kept once registered
    return platform::CreateWindow(0, kHiddenClass, "", 0, 0, 0, 0, 0, 0, 0, nullptr);
}

uint32_t Now()
{
    return platform::MilliSecondClock();
}

COLORREF ScrollingMenuToColorRef(const SColorRGB& c)
{
    return MakeColorRef(c.red, c.green, c.blue);
}

bool Inside(const RECT& r, int32_t x, int32_t y)
{
    // Right and bottom are excluded, so a rectangle from 0 to 10 holds 9 but not 10, and an empty
    // one holds nothing.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// ---- Construction --------------------------------------------------------------------------

CScrollingMenu::CScrollingMenu()
{
    valid_ = Construct_();
}

CScrollingMenu::CScrollingMenu(const CScrollingMenu& other) : CBaseObject()
{
    // The copy gets its own drawing context and the current system colours; only the items are
    // taken from other.
    valid_ = Construct_();
    if (valid_)
        valid_ = CopyListFrom_(other);
}

CScrollingMenu& CScrollingMenu::operator=(const CScrollingMenu& other)
{
    // A menu on the screen keeps its list, because its running dialog still points into the items
    // through highlightedItem_. The assignment then does nothing.
    if (this == &other || menuIsUp_)
        return *this;
    FreeList();
    // Validity is derived anew from the drawing context, so an object left invalid by a failed
    // copy can recover through a later assignment.
    valid_ = drawingContext_ != nullptr;
    if (valid_)
        valid_ = CopyListFrom_(other);
    return *this;
}

CScrollingMenu::~CScrollingMenu()
{
    Destruct_();
}

bool CScrollingMenu::Construct_()
{
    SetSColorRGB(&textColor_, platform::GetSysColor(platform::SysColor::WindowText));
    SetSColorRGB(&dimmedTextColor_, platform::GetSysColor(platform::SysColor::GrayText));
    SetSColorRGB(&highlightedTextColor_, platform::GetSysColor(platform::SysColor::HighlightText));
    SetSColorRGB(&backgroundColor_, platform::GetSysColor(platform::SysColor::Menu));
    SetSColorRGB(&highlightColor_, platform::GetSysColor(platform::SysColor::Highlight));
    // When the owner window has gone, the slots are cleared with it, since the menu windows they
    // name were owned by it.
    if (!hiddenWindow || !platform::IsWindow(hiddenWindow)) {
        hiddenWindow = 0;
        std::fill(std::begin(menuWindowArray), std::end(menuWindowArray), HWND(0));
    }
    // Windows NT before version 4 gets the thin border metrics, other systems the dialog frame
    // ones; DialogFrameWidth and DialogFrameHeight choose by this flag.
    framed_ = !(CWindowsEnv::OSType() == CWindowsEnv::kOSTypeNT && CWindowsEnv::OSMajorVersion() < 4);
    alignment_ = kAlignLeftAtPoint;
    drawingContext_ = platform::CreateCompatibleDC(nullptr);
    // Without a context the object stays invalid, and AppendList and PopupMenu refuse to work on
    // it.
    if (!drawingContext_)
        return false;
    textHeight_ = platform::GuiFontHeight();
    return true;
}

void CScrollingMenu::Destruct_()
{
    if (drawingContext_) {
        // A bitmap cannot be deleted while it is selected into a context, so the earlier one goes
        // back in before the context and the scratch bitmap are released.
        if (previousBitmap_)
            platform::SelectObject(drawingContext_, previousBitmap_);
        platform::DeleteDC(drawingContext_);
        drawingContext_ = nullptr;
    }
    if (scratchBitmap_) {
        platform::DeleteObject(scratchBitmap_);
        scratchBitmap_ = nullptr;
    }
    if (hiddenWindow && hiddenWindowChildren == 0 && nPopupMenu == 0) {
        platform::DestroyWindow(hiddenWindow);
        hiddenWindow = 0;
        closeOnMouseUp = false;
    }
    FreeList();
    valid_ = false;
}

bool CScrollingMenu::CopyListFrom_(const CScrollingMenu& other)
{
    for (const SMenuItem* i = other.firstItem_; i; i = i->next) {
        const CImVector color(i->color.red, i->color.green, i->color.blue);
        // Text is duplicated but the submenu pointer is shared by both lists. A null text makes
        // AppendList build a separator again. A failure part way leaves the items appended so far.
        if (!AppendList(i->identity, i->text, i->checkMark, i->dimmed, i->subMenu, i->hasColor ? &color : nullptr))
            return false;
    }
    return true;
}

// ---- Item memory ---------------------------------------------------------------------------

// Each block carries its size in front, so that freeing it can count it back.
void* CScrollingMenu::AllocatePtr(size_t bytes)
{
    // The limit keeps the sum with the size header from overflowing and lets the size fit the
    // 32-bit count.
    if (bytes > 0x7FFFFFF0u)
        return nullptr;
    // Zeroed memory is relied on: a new item starts with null next, text and subMenu, and copied
    // text is already terminated.
    auto* block = static_cast<uint64_t*>(std::calloc(1, bytes + sizeof(uint64_t)));
    if (!block)
        return nullptr;
    block[0] = bytes;
    allocatedBytes_ += uint32_t(bytes);
    return block + 1;
}

void CScrollingMenu::FreePtr(void* pointer)
{
    if (!pointer)
        return;
    // The pointer must come from AllocatePtr, as the real block begins one uint64_t before it. The
    // std::min keeps the running count from wrapping below 0.
    uint64_t* block = static_cast<uint64_t*>(pointer) - 1;
    allocatedBytes_ -= uint32_t(std::min<uint64_t>(block[0], allocatedBytes_));
    std::free(block);
}

void CScrollingMenu::ZeroPtr(void* pointer, size_t bytes)
{
    if (pointer)
        std::memset(pointer, 0, bytes);
}

// ---- The list ------------------------------------------------------------------------------

bool CScrollingMenu::AppendList(int32_t identity, const char* text, bool check, bool dimmed,
                                CScrollingMenu* subMenu, const CImVector* color)
{
    // Identities start at 1 because 0 is how PopupMenu reports that nothing was chosen.
    if (!valid_ || identity <= 0)
        return false;
    auto* item = static_cast<SMenuItem*>(AllocatePtr(sizeof(SMenuItem)));
    if (!item)
        return false;
    if (text) {
        const size_t length = std::strlen(text);
        item->text = static_cast<char*>(AllocatePtr(length + 1));
        if (!item->text) {
            FreePtr(item);
            return false;
        }
        std::memcpy(item->text, text, length);
    }
    item->identity = identity;
    item->checkMark = check;
    item->dimmed = dimmed;
    // Only a null text makes a separator; an empty string makes an ordinary item without a label.
    item->separator = text == nullptr;
    item->subMenu = subMenu;
    if (color) {
        item->hasColor = true;
        SetSColorRGB(&item->color, uint8_t(color->R_()), uint8_t(color->G_()), uint8_t(color->B_()));
    }
    // Walking the links themselves, not the items, lets an empty list and a filled one be extended
    // by the same assignment. The order of the calls is the order on the screen.
    SMenuItem** end = &firstItem_;
    while (*end)
        end = &(*end)->next;
    *end = item;
    ++itemCount_;
    return true;
}

bool CScrollingMenu::SetSubMenu(int32_t identity, CScrollingMenu* subMenu)
{
    if (!subMenu || !subMenu->IsValid())
        return false;
    // One submenu may hang from one item of this list, so setting it a second time fails, even for
    // the item that already has it.
    for (const SMenuItem* i = firstItem_; i; i = i->next) {
        if (i->subMenu == subMenu)
            return false;
    }
    SMenuItem* item = GetSMenuItemFromID(identity);
    if (!item)
        return false;
    item->subMenu = subMenu;
    return true;
}

bool CScrollingMenu::SetText(int32_t identity, const char* text)
{
    SMenuItem* item = GetSMenuItemFromID(identity);
    if (!item)
        return false;
    // A separator has no label to change; the call reports success and leaves it as it is.
    if (item->separator)
        return true;
    const size_t length = text ? std::strlen(text) : 0;
    // The new text is allocated before the old one is freed, so running out of memory leaves the
    // item intact. A null text becomes an empty label and does not turn the item into a separator.
    auto* copy = static_cast<char*>(AllocatePtr(length + 1));
    if (!copy)
        return false;
    if (length)
        std::memcpy(copy, text, length);
    FreePtr(item->text);
    item->text = copy;
    return true;
}

// Frees items and their texts but not the submenus, which stay with whoever made them. The
// highlight is cleared as well, since it would point into freed memory.
void CScrollingMenu::FreeList()
{
    for (SMenuItem* i = firstItem_; i;) {
        SMenuItem* next = i->next;
        FreePtr(i->text);
        FreePtr(i);
        i = next;
    }
    firstItem_ = nullptr;
    highlightedItem_ = nullptr;
    highlightedCell_ = 0;
    itemCount_ = 0;
    firstVisible_ = 0;
}

bool CScrollingMenu::IsChecked(EQuery query, int32_t identity, bool* value)
{
    SMenuItem* item = GetSMenuItemFromID(identity);
    if (!item || !value)
        return false;
    // One method serves both directions: kQuerySet reads *value into the item, another query
    // writes the item's state to *value.
    if (query == kQuerySet)
        item->checkMark = *value;
    else
        *value = item->checkMark;
    return true;
}

bool CScrollingMenu::IsDimmed(EQuery query, int32_t identity, bool* value)
{
    SMenuItem* item = GetSMenuItemFromID(identity);
    if (!item || !value)
        return false;
    // A dimmed item is drawn in the dimmed colour, passed over by StepHighlight_ and refused by
    // HandleSelection.
    if (query == kQuerySet)
        item->dimmed = *value;
    else
        *value = item->dimmed;
    return true;
}

SMenuItem* CScrollingMenu::GetSMenuItemFromCell(int32_t cell) const
{
    if (cell < 1 || cell > visibleCells_)
        return nullptr;
    SMenuItem* i = firstItem_;
    // Cells count from 1 down the visible part. With firstVisible_ 3 and cell 2, four items are
    // skipped and the fifth is returned; past the end of the list the result is null.
    for (int32_t skip = firstVisible_ + cell - 1; i && skip > 0; --skip)
        i = i->next;
    return i;
}

// Identities are not checked for duplicates when appended; the first match in list order wins.
SMenuItem* CScrollingMenu::GetSMenuItemFromID(int32_t identity) const
{
    for (SMenuItem* i = firstItem_; i; i = i->next) {
        if (i->identity == identity)
            return i;
    }
    return nullptr;
}

// ---- Input state and geometry --------------------------------------------------------------

bool CScrollingMenu::MouseDown(int32_t button)
{
    const bool swapped = platform::SystemMetric(Metric::SwapButton) != 0;
    const bool primary = button == 0;
    // Button 0 is the primary one and follows the swap setting: unswapped, true != false reads
    // VK_LBUTTON; swapped, true != true reads VK_RBUTTON.
    return platform::IsKeyDown(primary != swapped ? VK_LBUTTON : VK_RBUTTON);
}

bool CScrollingMenu::KeyState(UINT virtualKey)
{
    return platform::IsKeyDown(virtualKey);
}

void CScrollingMenu::SetPoint(POINT* point, int32_t x, int32_t y)
{
    if (point)
        *point = POINT{x, y};
}

void CScrollingMenu::SetRect(RECT* rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (rect)
        *rect = RECT{left, top, right, bottom};
}

void CScrollingMenu::RectToPoints(const RECT* rect, POINT* topLeft, POINT* bottomRight)
{
    if (!rect || !topLeft || !bottomRight)
        return;
    *topLeft = POINT{rect->left, rect->top};
    *bottomRight = POINT{rect->right, rect->bottom};
}

// Takes two opposite corners in either order: (10, 2) and (4, 8) give left 4, top 2, right 10,
// bottom 8.
void CScrollingMenu::PointsToRect(const POINT* a, const POINT* b, RECT* rect)
{
    if (!a || !b || !rect)
        return;
    *rect = RECT{std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x), std::max(a->y, b->y)};
}

// Menu windows keep their frame inside the window: their client area starts one frame in.
void CScrollingMenu::PointClientToScreen(HWND window, POINT* point)
{
    if (!point)
        return;
    *point = platform::ClientToScreen(window, *point);
    // Ordinary windows get no offset, so PopupMenu can pass either the opener's window or a parent
    // menu's here.
    if (IsScrollingMenu(window)) {
        const auto* menu = reinterpret_cast<const CScrollingMenu*>(platform::GetWindowUserData(window));
        if (menu) {
            point->x += menu->DialogFrameWidth();
            point->y += menu->DialogFrameHeight();
        }
    }
}

void CScrollingMenu::PointScreenToClient(HWND window, POINT* point)
{
    if (!point)
        return;
    *point = platform::ScreenToClient(window, *point);
    // Undoes PointClientToScreen: with a frame of 3 and a window whose own origin is at (100,
    // 100), the screen point (105, 110) becomes (2, 7).
    if (IsScrollingMenu(window)) {
        const auto* menu = reinterpret_cast<const CScrollingMenu*>(platform::GetWindowUserData(window));
        if (menu) {
            point->x -= menu->DialogFrameWidth();
            point->y -= menu->DialogFrameHeight();
        }
    }
}

void CScrollingMenu::RectClientToScreen(HWND window, RECT* rect)
{
    if (!rect)
        return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    PointClientToScreen(window, &a);
    PointClientToScreen(window, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CScrollingMenu::RectScreenToClient(HWND window, RECT* rect)
{
    if (!rect)
        return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    PointScreenToClient(window, &a);
    PointScreenToClient(window, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

int32_t CScrollingMenu::RectWidth(const RECT* rect)
{
    return rect ? rect->right - rect->left : 0;
}

int32_t CScrollingMenu::RectHeight(const RECT* rect)
{
    return rect ? rect->bottom - rect->top : 0;
}

int32_t CScrollingMenu::RectCenterX(const RECT* rect)
{
    // The sum is made in double so that it cannot overflow, and floor rounds towards the left on
    // negative coordinates too: -3 and 0 give -2.
    return rect ? int32_t(std::floor((double(rect->left) + rect->right) / 2)) : 0;
}

int32_t CScrollingMenu::RectCenterY(const RECT* rect)
{
    return rect ? int32_t(std::floor((double(rect->top) + rect->bottom) / 2)) : 0;
}

int32_t CScrollingMenu::DistanceBetweenPoints(const POINT* a, const POINT* b)
{
    if (!a || !b)
        return 0;
    // Differences are squared as doubles to avoid integer overflow. The result is cut, not
    // rounded: (0, 0) to (2, 2) gives 2.
    const double dx = double(a->x) - b->x, dy = double(a->y) - b->y;
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

void CScrollingMenu::GetScreenDimensions(uint32_t* width, uint32_t* height)
{
    if (!width || !height)
        return;
    *width = 0;
    *height = 0;
    bool counted = false;
    RECT last; // the monitor last counted in the height
    const int32_t n = platform::MonitorCount();
    // Monitors side by side add their widths while their common height counts once: two of 1920 by
    // 1080 with equal tops give 3840 by 1080.
    for (int32_t i = 0; i < n; ++i) {
        SMonitorInfo m;
        if (!platform::MonitorAt(i, m))
            continue;
        const RECT& r = m.bounds;
        if (counted && r.left == last.left)
            continue;
        *width += uint32_t(r.right - r.left);
        if (!counted || r.top != last.top) {
            *height += uint32_t(r.bottom - r.top);
            last = r;
            counted = true;
        }
    }
}

// The clock is polled with a short sleep between readings, so that waiting costs no processor.
void CScrollingMenu::Pause(int32_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    // Unsigned subtraction keeps the wait right when the clock wraps: from 0xFFFFFFFB to 5 counts
    // as 10 milliseconds.
    const uint32_t start = Now();
    while (Now() - start < uint32_t(milliseconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- Sizes and cells -----------------------------------------------------------------------

int32_t CScrollingMenu::DialogFrameWidth() const
{
    // Placement, hit testing and drawing take the frame from here and from DialogFrameHeight, so
    // they stay in step when the metric changes.
    return platform::SystemMetric(framed_ ? Metric::CxDlgFrame : Metric::CxBorder);
}

int32_t CScrollingMenu::DialogFrameHeight() const
{
    return platform::SystemMetric(framed_ ? Metric::CyDlgFrame : Metric::CyBorder);
}

bool CScrollingMenu::CanScrollUp(int32_t cell) const
{
    // While items lie above the view, the first cell becomes an arrow: it hides its item, scrolls
    // under the pointer and cannot be chosen.
    return cell == 1 && firstVisible_ > 0;
}

bool CScrollingMenu::CanScrollDown(int32_t cell) const
{
    // With 30 items and 10 cells, cell 10 is an arrow at firstVisible_ 5, since 15 < 30, and shows
    // the last item at 20. The test for cell >= 1 matters when visibleCells_ is 0.
    return cell >= 1 && cell == visibleCells_ && firstVisible_ + visibleCells_ < itemCount_;
}

int32_t CScrollingMenu::CalculateScratchWidth(int32_t maxWidth) const
{
    int32_t widest = 0;
    for (const SMenuItem* i = firstItem_; i; i = i->next)
        widest = std::max(widest, platform::GuiTextWidth(i->text));
    // One square of cellHeight_ is added on each side, the left for marks and the right for the
    // submenu arrow, so cellHeight_ must be set first. Widest text 120 and height 20 make 160, cut
    // to maxWidth if that is less.
    return std::min(widest + 2 * cellHeight_, maxWidth);
}

int32_t CScrollingMenu::GetScratchHeight() const
{
    if (cellHeight_ <= 0)
        return 0;
    int64_t width = 0, height = 0;
    RECT work;
    PlacementArea_(width, height, work);
    // Whole cells only, and at least one. A height of 1000 with frame 3 and cells of 20 has room
    // for 994 / 20 = 49, so 60 items give 980 and 12 items give 240.
    const int64_t cells = std::max<int64_t>((height - 2 * int64_t(DialogFrameHeight())) / cellHeight_, 1);
    return int32_t(std::min<int64_t>(int64_t(itemCount_), cells) * cellHeight_);
}

RECT CScrollingMenu::ClientRect_(HWND window) const
{
    const RECT w = platform::GetWindowRect(window);
    // The client area is measured from its own corner, one frame inside the window; a window
    // smaller than its frame gives an empty one.
    return RECT{0, 0, std::max(0, w.right - w.left - 2 * DialogFrameWidth()),
                std::max(0, w.bottom - w.top - 2 * DialogFrameHeight())};
}

// Outside the client area across, cell 1 when clampX asks for it, else 0; above or below it, the
// first or last visible cell when clampY asks for it, else 0; otherwise the cell under y.
int32_t CScrollingMenu::CellAt_(const RECT& client, int32_t x, int32_t y, bool clampX, bool clampY) const
{
    if (x < client.left || x > client.right)
        return clampX ? 1 : 0;
    if (y <= client.top)
        return clampY ? 1 : 0;
    if (y >= client.bottom)
        return clampY ? visibleCells_ : 0;
    if (cellHeight_ <= 0)
        return 0;
    // With cells of 20 and top 0, y 45 gives 45 / 20 + 1 = cell 3. The top and bottom edges
    // themselves were already treated as outside above.
    return std::clamp((y - client.top) / cellHeight_ + 1, 1, std::max(visibleCells_, 1));
}

int32_t CScrollingMenu::GetCellFromPoint(HWND window, int32_t x, int32_t y, bool clampX, bool clampY) const
{
    return CellAt_(ClientRect_(window), x, y, clampX, clampY);
}

// ---- Placement -----------------------------------------------------------------------------

void CScrollingMenu::PlacementArea_(int64_t& width, int64_t& height, RECT& work) const
{
    work = platform::WorkArea();
    SMonitorInfo primary;
    if (platform::MonitorAt(0, primary))
        work = primary.work;
    const int32_t workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    // A point from 0 up to the size of the work area confines the menu to that area; another, such
    // as a negative x, is measured against all monitors. GetScratchHeight comes through here too,
    // so popupPoint_ must be set before sizes are asked for.
    if (popupPoint_.x >= 0 && popupPoint_.x <= workWidth && popupPoint_.y >= 0 && popupPoint_.y <= workHeight) {
        width = workWidth;
        height = workHeight;
        return;
    }
    uint32_t sw = 0, sh = 0;
    GetScreenDimensions(&sw, &sh);
    width = sw;
    height = sh;
}

// Besides returning the rectangle this sets visibleCells_, which the cell methods depend on, and
// may change alignment_, which submenus inherit.
RECT CScrollingMenu::ComputeWindowRect()
{
    const int32_t picture = GetScratchHeight();
    const int32_t w = scratchWidth_ + 2 * DialogFrameWidth();
    const int32_t h = picture + 2 * DialogFrameHeight();

    int64_t widthLimit = 0, heightLimit = 0;
    RECT work;
    PlacementArea_(widthLimit, heightLimit, work);

    RECT r;
    switch (alignment_) {
    case kAlignRightAtPoint:
        r = RECT{popupPoint_.x - w, popupPoint_.y, popupPoint_.x, popupPoint_.y + h};
        break;
    case kAlignCentered:
        // Adding w after halving keeps an odd width whole: 101 runs from x - 50 to x + 51.
        r = RECT{popupPoint_.x - w / 2, popupPoint_.y, popupPoint_.x - w / 2 + w, popupPoint_.y + h};
        break;
    case kAlignLeftAtPoint:
        r = RECT{popupPoint_.x, popupPoint_.y, popupPoint_.x + w, popupPoint_.y + h};
        break;
    default:
        r = work;
        break;
    }
    // Too low a window is moved up by its excess: 900 to 1200 with a limit of 1000 becomes 700 to
    // 1000. The top is corrected afterwards, so a window taller than the limit keeps its top
    // visible.
    if (r.bottom > heightLimit) {
        const int32_t excess = int32_t(r.bottom - heightLimit);
        r.top -= excess;
        r.bottom -= excess;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
    if (r.left < 0) {
        r.right -= r.left;
        r.left = 0;
        // A menu pushed in from the left edge lets its submenus open to the right; one pushed in
        // from the right edge, below, lets them open to the left.
        alignment_ = kAlignLeftAtPoint;
    }
    if (r.right > widthLimit) {
        const int32_t excess = int32_t(r.right - widthLimit);
        r.left -= excess;
        r.right -= excess;
        alignment_ = kAlignRightAtPoint;
    }

    visibleCells_ = cellHeight_ > 0 ? picture / cellHeight_ : 0;
    // A list that has to scroll is centred vertically instead of hanging from the point: limit
    // 1000 and h 986 give a top of 500 - 493 = 7.
    if (firstVisible_ > 0 || visibleCells_ < itemCount_) {
        const int32_t height = r.bottom - r.top;
        r.top = int32_t(heightLimit / 2) - h / 2;
        r.bottom = r.top + height;
    }
    return r;
}

void CScrollingMenu::PositionWindow(HWND window)
{
    const RECT r = ComputeWindowRect();
    platform::MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top);
    platform::ShowWindow(window, true);
    platform::SetForegroundWindow(window);
}

// ---- Popping up ----------------------------------------------------------------------------

CScrollingMenu* CScrollingMenu::PopupMenu(HWND window, int32_t x, int32_t y, int32_t* chosen, int32_t maxWidth,
                                          int32_t extraHeight, EPopupAlign align, int32_t blinks,
                                          bool* inSubMenu, bool screen)
{
    // A refused call returns null and leaves *chosen alone. menuIsUp_ keeps one object from being
    // opened twice, as its bitmap and highlight serve a single window.
    if (!valid_ || !window || !chosen || maxWidth < 0 || extraHeight < 0 || !firstItem_ || menuIsUp_)
        return nullptr;
    alignment_ = align;
    extraCellHeight_ = extraHeight;
    cellHeight_ = std::max(platform::SystemMetric(Metric::CyMenu), textHeight_) + extraHeight;
    selectedIdentity_ = 0;
    resultMenu_ = this;
    blinkCount_ = blinks;
    hoverStart_ = 0;
    lastCell_ = 0;
    cellEntered_ = 0;
    chosenInSubMenu_ = false;
    firstVisible_ = 0;
    highlightedItem_ = nullptr;
    highlightedCell_ = 0;
    for (SMenuItem* i = firstItem_; i; i = i->next)
        i->highlighted = false;
    // Arrow keys already down when the menu opens are recorded as held, so they do not move the
    // highlight until they are released and pressed again.
    upKeyHeld_ = KeyState(VK_UP);
    downKeyHeld_ = KeyState(VK_DOWN);

    popupPoint_ = POINT{x, y};
    // This comes before the sizes are worked out, because the limits depend on where the point
    // lies on the screen.
    if (!screen)
        PointClientToScreen(window, &popupPoint_);

    if (!hiddenWindow) {
        hiddenWindow = MakeHiddenWindow();
        if (!hiddenWindow)
            return nullptr;
    }

    scratchWidth_ = CalculateScratchWidth(maxWidth);
    BITMAPINFOHEADER header;
    // A bitmap needs at least one pixel each way. At 32 bits a row is exactly its width in pixels
    // without padding, which ScrollCells counts on.
    header.biWidth = std::max(scratchWidth_, 1);
    header.biHeight = -std::max(GetScratchHeight(), 1); // rows from the top
    header.biBitCount = 32;
    void* bits = nullptr;
    scratchBitmap_ = platform::CreateDIBSection(header, &bits);
    if (scratchBitmap_)
        previousBitmap_ = platform::SelectObject(drawingContext_, scratchBitmap_);
    if (!scratchBitmap_ || !previousBitmap_) {
        if (scratchBitmap_)
            platform::DeleteObject(scratchBitmap_);
        scratchBitmap_ = nullptr;
        previousBitmap_ = nullptr;
        // With no other menu up, the owner just made has no use and goes too; a failing submenu
        // must leave it to its parents.
        if (nPopupMenu == 0 && hiddenWindow) {
            platform::DestroyWindow(hiddenWindow);
            hiddenWindow = 0;
        }
        return nullptr;
    }
    scratchBits_ = static_cast<uint32_t*>(bits);

    ++nPopupMenu;
    if (!hLastActive)
        hLastActive = window;
    ++hiddenWindowChildren;
    menuIsUp_ = true;
    const uint32_t style = WS_POPUP; // the frame is drawn by the menu itself
    // Returns only when this menu has closed. Submenus open and close inside this call, and the
    // outcome is read from the members afterwards.
    const intptr_t result = platform::DialogBox(hiddenWindow, style, &ScollingMenuProc, reinterpret_cast<LPARAM>(this));
    menuIsUp_ = false;
    // A loop that ended without closing its window (the program quitting) leaves no slot taken.
    for (HWND& slot : menuWindowArray) {
        if (slot && !platform::IsWindow(slot))
            slot = 0;
    }
    --hiddenWindowChildren;
    --nPopupMenu;
    // The outermost menu is finishing. The opener is copied first because hLastActive must be 0
    // for the next menu to record its own.
    if (nPopupMenu == 0) {
        const HWND opener = hLastActive;
        hLastActive = 0;
        if (hiddenWindow)
            platform::DestroyWindow(hiddenWindow);
        hiddenWindow = 0;
        closeOnMouseUp = false;
        // The window that opened the menus takes the input back.
        if (!platform::GetActiveWindow() && platform::IsWindow(opener))
            platform::SetActiveWindow(opener);
    }
    // The earlier bitmap is selected back before the scratch bitmap is deleted, and the context
    // stays ready for the next opening.
    platform::SelectObject(drawingContext_, previousBitmap_);
    previousBitmap_ = nullptr;
    platform::DeleteObject(scratchBitmap_);
    scratchBitmap_ = nullptr;
    scratchBits_ = nullptr;
    highlightedItem_ = nullptr;

    // -1 is the dialog's failure to open. A menu closed without a choice still returns a menu,
    // with *chosen at 0, so callers have to test *chosen.
    if (result == -1)
        return nullptr;
    *chosen = int32_t(selectedIdentity_);
    if (inSubMenu)
        *inSubMenu = chosenInSubMenu_;
    return resultMenu_;
}

bool CScrollingMenu::PopupSubMenu(HWND window, int32_t cell, CScrollingMenu* subMenu)
{
    if (!subMenu || !subMenu->IsValid())
        return false;
    // The submenu overlaps its parent a little: at width 160 and overlap 4 it starts at x 156. For
    // right alignment x is the submenu's right edge, so it extends to the left of the parent.
    const int32_t x = alignment_ != kAlignRightAtPoint ? scratchWidth_ - MenuOverlapAmount() : MenuOverlapAmount();
    // Raised by one frame so that the submenu's first cell lines up with the parent's: cell 3 of
    // height 20 with frame 3 gives 37, and the first item starts at 40.
    const int32_t y = (cell - 1) * cellHeight_ - DialogFrameHeight();
    int32_t chosen = 0;
    bool deeper = false;
    CScrollingMenu* result = subMenu->PopupMenu(window, x, y, &chosen, kSubMenuMaxWidth, extraCellHeight_,
                                                alignment_, blinkCount_, &deeper, false);
    if (!result || chosen == 0)
        return false;
    // The submenu's choice is taken over one level at a time, so the outermost PopupMenu returns
    // the menu in which the item was picked, however deep.
    resultMenu_ = result;
    selectedIdentity_ = uint32_t(chosen);
    return true;
}

// ---- The window procedure ------------------------------------------------------------------

intptr_t CScrollingMenu::ScollingMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* menu = reinterpret_cast<CScrollingMenu*>(lParam);
        platform::SetWindowUserData(window, lParam);
        // The slot is taken before PositionWindow activates this window. The parent then gets
        // WM_ACTIVATE, finds a submenu after it in the list and stays open.
        if (!UpdateMenuWindowArray(window, 0)) {
            // No slot is left: the menu closes at once without a choice.
            menu->deactivated_ = true;
            platform::EndDialog(window, 0);
            return 1;
        }
        menu->timerActive_ = false;
        menu->deactivated_ = false;
        menu->PositionWindow(window);
        platform::SetTimer(window, kTimerIdentity, kTimerInterval);
        menu->timerActive_ = true;
        return 1;
    }
    auto* menu = reinterpret_cast<CScrollingMenu*>(platform::GetWindowUserData(window));
    // Messages that arrive before WM_INITDIALOG has stored the object are left to the default
    // handling.
    if (!menu)
        return 0;
    switch (message) {
    case WM_TIMER: {
        // The pointer is polled on each tick, so hover delays run on and an arrow cell keeps
        // scrolling while the mouse is still and sends no messages.
        const POINT cursor = platform::GetCursorPos();
        POINT p = cursor;
        PointScreenToClient(window, &p);
        menu->HandleMouseMove(window, p.x, p.y);
        // The keys are read as states: they reach the window that has the keyboard, not the menu.
        const bool up = KeyState(VK_UP), down = KeyState(VK_DOWN);
        // Only the change from released to pressed counts, so a held key moves the highlight by
        // one step.
        if (down && !menu->downKeyHeld_)
            menu->StepHighlight_(window, 1);
        if (up && !menu->upKeyHeld_)
            menu->StepHighlight_(window, -1);
        menu->upKeyHeld_ = up;
        menu->downKeyHeld_ = down;
        if (KeyState(VK_RETURN)) {
            // Away from the pointer, Return takes the item the keyboard lit.
            const bool pointerOver = platform::WindowFromPoint(cursor) == window;
            // The middle of the lit cell stands in for a click: cell 3 of height 20 gives y 50,
            // which GetCellFromPoint turns back into cell 3.
            if (!pointerOver && menu->highlightedItem_ && menu->highlightedItem_->highlighted)
                menu->HandleSelection(window, 1, (menu->highlightedCell_ - 1) * menu->cellHeight_ + menu->cellHeight_ / 2);
            else
                menu->HandleSelection(window, p.x, p.y);
        } else if (KeyState(VK_ESCAPE)) {
            CloseSubMenus(0);
        }
        return 1;
    }
    case WM_MOUSEMOVE: {
        if (wParam == 0x0001) // the primary button alone
            closeOnMouseUp = true;
        POINT p{LowWordSigned(lParam), HighWordSigned(lParam)};
        // Message coordinates start at the window's own corner; going through the screen and back
        // moves them to the client area inside the frame.
        p = platform::ClientToScreen(window, p);
        PointScreenToClient(window, &p);
        menu->HandleMouseMove(window, p.x, p.y);
        return 1;
    }
    case WM_LBUTTONDOWN:
        closeOnMouseUp = true;
        return 1;
    case WM_LBUTTONUP: {
        POINT p{LowWordSigned(lParam), HighWordSigned(lParam)};
        p = platform::ClientToScreen(window, p);
        PointScreenToClient(window, &p);
        menu->HandleSelection(window, p.x, p.y);
        return 1;
    }
    case WM_SYSKEYDOWN:
        // A system key such as Alt dismisses the whole chain of menus without a choice.
        CloseSubMenus(0);
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC dc = platform::BeginPaint(window, ps)) {
            menu->HandlePaint(window, dc);
            platform::EndPaint(window, ps);
        }
        return 1;
    }
    case WM_ACTIVATE: {
        const uint32_t state = LowWord(wParam);
        if (state == WA_INACTIVE) {
            // This window is already closing, and the deactivation is a result of that.
            if (menu->deactivated_)
                return 1;
            const HWND other = HWND(lParam);
            // Input going to a window that is no menu closes the whole chain. Input going to
            // another menu closes this window only if no submenu follows it; otherwise it is a
            // parent whose submenu has just opened.
            if (!IsScrollingMenu(other))
                CloseSubMenus(0);
            else if (!SubMenuDisplayed(window))
                menu->CloseWindow_(window);
        } else {
            // Activating a menu closes those opened from it and leaves the menu itself and its
            // parents up.
            CloseSubMenus(window);
        }
        return 1;
    }
    case WM_CLOSE:
        menu->CloseWindow_(window);
        return 1;
    default:
        return 0;
    }
}

void CScrollingMenu::CloseWindow_(HWND window)
{
    // Closing can be asked for more than once, by WM_CLOSE and by WM_ACTIVATE; the flag lets the
    // first request do the work.
    if (deactivated_)
        return;
    platform::KillTimer(window, kTimerIdentity);
    timerActive_ = false;
    // The flag is set and the slot freed before EndDialog, because ending the dialog can move the
    // activation and bring WM_ACTIVATE back here.
    deactivated_ = true;
    UpdateMenuWindowArray(window, 1);
    platform::EndDialog(window, 0);
}

// ---- Pointer handling ----------------------------------------------------------------------

bool CScrollingMenu::HandleDeadTime(HWND window, int32_t x, int32_t y)
{
    const bool button = MouseDown(0);
    const uint32_t now = Now();
    const RECT client = ClientRect_(window);
    const int32_t cell = CellAt_(client, x, y, false, false);
    POINT screen{x, y};
    PointClientToScreen(window, &screen);
    const HWND under = platform::WindowFromPoint(screen);

    // The press that opened the menu may still be held. Once the pointer is more than
    // kDragDistance from popupPoint_, it counts as a drag.
    if (!closeOnMouseUp && button) {
        const POINT& from = popupPoint_;
        if (DistanceBetweenPoints(&screen, &from) > kDragDistance)
            closeOnMouseUp = true;
    }

    // Notes the cell under the pointer and restarts its time when the cell changes. It runs after
    // the delay tests, which need the previous cell.
    auto remember = [&] {
        if (uint32_t(cell) != lastCell_)
            cellEntered_ = now;
        lastCell_ = uint32_t(cell);
    };
    const bool lastCellRipe = uint32_t(cell) == lastCell_ && now - cellEntered_ > kHoverDelay;

    if (under != window) {
        hoverStart_ = 0;
        lastCell_ = 0;
        if (!IsScrollingMenu(under) && !button && closeOnMouseUp) {
            CloseSubMenus(0);
            closeOnMouseUp = false;
            remember();
            return false;
        }
    } else if (hoverStart_ == 0) {
        // 0 stands for not hovering; the first reading over this window starts the delay.
        hoverStart_ = now;
    } else if (now - hoverStart_ > kHoverDelay && platform::GetActiveWindow() != window) {
        if (cell == 0) {
            remember();
            return false;
        }
        SMenuItem* item = GetSMenuItemFromCell(cell);
        if (!item)
            return false;
        // The pointer rests on the item whose own submenu is open, so that submenu has to stay.
        if (item->subMenu && item->subMenu->GetMenuIsUp()) {
            remember();
            return false;
        }
        if (lastCellRipe) {
            // Activating a parent menu closes the submenus opened from it.
            SendActivateMsg(window);
            SendActivateMsg(window);
            hoverStart_ = 0;
            lastCell_ = 0;
        }
        remember();
        return false;
    }

    if (cell == 0) {
        remember();
        return false;
    }
    SMenuItem* item = GetSMenuItemFromCell(cell);
    if (!item)
        return false;
    // Resting on an item with a submenu opens it as a click would. The message is posted, not
    // sent, so the submenu's loop does not start inside this call.
    if (item->subMenu && uint32_t(cell) == lastCell_ && now - cellEntered_ > kHoverDelay) {
        PostMouseUpMsg(window, x, y);
        hoverStart_ = 0;
        // No real cell is 0, so remember() starts the time afresh and another opening has to wait
        // the full kHoverDelay.
        lastCell_ = 0;
    }
    remember();
    return false;
}

void CScrollingMenu::HandleMouseMove(HWND window, int32_t x, int32_t y)
{
    POINT screen{x, y};
    PointClientToScreen(window, &screen);
    // A parent's timer goes on ticking under its submenu; when the pointer is over another window
    // the parent keeps its highlight and does nothing.
    if (platform::WindowFromPoint(screen) != window)
        return;
    HandleDeadTime(window, x, y);
    // HandleDeadTime can close menus, this one included, so the window is checked again before
    // anything is drawn.
    if (!platform::IsWindow(window) || deactivated_)
        return;

    const int32_t step = ShiftKeyDown() ? 10 : ControlKeyDown() ? 5 : 1;
    // Clamping in y makes the top and bottom edges count as the first and last cell, so an arrow
    // there still scrolls.
    const int32_t cell = GetCellFromPoint(window, x, y, false, true);
    const bool up = CanScrollUp(cell);
    const bool down = CanScrollDown(cell);
    const bool inside = y >= 0 && y <= GetScratchHeight();

    // The old cell is redrawn plain before highlightedItem_ and highlightedCell_ move on, as they
    // are the record of which cell is lit.
    if (highlightedItem_ && highlightedItem_->highlighted && (up || down || cell != highlightedCell_ || !inside)) {
        highlightedItem_->highlighted = false;
        DrawCell(highlightedCell_, highlightedItem_, window);
    }
    if (cell == 0) {
        highlightedItem_ = nullptr;
        return;
    }
    SMenuItem* item = GetSMenuItemFromCell(cell);
    if (!item)
        return;
    // Moving to a different item closes the submenus opened from this window. highlightedItem_
    // still names the previous item here, so it must not be updated earlier.
    if (SubMenuDisplayed(window) && item != highlightedItem_)
        CloseSubMenus(window);
    highlightedItem_ = item;
    highlightedCell_ = cell;
    if (up || down) {
        // One step for each call, 1, 5 or 10 cells by the modifier keys. The cells now show other
        // items, so the remembered highlight is dropped.
        ScrollCells(window, up ? -step : step);
        highlightedItem_ = nullptr;
    } else if (inside && !item->highlighted) {
        item->highlighted = true;
        DrawCell(cell, item, window);
    }
}

void CScrollingMenu::StepHighlight_(HWND window, int32_t direction)
{
    const int32_t n = visibleCells_;
    // With nothing lit the start lies just outside the cells, so stepping down reaches cell 1 and
    // stepping up reaches cell n.
    int32_t cell = highlightedItem_ && highlightedItem_->highlighted ? highlightedCell_ : (direction > 0 ? 0 : n + 1);
    // At most one round of the visible cells, so a view with nothing to choose ends the loop and
    // keeps its highlight.
    for (int32_t tries = 0; tries < n; ++tries) {
        cell += direction;
        if (cell < 1)
            cell = n;
        else if (cell > n)
            cell = 1;
        // Arrow cells are passed over and the keys wrap round within the view without scrolling
        // it.
        if (CanScrollUp(cell) || CanScrollDown(cell))
            continue;
        SMenuItem* item = GetSMenuItemFromCell(cell);
        if (!item || item->separator || item->dimmed)
            continue;
        if (highlightedItem_ && highlightedItem_->highlighted) {
            highlightedItem_->highlighted = false;
            DrawCell(highlightedCell_, highlightedItem_, window);
        }
        item->highlighted = true;
        highlightedItem_ = item;
        highlightedCell_ = cell;
        DrawCell(cell, item, window);
        return;
    }
}

void CScrollingMenu::HandleSelection(HWND window, int32_t x, int32_t y)
{
    // While a submenu is open, clicks and Return in its parent are ignored.
    if (SubMenuDisplayed(window) || !Inside(ClientRect_(window), x, y))
        return;
    const int32_t cell = GetCellFromPoint(window, x, y, false, false);
    if (cell == 0 || CanScrollUp(cell) || CanScrollDown(cell))
        return;
    SMenuItem* item = GetSMenuItemFromCell(cell);
    if (!item)
        return;
    if (item->subMenu && !item->dimmed) {
        // Does not return until the submenu has closed. A dimmed item with a submenu misses this
        // branch and is refused below.
        chosenInSubMenu_ = PopupSubMenu(window, cell, item->subMenu);
        return;
    }
    if (item->dimmed || item->separator)
        return;
    if (blinkCount_ > 0) {
        // The blinking blocks this thread for two half periods each time round, and each DrawCell
        // copies straight to the window because no paint message is handled meanwhile.
        for (int32_t i = 0; i < blinkCount_; ++i) {
            item->highlighted = false;
            DrawCell(cell, item, window);
            Pause(kBlinkHalfPeriod);
            item->highlighted = true;
            DrawCell(cell, item, window);
            Pause(kBlinkHalfPeriod);
        }
        item->highlighted = false;
    }
    // Stored before the windows close, since PopupMenu reads it as soon as its dialog ends.
    // Closing with 0 ends the parents too, and each takes the choice over in PopupSubMenu.
    selectedIdentity_ = uint32_t(item->identity);
    closeOnMouseUp = false;
    CloseSubMenus(0);
}

// ---- Scrolling and drawing -----------------------------------------------------------------

void CScrollingMenu::ScrollCells(HWND window, int32_t delta)
{
    const int32_t old = firstVisible_;
    // Stops at both ends: with 30 items, 10 cells and firstVisible_ 18, a delta of 5 gives 20, a
    // move of 2.
    firstVisible_ = std::clamp(firstVisible_ + delta, 0, std::max(itemCount_ - visibleCells_, 0));
    if (firstVisible_ == old)
        return;
    const int32_t picture = std::min(GetScratchHeight(), visibleCells_ * cellHeight_);
    const int32_t moved = firstVisible_ - old; // cells; above 0 when scrolling down
    const int32_t shift = std::abs(moved);
    // Move what stays visible, then draw what was uncovered, the cell that carried the old arrow
    // and the cell that gains or loses one.
    if (scratchBits_ && shift < visibleCells_) {
        const size_t rowBytes = size_t(std::max(scratchWidth_, 1)) * 4;
        // With 10 cells of 20 and a shift of 2, 160 rows move by 40. The two ranges overlap, hence
        // memmove; stride counts pixels and rowBytes counts bytes.
        const int32_t rows = (visibleCells_ - shift) * cellHeight_;
        uint32_t* base = scratchBits_;
        const ptrdiff_t stride = std::max(scratchWidth_, 1);
        if (moved > 0)
            std::memmove(base, base + shift * cellHeight_ * stride, size_t(rows) * rowBytes);
        else
            std::memmove(base + shift * cellHeight_ * stride, base, size_t(rows) * rowBytes);
        if (moved > 0) {
            DrawCell(1, GetSMenuItemFromCell(1), 0);
            // The old down arrow has moved from cell 10 to cell 8 in that example, so drawing
            // starts there and not at the uncovered cell 9.
            for (int32_t c = std::max(visibleCells_ - shift, 1); c <= visibleCells_; ++c)
                DrawCell(c, GetSMenuItemFromCell(c), 0);
        } else {
            // Scrolling up carries the old up arrow to cell shift + 1, which is redrawn along with
            // the uncovered cells. Window 0 keeps these drawings in the bitmap, and one copy at
            // the end shows them together.
            for (int32_t c = 1; c <= std::min(shift + 1, visibleCells_); ++c)
                DrawCell(c, GetSMenuItemFromCell(c), 0);
            DrawCell(visibleCells_, GetSMenuItemFromCell(visibleCells_), 0);
        }
    } else {
        for (int32_t c = 1; c <= visibleCells_; ++c)
            DrawCell(c, GetSMenuItemFromCell(c), 0);
    }
    CopyToWindow_(window, 0, picture);
}

void CScrollingMenu::CopyToWindow_(HWND window, int32_t top, int32_t bottom, HDC target)
{
    if (!drawingContext_ || !scratchBitmap_ || bottom <= top)
        return;
    // A context handed in by HandlePaint belongs to BeginPaint and is not released here; one
    // obtained here is.
    HDC dc = target ? target : platform::GetDC(window);
    if (!dc)
        return;
    const int32_t fx = DialogFrameWidth(), fy = DialogFrameHeight();
    // Source and target sizes are equal, so nothing is scaled; top and bottom are rows of the
    // picture, shifted inwards by the frame on the window.
    platform::StretchBlt(dc, fx, fy + top, scratchWidth_, bottom - top, drawingContext_, 0, top, scratchWidth_,
                         bottom - top, platform::SRCCOPY);
    if (!target)
        platform::ReleaseDC(window, dc);
}

void CScrollingMenu::HandlePaint(HWND window, HDC target)
{
    // The bitmap is rebuilt from the items on each paint, so changes to texts, checks or colours
    // need no drawing of their own.
    for (int32_t c = 1; c <= visibleCells_; ++c)
        DrawCell(c, GetSMenuItemFromCell(c), 0);
    // The frame: the menu colour with a darker outer line.
    const RECT w = platform::GetWindowRect(window);
    const int32_t width = w.right - w.left, height = w.bottom - w.top;
    const int32_t fx = DialogFrameWidth(), fy = DialogFrameHeight();
    const COLORREF face = ScrollingMenuToColorRef(backgroundColor_);
    const COLORREF edge = MakeColorRef(dimmedTextColor_.red, dimmedTextColor_.green, dimmedTextColor_.blue);
    platform::FillSolidRect(target, RECT{0, 0, width, fy}, face);
    platform::FillSolidRect(target, RECT{0, height - fy, width, height}, face);
    platform::FillSolidRect(target, RECT{0, 0, fx, height}, face);
    platform::FillSolidRect(target, RECT{width - fx, 0, width, height}, face);
    // The one-pixel outline goes over the four frame bands and so has to be drawn after them.
    platform::FillSolidRect(target, RECT{0, 0, width, 1}, edge);
    platform::FillSolidRect(target, RECT{0, height - 1, width, height}, edge);
    platform::FillSolidRect(target, RECT{0, 0, 1, height}, edge);
    platform::FillSolidRect(target, RECT{width - 1, 0, width, height}, edge);
    CopyToWindow_(window, 0, std::min(GetScratchHeight(), visibleCells_ * cellHeight_), target);
}

void CScrollingMenu::DrawCell(int32_t cell, SMenuItem* item, HWND window)
{
    if (!drawingContext_ || !scratchBitmap_ || cell < 1)
        return;
    const int32_t ch = cellHeight_;
    const RECT rect{0, (cell - 1) * ch, scratchWidth_, cell * ch};
    // The two squares are as wide as the cell is high, the space CalculateScratchWidth added; the
    // text lies between them.
    const RECT mark{0, rect.top, ch, rect.bottom};
    const RECT arrow{scratchWidth_ - ch, rect.top, scratchWidth_, rect.bottom};
    const RECT text{ch, rect.top, scratchWidth_ - ch, rect.bottom};

    const bool separator = item && item->separator;
    const bool highlighted = item && item->highlighted;
    // Dimmed goes before highlighted for the text colour, though a lit dimmed item still gets the
    // highlight background. A separator gets neither highlight colour.
    const SColorRGB& fore = (separator || (item && item->dimmed)) ? dimmedTextColor_
                            : highlighted                         ? highlightedTextColor_
                                                                  : textColor_;
    const SColorRGB& back = highlighted && !separator ? highlightColor_ : backgroundColor_;
    platform::FillSolidRect(drawingContext_, rect, ScrollingMenuToColorRef(back));

    // An arrow replaces the item completely. With no arrow and no item, the cell is left as plain
    // background.
    if (CanScrollUp(cell)) {
        DrawArrow(rect, fore, kArrowUp);
    } else if (CanScrollDown(cell)) {
        DrawArrow(rect, fore, kArrowDown);
    } else if (item) {
        // An item with a submenu shows its arrow in place of a check mark or colour box.
        if (item->subMenu) {
            DrawArrow(arrow, fore, kArrowRight);
        } else if (separator) {
            DrawSeparator(rect, fore);
        } else {
            if (item->checkMark)
                DrawCheck(mark, fore);
            if (item->hasColor)
                DrawColorBox(mark, item->color);
        }
        if (item->text && SetColor(drawingContext_, &fore, &back))
            DrawTextA(drawingContext_, text, item->text);
    }
    // Without a window the drawing stays in the bitmap, for callers that draw several cells and
    // copy once.
    if (window)
        CopyToWindow_(window, rect.top, rect.bottom);
}

void CScrollingMenu::DrawSeparator(const RECT& rect, const SColorRGB& color)
{
    // Two lines meet at the middle for an engraved look: a cell from 40 to 60 gets the given
    // colour in row 49 and white in row 50.
    const int32_t mid = int32_t(std::floor((double(rect.top) + rect.bottom) / 2));
    platform::FillSolidRect(drawingContext_, RECT{rect.left, mid - 1, rect.right, mid}, ScrollingMenuToColorRef(color));
    platform::FillSolidRect(drawingContext_, RECT{rect.left, mid, rect.right, mid + 1},
                            MakeColorRef(255, 255, 255));
}

void CScrollingMenu::DrawCheck(const RECT& square, const SColorRGB& color)
{
    HPEN pen = platform::CreatePen(platform::PS_SOLID, 1, ScrollingMenuToColorRef(color));
    if (!pen)
        return;
    HPEN old = platform::SelectObject(drawingContext_, pen);
    const int32_t cx = RectCenterX(&square), cy = RectCenterY(&square);
    const struct {
        int32_t x0, y0, x1, y1;
    } lines[] = {
        {cx - 2, cy + 1, cx + 4, cy - 5}, {cx - 1, cy + 2, cx + 4, cy - 3}, {cx - 1, cy + 1, cx + 4, cy - 4},
        {cx, cy, cx - 3, cy},             {cx - 2, cy - 1, cx - 3, cy - 1}, {cx - 3, cy, cx - 3, cy - 3},
    };
    // LineTo leaves out its end point, so the last stroke, from cy to cy - 3, covers three pixels.
    for (const auto& l : lines) {
        platform::MoveToEx(drawingContext_, l.x0, l.y0, nullptr);
        platform::LineTo(drawingContext_, l.x1, l.y1);
    }
    // The pen has to leave the context before it can be deleted.
    if (old)
        platform::SelectObject(drawingContext_, old);
    platform::DeleteObject(pen);
}

void CScrollingMenu::DrawColorBox(const RECT& square, const SColorRGB& color)
{
    // The coloured area is one pixel smaller on each side, which leaves a black border: a square
    // of 20 gets 16 black and 14 coloured.
    platform::FillSolidRect(drawingContext_,
                            RECT{square.left + 2, square.top + 2, square.right - 2, square.bottom - 2},
                            MakeColorRef(0, 0, 0));
    platform::FillSolidRect(drawingContext_,
                            RECT{square.left + 3, square.top + 3, square.right - 3, square.bottom - 3},
                            ScrollingMenuToColorRef(color));
}

// A filled triangle, its edges included.
void CScrollingMenu::DrawArrow(const RECT& rect, const SColorRGB& color, EArrow direction)
{
    const int32_t cx = RectCenterX(&rect), cy = RectCenterY(&rect);
    const COLORREF c = ScrollingMenuToColorRef(color);
    // Each step adds a strip two pixels longer than the last, of 1, 3, 5 and 7 pixels, moving from
    // the apex to the base.
    for (int32_t k = 0; k <= 3; ++k) {
        switch (direction) {
        case kArrowUp: // apex (cx, cy - 2), base row cy + 1
            platform::FillSolidRect(drawingContext_, RECT{cx - k, cy - 2 + k, cx + k + 1, cy - 1 + k}, c);
            break;
        case kArrowDown: // apex (cx, cy + 2), base row cy - 1
            platform::FillSolidRect(drawingContext_, RECT{cx - k, cy + 2 - k, cx + k + 1, cy + 3 - k}, c);
            break;
        case kArrowRight: // apex (cx + 2, cy), base column cx - 1
            platform::FillSolidRect(drawingContext_, RECT{cx + 2 - k, cy - k, cx + 3 - k, cy + k + 1}, c);
            break;
        }
    }
}

bool CScrollingMenu::SetColor(HDC context, const SColorRGB* text, const SColorRGB* background)
{
    if (!context || !text || !background)
        return false;
    // A failing call makes the result false, and DrawCell then leaves the text out.
    if (platform::SetBkMode(context, platform::OPAQUE) == 0)
        return false;
    return platform::SetTextColor(context, ScrollingMenuToColorRef(*text)) != kInvalidColor &&
           platform::SetBkColor(context, ScrollingMenuToColorRef(*background)) != kInvalidColor;
}

void CScrollingMenu::DrawTextA(HDC context, const RECT& rect, const char* text)
{
    if (!text || !*text)
        return;
    // Centres the line in the cell: from 40 to 60 with a font height of 14, y is 43.
    const int32_t y = rect.top + (rect.bottom - rect.top - platform::GuiFontHeight()) / 2;
    platform::GuiTextOut(context, rect.left, y, text, rect);
}

// ---- The menu window list ------------------------------------------------------------------

bool CScrollingMenu::IsScrollingMenu(HWND window)
{
    // Menus are recognised by their owner, so nothing counts as a menu while there is no hidden
    // window.
    return window && hiddenWindow && platform::GetOwner(window) == hiddenWindow;
}

bool CScrollingMenu::IsScrollingMenuParent(HWND window, HWND parent)
{
    for (int32_t i = 0; i + 1 < kMenuWindowSlots; ++i) {
        // A direct parent stands in the slot just before its submenu. The test on parent keeps a
        // null handle from matching a free slot.
        if (menuWindowArray[i] == parent && parent)
            return menuWindowArray[i + 1] == window;
    }
    return false;
}

bool CScrollingMenu::UpdateMenuWindowArray(HWND window, int32_t operation)
{
    if (!window)
        return false;
    for (HWND& slot : menuWindowArray) {
        // Operation 0 takes the first free slot and operation 1 gives the window's slot back.
        // Since submenus close before their parents, the first free slot is the one after the
        // parent.
        if (operation == 0 && slot == 0) {
            slot = window;
            return true;
        }
        if (operation == 1 && slot == window) {
            slot = 0;
            return true;
        }
    }
    return false;
}

bool CScrollingMenu::SubMenuDisplayed(HWND window)
{
    for (int32_t i = 0; i + 1 < kMenuWindowSlots; ++i) {
        // A window in the last slot can have no submenu and gets false, as the loop stops one slot
        // early.
        if (menuWindowArray[i] == window && window)
            return menuWindowArray[i + 1] != 0;
    }
    return false;
}

void CScrollingMenu::SendCloseMsg(HWND window)
{
    // SendMessage returns after the window has handled WM_CLOSE, so its slot is already free when
    // CloseSubMenus goes on to the next.
    if (window && platform::IsWindow(window))
        platform::SendMessage(window, WM_CLOSE, 0, 0);
}

void CScrollingMenu::SendActivateMsg(HWND window)
{
    if (window && platform::IsWindow(window))
        platform::SetForegroundWindow(window);
}

void CScrollingMenu::PostMouseUpMsg(HWND window, int32_t x, int32_t y)
{
    // Messages carry the window's own coordinates, outside the frame.
    POINT p{x, y};
    // The frame is added here and taken off again by the WM_LBUTTONUP branch: with frame 3, (5, 5)
    // travels as (8, 8) and arrives as (5, 5).
    PointClientToScreen(window, &p);
    p = platform::ScreenToClient(window, p);
    platform::PostMessage(window, WM_LBUTTONUP, 0, MakeLParam(p.x, p.y));
}

void CScrollingMenu::CloseSubMenus(HWND window)
{
    // -1 lets the loop below reach slot 0, so a null window closes every open menu.
    int32_t stop = -1;
    if (window) {
        for (int32_t i = 0; i < kMenuWindowSlots; ++i) {
            if (menuWindowArray[i] == window) {
                stop = i;
                break;
            }
        }
        // A window that is not in the list closes nothing.
        if (stop < 0)
            return;
    }
    // Runs from the innermost menu outwards, so nested dialogs end before those that opened them.
    // With the window in slot 1 and four menus open, slots 3 and 2 are closed.
    for (int32_t i = kMenuWindowSlots - 1; i > stop; --i) {
        if (menuWindowArray[i])
            SendCloseMsg(menuWindowArray[i]);
    }
}
