/*
 * Covers the menu wrapper against a headless application: sharing of the native menu bar, the
 * items it can hold, and the answer when no application exists. Wrappers come from GetMenuBar or
 * NewMenu and go back through ReleaseMenu, which nulls the caller's pointer. Commands reach a
 * native item as a handle from the application's command ID manager, so the tests look that handle
 * up to get the message class and command back.
 */
#include "fulcrum/appl/XTMenu.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/appl/XTCmdIDMgr.h"
#include "fulcrum/appl/XTMsg.h"
#include "platform/Menus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class XTMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        appl_ = std::make_unique<CHeadlessAppl>();
        ASSERT_TRUE(appl_->IsValid());
    }
    void TearDown() override
    {
        // The application goes first, while the menu and window state it was built on still
        // exists.
        appl_.reset();
        platform::ResetMenus();
        platform::ResetWindowing();
    }
    std::unique_ptr<CHeadlessAppl> appl_;
};

TEST_F(XTMenuTest, TheMenuBarIsMadeOnceAndSharedByItsWrappers)
{
    const uint32_t needed = uint32_t(platform::SystemMetric(Metric::CyMenu) +
                                     platform::SystemMetric(Metric::CyCaption) + 2);
    // A height of 1 is too small for a menu, so both the raise on first creation and its absence
    // on the second call show up.
    appl_->SetMenuBarHeight(1);
    CXTMenu* first = nullptr;
    CXTMenu* second = nullptr;
    ASSERT_EQ(CXTMenu::GetMenuBar(first), 0);
    EXPECT_EQ(appl_->MenuBarHeight(), needed) << "raised to hold the menu";
    EXPECT_EQ(platform::FindMenuBar(appl_->AppWindow()), first->Handle());
    appl_->SetMenuBarHeight(1);
    ASSERT_EQ(CXTMenu::GetMenuBar(second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Handle(), second->Handle());
    EXPECT_EQ(appl_->MenuBarHeight(), 1u) << "an existing menu bar leaves the height alone";

    EXPECT_EQ(CXTMenu::ReleaseMenu(first), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second->AppendSeparator(), 0) << "the other wrapper still works";
    EXPECT_EQ(platform::GetMenuItemCount(second->Handle()), 1);
    EXPECT_EQ(CXTMenu::ReleaseMenu(second), 0);
    EXPECT_TRUE(platform::IsMenu(platform::FindMenuBar(appl_->AppWindow()))) << "the menu stays with its window";
    // The release before this one nulled the pointer, and a null wrapper is answered with 16.
    EXPECT_EQ(CXTMenu::ReleaseMenu(second), 16);
}

TEST_F(XTMenuTest, ItemsCarryCommandHandlesSubMenusAndSeparators)
{
    CXTMenu* bar = nullptr;
    CXTMenu* sub = nullptr;
    ASSERT_EQ(CXTMenu::GetMenuBar(bar), 0);
    ASSERT_EQ(CXTMenu::NewMenu(sub), 0);
    ASSERT_EQ(bar->Append("Open", CXTCmdMsg(5, 77)), 0);
    ASSERT_EQ(sub->Append("Inner", CXTCmdMsg(78)), 0);
    ASSERT_EQ(bar->Append("More", sub), 0);
    ASSERT_EQ(bar->AppendSeparator(), 0);

    EXPECT_STREQ(platform::GetMenuText(bar->Handle(), 0, platform::MF_BYPOSITION), "Open");
    uintptr_t id = platform::GetMenuItemID(bar->Handle(), 0);
    uint32_t msgClass = 0, command = 0;
    ASSERT_EQ(appl_->GetCmdIDMgr().GetMsgClass(uint32_t(id), msgClass), 0);
    ASSERT_EQ(appl_->GetCmdIDMgr().GetCommandID(uint32_t(id), command), 0);
    // The native ID is the manager's handle, not the command: 77 comes back only through the
    // lookup.
    EXPECT_GE(id, CXTCmdIDMgr::kFirstHandle);
    EXPECT_EQ(msgClass, 5u);
    EXPECT_EQ(command, 77u);
    EXPECT_EQ(platform::GetMenuState(bar->Handle(), 1, platform::MF_BYPOSITION) & platform::MF_POPUP,
              int32_t(platform::MF_POPUP));

    // Enabling counts items from 1.
    EXPECT_EQ(bar->EnableItem(1, false), 0);
    EXPECT_EQ(platform::GetMenuState(bar->Handle(), 0, platform::MF_BYPOSITION) & platform::MF_GRAYED,
              int32_t(platform::MF_GRAYED));
    EXPECT_EQ(bar->EnableItem(1, true), 0);
    EXPECT_EQ(platform::GetMenuState(bar->Handle(), 0, platform::MF_BYPOSITION) & platform::MF_GRAYED, 0);
    EXPECT_EQ(bar->EnableItem(5, true), 1) << "three items";
    EXPECT_EQ(bar->EnableItem(0, true), 1);

    EXPECT_EQ(CXTMenu::ReleaseMenu(sub), 0);
    EXPECT_EQ(CXTMenu::ReleaseMenu(bar), 0);
}

TEST(XTMenu, NoApplicationMeansNoMenuBar)
{
    // A non-null start value makes the clearing visible; it is compared but not dereferenced.
    CXTMenu* menu = reinterpret_cast<CXTMenu*>(1);
    EXPECT_EQ(CXTMenu::GetMenuBar(menu), 1);
    EXPECT_EQ(menu, nullptr);
}

} // namespace
