/*
 * Runs a small host canvas through rendering and checks the outcome at two levels: the root
 * element's blitting list and the pixels that reach the window. A test adds coloured children to
 * the root, calls RenderArea or Repaint, then compares entry locations, images and origins, or
 * reads pixels back. Higher priorities lie further in front, so the numbers 20 and 21 decide who
 * covers whom. Rectangles are given as top, left, bottom, right while points are x, y, so the
 * canvas of 30 by 20 pixels is CiRect(0, 0, 20, 30). The pointer tests build on the same fixture
 * with a shape under the canvas's second root.
 */
#include "fulcrum/ui/HoElement.h"

#include "fulcrum/ui/tests/HostFixture.h"

#include <algorithm>
#include <functional>

namespace {

// Gives a test a fresh canvas and its root element. The root is borrowed from the canvas, so root_
// must not be used once canvas_ is reset.
class HoElementTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        canvas_ = NewCanvas();
        root_ = canvas_->HoElement();
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override
    {
        // The canvas goes first, while the environments that the base fixture set up still exist.
        canvas_.reset();
        HostTest::TearDown();
    }

    // Copies the entries by value, so a test can go on comparing them after the element's list
    // changes.
    std::vector<CBlitEntry> Blits(CHoElement* element) const
    {
        std::vector<CBlitEntry> out;
        for (uint32_t i = 0; i < element->BlittingList().Used(); ++i)
            out.push_back(*element->BlittingList()[i]);
        return out;
    }

    std::unique_ptr<CTestHoCanvas> canvas_;
    CHoElement* root_ = nullptr;
};

// An element that blits an image of its own straight to the screen.
class CDirectElement : public CPaintElement {
public:
    // Colour 0 and blitter false go to the base; SetBlitterDirect then makes it a blitter that
    // supplies its image through DirectBlitImage.
    CDirectElement(const CiRect& location, CImage* image) : CPaintElement(location, 0, false), image_(image)
    {
        (void)SetBlitterDirect(true, false);
    }
    // Answers in local terms: origin (0, 0) of the image and the element's whole local rectangle.
    // Placing it on the canvas is left to the caller.
    int32_t DirectBlitImage(CImage*& image, C2iVector& origin, CiRect& area) override
    {
        image = image_;
        origin = C2iVector(0, 0);
        area = LocalLocation();
        return kNoErr;
    }

private:
    // Borrowed: the test that creates the element keeps the image in its own unique_ptr.
    CImage* image_;
};

} // namespace

TEST_F(HoElementTest, TheRootIsAHostElementOfTheWholeCanvasThatWantsKeysHeartbeatsCustomAndDrawing)
{
    EXPECT_EQ(root_->Identity(), CHoElement::kHoel);
    EXPECT_EQ(canvas_->PoElement()->Identity(), CPoElement::kPoel);
    EXPECT_EQ(root_->Category(), CElement::kElem);
    EXPECT_STREQ(root_->Name(), "$root element$");
    EXPECT_STREQ(canvas_->PoElement()->Name(), "$root pointer$");
    EXPECT_EQ(root_->Location(), CiRect(0, 0, 20, 30));
    EXPECT_EQ(root_->Layers(), 2u);
    EXPECT_TRUE(root_->MustRender());
    for (uint32_t bit : {CElement::kWantsButton, CElement::kWantsKey, CElement::kWantsHeartbeat, CElement::kWantsCustom,
                         CElement::kWantsDrawing})
        EXPECT_TRUE(root_->Wanted(bit)) << std::hex << bit;
    EXPECT_FALSE(root_->Wanted(CElement::kWantsPointer));

    // Clipping stops at the canvas, whatever the element's own location says.
    ASSERT_EQ(root_->SetOptions(0, false), kNoErr);
    // Makes the element larger than the canvas on all four sides, so a clip that used the
    // element's own rectangle would give a different answer from one that uses the canvas.
    ASSERT_EQ(root_->SetLocation(CiRect(-5, -5, 40, 40), false), kNoErr);
    EXPECT_EQ(root_->ClipPh(CiRect(-10, -10, 50, 50), nullptr), root_->ParentToLocal(CiRect(0, 0, 20, 30)));
    // Right and bottom edges are exclusive: x = 29, y = 19 is the last pixel inside, and x = 30 is
    // already out.
    EXPECT_TRUE(root_->Clip(root_->ParentToLocal(C2iVector(29, 19)), nullptr));
    EXPECT_FALSE(root_->Clip(root_->ParentToLocal(C2iVector(30, 19)), nullptr));
    EXPECT_EQ(root_->Clip(CiRect(), nullptr), CiRect());
}

