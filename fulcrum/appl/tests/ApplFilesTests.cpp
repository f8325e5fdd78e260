/*
 * Exercises how an application finds, stores and restores its files, with a headless application
 * working on a real temporary folder. The fixture points XDG_DATA_HOME at that folder, so
 * persistence files land under it and can be inspected or damaged directly. Tests of stored state
 * create a second application of the same name and expect it to find what the first one left on
 * disk. The dialog test replaces the platform's dialog with a scripted function, which talks to
 * the test through globals.
 */
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "platform/FileDialogs.h"
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class ApplFilesTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        savedData_ = old ? old : "";
        // Unset and empty differ for an environment variable, so a flag is kept beside the saved
        // text and TearDown can remove the variable instead of setting it to an empty string.
        hadData_ = old != nullptr;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadData_)
            setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // The provider is process-wide, so a scripted dialog must not stay installed for the next
        // test.
        platform::SetFileDialogProvider(nullptr);
        TestFolder::TearDown();
    }
    std::string PersFolder(const std::string& appl) const { return folder_ + "Tavin3d/" + appl + "/"; }
    // Writes entry 0 of "[envloc].dat" as it stands.
    static void WriteEnvLoc(CHeadlessAppl& appl, const std::string& bytes)
    {
        CMemBlock block(uint32_t(bytes.size()), CMemPool::Data(), false);
        ASSERT_TRUE(block.IsValid());
        std::memcpy(block.Get(), bytes.data(), bytes.size());
        ASSERT_EQ(appl.EnvLocWrite_(block, 0, true), 0);
    }
    static std::string Record(const std::string& path)
    {
        // The 268 bytes are 8 bytes ahead of the path and 260 bytes for it. Zero filling ends a
        // shorter path; a path of 260 bytes or more would fill the field without a terminator.
        std::string record(268, '\0');
        std::memcpy(record.data() + 8, path.data(), std::min<size_t>(path.size(), 260));
        return record;
    }

    std::string savedData_;
    bool hadData_ = false;
};

TEST_F(ApplFilesTest, PersistenceFileLivesInTheApplicationsFolderUnderTavin3d)
{
    {
        CHeadlessAppl appl("Quarn");
        CFileSp pers;
        ASSERT_EQ(appl.ResolvePersEnv_(pers), 0);
        EXPECT_EQ(std::string(pers.Path()), PersFolder("Quarn") + "Quarn.dat");
        EXPECT_TRUE(std::filesystem::is_directory(PersFolder("Quarn")));
    }
    const std::string longName(31, 'L');
    CHeadlessAppl appl(longName.c_str());
    CFileSp pers;
    ASSERT_EQ(appl.ResolvePersEnv_(pers), 0);
    // The folder keeps all 31 characters of the name, but the file name keeps 27, which with
    // ".dat" makes 31 again.
    EXPECT_EQ(std::string(pers.Path()), PersFolder(longName) + longName.substr(0, 27) + ".dat");

    // Too long a path is refused before any folder is made.
    std::filesystem::remove_all(folder_ + "Tavin3d");
    // The 230 characters come on top of "Tavin3d/", the 31-letter name and a slash, 270 in all
    // before the test folder's own path is counted.
    EXPECT_EQ(appl.ResolvePersRelative(std::string(230, 'p').c_str(), pers), kErrTooManyEntries);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "Tavin3d"));
}

TEST_F(ApplFilesTest, FrameworkFoldersSitBesideTheProgramAndTheCurrentFolderStays)
{
    CHeadlessAppl appl("Quarn");
    char before[512];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    const std::string program = platform::ProgramFolder();
    CFileSp out;
    ASSERT_EQ(appl.ResolveZolkOSRelative("system.dat", out), 0);
    EXPECT_EQ(std::string(out.Path()), program + "plinthos/system.dat");
    // A leading bar is dropped from the relative path, and the backslash of the next case becomes
    // a slash.
    ASSERT_EQ(appl.ResolveDataRelative("|imagegate.dat", out), 0);
    EXPECT_EQ(std::string(out.Path()), program + "plinthos/data/imagegate.dat");
    ASSERT_EQ(appl.ResolveFceRelative("x\\y.dat", out), 0);
    EXPECT_EQ(std::string(out.Path()), program + "plinthos/fce/x/y.dat");
    ASSERT_EQ(appl.ResolveFragmentRelative("f.dll", out), 0);
    EXPECT_EQ(std::string(out.Path()), program + "plinthos/fragment/f.dll");
    char after[512];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
}

