#include "fulcrum/appl/tests/CanvasResFixture.h"

TEST_F(CanvasResTest, CanvasesAreMadeFromTheirRecordsByIdentityOrName)
{
    auto env = Open("canvases.res");
    ASSERT_TRUE(env->IsValid());
    AddBytes(*env, CResRef("canv", 7), CanvRecord(100, 50, 40, 30, 0xFF123456u));
    AddBytes(*env, CResRef("canv", "named"), CanvRecord(0, 0, 20, 10, 0xFF00FF00u));

    CCanvas* canvas = nullptr;
    ASSERT_EQ(CCanvas::CreateFromRes(canvas, *env, 7), kNoErr);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->Destination(), CiRect(50, 100, 80, 140));
    EXPECT_EQ(canvas->BkColor().Get(), 0xFF123456u);
    EXPECT_FALSE(canvas->Visible());
    delete canvas;

    ASSERT_EQ(CCanvas::CreateFromRes(canvas, *env, "named"), kNoErr);
    EXPECT_EQ(canvas->Destination(), CiRect(0, 0, 10, 20));
    EXPECT_EQ(canvas->BkColor().Get(), 0xFF00FF00u);
    delete canvas;
}

TEST_F(CanvasResTest, MissingOrMalformedRecordsLeaveNoCanvas)
{
    auto env = Open("canvases.res");
    const std::string good = CanvRecord(0, 0, 20, 10, 0xFF000000u);
    std::string badTag = good;
    badTag[0] = 'x';
    AddBytes(*env, CResRef("canv", 1), good.substr(0, 67));
    AddBytes(*env, CResRef("canv", 2), good + '\0');
    AddBytes(*env, CResRef("canv", 3), badTag);

    const struct {
        int32_t identity;
        int32_t code;
    } cases[] = {{1, kErrInvalidFormat}, {2, kErrInvalidFormat}, {3, kErrInvalidFormat}, {4, kErrNotFound}};
    for (const auto& c : cases) {
        CCanvas* canvas = reinterpret_cast<CCanvas*>(uintptr_t(1));
        EXPECT_EQ(CCanvas::CreateFromRes(canvas, *env, c.identity), c.code) << c.identity;
        EXPECT_EQ(canvas, nullptr) << c.identity;
    }
    // An existing canvas keeps its place when its record is missing.
    const CImVector black(0xFF000000u);
    CCanvas plain(CiRect(1, 2, 3, 4), false, WS_POPUP, &black, 100);
    const CiRect before = plain.Destination();
    EXPECT_EQ(plain.SetupFromRes(*env, "nothing"), kErrNotFound);
    EXPECT_EQ(plain.Destination(), before);
}
