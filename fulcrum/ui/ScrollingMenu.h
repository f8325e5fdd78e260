#pragma once
// The popup menu that the framework draws itself: a modal window without a caption showing a
// list of items in cells of one height. It scrolls when the list is taller than the screen,
// highlights the item under the pointer, opens submenus after the pointer rests on their item,
// draws check marks, separators and colour boxes, and answers the identity of the chosen item.
// Each open menu is a modal dialog owned by one hidden window shared by all open menus; a
// submenu runs its own modal loop inside its parent's.
//
// Coordinates called "client" below are those of the menu's inner area, inside its frame.

#include "fulcrum/core/BaseRecord.h"
#include "platform/GdiDraw.h"
#include "platform/WinShim.h"

#include <cstddef>
#include <cstdint>

class CImVector;
class CScrollingMenu;

// One colour as three bytes.
struct SColorRGB {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// From a platform colour (red + 256 x green + 65536 x blue); false for a null record.
bool SetSColorRGB(SColorRGB* color, uint32_t platformColor);
bool SetSColorRGB(SColorRGB* color, uint8_t red, uint8_t green, uint8_t blue);
// The platform colour of a record.
uint32_t PlatformColor(const SColorRGB& color);

// One node of a menu's list.
struct SMenuItem {
    int32_t identity = 0;          // answered when chosen; above 0
    char* text = nullptr;          // owned; null for a separator
    bool checkMark = false;
    bool dimmed = false;           // grey, cannot be chosen
    bool separator = false;        // made without a text
    bool highlighted = false;
    CScrollingMenu* subMenu = nullptr; // not owned
    SMenuItem* next = nullptr;         // insertion order
    bool hasColor = false;
    SColorRGB color;
};

class CScrollingMenu : public CBaseObject {
public:
    // Where the menu goes relative to the popup point; any other value takes the work area.
    enum EPopupAlign : int32_t { kAlignRightAtPoint = 0, kAlignCentered = 1, kAlignLeftAtPoint = 2 };
    // Reading (0) or writing (1) an item's mark.
    enum EQuery : int32_t { kQueryGet = 0, kQuerySet = 1 };
    enum EArrow : int32_t { kArrowUp = 0, kArrowDown = 1, kArrowRight = 2 };

    static constexpr int32_t kTrackPopupMaxWidth = 240;
    static constexpr int32_t kSubMenuMaxWidth = 1000;
    static constexpr int32_t kMenuWindowSlots = 100;
    static constexpr uintptr_t kTimerIdentity = 1;
    static constexpr uint32_t kTimerInterval = 1;  // milliseconds
    static constexpr int32_t kDragDistance = 5;    // pixels
    static constexpr uint32_t kHoverDelay = 400;   // milliseconds
    static constexpr int32_t kBlinkHalfPeriod = 75; // milliseconds

    CScrollingMenu();
    // A copy has its own list, texts and drawing context; it shares the submenus, which no
    // menu owns, and starts closed.
    CScrollingMenu(const CScrollingMenu& other);
    CScrollingMenu& operator=(const CScrollingMenu& other);
    ~CScrollingMenu() override;

    bool IsValid() const { return valid_; }

    // Appends an item; false when the menu is not valid, identity is not above 0, or memory
    // fails (the list is then unchanged). A null text makes a separator; the text is copied.
    bool AppendList(int32_t identity, const char* text, bool check, bool dimmed, CScrollingMenu* subMenu,
                    const CImVector* color);
    // Attaches a submenu to the first item of that identity; false when the submenu is not
    // valid, is already attached to an item here, or no item has the identity.
    bool SetSubMenu(int32_t identity, CScrollingMenu* subMenu);
    // Replaces the text of the first item of that identity (a separator stays without one);
    // false when no item has it or memory fails.
    bool SetText(int32_t identity, const char* text);
    void FreeList();
    int32_t ItemCount() const { return itemCount_; }

    // Reads (kQueryGet) or writes (kQuerySet) the mark of the first item of that identity;
    // false when none has it or value is null.
    bool IsChecked(EQuery query, int32_t identity, bool* value);
    bool IsDimmed(EQuery query, int32_t identity, bool* value);

