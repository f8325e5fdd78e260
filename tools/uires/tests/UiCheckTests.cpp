// Malformed sources fail with the source's file, the line of the fault and the reason, and
// leave no output behind.

#include "tools/uires/tests/UiCompileFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace {

// One malformed source and the failure it must produce. The compiler's message is searched for the
// line and the reason separately.
struct SBadSource {
    const char* what;
    const char* body;      // follows "file: bad.dat\n" and a font, style and image on lines 2-7
    int line;              // the line the message must name
    const char* reason;    // a piece of the message
};

// Lines 1 to 7 of every case.
const char* const kPrelude =
    "file: bad.dat\n"
    "fonts:\n"
    "  - {name: sans, ttf: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}\n"
    "styles:\n"
    "  - {name: label, font: sans}\n"
    "images:\n"
    "  - {name: dot, art: {shape: ellipse, size: [8, 8]}}\n";

const SBadSource kBadSources[] = {
    {"unknown kind", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n      - {button: b, box: [0, 0, 5, 5]}\n",
     12, "unknown element kind"},
    {"duplicate identity", "texts:\n  - {name: a, id: 4, items: [x]}\n  - {name: b, id: 4, items: [y]}\n", 10,
     "duplicate identity 4"},
    {"duplicate name", "texts:\n  - {name: a, items: [x]}\n  - {name: a, items: [y]}\n", 10, "duplicate name \"a\""},
    {"name of 32 characters", "texts:\n  - {name: abcdefghijklmnopqrstuvwxyz012345, items: [x]}\n", 9,
     "32 characters; at most 31 fit"},
    {"missing image", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                      "      - {imel: b, box: [0, 0, 5, 5], image: nothing}\n",
     12, "missing image \"nothing\""},
    {"child outside its parent", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                                 "      - {elem: box, box: [10, 10, 20, 20], children: [{coel: c, box: [15, 0, 10, 5]}]}\n",
     12, "lies outside its parent \"box\""},
    {"unknown field", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                      "      - {coel: c, box: [0, 0, 5, 5], colour: 0xFF000000}\n",
     12, "unknown field \"colour\""},
    {"text without style", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                           "      - {txel: t, box: [0, 0, 50, 10], text: Hello}\n",
     12, "needs a style"},
    {"layer past the layout's layers", "layouts:\n  - name: w\n    size: [50, 50]\n    layers: 2\n    children:\n"
                                       "      - {coel: c, box: [0, 0, 5, 5], layer: 2}\n",
     13, "not below the layout's 2 layers"},
    {"events the parent does not pass", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                                        "      - {elem: e, box: [0, 0, 20, 20], wanted: 0x10,\n"
                                        "         children: [{coel: c, box: [0, 0, 5, 5]}]}\n",
     13, "does not pass on"},
    {"procedure list flag", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                            "      - {elem: e, box: [0, 0, 5, 5], flags: 0x10000}\n",
     12, "0x10000"},
    {"panel name on another kind", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                                   "      - {elem: Pnel Elevation, box: [0, 0, 5, 5]}\n",
     12, "must be a Pnel element"},
    {"menu code of three characters", "menus:\n  - {id: 200, popup: true, items: [{code: abc}]}\n", 9,
     "\"abc\" is not four characters"},
    {"duplicate menu code", "menus:\n  - id: 200\n    popup: true\n    items:\n      - {code: full}\n"
                            "      - {code: full}\n",
     13, "duplicate code 'full'"},
    {"menu neither popup nor bar", "menus:\n  - {id: 2, items: [{code: quit}]}\n", 9, "popup: true or bar: true"},
    {"required element at another depth", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                                          "      - {elem: box, box: [0, 0, 20, 20], children: [{coel: ok, box: [0, 0, 5, 5]}]}\n"
                                          "require:\n  - \"w|ok\"\n",
     14, "\"w|ok\" is missing"},
    {"required button without a list", "layouts:\n  - name: w\n    size: [50, 50]\n    children:\n"
                                       "      - {imel: ok, box: [0, 0, 8, 8], image: dot}\n"
                                       "require:\n  - {path: \"w|ok\", kind: button}\n",
     14, "a list of at least 2 images"},
    // The layout's group reaches the box and the label, not "ok", which names its own.
    {"required group missing below the path", "layouts:\n  - name: w\n    size: [50, 50]\n    group: w\n"
                                              "    children:\n"
                                              "      - {elem: box, box: [0, 0, 20, 20], children: [{coel: c, box: [0, 0, 5, 5]}]}\n"
                                              "      - {coel: ok, box: [30, 0, 5, 5], group: other}\n"
                                              "require:\n  - {path: \"w\", group: \"w\"}\n",
     14, "\"w|ok\" has the group \"other\", not \"w\""},
    // Without a layout group an element's group still reaches what lies below it: "s|a" passes,
    // "s|b" names its own.
    {"element group below a layout without one", "layouts:\n  - name: w\n    size: [50, 50]\n"
                                                 "    children:\n"
                                                 "      - {elem: s, box: [0, 0, 20, 20], group: g, children: [{coel: a, box: [0, 0, 5, 5]},\n"
                                                 "                                                     {coel: b, box: [5, 0, 5, 5], group: h}]}\n"
                                                 "require:\n  - {path: \"w|s\", group: \"g\"}\n",
     13, "\"w|s|b\" has the group \"h\", not \"g\""},
    {"image and list on one element", "imagelists:\n  - {name: dots, items: [dot, dot]}\nlayouts:\n  - name: w\n"
                                      "    size: [50, 50]\n    children:\n"
                                      "      - {imel: b, box: [0, 0, 8, 8], image: dot, list: dots}\n",
     14, "an image or a list, not both"},
    {"non-ASCII text", "texts:\n  - {name: a, items: [\"caf\xC3\xA9\"]}\n", 9, "plain ASCII"},
    {"YAML syntax", "texts:\n  - {name: a, items: [x}\n", 9, ""},
};

