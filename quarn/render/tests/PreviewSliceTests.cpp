// Progressive preview slices (coarse then fine passes, element-kept passes, the material
// editor's trays and the loop that runs them), the alpha picture, the hotspot walk, the value
// pop-up's field and the plug-in list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/renderui/PreviewHeartbeats.h"
#include "quarn/render/PreviewSlices.h"
#include "quarn/controls/TextEdit.h"

namespace {

class PreviewSliceTest : public ApplSpoolTest {
protected:
    std::unique_ptr<CImage> Image(uint32_t width, uint32_t height, uint32_t pixel = 0)
    {
        CImParms own;
        auto image = std::make_unique<CImage>(CImCreation(Spool(), width, height), own);
        EXPECT_TRUE(image->IsValid());
        EXPECT_TRUE(image->SetIVs(pixel));
        return image;
    }
    static uint32_t Pixel(CImage* image, int32_t x, int32_t y)
    {
        CImNavigator nav(image);
        return nav.IsValid() ? uint32_t(*nav.AtAbs(x, y)) : 0xDEADu;
    }
    // Records the rows and steps of every band.
    CPreviewBandProc Recorder()
    {
        return [this](CImNavigator&, int32_t row, int32_t step, bool) { bands.push_back({row, step}); };
    }
    std::vector<std::pair<int32_t, int32_t>> bands;
};

std::vector<std::pair<int32_t, int32_t>> PreviewSliceRows(std::initializer_list<int32_t> rows, int32_t step)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t r : rows)
        out.push_back({r, step});
    return out;
}

} // namespace

TEST_F(PreviewSliceTest, ATexturePreviewDrawsACoarsePassThenAFinePassFromTheTop)
{
    auto image = Image(4, 10);
    SProgressivePreview preview;
    preview.image = image.get();
    preview.drawBand = Recorder();
    EXPECT_EQ(RenderTexturePreviewSlice(preview, 1), kStatusHandled);
    EXPECT_EQ(bands, PreviewSliceRows({0, 4, 8}, 4));
    EXPECT_EQ(preview.rowStep, 1);
    EXPECT_EQ(preview.nextRow, 0);
    bands.clear();
    EXPECT_EQ(RenderTexturePreviewSlice(preview, 4), kStatusHandled);
    EXPECT_EQ(bands, PreviewSliceRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1));
    EXPECT_EQ(preview.rowStep, 0);
    bands.clear();
    EXPECT_EQ(RenderTexturePreviewSlice(preview, 1), 0) << "a complete preview draws nothing";
    EXPECT_TRUE(bands.empty());
}

TEST_F(PreviewSliceTest, ElementKeptPassesEndByTheirStep)
{
    auto image = Image(4, 6);
    CImElement element(CElemCreate(CiRect(0, 0, 6, 4)));
    struct SCase {
        int32_t step;
        bool visible;
        int32_t answer, stepAfter;
        size_t bands;
    } cases[] = {{4, true, kStatusHandled, 1, 2}, {1, true, kStatusHandled, 0, 6}, {0, true, kStatusHandled, 0, 0},
                 {4, false, kStatusHandled, 4, 0}, {2, true, 0, 2, 3}};
    for (const SCase& c : cases) {
        bands.clear();
        (void)element.SetUserData0(c.step);
        (void)element.SetUserData1(0);
        (void)(c.visible ? element.Show(false) : element.Hide(false));
        EXPECT_EQ(StepElementPreview(&element, image.get(), Recorder(), 1), c.answer) << c.step;
        EXPECT_EQ(element.UserData0(), c.stepAfter) << c.step;
        EXPECT_EQ(bands.size(), c.bands) << c.step;
    }
    CImElement* elements[2] = {&element, nullptr};
    CImage* images[2] = {image.get(), image.get()};
    EXPECT_EQ(StepCloudPreview(elements, images, 2, Recorder(), 1), 1);
    EXPECT_EQ(StepCloudPreview(elements, images, 1, Recorder(), 1), 1) << "a missing element";
}

TEST_F(PreviewSliceTest, AlphaBecomesGrey)
{
    auto source = Image(2, 1, 0x80102030u);
    auto destination = Image(2, 1, 0xFFFFFFFFu);
    {
        CImNavigator nav(source.get(), nullptr, true, true);
        *nav.AtAbs(1, 0) = CImVector(0xFF000000u);
    }
    EXPECT_EQ(CopyAlphaAsGrey(source.get(), destination.get()), 1);
    EXPECT_EQ(Pixel(destination.get(), 0, 0), 0x00808080u);
    EXPECT_EQ(Pixel(destination.get(), 1, 0), 0x00FFFFFFu);
    EXPECT_EQ(CopyAlphaAsGrey(nullptr, destination.get()), kErrOutOfMemory);
}

