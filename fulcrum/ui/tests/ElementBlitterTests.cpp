/*
 * Checks the off-screen image into which an element with a blitter draws: its size, its local
 * coordinates, when it is reused or replaced, and which switches cause a redraw. The fixture
 * places one child partly outside a 10 x 10 root, so the visible part differs from the whole
 * element. BlitImage hands out the image for the current location and settings, so the tests ask
 * again after each change. Redraws are counted through the areas that the recording root collects.
 */
#include "fulcrum/ui/Element.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/tests/ExpectRect.h"
#include "fulcrum/ui/tests/RecordingRoot.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;

// Blit images live in the application's spool environment.
class ElementBlitterTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>();
        // The spool environment needs a file, so it is given one inside the test folder.
        CFileSp scratch(Path("spool.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
        ASSERT_NE(appl_->SpoolEnv(), nullptr);
        root_ = std::make_unique<CRecordingRoot>(CiRect(0, 0, 10, 10));
        // Rows 6..13 and columns -2..3 of the root: only rows 6..9, columns 0..3 can show.
        child_ = new CElement(CElemCreate(CiRect(6, -2, 14, 4), true, true, true, "child"));
        // The fixture keeps child_ as a plain pointer for the tests and releases only the root.
        ASSERT_EQ(root_->AddDescendent(child_), 0);
    }
    void TearDown() override
    {
        // The element tree goes first because its blit images live in the spool environment, which
        // the next call destroys.
        root_.reset();
        appl_->DestroyEnvironments();
        appl_.reset();
        TestFolder::TearDown();
    }

    // Every pixel of the image, row by row.
    static std::vector<uint32_t> Pixels(CImage* image)
    {
        std::vector<uint32_t> out;
        // The navigator is addressed by absolute column and row, so the result starts at the
        // image's first pixel whatever its logical origin is.
        CImNavigator nav(image);
        for (uint32_t y = 0; y < image->TotalRows(); ++y)
            for (uint32_t x = 0; x < image->UnitsPerRow(); ++x)
                out.push_back(nav.AtAbs(int32_t(x), int32_t(y))->Get());
        return out;
    }

    std::unique_ptr<CHeadlessAppl> appl_;
    std::unique_ptr<CRecordingRoot> root_;
    CElement* child_ = nullptr;
};

TEST_F(ElementBlitterTest, TheElementDrawsIntoItsVisiblePartInLocalCoordinates)
{
    CImage* image = nullptr;
    ASSERT_EQ(child_->BlitImage(image), 0);
    ASSERT_NE(image, nullptr);
    // Of the child's 8 rows and 6 columns, 4 of each lie inside the root, and the image is no
    // larger than that.
    EXPECT_EQ(image->UnitsPerRow(), 4u);
    EXPECT_EQ(image->TotalRows(), 4u);
    const CiRect visible = child_->ParentToLocal(CiRect(6, 0, 10, 4));
    ExpectRect(image->LogicalActiveArea(), visible.top, visible.left, visible.bottom, visible.right);

    // The element paints black, then a red bar at root rows 7, columns 1..2, in its own coordinates.
    ASSERT_TRUE(image->SetVs(CImVector(kBlack)));
    // Narrowing the active area makes the next SetVs fill one row of two pixels instead of the
    // whole image. The area is reset before the pixels are read.
    ASSERT_TRUE(image->SetLogicalActiveArea(child_->ParentToLocal(CiRect(7, 1, 8, 3))));
    ASSERT_TRUE(image->SetVs(CImVector(kRed)));
    image->ResetActiveArea();
    const uint32_t R = kRed, B = kBlack;
    // Root row 7 is image row 1 because the visible part starts at row 6, so the red pixels are
    // entries 1 x 4 + 1 and 1 x 4 + 2.
    EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{B, B, B, B, B, R, R, B, B, B, B, B, B, B, B, B}));

    // Without the optimisation the image covers the whole element, clipped part included.
    ASSERT_EQ(child_->SetBlitterOpt(false, false), 0);
    ASSERT_EQ(child_->BlitImage(image), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->UnitsPerRow(), 6u);
    EXPECT_EQ(image->TotalRows(), 8u);
    ASSERT_TRUE(image->SetVs(CImVector(kBlack)));
    ASSERT_TRUE(image->SetLogicalActiveArea(child_->ParentToLocal(CiRect(7, 1, 8, 3))));
    ASSERT_TRUE(image->SetVs(CImVector(kRed)));
    image->ResetActiveArea();
    // The whole element is 8 x 6 = 48 pixels, and its image starts at root column -2.
    std::vector<uint32_t> expected(48, B);
    expected[1 * 6 + 3] = expected[1 * 6 + 4] = R; // root column 1 is image column 3
    EXPECT_EQ(Pixels(image), expected);
}

