#include "plugins/common/MissingFileLocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/common/tests/PlugInTestSupport.h"

namespace {

// Files of a tree below a temporary folder.
struct LocatorTree {
    std::string Add(const std::string& name) const { return folder.Write(name, "x"); }
    PlugInTestFolder folder;
    const std::string& root = folder.Path();
};

// The dialogs as a test drives them: what the user was told, what was asked, what to answer.
struct LocatorUser {
    static LocatorUser*& Current()
    {
        static LocatorUser* current = nullptr;
        return current;
    }
    std::vector<std::string> told, titles, defaults;
    std::string answer; // empty: cancel
    SLocatorDialogs dialogs;

    LocatorUser()
    {
        Current() = this;
        dialogs.notify = [](const char* text) { Current()->told.push_back(text); };
        dialogs.getFile = [](char* path, size_t size, const char*, const char* title, const char* defaultName) {
            LocatorUser& u = *Current();
            u.titles.push_back(title ? title : "");
            u.defaults.push_back(defaultName ? defaultName : "");
            if (u.answer.empty())
                return int32_t(24);
            std::snprintf(path, size, "%s", u.answer.c_str());
            return int32_t(0);
        };
        SetLocatorDialogs(&dialogs);
    }
    ~LocatorUser()
    {
        SetLocatorDialogs(nullptr);
        Current() = nullptr;
    }
};

constexpr char kLocatorFilter[] = "Lightwave Files (*.lwo)\0*.lwo\0All Files (*.*)\0*.*\0";

TEST(MissingFileLocator, SearchesTheReferencingFoldersAncestorsThenTheRoot)
{
    // Each case: the files present, the referenced name, what is found (relative to the tree).
    const struct {
        std::vector<std::string> files;
        const char* name;
        const char* found;
    } cases[] = {
        {{"models/car/car.mtl"}, "D:\\work\\car.mtl", "models/car/car.mtl"},
        {{"models/car/work/car.mtl", "models/work/car.mtl"}, "D:\\work\\car.mtl", "models/car/work/car.mtl"},
        {{"models/work/car.mtl"}, "D:\\work\\car.mtl", "models/work/car.mtl"},
        {{"work/car.mtl"}, "D:\\work\\car.mtl", "work/car.mtl"},
        {{"models/Objects/x.lwo"}, "Objects\\x.lwo", "models/Objects/x.lwo"},
        {{"models/car/CAR.MTL"}, "car.mtl", "models/car/CAR.MTL"}, // letter case differs
        {{"models/car/car.mtl"}, "models:car:car.mtl", "models/car/car.mtl"},
        {{"elsewhere/car.mtl"}, "car.mtl", ""},
    };
    for (const auto& c : cases) {
        LocatorTree tree;
        for (const auto& f : c.files)
            tree.Add(f);
        MissingFileLocator locator(false, kLocatorFilter);
        const std::string found =
            locator.LocateMissingFile(ConvertColonPath(c.name), tree.root + "/models/car/model.obj", false, false);
        EXPECT_EQ(found, c.found[0] ? tree.root + "/" + c.found : "") << c.name;
    }
    // A name of this system's tree is tried as it stands.
    LocatorTree tree;
    const std::string absolute = tree.Add("abs/a.lwo");
    MissingFileLocator locator(false, nullptr);
    EXPECT_EQ(locator.LocateMissingFile(absolute, "/nowhere/scene.lws", false, false), absolute);
    // A folder of the wanted name is not a file.
    std::filesystem::create_directories(tree.root + "/dir/b.lwo");
    EXPECT_EQ(locator.LocateMissingFile("b.lwo", tree.root + "/dir/scene.lws", false, false), "");
}

TEST(MissingFileLocator, ColonPaths)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Disk:Objects:x.lwo", "Disk\\Objects\\x.lwo"}, {"C:x.lwo", "C:x.lwo"}, {"x.lwo", "x.lwo"},
                 {"::", "\\\\"}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvertColonPath(c.in), c.out);
    const SLocatorPathParts parts = SplitLocatorPath("C:\\models\\car.v2\\car.mtl");
    EXPECT_EQ(parts.drive, "C:");
    EXPECT_EQ(parts.folder, "\\models\\car.v2\\");
    EXPECT_EQ(parts.name, "car");
    EXPECT_EQ(parts.extension, ".mtl");
}

TEST(MissingFileLocator, AsksLastAndRemembersTheFolderThePersonPicked)
{
    LocatorTree tree;
    const std::string picked = tree.Add("stock/a.lwo");
    const std::string next = tree.Add("stock/b.lwo");
    LocatorUser user;
    user.answer = picked;
    MissingFileLocator locator(true, kLocatorFilter);
    locator.SetPrompt("Warning: Cannot find %s!  Please find this file...");
    const std::string scene = tree.root + "/scenes/a/scene.lws";
    EXPECT_EQ(locator.LocateMissingFile("Objects\\a.lwo", scene, true, true), picked);
    EXPECT_EQ(user.told, (std::vector<std::string>{"Warning: Cannot find a.lwo!  Please find this file..."}));
    EXPECT_EQ(user.titles, (std::vector<std::string>{"Find a.lwo"}));
    // The next object is found in the folder of the first without asking.
    EXPECT_EQ(locator.LocateMissingFile("Objects\\b.lwo", scene, true, true), next);
    EXPECT_EQ(user.titles.size(), 1u);
    // Cancelled, with show cleared: only the dialog comes, and nothing is found.
    user.answer.clear();
    EXPECT_EQ(locator.LocateMissingFile("c.lwo", scene, true, false), "");
    EXPECT_EQ(user.told.size(), 1u);
    EXPECT_EQ(user.titles.size(), 2u);
    // Without a filter the dialog gets the file name as its default name and no title.
    MissingFileLocator plain(false, nullptr);
    EXPECT_EQ(plain.LocateMissingFile("d.lwo", scene, true, false), "");
    EXPECT_EQ(user.defaults.back(), "d.lwo");
    EXPECT_EQ(user.titles.back(), "");
    // A name of printf directives only fills the prompt's "%s".
    plain.SetPrompt("Cannot find %s");
    EXPECT_EQ(plain.LocateMissingFile("%s%n%x.lwo", scene, true, true), "");
    EXPECT_EQ(user.told.back(), "Cannot find %s%n%x.lwo");
}

} // namespace
