/*
 * Checks text lists kept as 'ixtx' resources and the strings, formats and error texts looked up in
 * them. A test builds the stored bytes with SListBytes, puts them into env_ with Store and then
 * opens lists by identity or name. Lists on the same resource share one block, and a changed text
 * is found in the resource after its list is gone. Lookups for display do not fail: CIxString,
 * IxFormat_ and FulcrumErrorDesc_ fall back to a built-in text when the list or entry is missing.
 */
#include "fulcrum/core/IxText.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"

#include <memory>
#include <string>

namespace {

class IxTextResourceTest : public ListEnvTest {
protected:
    // One resource that can be reached both by identity 5 and by name, with entries numbered from
    // 0.
    void StoreStrings() { Store("ixtx", 5, "strings_", SListBytes().Entry("zero").Entry("one").Entry("two").bytes); }
};

} // namespace

TEST_F(IxTextResourceTest, ListsOnOneResourceShareTheirBlock)
{
    StoreStrings();
    CIxText byIdentity(*env_, 5, 0);
    CIxText byName(*env_, "strings_", 2);
    ASSERT_EQ(byIdentity.Result(), kNoErr);
    ASSERT_EQ(byName.Result(), kNoErr);
    EXPECT_TRUE(byIdentity.IsValid());
    // The block is shared but the selected entry is not: one list shows entry 0 and the other
    // entry 2.
    EXPECT_EQ(byIdentity.Subscriber(), byName.Subscriber());
    EXPECT_STREQ(byIdentity.Text(), "zero");
    EXPECT_STREQ(byName.Text(), "two");
    // No resource 99 is stored, so only the name can have found this list.
    CIxText both(*env_, 99, "strings_", 1);
    EXPECT_STREQ(both.Text(), "one") << "the name wins over the identity";

    EXPECT_EQ(CIxText(*env_, "missing", 0).Result(), kErrNotFound);
    Store("ixtx", 6, "broken", "ixtx0100" + std::string(14, '\0') + "\0\0xy");
    EXPECT_EQ(CIxText(*env_, 6, 0).Result(), kErrInvalidFormat) << "26 bytes";
}

TEST_F(IxTextResourceTest, ChangedTextsReachTheResourceBigEndian)
{
    Store("ixtx", 7, nullptr, SListBytes(CIntlSupport::kUTF16).Wide(u"ab").Wide(u"cd").bytes);
    {
        // The inner scope ends the list before Stored looks at the resource below.
        CIxText list(*env_, 7, 0);
        ASSERT_EQ(list.Result(), kNoErr);
        const std::u16string longer = u"abcdef";
        // SetText takes a char pointer for 16-bit lists too; the units behind it are in host order
        // and are turned big-endian only for storage.
        ASSERT_EQ(list.SetText(reinterpret_cast<const char*>(longer.c_str())), kNoErr);
    }
    // The first area grew from 4 to 12 bytes, and the second entry moved behind it unchanged.
    EXPECT_EQ(Stored("ixtx", 7), SListBytes(CIntlSupport::kUTF16).Wide(u"abcdef").Wide(u"cd").bytes);
    CIxText again(*env_, 7, 1);
    EXPECT_EQ(WideText(again.Text()), u"cd");
}

TEST_F(IxTextResourceTest, LocalListsHoldTheirBlockForLife)
{
    StoreStrings();
    {
        // A local list takes its hold when it is made and gives it back when it ends, so its text
        // pointer stays usable in between without a separate holder.
        CIxTextLocal local(*env_, "strings_", 1);
        ASSERT_EQ(local.Result(), kNoErr);
        EXPECT_EQ(local.HoldCount(), 1);
        EXPECT_TRUE(local.Subscriber()->IsHeld());
        EXPECT_STREQ(local.Text(), "one");
    }
    CIxText plain(*env_, 5, 0);
    EXPECT_FALSE(plain.Subscriber()->IsHeld()) << "the local list gave its hold back";
    // The list itself opens, but entry 7 of three does not exist, and that becomes the result.
    EXPECT_EQ(CIxTextLocal(*env_, 5, 7).Result(), kErrNotFound);
}

TEST_F(IxTextResourceTest, StringsFallBackToTheirDefault)
{
    StoreStrings();
    struct Case {
        const char* what;
        uint32_t index;
        const char* list;
        const char* expected;
    };
    const Case cases[] = {
        {"the default list", 1, nullptr, "one"},
        {"a named list", 2, "strings_", "two"},
        {"no index", CIxText::kNone, nullptr, "built in"},
        {"a missing entry", 3, nullptr, "built in"},
        {"a missing list", 0, "elsewhere", "built in"},
    };
    for (const Case& c : cases) {
        // A null list name stands for "strings_", as the first case shows. Each of the failing
        // cases must give the default text, not an error or an empty string.
        CIxString text("built in", c.index, c.list, env_.get());
        EXPECT_STREQ(text.IxString(), c.expected) << c.what;
    }
    CIxString noEnvironment("built in", 1, nullptr, nullptr);
    EXPECT_STREQ(noEnvironment.IxString(), "built in") << "the application has no resource environment";
}

