#include "fulcrum/ui/FileDialogModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using EList = CFileDialogModel::EList;
using EOutcome = CFileDialogModel::EOutcome;

// root/ with folders "Alpha", "beta", ".secret", "locked" (unreadable) and files "b.txt"
// (3 bytes), "a.png", "C.TXT", ".hidden.txt".
class FileDialogModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("fdmodel-" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* f : {"Alpha", "beta", ".secret", "locked"})
            fs::create_directories(root_ / f);
        for (const char* f : {"a.png", "C.TXT", ".hidden.txt", "beta/inner.txt"})
            std::ofstream(root_ / f) << "";
        std::ofstream(root_ / "b.txt") << "abc";
        root_ = fs::canonical(root_);
        ::chmod((root_ / "locked").c_str(), 0);
        CFileDialogModel::RecentFolders().clear();
    }
    void TearDown() override
    {
        ::chmod((root_ / "locked").c_str(), 0700);
        fs::remove_all(root_);
    }
    static std::vector<std::string> Names(const std::vector<CFileDialogModel::SEntry>& entries)
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }
    CFileDialogModel Dialog(CFileDialogModel::EKind kind, const char* name = nullptr, int32_t filter = 1)
    {
        static const char kFilters[] = "Texts\0*.txt\0Pictures\0*.png;*.jpg\0All\0*\0";
        return CFileDialogModel(kind, kFilters, filter, root_.string(), name);
    }
    void TypeLine(CFileDialogModel& d, const std::string& text)
    {
        d.Type(text);
        d.Return();
    }

    fs::path root_;
};

} // namespace

TEST_F(FileDialogModelTest, ListsFoldersAndFilteredFilesSortedWithoutHiddenOnes)
{
    auto d = Dialog(CFileDialogModel::EKind::Open);
    EXPECT_EQ(d.Folder(), root_.string());
    EXPECT_EQ(Names(d.Folders()), (std::vector<std::string>{"Alpha", "beta", "locked"}));
    EXPECT_EQ(Names(d.Files()), (std::vector<std::string>{"b.txt", "C.TXT"})) << "patterns ignore case";
    EXPECT_EQ(d.Files()[0].size, 3u);
    EXPECT_GT(d.Files()[0].modified, 0);
    d.SetFilter(2);
    EXPECT_EQ(Names(d.Files()), (std::vector<std::string>{"a.png"}));
    EXPECT_EQ(d.FilterIndex(), 2);
    d.SetFilter(3);
    d.SetShowHidden(true);
    EXPECT_EQ(Names(d.Files()), (std::vector<std::string>{".hidden.txt", "a.png", "b.txt", "C.TXT"}));
    EXPECT_EQ(Names(d.Folders()), (std::vector<std::string>{".secret", "Alpha", "beta", "locked"}));
    EXPECT_TRUE(d.Message().empty());

    // No filter list at all: every file.
    CFileDialogModel plain(CFileDialogModel::EKind::Open, nullptr, 0, root_.string(), nullptr);
    EXPECT_EQ(plain.Files().size(), 3u);
    EXPECT_EQ(plain.Filters().size(), 1u);
}

TEST_F(FileDialogModelTest, AFolderThatCannotBeReadShowsTheErrorLine)
{
    auto d = Dialog(CFileDialogModel::EKind::Open);
    // Unreadable for anyone but the superuser; gone for everyone.
    fs::remove(root_ / "locked");
    d.Activate(EList::Folders, 2); // "locked"
    EXPECT_EQ(d.Folder(), (root_ / "locked").string());
    EXPECT_TRUE(d.Files().empty());
    EXPECT_NE(d.Message().find("cannot be read"), std::string::npos) << d.Message();
    d.Backspace();
    EXPECT_EQ(d.Folder(), root_.string()) << "Backspace goes to the parent";
    EXPECT_TRUE(d.Message().empty());
}