TEST_F(ApplFilesTest, ScratchLocationIsStoredAndRestoredInTheNextRun)
{
    std::filesystem::create_directory(Path("scratch"));
    {
        CHeadlessAppl appl("Quarn");
        CFileSp folder(Path("scratch").c_str());
        ASSERT_EQ(appl.SetEnvLoc(&folder, true, true), 0);
        ASSERT_NE(appl.EnvLoc(), nullptr);
        EXPECT_EQ(std::string(appl.EnvLoc()->Path()), Path("scratch/"));
        EXPECT_STREQ(appl.EnvLocDirectory(), "scratch");
        EXPECT_TRUE(appl.Errors().empty());
    }
    {
        // A new application starts with nothing in memory, so the location found here comes from
        // the file the first one wrote.
        CHeadlessAppl appl("Quarn");
        appl.BeginEnvironmentsLoc();
        ASSERT_NE(appl.EnvLoc(), nullptr);
        EXPECT_EQ(std::string(appl.EnvLoc()->Path()), Path("scratch/"));
        EXPECT_TRUE(appl.Errors().empty());
        // A null folder returns to the default location and deletes the stored file, so the next
        // start finds no record and reports no error.
        ASSERT_EQ(appl.SetEnvLoc(nullptr, false, false), 0);
        EXPECT_EQ(appl.EnvLoc(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(PersFolder("Quarn") + "[envloc].dat"));
        appl.BeginEnvironmentsLoc();
        EXPECT_EQ(appl.EnvLoc(), nullptr);
        EXPECT_TRUE(appl.Errors().empty());
    }
}

TEST_F(ApplFilesTest, AFolderThatCannotBeUsedIsReportedAndTheDefaultTakesOver)
{
    const std::string name(40, 'd');
    std::filesystem::create_directory(Path(name));
    CHeadlessAppl appl("Quarn");
    CFileSp folder(Path(name).c_str());
    ASSERT_EQ(appl.SetEnvLoc(&folder, true, false), 0);
    // The folder is valid when it is stored and vanishes afterwards, so the failure shows up at
    // the next BeginEnvironmentsLoc.
    std::filesystem::remove_all(Path(name));

    appl.BeginEnvironmentsLoc();
    EXPECT_EQ(appl.EnvLoc(), nullptr);
    ASSERT_EQ(appl.Errors().size(), 1u);
    // A 40-letter name is cut to 28 letters plus three dots, 31 characters in the message.
    EXPECT_EQ(appl.Errors()[0], "The directory \"" + name.substr(0, 28) +
                                    "...\" on volume \"\" cannot be used as the fulcrum scratch location "
                                    "(invalid path or directory not found). The default location will be used "
                                    "instead.");
    // Setting it again with validation is refused and changes nothing.
    EXPECT_EQ(appl.SetEnvLoc(&folder, true, false), kErrFileNotFound);
    EXPECT_EQ(appl.EnvLoc(), nullptr);
}

TEST_F(ApplFilesTest, DamagedScratchLocationFilesAreReportedNotTrusted)
{
    const std::string unterminated(268, 'a');
    // The first two entries miss the 268 bytes of a record by one in either direction; the last
    // two have the right size and fail on the path inside.
    struct Case {
        const char* what;
        std::string entry;
    } cases[] = {
        {"one byte short", Record(Path("")).substr(0, 267)},
        {"one byte long", Record(Path("")) + "x"},
        {"path without its end", unterminated},
        {"empty path", Record("")},
    };
    for (const Case& c : cases) {
        CHeadlessAppl appl("Quarn");
        WriteEnvLoc(appl, c.entry);
        appl.BeginEnvironmentsLoc();
        EXPECT_EQ(appl.EnvLoc(), nullptr) << c.what;
        ASSERT_EQ(appl.Errors().size(), 1u) << c.what;
        EXPECT_EQ(appl.Errors()[0], "The requested directory could not be used as the fulcrum scratch location "
                                    "(error code 2). The default location will be used instead.")
            << c.what;
        ASSERT_EQ(appl.EnvLocReset_(), 0);
    }

    // A file that is no composite file at all, whole or cut short.
    for (const std::string& bytes : {std::string("not a composite file"), std::string(700, '\xff')}) {
        CHeadlessAppl appl("Quarn");
        CFileSp spec;
        ASSERT_EQ(appl.ResolvePersRelative("[envloc].dat", spec), 0);
        // Writing the bytes straight to the path goes round the application's own writer, so the
        // failure comes from the container and not from a record inside it.
        std::ofstream(spec.Path(), std::ios::binary) << bytes;
        appl.BeginEnvironmentsLoc();
        EXPECT_EQ(appl.EnvLoc(), nullptr);
        EXPECT_EQ(appl.Errors().size(), 1u);
    }
}

// A scripted dialog: the answer and the path it chooses.
platform::FileDialogAnswer gAnswer = platform::FileDialogAnswer::Cancelled;
std::string gChoice;
std::string gSeenFolder, gSeenName;
platform::FileDialogAnswer Scripted(platform::FileDialogRequest& request)
{
    // Both inputs are recorded first, since a choice is written into the same path buffer that
    // carried the suggested name.
    gSeenFolder = request.initialFolder;
    gSeenName = request.path;
    if (gAnswer == platform::FileDialogAnswer::Chosen) {
        std::snprintf(request.path, request.pathSize, "%s", gChoice.c_str());
        request.filterIndex = 2;
    }
    // A failure that carries error 0 must still reach the caller as an error; the dialog test
    // expects kErrGeneric.
    if (gAnswer == platform::FileDialogAnswer::Failed)
        request.error = 0;
    (void)!chdir("/");
    // The dialog returns with the current folder moved to the root, so the test's comparisons
    // prove that the application puts the old one back.
    return gAnswer;
}

TEST_F(ApplFilesTest, DialogsAnswerTheChoiceAndRememberItsFolder)
{
    CHeadlessAppl appl("Quarn");
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    CFileSp out(Path("untouched").c_str());
    CFileSp folder(folder_.c_str());
    int32_t index = 1;
    bool replaces = false;

    // No dialog at all behaves as a cancelled one.
    EXPECT_EQ(appl.GetFile(out, folder, "", "Open", "a.txt", &index), kStatusCancelled);

    platform::SetFileDialogProvider(&Scripted);
    gAnswer = platform::FileDialogAnswer::Cancelled;
    EXPECT_EQ(appl.GetFile(out, folder, "", "Open", "a.txt", &index), kStatusCancelled);
    EXPECT_EQ(appl.PutFile(out, replaces, folder, "", nullptr, nullptr), kStatusCancelled);
    EXPECT_EQ(std::string(out.Path()), Path("untouched"));
    EXPECT_EQ(std::string(folder.Path()), folder_);
    EXPECT_EQ(index, 1);
    char now[512];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, cwd);

    gAnswer = platform::FileDialogAnswer::Failed;
    EXPECT_EQ(appl.GetFile(out, folder, "", "Open", nullptr, &index), kErrGeneric);

    std::filesystem::create_directory(Path("docs"));
    // One existing file and one name that does not exist give PutFile both answers for replaces.
    WriteFile("docs/old.txt", "x");
    gAnswer = platform::FileDialogAnswer::Chosen;
    gChoice = Path("docs/new.txt");
    ASSERT_EQ(appl.GetFile(out, folder, "", "Open", "a.txt", &index), 0);
    EXPECT_EQ(gSeenName, "a.txt");
    // The folder argument works both ways: it was the start folder of this dialog and now holds
    // the folder of the choice, where the next dialog starts.
    EXPECT_EQ(gSeenFolder, folder_);
    EXPECT_EQ(std::string(out.Path()), Path("docs/new.txt"));
    EXPECT_EQ(std::string(folder.Path()), Path("docs/"));
    EXPECT_EQ(index, 2);

    ASSERT_EQ(appl.PutFile(out, replaces, folder, "", "Save", "new.txt"), 0);
    EXPECT_FALSE(replaces);
    EXPECT_EQ(gSeenFolder, Path("docs/"));
    gChoice = Path("docs/old.txt");
    ASSERT_EQ(appl.PutFile(out, replaces, folder, "", "Save", "old.txt"), 0);
    EXPECT_TRUE(replaces);
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, cwd);
}

} // namespace