TEST_F(HoElementTest, BlitEntriesFollowTheBlittersThatCoverTheArea)
{
    const CiRect all(0, 0, 20, 30);
    // One arrangement of blitters with the list it must produce; expected and images run in
    // parallel, entry by entry. For example, a blitter at (5, 0, 20, 30) leaves the top five rows
    // uncovered, so a second entry (0, 0, 5, 30) without an image follows it.
    struct Case {
        const char* what;
        std::vector<CiRect> blitters; // in front of one another in this order
        std::vector<CiRect> expected; // the entries' locations; an image for the blitters' ones
        std::vector<bool> images;
    };
    const Case cases[] = {
        {"no blitter: the canvas background", {}, {all}, {false}},
        {"two blitters covering the area", {CiRect(0, 0, 20, 15), CiRect(0, 15, 20, 30)},
         {CiRect(0, 0, 20, 15), CiRect(0, 15, 20, 30)}, {true, true}},
        {"one blitter: the rest is background", {CiRect(5, 0, 20, 30)}, {CiRect(5, 0, 20, 30), CiRect(0, 0, 5, 30)},
         {true, false}},
        {"a blitter in front of another is drawn into the back one's image",
         {CiRect(0, 0, 20, 30), CiRect(5, 10, 10, 20)}, {all}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)root_->DestroyDescendents();
        Add(*root_, new CPaintElement(CiRect(2, 2, 8, 8), kWhite, false)); // never a blit entry
        // Rising priorities put each later blitter in front of the earlier ones, which the last
        // case relies on.
        int32_t priority = 20;
        for (const CiRect& r : c.blitters)
            Add(*root_, new CPaintElement(r, kRed, true), priority++);
        // Drops the entries of the previous case, so that the count below covers this one alone.
        root_->ResetBlittingList();
        ASSERT_EQ(root_->RenderArea(all, true), kNoErr);
        EXPECT_FALSE(root_->MustRender());
        const auto blits = Blits(root_);
        ASSERT_EQ(blits.size(), c.expected.size());
        for (size_t i = 0; i < blits.size(); ++i) {
            EXPECT_EQ(blits[i].BlitLoc(), c.expected[i]) << i;
            EXPECT_EQ(blits[i].BlitIm() != nullptr, bool(c.images[i])) << i;
            if (!c.images[i]) {
                EXPECT_EQ(blits[i].BlitOrg(), C2iVector(0, 0));
            }
        }
    }
}

TEST_F(HoElementTest, BlitterImagesHoldTheBackgroundAndEveryElementInFrontAndReachTheScreen)
{
    canvas_->Show(false);
    Add(*root_, new CPaintElement(CiRect(0, 0, 20, 15), kRed, true));
    // Not a blitter itself: it shows only inside the image of a blitter behind it.
    Add(*root_, new CPaintElement(CiRect(4, 10, 8, 20), kBlue, false), 21);
    // Zero is none of the expected colours, so a pixel that the repaint misses shows up as a
    // failure.
    Fill(*canvas_, 0);
    ASSERT_TRUE(canvas_->Repaint(nullptr));
    const struct {
        int32_t x, y;
        // The blue element spans x 10 to 19 and y 4 to 7, but the red blitter ends at x = 14. Blue
        // therefore appears at (10, 4) and (14, 7), while (15, 4) and (19, 7) stay grey although
        // the blue element covers them.
        uint32_t color;
    } expected[] = {{0, 0, kRed}, {14, 19, kRed}, {15, 0, kGrey}, {29, 19, kGrey},
                    {10, 4, kBlue}, {14, 7, kBlue}, {15, 4, kGrey}, {19, 7, kGrey}, {20, 4, kGrey}};
    for (const auto& e : expected)
        EXPECT_EQ(PixelAt(*canvas_, e.x, e.y), e.color) << e.x << "," << e.y;
    EXPECT_EQ(canvas_->DCCount(), 0) << "every repaint gives its drawing destination back";
}

