// What a person meets first, on a real X server (a private Xvfb, not the offscreen driver): a
// window's menu bar opening the framework's own menu, and the open dialog built from
// filedialog.dat. Each test pictures the screen into the test folder (desktop-*.png) and checks
// the picture against the layout's rectangles.

#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/ui/FileDialog.h"
#include "fulcrum/ui/ScrollingMenu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/Clipboard.h"
#include "platform/Gdi.h"
#include "platform/MenuBar.h"
#include "platform/ModalDialog.h"
#include "platform/SysColors.h"
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"
#include "tools/uires/UiCompiler.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"

#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

uint32_t SysArgb(platform::SysColor c)
{
    const COLORREF v = platform::GetSysColor(c);
    return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Pixels of a colour inside a rectangle of a picture.
int CountNear(const uires::SPixels& shot, int left, int top, int right, int bottom, uint32_t argb, int tolerance)
{
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, int(shot.height)); ++y)
        for (int x = std::max(left, 0); x < std::min(right, int(shot.width)); ++x)
            n += Near(shot.argb[size_t(y) * shot.width + size_t(x)], argb, tolerance);
    return n;
}

// Takes in the display's events and dispatches the queue for a while, letting the server show
// what was drawn.
void SettleDesktop(Display* display, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        platform::PollInput();
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {
            (void)platform::TranslateMessage(m);
            (void)platform::DispatchMessage(m);
        }
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The step of a running dialog test, given the dialog's window at every poll.
std::function<void(HWND)> gDialogStep;
// The server's pointer and keyboard, used from inside the menu's and the dialog's loops.
xtest::CXInput* gBarInput = nullptr;
xtest::CXInput* gDialogInput = nullptr;

class WindowDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        if (!onServer_)
            return;
        UseSystemFile(*appl_);
        display_ = XOpenDisplay(nullptr);
    }
    void TearDown() override
    {
        platform::SetModalLoopHook(nullptr);
        platform::SetInputPollHook(nullptr);
        gDialogStep = nullptr;
        gDialogInput = nullptr;
        gBarInput = nullptr;
        if (display_)
            XCloseDisplay(display_);
        HostTest::TearDown();
    }

    // A save of "scene.txt" through the application's call, in the folder, answered by the step
    // the dialog's loop calls at every poll; the call's answer.
    int32_t ScriptedSave(const std::filesystem::path& folder, std::function<void(HWND)> step, CFileSp& out,
                         bool& replaces);

    bool onServer_ = false;
    std::string why_;
    Display* display_ = nullptr;
};

// ---- The menu bar's script: the popup's loop calls it each pass ------------------------------

int gBarPasses = 0;
Display* gBarDisplay = nullptr;
uires::SPixels gBarShot;
RECT gPopupRect{};

void MenuBarScript(HWND popup)
{
    ++gBarPasses;
    const RECT r = platform::GetWindowRect(popup);
    // The pointer lands on the second item ("Wrap") after the first picture.
    const POINT wrap{r.left + 3 + 12, r.top + 3 + 19 + 19 / 2};
    if (gBarPasses == 40) {
        XSync(gBarDisplay, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gPopupRect = r;
        gBarShot = GrabScreen(gBarDisplay, 0, 0, 600, 400);
        gBarInput->MoveTo(r.left + 1, r.top + 1);
        gBarInput->Button(1, true);
        gBarInput->MoveTo(wrap.x, wrap.y);
    } else if (gBarPasses == 80) {
        gBarInput->Button(1, false);
    } else if (gBarPasses > 100000) {
        (void)platform::EndDialog(popup, 0);
    }
}

} // namespace

