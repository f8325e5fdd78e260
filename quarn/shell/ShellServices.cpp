/*
 * Holds small services the shell shares, largely independent of each other: pictures for the
 * clipboard, the build information box, a watch on the document size, a task table and the
 * mouse-over help. The clipboard functions open the system clipboard only once their data is ready
 * and close it again on each path after that. The mouse-over functions work on one shared state,
 * which remembers the element under the pointer between calls.
 */
#include "quarn/shell/ShellServices.h"

#include <cstdio>
#include <new>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/FrImNavigator.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/edit/UINotices.h"
#include "platform/Clipboard.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/TerrainExport.h"
#include "quarn/terrainui/TerrainEditor.h"

// ---- Clipboard -----------------------------------------------------------------------------------

CClipboard::CClipboard(HWND owner) : open_(1), owner_(owner ? owner : platform::GetActiveWindow()) {}

// Marks only this object as closed; the system clipboard is opened and closed by the copying
// functions themselves.
CClipboard::~CClipboard()
{
    open_ = 0;
}

// Builds a 24-bit DIB in memory: a 40-byte header, then the rows. The height is positive, so by
// the DIB convention the first row of samples is the bottom line of the picture. Empty for a size
// of zero or less, null samples or too little memory.
std::vector<uint8_t> GreyHeightsDib(int32_t rows, const uint16_t* samples, int32_t samplesPerRow)
{
    std::vector<uint8_t> dib;
    if (rows <= 0 || samplesPerRow <= 0 || !samples)
        return dib;
    // DIB rows are padded to a multiple of 4 bytes: 5 samples need 15 bytes and take 16, while 64
    // samples need 192 and take just that.
    const size_t stride = (size_t(samplesPerRow) * 3 + 3) & ~size_t(3);
    try {
        dib.assign(40 + stride * size_t(rows), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Writes the lowest byte first, as the header requires, whatever the byte order of the
    // machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Fields not set here stay zero from the assign above; a zero compression field means plain
    // RGB.
    put32(0, 40);
    put32(4, uint32_t(samplesPerRow));
    put32(8, uint32_t(rows));
    dib[12] = 1;   // planes
    dib[14] = 24;  // bits a pixel
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* out = dib.data() + 40 + stride * size_t(r);
        const uint16_t* in = samples + size_t(r) * size_t(samplesPerRow);
        // Only the high byte of a height survives, the same in all three colours: 0x80FF becomes
        // grey 0x80.
        for (int32_t x = 0; x < samplesPerRow; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = uint8_t(in[x] >> 8);
    }
    return dib;
}

// The picture is built before the clipboard is opened, so a failure to build it leaves the
// clipboard's content alone.
bool CopyGreyHeightsToClipboard(int32_t rows, CClipboard& clipboard, const uint16_t* samples, int32_t samplesPerRow)
{
    if (!clipboard.IsOpen())
        return false;
    std::vector<uint8_t> dib = GreyHeightsDib(rows, samples, samplesPerRow);
    // Another window holding the clipboard open refuses the picture.
    if (dib.empty() || !platform::OpenClipboard(clipboard.Owner()))
        return false;
    const bool taken = platform::SetClipboardDib(std::move(dib));
    platform::CloseClipboard();
    return taken;
}

// Copies one of the editor's two picture sources. A refused clipboard and a refused picture both
// answer kErrOutOfMemory; kErrNotFound means that the source has no picture or terrain.
int32_t CopyPictureSource(CTerrainEditor& editor, int32_t which)
{
    if (which < 0 || which > 1)
        return kErrInvalidParameter;
    CClipboard clipboard(editor.DestWindow());
    const CTerrainEditor::SPictureSource& source = editor.pictureSources[which];
    switch (source.kind) {
    case CTerrainEditor::kSourceBlack:
    case CTerrainEditor::kSourceGrey25:
    case CTerrainEditor::kSourceGrey50:
    case CTerrainEditor::kSourceGrey75:
    case CTerrainEditor::kSourceWhite: {
        // A plain source is a small picture filled with its level.
        const uint16_t level = uint16_t(source.kind << 8);
        // The kind's value is the grey level itself: the shift moves it into the high byte, which
        // GreyHeightsDib takes back. A kind of 128 would give samples of 0x8000 and grey 128
        // throughout.
        const std::vector<uint16_t> grey(64 * 64, level);
        return CopyGreyHeightsToClipboard(64, clipboard, grey.data(), 64) ? kNoErr : int32_t(kErrOutOfMemory);
    }
    case CTerrainEditor::kSourcePictureFile: {
        if (!source.picture)
            return kErrNotFound;
        // Another window holding the clipboard open refuses the copy.
        if (!platform::OpenClipboard(clipboard.Owner()))
            return kErrOutOfMemory;
        const bool taken = CopyImageToClipboard(source.picture);
        platform::CloseClipboard();
        return taken ? kNoErr : int32_t(kErrOutOfMemory);
    }
    // Any kind not named above is taken as a terrain source.
    default: {
        C3dHeightField* terrain = source.terrain;
        if (!terrain)
            return kErrNotFound;
        // The hold lasts until the copy is done, since the grid is read below. It is taken before
        // the clipboard is opened, so a failure here has nothing to close.
        C3dHeightField::CMemHolder hold(false, terrain);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
        // The heights go whole (high byte grey, low byte in alpha) so that a paste gives them
        // back; another window holding the clipboard open refuses them.
        const int32_t n = terrain->GridSide();
        if (!platform::OpenClipboard(clipboard.Owner()))
            return kErrOutOfMemory;
        const bool taken = CopyGridToClipboard(terrain->Grid(), n, n);
        platform::CloseClipboard();
        return taken ? kNoErr : int32_t(kErrOutOfMemory);
    }
    }
}

// ---- Build information ------------------------------------------------------------------------------

std::string BuildInfoText()
{
    // The date and time are those at which this source file was compiled, so they do not move when
    // only other files are rebuilt. The "j" follows the number when the Kanji setting is on.
    char text[128];
    std::snprintf(text, sizeof text, "Version: %d.%d.%d.%d%s  \n%s %s", 7, 1, 0, 74,
                  CIntlSupport::IsKanji() ? "j" : "", __DATE__, __TIME__);
    return text;
}

void ShowBuildInfo()
{
    // There is no owner window, so MB_TASKMODAL is what blocks the thread's other top-level
    // windows while the box is up.
    platform::MessageBox(HWND(0), BuildInfoText().c_str(), "Quarn Build Info",
                         MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONINFORMATION);
}

// ---- Working area -------------------------------------------------------------------------------------

namespace {

// Reads the document size of the current document's settings. On false, width and height keep what
// the caller put in.
bool ShellServicesWorkingArea(double& width, double& height)
{
    C3dDocument* document = GetCurrentDocument();
    CDocSettings* settings = document ? document->GetDocSettings() : nullptr;
    if (!settings)
        return false;
    // The settings are held before their record is looked at and until both values are copied.
    CHolder holder(settings);
    if (!settings->Record())
        return false;
    width = double(settings->Record()->documentWidth);
    height = double(settings->Record()->documentHeight);
    return true;
}

} // namespace

CWorkingAreaMonitor::CWorkingAreaMonitor(uint8_t* flag) : flag_(flag)
{
    ShellServicesWorkingArea(width_, height_);
}

// Compares the size at the end of the monitor's life with the one at its start and clears the flag
// when they differ. The flag must therefore outlive the monitor; a null flag is allowed. When no
// settings can be read at the end, the flag stays as it is.
CWorkingAreaMonitor::~CWorkingAreaMonitor()
{
    double width = width_, height = height_;
    if (flag_ && ShellServicesWorkingArea(width, height) && (width != width_ || height != height_))
        *flag_ = 0;
}

// ---- Small operations -----------------------------------------------------------------------------

double TimeScaleStep(const w3dCAnimManager& clock, int32_t unit)
{
    return clock.StepDuration(unit);
}

bool FileSpecExists(const CFileSp& spec)
{
    CFile file(spec);
    // Any answer other than kNoErr counts as a file that does not exist.
    return file.Exists() == kNoErr;
}

// ---- Tasks -------------------------------------------------------------------------------------------

CTask::~CTask()
{
    // A running task's thread is not waited for: it is let go, as a terminated one would be.
    if (thread.joinable()) {
        // Destroying a std::thread that is still joinable ends the program, so one of the two
        // branches has to release it.
        if (running)
            thread.detach();
        else
            thread.join();
    }
}

// When a task cannot be allocated the table keeps those made so far and is marked invalid, so it
// may be shorter than count.
CTaskTable::CTaskTable(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CTask> task(new (std::nothrow) CTask);
        if (!task) {
            valid_ = false;
            return;
        }
        tasks_.push_back(std::move(task));
    }
}

// ---- Mouse-over help of image elements -------------------------------------------------------------

namespace {

// Points to the current element without owning it. ForgetMouseOverElement has to be called before
// that element is destroyed, or the next mouse move would redraw through a dead pointer.
struct SShellMouseOver {
    CElement* current = nullptr;
    CTimer hover;    // since the pointer came onto the current element
    CTimer display;  // since its help last went out
    bool suppressed = false;
};

SShellMouseOver& ShellMouseOver()
{
    static SShellMouseOver state;
    return state;
}

// The element's help through its window: the status line's kind 5 and the mouse-over text.
void ShellShowHelp(CElement* element)
{
    auto* root = dynamic_cast<CHoElement*>(element->Root());
    auto* canvas = root ? dynamic_cast<CUIHostCanvas*>(root->Canvas()) : nullptr;
    CResourceEnv* env = canvas ? canvas->ResEnv() : nullptr;
    CUICmFunction* function = canvas ? canvas->UICmF() : nullptr;
    // Stamped even when no help can be sent, so that attempts for an element without texts are
    // spaced out as well.
    ShellMouseOver().display.RememberTicks();
    if (!env || !function)
        return;
    // The texts are looked up by the element's name: entry 0 is the title and entry 1 the help.
    // With fewer than two entries nothing is sent.
    CIxText texts(*env, element->Name(), CIxText::kNone);
    if (!texts.IsValid() || texts.Entries() < 2)
        return;
    // A std::string must not be made from a null pointer, so missing texts become empty ones.
    const std::string title = texts.Text(0) ? texts.Text(0) : "", text = texts.Text(1) ? texts.Text(1) : "";
    const CUIMessage help(CUIMessage::EUIMsgType(5), title.c_str(), text.c_str(), nullptr, CUIMessage::kMsgGlobal);
    function->SendUIMessage(&help);
    NotifyWithElementRect(*element, *function, title.c_str(), text.c_str());
}

} // namespace

void SetMouseOverSuppressed(bool on)
{
    ShellMouseOver().suppressed = on;
}

bool MouseOverSuppressed()
{
    return ShellMouseOver().suppressed;
}

CElement* MouseOverElement()
{
    return ShellMouseOver().current;
}

void ForgetMouseOverElement(const CElement* element)
{
    // Forgets only when this very element is the current one, and asks for no redraw.
    if (element && ShellMouseOver().current == element)
        ShellMouseOver().current = nullptr;
}

// Follows the pointer over one element: entering redraws the element left behind and sends the
// help, staying repeats it, leaving redraws and forgets. Answers kStatusHandled whenever the
// pointer is inside an active element, with or without help.
int32_t ImageElementMouseOver(CElement* element, const C2iVector& point)
{
    SShellMouseOver& state = ShellMouseOver();
    CAppl* appl = CAppl::Appl();
    if (state.suppressed || !appl || !appl->CanActivate(0))
        return kNoErr;
    if (!element || element->Identity() != CImElement::kImel)
        return kErrUnexpectedType;
    if (!element->Active())
        return kNoErr;
    const CiRect place = element->Location();
    // The point counts from the element's own corner, and the far edges are outside: at a width of
    // 20, x = 19 is in and x = 20 is out.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < place.Width() && point.y < place.Height();
    if (!inside) {
        // Elements the pointer was not on also get here; they must not clear another element's
        // entry.
        if (state.current == element) {
            element->Invalidated(true);
            state.current = nullptr;
        }
        return kNoErr;
    }
    const bool wantsHelp = element->Name() && element->Name()[0] != '\0';
    if (state.current != element) {
        if (state.current)
            state.current->Invalidated(true);
        state.current = element;
        if (wantsHelp) {
            state.hover.RememberTicks();
            ShellShowHelp(element);
        }
    } else if (wantsHelp && state.hover.DeltaTicks() > 60 && state.display.DeltaTicks() > 2) {
        // hover is not restarted here, so once it has passed 60 ticks the help repeats as long as
        // the pointer stays, with at least 3 ticks between two sendings.
        ShellShowHelp(element);
    }
    return kStatusHandled;
}
