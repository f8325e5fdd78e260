/*
 * Checks ShowValuePopup with an element that records its messages and a pop-up, installed as the
 * global one for each test, that counts its opens and closes. The first test shows the pop-up on
 * one element and then on another without closing it in between. The second lets the setup fail
 * and then removes the global pop-up, to see which codes come back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/ValuePopup.h"

namespace {

// An element that records the messages it is notified of and answers 26.
class ValuePopupElement : public CElement {
public:
    ValuePopupElement(const char* name, const CiRect& r) : CElement(CElemCreate(r, true, true, false, name)) {}
    int32_t Notification(const CCFEntryParms& message, CElement*) override
    {
        // The cast is unchecked, so this element may only be sent CUIMessage objects.
        const auto& m = static_cast<const CUIMessage&>(message);
        notified.push_back(std::to_string(m.MsgType()) + " " + m.IDName());
        return 26;
    }
    std::vector<std::string> notified;
};

// A pop-up that counts how often it is closed and opened.
class ValuePopupWindow : public CTextEditPopup {
public:
    void Close(bool accept) override
    {
        ++closes;
        CTextEditPopup::Close(accept);
    }
    int32_t BeginModal() override
    {
        ++opens;
        return CTextEditPopup::BeginModal();
    }
    int32_t Setup() override { return setupError; }
    int closes = 0;
    int opens = 0;
    int32_t setupError = 0;
};

class ValuePopup : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        popup_.rect = CiRect(0, 0, 30, 101);  // 101 wide: integer halves of 50
        CTextEditPopup::SetGlobal(&popup_);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes away.
        CTextEditPopup::SetGlobal(nullptr);
        GlobalPoolTest::TearDown();
    }
    ValuePopupWindow popup_;
};

TEST_F(ValuePopup, OpensCentredWithValueAndReopensOnSecondElement)
{
    ValuePopupElement first("diffuse", CiRect(100, 200, 120, 300));
    ValuePopupElement second("specular", CiRect(10, 20, 50, 60));
    int target = 0;
    EXPECT_EQ(ShowValuePopup(&first, "Diffuse", &target, 0.25), 26);
    // The element's centre is (110, 250); the halves are 30 / 2 = 15 and 101 / 2 = 50, so the
    // placed rectangle spans 100 where the original spanned 101.
    EXPECT_EQ(popup_.rect, CiRect(110 - 15, 250 - 50, 110 + 15, 250 + 50));
    EXPECT_FLOAT_EQ(popup_.value, 0.25f);
    EXPECT_STREQ(popup_.caption, "Diffuse");
    EXPECT_EQ(popup_.owner, &first);
    EXPECT_EQ(popup_.target, &target);
    EXPECT_EQ(popup_.closes, 0);
    ASSERT_EQ(first.notified.size(), 1u);
    EXPECT_EQ(first.notified[0], "1 diffuse");

    EXPECT_EQ(ShowValuePopup(&second, nullptr, nullptr, 3.0), 26);
    EXPECT_EQ(popup_.closes, 1) << "the open pop-up closes first";
    EXPECT_EQ(popup_.opens, 2);
    // Centre (30, 40) gives 40 - 50 = -10: the expected rectangle is not pushed back to positive
    // coordinates.
    EXPECT_EQ(popup_.rect, CiRect(30 - 15, 40 - 50, 30 + 15, 40 + 50));
    EXPECT_STREQ(popup_.caption, "");
    EXPECT_EQ(popup_.owner, &second);
}

TEST_F(ValuePopup, SetupErrorAndMissingPopupComeBack)
{
    ValuePopupElement e("e", CiRect(0, 0, 10, 10));
    popup_.setupError = 13;
    EXPECT_EQ(ShowValuePopup(&e, "x", nullptr, 1.0), 13);
    // A failed setup returns before the element hears of the pop-up.
    EXPECT_TRUE(e.notified.empty());
    CTextEditPopup::SetGlobal(nullptr);
    EXPECT_EQ(ShowValuePopup(&e, "x", nullptr, 1.0), 6);
}

} // namespace
