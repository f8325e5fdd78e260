// Reads every non-test source under quarn/ and checks its includes against the floors of
// quarn/Floors.txt: a folder includes only from its own floor or lower ones, and two folders of
// one floor never include each other both ways. A failure names the file and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SFloorsTable {
    std::map<std::string, int> floorOfFolder;  // "scene" -> 2, "terrainui" -> 6
    std::string error;                         // empty when the table read cleanly
};

// One line per floor: "<floor> <library> <folder>...", '#' starts a comment line.
SFloorsTable ReadFloorsTable(std::istream& in)
{
    SFloorsTable table;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int floor = 0;
        std::string library, folder;
        if (!(fields >> floor >> library) || floor <= 0) {
            table.error = "Floors.txt:" + std::to_string(lineNumber) + ": expected '<floor> <library> <folder>...'";
            return table;
        }
        while (fields >> folder) {
            if (!table.floorOfFolder.emplace(folder, floor).second) {
                table.error = "Floors.txt:" + std::to_string(lineNumber) + ": folder " + folder + " named twice";
                return table;
            }
        }
    }
    if (table.floorOfFolder.empty())
        table.error = "Floors.txt names no folders";
    return table;
}

struct SQuarnInclude {
    std::string file;    // "scene/3dObject.cpp"
    int line = 0;
    std::string folder;  // the including file's folder: "scene"
    std::string target;  // the included header's folder: "render"
    std::string header;  // "quarn/render/Ray.h"
};

// The folder of a path relative to quarn/: everything before the last '/'.
std::string FolderOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// The `#include "quarn/..."` lines of one source text.
std::vector<SQuarnInclude> QuarnIncludesOf(const std::string& relative, std::istream& text)
{
    std::vector<SQuarnInclude> found;
    std::string line;
    int lineNumber = 0;
    static const std::string kDirective = "#include \"quarn/";
    while (std::getline(text, line)) {
        ++lineNumber;
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, kDirective.size(), kDirective) != 0)
            continue;
        const size_t start = at + kDirective.size() - std::string("quarn/").size();
        const size_t end = line.find('"', start);
        if (end == std::string::npos)
            continue;
        const std::string header = line.substr(start, end - start);
        found.push_back({relative, lineNumber, FolderOf(relative), FolderOf(header.substr(6)), header});
    }
    return found;
}