TEST_F(PreviewSliceTest, TraysFillPicturesAtOnceAndTheLoopStopsWhenNothingMoves)
{
    auto picture = Image(8, 8, 0x40FF0000u);
    std::unique_ptr<CImage> images[3] = {Image(4, 4), Image(4, 4), Image(4, 4)};
    CElement pictureTray(CElemCreate(CiRect(0, 0, 10, 10)));
    STrayPreview trays[4];
    trays[0].tray = &pictureTray;
    trays[0].pictureTexture = true;
    trays[0].picture = picture.get();
    for (int i = 0; i < 3; ++i)
        trays[0].images[i] = images[i].get();
    (void)pictureTray.SetUserData0(4);
    (void)pictureTray.SetUserData2(1);
    EXPECT_EQ(StepTrayPreviews(trays, 1), kStatusHandled);
    EXPECT_EQ(pictureTray.UserData0(), 0);
    EXPECT_EQ(Pixel(images[1].get(), 2, 2), 0x00404040u);
    EXPECT_EQ(Pixel(images[2].get(), 2, 2), 0x00404040u);
    EXPECT_EQ(StepTrayPreviews(trays, 1), kStatusHandled) << "nothing pending";

    // A pending tray that is hidden never moves on: the loop returns instead of spinning.
    (void)pictureTray.SetUserData0(4);
    (void)pictureTray.Hide(false);
    int asked = 0;
    EXPECT_EQ(RunTrayPreviews(trays, 1, [&]() { return ++asked > 1000; }), 0);
    EXPECT_EQ(asked, 0);

    // A procedural tray: a coarse pass then a fine one, the loop running both.
    CElement procedural(CElemCreate(CiRect(0, 0, 10, 10)));
    STrayPreview proc[4];
    proc[0].tray = &procedural;
    for (int i = 0; i < 3; ++i)
        proc[0].images[i] = images[i].get();
    std::vector<int32_t> rows;
    proc[0].drawBand = [&](CImNavigator*[3], int32_t row, int32_t step, bool) { rows.push_back(row * 10 + step); };
    (void)procedural.SetUserData0(4);
    (void)procedural.SetUserData2(1);
    EXPECT_EQ(RunTrayPreviews(proc, 1, nullptr), kStatusHandled);
    EXPECT_EQ(rows, (std::vector<int32_t>{4, 1, 11, 21, 31})) << "row x 10 + step of each band";
    // Without a texture the pending pass is dropped.
    (void)procedural.SetUserData0(1);
    (void)procedural.SetUserData2(0);
    EXPECT_EQ(StepTrayPreviews(proc, 1), 0);
    EXPECT_EQ(procedural.UserData0(), 0);
}

TEST_F(PreviewSliceTest, TheHoverWalkFindsTheHotspotUnderThePointer)
{
    CElement root(CElemCreate(CiRect(0, 0, 100, 100)));
    auto* panel = new CElement(CElemCreate(CiRect(10, 10, 60, 60)));
    auto* hotspot = new CElement(CElemCreate(CiRect(5, 5, 25, 25)));
    auto* skipped = new CElement(CElemCreate(CiRect(60, 60, 90, 90)));
    ASSERT_EQ(root.AddDescendent(panel, 20), kNoErr);
    ASSERT_EQ(root.AddDescendent(skipped, 21), kNoErr);
    ASSERT_EQ(panel->AddDescendent(hotspot, 20), kNoErr);
    (void)hotspot->SetPositioning(C2Vector(3.0f, 0.0f), false);
    (void)skipped->SetPositioning(C2Vector(5.0f, 0.0f), false);
    SHoverTracker tracker;
    tracker.deepEditPanel = skipped;
    EXPECT_EQ(TrackHoverOverTree(tracker, &root, C2iVector(20, 20)), 0);
    EXPECT_EQ(tracker.hovered, hotspot);
    tracker.hovered = nullptr;
    EXPECT_EQ(TrackHoverOverTree(tracker, &root, C2iVector(70, 70)), 0);
    EXPECT_EQ(tracker.hovered, nullptr) << "the deep-edit panel is walked on its own";
}

