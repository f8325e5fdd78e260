// The working view after objects were added to a scene that it showed: the drawing that puts
// back the last one and draws only the added objects gives the pixels of a full drawing, and
// falls back to one where the earlier objects would be drawn differently.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

namespace {

class AddedObjectsDrawingTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->InitDocument({320, 240}, {320, 240}, true), kNoErr);
        ASSERT_TRUE(window_->Show(true));
        platform::InjectActivation(true);
    }
    void TearDown() override
    {
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        ApplSpoolTest::TearDown();
    }

    C3dDocument& Document() { return window_->Document(); }
    C3dObject* Sphere(double x, double z)
    {
        C3dObject* sphere = nullptr;
        EXPECT_EQ(CreateSphere(sphere, Document().Database()), kNoErr);
        if (sphere)
            EXPECT_EQ(sphere->PlaceAtWorldPosition(C3dVector(x, 0.5, z), false, false), kNoErr);
        return sphere;
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> out;
        CImage* image = window_->ViewImage();
        if (!image)
            return out;
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all, false, false);
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                out.push_back(nav.AtAbs(x, y)->Get());
        return out;
    }

    // The entries as a drawn list, in their order.
    static void Fill(C3dObjectSpoolTable& list, const std::vector<C3dBase*>& order)
    {
        ASSERT_TRUE(list.RemoveAll());
        for (C3dBase* entry : order)
            ASSERT_TRUE(list.Grow(entry, 1));
    }
    // How many of the pixels differ from the view's full drawing, made now.
    size_t DifferFromFullDrawing(const std::vector<uint32_t>& after)
    {
        window_->InvalidateViews(true, true);
        EXPECT_EQ(window_->UpdateViews(), kNoErr);
        const std::vector<uint32_t> full = Pixels();
        EXPECT_EQ(after.size(), full.size());
        size_t differ = 0;
        for (size_t i = 0; i < full.size() && i < after.size(); ++i)
            differ += after[i] != full[i];
        return differ;
    }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
};

// What happens between the view's drawing and the one after the added objects (an import
// selects what it adds and deselects the rest).
enum class EChange { kNearAdded, kFarAdded, kKeptMoved, kKeptSelected, kSelectionToAdded };

