/*
 * Sets the links of two sibling elements from entries of an indexed text list and checks the
 * stored path and the target it leads to. The list is found by name or identity, and the entry by
 * its index.
 */
#include "fulcrum/ui/Element.h"

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/ui/tests/ResRecordBytes.h"

#include <string>

namespace {

// The length is bounded by the block's size, so a text that fills the block without a terminator
// is still read correctly. No link gives an empty string.
std::string ElementLinkResLinkText(const CElement& e)
{
    return e.Link() ? std::string(e.Link()->Get(), strnlen(e.Link()->Get(), e.Link()->Size())) : std::string();
}

class ElementLinkResTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        env_ = Open("links.res");
        ASSERT_TRUE(env_->IsValid());
        CResRef ref("ixtx", int32_t(5));
        ref.SetName("links");
        AddBytes(*env_, ref, TextList({"|b", "@|a"}));
        root_ = new CElement(CElemCreate(CiRect(), true, true, false, "root"));
        a_ = new CElement(CElemCreate(CiRect(), true, true, false, "a"));
        b_ = new CElement(CElemCreate(CiRect(), true, true, false, "b"));
        ASSERT_EQ(root_->AddDescendent(a_), 0);
        ASSERT_EQ(root_->AddDescendent(b_), 0);
    }
    void TearDown() override
    {
        // Deleting the root also deletes a and b. A set-up that stopped early leaves it null,
        // which delete accepts.
        delete root_;
        env_.reset();
        ResEnvTest::TearDown();
    }

    std::unique_ptr<CTestResEnv> env_;
    CElement* root_ = nullptr;
    CElement* a_ = nullptr;
    CElement* b_ = nullptr;
};

} // namespace

TEST_F(ElementLinkResTest, LinkPathsComeFromIndexedTextLists)
{
    CElement* target = nullptr;
    ASSERT_EQ(a_->SetLink(*env_, "links", 0, true), kNoErr);
    EXPECT_EQ(ElementLinkResLinkText(*a_), "|b");
    ASSERT_EQ(a_->LinkTarget(target), kNoErr);
    EXPECT_EQ(target, b_);

    ASSERT_EQ(b_->SetLink(*env_, int32_t(5), 1, true), kNoErr);
    ASSERT_EQ(b_->LinkTarget(target), kNoErr);
    EXPECT_EQ(target, a_);

    // A missing entry gives the list's failure text as the path, which leads nowhere.
    EXPECT_EQ(a_->SetLink(*env_, "links", 9, false), kNoErr);
    EXPECT_EQ(ElementLinkResLinkText(*a_), CIxText::kInvalidText);

    // A missing list keeps the link as it was.
    EXPECT_EQ(b_->SetLink(*env_, "absent", 0, true), kErrNotFound);
    EXPECT_EQ(ElementLinkResLinkText(*b_), "@|a");
}
