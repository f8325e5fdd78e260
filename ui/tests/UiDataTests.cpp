// The compiled resource files of the program's data folder: each opens with the resource
// environment, each layout builds into a window, and each name, list and menu its source
// requires is there, at the depth the source says. The screenshot test shows the progress
// window on a real (virtual) X display and checks the pixels against its element rectangles.

#include "fulcrum/core/IxText.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIComboBox.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMemoryDot.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIScrollBar.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "tools/uires/UiArt.h"
#include "tools/uires/UiCompiler.h"
#include "tools/uires/UiModel.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>


namespace {

// Every element below the element carries the group, but those at the paths left out and
// what lies below them.
void ExpectGroupBelow(CElement& element, const std::string& group, const std::string& path,
                      const std::vector<std::string>& except)
{
    CElSystem* children = element.Descendency();
    for (uint32_t i = 0; children && i < children->Used(); ++i) {
        CExObject* object = nullptr;
        ASSERT_EQ(children->ExObject(i, object), kNoErr);
        auto* child = dynamic_cast<CElement*>(object);
        ASSERT_NE(child, nullptr);
        const std::string at = path + "|" + child->Name();
        if (std::find(except.begin(), except.end(), at) != except.end())
            continue;
        EXPECT_STREQ(child->Group() ? child->Group() : "", group.c_str()) << at;
        ExpectGroupBelow(*child, group, at, except);
    }
}

} // namespace

namespace {

std::vector<std::string> CompiledFiles()
{
    std::vector<std::string> out;
    std::stringstream list(QUARN_UI_FILES);
    for (std::string name; std::getline(list, name, ',');)
        out.push_back(name);
    return out;
}


// The loaded menu's items, as the program loads its menus.
std::unique_ptr<CMenu> LoadMenu(CResourceEnv& env, int32_t menuId)
{
    CMenu* menu = nullptr;
    EXPECT_EQ(CMenu::GetResMenu(&env, menuId, menu, 0), kNoErr) << "menu " << menuId;
    return std::unique_ptr<CMenu>(menu);
}

int32_t CodeOf(const std::string& code)
{
    return int32_t(uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                   uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]));
}

class UiDataTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        UseSystemFile(*appl_);
    }
    // Compiles a source that uses the template library (after its "templates:" line) against
    // the built system.dat, and opens the file it makes.
    std::unique_ptr<CResourceEnv> CompileWithLibrary(const std::string& name, const std::string& rest)
    {
        const std::string library = std::string(QUARN_UI_SOURCE_DIR) + "/../templates/controls.yaml";
        WriteFile(name + ".yaml", "file: " + name + ".dat\ntemplates: [" + library + "]\n" + rest);
        EXPECT_NO_THROW(uires::Compile({Path(name + ".yaml"), Path(name + ".dat"), DataPath("system"), ""}));
        return OpenFile(Path(name + ".dat"));
    }
};

} // namespace

TEST_F(UiDataTest, EveryFileOpensEveryLayoutBuildsAndEveryRequiredNameResolves)
{
    for (const std::string& name : CompiledFiles()) {
        SCOPED_TRACE(name);
        const uires::SSource src = uires::ParseSource(std::string(QUARN_UI_SOURCE_DIR) + "/" + name + ".yaml");
        auto env = OpenData(name);
        ASSERT_TRUE(env->IsValid()) << "code " << env->ResResult();

        std::map<std::string, std::unique_ptr<CHoCanvas>> windows;
        for (const uires::SLayoutSrc& layout : src.layouts) {
            CHoCanvas* made = (windows[layout.root.name] = BuildWindow(*env, layout.root.name)).get();
            ASSERT_TRUE(made);
            const CiRect where = made->HoElement()->Location();
            EXPECT_EQ(where.Width(), layout.root.box[2]) << layout.root.name;
            EXPECT_EQ(where.Height(), layout.root.box[3]) << layout.root.name;
            EXPECT_EQ(made->HoElement()->Layers(), layout.layers);
        }
        for (const uires::SRequireSrc& req : src.required) {
            SCOPED_TRACE(req.loc.file + ":" + std::to_string(req.loc.line));
            if (req.menu == -1) {
                std::vector<std::unique_ptr<CMenu>> menus;
                for (const uires::SMenuSrc& m : src.menus)
                    menus.push_back(LoadMenu(*env, m.id));
                for (const std::string& code : req.codes)
                    EXPECT_TRUE(std::any_of(menus.begin(), menus.end(),
                                            [&](const auto& m) { return m && m->Index(CodeOf(code)) != 0; }))
                        << code;
            } else if (req.menu) {
                const std::unique_ptr<CMenu> menu = LoadMenu(*env, req.menu);
                ASSERT_TRUE(menu);
                for (const std::string& code : req.codes)
                    EXPECT_NE(menu->Index(CodeOf(code)), 0u) << code;
            } else if (!req.list.empty()) {
                CResRef ref(req.listType.c_str(), req.list.c_str());
                EXPECT_TRUE(env->NameToIdentity(ref)) << req.list;
            } else {
                const size_t bar = req.path.find('|');
                const auto window = windows.find(req.path.substr(0, bar));
                ASSERT_NE(window, windows.end()) << req.path;
                CElement* found = window->second->HoElement();
                if (bar != std::string::npos) {
                    EXPECT_EQ(window->second->HoElement()->FindByPathName(req.path.substr(bar + 1).c_str(), found),
                              kNoErr)
                        << req.path;
                }
                // The messages of every element below carry the group the window's code answers.
                if (!req.group.empty() && found)
                    ExpectGroupBelow(*found, req.group, req.path, req.groupExcept);
            }
        }
    }
}