TEST_F(WindowDesktop, AWindowsMenuBarOpensTheFrameworksMenuAndAClickPicksAnItem)
{
    if (!onServer_ || !display_)
        GTEST_SKIP() << (onServer_ ? "the X server cannot be opened" : why_);
    WriteFile("host.yaml", "file: host.dat\nlayouts:\n  - name: host\n    size: [400, 200]\n    fill: 0xFF2B2D31\n"
                           "    children: []\n");
    ASSERT_NO_THROW(uires::Compile({Path("host.yaml"), Path("host.dat"), DataPath("system"), ""}));
    auto env = OpenFile(Path("host.dat"));
    ASSERT_TRUE(env->IsValid());
    const std::unique_ptr<CHoCanvas> window = BuildWindow(*env, "host");
    ASSERT_TRUE(window);
    const HWND hwnd = window->DestWindow();

    HMENU file = platform::CreatePopupMenu(), edit = platform::CreatePopupMenu(), view = platform::CreatePopupMenu();
    ASSERT_TRUE(platform::AppendMenu(file, platform::MF_STRING, 101, "New \tCtrl+N"));
    ASSERT_TRUE(platform::AppendMenu(file, platform::MF_STRING, 102, "Save \tCtrl+S"));
    ASSERT_TRUE(platform::AppendMenu(edit, platform::MF_STRING | platform::MF_GRAYED, 201, "Undo"));
    ASSERT_TRUE(platform::AppendMenu(edit, platform::MF_STRING | platform::MF_CHECKED, 202, "Wrap"));
    ASSERT_TRUE(platform::AppendMenu(edit, platform::MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(platform::AppendMenu(edit, platform::MF_STRING, 203, "Select all"));
    ASSERT_TRUE(platform::AppendMenu(view, platform::MF_STRING, 301, "Zoom"));
    HMENU bar = platform::GetMenuBar(hwnd);
    ASSERT_TRUE(platform::AppendMenu(bar, platform::MF_POPUP, reinterpret_cast<uintptr_t>(file), "File"));
    ASSERT_TRUE(platform::AppendMenu(bar, platform::MF_POPUP, reinterpret_cast<uintptr_t>(edit), "Edit"));
    ASSERT_TRUE(platform::AppendMenu(bar, platform::MF_POPUP | platform::MF_GRAYED, reinterpret_cast<uintptr_t>(view),
                                     "View"));

    ASSERT_TRUE(window->MoveTo(C2iVector(40, 30)));
    ASSERT_TRUE(window->Show(true));
    (void)platform::SetActiveWindow(hwnd);
    SettleDesktop(display_, 500);
    (void)window->Repaint(nullptr);
    SettleDesktop(display_, 200);

    const RECT placed = platform::GetWindowRect(hwnd);
    ASSERT_EQ(placed.left, 40);
    ASSERT_EQ(placed.top, 30);
    const int32_t rows = platform::MenuBarRows(hwnd);
    const auto titles = platform::MenuBarTitles(hwnd);
    ASSERT_EQ(titles.size(), 3u);

    // The bar over the window: its colour across the top rows, dark text in "File", grey text
    // in the greyed "View", the window's own fill under the bar.
    const uires::SPixels closed = GrabScreen(display_, placed.left, placed.top, 400, 200);
    ASSERT_EQ(closed.argb.size(), size_t(400 * 200));
    EXPECT_TRUE(uires::WritePng("desktop-menubar.png", closed));
    const RECT& f = titles[0].rect;
    const RECT& v = titles[2].rect;
    EXPECT_GT(CountNear(closed, f.left, 0, f.right, rows, SysArgb(platform::SysColor::WindowText), 40), 10);
    EXPECT_GT(CountNear(closed, v.left, 0, v.right, rows, SysArgb(platform::SysColor::GrayText), 40), 10);
    EXPECT_EQ(CountNear(closed, v.left, 0, v.right, rows, SysArgb(platform::SysColor::WindowText), 40), 0);
    EXPECT_GT(CountNear(closed, 300, 2, 400, rows - 2, SysArgb(platform::SysColor::Menu), 2), 100 * (rows - 4) - 1);
    EXPECT_GT(CountNear(closed, 0, rows + 2, 400, 200, 0xFF2B2D31, 6), 300 * 100) << "the client area is below the bar";

    // A click on "Edit" opens the framework's menu under it; the pointer then picks "Wrap".
    gBarPasses = 0;
    gBarDisplay = display_;
    xtest::CXInput input;
    ASSERT_TRUE(input.Ok()) << "the X server has no test extension";
    input.SetPumping(false);
    gBarInput = &input;
    platform::SetModalLoopHook(&MenuBarScript);
    input.Click(placed.left + titles[1].rect.left + 6, placed.top + rows / 2);
    std::vector<MSG> commands;
    for (int i = 0; i < 50 && commands.empty(); ++i) {
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {
            if (m.message == WM_COMMAND && m.hwnd == hwnd)
                commands.push_back(m);
            else
                (void)platform::DispatchMessage(m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    platform::SetModalLoopHook(nullptr);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM(202));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(CScrollingMenu::PopupMenuCount(), 0);

    // The open menu: its top-left corner under the title, on the bar's lower edge; the title
    // lit; the menu's own background inside it.
    ASSERT_EQ(gBarShot.argb.size(), size_t(600 * 400));
    EXPECT_TRUE(uires::WritePng("desktop-menu-open.png", gBarShot));
    EXPECT_EQ(gPopupRect.left, placed.left + titles[1].rect.left);
    EXPECT_EQ(gPopupRect.top, placed.top + rows);
    const RECT& e = titles[1].rect;
    EXPECT_GT(CountNear(gBarShot, placed.left + e.left, placed.top, placed.left + e.right, placed.top + rows - 1,
                        SysArgb(platform::SysColor::Highlight), 10),
              (e.right - e.left) * (rows - 1) / 2)
        << "the open title is lit";
    EXPECT_GT(CountNear(gBarShot, gPopupRect.left, gPopupRect.top, gPopupRect.right, gPopupRect.bottom,
                        SysArgb(platform::SysColor::Menu), 4),
              (gPopupRect.right - gPopupRect.left) * (gPopupRect.bottom - gPopupRect.top) / 3);
}

// ---- The open dialog's script: called by every poll of the dialog's loop ---------------------

namespace {

int gDialogPolls = 0;
Display* gDialogDisplay = nullptr;
uires::SPixels gDialogShot;
RECT gDialogRect{};

HWND DialogWindow()
{
    for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w))
        if (platform::IsWindowVisible(w) && platform::GetWindowRect(w).right - platform::GetWindowRect(w).left == 560)
            return w;
    return 0;
}

// Key strokes through the X server, with the pointer over the dialog (the server gives the keys
// to the window under the pointer).
void TypeKeys(HWND window, const std::vector<UINT>& keys)
{
    const RECT r = platform::GetWindowRect(window);
    gDialogInput->MoveTo(r.left + 280, r.top + 200);
    for (UINT k : keys) {
        KeySym sym = 0;
        if (k >= 'A' && k <= 'Z')
            sym = XK_a + (k - 'A');
        else if (k == VK_OEM_2)
            sym = XK_slash;
        else if (k == VK_OEM_PERIOD)
            sym = XK_period;
        else if (k == VK_RETURN)
            sym = XK_Return;
        else if (k == VK_ESCAPE)
            sym = XK_Escape;
        else if (k == VK_DOWN)
            sym = XK_Down;
        if (sym)
            gDialogInput->Key(sym);
    }
}

void DialogScript()
{
    ++gDialogPolls;
    const HWND dialog = DialogWindow();
    if (!dialog)
        return;
    if (gDialogPolls > 20000)
        TypeKeys(dialog, {VK_ESCAPE, VK_ESCAPE});
    else if (gDialogStep)
        gDialogStep(dialog);
}

// Lets the server show the dialog, then pictures it.
uires::SPixels PictureDialog(HWND dialog)
{
    XSync(gDialogDisplay, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gDialogRect = platform::GetWindowRect(dialog);
    return GrabScreen(gDialogDisplay, gDialogRect.left, gDialogRect.top, 560, 436);
}

} // namespace

TEST_F(WindowDesktop, TheOpenDialogListsAFolderAndATypedPathWithReturnOpensTheFile)
{
    if (!onServer_ || !display_)
        GTEST_SKIP() << (onServer_ ? "the X server cannot be opened" : why_);
    namespace fs = std::filesystem;
    const fs::path folder = fs::canonical(fs::path(Path("")));
    fs::create_directories(folder / "photos");
    fs::create_directories(folder / "scenes");
    std::ofstream(folder / "alpha.txt") << "12345";
    std::ofstream(folder / "beta.png") << "png";
    std::ofstream(folder / "scenes" / "notes.txt") << "notes";
    std::ofstream(folder / ".hidden.txt") << "";

    CFileDialog::SetResourceFile(DataPath("filedialog"));
    gDialogPolls = 0;
    gDialogDisplay = display_;
    xtest::CXInput input;
    ASSERT_TRUE(input.Ok()) << "the X server has no test extension";
    input.SetPumping(false);
    gDialogInput = &input;
    gDialogStep = [](HWND dialog) {
        if (gDialogPolls != 30)
            return;
        gDialogShot = PictureDialog(dialog);
        // A typed path, then Return.
        TypeKeys(dialog, {'S', 'C', 'E', 'N', 'E', 'S', VK_OEM_2, 'N', 'O', 'T', 'E', 'S', VK_OEM_PERIOD, 'T', 'X', 'T',
                          VK_RETURN});
    };
    platform::SetInputPollHook(&DialogScript);

    // Through the application's call, as the program asks: the dialog is the default provider.
    CFileSp out, start(folder.string().c_str());
    int32_t index = 1;
    static const char kFilters[] = "Texts\0*.txt\0All files\0*\0"; // the literal's zero ends the list
    const int32_t r = appl_->GetFile(out, start, kFilters, "Open a scene", nullptr, &index);
    platform::SetInputPollHook(nullptr);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(std::string(out.Path()), (folder / "scenes" / "notes.txt").string());
    EXPECT_EQ(index, 1);

    // The picture against the layout: the rows of the folder list and the file list show the
    // fixture (light text on the dark lists), the selection bars are hidden, the hidden file
    // and the picture (filtered out) leave the second file row empty.
    ASSERT_EQ(gDialogShot.argb.size(), size_t(560 * 436));
    EXPECT_TRUE(uires::WritePng("desktop-open-dialog.png", gDialogShot));
    auto env = OpenData("filedialog");
    ASSERT_TRUE(env->IsValid());
    const std::unique_ptr<CHoCanvas> layout = BuildWindow(*env, CFileDialog::kLayout);
    ASSERT_TRUE(layout);
    auto rect = [&](const char* name) {
        CElement* e = nullptr;
        EXPECT_EQ(layout->HoElement()->FindByPathName(name, e), kNoErr) << name;
        return e ? e->Location() : CiRect();
    };
    auto light = [&](const CiRect& c) { return CountNear(gDialogShot, c.left, c.top, c.right, c.bottom, 0xFFE6E6E6, 40); };
    auto dark = [&](const CiRect& c) { return CountNear(gDialogShot, c.left, c.top, c.right, c.bottom, 0xFF1E2024, 6); };
    const CiRect folderRow0 = rect("folder row 0"), folderRow2 = rect("folder row 2");
    const CiRect fileRow0 = rect("file name 0"), fileRow1 = rect("file name 1");
    EXPECT_GT(light(folderRow0), 15) << "\"photos/\"";
    EXPECT_GT(light(rect("folder row 1")), 15) << "\"scenes/\"";
    EXPECT_EQ(light(folderRow2), 0);
    EXPECT_GT(light(fileRow0), 15) << "\"alpha.txt\"";
    EXPECT_EQ(light(fileRow1), 0) << "hidden and filtered files are not listed";
    EXPECT_GT(CountNear(gDialogShot, rect("file size 0").left, rect("file size 0").top, rect("file size 0").right,
                        rect("file size 0").bottom, 0xFFA0A4AB, 40),
              5)
        << "the size \"5 B\"";
    const CiRect fileBack = rect("file back");
    EXPECT_GT(dark(CiRect(fileRow1.top, fileBack.left, fileBack.bottom, fileBack.right)),
              (fileBack.Width() * (fileBack.bottom - fileRow1.top)) * 9 / 10)
        << "no selection bar, nothing below the one file";
    const CiRect ok = rect("ok");
    EXPECT_GT(CountNear(gDialogShot, ok.left, ok.top, ok.right, ok.bottom, 0xFFFFFFFF, 40), 20) << "\"Open\" on the button";
    EXPECT_GT(light(rect("filter text")), 40) << "the filter's description";
}

namespace {

int32_t WindowDesktop::ScriptedSave(const std::filesystem::path& folder, std::function<void(HWND)> step,
                                    CFileSp& out, bool& replaces)
{
    CFileDialog::SetResourceFile(DataPath("filedialog"));
    gDialogPolls = 0;
    gDialogDisplay = display_;
    gDialogStep = std::move(step);
    platform::SetInputPollHook(&DialogScript);
    CFileSp start(folder.string().c_str());
    static const char kFilters[] = "Texts\0*.txt\0";
    const int32_t r = appl_->PutFile(out, replaces, start, kFilters, "Save the scene", "scene.txt");
    platform::SetInputPollHook(nullptr);
    return r;
}

// An element's rectangle in the dialog's layout.
CiRect DialogLayoutRect(const char* name)
{
    auto env = OpenData("filedialog");
    const std::unique_ptr<CHoCanvas> layout = BuildWindow(*env, CFileDialog::kLayout);
    CElement* e = nullptr;
    if (!layout || layout->HoElement()->FindByPathName(name, e) != kNoErr || !e)
        return CiRect();
    return e->Location();
}

} // namespace

TEST_F(WindowDesktop, TheSaveDialogAsksBeforeReplacingAFile)
{
    if (!onServer_ || !display_)
        GTEST_SKIP() << (onServer_ ? "the X server cannot be opened" : why_);
    namespace fs = std::filesystem;
    const fs::path folder = fs::canonical(fs::path(Path("")));
    std::ofstream(folder / "scene.txt") << "old";
    xtest::CXInput input;
    ASSERT_TRUE(input.Ok()) << "the X server has no test extension";
    input.SetPumping(false);
    gDialogInput = &input;
    uires::SPixels asked;
    bool answered = false;
    CFileSp out;
    bool replaces = false;
    const int32_t r = ScriptedSave(folder, [&](HWND dialog) {
        if (gDialogPolls == 30) {
            TypeKeys(dialog, {VK_DOWN, VK_RETURN}); // the first file: the default name, which exists
        } else if (gDialogPolls == 60) {
            asked = PictureDialog(dialog);
            TypeKeys(dialog, {VK_RETURN});
            answered = true;
        }
    }, out, replaces);
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(answered) << "the first Return only asked";
    EXPECT_EQ(std::string(out.Path()), (folder / "scene.txt").string());
    EXPECT_TRUE(replaces);

    // The question on the error line, in its colour, inside the line's rectangle.
    ASSERT_EQ(asked.argb.size(), size_t(560 * 436));
    EXPECT_TRUE(uires::WritePng("desktop-save-replace.png", asked));
    const CiRect l = DialogLayoutRect("error line");
    ASSERT_GT(l.Width(), 0);
    EXPECT_GT(CountNear(asked, l.left, l.top, l.right, l.bottom, 0xFFFF8A80, 50), 40);
    EXPECT_EQ(CountNear(asked, l.left, l.bottom + 4, l.right, l.bottom + 10, 0xFFFF8A80, 50), 0);
    // The selected first file: the selection bar's blue across its row, not across the next.
    const CiRect r0 = DialogLayoutRect("file name 0");
    EXPECT_GT(CountNear(asked, 200, r0.top, 540, r0.bottom, 0xFF2F6FD8, 8), 340 * 16 / 2);
    EXPECT_EQ(CountNear(asked, 200, r0.bottom + 2, 540, r0.bottom + 16, 0xFF2F6FD8, 8), 0);
}

// Control+A selects the whole name of a save: it shows on the selection's colour, and the name
// typed next replaces it.
TEST_F(WindowDesktop, ControlASelectsTheNameWhichTheTypedNameReplaces)
{
    if (!onServer_ || !display_)
        GTEST_SKIP() << (onServer_ ? "the X server cannot be opened" : why_);
    const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(Path("")));
    xtest::CXInput input;
    ASSERT_TRUE(input.Ok()) << "the X server has no test extension";
    input.SetPumping(false);
    gDialogInput = &input;
    uires::SPixels selected;
    CFileSp out;
    bool replaces = true;
    const int32_t r = ScriptedSave(folder, [&](HWND dialog) {
        if (gDialogPolls == 30) {
            TypeKeys(dialog, {});
            Display* d = input.Display();
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), 1, 0);
            XFlush(d);
            input.Key(XK_a);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), 0, 0);
            XFlush(d);
        } else if (gDialogPolls == 60) {
            selected = PictureDialog(dialog);
            TypeKeys(dialog, {'N', 'E', 'W', VK_OEM_PERIOD, 'T', 'X', 'T', VK_RETURN});
        }
    }, out, replaces);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(std::string(out.Path()), (folder / "new.txt").string()) << "the typed name replaced the selected one";
    EXPECT_FALSE(replaces);
    ASSERT_EQ(selected.argb.size(), size_t(560 * 436));
    EXPECT_TRUE(uires::WritePng("desktop-save-select-all.png", selected));
    const CiRect f = DialogLayoutRect("path back");
    EXPECT_GT(CountNear(selected, f.left, f.top, f.right, f.bottom, 0xFF2F6FD8, 8), f.Width() * f.Height() / 2)
        << "the selected name on the selection's colour";
}

