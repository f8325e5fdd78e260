// The framework's own notifications in the texts of the application's "strings_" list.

#include "fulcrum/appl/Fragment.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ApplStringsTest : public ListEnvTest {
protected:
    // Gives the application a resource environment whose "strings_" list has these entries.
    void UseStrings(const SListBytes& strings)
    {
        {
            auto app = Open("app.res");
            Store(*app, "ixtx", 1, "strings_", strings.bytes);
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

TEST_F(ApplStringsTest, FragmentNotificationsAreTranslated)
{
    CFragmentSys system;
    CFragment* fragment = nullptr;
    EXPECT_EQ(system.GetFragment(fragment, "plug", nullptr, true), kErrNotFound);
    ASSERT_EQ(appl_->Errors().size(), 1u);
    EXPECT_EQ(appl_->Errors()[0], "Error while linking the code fragment \"plug\" (no search path available).")
        << "no resource environment: the English text";

    SListBytes strings = Entries(3);
    strings.Entry("Fragment \"%s\": kein Suchpfad.");
    UseStrings(strings);
    appl_->ClearErrors();
    EXPECT_EQ(system.GetFragment(fragment, "plug", nullptr, true), kErrNotFound);
    ASSERT_EQ(appl_->Errors().size(), 1u);
    EXPECT_EQ(appl_->Errors()[0], "Fragment \"plug\": kein Suchpfad.");
}

TEST_F(ApplStringsTest, ScratchLocationReportsAreTranslatedPieceByPiece)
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
    UseStrings(strings);
    appl_->EnvLocNotify_(kErrInvalidPath, nullptr, true);
    appl_->EnvLocNotify_(-5000, nullptr, false);
    appl_->EnvLocNotify_(0, nullptr, true);
    ASSERT_EQ(appl_->Errors().size(), 2u) << "nothing for 0";
    EXPECT_EQ(appl_->Errors()[0], "Ordner geht nicht (Pfad ung\xfcltig). Der Standardort wird verwendet.");
    EXPECT_EQ(appl_->Errors()[1], "Ordner geht nicht (error code -5000).")
        << "a reason that would read a text from the code is left in English";
}

} // namespace
