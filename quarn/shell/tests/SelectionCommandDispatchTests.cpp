/*
 * Checks that copy, cut and delete reach the selection from both the menu and the keyboard. Each
 * case starts from a scene with one selected sphere and an empty clipboard, sends one command
 * through the host, then counts the spheres left and the clipboard's entries. The fixture supplies
 * the document, a host bound to it and a global material creator, which stays set for the whole
 * life of the document.
 */
#include "quarn/shell/SelectionCommandDispatch.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/shell/tests/DocumentHostFixture.h"

namespace {

// A sphere that can be duplicated into the clipboard.
class CSelectionDispatchSphere : public C3dSphere {
public:
    C3dObject* CreatorCallback() const override { return NewValidEntity<CSelectionDispatchSphere>(); }
};

C3dAnimBase* SelectionDispatchTestMaterial()
{
    return new CTestMaterial;
}

class SelectionCommandDispatchTest : public SceneDocumentTest {
protected:
    void SetUp() override
    {
        C3dObject::sMaterialCreator = &SelectionDispatchTestMaterial;
        SceneDocumentTest::SetUp();
        // The host is given a raw pointer to the document, so it is built after the base set-up
        // and TearDown drops it before the base tear-down.
        host_ = std::make_unique<CDocumentTestHost>(doc_.get());
    }
    void TearDown() override
    {
        host_.reset();
        SceneDocumentTest::TearDown();
        C3dObject::sMaterialCreator = nullptr;
    }
    C3dSphere* AddSelectedSphere()
    {
        auto* sphere = NewValidEntity<CSelectionDispatchSphere>();
        EXPECT_EQ(doc_->Database()->Add(sphere), kNoErr);
        sphere->SetMaterial(SelectionDispatchTestMaterial());
        EXPECT_EQ(doc_->RebuildSpools(false), kNoErr);
        (void)SelectObject(doc_->Selection(), sphere, true);
        return sphere;
    }
    uint32_t Spheres()
    {
        uint32_t n = 0;
        // The cast adds one for a sphere or a class derived from it and zero for other entities,
        // so whatever else the database holds does not disturb the count.
        for (uint32_t i = 0; i < doc_->Database()->Count(); ++i)
            n += dynamic_cast<C3dSphere*>(doc_->Database()->GetEntry(i)->entity) != nullptr;
        return n;
    }

    std::unique_ptr<CDocumentTestHost> host_;
};

} // namespace

TEST_F(SelectionCommandDispatchTest, MenuAndKeysReachCopyCutAndDelete)
{
    struct {
        bool menu;
        int32_t command;
        uint32_t spheresLeft;
        uint32_t clipboard;
    } cases[] = {
        {true, int32_t(kMenuCopy), 1, 1},
        {true, int32_t(kMenuCut), 0, 1},
        {true, int32_t(kMenuClear), 0, 0},
        {false, VK_DELETE, 0, 0},
        {false, VK_BACK, 0, 0},
    };
    for (const auto& c : cases) {
        // Entries are taken from the end, whatever their kind, until no sphere is left. A
        // remaining sphere means Count() is at least 1, so Count() - 1 cannot wrap around.
        while (Spheres() > 0) {
            (void)doc_->Database()->Remove(doc_->Database()->GetEntry(doc_->Database()->Count() - 1)->entity, true,
                                           true);
        }
        C3dDocument::ClearClipboard(doc_.get());
        ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);
        ASSERT_EQ(RebuildSelection(doc_->Selection()), kNoErr);
        AddSelectedSphere();
        // Starting at -1 makes a command that reports it ran but never writes its result fail the
        // kNoErr check.
        int32_t result = -1;
        const bool ran = c.menu ? RunSelectionMenuCommand(*host_, uint32_t(c.command), result)
                                : RunSelectionKey(*host_, c.command, result);
        ASSERT_TRUE(ran) << c.command;
        EXPECT_EQ(result, kNoErr) << c.command;
        EXPECT_EQ(Spheres(), c.spheresLeft) << c.command;
        EXPECT_EQ(doc_->Clipboard()->Count(), c.clipboard) << c.command;
    }
    // A command or key that is not handled must return false and leave the caller's result alone,
    // which the odd value 77 makes visible.
    int32_t untouched = 77;
    EXPECT_FALSE(RunSelectionMenuCommand(*host_, 0x70737465 /* 'pste' */, untouched));
    EXPECT_FALSE(RunSelectionKey(*host_, 'A', untouched));
    EXPECT_EQ(untouched, 77);
}
