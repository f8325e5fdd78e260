// Reads every non-test source under quarn/ and checks its includes against the floors of
// quarn/Floors.txt: a folder includes only from its own floor or lower ones and, within a floor,
// only from folders listed before it; and no top folders of quarn/ include each other in a circle
// (strongly connected folders, however many). A failure names the file and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Parses a table of folder floors and the include lines of source texts, then reports every
// include that breaks the order. ReadFloorsTable and QuarnIncludesOf turn text into plain records;
// FloorBreaches judges each include by itself, while IncludeCircles merges sub-folders into their
// top folders and looks for loops among them. The FloorsCheck tests feed both with small in-memory
// texts, and the FloorsOfTheTree tests run them on the real sources. Read failures travel as text
// in an error field, which must be checked before the results mean anything.
struct SFloorsTable {
    std::map<std::string, int> floorOfFolder;  // "scene" -> 2, "terrainui" -> 6
    std::map<std::string, int> placeOfFolder;  // the folder's place on its floor's line, lowest 0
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
        // A comment needs its '#' in the first column. A line holding only blanks is not empty and
        // is refused by the parse below.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int floor = 0;
        std::string library, folder;
        // Floors count from 1. A line with a floor and a library but no folders is accepted.
        if (!(fields >> floor >> library) || floor <= 0) {
            table.error = "Floors.txt:" + std::to_string(lineNumber) + ": expected '<floor> <library> <folder>...'";
            return table;
        }
        // The place restarts at 0 on each line, so places can be compared only between folders of
        // the same line.
        for (int place = 0; fields >> folder; ++place) {
            table.placeOfFolder[folder] = place;
            // emplace does not overwrite and reports whether the key was new, so a folder may
            // appear once in the whole table, not just once per floor.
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

// One include line, with both folders kept in full, sub-folders included ("shell/app"). A path
// with no folder below quarn/ gives an empty folder name.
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
    // "shell/app/A.h" gives "shell/app"; a bare "A.h" gives the empty string.
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// The `#include "quarn/..."` lines of one source text.
std::vector<SQuarnInclude> QuarnIncludesOf(const std::string& relative, std::istream& text)
{
    std::vector<SQuarnInclude> found;
    std::string line;
    int lineNumber = 0;
    // Matched letter for letter, with one space and a quote, so the angle-bracket form or "#
    // include" is not picked up.
    static const std::string kDirective = "#include \"quarn/";
    while (std::getline(text, line)) {
        ++lineNumber;
        // Only blanks may stand before the directive. A line that starts with // is thereby
        // skipped, but the text is not preprocessed: an include inside an #if block counts
        // whatever its condition.
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, kDirective.size(), kDirective) != 0)
            continue;
        // Steps back over "quarn/" so that the header keeps that prefix for the messages: the
        // directive is 16 characters long, so the header starts 10 after the '#'.
        const size_t start = at + kDirective.size() - std::string("quarn/").size();
        const size_t end = line.find('"', start);
        if (end == std::string::npos)
            continue;
        const std::string header = line.substr(start, end - start);
        // The 6 is the length of "quarn/", which the match above guarantees is there:
        // "quarn/render/Ray.h" becomes "render/Ray.h" and then "render".
        found.push_back({relative, lineNumber, FolderOf(relative), FolderOf(header.substr(6)), header});
    }
    return found;
}

// The top folder of a folder: "shell/app" -> "shell".
std::string TopFolderOf(const std::string& folder) { return folder.substr(0, folder.find('/')); }

