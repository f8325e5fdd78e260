/*
 * Drives the static cursor calls against a headless application and a windowing layer that counts
 * shape changes, so a request that does nothing can be told from one that loads a shape again. The
 * remembered number and name outlive a single call, so the fixture sets a null cursor both before
 * and after the test body. Resource shapes are found through a module that is first registered and
 * then added to the environment's references.
 */
#include "fulcrum/ui/Cursor.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/WindowsEnv.h"
#include "platform/CursorShapes.h"
#include "platform/WinShim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A 1 x 1 cursor: width, height, hot spot, one pixel.
const uint8_t kHandBytes[] = {0, 1, 0, 1, 0, 0, 0, 0, 0xFF, 0, 0, 0};
// Both entries use the same bytes, so the tests tell them apart by address: &kCursors[0] answers
// to number 300, &kCursors[1] to the name "Hand".
const platform::SResource kCursors[] = {
    {platform::kResTypeCursor, 300, nullptr, kHandBytes, sizeof kHandBytes},
    {platform::kResTypeCursor, 0, "Hand", kHandBytes, sizeof kHandBytes},
};
constexpr platform::ModuleHandle kModule = 0x5150;

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The windowing state is reset before the application is made, and the module is
        // registered before a reference to it is added.
        platform::ResetWindowing();
        appl = std::make_unique<CHeadlessAppl>();
        platform::RegisterModuleResources(kModule, kCursors, std::size(kCursors));
        ASSERT_EQ(CWindowsEnv::AddResReference(kModule), 1);
        (void)CCursor::SetCursor(nullptr);
        // The arrow is also set directly in the platform, so a test starts from a known shape
        // whatever the null cursor above did.
        platform::SetStandardCursor(platform::StandardCursor::Arrow);
    }
    void TearDown() override
    {
        (void)CCursor::SetCursor(nullptr);
        CWindowsEnv::RemoveResReference(kModule);
        platform::UnregisterModuleResources(kModule);
        appl.reset();
        platform::ResetWindowing();
    }
    static platform::SCursorShape Shape() { return platform::CurrentCursorShape(); }
    static uint32_t Changes() { return platform::CursorShapeChanges(); }

    std::unique_ptr<CHeadlessAppl> appl;
};

TEST_F(CursorTest, StandardShapesAreLoadedOnceAndTheArrowRestoresOnlyWhatWasSet)
{
    uint32_t before = Changes();
    EXPECT_EQ(CCursor::SetCursor(CCursor::kArrow), 0);
    EXPECT_EQ(Changes(), before) << "nothing was set and the application is not busy";

    EXPECT_EQ(CCursor::SetCursor(CCursor::kWait), 0);
    EXPECT_EQ(CCursor::SetCursor(CCursor::kWait), 0);
    // Two requests for kWait give one change, because the second matches the remembered number.
    EXPECT_EQ(Changes(), before + 1);
    EXPECT_EQ(Shape().standard, platform::StandardCursor::Wait);
    EXPECT_EQ(CCursor::LastCursorId(), 1);

    EXPECT_EQ(CCursor::SetCursor(CCursor::kIBeam), 0);
    EXPECT_EQ(Shape().standard, platform::StandardCursor::IBeam);
    EXPECT_EQ(CCursor::SetCursor(CCursor::kArrow), 0);
    EXPECT_EQ(Shape().standard, platform::StandardCursor::Arrow);
    EXPECT_EQ(CCursor::LastCursorId(), 0);
}

TEST_F(CursorTest, SettingAShapeEndsTheBusyPointer)
{
    (void)CCursor::SetCursor(CCursor::kWait);
    appl->SetPointerBusy();
    // The busy state makes the same number load again.
    const uint32_t before = Changes();
    EXPECT_EQ(CCursor::SetCursor(CCursor::kWait), 0);
    EXPECT_FALSE(appl->PointerBusy());
    EXPECT_EQ(Changes(), before + 1);

    appl->SetPointerBusy();
    // A null cursor ends the busy state as well and brings back the arrow.
    EXPECT_EQ(CCursor::SetCursor(nullptr), 0);
    EXPECT_FALSE(appl->PointerBusy());
    EXPECT_EQ(Shape().standard, platform::StandardCursor::Arrow);
}

TEST_F(CursorTest, ResourceShapesByNumberAndNameAreRememberedApart)
{
    EXPECT_EQ(CCursor::SetCursor(300), 0);
    EXPECT_EQ(Shape().resource, &kCursors[0]);

    EXPECT_EQ(CCursor::SetCursor("Hand"), 0);
    EXPECT_EQ(Shape().resource, &kCursors[1]);
    EXPECT_EQ(CCursor::LastCursorId(), 300) << "a name leaves the last number";
    (void)CCursor::SetCursor(CCursor::kWait);
    const uint32_t before = Changes();
    // The name is compared with the last name only. The kWait set by number in between does not
    // count, so nothing loads and the wait shape stays.
    EXPECT_EQ(CCursor::SetCursor("Hand"), 0);
    EXPECT_EQ(Changes(), before) << "the same name again does nothing";
    EXPECT_EQ(Shape().resource, nullptr);
    EXPECT_EQ(Shape().standard, platform::StandardCursor::Wait);

    // A shape no module holds leaves the pointer but is remembered.
    EXPECT_EQ(CCursor::SetCursor(999), 0);
    EXPECT_EQ(CCursor::SetCursor("Missing"), 0);
    EXPECT_EQ(Changes(), before);
    EXPECT_EQ(CCursor::LastCursorId(), 999);
    EXPECT_STREQ(CCursor::LastCursorName(), "Missing");

    // A name longer than the buffer is kept cut, and matches itself afterwards.
    const std::string longName(300, 'n');
    EXPECT_EQ(CCursor::SetCursor(longName.c_str()), 0);
    EXPECT_EQ(std::string(CCursor::LastCursorName()), std::string(255, 'n'));
}

TEST_F(CursorTest, ShowMakesAHiddenPointerVisible)
{
    appl->HidePointer();
    // With the second argument false the shape is set but the pointer stays hidden.
    EXPECT_EQ(CCursor::SetCursor(CCursor::kWait, false), 0);
    EXPECT_TRUE(appl->PointerHidden());
    EXPECT_EQ(CCursor::SetCursor("Hand", true), 0);
    EXPECT_FALSE(appl->PointerHidden());
}

TEST_F(CursorTest, APositionSaverPutsThePointerBack)
{
    CCursor::SetPosition(10, 20);
    {
        const POINT p = platform::GetCursorPos();
        // The saver acts when its scope closes, so the restored position is checked after the
        // brace.
        CCursorPosSaver saver(p.x, p.y);
        CCursor::SetPosition(300, 400);
        EXPECT_EQ(platform::GetCursorPos().x, 300);
    }
    EXPECT_EQ(platform::GetCursorPos().x, 10);
    EXPECT_EQ(platform::GetCursorPos().y, 20);
}

} // namespace
