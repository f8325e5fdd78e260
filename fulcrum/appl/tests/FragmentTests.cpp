/*
 * Loads small real libraries from folders below the program's own and checks how a fragment is
 * found, entered, looked up and released. The libraries write a line to a log file on entry and on
 * exit, so comparing the whole log shows how often each was loaded and whether it was let go. The
 * log's path reaches them through an environment variable, which has to be set before the first
 * load. Tests that expect messages create a headless application first, since it collects the
 * errors.
 */
#include "fulcrum/appl/Fragment.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "platform/SystemInfo.h"

#include <filesystem>
#include <fstream>

#include <cstdlib>
#include <string>

namespace {

class FragmentTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        setenv("QUARN_FRAGMENT_LOG", Path("log.txt").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QUARN_FRAGMENT_LOG");
        TestFolder::TearDown();
    }
    // The caller gets a bare pointer and passes it straight to SetSearchPath; no test deletes it.
    static CIxText* List(std::initializer_list<const char*> folders)
    {
        return new CIxText(folders.begin(), uint32_t(folders.size()));
    }
    // The three entries spell their separators differently. The okfrag library lies in the last
    // folder, so finding it takes a walk past the first two and a correct reading of the bars.
    static CIxText* ThreeFolders() { return List({"fragtest\\one", "fragtest/two", "|fragtest|three"}); }
    std::string Log() const { return ReadFile("log.txt"); }
};

TEST_F(FragmentTest, ReferencesSplitIntoFragmentAndSymbol)
{
    const std::string part31(31, 'a'), part32(32, 'a');
    // Both parts go into 32-character buffers, so 31 characters fit beside the closing zero and 32
    // do not. The longest good reference is 31 + 1 + 31 = 63 characters; one of 64 is refused for
    // its format before its parts are measured, which is why its fragment stays empty.
    struct Case {
        std::string reference;
        int32_t result;
        const char* fragment;
        const char* symbol;
    } cases[] = {
        {"frag|proc", 0, "frag", "proc"},
        {"f|NULL", 0, "f", "NULL"},
        {"a|b|ignored", 0, "a", "b"},
        {part31 + "|" + part31, 0, part31.c_str(), part31.c_str()},
        {"frag|", kErrNotFound, "frag", ""},
        {"|proc", kErrNotFound, "", ""},
        {"ab", kErrInvalidFormat, "", ""},
        {"fragproc", kErrInvalidFormat, "fragproc", ""},
        {part32 + "|p", kErrTooManyEntries, "", ""},
        {"f|" + part32, kErrTooManyEntries, "f", ""},
        {std::string(64, 'x'), kErrInvalidFormat, "", ""},
    };
    for (const Case& c : cases) {
        // Starting from "junk" proves that both buffers are rewritten on failure too.
        char fragment[32] = "junk", symbol[32] = "junk";
        EXPECT_EQ(CFragmentSys::ParseRef(c.reference.c_str(), fragment, symbol), c.result) << c.reference;
        EXPECT_STREQ(fragment, c.fragment) << c.reference;
        EXPECT_STREQ(symbol, c.symbol) << c.reference;
    }
    // A non-null start shows that the NULL symbol really stores null. No system is passed, as this
    // reference needs no library.
    char* symbol = reinterpret_cast<char*>(1);
    EXPECT_EQ(CFragmentSys::ResolveFromSRT(symbol, "f|NULL", kProcedureSymbolClass, nullptr), kStatusHandled);
    EXPECT_EQ(symbol, nullptr);
    EXPECT_EQ(CFragmentSys::ResolveFromSRT(symbol, "", kProcedureSymbolClass, nullptr), 0);
}

TEST_F(FragmentTest, FragmentLoadsOnceFromTheFolderThatHoldsItAndGoesWithItsSymbols)
{
    CFragmentSys system;
    system.SetSearchPath(ThreeFolders());

    void* procedure = nullptr;
    ASSERT_EQ(system.GetProcedure(procedure, "okfrag", "twice"), 0);
    EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>(procedure)(21), 42);
    void* const twice = procedure;
    void* data = nullptr;
    ASSERT_EQ(system.GetData(data, "okfrag", "table"), 0);
    EXPECT_EQ(static_cast<int32_t*>(data)[0], 7);
    // The symbol exists but is data: the class is checked, and the result of the earlier
    // successful lookup is cleared.
    EXPECT_EQ(system.GetProcedure(procedure, "okfrag", "table"), kErrUnexpectedType);
    EXPECT_EQ(procedure, nullptr);
    EXPECT_EQ(system.GetProcedure(procedure, "okfrag", "missing"), kErrNotFound);
    // One entry line after five lookups: the later ones used the library that was already loaded.
    EXPECT_EQ(Log(), "entry okfrag\n");

    char* symbol = nullptr;
    intptr_t user0 = 0, user1 = 0;
    ASSERT_EQ(system.GetSymbol(symbol, user0, user1, "okfrag", "twice", kProcedureSymbolClass, true), 0);
    EXPECT_EQ(user0, 3);
    EXPECT_EQ(user1, 4);
    // The joined form ends at the same address as the separate names.
    ASSERT_EQ(CFragmentSys::ResolveFromSRT(symbol, "okfrag|twice", kProcedureSymbolClass, &system), 0);
    EXPECT_EQ(symbol, twice);

    CFragment* fragment = nullptr;
    ASSERT_EQ(system.GetFragment(fragment, "okfrag", nullptr, true), 0);
    EXPECT_TRUE(fragment->IsValid());
    EXPECT_EQ(fragment->Data()[0], 1);
    EXPECT_STREQ(fragment->Information(), "doubles numbers");
    EXPECT_STREQ(fragment->Author(), "[not available]");

    // One release is enough, however many lookups came before. It runs the library's exit, so the
    // symbol pointers taken above must not be used from here on.
    ASSERT_EQ(system.ReleaseFragment("okfrag"), 0);
    EXPECT_EQ(Log(), "entry okfrag\nexit okfrag\n");
    EXPECT_EQ(system.ReleaseFragment("okfrag"), kErrNotFound);
}