    // Shows the menu modally at (x, y) (screen coordinates, or the window's client coordinates
    // when screen is false) and answers the menu that holds the choice, this one or a submenu;
    // *chosen gets its identity, 0 when nothing was chosen. Null when the menu cannot pop up:
    // not valid, no window or chosen, a negative width or height, an empty list, or a window
    // that cannot be made.
    CScrollingMenu* PopupMenu(HWND window, int32_t x, int32_t y, int32_t* chosen, int32_t maxWidth,
                              int32_t extraHeight, EPopupAlign align, int32_t blinks, bool* inSubMenu, bool screen);

    bool GetMenuIsUp() const { return menuIsUp_; }
    int32_t GetScratchWidth() const { return scratchWidth_; }

    static HWND LastActive() { return hLastActive; }
    static int32_t PopupMenuCount() { return nPopupMenu; }
    static void SetCloseOnMouseUp(bool value) { closeOnMouseUp = value; }
    static bool CloseOnMouseUp() { return closeOnMouseUp; }

    // The procedure of the menu windows (a dialog procedure).
    static intptr_t ScollingMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Pointer and keyboard: button 0 the primary, 1 the secondary, after the system's swap.
    static bool MouseDown(int32_t button);
    static bool KeyState(UINT virtualKey);
    static bool ControlKeyDown() { return KeyState(VK_CONTROL); }
    static bool ShiftKeyDown() { return KeyState(VK_SHIFT); }
    static bool AltKeyDown() { return KeyState(VK_MENU); }

