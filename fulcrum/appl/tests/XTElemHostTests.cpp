/*
 * Checks the host that keeps a tree of drawable elements under one root and draws it into an
 * image. Create makes the root, added elements become its descendents, and the host then finds
 * them by path or by point and renders them. Without a root most calls answer 1, while null
 * arguments answer 16. Rectangles are written top, left, bottom, right, but origins and sizes are
 * passed as x, y.
 */
#include "fulcrum/appl/XTElemHost.h"

#include "fulcrum/ui/tests/HostFixture.h"

#include <gtest/gtest.h>

namespace {

class XTElemHostTest : public HostTest {
protected:
    // An image of w x h filled with white.
    std::unique_ptr<CImage> White(int32_t w, int32_t h)
    {
        CImParms own;
        auto image = std::make_unique<CImage>(CImCreation(Scratch(), uint32_t(w), uint32_t(h)), own);
        EXPECT_TRUE(image->SetIVs(kWhite));
        return image;
    }
    // Drawing may leave the image with a shifted origin or a smaller active area, so both are
    // reset before reading at absolute coordinates. This changes the image's state, not its
    // pixels.
    static uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
    {
        image->ResetLogicalOrigin();
        image->ResetActiveArea();
        CImNavigator nav(image);
        return nav.AtAbs(x, y)->Get();
    }
    static CPaintElement* Paint(const char* name, const CiRect& location, uint32_t color)
    {
        auto* element = new CPaintElement(location, color, false);
        element->SetName(name);
        return element;
    }
};

TEST_F(XTElemHostTest, WithoutARootNothingIsDoneAndNothingIsDrawn)
{
    CXTElemHost host;
    auto image = White(4, 4);
    EXPECT_EQ(host.Render(image.get()), 0);
    // Render answers 0 without a root, so only the untouched white pixel shows that nothing was
    // drawn.
    EXPECT_EQ(PixelAt(image.get(), 0, 0), kWhite);
    EXPECT_EQ(host.Render(nullptr), 16);
    CiRect box;
    C2iVector at;
    // A value that is not null, compared but never followed. It lets the check after GetElement
    // prove that a failed search really writes null.
    CElement* element = reinterpret_cast<CElement*>(1);
    EXPECT_EQ(host.GetBBox(box), 1);
    EXPECT_EQ(host.SetOrigin(C2iVector(1, 1)), 1);
    EXPECT_EQ(host.GetOrigin(at), 1);
    EXPECT_EQ(host.SetSize(C2iVector(1, 1)), 1);
    EXPECT_EQ(host.GetElement(element, {"a"}), 1);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(host.GetElementFromPt(C2Vector(0, 0), element), 1);
    // Unlike the other queries, this one succeeds without a root and reports the absence through
    // the null pointer.
    EXPECT_EQ(host.GetRootElement(element), 0);
    EXPECT_EQ(element, nullptr);
    CPaintElement loose(CiRect(0, 0, 1, 1), kRed, false);
    EXPECT_EQ(host.AddElement(&loose), 1);
    EXPECT_EQ(host.AddTxElement("t", "text", CImVector(kRed), "font"), 1) << "no resource environment";
    // The null name is reported as 16 even though the resource environment is missing too, so
    // arguments are checked first.
    EXPECT_EQ(host.AddTxElement(nullptr, "text", CImVector(kRed), "font"), 16);
    EXPECT_EQ(host.Create(nullptr, nullptr), 16);
}

TEST_F(XTElemHostTest, AddedElementsGoToTheOriginAndTheRootFitsAroundThem)
{
    CXTElemHost host;
    ASSERT_EQ(host.Create(nullptr, "anything"), 0);
    CElement* root = nullptr;
    ASSERT_EQ(host.GetRootElement(root), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "Root");
    EXPECT_EQ(host.AddElement(nullptr), 16);

    CPaintElement* a = Paint("a", CiRect(50, 60, 70, 90), kRed);
    ASSERT_EQ(host.AddElement(a), 0);
    // The element keeps its height of 70 - 50 = 20 and its width of 90 - 60 = 30, and its corner
    // moves to 0,0.
    EXPECT_EQ(a->Location(), CiRect(0, 0, 20, 30));
    CiRect box;
    ASSERT_EQ(host.GetBBox(box), 0);
    EXPECT_EQ(box.Height(), 20);
    EXPECT_EQ(box.Width(), 30);

    ASSERT_EQ(root->SetLocation(CiRect(10, 20, 30, 40), false), 0);
    ASSERT_EQ(host.SetSize(C2iVector(200, 100)), 0);
    // The top left corner stays at 10, 20. The size is 200 wide and 100 high, so the bottom
    // becomes 10 + 100 = 110 and the right 20 + 200 = 220.
    EXPECT_EQ(root->Location(), CiRect(10, 20, 110, 220));
    ASSERT_EQ(host.SetOrigin(C2iVector(5, 7)), 0);
    // Here the size stays and the corner moves: x 5 is the left and y 7 the top, which gives 7 +
    // 100 = 107 and 5 + 200 = 205.
    EXPECT_EQ(root->Location(), CiRect(7, 5, 107, 205));
    C2iVector at;
    ASSERT_EQ(host.GetOrigin(at), 0);
    EXPECT_EQ(at, C2iVector(5, 7));

    // A new root replaces the old one and all it held.
    ASSERT_EQ(host.Create(nullptr, "again"), 0);
    CElement* found = nullptr;
    EXPECT_EQ(host.GetElement(found, {"a"}), 1);
}

TEST_F(XTElemHostTest, ElementsAreFoundByPathAndByPointAndDrawnBackToFront)
{
    CXTElemHost host;
    ASSERT_EQ(host.Create(nullptr, "tree"), 0);
    CPaintElement* a = Paint("a", CiRect(0, 0, 20, 30), kRed);
    CPaintElement* b = Paint("b", CiRect(0, 0, 10, 10), kBlue);
    ASSERT_EQ(host.AddElement(a), 0);
    ASSERT_EQ(host.AddElement(b), 0);
    CPaintElement* c = Paint("c", CiRect(2, 2, 4, 4), kGreen);
    ASSERT_EQ(b->AddDescendent(c, 20), 0); // in front of b's own drawing

    CElement* found = nullptr;
    struct SCase {
        std::initializer_list<const char*> path;
        int32_t result;
        CElement* element;
    } cases[] = {
        {{"b"}, 0, b},     {{"b", "c"}, 0, c},  {{"a"}, 0, a},        {{"zz"}, 1, nullptr},
        {{"a", "c"}, 1, nullptr}, // a holds no children
        {{"zz", "c"}, 1, nullptr},  {{nullptr}, 1, nullptr},
    };
    for (const SCase& k : cases) {
        // The same variable serves every case, so a failed search has to overwrite the element
        // found before it with null.
        EXPECT_EQ(host.GetElement(found, k.path), k.result) << *k.path.begin();
        EXPECT_EQ(found, k.element) << *k.path.begin();
    }

    // The point lies in a and b but past c, which ends at 4. The point 3,3 below lies in all three
    // and finds c, the deepest one.
    ASSERT_EQ(host.GetElementFromPt(C2Vector(5.5f, 5.5f), found), 0);
    EXPECT_EQ(found, b) << "the one drawn last";
    ASSERT_EQ(host.GetElementFromPt(C2Vector(3, 3), found), 0);
    EXPECT_EQ(found, c);
    ASSERT_EQ(host.GetElementFromPt(C2Vector(15, 15), found), 0);
    EXPECT_EQ(found, a);
    // A point outside everything is not a failure: the answer is 0 with a null element.
    ASSERT_EQ(host.GetElementFromPt(C2Vector(500, 500), found), 0);
    EXPECT_EQ(found, nullptr);

    auto image = White(30, 20);
    ASSERT_EQ(host.Render(image.get()), 0);
    // Each pixel lies where a different element is on top: only a reaches 15,15, b covers a at
    // 8,8, and c covers b at 3,3.
    EXPECT_EQ(PixelAt(image.get(), 15, 15), kRed);
    EXPECT_EQ(PixelAt(image.get(), 8, 8), kBlue);
    EXPECT_EQ(PixelAt(image.get(), 3, 3), kGreen);
}

TEST_F(XTElemHostTest, ElementsThatCannotBeSetUpAreNotKept)
{
    auto env = Open("host.res");
    CXTElemHost host;
    EXPECT_EQ(host.Create(env.get(), "no such element"), 1);
    ASSERT_EQ(host.Create(nullptr, "empty"), 0);
    EXPECT_EQ(host.AddElement(env.get(), "no such element"), 1);
    EXPECT_EQ(host.AddImElement(env.get(), "no such element"), 1);
    // The cast picks the overload that takes an environment and a name. A null environment is a
    // bad argument and answers 16, while an unknown name answers 1.
    EXPECT_EQ(host.AddElement(static_cast<CResourceEnv*>(nullptr), "x"), 16);
    CElement* root = nullptr;
    ASSERT_EQ(host.GetRootElement(root), 0);
    // An empty tree shows that the failed additions left no half-made element behind.
    EXPECT_EQ(root->Descendency(), nullptr) << "nothing was added";
}

} // namespace