TEST_F(FileDialogModelTest, KeysMoveTypeJumpAndEnterFolders)
{
    auto d = Dialog(CFileDialogModel::EKind::Open);
    d.Down();
    EXPECT_EQ(d.Selected(EList::Files), 0);
    EXPECT_EQ(d.Field(), "b.txt") << "a selected file fills the field";
    d.Down();
    d.Down();
    EXPECT_EQ(d.Selected(EList::Files), 1) << "the last stays selected";
    d.Up();
    EXPECT_EQ(d.Selected(EList::Files), 0);
    d.SwitchList();
    EXPECT_EQ(d.Focus(), EList::Folders);
    EXPECT_EQ(d.Selected(EList::Folders), 0);

    // Typing: the field takes the text and the lists jump to the first name it begins.
    while (!d.Field().empty())
        d.Backspace();
    d.Type("B");
    EXPECT_EQ(d.Focus(), EList::Folders);
    EXPECT_EQ(d.Selected(EList::Folders), 1) << "\"beta\"";
    d.Type(".");
    EXPECT_EQ(d.Focus(), EList::Files);
    EXPECT_EQ(d.Selected(EList::Files), 0) << "\"b.txt\"";
    // Return on a typed folder name enters it.
    while (!d.Field().empty())
        d.Backspace();
    TypeLine(d, "beta");
    EXPECT_EQ(d.Folder(), (root_ / "beta").string());
    EXPECT_EQ(Names(d.Files()), (std::vector<std::string>{"inner.txt"}));
    d.Backspace();
    EXPECT_EQ(d.Folder(), root_.string());
    EXPECT_EQ(d.Focus(), EList::Folders);
    EXPECT_EQ(d.Selected(EList::Folders), 1) << "the folder left is selected";
    d.Escape();
    EXPECT_EQ(d.Outcome(), EOutcome::Cancelled);
}

// Control+A selects the whole name: typing replaces it, Backspace takes all of it and stays in
// the folder; an empty field has nothing to select, and any change of the field ends the
// selection.
TEST_F(FileDialogModelTest, ASelectedNameIsReplacedOrErasedAsAWhole)
{
    auto d = Dialog(CFileDialogModel::EKind::Open);
    d.Down();
    ASSERT_EQ(d.Field(), "b.txt");
    d.SelectField();
    EXPECT_TRUE(d.FieldSelected());
    d.Type("be");
    EXPECT_EQ(d.Field(), "be");
    EXPECT_FALSE(d.FieldSelected());
    d.SelectField();
    d.Backspace();
    EXPECT_EQ(d.Field(), "");
    EXPECT_EQ(d.Folder(), root_.string()) << "the name went, not the folder";
    d.SelectField();
    EXPECT_FALSE(d.FieldSelected()) << "nothing to select";
    d.Down();
    d.SelectField();
    d.Down();
    EXPECT_FALSE(d.FieldSelected()) << "the next entry's name is not selected";
}

TEST_F(FileDialogModelTest, OpenTakesTypedPathsFromTheFolderShownOrWhole)
{
    struct {
        const char* typed;
        bool chosen;
        fs::path result; // relative to the root
    } const cases[] = {
        {"b.txt", true, "b.txt"},
        {"beta/inner.txt", true, "beta/inner.txt"},
        {"beta/../b.txt", true, "b.txt"},
        {"./C.TXT", true, "C.TXT"},
        {"missing.txt", false, ""},
        {"b.txt/", false, ""},
    };
    for (const auto& c : cases) {
        auto d = Dialog(CFileDialogModel::EKind::Open);
        TypeLine(d, c.typed);
        EXPECT_EQ(d.Outcome() == EOutcome::Chosen, c.chosen) << c.typed;
        if (c.chosen)
            EXPECT_EQ(d.Result(), (root_ / c.result).string()) << c.typed;
        else
            EXPECT_NE(d.Message().find("no file"), std::string::npos) << c.typed;
    }
    // A whole path, pasted with its line end, from another folder.
    auto d = Dialog(CFileDialogModel::EKind::Open);
    d.Activate(EList::Folders, 0);
    TypeLine(d, (root_ / "b.txt").string() + "\n");
    ASSERT_EQ(d.Outcome(), EOutcome::Chosen);
    EXPECT_EQ(d.Result(), (root_ / "b.txt").string());
    EXPECT_EQ(CFileDialogModel::RecentFolders().front(), root_.string()) << "its folder becomes recent";
}