// The fixture already brings GoogleTest's Test base, so the parameter comes through
// WithParamInterface; TestWithParam would add that base a second time.
class UiBadSourceTest : public UiCompileTest, public ::testing::WithParamInterface<SBadSource> {};

} // namespace

TEST_P(UiBadSourceTest, FailsNamingTheLine)
{
    const SBadSource& bad = GetParam();
    // CompileText returns the error message, or an empty string on success, so a bad source that
    // compiles fails both searches below.
    const std::string message = CompileText("bad.dat", std::string(kPrelude) + bad.body);
    EXPECT_NE(message.find("bad.yaml:" + std::to_string(bad.line) + ": "), std::string::npos) << message;
    EXPECT_NE(message.find(bad.reason), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(Path("bad.dat")));
}

INSTANTIATE_TEST_SUITE_P(Cases, UiBadSourceTest, ::testing::ValuesIn(kBadSources),
                         [](const ::testing::TestParamInfo<SBadSource>& info) {
                             std::string name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold. "non-ASCII text" becomes
                             // non_ASCII_text.
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A reference the file lacks is found in the application's file; a style never is.
TEST_F(UiCompileTest, ImagesAndListsMayComeFromTheApplicationsFileButStylesMayNot)
{
    // This file plays the application's part: it holds a font, a style, an image and an image list
    // for the second source to refer to.
    ASSERT_EQ(CompileText("system.dat", std::string("file: system.dat\nfonts:\n  - {name: sans, ttf: ") + kTestFont +
                                            "}\nstyles:\n  - {name: label, font: sans}\nimages:\n"
                                            "  - {name: dot, art: {shape: ellipse, size: [8, 8]}}\n"
                                            "imagelists:\n  - {name: dots, items: [dot, dot]}\n"),
              "");
    // The text stops right after "style: ", inside an open brace. Each call below completes it
    // with a style name and the closing brace, so the three sources differ only in that style and
    // in whether the application's file is given.
    const std::string uses = "file: win.dat\nstyles:\n  - {name: own, font: sans}\nlayouts:\n  - name: w\n"
                             "    size: [50, 50]\n    children:\n      - {imel: a, at: [0, 0], size: [8, 8], image: dot}\n"
                             "      - {imel: b, box: [10, 0, 8, 8], list: dots}\n"
                             "      - {txel: c, box: [0, 20, 50, 12], style: ";
    // Success here covers three lookups at once: the image "dot", the list "dots" and the font
    // "sans" named by the local style are all absent from win.dat.
    EXPECT_EQ(CompileText("win.dat", uses + "own, text: x}\n", Path("system.dat")), "");
    // The application's file does have a style called "label", so this failure shows that styles
    // are looked up in the source's own file alone.
    EXPECT_NE(CompileText("win.dat", uses + "label, text: x}\n", Path("system.dat")).find("missing style \"label\""),
              std::string::npos);
    // The image and the list cannot be found either, but the font is the one reported.
    EXPECT_NE(CompileText("win.dat", uses + "own, text: x}\n").find("missing font \"sans\""), std::string::npos)
        << "without the application's file the font is missing";
}

// Templates expand with their parameters; an unknown parameter is named at the use.
TEST_F(UiCompileTest, TemplatesExpandWithParametersAndFailAtTheUse)
{
    // "pair" puts a list of elements where it is used, while "holder" yields a single element with
    // a child of its own, whose name is built from the name given at the use.
    WriteFile("lib.yaml", "templates:\n"
                          "  pair:\n    params: {w: \"10\"}\n    elements:\n"
                          "      - {coel: left, box: [0, 0, \"${w}\", 5]}\n"
                          "      - {coel: right, box: [20, 0, \"${w}\", 5]}\n"
                          "  holder:\n    element:\n      elem: holder\n      size: [30, 10]\n"
                          "      children: [{coel: \"${name} fill\", box: [0, 0, 30, 10]}]\n");
    const std::string head = "file: t.dat\ntemplates: [lib.yaml]\nlayouts:\n  - name: w\n    size: [60, 40]\n"
                             "    children:\n";
    // The "require" paths do the checking: they compile only if the elements of "pair" land
    // directly under "w", and if "holder" takes the name "box" and passes it on to its child as
    // "box fill". With w = 15 and the offset (5, 5), the right element spans x from 25 to 40,
    // inside the layout's 60.
    ASSERT_EQ(CompileText("t.dat", head + "      - {use: pair, at: [5, 5], with: {w: \"15\"}}\n"
                                          "      - {use: holder, name: box, at: [0, 20]}\n"
                                          "require: [\"w|left\", \"w|right\", \"w|box|box fill\"]\n"),
              "");
    // The template declares "w" but not "width", so this must be refused rather than ignored.
    const std::string message = CompileText("t.dat", head + "      - {use: pair, with: {width: \"15\"}}\n");
    // The line expected is the one with the use in t.yaml, not the template's own line in
    // lib.yaml.
    EXPECT_NE(message.find("t.yaml:7: "), std::string::npos) << message;
    EXPECT_NE(message.find("no parameter \"width\""), std::string::npos) << message;
    // The template's own fault is reported in the library at its line.
    const std::string outside = CompileText("t.dat", head + "      - {use: pair, at: [40, 0], with: {w: \"15\"}}\n");
    // Moved to x = 40, the left element still fits, ending at 55. The right one starts at 40 + 20
    // = 60 and would end at 75, past the layout's width of 60.
    EXPECT_NE(outside.find("lies outside"), std::string::npos) << outside;
}

// The command the build runs: a failed check is "file:line: error: reason" and exit status 1,
// so that the build stops there; a good source makes its file.
TEST_F(UiCompileTest, ToolReportsTheLineAndFailsTheBuild)
{
    WriteFile("good.yaml", "file: good.dat\ntexts:\n  - {name: a, items: [x]}\n");
    WriteFile("bad.yaml", "file: bad.dat\nlayouts:\n  - name: w\n    size: [10, 10]\n    children:\n"
                          "      - {coel: c, box: [5, 5, 10, 10]}\n");
    // The tool's path is a macro set by the build, so this test runs the real program, with its
    // argument parsing and exit status, instead of calling the compiler directly.
    const std::string tool = QUARN_UIRES_TOOL;
    const auto run = [&](const std::string& name) {
        // Standard error goes to a file of its own for each source, because std::system gives back
        // only a status and no output.
        const std::string command = tool + " " + Path(name + ".yaml") + " -o " + Path(name + ".dat") + " 2>" +
                                    Path(name + ".err");
        const int status = std::system(command.c_str());
        std::ifstream err(Path(name + ".err"));
        // The extra parentheses around the first iterator keep this from being read as the
        // declaration of a function.
        std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        // std::system returns a wait status, from which the exit code must be extracted. A tool
        // killed by a signal gives -1, which matches neither expected result.
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, message);
    };
    const auto [goodStatus, goodMessage] = run("good");
    // The message is printed on failure, so a broken run shows the tool's own explanation.
    EXPECT_EQ(goodStatus, 0) << goodMessage;
    EXPECT_TRUE(std::filesystem::exists(Path("good.dat")));
    const auto [badStatus, badMessage] = run("bad");
    // Exactly 1 is required: the tool returns 2 for wrong arguments, so a mistake in the command
    // line built above would not pass for a failed check.
    EXPECT_EQ(badStatus, 1);
    // With a start position of 0, rfind can match only at the very beginning, so this tests a
    // prefix: the message must open with the path just as it was given on the command line.
    EXPECT_EQ(badMessage.rfind(Path("bad.yaml") + ":6: error: \"c\" at (5, 5)", 0), 0u) << badMessage;
    EXPECT_FALSE(std::filesystem::exists(Path("bad.dat")));
    // A failed run must not leave a partial file under this name either.
    EXPECT_FALSE(std::filesystem::exists(Path("bad.dat.part")));
}