// Every breach of the floors among the includes, one line each.
std::vector<std::string> FloorBreaches(const SFloorsTable& table, const std::vector<SQuarnInclude>& includes)
{
    std::vector<std::string> breaches;
    std::map<std::pair<std::string, std::string>, std::vector<const SQuarnInclude*>> sameFloor;
    std::set<std::string> reportedFolders;
    for (const SQuarnInclude& inc : includes) {
        if (inc.folder == inc.target)
            continue;
        const auto own = table.floorOfFolder.find(inc.folder);
        const auto other = table.floorOfFolder.find(inc.target);
        if (own == table.floorOfFolder.end()) {
            if (reportedFolders.insert(inc.folder).second)
                breaches.push_back("quarn/" + inc.file + ": folder " + inc.folder + " has no floor in Floors.txt");
            continue;
        }
        if (other == table.floorOfFolder.end()) {
            breaches.push_back("quarn/" + inc.file + ":" + std::to_string(inc.line) + ": " + inc.header +
                               " is in a folder with no floor in Floors.txt");
            continue;
        }
        if (other->second > own->second) {
            breaches.push_back("quarn/" + inc.file + ":" + std::to_string(inc.line) + ": includes " + inc.header +
                               ", up from floor " + std::to_string(own->second) + " (" + inc.folder + ") to floor " +
                               std::to_string(other->second) + " (" + inc.target + ")");
        } else if (other->second == own->second) {
            sameFloor[{inc.folder, inc.target}].push_back(&inc);
        }
    }
    for (const auto& [folders, these] : sameFloor) {
        const auto back = sameFloor.find({folders.second, folders.first});
        if (back == sameFloor.end() || folders.first > folders.second)
            continue;
        const auto& those = back->second;
        std::string text = folders.first + " and " + folders.second + " include each other on one floor:";
        for (const auto* list : {&these, &those})
            for (const SQuarnInclude* inc : *list)
                text += "\n  quarn/" + inc->file + ":" + std::to_string(inc->line) + ": includes " + inc->header;
        breaches.push_back(text);
    }
    return breaches;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

std::vector<std::string> FloorsBreachesOfText(const char* floors, const std::vector<std::pair<std::string, std::string>>& files)
{
    std::istringstream tableText(floors);
    const SFloorsTable table = ReadFloorsTable(tableText);
    std::vector<SQuarnInclude> includes;
    for (const auto& [name, text] : files) {
        std::istringstream in(text);
        for (SQuarnInclude& inc : QuarnIncludesOf(name, in))
            includes.push_back(std::move(inc));
    }
    return FloorBreaches(table, includes);
}

constexpr const char* kFloorsTestTable =
    "# floor library folders\n"
    "1 low math anim\n"
    "2 mid scene\n"
    "3 top shell edit\n";

TEST(FloorsCheck, IncludesFromOwnAndLowerFloorsPass)
{
    EXPECT_TRUE(FloorsBreachesOfText(kFloorsTestTable, {
                                                           {"scene/A.cpp", "#include \"quarn/scene/A.h\"\n#include \"quarn/math/V.h\"\n"},
                                                           {"anim/T.cpp", "#include \"quarn/math/V.h\"\n"},
                                                           {"shell/W.cpp", "  #include \"quarn/edit/U.h\"\n"},
                                                       })
                    .empty());
}

TEST(FloorsCheck, AnUpwardIncludeIsNamedWithFileAndLine)
{
    const auto breaches = FloorsBreachesOfText(kFloorsTestTable, {{"scene/A.cpp", "// a\n#include \"quarn/edit/U.h\"\n"}});
    ASSERT_EQ(breaches.size(), 1u);
    EXPECT_EQ(breaches[0], "quarn/scene/A.cpp:2: includes quarn/edit/U.h, up from floor 2 (scene) to floor 3 (edit)");
}

TEST(FloorsCheck, TwoFoldersOfOneFloorIncludingEachOtherFail)
{
    const auto breaches = FloorsBreachesOfText(kFloorsTestTable, {
                                                                     {"shell/W.cpp", "#include \"quarn/edit/U.h\"\n"},
                                                                     {"edit/U.cpp", "\n\n#include \"quarn/shell/W.h\"\n"},
                                                                 });
    ASSERT_EQ(breaches.size(), 1u);
    EXPECT_NE(breaches[0].find("quarn/shell/W.cpp:1: includes quarn/edit/U.h"), std::string::npos) << breaches[0];
    EXPECT_NE(breaches[0].find("quarn/edit/U.cpp:3: includes quarn/shell/W.h"), std::string::npos) << breaches[0];
}

TEST(FloorsCheck, FoldersMissingFromTheTableFail)
{
    const auto breaches = FloorsBreachesOfText(kFloorsTestTable, {
                                                                     {"newroom/N.cpp", "#include \"quarn/math/V.h\"\n"},
                                                                     {"scene/A.cpp", "#include \"quarn/other/X.h\"\n"},
                                                                 });
    ASSERT_EQ(breaches.size(), 2u);
    EXPECT_EQ(breaches[0], "quarn/newroom/N.cpp: folder newroom has no floor in Floors.txt");
    EXPECT_EQ(breaches[1], "quarn/scene/A.cpp:1: quarn/other/X.h is in a folder with no floor in Floors.txt");
}

// The tree itself: every .h and .cpp under quarn/ outside the tests folders.
TEST(FloorsOfTheTree, NoIncludeGoesUpOrAcrossAFloorBothWays)
{
    const fs::path quarn = fs::path(QUARN_SOURCE_DIR) / "quarn";
    std::ifstream tableFile(quarn / "Floors.txt");
    ASSERT_TRUE(tableFile) << "cannot read " << (quarn / "Floors.txt");
    const SFloorsTable table = ReadFloorsTable(tableFile);
    ASSERT_TRUE(table.error.empty()) << table.error;

    std::vector<SQuarnInclude> includes;
    size_t filesRead = 0;
    for (auto it = fs::recursive_directory_iterator(quarn); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "tests") {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string relative = fs::relative(it->path(), quarn).generic_string();
        if (relative.find('/') == std::string::npos)
            continue;
        std::ifstream in(it->path());
        ASSERT_TRUE(in) << "cannot read " << it->path();
        for (SQuarnInclude& inc : QuarnIncludesOf(relative, in))
            includes.push_back(std::move(inc));
        ++filesRead;
    }
    EXPECT_GT(filesRead, 100u) << "the sources were not found under " << quarn;
    const auto breaches = FloorBreaches(table, includes);
    EXPECT_TRUE(breaches.empty()) << breaches.size() << " includes break the floors:\n" << JoinLines(breaches);
}

}  // namespace