TEST_F(FileDialogModelTest, SavesLandOnlyInTheFolderShownAndReplaceAfterASecondReturn)
{
    // A new name in the folder shown is chosen at once.
    auto d = Dialog(CFileDialogModel::EKind::Save, "new.txt");
    EXPECT_EQ(d.Field(), "new.txt");
    d.Return();
    ASSERT_EQ(d.Outcome(), EOutcome::Chosen);
    EXPECT_EQ(d.Result(), (root_ / "new.txt").string());

    // A caller's name keeps only its last part.
    auto named = Dialog(CFileDialogModel::EKind::Save, "../../etc/passwd");
    EXPECT_EQ(named.Field(), "passwd");

    // A name with a folder part moves the dialog there first; a second Return saves there.
    auto moved = Dialog(CFileDialogModel::EKind::Save);
    TypeLine(moved, "beta/../Alpha/x.txt");
    EXPECT_EQ(moved.Outcome(), EOutcome::Running);
    EXPECT_EQ(moved.Folder(), (root_ / "Alpha").string());
    EXPECT_EQ(moved.Field(), "x.txt");
    moved.Return();
    ASSERT_EQ(moved.Outcome(), EOutcome::Chosen);
    EXPECT_EQ(moved.Result(), (root_ / "Alpha" / "x.txt").string());

    // Upward too: the folder above is shown before anything is saved in it.
    auto up = Dialog(CFileDialogModel::EKind::Save);
    up.Activate(EList::Folders, 0);
    TypeLine(up, "../up.txt");
    EXPECT_EQ(up.Outcome(), EOutcome::Running);
    EXPECT_EQ(up.Folder(), root_.string());

    // An existing file: asked first; Escape keeps it; editing the name drops the question.
    auto replace = Dialog(CFileDialogModel::EKind::Save, "b.txt");
    replace.Return();
    EXPECT_EQ(replace.Outcome(), EOutcome::Running);
    EXPECT_NE(replace.Message().find("Replace"), std::string::npos);
    replace.Escape();
    EXPECT_EQ(replace.Outcome(), EOutcome::Running) << "Escape answers the question, not the dialog";
    replace.Return();
    replace.Type("x");
    replace.Backspace();
    replace.Return();
    EXPECT_EQ(replace.Outcome(), EOutcome::Running) << "an edited name is asked again";
    replace.Return();
    ASSERT_EQ(replace.Outcome(), EOutcome::Chosen);
    EXPECT_EQ(replace.Result(), (root_ / "b.txt").string());

    // Names that are no file name.
    for (const char* bad : {"..", ".", "nowhere/x.txt", "b.txt/"}) {
        auto b = Dialog(CFileDialogModel::EKind::Save);
        TypeLine(b, bad);
        EXPECT_EQ(b.Outcome(), EOutcome::Running) << bad;
    }
}

TEST_F(FileDialogModelTest, AFolderChoiceOpensTypedFoldersAndReturnTakesTheFolderShown)
{
    auto d = Dialog(CFileDialogModel::EKind::Folder);
    TypeLine(d, "b.txt");
    EXPECT_EQ(d.Outcome(), EOutcome::Running) << "a file is no folder";
    EXPECT_NE(d.Message().find("no folder"), std::string::npos);
    while (!d.Field().empty())
        d.Backspace();
    TypeLine(d, "beta");
    EXPECT_EQ(d.Outcome(), EOutcome::Running) << "a typed folder opens";
    EXPECT_EQ(d.Folder(), (root_ / "beta").string());
    d.Return();
    ASSERT_EQ(d.Outcome(), EOutcome::Chosen);
    EXPECT_EQ(d.Result(), (root_ / "beta").string());
    EXPECT_EQ(CFileDialogModel::RecentFolders().front(), (root_ / "beta").string());
}

// A save's name follows the type chosen: an extension of a listed type is replaced, a bare
// name takes the new one, other names and the open dialog's field stay as typed.
TEST_F(FileDialogModelTest, ASavesNameTakesTheExtensionOfTheTypeChosen)
{
    static const char kTypes[] = "COLLADA export (*.dae)\0*.dae\0FBX export (*.fbx)\0*.fbx\0All\0*\0";
    const struct {
        CFileDialogModel::EKind kind;
        const char* name;
        int32_t filter;
        const char* field;
    } cases[] = {
        {CFileDialogModel::EKind::Save, "scene.dae", 2, "scene.fbx"},
        {CFileDialogModel::EKind::Save, "Scene.DAE", 2, "Scene.fbx"},
        {CFileDialogModel::EKind::Save, "scene", 2, "scene.fbx"},
        {CFileDialogModel::EKind::Save, "my.scene", 2, "my.scene"},
        {CFileDialogModel::EKind::Save, "scene.dae", 3, "scene.dae"},
        {CFileDialogModel::EKind::Open, "scene.dae", 2, "scene.dae"},
    };
    for (const auto& c : cases) {
        CFileDialogModel d(c.kind, kTypes, 1, root_.string(), c.name);
        d.SetFilter(c.filter);
        EXPECT_EQ(d.Field(), c.field) << c.name << " -> filter " << c.filter;
    }
    // Back and forth, then Return: the file chosen has the last type's extension.
    CFileDialogModel d(CFileDialogModel::EKind::Save, kTypes, 1, root_.string(), "scene.dae");
    d.SetFilter(2);
    d.SetFilter(1);
    d.SetFilter(2);
    d.Return();
    ASSERT_EQ(d.Outcome(), EOutcome::Chosen);
    EXPECT_EQ(d.Result(), (root_ / "scene.fbx").string());
}
