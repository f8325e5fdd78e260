// The nano preview window built from the compiled docwindow.dat: it is made, laid out and shows
// its image; a resource file without the layout fails the set-up.

#include "quarn/shell/NanoEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "ui/tests/HeadlessMonitor.h"

namespace {

std::string NanoEditorDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// Sets up what a window needs before any test makes one: a headless monitor, the application with
// its system resources, and a function object. TearDown undoes these in reverse order.
class NanoEditorTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // The answer is kept because EndHeadlessMonitor needs it back once the application is
        // gone.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(NanoEditorDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        // Released while the application's resource environment still exists, as it was made after
        // it.
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // Opens a data file for reading only. The caller owns the result and must keep it alive as
    // long as the editor made from it.
    std::unique_ptr<CResourceEnv> Env(const char* file)
    {
        return std::make_unique<CResourceEnv>(CFileSp(NanoEditorDataPath(file).c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                              nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
    }

    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> function_;
};

} // namespace

TEST_F(NanoEditorTest, TheWindowIsMadeFromItsLayoutAndShowsItsImage)
{
    std::unique_ptr<CResourceEnv> env = Env("docwindow");
    ASSERT_TRUE(env->IsValid());
    CNanoEditor* made = nullptr;
    ASSERT_EQ(CreateNanoEditor(made, function_.get(), env.get()), kNoErr);
    // Takes ownership from the raw out pointer. Declared after env, the editor is destroyed before
    // its resources.
    std::unique_ptr<CNanoEditor> editor(made);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->Image(), nullptr);
    CElement* found = nullptr;
    ASSERT_EQ(editor->HoElement()->FindByPathName(CNanoEditor::kImageName, found), kNoErr);
    // The lookup by path name must reach the very element the editor holds, not a second one.
    EXPECT_EQ(found, editor->Image());
    EXPECT_TRUE(found->Visible());
    const CiRect r = editor->HoElement()->Location();
    EXPECT_EQ(r.Width(), 160);
    EXPECT_EQ(r.Height(), 120);
}

TEST_F(NanoEditorTest, AFileWithoutTheLayoutFailsTheSetUp)
{
    std::unique_ptr<CResourceEnv> env = Env("deletemaster");
    // The file itself opens, so the failure below comes from its contents and not from a bad path.
    ASSERT_TRUE(env->IsValid());
    CNanoEditor* made = nullptr;
    EXPECT_NE(CreateNanoEditor(made, function_.get(), env.get()), kNoErr);
    // Harmless when made is still null, and frees the editor if one was handed out despite the
    // error.
    delete made;
    // Creation above need only fail somehow; calling the set-up directly pins down the exact code.
    CNanoEditor wrong(function_.get(), env.get());
    EXPECT_EQ(wrong.SetupDialog(nullptr), kErrInvalidParameter);
}