TEST_F(HoElementTest, BlitDisableListsNoImagesAndPutsNothingOnTheScreen)
{
    canvas_->Show(false);
    Add(*root_, new CPaintElement(CiRect(0, 0, 20, 15), kRed, true));
    root_->SetBlitDisable(true);
    ASSERT_EQ(root_->RenderArea(CiRect(0, 0, 20, 30), true), kNoErr);
    const auto blits = Blits(root_);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].BlitIm(), nullptr);
    // The left half, which the blitter covers, gets no entry at all; only the background on the
    // right is listed.
    EXPECT_EQ(blits[0].BlitLoc(), CiRect(0, 15, 20, 30));
    Fill(*canvas_, kWhite);
    EXPECT_EQ(root_->RenderBlitEntries(nullptr), kNoErr);
    // This point lies inside the listed background entry, so white rather than grey proves that
    // the entry was not drawn.
    EXPECT_EQ(PixelAt(*canvas_, 20, 10), kWhite);
}

TEST_F(HoElementTest, AFrontDirectBlitterTakesItsRectangleFromTheBlitterBehind)
{
    CImParms parms;
    // Ten wide and five high, the exact size of the element's rectangle (5, 10, 10, 20).
    std::unique_ptr<CImage> own(new CImage(CImCreation(appl_->SpoolEnv(), 10, 5), parms));
    ASSERT_TRUE(own->SetIVs(kGreen));
    CElement* back = Add(*root_, new CPaintElement(CiRect(0, 0, 20, 30), kRed, true));
    Add(*root_, new CDirectElement(CiRect(5, 10, 10, 20), own.get()), 21);
    ASSERT_EQ(root_->RenderArea(CiRect(0, 0, 20, 30), true), kNoErr);
    const auto blits = Blits(root_);
    ASSERT_GE(blits.size(), 2u);
    EXPECT_EQ(blits[0].BlitIm(), own.get());
    EXPECT_EQ(blits[0].BlitLoc(), CiRect(5, 10, 10, 20));
    // The element reported origin (0, 0), yet the entry holds (10, 5): the origin has been moved
    // by the element's left and top into the root's coordinates.
    EXPECT_EQ(blits[0].BlitOrg(), C2iVector(10, 5));
    CImage* backImage = nullptr;
    ASSERT_EQ(back->BlitImage(backImage), kNoErr);
    // The back image may be cut into any number of pieces around the front rectangle, so the test
    // checks their total area, 600 - 50 = 550, and not their shapes.
    int64_t covered = 0;
    for (size_t i = 1; i < blits.size(); ++i) {
        EXPECT_EQ(blits[i].BlitIm(), backImage);
        EXPECT_TRUE(CiRect::Intersection(blits[i].BlitLoc(), blits[0].BlitLoc()).Empty()) << i;
        covered += int64_t(blits[i].BlitLoc().Width()) * blits[i].BlitLoc().Height();
    }
    EXPECT_EQ(covered, 20 * 30 - 5 * 10);

    canvas_->Show(false);
    Fill(*canvas_, 0);
    ASSERT_EQ(root_->RenderBlitEntries(nullptr), kNoErr);
    EXPECT_EQ(PixelAt(*canvas_, 10, 5), kGreen);
    EXPECT_EQ(PixelAt(*canvas_, 19, 9), kGreen);
    // One pixel left of the front rectangle, where the back blitter's image must still show.
    EXPECT_EQ(PixelAt(*canvas_, 9, 5), kRed);
}

