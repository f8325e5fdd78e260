// The application's open and merge command over the scene document's file reading.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/shell/DocWindow.h"

namespace {

std::vector<std::string> gTimeMessages;

int32_t RecordTimeMessage(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    gTimeMessages.push_back(std::string(message->IDName()) + "/" + message->IDGroup());
    return kStatusHandled;
}

class DocumentOpenCommandTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        platform::ResetWindowing();
        function_ = std::make_unique<CUICmFunction>();
        window_ = std::make_unique<CDocWindow>(function_.get(), nullptr);
        ASSERT_EQ(window_->SetupDialog(nullptr), kNoErr);
        CDocWindow::sDocWindow = window_.get();
    }
    void TearDown() override
    {
        CDocWindow::sDocWindow = nullptr;
        window_.reset();
        function_.reset();
        platform::ResetWindowing();
        ScratchApplTest::TearDown();
    }
    // A scene file with one sphere and settings records.
    CFileSp WriteSphereScene(const std::string& name, const char* sphereName)
    {
        const CFileSp spec(Path(name).c_str());
        CResourceEnv env(spec, CFile::kPermReadWrite, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                         nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                         false);
        EXPECT_TRUE(env.IsValid());
        CResourceEntityStore store(&env, appl_->SpoolEnv());
        C3dSphere sphere;
        sphere.SetName(sphereName);
        EXPECT_EQ(StoreObjectTree(store, &sphere, C3dDocument::kSceneRootListId), kNoErr);
        CDocSettings doc(CSuCreation(appl_->SpoolEnv(), 0));
        {
            CHolder holder(&doc, true);
            doc.Record()->documentByte = 5;
        }
        EXPECT_EQ(CResourceEnv::AddResource(&env, &doc, CDocSetParms(false, CDocSetResRef()), false), kNoErr);
        return spec;
    }
    CQuarn3dDocument& Doc() { return window_->Document(); }

    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDocWindow> window_;
};

} // namespace

TEST(SceneFileName, OnlyVlExtensionsOrNoneAreOpened)
{
    struct Case {
        const char* path;
        bool opened;
    };
    for (const Case c : {Case{"/d/scene.txt", false}, Case{"/d/scene", true}, Case{"/d/a.VL7", true},
                         Case{"/d/old.vlc", true}, Case{"/d.vl/scene.txt", false}, Case{"/d/x.v", false},
                         Case{nullptr, false}})
        EXPECT_EQ(IsSceneFileName(c.path), c.opened) << (c.path ? c.path : "null");
}

TEST_F(DocumentOpenCommandTest, OpeningMergingAndFailingThroughTheWindow)
{
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    const uint32_t prepared = Doc().Database()->Count();

    // Another kind of file is left alone.
    const CFileSp text(Path("scene.txt").c_str());
    EXPECT_EQ(Doc().OpenFile(&text, false, nullptr, false), kNoErr);
    EXPECT_EQ(Doc().Database()->Count(), prepared);

    // Without a file and without a dialog to ask: cancelled.
    EXPECT_EQ(Doc().OpenFile(nullptr, false, nullptr, false), kStatusCancelled);

    const CFileSp first = WriteSphereScene("first.vl7", "Ball");
    ASSERT_EQ(Doc().OpenFile(&first, false, nullptr, false), kNoErr) << "missing family settings are no failure";
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr);
    EXPECT_EQ(Doc().OptionB(), 5);
    EXPECT_FALSE(window_->DocumentFlags() & CDocWindow::kConvertedDocument);

    const CFileSp second = WriteSphereScene("second.vl7", "Other");
    ASSERT_EQ(Doc().OpenFile(&second, false, nullptr, true), kNoErr);
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr);
    EXPECT_NE(Doc().Database()->FindByName("Other"), nullptr);
    EXPECT_TRUE(window_->DocumentFlags() & CDocWindow::kConvertedDocument) << "a merged document is converted";

    // A merge that fails says so; an open that fails leaves an empty prepared document.
    const CFileSp missing(Path("missing.vl7").c_str());
    EXPECT_NE(Doc().OpenFile(&missing, false, nullptr, true), kNoErr);
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr);
    EXPECT_NE(Doc().OpenFile(&missing, false, nullptr, false), kNoErr);
    EXPECT_EQ(Doc().Database()->FindByName("Ball"), nullptr);
    ASSERT_NE(Doc().CurrentCamera(), nullptr);
    EXPECT_STREQ(Doc().CurrentCamera()->Name(), "director");
    EXPECT_EQ(Doc().StandardCamera(1)->GetFamily(), 23) << "standard cameras are in the camera family";

    CDocWindow::sDocWindow = nullptr;
    EXPECT_EQ(Doc().OpenFile(&first, false, nullptr, false), 1);
}

TEST_F(DocumentOpenCommandTest, SettingTheTimeTellsTheTimePaletteAndFollowsTheCamera)
{
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    gTimeMessages.clear();
    ASSERT_TRUE(function_->AddMember(1, &RecordTimeMessage));
    window_->SetDocumentFlags(0);
    EXPECT_EQ(Doc().SetTime(1.5, true), kStatusHandled);
    EXPECT_DOUBLE_EQ(Doc().Clock().AnimationTime(), 1.5);
    ASSERT_EQ(gTimeMessages.size(), 1u);
    EXPECT_EQ(gTimeMessages[0], "docwindow/time palette");
    EXPECT_TRUE(window_->DocumentFlags() & CDocWindow::kSceneChanged);
    EXPECT_NEAR(Doc().Viewgrid().frame.m[3][2], -14.1421, 1e-9) << "the director's eye";
}
