#pragma once
// CXTMenu: the widget layer's counted wrapper around a menu: the main window's menu bar or a
// new pop-up menu, to which text items carrying widget commands, sub-menus and separators are
// appended. A command item's identifier is a handle of the application's command-identity
// table, through which a chosen item becomes its command message again. Wrappers come from the
// static factories and go back with ReleaseMenu; the menu itself goes with its window or its
// parent menu.

#include "fulcrum/core/BaseRecord.h"
#include "platform/Menus.h"

#include <cstdint>

class CXTCmdMsg;

class CXTMenu : public CBaseObject {
public:
    // A new wrapper around the application window's menu bar, made and attached first when
    // the window has none: 0; 1 without a main window or when no menu can be made.
    [[nodiscard]] static int32_t GetMenuBar(CXTMenu*& menu);
    // A new wrapper around a new empty menu: 0, or 1.
    [[nodiscard]] static int32_t NewMenu(CXTMenu*& menu);
    // Gives back the caller's reference and clears the variable: 0, or 16 for null.
    [[nodiscard]] static int32_t ReleaseMenu(CXTMenu*& menu);

    // An item that sends the command: 0, or 1 (the command's handle is given back when the
    // item cannot be added).
    [[nodiscard]] int32_t Append(const char* text, const CXTCmdMsg& command);
    // An item that opens the sub-menu: 0, or 1.
    [[nodiscard]] int32_t Append(const char* text, CXTMenu* subMenu);
    [[nodiscard]] int32_t AppendSeparator();
    // Position counts from 1: 0, or 1 when there is no such item.
    [[nodiscard]] int32_t EnableItem(uint32_t position, bool enable);

    HMENU Handle() const { return menu_; }

protected:
    CXTMenu() = default;
    explicit CXTMenu(HMENU menu) : menu_(menu) {}
    CXTMenu(const CXTMenu&) = default;
    // Forgets the menu: it goes with its window or parent menu.
    ~CXTMenu() override = default;

    int32_t AddRef() { return ++refCount_; }
    int32_t Release();

private:
    int32_t refCount_ = 0;
    HMENU menu_ = nullptr;
};