TEST_F(FragmentTest, RefusedEntryUnloadsTheLibraryAndRegistersNothing)
{
    CFragmentSys system;
    system.SetSearchPath(ThreeFolders());
    // Starts non-null so that the check below proves a failed load clears it.
    CFragment* fragment = reinterpret_cast<CFragment*>(1);
    EXPECT_EQ(system.GetFragment(fragment, "refusing", nullptr, true), 5);
    EXPECT_EQ(fragment, nullptr);
    // The exit runs even though the entry refused.
    EXPECT_EQ(Log(), "entry refusing\nexit refusing\n");
    EXPECT_EQ(system.Contains("refusing"), kErrNotFound);
}

TEST_F(FragmentTest, SystemReleasesEveryFragmentWhenItGoes)
{
    {
        // The inner block ends the system's life before the log is read.
        CFragmentSys system;
        system.SetSearchPath(ThreeFolders());
        void* procedure = nullptr;
        ASSERT_EQ(system.GetProcedure(procedure, "okfrag", "twice"), 0);
        CFragment* direct = nullptr;
        // Naming the folder directly still finds the fragment already loaded through the search
        // path, so the log has a single entry.
        ASSERT_EQ(system.GetFragment(direct, "okfrag", "fragtest/three", true), 0);
    }
    EXPECT_EQ(Log(), "entry okfrag\nexit okfrag\n");
}

TEST_F(FragmentTest, LibrariesLoadOnlyFromInsideTheProgramsFolder)
{
    CHeadlessAppl appl("FragmentTest");
    CFragmentSys system;
    CFragment* fragment = nullptr;
    // Without a search path the user is told, whatever report says.
    EXPECT_EQ(system.GetFragment(fragment, "okfrag", nullptr, false), kErrNotFound);
    ASSERT_EQ(appl.Errors().size(), 1u);
    EXPECT_EQ(appl.Errors()[0], "Error while linking the code fragment \"okfrag\" (no search path available).");

    // Folders that lead out of the program's folder are passed over, even when they hold it.
    const std::string library = platform::ProgramFolder() + "fragtest/three/okfrag.dll";
    // A real, loadable library is put in the outside folder, so the refusals below come from its
    // location and not from a missing file.
    std::filesystem::copy_file(library, Path("okfrag.dll"));
    std::string escape;
    // Forty steps up are meant to pass the root from any usual depth, after which the test
    // folder's path leads back down to the copy.
    for (int i = 0; i < 40; ++i)
        escape += "../";
    escape += folder_;
    // Three ways out: the parent folder, a relative climb and an absolute path.
    system.SetSearchPath(List({"..", escape.c_str(), folder_.c_str()}));
    EXPECT_EQ(system.GetFragment(fragment, "okfrag", nullptr, true), kErrFileNotFound);
    ASSERT_EQ(appl.Errors().size(), 2u);
    EXPECT_EQ(appl.Errors()[1], "Error while linking the code fragment \"okfrag\" (library not found).");
    EXPECT_EQ(system.GetFragment(fragment, "okfrag", escape.c_str(), false), kErrFileNotFound);

    // A name that is a path is no fragment name.
    system.SetSearchPath(ThreeFolders());
    // The search path is good again and okfrag can be found on it, so it is the form of the name
    // alone that is refused.
    for (const char* name : {"../three/okfrag", "three\\okfrag", "..", ""})
        EXPECT_EQ(system.GetFragment(fragment, name, nullptr, false), kErrInvalidParameter) << name;
    EXPECT_EQ(system.GetFragment(fragment, std::string(32, 'n').c_str(), nullptr, false), kErrTooManyEntries);
    // An empty log proves that no library was entered in this whole test.
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(appl.Errors().size(), 2u);
}

TEST_F(FragmentTest, ALibraryThatCannotBeLoadedIsReportedWithItsCode)
{
    CHeadlessAppl appl("FragmentTest");
    // The file must lie in a folder on the search path, or the search would end with "not found"
    // and never try to load it.
    const std::string broken = platform::ProgramFolder() + "fragtest/two/broken.dll";
    std::filesystem::create_directories(platform::ProgramFolder() + "fragtest/two");
    std::ofstream(broken, std::ios::binary) << "not a library";
    CFragmentSys system;
    system.SetSearchPath(ThreeFolders());
    CFragment* fragment = nullptr;
    const int32_t result = system.GetFragment(fragment, "broken", nullptr, false);
    // Removed before the checks, since a failing ASSERT leaves the test early and would keep the
    // file in the program's folder.
    std::filesystem::remove(broken);
    // The code depends on the platform's loader, so it is only required to be non-zero and to be
    // the one named in the message.
    EXPECT_NE(result, 0);
    EXPECT_EQ(fragment, nullptr);
    EXPECT_EQ(system.Contains("broken"), kErrNotFound);
    ASSERT_EQ(appl.Errors().size(), 1u);
    EXPECT_EQ(appl.Errors()[0], "Error linking code fragment \"broken\", code " + std::to_string(result) + ".");
}

} // namespace