// ---- The dialog's window without a display: clicks and keys reach its state ----------------

namespace {

class FileDialogWindowTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        UseSystemFile(*appl_);
        namespace fs = std::filesystem;
        folder_ = fs::canonical(fs::path(Path(""))).string();
        fs::create_directories(folder_ + "/photos");
        fs::create_directories(folder_ + "/scenes");
        std::ofstream(folder_ + "/alpha.txt") << "12345";
        std::ofstream(folder_ + "/scenes/notes.txt") << "notes";
        env_ = OpenData("filedialog");
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        env_.reset();
        HostTest::TearDown();
    }
    std::string Text(CFileDialog& d, const char* name)
    {
        CElement* e = nullptr;
        if (d.Window()->HoElement()->FindByPathName(name, e) != kNoErr)
            return "(none)";
        auto* t = dynamic_cast<CTxElement*>(e);
        return t && t->TxString() ? t->TxString() : "(none)";
    }
    static MSG Message(HWND w, UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        MSG m;
        m.hwnd = w;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        return m;
    }
    static LPARAM At(const CiRect& r) { return MakeLParam(r.left + 4, r.top + 4); }

    std::string folder_;
    std::unique_ptr<CResourceEnv> env_;
};

} // namespace

TEST_F(FileDialogWindowTest, ClicksAndKeysOfTheDialogWindowReachItsStateAndItsTexts)
{
    CFileDialogModel model(CFileDialogModel::EKind::Save, nullptr, 0, folder_, "scene.txt");
    CFileDialog d(*env_, model, "Save the scene");
    ASSERT_EQ(d.Create(), kNoErr);
    d.Show();
    const HWND w = d.WindowHandle();
    EXPECT_EQ(Text(d, "title text"), "Save the scene");
    EXPECT_EQ(Text(d, "ok|ok title"), "Save");
    EXPECT_EQ(Text(d, "folder text"), folder_);
    EXPECT_EQ(Text(d, "folder row 0"), "photos/");
    EXPECT_EQ(Text(d, "file name 0"), "alpha.txt");
    EXPECT_EQ(Text(d, "file size 0"), "5 B");
    EXPECT_EQ(Text(d, "path text"), "scene.txt_");
    CElement* bar = nullptr;
    ASSERT_EQ(d.Window()->HoElement()->FindByPathName("file selection", bar), kNoErr);
    EXPECT_FALSE(bar->Visible()) << "nothing is selected yet";

    // A click on the first file selects it: the bar moves onto its row, its name fills the field.
    ASSERT_TRUE(d.Handle(Message(w, WM_LBUTTONDOWN, 0, At(d.ElementRect("file name 0")))));
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->Location().top, d.ElementRect("file name 0").top);
    EXPECT_EQ(Text(d, "path text"), "alpha.txt_");
    // Return on an existing file asks first: the question shows on the error line.
    ASSERT_TRUE(d.Handle(Message(w, WM_KEYDOWN, VK_RETURN)));
    EXPECT_NE(Text(d, "error line").find("Replace"), std::string::npos) << Text(d, "error line");
    {
        int32_t pw = 0, ph = 0;
        const uint32_t* px = platform::WindowPixels(w, pw, ph);
        ASSERT_NE(px, nullptr);
        const CiRect l = d.ElementRect("error line");
        int pink = 0;
        for (int32_t y = l.top; y < l.bottom && y < ph; ++y)
            for (int32_t x = l.left; x < l.right && x < pw; ++x)
                pink += Near(px[size_t(y) * size_t(pw) + size_t(x)], 0xFFFF8A80, 50);
        EXPECT_GT(pink, 40) << "the question is drawn on the error line";
    }
    ASSERT_TRUE(d.Handle(Message(w, WM_KEYDOWN, VK_ESCAPE)));
    EXPECT_EQ(model.Outcome(), CFileDialogModel::EOutcome::Running);

    // A double click on a folder enters it; "Up" comes back.
    ASSERT_TRUE(d.Handle(Message(w, WM_LBUTTONDBLCLK, 0, At(d.ElementRect("folder row 1")))));
    EXPECT_EQ(Text(d, "folder text"), folder_ + "/scenes");
    EXPECT_EQ(Text(d, "file name 0"), "notes.txt");
    ASSERT_TRUE(d.Handle(Message(w, WM_LBUTTONDOWN, 0, At(d.ElementRect("up")))));
    EXPECT_EQ(Text(d, "folder text"), folder_);

    // Backspace empties the field, then goes to the parent; a pasted name and Return choose it
    // in the folder shown.
    for (size_t i = 0; i < std::strlen("alpha.txt"); ++i)
        ASSERT_TRUE(d.Handle(Message(w, WM_KEYDOWN, VK_BACK)));
    EXPECT_EQ(Text(d, "path text"), "_");
    EXPECT_EQ(Text(d, "folder text"), folder_);
    ASSERT_TRUE(d.Handle(Message(w, WM_KEYDOWN, VK_BACK)));
    EXPECT_EQ(Text(d, "folder text"), std::filesystem::path(folder_).parent_path().string());
    ASSERT_TRUE(d.Handle(Message(w, WM_LBUTTONDOWN, 0, At(d.ElementRect("home")))));
    EXPECT_EQ(Text(d, "folder text"), CFileDialogModel::HomeFolder());
    ASSERT_TRUE(model.Open(folder_));
    platform::SetClipboardText("pasted.txt\n");
    ASSERT_TRUE(d.Handle(Message(w, WM_PASTE, 0)));
    EXPECT_EQ(Text(d, "path text"), "pasted.txt_");
    ASSERT_TRUE(d.Handle(Message(w, WM_KEYDOWN, VK_RETURN)));
    ASSERT_EQ(model.Outcome(), CFileDialogModel::EOutcome::Chosen);
    EXPECT_EQ(model.Result(), folder_ + "/pasted.txt");
}

// The filter's label shows its patterns once, whether or not its description names them.
TEST_F(FileDialogWindowTest, TheFilterLabelNamesItsPatternsOnce)
{
    const struct {
        const char* filter;
        const char* shown;
    } cases[] = {
        {"Quarn Scene (*.vl7)\0*.vl7\0\0", "Quarn Scene (*.vl7)"},
        {"Pictures\0*.bmp;*.png\0\0", "Pictures (*.bmp;*.png)"},
    };
    for (const auto& c : cases) {
        CFileDialogModel model(CFileDialogModel::EKind::Save, c.filter, 1, folder_, "scene.vl7");
        CFileDialog d(*env_, model, "Save the scene");
        ASSERT_EQ(d.Create(), kNoErr);
        d.Show();
        EXPECT_EQ(Text(d, "filter text"), c.shown);
    }
}

TEST_F(FileDialogWindowTest, WithoutADisplayTheInstalledDialogCancelsAsBefore)
{
    if (platform::HasDisplay())
        GTEST_SKIP() << "a display is up";
    CFileSp out, start(folder_.c_str());
    int32_t index = 1;
    EXPECT_EQ(appl_->GetFile(out, start, "", "Open", nullptr, &index), kStatusCancelled);
}