    // Geometry; each does nothing, or answers 0, for a null record.
    static void SetPoint(POINT* point, int32_t x, int32_t y);
    static void SetRect(RECT* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
    static void RectToPoints(const RECT* rect, POINT* topLeft, POINT* bottomRight);
    static void PointsToRect(const POINT* a, const POINT* b, RECT* rect); // normalised
    static void PointClientToScreen(HWND window, POINT* point);
    static void RectClientToScreen(HWND window, RECT* rect);
    static void PointScreenToClient(HWND window, POINT* point);
    static void RectScreenToClient(HWND window, RECT* rect);
    static int32_t RectWidth(const RECT* rect);
    static int32_t RectHeight(const RECT* rect);
    static int32_t RectCenterX(const RECT* rect);
    static int32_t RectCenterY(const RECT* rect);
    static int32_t DistanceBetweenPoints(const POINT* a, const POINT* b);

    // The desktop's extent over all monitors: monitors side by side add their widths, those
    // stacked add their heights. Nothing when either pointer is null.
    static void GetScreenDimensions(uint32_t* width, uint32_t* height);
    // Waits until that many milliseconds of the clock have passed, yielding meanwhile.
    static void Pause(int32_t milliseconds);

    // The menu's item memory: zero-filled and counted until freed.
    void* AllocatePtr(size_t bytes);
    void FreePtr(void* pointer);
    static void ZeroPtr(void* pointer, size_t bytes);
    bool IsMemFree() const { return allocatedBytes_ == 0; }

protected:
    bool CanScrollUp(int32_t cell) const;
    bool CanScrollDown(int32_t cell) const;
    int32_t DialogFrameWidth() const;
    int32_t DialogFrameHeight() const;
    static int32_t MenuOverlapAmount() { return 5; }
    void SetTimerActive(bool value) { timerActive_ = value; }
    bool GetTimerActive() const { return timerActive_; }
    void SetDeactivated(bool value) { deactivated_ = value; }
    bool GetDeactivated() const { return deactivated_; }
    int32_t CalculateScratchWidth(int32_t maxWidth) const;
    // The list's height: whole cells, as many as the window (frame included) can show within
    // the placement area, and never less than one cell.
    int32_t GetScratchHeight() const;
    // The area the window is capped by and placed within, from (0, 0): the primary monitor's
    // work area when the popup point lies in it, else the whole screen; work receives the work
    // area.
    void PlacementArea_(int64_t& width, int64_t& height, RECT& work) const;
    // The window's rectangle for the present list, popup point and alignment (the alignment
    // flips at a screen edge), then the visible cells; PositionWindow places and shows it.
    RECT ComputeWindowRect();
    void PositionWindow(HWND window);
    bool PopupSubMenu(HWND window, int32_t cell, CScrollingMenu* subMenu);
    void HandlePaint(HWND window, HDC target);
    void DrawCell(int32_t cell, SMenuItem* item, HWND window);
    void DrawSeparator(const RECT& rect, const SColorRGB& color);
    void DrawCheck(const RECT& square, const SColorRGB& color);
    void DrawColorBox(const RECT& square, const SColorRGB& color);
    void DrawArrow(const RECT& rect, const SColorRGB& color, EArrow direction);
    void DrawTextA(HDC context, const RECT& rect, const char* text);
    static bool SetColor(HDC context, const SColorRGB* text, const SColorRGB* background);
    // The inner rectangle of a menu window, in client coordinates.
    RECT ClientRect_(HWND window) const;
    // The cell at a client point of the window (see the clamping rules in the source).
    int32_t GetCellFromPoint(HWND window, int32_t x, int32_t y, bool clampX, bool clampY) const;
    int32_t CellAt_(const RECT& client, int32_t x, int32_t y, bool clampX, bool clampY) const;
    SMenuItem* GetSMenuItemFromCell(int32_t cell) const;
    SMenuItem* GetSMenuItemFromID(int32_t identity) const;
    bool HandleDeadTime(HWND window, int32_t x, int32_t y);
    void HandleMouseMove(HWND window, int32_t x, int32_t y);
    void HandleSelection(HWND window, int32_t x, int32_t y);
    // Moves the highlight to the next (1) or previous (-1) item that can be chosen among the
    // cells shown, round from the last to the first; the keyboard's Down and Up.
    void StepHighlight_(HWND window, int32_t direction);
    void ScrollCells(HWND window, int32_t delta);
    void CloseWindow_(HWND window);
    // Copies rows [top, bottom) of the picture to the window.
    void CopyToWindow_(HWND window, int32_t top, int32_t bottom, HDC target = nullptr);

    static bool IsScrollingMenu(HWND window);
    static bool IsScrollingMenuParent(HWND window, HWND parent);
    // Operation 0 puts the window into the first free slot, 1 takes it out.
    static bool UpdateMenuWindowArray(HWND window, int32_t operation);
    static bool SubMenuDisplayed(HWND window);
    static void SendCloseMsg(HWND window);
    static void SendActivateMsg(HWND window);
    static void PostMouseUpMsg(HWND window, int32_t x, int32_t y);
    // Closes the menus opened after the window's, from the last; null closes them all.
    static void CloseSubMenus(HWND window);

    // State shared by every scrolling menu.
    static HWND hiddenWindow;
    static int32_t nPopupMenu;
    static int32_t hiddenWindowChildren;
    static HWND hLastActive;
    static bool closeOnMouseUp;
    static HWND menuWindowArray[kMenuWindowSlots];

    uint32_t allocatedBytes_ = 0;
    bool valid_ = false;
    bool timerActive_ = false;
    bool deactivated_ = false;
    bool upKeyHeld_ = false;   // Up and Down as the last tick saw them: a press steps once
    bool downKeyHeld_ = false;
    HDC drawingContext_ = nullptr;      // owned; every cell is drawn here first
    HBITMAP scratchBitmap_ = nullptr;   // owned while shown
    HBITMAP previousBitmap_ = nullptr;
    uint32_t* scratchBits_ = nullptr;   // the scratch bitmap's rows, from the top
    SColorRGB textColor_;
    SColorRGB dimmedTextColor_;
    SColorRGB highlightedTextColor_;
    SColorRGB backgroundColor_;
    SColorRGB highlightColor_;
    SMenuItem* firstItem_ = nullptr;
    SMenuItem* highlightedItem_ = nullptr;
    CScrollingMenu* resultMenu_ = nullptr;
    int32_t scratchWidth_ = 0;
    int32_t textHeight_ = 0;
    int32_t cellHeight_ = 0;
    int32_t highlightedCell_ = 0;
    int32_t itemCount_ = 0;
    int32_t visibleCells_ = 0;
    uint32_t selectedIdentity_ = 0;
    int32_t extraCellHeight_ = 0;
    int32_t firstVisible_ = 0;
    int32_t blinkCount_ = 0;
    POINT popupPoint_;
    EPopupAlign alignment_ = kAlignLeftAtPoint;
    bool menuIsUp_ = false;
    uint32_t hoverStart_ = 0;
    uint32_t lastCell_ = 0;
    uint32_t cellEntered_ = 0;
    bool framed_ = true;
    bool chosenInSubMenu_ = false;

private:
    bool Construct_();
    void Destruct_();
    bool CopyListFrom_(const CScrollingMenu& other);
};