namespace {

class CScriptedCatalog : public CPlugInCatalog {
public:
    int32_t LoadPlugIns(const char* extension) override
    {
        loaded.push_back(extension);
        return answers[0];
    }
    int32_t ClearFormatList() override { return answers[1]; }
    int32_t CollectNames(std::string& text) override
    {
        text += "Sample Plug-in\n";
        return answers[2];
    }
    int32_t UnloadAllPlugIns() override { return answers[3]; }
    void Beep() override { ++beeps; }
    void ShowText(const char* title, const char* text) override { shown.push_back(std::string(title) + ": " + text); }
    int32_t answers[4] = {};
    int beeps = 0;
    std::vector<std::string> loaded, shown;
};

} // namespace

TEST(PlugInList, TheListShowsOnlyWhenEveryStepSucceeded)
{
    struct SCase {
        int32_t answers[4];
        int beeps;
        bool shown;
    } cases[] = {{{kErrFileNotFound, 0, 0, 0}, 0, true},
                 {{0, 0, 0, 0}, 0, true},
                 {{kErrOutOfMemory, 0, 0, 0}, 1, false},
                 {{0, 1, 0, 5}, 2, false}};
    for (const SCase& c : cases) {
        CScriptedCatalog catalog;
        std::copy(c.answers, c.answers + 4, catalog.answers);
        ShowPlugInList(catalog, ".vli", "Image Export Plug-ins");
        EXPECT_EQ(catalog.beeps, c.beeps);
        EXPECT_EQ(catalog.shown.size(), c.shown ? 1u : 0u);
    }
    CScriptedCatalog catalog;
    ShowAllPlugInLists(catalog);
    EXPECT_EQ(catalog.loaded, (std::vector<std::string>{".vlo", ".vlb", ".vli", ".vlm"}));
    ASSERT_EQ(catalog.shown.size(), 4u);
    EXPECT_EQ(catalog.shown[2], "Image Export Plug-ins: Sample Plug-in\n");
}

TEST(ValuePopup, TheFieldShowsTheValueAndBothCopiesKeepIt)
{
    CTextEdit field;
    ASSERT_TRUE(field.CreateEdit(CTextEditCreation(CiRect(0, 0, 20, 80), 0, 32000, 1, false), false));
    double last = 0;
    float own = 0;
    FocusValuePopupField(&field, 2.5f, last, own);
    EXPECT_STREQ(field.GetText(), "2.50");
    EXPECT_TRUE(field.IsFocused());
    EXPECT_EQ(last, 2.5);
    EXPECT_EQ(own, 2.5f);
}

TEST_F(PreviewSliceTest, TheEditorsInfoTextFollowsTheHotspotUnderThePointer)
{
    CElement panel(CElemCreate(CiRect(0, 0, 100, 100)));
    auto* first = new CElement(CElemCreate(CiRect(0, 0, 20, 20)));
    auto* second = new CElement(CElemCreate(CiRect(0, 40, 20, 60)));
    ASSERT_EQ(panel.AddDescendent(first, 20), kNoErr);
    ASSERT_EQ(panel.AddDescendent(second, 21), kNoErr);
    (void)first->SetPositioning(C2Vector(1.0f, 0.0f), false);
    (void)second->SetPositioning(C2Vector(1.0f, 0.0f), false);  // the same entry
    CTxElement info(CElemCreate(CiRect(0, 0, 20, 200)));
    SComposerHeartbeat state;
    state.deepEditPanel = &panel;
    state.infoText = &info;
    state.infoTexts = {"zero", "one"};
    C2iVector at(5, 5);
    state.pointer = [&]() { return panel.LocalToFulcrumDesktop(at); };
    const auto beat = [&](C2iVector where) {
        at = where;
        state.lastHover = CTimer();  // the hover walk is due
        return ComposerHeartbeat(state, nullptr, 1);
    };
    EXPECT_EQ(beat(C2iVector(5, 5)), 0);
    EXPECT_EQ(state.tracker.hovered, first);
    EXPECT_STREQ(info.TxString(), "one");
    (void)SetComposerInfoText("changed", &info);
    EXPECT_EQ(beat(C2iVector(45, 5)), 0);
    EXPECT_STREQ(info.TxString(), "one") << "another hotspot rewrites the text, even for the same entry";
    EXPECT_EQ(beat(C2iVector(90, 90)), 0);
    EXPECT_EQ(state.tracker.hovered, nullptr);
    EXPECT_STREQ(info.TxString(), "") << "off every hotspot the text empties";
}