TEST_F(ApplFilesTest, AtomsAreKeptInThePersistenceFileBetweenRuns)
{
    // The block has the size of the text without a terminator, so "a longer text" is an atom of 13
    // bytes.
    const auto block = [](const std::string& bytes) {
        CMemBlock b(uint32_t(bytes.size()), CMemPool::Data(), false);
        std::memcpy(b.Get(), bytes.data(), bytes.size());
        return b;
    };
    int32_t identity = 0;
    {
        CHeadlessAppl appl("Quarn");
        // The two runs use different scratch files, so the atoms can travel by the persistence
        // file alone.
        CFileSp scratch(Path("spool1.tmp").c_str());
        ASSERT_TRUE(appl.CreateEnvironments(nullptr, nullptr, &scratch));
        ASSERT_EQ(appl.PersAdd(nullptr, "pref", "window", block("abcdef")), 0);
        ASSERT_EQ(appl.PersAdd(nullptr, "pref", "other", block("12")), 0);
        CResourceEnv* env = nullptr;
        ASSERT_EQ(appl.PersAccess(env), 0);
        CResRef ref("pref", "window");
        ASSERT_TRUE(env->NameToIdentity(ref));
        // The identity is noted before the replacement; finding the same number after it shows
        // that the entry was kept and not removed and added anew.
        identity = ref.Identity();
        // Replacing keeps the entry and takes the new size.
        ASSERT_EQ(appl.PersAdd(env, "pref", "window", block("a longer text")), 0);
        CResRef again("pref", "window");
        ASSERT_TRUE(env->NameToIdentity(again));
        EXPECT_EQ(again.Identity(), identity);
        // The environment handed out by PersAccess is the caller's to delete.
        delete env;
        appl.DestroyEnvironments();
    }
    EXPECT_TRUE(std::filesystem::exists(PersFolder("Quarn") + "Quarn.dat"));
    CHeadlessAppl appl("Quarn");
    CFileSp scratch(Path("spool2.tmp").c_str());
    ASSERT_TRUE(appl.CreateEnvironments(nullptr, nullptr, &scratch));
    CMemBlock* out = nullptr;
    ASSERT_EQ(appl.PersAtom(nullptr, "pref", "window", out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out->Get(), out->Size()), "a longer text");
    // The caller owns the block. The pointer keeps its old value from here until a later call that
    // fails sets it to null.
    delete out;

    // A block must have the atom's size exactly: 20 one byte short, 19 one byte over, unchanged.
    CMemBlock shorter = block("............"), longer = block("..............");
    EXPECT_EQ(appl.PersAtomCopy(nullptr, "pref", "window", shorter), kErrNotEnoughEntries);
    EXPECT_EQ(appl.PersAtomCopy(nullptr, "pref", "window", longer), kErrTooManyEntries);
    EXPECT_EQ(std::string(shorter.Get(), shorter.Size()), std::string(12, '.'));
    CMemBlock exact = block("..");
    EXPECT_EQ(appl.PersAtomCopy(nullptr, "pref", "other", exact), 0);
    EXPECT_EQ(std::string(exact.Get(), 2), "12");

    EXPECT_EQ(appl.PersRemove(nullptr, "pref", "window"), 0);
    EXPECT_EQ(appl.PersAtom(nullptr, "pref", "window", out), kErrNotFound);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(appl.PersRemove(nullptr, "pref", "window"), kErrNotFound);
    // A null name is a bad parameter, told apart from an atom that is not there.
    EXPECT_EQ(appl.PersAtom(nullptr, nullptr, "window", out), kErrInvalidParameter);
    appl.DestroyEnvironments();
}
