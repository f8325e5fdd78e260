// The texture preview control: binding to its element with a cover, the coarse pass over the
// whole image followed by the fine one, and the states in which it draws nothing.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/mateditors/TexturePreview.h"

namespace {

// Written to the whole image before anything is drawn. A pixel that still has this value counts as
// not drawn.
constexpr uint32_t kTexturePreviewUnset = 0x00010203u;

// An image element that keeps the areas it was told to redraw.
class CTexturePreviewElement : public CImElement {
public:
    using CImElement::CImElement;
    using CImElement::Invalidated;
    // Notes the area and then lets the base do its normal work. An override hides the base's other
    // overloads of the same name, which the using-declaration makes callable again.
    int32_t Invalidated(const CiRect& local, bool through) override
    {
        bands.push_back(local);
        return CImElement::Invalidated(local, through);
    }
    std::vector<CiRect> bands;
};

class TexturePreviewTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        panelOwner = std::make_unique<CElement>(CElemCreate(CiRect(0, 0, 100, 100)));
        previewOwner = std::make_unique<CTexturePreview>();
        CImParms own;
        image = new CImage(CImCreation(Spool(), 16, 64), own);
        ASSERT_TRUE(image->IsValid());
        ASSERT_TRUE(image->SetIVs(kTexturePreviewUnset));
        auto* element = new CTexturePreviewElement(CElemCreate(CiRect(0, 0, 64, 16)));
        // Points into the element, so it is valid only while the element exists.
        bands = &element->bands;
        element->SetName("texture preview");
        ASSERT_EQ(element->SetImage(image, false, true, false, false, false), kNoErr);
        // The element needs its name, its image and its place in the panel before Create runs,
        // because Create finds it by name below the panel.
        ASSERT_EQ(panel().AddDescendent(element, 10), kNoErr);
        preview().Texture().SetDefaults();
        preview().Texture().PrepareEvaluation(false);
        ASSERT_EQ(preview().Create(nullptr, &panel(), "texture preview", nullptr), kNoErr);
        ASSERT_NE(preview().Element(), nullptr);
    }
    // The images live in the spool, which the base's tear-down ends.
    void TearDown() override
    {
        // The preview is bound to an element inside the panel, so it goes first.
        previewOwner.reset();
        panelOwner.reset();
        ApplSpoolTest::TearDown();
    }
    int32_t UnsetPixels() const
    {
        CImNavigator nav(image);
        int32_t n = 0;
        // Each comparison adds 0 or 1. The result runs from 1024, nothing drawn, down to 0,
        // everything drawn.
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 16; ++x)
                n += uint32_t(*nav.AtAbs(x, y)) == kTexturePreviewUnset;
        return n;
    }

    std::unique_ptr<CElement> panelOwner;
    std::unique_ptr<CTexturePreview> previewOwner;
    CImage* image = nullptr;
    std::vector<CiRect>* bands = nullptr;
    CElement& panel() { return *panelOwner; }
    CTexturePreview& preview() { return *previewOwner; }
};

TEST_F(TexturePreviewTest, CreateBindsTheNamedElementUnderAHiddenCoverAndDrawsNothingUntilAStepIsSet)
{
    CImElement* element = preview().Element();
    EXPECT_EQ(preview().Name(), "texture preview");
    CElement* cover = nullptr;
    ASSERT_EQ(element->FindByPathName("cover", cover), kNoErr);
    EXPECT_FALSE(cover->Visible());
    EXPECT_FALSE(cover->Active());
    EXPECT_EQ(UnsetPixels(), 16 * 64) << "a fresh element has step 0";
    EXPECT_EQ(preview().RenderStep(), kStatusHandled);
    EXPECT_EQ(preview().DispatchUIMessage(nullptr), 1);

    // Create answers kNoErr even for a name it cannot find. The preview then stays unbound, and
    // RenderStep tells this by answering 1 instead of kStatusHandled.
    CTexturePreview unbound;
    EXPECT_EQ(unbound.RenderStep(), 1);
    EXPECT_EQ(unbound.Create(nullptr, &panel(), "no such element", nullptr), kNoErr);
    EXPECT_EQ(unbound.RenderStep(), 1);
}

TEST_F(TexturePreviewTest, CoarsePassCoversTheImageThenTheFinePassEndsAtStepZero)
{
    // The element's two user values hold the progress: the first is the step, 4 for coarse, 1 for
    // fine and 0 for finished, and the second is the next row. With step 4 the 64 rows make 16
    // coarse ones.
    CImElement* element = preview().Element();
    (void)element->SetUserData0(4);
    (void)element->SetUserData1(0);
    // Drops areas recorded earlier, so the count below belongs to one call.
    bands->clear();
    // 16 coarse rows take far less than the call's 4 ticks: one call ends the pass, redrawing
    // rows 0 to 64 in one band.
    int32_t calls = 0, answer = preview().RenderStep();
    ASSERT_EQ(answer, kStatusHandled);
    ASSERT_EQ(bands->size(), 1u);
    EXPECT_EQ(bands->front().top, 0);
    EXPECT_EQ(bands->front().bottom, 64);
    EXPECT_EQ(element->UserData0(), 1) << "the coarse pass hands over to the fine one";
    EXPECT_EQ(element->UserData1(), 0);
    EXPECT_EQ(UnsetPixels(), 0) << "every 4 x 4 block is filled";

    // Hidden, the element keeps its pass and row.
    (void)element->SetUserData1(8);
    (void)element->Hide(false);
    // Row 8 is a marker: a hidden element must neither draw on nor start again from the top.
    EXPECT_EQ(preview().RenderStep(), kStatusHandled);
    EXPECT_EQ(element->UserData0(), 1);
    EXPECT_EQ(element->UserData1(), 8);
    (void)element->Show(false);
    calls = 0;
    // An answer of 0 means rows are left, so the call is repeated. The limit of 1000 ends the test
    // if the pass makes no progress.
    while ((answer = preview().RenderStep()) == 0 && ++calls < 1000) {
    }
    EXPECT_EQ(answer, kStatusHandled);
    EXPECT_EQ(element->UserData0(), 0);
    EXPECT_EQ(element->UserData1(), 0);
    EXPECT_EQ(preview().RenderStep(), kStatusHandled) << "nothing left to draw";
}

} // namespace