TEST_F(ElementBlitterTest, TheImageFollowsTheBlitterAndTheVisibleArea)
{
    CImage* image = nullptr;
    ASSERT_EQ(child_->BlitImage(image), 0);
    // Kept for comparison, since image is overwritten by every later BlitImage.
    CImage* const first = image;
    ASSERT_NE(first, nullptr);

    // Moved so that a part of the same size shows: the same image, its origin following.
    ASSERT_EQ(child_->SetLocation(CiRect(6, 6, 14, 12), false), 0);
    ASSERT_EQ(child_->BlitImage(image), 0);
    EXPECT_EQ(image, first);
    const CiRect visible = child_->ParentToLocal(CiRect(6, 6, 10, 10));
    ExpectRect(image->LogicalTotalArea(), visible.top, visible.left, visible.bottom, visible.right);

    // Wholly clipped away: no image and no error.
    ASSERT_EQ(child_->SetLocation(CiRect(20, 20, 25, 25), false), 0);
    ASSERT_EQ(child_->BlitImage(image), 0);
    EXPECT_EQ(image, nullptr);

    // Grown: a new image of the new size.
    ASSERT_EQ(child_->SetLocation(CiRect(0, 0, 2, 3), false), 0);
    ASSERT_EQ(child_->BlitImage(image), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->TotalRows(), 2u);
    EXPECT_EQ(image->UnitsPerRow(), 3u);
    EXPECT_TRUE(child_->IsValid());
    ASSERT_EQ(child_->DisableBlitter(false), 0);
    ASSERT_EQ(child_->BlitImage(image), 0);
    EXPECT_EQ(image, nullptr) << "no image while the blitter is off";

    C2iVector origin;
    CiRect area;
    // Any pointer that is not null will do here: it shows that the failing call clears the
    // caller's image. It is not used as an image by the test.
    image = reinterpret_cast<CImage*>(child_);
    EXPECT_EQ(child_->DirectBlitImage(image, origin, area), kErrUnexpectedType);
    EXPECT_EQ(image, nullptr);
}

TEST_F(ElementBlitterTest, SwitchingTheBlitterRedrawsOnlyOnChange)
{
    // Lies wholly inside the root, so a redraw must report exactly this rectangle, unclipped.
    ASSERT_EQ(child_->SetLocation(CiRect(1, 2, 3, 4), false), 0);
    root_->areas.clear();
    struct SCase {
        const char* what;
        int32_t (*op)(CElement*);
        size_t redraws;
    } cases[] = {
        {"already on", [](CElement* e) { return e->EnableBlitter(true); }, 0},
        {"off", [](CElement* e) { return e->DisableBlitter(true); }, 1},
        {"already off", [](CElement* e) { return e->DisableBlitter(true); }, 0},
        {"on", [](CElement* e) { return e->EnableBlitter(true); }, 1},
        {"optimisation off", [](CElement* e) { return e->SetBlitterOpt(false, true); }, 1},
        {"optimisation unchanged", [](CElement* e) { return e->SetBlitterOpt(false, true); }, 0},
        {"on without redraw", [](CElement* e) { return e->SetBlitterOpt(true, false); }, 0},
    };
    // The order of the cases matters, since each starts from the state the one before it left. The
    // last one does change the optimisation, but passes false for the redraw and so expects none.
    for (const SCase& c : cases) {
        root_->areas.clear();
        EXPECT_EQ(c.op(child_), 0) << c.what;
        // Must stop the test on a mismatch, because areas[0] is read next and may not exist.
        ASSERT_EQ(root_->areas.size(), c.redraws) << c.what;
        if (c.redraws)
            ExpectRect(root_->areas[0], 1, 2, 3, 4);
    }
}

} // namespace