// Every breach of the floors among the includes, one line each: an include that goes up a floor,
// or on its own floor to a folder listed after the including one.
std::vector<std::string> FloorBreaches(const SFloorsTable& table, const std::vector<SQuarnInclude>& includes)
{
    std::vector<std::string> breaches;
    // Including folders already reported as having no floor: each is named once, not once for
    // every include in it.
    std::set<std::string> reportedFolders;
    for (const SQuarnInclude& inc : includes) {
        // Includes within one folder always pass, and this comes before the look-up, so a folder
        // without a floor is reported only when it includes from another folder.
        if (inc.folder == inc.target)
            continue;
        // The look-up is by the full folder name, so "shell/app" needs an entry of its own; one
        // for "shell" does not cover it.
        const auto own = table.floorOfFolder.find(inc.folder);
        const auto other = table.floorOfFolder.find(inc.target);
        if (own == table.floorOfFolder.end()) {
            if (reportedFolders.insert(inc.folder).second)
                breaches.push_back("quarn/" + inc.file + ": folder " + inc.folder + " has no floor in Floors.txt");
            continue;
        }
        if (other == table.floorOfFolder.end()) {
            // Unlike a missing including folder, a missing target is reported at every include,
            // with its line.
            breaches.push_back("quarn/" + inc.file + ":" + std::to_string(inc.line) + ": " + inc.header +
                               " is in a folder with no floor in Floors.txt");
            continue;
        }
        const std::string where = "quarn/" + inc.file + ":" + std::to_string(inc.line) + ": includes " + inc.header;
        // Any higher floor is a breach, whatever the places on the lines.
        if (other->second > own->second) {
            breaches.push_back(where + ", up from floor " + std::to_string(own->second) + " (" + inc.folder +
                               ") to floor " + std::to_string(other->second) + " (" + inc.target + ")");
        } else if (other->second == own->second &&
                   table.placeOfFolder.at(inc.target) > table.placeOfFolder.at(inc.folder)) {
            // With "1 low math anim", math has place 0 and anim place 1: anim may include math,
            // but math including anim ends here. The at() look-ups above cannot throw, because
            // ReadFloorsTable fills both maps for every folder.
            breaches.push_back(where + ", on floor " + std::to_string(own->second) + " from " + inc.folder + " to " +
                               inc.target + ", listed after it");
        }
    }
    return breaches;
}

// The circles among the top folders: each set of two or more top folders that reach one another
// through includes (a strongly connected component), as the sorted folder names joined by " ".
std::map<std::string, std::string> IncludeCircles(const std::vector<SQuarnInclude>& includes)
{
    // Keeps the first include found for each pair, as a pointer into the caller's list. The
    // pointers do not outlive this call, since the result holds only strings.
    std::map<std::string, std::map<std::string, const SQuarnInclude*>> edges;  // from -> to -> an include
    for (const SQuarnInclude& inc : includes) {
        const std::string from = TopFolderOf(inc.folder), to = TopFolderOf(inc.target);
        // Makes an entry for the target even when it includes nothing itself, so that every folder
        // is a key of the map before the walk starts.
        edges[to];
        if (from != to)
            edges[from].emplace(to, &inc);
    }
    // Tarjan's algorithm over the top folders.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    // The same folders as the stack, kept as a set for quick membership tests; the two must change
    // together.
    std::set<std::string> onStack;
    std::vector<std::vector<std::string>> components;
    // Held in a std::function so that it can call itself. The parameter refers to a key of edges,
    // which stays in place because a std::map does not move its nodes.
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        // The right side is evaluated before index[v] adds its key, an order C++17 guarantees, so
        // folders are numbered 0, 1, 2 as they are reached.
        index[v] = low[v] = static_cast<int>(index.size());
        stack.push_back(v);
        onStack.insert(v);
        for (const auto& [w, inc] : edges[v]) {
            if (!index.count(w)) {
                visit(w);
                // Whatever the newly visited folder can reach back to, this one can reach as well.
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w)) {
                // Only folders still on the stack count. One already taken off belongs to a
                // finished component and cannot lead back here.
                low[v] = std::min(low[v], index[w]);
            }
        }
        // A lower value means this folder reaches an earlier one, so it stays on the stack for
        // that folder to collect.
        if (low[v] != index[v])
            return;
        std::vector<std::string> component;
        std::string w;
        do {
            // Everything above v on the stack is in its component; the loop takes folders off
            // until v itself has come off.
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        } while (w != v);
        // A folder alone is no circle, and includes within one top folder never became edges.
        if (component.size() > 1)
            components.push_back(std::move(component));
    };
    // One start may not reach every folder, so the walk begins again from each one not yet
    // numbered.
    for (const auto& [v, out] : edges)
        if (!index.count(v))
            visit(v);
    std::map<std::string, std::string> circles;  // "files shell" -> the includes that close it
    for (std::vector<std::string>& component : components) {
        // Sorting makes the key independent of the order of the walk, so it can be compared as
        // "files shell".
        std::sort(component.begin(), component.end());
        const std::set<std::string> members(component.begin(), component.end());
        std::string key, detail;
        for (const std::string& from : component) {
            key += (key.empty() ? "" : " ") + from;
            // Lists one include for each pair inside the circle. Includes that leave it are passed
            // over, since removing them would not break it.
            for (const auto& [to, inc] : edges[from])
                if (members.count(to))
                    detail += "\n  " + from + " -> " + to + ": quarn/" + inc->file + ":" + std::to_string(inc->line) +
                              ": includes " + inc->header;
        }
        // Cannot overwrite another circle, since each folder belongs to exactly one component.
        circles[key] = detail;
    }
    return circles;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// Pairs of a path relative to quarn/ and the file's text, read in the order given.