TEST_F(HoElementTest, NothingIsDrawnBehindTheFrontOpaqueRectangleUnlessTheOptimisationIsOff)
{
    std::vector<SRenderCall> calls;
    // Replaces the root's own drawing with a callback that draws nothing and reports success.
    root_->SetRender([](CElement*, uint32_t, CImage*) { return int32_t(0); });
    auto* back = Add(*root_, new CPaintElement(CiRect(0, 0, 20, 30), kRed, true, &calls));
    const CiRect opaque(4, 6, 12, 18);
    auto* front = Add(*root_, new CPaintElement(opaque, kBlue, false, &calls, true), 21);
    // Counts the back element's drawing calls that touch the opaque rectangle. Calls record local
    // areas, so they are converted to the parent's coordinates, in which opaque is given.
    auto drawnBehind = [&] {
        return std::count_if(calls.begin(), calls.end(), [&](const SRenderCall& c) {
            return c.element == back && !CiRect::Intersection(back->LocalToParent(c.area), opaque).Empty();
        });
    };
    ASSERT_EQ(root_->RenderArea(CiRect(0, 0, 20, 30), true), kNoErr);
    EXPECT_EQ(drawnBehind(), 0);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const SRenderCall& c) { return c.element == front; }));
    CImage* image = nullptr;
    ASSERT_EQ(back->BlitImage(image), kNoErr);
    const auto pixels = ImagePixels(image);
    // Pixels are stored row by row, 30 to a row. Row 5, column 7 lies inside the opaque rectangle
    // (rows 4 to 11, columns 6 to 17); row 3 is just above it.
    EXPECT_EQ(pixels[size_t(5) * 30 + 7], kBlue);
    EXPECT_EQ(pixels[size_t(3) * 30 + 7], kRed);

    calls.clear();
    root_->SetDisabledOpaqOpt(true);
    ASSERT_EQ(root_->RenderArea(CiRect(0, 0, 20, 30), true), kNoErr);
    EXPECT_GT(drawnBehind(), 0);
    // One pass over the whole area: every element draws layer 0 before any draws layer 1.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].layer, 0u);
    EXPECT_EQ(calls[1].layer, 0u);
    EXPECT_EQ(calls[2].layer, 1u);
    EXPECT_EQ(calls[3].layer, 1u);
    EXPECT_EQ(calls[0].element, back);
    EXPECT_EQ(calls[1].element, front);

    // Without must-render the images are listed as they are.
    calls.clear();
    // No drawing call may come from this pass, since the previous one left the images rendered.
    ASSERT_EQ(root_->RenderArea(CiRect(0, 0, 20, 30), false), kNoErr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HoElementTest, AFailingRenderStopsTheStepWithItsCodeAndTheRootStaysToBeRendered)
{
    auto* back = Add(*root_, new CPaintElement(CiRect(0, 0, 20, 30), kRed, true));
    // The element still paints layer 0 and then returns this code, so the failure comes from the
    // result alone.
    back->FailWith(kErrDamagedData);
    EXPECT_EQ(root_->RenderArea(CiRect(0, 0, 20, 30), true), kErrDamagedData);
    EXPECT_TRUE(root_->MustRender());
}

TEST_F(HoElementTest, RasterizingCopiesTheBlitEntriesIntoAnImageWithoutThePointer)
{
    Add(*root_, new CPaintElement(CiRect(0, 0, 20, 15), kRed, true));
    CImParms parms;
    std::unique_ptr<CImage> target(new CImage(CImCreation(appl_->SpoolEnv(), 6, 2), parms));
    // With this origin the image's two rows are canvas rows 3 and 4. The red blitter ends at
    // column 14, which gives three red and three grey pixels in each row.
    target->SetLogicalOrigin(C2iVector(12, 3)); // columns 12..17 of the canvas
    ASSERT_EQ(canvas_->RasterizeOnto(target.get()), kNoErr);
    EXPECT_EQ(ImagePixels(target.get()),
              (std::vector<uint32_t>{kRed, kRed, kRed, kGrey, kGrey, kGrey, kRed, kRed, kRed, kGrey, kGrey, kGrey}));
    EXPECT_EQ(target->ActiveArea(), target->TotalArea());
}

// ---- The pointer ---------------------------------------------------------------------------------

class PointerTest : public HoElementTest {
protected:
    void SetUp() override
    {
        HoElementTest::SetUp();
        canvas_->Show(false);
        // The last argument creates the shape invisible; the tests bring it up through PoRender.
        shape_ = Add(*canvas_->PoElement(), new CPaintElement(CiRect(0, 0, 4, 4), kGreen, false, nullptr, false, false));
    }
    CPaintElement* shape_ = nullptr;
};

TEST_F(PointerTest, APointerOverTheJoinOfTwoImagesIsDrawnIntoBothAndTheImagesAreGivenBack)
{
    auto* left = Add(*root_, new CPaintElement(CiRect(0, 0, 20, 15), kRed, true));
    auto* right = Add(*root_, new CPaintElement(CiRect(0, 15, 20, 30), kBlue, true));
    ASSERT_TRUE(canvas_->Repaint(nullptr));
    // The shape covers x 13 to 16 and y 5 to 8, and the two images meet at x = 15, so each gets
    // two of its columns. The loop below also checks a margin of one pixel around it.
    ASSERT_EQ(canvas_->PoRender(shape_, C2iVector(13, 5)), kNoErr);
    EXPECT_EQ(canvas_->FulcrumPointer(), shape_);
    EXPECT_EQ(canvas_->PoElement()->BlittingList().Used(), 2u);
    for (int32_t y = 4; y <= 9; ++y)
        for (int32_t x = 12; x <= 17; ++x) {
            const bool under = x >= 13 && x < 17 && y >= 5 && y < 9;
            EXPECT_EQ(PixelAt(*canvas_, x, y), under ? kGreen : (x < 15 ? kRed : kBlue)) << x << "," << y;
        }
    // The pointer was drawn into these images only for the blit: afterwards each must hold nothing
    // but its own colour again.
    for (CElement* e : {static_cast<CElement*>(left), static_cast<CElement*>(right)}) {
        CImage* image = nullptr;
        ASSERT_EQ(e->BlitImage(image), kNoErr);
        const auto pixels = ImagePixels(image);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == (e == left ? kRed : kBlue); }));
    }
    ASSERT_NE(canvas_->PoElement()->PCache(), nullptr);
    EXPECT_EQ(canvas_->PoElement()->PCache()->UnitsPerRow(), 4u);

    // Moving it leaves no trace where it was.
    ASSERT_EQ(canvas_->PoRerender(C2iVector(2, 12)), kNoErr);
    EXPECT_EQ(PixelAt(*canvas_, 14, 6), kRed);
    EXPECT_EQ(PixelAt(*canvas_, 15, 6), kBlue);
    EXPECT_EQ(PixelAt(*canvas_, 3, 13), kGreen);
}