// The global file's lists are reachable from any window's file, as the element kinds look
// them up.
TEST_F(UiDataTest, SharedTextsAndPicturesComeFromTheApplicationsFile)
{
    auto env = OpenData("saverevert");
    ASSERT_TRUE(env->IsValid());
    CIxText language(*env, "language", 0);
    ASSERT_EQ(language.Result(), kNoErr);
    EXPECT_STREQ(language.Text(), "English");
    CIxText errors(*env, "errors_", 13);
    ASSERT_EQ(errors.Result(), kNoErr);
    EXPECT_STREQ(errors.Text(), "An unexpected error has occurred (object not found).");
    // The cursor store: image 10000 + n with the hot spot in the entry's user words.
    auto system = OpenData("system");
    int32_t x = -1, y = -1;
    EXPECT_TRUE(system->GetResEntryUser0(CImResRef(10107, false), x));
    EXPECT_TRUE(system->GetResEntryUser1(CImResRef(10107, false), y));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 11);
}

namespace {

class UiScreenshotTest : public ResEnvTest {};

} // namespace

// Run by CTest under xvfb-run with SDL's X11 driver: the progress window of system.dat, shown
// on the screen, has each element's colour inside that element's rectangle.
TEST_F(UiScreenshotTest, ScreenshotOfTheProgressWindowMatchesItsLayout)
{
    const char* output = std::getenv("QUARN_SCREENSHOT");
    Display* display = output ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SCREENSHOT (run through ctest)";
    UseSystemFile(*appl_);
    auto env = OpenData("system");
    ASSERT_TRUE(env->IsValid());
    const std::unique_ptr<CHoCanvas> window = BuildWindow(*env, "ioprogress");
    ASSERT_TRUE(window);
    const C2iVector at(40, 30);
    ASSERT_TRUE(window->MoveTo(at));
    ASSERT_TRUE(window->Show(true));
    CHoElement* root = window->HoElement();
    const CiRect size = root->Location();
    // Let the server map the window, then draw it and let the picture arrive.
    for (int i = 0; i < 20; ++i) {
        platform::PollInput();
        (void)window->Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const RECT placed = platform::GetWindowRect(window->DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    XCloseDisplay(display);
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng(output, shot));

    auto pixel = [&](int x, int y) { return shot.argb[size_t(y) * shot.width + x]; };
    // The element's rectangle in window coordinates.
    auto rect = [&](const char* name) {
        CElement* e = nullptr;
        EXPECT_EQ(root->FindByPathName(name, e), kNoErr) << name;
        return e ? e->Location() : CiRect();
    };
    const CiRect bar = rect("ioprogress status bar");
    const CiRect cancel = rect("cancel back");
    const CiRect description = rect("ioprogress description");
    ASSERT_EQ(bar, CiRect(58, 16, 66, 316));
    // Inside the bar's track: its dark well; just above it: the panel.
    EXPECT_TRUE(Near(pixel(bar.left + 150, bar.top + 4), 0xFF1E2024, 6)) << std::hex << pixel(bar.left + 150, bar.top + 4);
    EXPECT_TRUE(Near(pixel(bar.left + 150, bar.top - 3), 0xFF2B2D31, 6)) << std::hex << pixel(bar.left + 150, bar.top - 3);
    // The cancel button: its face at a point clear of the title, and a light title inside it.
    EXPECT_TRUE(Near(pixel(cancel.left + 4, cancel.top + 12), 0xFF434750, 12)) << std::hex
                                                                               << pixel(cancel.left + 4, cancel.top + 12);
    int lightInCancel = 0, lightInDescription = 0;
    for (int y = cancel.top; y < cancel.bottom; ++y)
        for (int x = cancel.left; x < cancel.right; ++x)
            lightInCancel += (pixel(x, y) & 0xFF) > 0xC0;
    for (int y = description.top; y < description.bottom; ++y)
        for (int x = description.left; x < description.right; ++x)
            lightInDescription += (pixel(x, y) & 0xFF) > 0xC0;
    EXPECT_GT(lightInCancel, 20) << "the title \"Cancel\" is drawn on the button";
    EXPECT_EQ(lightInDescription, 0) << "the description is blank until the program sets it";
    // Left of the button, on the panel: nothing but the panel's colour.
    EXPECT_TRUE(Near(pixel(cancel.left - 20, cancel.top + 12), 0xFF2B2D31, 6));
}

// Run by CTest under xvfb-run with the progress window's test: windows of the start-up files,
// shown on the screen, draw their background and their OK button where their layout puts
// them. Each picture is written beside the progress window's, named after the layout.
TEST_F(UiScreenshotTest, ScreenshotsOfStartupWindowsShowTheirLayouts)
{
    const char* output = std::getenv("QUARN_SCREENSHOT");
    Display* display = output ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SCREENSHOT (run through ctest)";
    UseSystemFile(*appl_);
    const std::string folder = std::filesystem::path(output).parent_path().string();
    const struct {
        const char* file;
        const char* layout;
        const char* button; // an OK button of the layout, or null
    } windows[] = {{"controlpalette", "control palette", nullptr}, {"timepalette", "time palette", nullptr},
                   {"createpalette", "create palette", nullptr},   {"makemovie", "make movie", "ok"},
                   {"treelab", "treelab", "ok"},                   {"editcamera", "edit camera", "ok"},
                   {"colorpicker", "color picker", "ok"},          {"prefs", "Preferences", "ok button"},
                   {"objloader", "obj import", "ok"},              {"edithtml", "edit html", "ok"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.layout);
        auto env = OpenData(w.file);
        ASSERT_TRUE(env->IsValid());
        const std::unique_ptr<CHoCanvas> window = BuildWindow(*env, w.layout);
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->MoveTo(C2iVector(20, 20)));
        ASSERT_TRUE(window->Show(true));
        CHoElement* root = window->HoElement();
        const CiRect size = root->Location();
        for (int i = 0; i < 20; ++i) {
            platform::PollInput();
            (void)window->Repaint(nullptr);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const RECT placed = platform::GetWindowRect(window->DestWindow());
        const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
        ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
        std::string file = w.layout;
        std::replace(file.begin(), file.end(), ' ', '-');
        EXPECT_TRUE(uires::WritePng(folder + "/" + file + ".png", shot));
        auto pixel = [&](int x, int y) { return shot.argb[size_t(y) * shot.width + x]; };
        // Something is drawn: the picture is not one colour.
        const uint32_t first = shot.argb.front();
        EXPECT_TRUE(std::any_of(shot.argb.begin(), shot.argb.end(), [&](uint32_t p) { return !Near(p, first, 24); }));
        if (w.button) {
            CElement* ok = nullptr;
            ASSERT_EQ(root->FindByPathName(w.button, ok), kNoErr);
            const CiRect at = ok->Location();
            EXPECT_TRUE(Near(pixel(at.left + 4, at.top + 12), 0xFF434750, 12)) << std::hex << pixel(at.left + 4, at.top + 12);
            EXPECT_TRUE(Near(pixel(at.left - 3, at.top + 12), 0xFF2B2D31, 6)) << std::hex << pixel(at.left - 3, at.top + 12);
        }
        (void)window->Show(false);
    }
    XCloseDisplay(display);
}

// Every template of the library, placed in one window: the window builds, and each control
// has its children under the names the framework's and the program's controls look for.
TEST_F(UiDataTest, TemplateLibraryBuildsEveryControlWithTheNamesItsControlSeeks)
{
    auto env = CompileWithLibrary("controls",
              "help:\n  - {name: resolution slider, title: Resolution, text: How finely the surface is cut.}\n"
              "menus:\n  - {id: 233, popup: true, items: [{code: keys, text: Keys}]}\n"
              "layouts:\n  - name: all controls\n    size: [700, 300]\n    children:\n"
              "      - {use: slider, name: resolution slider, at: [10, 10]}\n"
              "      - {use: double slider, name: range, at: [10, 40]}\n"
              "      - {use: combo box, name: mode combo, at: [10, 80]}\n"
              "      - {use: scroll bar, name: scroller, at: [680, 10]}\n"
              "      - {use: memory dot, name: dot, at: [200, 10]}\n"
              "      - {use: list container, name: list, at: [300, 10]}\n"
              "      - {use: time controls, name: time controls, at: [10, 200]}\n"
              "      - {use: ok cancel, at: [500, 140]}\n");
    ASSERT_TRUE(env->IsValid());
    const std::unique_ptr<CHoCanvas> window = BuildWindow(*env, "all controls");
    ASSERT_TRUE(window);
    const char* const paths[] = {
        "resolution slider|slider bar", "resolution slider|slider text", "resolution slider|slider bar back",
        "range|min arrow", "range|max arrow", "range|double slider bar min", "range|double slider text min",
        "range|double slider bar", "range|double slider text", "range|double slider bar back",
        "mode combo|combotext", "mode combo|comboimage",
        "scroller|inc arrow", "scroller|dec arrow", "scroller|inc tip", "scroller|mid", "scroller|dec tip",
        "scroller|inc tip back", "scroller|mid back", "scroller|dec tip back", "scroller|scroll bar",
        "dot|memory dot base", "list|viewarea", "list|vscroll", "list|hscroll", "list|vscroll|inc arrow",
        "ok", "cancel", "ok|ok title",
        "time controls|ok", "time controls|cancel", "time controls|add key", "time controls|del key",
        "time controls|time options", "time controls|guideline|guide working cap right",
        "time controls|guideline|guide working", "time controls|guideline|guide recorded",
        "time controls|guideline|guide ticker area", "time controls|scrubber", "time controls|smpte",
        "time controls|start", "time controls|end", "time controls|prev", "time controls|next", "time controls|play",
        "time controls|stop", "time controls|scale right", "time controls|key", "time controls|auto key",
        "time controls|memory dot 1|memory dot base", "time controls|memory dot 7|memory dot base"};
    for (const char* path : paths) {
        CElement* found = nullptr;
        EXPECT_EQ(window->HoElement()->FindByPathName(path, found), kNoErr) << path;
    }
    // The help text of an element is a list of its name: title and description, each led by
    // its point size.
    CIxText help(*env, "resolution slider", 0);
    ASSERT_EQ(help.Result(), kNoErr);
    EXPECT_STREQ(help.Text(), "12Resolution");
}

namespace {

// A dialog laid out from the given file and layout.
class CLaidOutDialog : public CUIHostCanvas {
public:
    CLaidOutDialog(CUICmFunction* function, CResourceEnv* env, const char* layout)
        : CUIHostCanvas(function, env, WS_POPUP), layout_(layout)
    {
    }
    int32_t SetupDialog(CResourceEnv* env) override { return SetupFromRes(*env, layout_); }

private:
    const char* layout_;
};

int32_t IgnoreControl(CUIControl::_CtrlMessage*)
{
    return 0;
}

} // namespace

// The framework's own controls bind to the templates' elements and work on them.
TEST_F(UiDataTest, FrameworkControlsBindToTheTemplatesElements)
{
    auto env = CompileWithLibrary("bind",
                           "menus:\n  - {id: 233, popup: true, items: [{code: keys, text: Keys}, {code: tick, text: Ticks}]}\n"
                           "layouts:\n  - name: bound\n    size: [300, 200]\n    children:\n"
                           "      - {use: combo box, name: mode combo, at: [10, 10]}\n"
                           "      - {use: scroll bar, name: scroller, at: [280, 10]}\n"
                           "      - {use: memory dot, name: dot, at: [200, 10]}\n");
    ASSERT_TRUE(env->IsValid());
    CUICmFunction function;
    CLaidOutDialog dialog(&function, env.get(), "bound");
    ASSERT_TRUE(dialog.IsValid());
    ASSERT_EQ(dialog.Setup(), kNoErr);

    CUIComboBox combo;
    ASSERT_EQ(combo.Create(&dialog, nullptr, "mode combo", &IgnoreControl), kNoErr);
    ASSERT_NE(combo.TextElement(), nullptr) << "\"combotext\" is a text element";
    ASSERT_EQ(combo.SetMenuRes(env.get(), 233), kNoErr);
    combo.SetIndex(1);
    ASSERT_NE(combo.TextElement()->TxString(), nullptr);
    EXPECT_STREQ(combo.TextElement()->TxString(), "Ticks");

    CUIMemoryDot dot;
    ASSERT_EQ(dot.Create(&dialog, nullptr, "dot", &IgnoreControl), kNoErr);
    EXPECT_NE(dot.Element(), nullptr) << "the dot is an image element";

    CUIScrollBar bar;
    ASSERT_EQ(bar.Create(&dialog, dialog.HoElement(), "scroller", &IgnoreControl), kNoErr);
    bar.SetScrollMax(100);
    bar.SetScrollPageLen(50);
    bar.SetScrollValue(1);
    bar.UpdateThumb();
    CElement* mid = nullptr;
    ASSERT_EQ(dialog.HoElement()->FindByPathName("scroller|mid", mid), kNoErr);
    CElement* track = nullptr;
    ASSERT_EQ(dialog.HoElement()->FindByPathName("scroller|mid back", track), kNoErr);
    // Half the range in view: the thumb spans about half the track.
    EXPECT_NEAR(double(mid->Location().Height()), double(track->Location().Height()) / 2, 8.0);
}

// An element with a positioner takes its place from its parent's size, not from its box.
TEST_F(UiDataTest, PositionerPlacesTheElementInItsParent)
{
    auto env = CompileWithLibrary("placed", "layouts:\n  - name: placed\n    size: [200, 100]\n    children:\n"
                                            "      - {coel: strip, box: [0, 0, 10, 10], fill: 0xFF4C8DF6,\n"
                                            "         pos: {dpos: [0, 1], spos: [10, -30], dsize: [1, 0], ssize: [-20, 20]}}\n");
    ASSERT_TRUE(env->IsValid());
    const std::unique_ptr<CHoCanvas> window = BuildWindow(*env, "placed");
    ASSERT_TRUE(window);
    CElement* strip = nullptr;
    ASSERT_EQ(window->HoElement()->FindByPathName("strip", strip), kNoErr);
    // When the window changes size: 10 in from the left, 30 up from the bottom, the parent's
    // width less 20, 20 high.
    ASSERT_TRUE(window->Resize(C2iVector(300, 120), false));
    EXPECT_EQ(window->HoElement()->Location(), CiRect(0, 0, 120, 300));
    EXPECT_EQ(strip->Location(), CiRect(90, 10, 110, 290));
}

// A layout's group reaches every element that names none, through its parent: the group a
// window's messages carry. A template of several elements takes the name of its use.
TEST_F(UiDataTest, LayoutGroupReachesTheElementsThroughTheirParents)
{
    auto env = CompileWithLibrary("grouped", "layouts:\n  - name: grouped\n    size: [300, 120]\n    group: main group\n"
                                             "    children:\n"
                                             "      - {use: check, name: tick, at: [10, 10], with: {title: Tick}}\n"
                                             "      - elem: panel\n        box: [10, 40, 200, 60]\n        group: panel group\n"
                                             "        children:\n"
                                             "          - {coel: inner, box: [0, 0, 10, 10], fill: 0xFF000000}\n"
                                             "          - {coel: own, box: [20, 0, 10, 10], fill: 0xFF000000, group: own group}\n");
    ASSERT_TRUE(env->IsValid());
    const std::unique_ptr<CHoCanvas> window = BuildWindow(*env, "grouped");
    ASSERT_TRUE(window);
    const struct {
        const char* path;
        const char* group;
    } cases[] = {{"tick", "main group"},          {"tick box", "main group"},  {"tick label", "main group"},
                 {"panel", "panel group"},        {"panel|inner", "panel group"}, {"panel|own", "own group"}};
    for (const auto& c : cases) {
        CElement* found = nullptr;
        ASSERT_EQ(window->HoElement()->FindByPathName(c.path, found), kNoErr) << c.path;
        EXPECT_STREQ(found->Group(), c.group) << c.path;
    }
    EXPECT_STREQ(window->HoElement()->Group(), "main group");
}

// An element marked as a resource is copied by name, with its children, as the gradient
// editor copies its stops and the time room its rows; two of one name fail the build.
TEST_F(UiDataTest, ResourceElementIsCopiedByNameWithItsChildren)
{
    auto env = CompileWithLibrary("parts", "layouts:\n  - name: parts\n    size: [100, 60]\n    children:\n"
                                           "      - imel: stop\n        resource: true\n        box: [0, 0, 20, 30]\n"
                                           "        list: button\n        children:\n"
                                           "          - {coel: stop fill, box: [2, 2, 10, 10], fill: 0xFF4C8DF6}\n"
                                           "          - {imel: stop mark, box: [0, 20, 20, 4], image: check on, visible: false}\n");
    ASSERT_TRUE(env->IsValid());
    for (int copy = 0; copy < 2; ++copy) {
        CImElement* made = nullptr;
        ASSERT_EQ(CImElement::CreateFromRes(made, *env, "stop"), kNoErr);
        ASSERT_TRUE(made);
        CElement* fill = nullptr;
        EXPECT_EQ(made->FindByPathName("stop fill", fill), kNoErr);
        CElement* mark = nullptr;
        ASSERT_EQ(made->FindByPathName("stop mark", mark), kNoErr);
        EXPECT_FALSE(mark->Visible());
        EXPECT_EQ(made->Location(), CiRect(0, 0, 30, 20));
        delete made;
    }
    const std::string library = std::string(QUARN_UI_SOURCE_DIR) + "/../templates/controls.yaml";
    WriteFile("twice.yaml", "file: twice.dat\ntemplates: [" + library +
                                "]\nlayouts:\n  - name: twice\n    size: [100, 60]\n    children:\n"
                                "      - {coel: part, resource: true, box: [0, 0, 5, 5]}\n"
                                "      - {elem: box, box: [10, 0, 50, 50], children: [{coel: part, resource: true, box: [0, 0, 5, 5]}]}\n");
    EXPECT_THROW(uires::Compile({Path("twice.yaml"), Path("twice.dat"), DataPath("system"), ""}), uires::CUiError);
}

namespace {

// The files the program opens at start-up, in the order it opens them, after system.dat and
// splashscreen.dat; moonimage.dat is read by the sky palette as its window is built.
const char* const kUiDataStartupFiles[] = {
    "menus",          "docwindow",        "controlpalette",   "mouseovertext",  "brushpresets",    "createpalette",
    "editpalette",    "skyfogpalette",    "timepalette",      "timeroom",       "displaypalette",  "docsetup",
    "rendersetup",    "tldescriptions",   "netrender",        "netrendermgr",   "materialcomposer", "terraineditor",
    "replicate",      "randomreplicate",  "saverevert",       "editskyfog",     "treelab",         "instlab",
    "objmatpresets",  "skyfogpresets",    "editcamera",       "edit3dtrans",    "picttextdlg",     "editgradient",
    "editlight",      "picttextures",     "editobjattrs",     "addpreset",      "deletepreset",    "deletemaster",
    "addcategory",    "deletecategory",   "savereplacetxt",   "importposewright", "exportmetaballs", "renderskyres",
    "exporttree",     "chooseposewright", "colorpicker",      "editpoly",       "edittori",        "edithierarchy",
    "edittime",       "reportrender",     "editfamily",       "exportrender",   "dteditors",       "makemovie",
    "prefs"};

} // namespace

// Every file start-up opens is in the data folder and valid, in the order start-up opens
// them, with what start-up itself reads of them: the menu bar's menus, the 19 channel-name
// lists, the moon picture, the layout of every window it builds and the two elements the time
// and display palettes hand each other. (Each file's own names are its source's "require".)
TEST_F(UiDataTest, EveryStartupFileOpensInOrderWithWhatStartupReads)
{
    static_assert(std::size(kUiDataStartupFiles) == 55);
    for (const char* name : {"system", "splashscreen", "moonimage"}) {
        auto env = OpenData(name);
        EXPECT_TRUE(env->IsValid()) << name;
    }
    std::map<std::string, std::unique_ptr<CResourceEnv>> envs;
    for (const char* name : kUiDataStartupFiles) {
        auto env = OpenData(name);
        ASSERT_TRUE(env->IsValid()) << name << ": code " << env->ResResult();
        envs[name] = std::move(env);
    }
    for (int32_t menuId : {2, 3, 4, 5, 6})
        EXPECT_TRUE(LoadMenu(*envs["menus"], menuId)) << "menu " << menuId;
    for (int32_t list = 0; list <= 18; ++list) {
        CIxText names(*envs["tldescriptions"], list, 0);
        EXPECT_EQ(names.Result(), kNoErr) << "channel names " << list;
    }
    CResEntry moon(0, "", CSmRef());
    EXPECT_TRUE(OpenData("moonimage")->GetResEntry(CImResRef(1100, false), moon)) << "the default moon picture";

    // The window each file gives start-up, by the layout name its window's code lays out.
    const std::pair<const char*, const char*> layouts[] = {
        {"docwindow", "doc window"},           {"docwindow", "nano editor"},       {"controlpalette", "control palette"},
        {"mouseovertext", "mouse over text"},  {"brushpresets", "brushpresets"},   {"createpalette", "create palette"},
        {"editpalette", "edit palette"},       {"skyfogpalette", "sky&fog palette"}, {"timepalette", "time palette"},
        {"timeroom", "time room"},             {"displaypalette", "display palette"}, {"docsetup", "doc setup"},
        {"rendersetup", "render setup"},       {"netrender", "netrender settings"}, {"netrendermgr", "netrender manager"},
        {"netrendermgr", "purge jobs"},        {"materialcomposer", "mat comp"},   {"materialcomposer", "text edit popup"},
        {"terraineditor", "terrain editor"},   {"replicate", "replicate"},         {"randomreplicate", "random replicate"},
        {"saverevert", "save changes"},        {"saverevert", "revert changes"},   {"editskyfog", "edit skyfog"},
        {"treelab", "treelab"},                {"instlab", "instlab"},             {"objmatpresets", "objmatpresets"},
        {"skyfogpresets", "skyfogpresets"},    {"editcamera", "edit camera"},      {"edit3dtrans", "edit 3dtrans"},
        {"picttextdlg", "pict dlg"},           {"editgradient", "edit gradient"},  {"editlight", "edit light"},
        {"picttextures", "picttextures"},      {"editobjattrs", "edit objattrs"},  {"addpreset", "add preset"},
        {"deletepreset", "delete preset"},     {"deletemaster", "delete master"},  {"addcategory", "add category"},
        {"deletecategory", "delete category"}, {"savereplacetxt", "save new texture"}, {"savereplacetxt", "replace texture"},
        {"importposewright", "import posewright animation"}, {"exportmetaballs", "export metaballs"},
        {"renderskyres", "render sky res"},    {"exporttree", "export tree"},      {"chooseposewright", "choose posewright"},
        {"colorpicker", "color picker"},       {"editpoly", "edit poly"},          {"edittori", "edit tori"},
        {"edithierarchy", "edit hierarchy"},   {"edittime", "edit time"},          {"reportrender", "report render time"},
        {"editfamily", "edit family"},         {"exportrender", "export render"},  {"dteditors", "dte"},
        {"makemovie", "make movie"},           {"makemovie", "replace movie"},     {"prefs", "Preferences"}};
    std::map<std::string, std::unique_ptr<CHoCanvas>> windows;
    for (const auto& [file, layout] : layouts) {
        std::unique_ptr<CHoCanvas> window = BuildWindow(*envs[file], layout);
        EXPECT_TRUE(window) << file << ": " << layout;
        windows[layout] = std::move(window);
    }
    CElement* found = nullptr;
    ASSERT_TRUE(windows["time palette"]);
    EXPECT_EQ(windows["time palette"]->HoElement()->FindByPathName("palette container|sel left", found), kNoErr);
    ASSERT_TRUE(windows["display palette"]);
    EXPECT_EQ(windows["display palette"]->HoElement()->FindByPathName("display top", found), kNoErr);
}

// Every help text of the palettes fits the control palette's two-line display at the smallest
// size the display narrows a line's text to (7 points): the title on the top line, each
// description on the bottom line.
TEST_F(UiDataTest, EveryPaletteHelpTextFitsTheStatusDisplaysLines)
{
    constexpr float kSmallest = 7.0f;
    auto control = OpenData("controlpalette");
    ASSERT_TRUE(control->IsValid());
    const std::unique_ptr<CHoCanvas> window = BuildWindow(*control, "control palette");
    ASSERT_TRUE(window);
    CTxElement* lines[2] = {};
    for (int i = 0; i < 2; ++i) {
        CElement* found = nullptr;
        ASSERT_EQ(window->HoElement()->FindByPathName(i == 0 ? "multiplex text container|top multiplex text"
                                                             : "multiplex text container|bottom multiplex text",
                                                      found),
                  kNoErr);
        lines[i] = dynamic_cast<CTxElement*>(found);
        ASSERT_NE(lines[i], nullptr);
        ASSERT_NE(lines[i]->TxStyle(), nullptr);
        lines[i]->TxStyle()->SetTrans(C22Matrix(kSmallest, 0.0f, 0.0f, kSmallest));
    }
    int32_t measured = 0;
    for (const char* file : {"controlpalette", "createpalette", "displaypalette", "editpalette", "skyfogpalette",
                             "timepalette"}) {
        const uires::SSource src = uires::ParseSource(std::string(QUARN_UI_SOURCE_DIR) + "/" + file + ".yaml");
        for (const uires::STextListSrc& list : src.texts) {
            for (size_t i = 0; i < list.items.size(); ++i) {
                const std::string& item = list.items[i];
                // Help entries lead with their two-digit point size.
                if (item.size() < 3 || !std::isdigit(uint8_t(item[0])) || !std::isdigit(uint8_t(item[1])))
                    break;
                CTxElement* line = lines[i == 0 ? 0 : 1];
                const std::string shown = item.substr(2);
                ASSERT_EQ(CUIHostCanvas::SetTxLocalString(line, shown.c_str(), false, 0), kNoErr);
                CiRect covered;
                ASSERT_EQ(line->TxBounds(covered), kNoErr);
                EXPECT_LE(covered.Width(), line->Location().Width())
                    << file << " \"" << list.name << "\" entry " << i << ": \"" << shown << "\"";
                ++measured;
            }
        }
    }
    EXPECT_GT(measured, 100);
}

namespace {

// The texts below the element, by path, that are wider than their element.
void UiDataTextsTooWide(CElement& element, const std::string& path, std::vector<std::string>& out)
{
    CElSystem* children = element.Descendency();
    for (uint32_t i = 0; children && i < children->Used(); ++i) {
        CExObject* object = nullptr;
        if (children->ExObject(i, object) != kNoErr)
            continue;
        auto* child = dynamic_cast<CElement*>(object);
        if (!child)
            continue;
        const std::string at = path + "|" + (child->Name() ? child->Name() : "");
        auto* text = dynamic_cast<CTxElement*>(child);
        CiRect covered;
        if (text && text->TxString() && std::strlen(text->TxString()) > 1 && text->TxBounds(covered) == kNoErr &&
            covered.Width() > text->Location().Width())
            out.push_back(at + ": \"" + text->TxString() + "\" " + std::to_string(covered.Width()) + " > " +
                          std::to_string(text->Location().Width()));
        UiDataTextsTooWide(*child, at, out);
    }
}

} // namespace

// Every text a layout shows as it is built fits the width of its element.
TEST_F(UiDataTest, EveryLayoutsTextsFitTheirElements)
{
    for (const std::string& name : CompiledFiles()) {
        const uires::SSource src = uires::ParseSource(std::string(QUARN_UI_SOURCE_DIR) + "/" + name + ".yaml");
        auto env = OpenData(name);
        ASSERT_TRUE(env->IsValid()) << name;
        for (const uires::SLayoutSrc& layout : src.layouts) {
            const std::unique_ptr<CHoCanvas> window = BuildWindow(*env, layout.root.name);
            ASSERT_TRUE(window) << name << " " << layout.root.name;
            std::vector<std::string> wide;
            UiDataTextsTooWide(*window->HoElement(), layout.root.name, wide);
            for (const std::string& w : wide)
                ADD_FAILURE() << name << ": " << w;
        }
    }
}