TEST_F(AddedObjectsDrawingTest, TheDrawingAfterAddedObjectsHasTheFullDrawingsPixels)
{
    struct SCase {
        const char* name;
        bool shadows;
        EChange change;
        bool addsOnly;  // the drawing draws only the added objects
        bool thenInvalidated = false;  // another change asks for the views after the addition's
        bool lastSelected = false;     // the last object is selected in the first drawing
        int rounds = 1;                // additions, each drawn, before the full drawing
    } cases[] = {
        {"added among the others, with ground shadows", true, EChange::kNearAdded, true},
        {"added among the others, without", false, EChange::kNearAdded, true},
        {"added far off (the depth range grows)", true, EChange::kFarAdded, false},
        {"an earlier object moved", true, EChange::kKeptMoved, false},
        {"an earlier object selected", true, EChange::kKeptSelected, false},
        {"another change after the addition", true, EChange::kNearAdded, false, true},
        {"the added object selected", true, EChange::kSelectionToAdded, true},
        {"the selection moves from the last object to the added one", true, EChange::kSelectionToAdded, true, false,
         true},
        {"the selection moves on twice", true, EChange::kSelectionToAdded, true, false, true, 2},
        {"the selection moves on twice, without shadows", false, EChange::kSelectionToAdded, true, false, true, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        window_->Draw().groundShadows = c.shadows ? 1 : 0;
        std::vector<C3dObject*> spheres;
        for (int i = 0; i < 25; ++i)
            spheres.push_back(Sphere((i % 5 - 2) * 1.2, (i / 5) * 1.2));
        ASSERT_EQ(Document().RebuildSpools(false), kNoErr);
        ClearSelection(Document().Selection());
        if (c.lastSelected)
            (void)SelectObject(Document().Selection(), spheres.back(), true);
        window_->InvalidateViews(true, true);
        ASSERT_EQ(window_->UpdateViews(), kNoErr);
        const std::vector<uint32_t> before = Pixels();

        const uint32_t added = window_->AddedObjectDrawings();
        for (int round = 0; round < c.rounds; ++round) {
            window_->BeginAddingObjects();
            switch (c.change) {
            case EChange::kNearAdded:
                Sphere(0.6, 1.8);
                Sphere(-0.6, 0.6);
                break;
            case EChange::kFarAdded:
                Sphere(0.0, 40.0);
                break;
            case EChange::kKeptMoved:
                Sphere(0.6, 1.8);
                ASSERT_EQ(spheres[7]->PlaceAtWorldPosition(C3dVector(0.3, 1.5, 0.9), false, false), kNoErr);
                break;
            case EChange::kKeptSelected:
                Sphere(0.6, 1.8);
                (void)SelectObject(Document().Selection(), spheres[7], false);
                ASSERT_TRUE(spheres[7]->Flags() & C3dObject::kSelected);
                break;
            case EChange::kSelectionToAdded:
                spheres.push_back(Sphere(-0.6 + round * 0.5, 0.6 + round * 0.4));
                (void)SelectObject(Document().Selection(), spheres.back(), true);
                ASSERT_TRUE(spheres.back()->Flags() & C3dObject::kSelected);
                break;
            }
            ASSERT_EQ(Document().RebuildSpools(false), kNoErr);
            window_->InvalidateViewsForAddedObjects();
            if (c.thenInvalidated)
                window_->InvalidateViews(true, true);
            ASSERT_EQ(window_->UpdateViews(), kNoErr);
        }
        const std::vector<uint32_t> after = Pixels();
        EXPECT_EQ(window_->AddedObjectDrawings() - added, c.addsOnly ? uint32_t(c.rounds) : 0u);

        window_->InvalidateViews(true, true);
        ASSERT_EQ(window_->UpdateViews(), kNoErr);
        const std::vector<uint32_t> full = Pixels();
        ASSERT_EQ(after.size(), full.size());
        ASSERT_FALSE(full.empty());
        EXPECT_NE(full, before);  // the added objects show
        size_t differ = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differ += after[i] != full[i];
        EXPECT_EQ(differ, 0u);
    }
}

// Objects added among the kept ones (the drawn list in an order of its own), the selected one
// not first: the drawing kept where the selected objects begin must not show the kept objects
// that come after it, or a later addition puts back their old lines.
TEST_F(AddedObjectsDrawingTest, AdditionsAmongTheKeptObjectsKeepNoLaterObjectsPixels)
{
    window_->Draw().groundShadows = 1;
    std::vector<C3dObject*> spheres;
    for (int i = 0; i < 25; ++i)
        spheres.push_back(Sphere((i % 5 - 2) * 1.2, (i / 5) * 1.2));
    ASSERT_EQ(Document().RebuildSpools(false), kNoErr);
    ClearSelection(Document().Selection());
    std::vector<C3dBase*> order(spheres.begin(), spheres.end());
    C3dObjectSpoolTable list;
    Fill(list, order);
    window_->Draw().objectList = &list;
    window_->InvalidateViews(true, true);
    ASSERT_EQ(window_->UpdateViews(), kNoErr);

    // An unselected and a selected object go in among the kept ones.
    window_->BeginAddingObjects();
    C3dBase* plain = Sphere(0.6, 1.8);
    C3dBase* picked = Sphere(-0.6, 0.6);
    (void)SelectObject(Document().Selection(), static_cast<C3dObject*>(picked), true);
    order.insert(order.begin() + 5, plain);
    order.insert(order.begin() + 10, picked);
    Fill(list, order);
    window_->InvalidateViewsForAddedObjects();
    const uint32_t added = window_->AddedObjectDrawings();
    ASSERT_EQ(window_->UpdateViews(), kNoErr);
    EXPECT_EQ(window_->AddedObjectDrawings() - added, 1u);

    // A later object moves (within the scene's bounds), then an addition takes the selection.
    window_->BeginAddingObjects();
    ASSERT_EQ(spheres[20]->PlaceAtWorldPosition(C3dVector(0.0, 0.5, 2.4), false, false), kNoErr);
    C3dBase* last = Sphere(0.0, 3.0);
    (void)SelectObject(Document().Selection(), static_cast<C3dObject*>(last), true);
    order.push_back(last);
    Fill(list, order);
    window_->InvalidateViewsForAddedObjects();
    ASSERT_EQ(window_->UpdateViews(), kNoErr);
    EXPECT_EQ(DifferFromFullDrawing(Pixels()), 0u);
    window_->Draw().objectList = nullptr;
}

// Imports in turn, each selecting only what it adds, into a list whose last object (as the
// program's camera) follows the added ones: each drawing draws only from the first added
// object on, over the drawing kept before the imports, and has the full drawing's pixels (the
// imports are made again up to each one, for a full drawing keeps a drawing of its own).
TEST_F(AddedObjectsDrawingTest, ImportsInTurnBeforeALastObjectEachDrawOnlyTheirAdditions)
{
    for (const bool shadows : {true, false}) {
        for (int imports = 1; imports <= 3; ++imports) {
            SCOPED_TRACE(std::string(shadows ? "with ground shadows, " : "without, ") + std::to_string(imports));
            TearDown();
            SetUp();
            window_->Draw().groundShadows = shadows ? 1 : 0;
            std::vector<C3dBase*> order;
            for (int i = 0; i < 10; ++i)
                order.push_back(Sphere((i % 5 - 2) * 1.2, (i / 5) * 1.2));
            ASSERT_EQ(Document().RebuildSpools(false), kNoErr);
            ClearSelection(Document().Selection());
            C3dObjectSpoolTable list;
            Fill(list, order);
            window_->Draw().objectList = &list;
            window_->InvalidateViews(true, true);
            ASSERT_EQ(window_->UpdateViews(), kNoErr);

            const uint32_t drawings = window_->AddedObjectDrawings();
            for (int import = 0; import < imports; ++import) {
                window_->BeginAddingObjects();
                C3dBase* added = Sphere(-0.6 + import * 0.5, 0.6);
                (void)SelectObject(Document().Selection(), static_cast<C3dObject*>(added), true);
                order.insert(order.end() - 1, added);
                Fill(list, order);
                window_->InvalidateViewsForAddedObjects();
                ASSERT_EQ(window_->UpdateViews(), kNoErr);
            }
            EXPECT_EQ(window_->AddedObjectDrawings() - drawings, uint32_t(imports));
            EXPECT_EQ(DifferFromFullDrawing(Pixels()), 0u);
            window_->Draw().objectList = nullptr;
        }
    }
}

} // namespace

TEST_F(AddedObjectsDrawingTest, TheDrawingStaysInMemoryAndAPurgedViewImageComesBackWithIt)
{
    for (int i = 0; i < 9; ++i)
        Sphere((i % 3 - 1) * 1.2, (i / 3) * 1.2);
    ASSERT_EQ(Document().RebuildSpools(false), kNoErr);
    ClearSelection(Document().Selection());
    CImage* image = window_->ViewImage();
    for (int drawing = 0; drawing < 2; ++drawing) {
        SCOPED_TRACE(drawing);
        if (drawing == 1)
            Sphere(0.6, 3.0);
        window_->InvalidateViews(true, true);
        ASSERT_EQ(window_->UpdateViews(), kNoErr);
        ASSERT_EQ(window_->ViewImage(), image);
        // Not written at the drawing: the image keeps its changed mark until it is purged.
        EXPECT_TRUE(image->IsDirty());
        const std::vector<uint32_t> drawn = Pixels();
        ASSERT_TRUE(image->Purge());
        EXPECT_FALSE(image->IsDirty());
        EXPECT_FALSE(image->IsAllocated());
        EXPECT_EQ(Pixels(), drawn) << "read back from the spool file";
    }
}
