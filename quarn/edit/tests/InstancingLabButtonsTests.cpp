/*
 * Drives the hover handling of the lab buttons with real image elements and checks three things
 * together: the returned code (26 on a hit, 0 on a miss), which button is remembered as hovered,
 * and how often a button was redrawn. The remembered button is state shared by all calls, so each
 * test starts and ends with it cleared.
 */
#include "quarn/edit/InstancingLabButtons.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ExObject.h"
#include "fulcrum/ui/ImElement.h"

namespace {

// A lab button that counts its redraws and shows a picture of one colour.
class LabButton : public CImElement {
public:
    // The element is 40 wide and 20 high, like its picture: the tests hit it at (39, 19) and miss
    // it at (40, 5).
    LabButton(const char* name, uint32_t colour, CSpoolSys* spool)
        : CImElement(CElemCreate(CiRect(0, 0, 20, 40), true, true, false, name))
    {
        CImParms parms;
        picture_ = std::make_unique<CImage>(CImCreation(spool, 40, 20), parms);
        EXPECT_TRUE(picture_->SetIVs(colour));
        // picture_ owns the image, so the element must not destroy it as well.
        SetImAutoDestroy(false);
        EXPECT_EQ(SetImage(picture_.get(), false, false, false, false, false), 0);
        EXPECT_EQ(SetImUseAlpha(true, false), 0);
    }
    int32_t Invalidated(bool through) override
    {
        // Counting here, ahead of the base call, catches redraws asked for through the virtual
        // function.
        ++redraws;
        return CImElement::Invalidated(through);
    }
    int redraws = 0;

private:
    std::unique_ptr<CImage> picture_;
};

class InstancingLabButtonsTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        SetHoveredLabButton(nullptr);
    }
    void TearDown() override
    {
        // The buttons are locals of the test and are gone by now, so no pointer to one may stay
        // behind.
        SetHoveredLabButton(nullptr);
        ResEnvTest::TearDown();
    }
};

TEST_F(InstancingLabButtonsTest, HoverHighlightsTheButtonUnderThePointerOnce)
{
    LabButton ok("ok", 0xFF808080u, Scratch());
    LabButton cancel("cancel", 0xFF808080u, Scratch());
    // Gaining the highlight asks for no redraw of the button itself; the count stays 0 through
    // both hits.
    EXPECT_EQ(InstancingLabButtonHover(&ok, C2iVector(0, 0)), 26);
    EXPECT_EQ(HoveredLabButton(), &ok);
    EXPECT_EQ(InstancingLabButtonHover(&ok, C2iVector(39, 19)), 26);
    EXPECT_EQ(ok.redraws, 0) << "already highlighted";

    EXPECT_EQ(InstancingLabButtonHover(&cancel, C2iVector(5, 5)), 26);
    EXPECT_EQ(ok.redraws, 1) << "the previous highlight is redrawn away";
    EXPECT_EQ(HoveredLabButton(), &cancel);

    // x = 40 is one past the right edge: a miss on the highlighted button redraws it once and
    // forgets it.
    EXPECT_EQ(InstancingLabButtonHover(&cancel, C2iVector(40, 5)), 0);
    EXPECT_EQ(cancel.redraws, 1);
    EXPECT_EQ(HoveredLabButton(), nullptr);
    EXPECT_EQ(InstancingLabButtonHover(&ok, C2iVector(40, 5)), 0);
    EXPECT_EQ(ok.redraws, 1) << "a button that is not highlighted is left alone";
}

TEST_F(InstancingLabButtonsTest, ButtonsThatTestOpacityIgnoreClearPixels)
{
    struct SCase {
        uint32_t colour;
        intptr_t testsOpacity;
        int32_t result;
    };
    const SCase cases[] = {
        {0x10808080u, 1, 0},   // alpha 16 fails the test at 200
        {0xFF808080u, 1, 26},
        {0x10808080u, 0, 26},  // without the mark the whole rectangle counts
    };
    for (const SCase& c : cases) {
        // The user data is the mark that makes the button test opacity.
        LabButton button("ok", c.colour, Scratch());
        (void)button.SetUserData(CExObject::kUserData0, c.testsOpacity);
        SetHoveredLabButton(&button);  // highlighted before
        EXPECT_EQ(InstancingLabButtonHover(&button, C2iVector(10, 10)), c.result) << std::hex << c.colour;
        EXPECT_EQ(HoveredLabButton(), c.result ? &button : nullptr);
        EXPECT_EQ(button.redraws, c.result ? 0 : 1) << "a failed test clears the highlight";
        // The button dies at the end of this pass, so the shared pointer is cleared first.
        SetHoveredLabButton(nullptr);
    }
}

} // namespace
