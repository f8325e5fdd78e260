// The family menu: one item per family in use, in the order of their first objects or by name
// with Command, a family index outside the table counted as family 0.

#include "quarn/shell/FamilyMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Menu.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/CompanionHost.h"

namespace {

// The fixture owns the spheres and the document separately, because the document's object table is
// handed bare sphere pointers. Both have to live until the menu has been built.
class FamilyMenuTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // The pool is set up for the whole process, so a test that finds it already there leaves
        // it alone.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ApplSpoolTest::SetUp();
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        const char* names[] = {"Ground", "Rocks", "Clouds", "Water"};
        for (uint32_t i = 0; i < 4; ++i)
            std::strcpy(families_.entries[i].name, names[i]);
    }
    void TearDown() override
    {
        // The document goes before the spheres, since its table was given their addresses.
        document_.reset();
        spheres_.clear();
        ApplSpoolTest::TearDown();
    }
    // Objects of these families, in this order, in the document's object table.
    void Objects(std::initializer_list<int32_t> families)
    {
        for (int32_t family : families) {
            auto sphere = std::make_unique<C3dSphere>();
            sphere->SetFamily(family);
            ASSERT_TRUE(document_->ObjectTable().Grow(static_cast<C3dBase*>(sphere.get()), 1));
            spheres_.push_back(std::move(sphere));
        }
    }
    std::string Menu(bool command)
    {
        CCoMenu menu{CMenuCreation(Spool())};
        // An item put in beforehand shows that building the menu replaces its contents; if it
        // survived, "stale/99" would head every result.
        EXPECT_TRUE(menu.AppendItem(CMenuItem("stale", 99)));
        EXPECT_EQ(BuildFamilyMenu(menu, document_->ObjectTable(), families_, command), kNoErr);
        std::string out;
        for (uint32_t i = 0; i < menu.Used(); ++i)
            out += (i ? "," : "") + std::string(menu.GetEntry(i)->Name()) + "/" +
                   std::to_string(menu.GetEntry(i)->Identity());
        return out;
    }

    SFamilyTable families_{};
    std::vector<std::unique_ptr<C3dSphere>> spheres_;
    std::unique_ptr<C3dDocument> document_;
};

} // namespace

TEST_F(FamilyMenuTest, FamiliesAppearInTheOrderOfTheirFirstObjectOrByNameWithCommand)
{
    EXPECT_EQ(Menu(false), "") << "no objects: the old items go all the same";
    // Family 3 comes first although its index is the highest, and its ten objects give one item.
    // The 30 and -2 fall to family 0, which the object before them has already listed, so Ground
    // appears once.
    Objects({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 1, 30, -2, 1});
    EXPECT_EQ(Menu(false), "Water/3,Ground/0,Rocks/1") << "30 and -2 count as family 0";
    EXPECT_EQ(Menu(true), "Ground/0,Rocks/1,Water/3");
    // Only the first of the ten changes family. Clouds now leads, and the nine objects left in
    // family 3 keep Water in the menu, one place later.
    spheres_.front()->SetFamily(2);
    EXPECT_EQ(Menu(false), "Clouds/2,Water/3,Ground/0,Rocks/1");
    EXPECT_EQ(Menu(true), "Clouds/2,Ground/0,Rocks/1,Water/3");
}