std::vector<SQuarnInclude> IncludesOfTexts(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<SQuarnInclude> includes;
    for (const auto& [name, text] : files) {
        std::istringstream in(text);
        // The loop keeps the returned vector alive while it runs, so its elements can be moved
        // out.
        for (SQuarnInclude& inc : QuarnIncludesOf(name, in))
            includes.push_back(std::move(inc));
    }
    return includes;
}

// Breaches come back in the order of the files and their lines, which the tests rely on when they
// index the result.
std::vector<std::string> FloorsBreachesOfText(const char* floors, const std::vector<std::pair<std::string, std::string>>& files)
{
    std::istringstream tableText(floors);
    const SFloorsTable table = ReadFloorsTable(tableText);
    return FloorBreaches(table, IncludesOfTexts(files));
}

// Places by line: math 0 and anim 1 on floor 1, scene 0 on floor 2, edit 0 and shell 1 on floor 3.
constexpr const char* kFloorsTestTable =
    "# floor library folders\n"
    "1 low math anim\n"
    "2 mid scene\n"
    "3 top edit shell\n";

TEST(FloorsCheck, IncludesFromOwnAndLowerFloorsPass)
{
    // Covers the allowed kinds: the same folder, a lower floor, and an earlier folder on the same
    // floor (anim to math, shell to edit). The indented line is still read as an include.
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

TEST(FloorsCheck, AnIncludeOfAFolderListedLaterOnTheSameFloorFails)
{
    // The first file goes from shell back to edit and passes, so only the other two are reported.
    const auto breaches = FloorsBreachesOfText(kFloorsTestTable, {
                                                                     {"shell/W.cpp", "#include \"quarn/edit/U.h\"\n"},
                                                                     {"edit/U.cpp", "\n\n#include \"quarn/shell/W.h\"\n"},
                                                                     {"math/V.cpp", "#include \"quarn/anim/K.h\"\n"},
                                                                 });
    ASSERT_EQ(breaches.size(), 2u);
    EXPECT_EQ(breaches[0], "quarn/edit/U.cpp:3: includes quarn/shell/W.h, on floor 3 from edit to shell, listed after it");
    EXPECT_EQ(breaches[1], "quarn/math/V.cpp:1: includes quarn/anim/K.h, on floor 1 from math to anim, listed after it");
}

// The three-folder circle that a check of pairs let through, once as sub-folders of two top
// folders (a circle files <-> shell) and once as three top folders.
TEST(FloorsCheck, ACircleOfIncludesIsFoundWhateverItsLength)
{
    // Going by top folders, files reaches shell and shell reaches files. The include from
    // shell/app to shell/palettes stays inside shell and adds no edge, and scene to math leads
    // nowhere back.
    const auto viaSubFolders = IncludeCircles(IncludesOfTexts({
        {"files/plugins/P.cpp", "#include \"quarn/shell/app/A.h\"\n"},
        {"shell/app/A.cpp", "#include \"quarn/shell/palettes/M.h\"\n"},
        {"shell/palettes/M.cpp", "\n#include \"quarn/files/plugins/P.h\"\n"},
        {"scene/S.cpp", "#include \"quarn/math/V.h\"\n"},
    }));
    ASSERT_EQ(viaSubFolders.size(), 1u);
    EXPECT_EQ(viaSubFolders.begin()->first, "files shell");
    EXPECT_NE(viaSubFolders.begin()->second.find("shell -> files: quarn/shell/palettes/M.cpp:2: includes quarn/files/plugins/P.h"),
              std::string::npos)
        << viaSubFolders.begin()->second;

    // No two of these folders include each other directly; only the round of three closes. math is
    // reached but does not lead back, so it stays out of the key.
    const auto viaTopFolders = IncludeCircles(IncludesOfTexts({
        {"plugins/P.cpp", "#include \"quarn/app/A.h\"\n"},
        {"app/A.cpp", "#include \"quarn/palettes/M.h\"\n"},
        {"palettes/M.cpp", "#include \"quarn/plugins/P.h\"\n"},
        {"palettes/N.cpp", "#include \"quarn/math/V.h\"\n"},
        {"math/V.cpp", "#include \"quarn/math/W.h\"\n"},
    }));
    ASSERT_EQ(viaTopFolders.size(), 1u);
    EXPECT_EQ(viaTopFolders.begin()->first, "app palettes plugins");
    // The same chain without its last include is not a circle.
    EXPECT_TRUE(IncludeCircles(IncludesOfTexts({{"app/A.cpp", "#include \"quarn/palettes/M.h\"\n"},
                                                {"palettes/M.cpp", "#include \"quarn/plugins/P.h\"\n"}}))
                    .empty());
}

TEST(FloorsCheck, FoldersMissingFromTheTableFail)
{
    // newroom is unknown as the including folder and is reported without a line number; other is
    // unknown as a target and is reported with one.
    const auto breaches = FloorsBreachesOfText(kFloorsTestTable, {
                                                                     {"newroom/N.cpp", "#include \"quarn/math/V.h\"\n"},
                                                                     {"scene/A.cpp", "#include \"quarn/other/X.h\"\n"},
                                                                 });
    ASSERT_EQ(breaches.size(), 2u);
    EXPECT_EQ(breaches[0], "quarn/newroom/N.cpp: folder newroom has no floor in Floors.txt");
    EXPECT_EQ(breaches[1], "quarn/scene/A.cpp:1: quarn/other/X.h is in a folder with no floor in Floors.txt");
}

// The tree itself: every .h and .cpp under quarn/ outside the tests folders, and its table.
struct STreeIncludes {
    SFloorsTable table;
    std::vector<SQuarnInclude> includes;
    // Counts the files actually opened, so that a walk that found next to nothing can be told from
    // a tree without breaches.
    size_t filesRead = 0;
    std::string error;
};

STreeIncludes ReadTreeIncludes()
{
    STreeIncludes tree;
    // QUARN_SOURCE_DIR is a macro from the build and must name the folder that contains quarn/.
    const fs::path quarn = fs::path(QUARN_SOURCE_DIR) / "quarn";
    std::ifstream tableFile(quarn / "Floors.txt");
    if (!tableFile) {
        tree.error = "cannot read " + (quarn / "Floors.txt").string();
        return tree;
    }
    tree.table = ReadFloorsTable(tableFile);
    // A table error does not stop the walk, but it is kept to the end unless a source file cannot
    // be opened, whose message then replaces it.
    tree.error = tree.table.error;
    // An explicit iterator instead of a range-for, because skipping a folder has to be asked of
    // the iterator itself.
    for (auto it = fs::recursive_directory_iterator(quarn); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "tests") {
            // Keeps the walk out of the folder's contents. It applies to a folder named "tests" at
            // any depth.
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        // generic_string writes '/' on every platform; with Windows' backslashes FolderOf would
        // find no folder.
        const std::string relative = fs::relative(it->path(), quarn).generic_string();
        // Files lying directly in quarn/ belong to no folder and so have no floor to check.
        if (relative.find('/') == std::string::npos)
            continue;
        std::ifstream in(it->path());
        if (!in) {
            tree.error = "cannot read " + it->path().string();
            return tree;
        }
        for (SQuarnInclude& inc : QuarnIncludesOf(relative, in))
            tree.includes.push_back(std::move(inc));
        ++tree.filesRead;
    }
    // An almost empty walk would let both tree tests pass without checking anything, so fewer than
    // 100 files counts as an error. An earlier message is not overwritten.
    if (tree.filesRead < 100 && tree.error.empty())
        tree.error = "the sources were not found under " + quarn.string();
    return tree;
}

TEST(FloorsOfTheTree, NoIncludeGoesUpAFloorOrToAFolderListedLater)
{
    const STreeIncludes tree = ReadTreeIncludes();
    // Stops here on an error: a partly read tree could show no breaches just because files are
    // absent from it.
    ASSERT_TRUE(tree.error.empty()) << tree.error;
    const std::vector<std::string> breaches = FloorBreaches(tree.table, tree.includes);
    EXPECT_TRUE(breaches.empty()) << breaches.size() << " includes break the floors:\n" << JoinLines(breaches);
}

// Needed besides the floor test, which sees each include alone. With shell/palettes on floor 3,
// files/plugins on 2 and shell/app on 1, palettes to plugins to app only goes down, yet shell and
// files include each other.
TEST(FloorsOfTheTree, NoTopFoldersIncludeEachOtherInACircle)
{
    const STreeIncludes tree = ReadTreeIncludes();
    ASSERT_TRUE(tree.error.empty()) << tree.error;
    std::vector<std::string> breaches;
    // The detail starts each include on a new line of its own, so it can follow the colon
    // directly.
    for (const auto& [members, detail] : IncludeCircles(tree.includes))
        breaches.push_back("a circle of the top folders " + members + ":" + detail);
    EXPECT_TRUE(breaches.empty()) << JoinLines(breaches);
}

}  // namespace
