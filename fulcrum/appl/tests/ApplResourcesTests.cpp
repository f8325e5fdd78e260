// What the application takes from its resource environment: the code-fragment folders and
// the texts of its own notifications.

#include "fulcrum/appl/Fragment.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class ApplResourcesTest : public ListEnvTest {
protected:
    // Gives the application a resource environment holding these text lists.
    void UseLists(std::initializer_list<std::pair<const char*, SListBytes>> lists)
    {
        {
            auto app = Open("app.res");
            int32_t identity = 1;
            for (const auto& [name, list] : lists)
                Store(*app, "ixtx", identity++, name, list.bytes);
        }
        const CFileSp file(Path("app.res").c_str());
        ASSERT_TRUE(appl_->SetupResEnv(&file));
    }
    static SListBytes Entries(uint32_t count)
    {
        SListBytes list;
        for (uint32_t i = 0; i < count; ++i)
            list.Entry("");
        return list;
    }
};

TEST_F(ApplResourcesTest, TheFragmentSystemSearchesTheFoldersOfItsList)
{
    UseLists({{"fragments_", SListBytes().Entry("fragtest/none").Entry("fragtest/three")},
              {"elsewhere_", SListBytes().Entry("fragtest/one")}});
    ASSERT_TRUE(appl_->SetupCodeFragments(nullptr));
    EXPECT_TRUE(appl_->Errors().empty());
    CFragmentSys* system = appl_->FragmentSys();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->SearchPathA(), nullptr);
    EXPECT_EQ(system->SearchPathA()->Entries(), 2u);
    CFragment* fragment = nullptr;
    EXPECT_EQ(system->GetFragment(fragment, "okfrag", nullptr, true), 0) << "found in the second folder";
    EXPECT_NE(fragment, nullptr);

    // Setting up again replaces the system; another list names other folders.
    ASSERT_TRUE(appl_->SetupCodeFragments("elsewhere_"));
    EXPECT_NE(appl_->FragmentSys()->SearchPathA(), nullptr);
    EXPECT_EQ(appl_->FragmentSys()->SearchPathA()->Entries(), 1u);

    appl_->ReleaseCodeFragments();
    EXPECT_EQ(appl_->FragmentSys(), nullptr);
    appl_->ReleaseCodeFragments();

    EXPECT_FALSE(appl_->SetupCodeFragments("missing_"));
    EXPECT_EQ(appl_->Errors(),
              std::vector<std::string>{"Error (code 6) while trying to setup the default fulcrum fragment system."});
    EXPECT_FALSE(appl_->IsRunning());
}

TEST_F(ApplResourcesTest, FragmentNotificationsAreTranslated)
{
    CFragmentSys system;
    CFragment* fragment = nullptr;
    EXPECT_EQ(system.GetFragment(fragment, "plug", nullptr, true), kErrNotFound);
    ASSERT_EQ(appl_->Errors().size(), 1u);
    EXPECT_EQ(appl_->Errors()[0], "Error while linking the code fragment \"plug\" (no search path available).")
        << "no resource environment: the English text";

    SListBytes strings = Entries(3);
    strings.Entry("Fragment \"%s\": kein Suchpfad.");
    UseLists({{"strings_", strings}});
    appl_->ClearErrors();
    EXPECT_EQ(system.GetFragment(fragment, "plug", nullptr, true), kErrNotFound);
    ASSERT_EQ(appl_->Errors().size(), 1u);
    EXPECT_EQ(appl_->Errors()[0], "Fragment \"plug\": kein Suchpfad.");
}

TEST_F(ApplResourcesTest, ScratchLocationReportsAreTranslatedPieceByPiece)
{
    SListBytes strings = Entries(20);
    strings.Entry(" Der Standardort wird verwendet.") // 20
        .Entry("")                                 // 21: empty, used as it stands
        .Entry("x")
        .Entry("x")
        .Entry("Pfad ung\xfcltig")          // 24
        .Entry("Fehler %s")                 // 25: takes a text where the code is given
        .Entry("")
        .Entry("")
        .Entry("")
        .Entry("")
        .Entry("Ordner \"%s\" auf \"%s\" geht nicht (%s).%s") // 30
        .Entry("Ordner geht nicht (%s).%s");                 // 31
    UseLists({{"strings_", strings}});
    appl_->EnvLocNotify_(kErrInvalidPath, nullptr, true);
    appl_->EnvLocNotify_(-5000, nullptr, false);
    appl_->EnvLocNotify_(0, nullptr, true);
    ASSERT_EQ(appl_->Errors().size(), 2u) << "nothing for 0";
    EXPECT_EQ(appl_->Errors()[0], "Ordner geht nicht (Pfad ung\xfcltig). Der Standardort wird verwendet.");
    EXPECT_EQ(appl_->Errors()[1], "Ordner geht nicht (error code -5000).")
        << "a reason that would read a text from the code is left in English";
}

} // namespace