TEST_F(PointerTest, APointerOverTheBackgroundSplitsItsEntryIntoTheCacheAndTheRest)
{
    ASSERT_TRUE(canvas_->Repaint(nullptr));
    ASSERT_EQ(canvas_->PoRender(shape_, C2iVector(10, 6)), kNoErr);
    EXPECT_EQ(PixelAt(*canvas_, 10, 6), kGreen);
    EXPECT_EQ(PixelAt(*canvas_, 13, 9), kGreen);
    EXPECT_EQ(PixelAt(*canvas_, 14, 9), kGrey);
    EXPECT_EQ(PixelAt(*canvas_, 10, 5), kGrey);

    // A repaint of a larger area: the background entry covers nothing after the split.
    const CiRect area(4, 8, 12, 20);
    ASSERT_TRUE(canvas_->Repaint(&area));
    const auto blits = Blits(root_);
    ASSERT_GE(blits.size(), 3u);
    EXPECT_TRUE(blits[0].BlitLoc().Empty());
    EXPECT_EQ(blits[1].BlitIm(), canvas_->PoElement()->PCache());
    EXPECT_EQ(blits[1].BlitLoc(), CiRect(6, 10, 10, 14));
    // The emptied entry, the cache and at most four rectangles around the pointer make six.
    EXPECT_LE(blits.size(), 6u);
    int64_t covered = 0;
    for (size_t i = 2; i < blits.size(); ++i) {
        EXPECT_EQ(blits[i].BlitIm(), nullptr);
        covered += int64_t(blits[i].BlitLoc().Width()) * blits[i].BlitLoc().Height();
    }
    // The area has 8 * 12 = 96 pixels and the pointer takes 4 * 4 = 16, so the background pieces
    // must add up to 80.
    EXPECT_EQ(covered, 8 * 12 - 16);
    // No blitter's image lies under the pointer here, so its own list stays empty, unlike the two
    // entries over the join.
    EXPECT_EQ(canvas_->PoElement()->BlittingList().Used(), 0u);
}

TEST_F(PointerTest, AShapeOfAnotherSizeRemakesTheCacheAndAsksForRendering)
{
    ASSERT_EQ(canvas_->PoRender(shape_, C2iVector(10, 6)), kNoErr);
    CPoElement* pointer = canvas_->PoElement();
    ASSERT_NE(pointer->PCache(), nullptr);
    // Cleared by hand, so that a flag found set later can only come from a repaint.
    pointer->SetMustRender(false);
    ASSERT_TRUE(canvas_->Repaint(nullptr));
    EXPECT_FALSE(pointer->MustRender()) << "the same size keeps the cache";

    // The shape becomes 3 wide and 6 high at the same top left corner, so only its size can cause
    // the new cache.
    ASSERT_EQ(shape_->SetLocation(CiRect(6, 10, 12, 13), false), kNoErr);
    ASSERT_TRUE(canvas_->Repaint(nullptr));
    ASSERT_NE(pointer->PCache(), nullptr);
    EXPECT_EQ(pointer->PCache()->UnitsPerRow(), 3u);
    EXPECT_EQ(pointer->PCache()->TotalRows(), 6u);
    EXPECT_TRUE(pointer->MustRender());
    // The bottom right pixel of the new shape, below the rows that the old one reached.
    EXPECT_EQ(PixelAt(*canvas_, 12, 11), kGreen);
}