TEST_F(IxTextResourceTest, TranslatedFormatsAreUsedOnlyWhenTheyTakeTheSameValues)
{
    // A format from a list is used with values the caller chose for the built-in text. printf
    // trusts the conversions, so a %s that meets an int would take the number for an address.
    // Hence a translation counts only if it takes the same types in the same order, here a string
    // and then an int; anything else gives way to the built-in text.
    Store("ixtx", 7, "formats_",
          SListBytes()
              .Entry("Datei \"%s\", Fehler %d.")
              .Entry("Fehler %d in \"%s\".")
              .Entry("Datei \"%-20s\" %5d %%")
              .Entry("Datei %s")
              .Entry("Datei %s, %d, %d")
              .Entry("Datei %s %n")
              .Entry("Datei %s Fehler %ld")
              .Entry("Datei %*s %d")
              .Entry("Datei %s Fehler %")
              .bytes);
    Store("ixtx", 8, "wide_", SListBytes(CIntlSupport::kUTF16).Wide(u"Hallo %s %d").bytes);
    const char* builtIn = "File \"%s\", error %d.";
    struct Case {
        uint32_t index;
        const char* expected;
    } cases[] = {
        {0, "Datei \"%s\", Fehler %d."},
        {1, builtIn},                        // the values in another order
        {2, "Datei \"%-20s\" %5d %%"},     // flags, widths and "%%" take nothing else
        {3, builtIn},                        // fewer values
        {4, builtIn},                        // more values
        {5, builtIn},                        // a conversion that writes
        {6, builtIn},                        // a value of another width
        {7, builtIn},                        // a width taken from the values
        {8, builtIn},                        // a conversion cut short
        {9, builtIn},                        // no such entry
    };
    for (const Case& c : cases)
        EXPECT_EQ(IxFormat_(builtIn, c.index, "formats_", env_.get()), c.expected) << c.index;
    EXPECT_EQ(IxFormat_(builtIn, 0, "wide_", env_.get()), "Hallo %s %d") << "16-bit texts converted";
    EXPECT_EQ(IxFormat_(builtIn, 0, "missing_", env_.get()), builtIn);
    EXPECT_EQ(IxFormat_("plain", CIxText::kNone, "formats_", env_.get()), "plain");
}

TEST_F(IxTextResourceTest, ErrorTextsComeFromTheErrorsList)
{
    char text[16];
    EXPECT_FALSE(CIxText::ErrorText(env_.get(), 2, text, sizeof text)) << "no list yet";
    Store("ixtx", 1, "errors_", SListBytes(CIntlSupport::kUTF16).Wide(u"Fehler %d").Wide(u"x").Wide(u"Medium besch\u00e4digt").bytes);
    ASSERT_TRUE(CIxText::ErrorText(env_.get(), 0, text, sizeof text));
    EXPECT_STREQ(text, "Fehler %d");
    // Seven characters and the terminator fill the 8 bytes. The cut falls before the non-ASCII
    // letter, so the comparison does not depend on how that is converted.
    ASSERT_TRUE(CIxText::ErrorText(env_.get(), 2, text, 8));
    EXPECT_EQ(std::string(text), "Medium ") << "cut to the buffer";
    EXPECT_FALSE(CIxText::ErrorText(env_.get(), 3, text, sizeof text));
    // The three entries are 0 to 2, so both 3 and -1 must be refused.
    EXPECT_FALSE(CIxText::ErrorText(env_.get(), -1, text, sizeof text));
}

TEST_F(IxTextResourceTest, TheApplicationsListsServeDefaultsAndErrorReports)
{
    {
        // Written in a scope of its own, so that this environment is gone before SetupResEnv opens
        // the same file.
        auto app = Open("app.res");
        Store(*app, "ixtx", 1, "strings_", SListBytes().Entry("Abbrechen").Entry("Sichern").bytes);
        Store(*app, "ixtx", 2, "errors_", SListBytes().Entry("Fehler %d.").Entry("a").Entry("Medium defekt.").bytes);
    }
    char text[192];
    // Installed before the application has an environment. The lists are looked up when a text is
    // asked for, so the same call answers the built-in text now and the translated one later.
    CIxText::InstallErrorTexts();
    EXPECT_STREQ(FulcrumErrorDesc_(kErrDamagedMedia, text, sizeof text), "A file error has occurred (damaged media).")
        << "no application environment yet";

    const CFileSp file(Path("app.res").c_str());
    ASSERT_TRUE(appl_->SetupResEnv(&file));
    EXPECT_STREQ(CIxString("Save", 1).IxString(), "Sichern");
    EXPECT_STREQ(FulcrumErrorDesc_(kErrDamagedMedia, text, sizeof text), "Medium defekt.");
    EXPECT_STREQ(FulcrumErrorDesc_(kErrInvalidFormat, text, sizeof text), "An unexpected error has occurred (invalid format).")
        << "entry 9 is missing";
    // An error without a text of its own uses entry 0 as a format for its number; 25 gives "Fehler
    // 25.".
    EXPECT_STREQ(FulcrumErrorDesc_(25, text, sizeof text), "Fehler 25.");
    EXPECT_STREQ(CIxString("Open", 1, nullptr, env_.get()).IxString(), "Sichern")
        << "a list that env lacks is found in the application's environment";
}
