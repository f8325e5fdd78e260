/*
 * Runs the window in which sky and fog presets are browsed, previewed, edited and applied. A
 * folder holds category files; the open one is library_, and its presets fill a grid whose first
 * cell shows preset number scroll_. Picking a cell loads that preset into the preview scene's own
 * sky and sun light, and accepting copies those two to the document or to the objects given to
 * BeginForLab. User actions arrive in DispatchUIMessage, which hands them to the other methods.
 * Edited texts belong to selectedId_ in the open library, so CommitTextEdits has to run before
 * either of them changes.
 */
#include "quarn/skyui/SkyFogPresets.h"
#include "fulcrum/core/ResourceEnv.h"
#include "quarn/files/RememberedFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <new>
#include <system_error>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dTexture.h"
#include "quarn/renderui/PreviewHeartbeats.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/controls/EditControl.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyAction.h"
#include "quarn/light/DocumentSky.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyFogPresetsDefault.h"

namespace {

// The layout name also serves as the group of the window's messages: a category line sends with
// it, and OwnClose_ checks it before it lets ok or cancel close the window.
constexpr char kSkyFogPresetsLayout[] = "skyfogpresets";
constexpr uint32_t kSkyFogPresetsUnmarked = 0x00000000u;
constexpr uint32_t kSkyFogPresetsMarked = 0x00FF0000u;
constexpr uint32_t kSkyFogPresetsEmptyCell = 0xFF000000u;
const CImVector kSkyFogPresetsLineGrey(0xFF969696u);
const CImVector kSkyFogPresetsCurrentGrey(0xFF0A0A0Au);

// The window constructed last. The destructor clears this only while it still points at the window
// being destroyed, so an older window that goes away does not wipe out a newer one.
CSkyFogPresets* gSkyFogPresets = nullptr;
// The folder of the last export, for the run.
std::string gSkyFogPresetsExportPlace;

int32_t SkyFogPresetsHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    // The window's own heartbeat (its elements' procedures) goes on beside the preview's.
    CHoCanvas::Heartbeat(identity, parms, data);
    // The identity is the window pointer that SetupDialog passed on subscribing. It is used
    // without a lookup, so the subscription must end before the window does; the destructor does
    // that as its first step.
    auto* window = reinterpret_cast<CSkyFogPresets*>(identity);
    return window ? window->PreviewHeartbeat(parms) : 0;
}

CSpoolSys* SkyFogPresetsScratch(CAppl* appl)
{
    // Null without an application. Callers pass the result on to the preset files and pictures
    // they make, and FolderMenu_ tests it before it builds a menu.
    return appl ? appl->SpoolEnv() : nullptr;
}

// A category line sends a kind-1 message of class "category" naming its text.
int32_t SkyFogPresetsCategoryProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* line = dynamic_cast<CTxElement*>(element);
    if (!line)
        return 0;
    // The line reports itself as the element hit, then sends its own visible text as the message
    // name. DispatchUIMessage therefore gets the category's name and needs no line index, and
    // scrolling the list cannot put the two out of step.
    hit = element;
    const char* text = line->TxString();
    CUIMessage message(CUIMessage::kUIMsgNotify, text ? text : "", "category", kSkyFogPresetsLayout,
                       CUIMessage::kMsgLocal);
    message.SetXY1(point);
    return element->Notification(message, element);
}

// Copies the pixels of from into the rectangle of to, scaled to fit (nearest pixel).
void SkyFogPresetsBlit(CImage& from, CImage& to, const CiRect& area)
{
    // Both pictures are held for the whole copy, because Get() is read for each row. The target is
    // held with the extra true argument, as in SkyFogPresetsFill and ShiftCells_, where pixels are
    // written too. If either hold fails nothing is drawn.
    CHolder source(&from);
    CHolder target(&to, true);
    if (!source.IsHeld() || !target.IsHeld())
        return;
    const int32_t fw = int32_t(from.UnitsPerRow()), fh = int32_t(from.TotalRows());
    const int32_t tw = int32_t(to.UnitsPerRow()), th = int32_t(to.TotalRows());
    const int32_t w = area.Width(), h = area.Height();
    // Empty sizes end the copy here, which also keeps h and w from being zero in the divisions
    // below.
    if (fw <= 0 || fh <= 0 || w <= 0 || h <= 0)
        return;
    // Starting at max(0, -area.top) skips the rows above the target, and the second condition
    // stops at its last row. With area.top at -5 the loop starts at y = 5, which lands on target
    // row 0, and the scale still counts from the true top of the area.
    for (int32_t y = std::max(0, -area.top); y < h && area.top + y < th; ++y) {
        // Integer scaling picks the nearest lower source row. For a source of 100 rows drawn 50
        // high, y = 10 reads row 10 * 100 / 50 = 20. As y stays below h, the result stays below
        // fh.
        const int32_t sy = y * fh / h;
        CImVector* row = to.Get() + size_t(area.top + y) * tw;
        const CImVector* sourceRow = from.Get() + size_t(sy) * fw;
        for (int32_t x = std::max(0, -area.left); x < w && area.left + x < tw; ++x)
            row[area.left + x] = sourceRow[x * fw / w];
    }
}

// Fills the half-open rectangle, so right and bottom are not painted. The area is clipped to the
// picture, which lets DrawCellFrame pass edges one pixel outside a cell even at the picture's
// border.
void SkyFogPresetsFill(CImage& to, const CiRect& area, uint32_t colour)
{
    CHolder target(&to, true);
    if (!target.IsHeld())
        return;
    const int32_t tw = int32_t(to.UnitsPerRow()), th = int32_t(to.TotalRows());
    for (int32_t y = std::max(0, area.top); y < std::min(area.bottom, th); ++y)
        for (int32_t x = std::max(0, area.left); x < std::min(area.right, tw); ++x)
            to.Get()[size_t(y) * tw + x] = CImVector(colour);
}

} // namespace

// The window is current from its construction on, before any set-up has run, so Current() can
// return a window whose elements have not been found yet.
CSkyFogPresets::CSkyFogPresets(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, WS_POPUP), appl_(appl)
{
    gSkyFogPresets = this;
}

CSkyFogPresets::~CSkyFogPresets()
{
    // The heartbeat goes first, since its procedure reaches the preview element and the pictures
    // that are taken apart below.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    CloseCategoryFile();
    // An element that still shows one of the window's own pictures lets go of it before the
    // picture is deleted; otherwise it would be left with a pointer to freed memory. An element
    // that shows some other picture is left as it is.
    if (grid_ && gridImage_ && grid_->Image() == gridImage_)
        grid_->ImResetImage(false, false, false);
    if (previewElement_ && previewImage_ && previewElement_->Image() == previewImage_)
        previewElement_->ImResetImage(false, false, false);
    delete gridImage_;
    delete previewImage_;
    textEdits_.DeleteFields();
    // An undo action that was prepared but never posted still belongs to the window.
    // PostPendingAction_ clears the member before posting, so a posted action is not deleted here.
    delete pendingAction_;
    if (gSkyFogPresets == this)
        gSkyFogPresets = nullptr;
}

CSkyFogPresets* CSkyFogPresets::Current()
{
    return gSkyFogPresets;
}

void CSkyFogPresets::Beep()
{
    FulcrumBeep_();
}

bool CSkyFogPresets::AskCategoryName(std::string& name)
{
    return AskPresetCategoryName(UICmF(), name);
}

bool CSkyFogPresets::ConfirmDelete(const char* layout)
{
    return ConfirmPresetDelete(UICmF(), layout);
}

// Returns false only when the user declines the dialog. If the dialog's resources or set-up fail,
// the answer is true with name and text unchanged, so AddPreset_ goes on and stores the preset
// under the proposed name.
bool CSkyFogPresets::AskNewPreset(std::string& name, std::string& text)
{
    std::unique_ptr<CResourceEnv> env = OpenPresetDialogResources("addpreset");
    if (!env)
        return true;
    CAddPreset dialog(UICmF(), env.get());
    if (!dialog.IsValid() || dialog.Setup() != kNoErr)
        return true;
    // The dialog gets a pointer to the window's own preview scene, not a second one, so both work
    // on the same sky and render.
    dialog.SetAddPresetPreview(&preview_, true, false);
    dialog.SetTexts("", name.c_str());
    if (dialog.Ask() != EPresetDialogAnswer::kAccept)
        return false;
    CPresetDescription typed;
    dialog.ReadTexts(&typed);
    name = typed.Name();
    text = typed.Text();
    return true;
}

// On false, chooseAnswer_ holds the reason, which OpenSkyFile returns to its caller. On true, path
// holds the chosen file and chooseAnswer_ is left alone.
bool CSkyFogPresets::ChooseImportFile(std::string& path)
{
    CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform) {
        chooseAnswer_ = kErrGeneric;
        return false;
    }
    // Every entry of the filter list, each ended by a zero, and a closing zero.
    std::string filter = TextListFilter(ResEnv(), "sky file filter");
    // The length is given because the text contains zeros that a plain C string would stop at: 18
    // visible characters plus the two closing zeros make 20.
    if (filter.empty())
        filter.assign("Quarn files(*.sky)\0\0", 20);
    CFileSp chosen, folder = RememberedFolder(kFolderImportSky);
    // Modality is raised around the system's file dialog and lowered again before the answer is
    // looked at, so the early returns below cannot leave it raised.
    if (UICmF())
        UICmF()->IncreaseModality();
    const int32_t answer = platform->GetFile(chosen, folder, filter.c_str(), "", "", nullptr);
    if (UICmF())
        UICmF()->DecreaseModality();
    if (answer != kNoErr) {
        chooseAnswer_ = answer;
        return false;
    }
    // A folder that cannot be remembered takes nothing.
    if (!RememberFolder(kFolderImportSky, folder)) {
        // This value is neither kNoErr nor kStatusCancelled, so the import handler passes it on as
        // the message's result instead of treating it as a cancelled dialog.
        chooseAnswer_ = 1;
        return false;
    }
    path = chosen.Path();
    return true;
}

// Every failure, a cancelled dialog included, comes back as plain false; the export handler then
// counts the message as handled and shows nothing more.
bool CSkyFogPresets::ChooseExportFile(std::string& path)
{
    CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform)
        return false;
    const std::string filter = TextEntry_("sky export file filter", 0);
    // Entry 1 of the "names" list is the proposed export file name. Entry 0 names presets read
    // from older scenes and entry 2 is the pattern for new presets, so the order of that list
    // matters to this code.
    std::string name = TextEntry_("names", 1);
    if (name.empty())
        name = "Sky Presets.vsk";
    CFileSp chosen, folder;
    // With nothing remembered yet the folder stays default constructed and the platform gets no
    // starting place from here.
    if (const std::string start = RememberedExportPlace(); !start.empty())
        folder = CFileSp(start.c_str());
    bool replaces = false;
    if (UICmF())
        UICmF()->IncreaseModality();
    const int32_t err = platform->PutFile(chosen, replaces, folder,
                                          filter.empty() ? "Quarn files(*.sky)" : filter.c_str(), "Export",
                                          name.c_str());
    if (UICmF())
        UICmF()->DecreaseModality();
    if (err != kNoErr)
        return false;
    path = chosen.Path();
    return true;
}

std::string CSkyFogPresets::RememberedExportPlace() const
{
    return gSkyFogPresetsExportPlace;
}

// Keeps the part before the last slash: "/skies/evening/Dusk.sky" leaves "/skies/evening". A path
// without a slash clears the memory, and so does a file directly under the root, where the part
// before the slash is empty.
bool CSkyFogPresets::RememberExportPlace(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    gSkyFogPresetsExportPlace = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return true;
}

bool CSkyFogPresets::TrackPointer(C2iVector& desktop)
{
    return EditDialogTrackPointer(desktop);
}

C2iVector CSkyFogPresets::PointerLocation() const
{
    return EditDialogPointer();
}

intptr_t CSkyFogPresets::TrackFolderMenu(CMenu& menu)
{
    return TrackPresetFolderMenu(menu, PointerLocation(), DestWindow());
}

// Reads one entry of a text resource. A missing list, an entry past its end and the invalid-text
// marker all give an empty string, so callers need a single test before they put in their built-in
// text.
std::string CSkyFogPresets::TextEntry_(const char* list, uint32_t entry) const
{
    if (!ResEnv())
        return {};
    CIxText texts(*ResEnv(), list, entry);
    if (texts.Result() != kNoErr || !texts.IsValid() || entry >= texts.Entries())
        return {};
    const char* text = texts.Text(entry);
    return text && std::strcmp(text, CIxText::kInvalidText) != 0 ? std::string(text) : std::string();
}

// ---- Set-up ------------------------------------------------------------------------------------

int32_t CSkyFogPresets::SetupDialog(CResourceEnv* env)
{
    // Finds the elements, binds their procedures, then makes the two pictures and the preview
    // scene, and subscribes the heartbeat last, when all that it touches exists. Any failure ends
    // the set-up at once. Pictures and scene objects that already exist are kept, so running it
    // again does not make them twice.
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kSkyFogPresetsLayout))
        return err;
    CHoElement* root = HoElement();
    grid_ = FindEditDialogElement<CImElement>(root, "preset grid");
    previewElement_ = FindEditDialogElement<CImElement>(root, "preview image");
    hdriMark_ = FindEditDialogElement<CImElement>(root, "HDRI mark");
    nameField_ = FindEditDialogElement<CTxElement>(root, "preset name");
    descriptionField_ = FindEditDialogElement<CTxElement>(root, "preset description");
    folderLabel_ = FindEditDialogElement<CTxElement>(root, "preset popup");
    gridTrack_ = FindEditDialogElement<CImElement>(root, "scrollParent");
    gridThumb_ = FindEditDialogElement<CImElement>(root, "scrollerParent");
    categoryTrack_ = FindEditDialogElement<CImElement>(root, "catscrollParent");
    categoryThumb_ = FindEditDialogElement<CImElement>(root, "catscrollerParent");
    gridState_ = FindEditDialogElement<CImElement>(root, "scroll item");
    categoryState_ = FindEditDialogElement<CImElement>(root, "catscroll item");
    // An element that is absent or of another type fails the set-up here.
    if (!grid_ || !previewElement_ || !hdriMark_ || !nameField_ || !descriptionField_ || !folderLabel_ ||
        !gridTrack_ || !gridThumb_ || !categoryTrack_ || !categoryThumb_ || !gridState_ || !categoryState_)
        return kErrUnexpectedType;
    for (int32_t i = 0; i < kSkyCategoryLines; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "category text%d", int(i));
        CElement* line = nullptr;
        // Unlike the buttons below, the category lines get a procedure of this window's own,
        // because their message has to carry the text shown and not the element's name.
        if (int32_t err = FindGetElementProcs(name, line, &SkyFogPresetsCategoryProc, nullptr, nullptr))
            return err;
        if (!(categoryLines_[i] = dynamic_cast<CTxElement*>(line)))
            return kErrUnexpectedType;
    }
    for (int32_t i = 0; i < kSkyGridCells; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "grid%d", int(i));
        auto* cell = FindEditDialogElement<CElement>(grid_, name);
        if (!cell)
            return kErrUnexpectedType;
        // The cells' rectangles are copied once. They serve both as places in gridImage_, which is
        // made in the grid's size, and as the areas SelectAt and CellAt_ test pointer positions
        // against.
        cellRects_[i] = cell->Location();
    }
    // The names must match the layout, as the first one not found fails the set-up. They come back
    // as message names in DispatchUIMessage, so a name added here needs an entry in that table to
    // have any effect of its own.
    struct {
        const char* name;
        TButtonProc button;
        TKeyProc key;
    } const buttons[] = {
        {"ok", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImOKKey},
        {"cancel", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImCancelKey},
        {"add", &CUIHostCanvas::DefIxImButton, nullptr},
        {"delete", &CUIHostCanvas::DefIxImButton, nullptr},
        {"import", &CUIHostCanvas::DefIxImButton, nullptr},
        {"export", &CUIHostCanvas::DefIxImButton, nullptr},
        {"catadd", &CUIHostCanvas::DefIxImButton, nullptr},
        {"catdelete", &CUIHostCanvas::DefIxImButton, nullptr},
        {"preset grid", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"preview image", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"preset name", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"preset description", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"preset popup menu", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"scrollUp", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"scrollDown", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"scrollParent", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"scrollerParent", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"scroll item", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"catscrollUp", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"catscrollDown", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"catscrollParent", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"catscrollerParent", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
        {"catscroll item", &CUIHostCanvas::DefLocalNotifyButton, nullptr},
    };
    for (const auto& b : buttons)
        if (int32_t err = FindSetElementProcs(b.name, b.button, nullptr, b.key))
            return err;
    // The background is made fully transparent but must exist all the same; its absence counts as
    // a wrong layout.
    if (auto* background = FindEditDialogElement<CImElement>(root, "category background"))
        background->SetImOpacity(0.0f, false);
    else
        return kErrUnexpectedType;

    // The grid and the preview show pictures of their own.
    const CiRect area = grid_->Location();
    // The picture is allocated only on the first run, and the destructor deletes it. Drawing code
    // writes into it directly and then calls ImChanged on grid_, so the element shows the new
    // pixels.
    if (!gridImage_ && !(gridImage_ = NewEditDialogPicture(area.Width(), area.Height())))
        return kErrOutOfMemory;
    gridImage_->SetIVs(kSkyFogPresetsEmptyCell);
    if (int32_t err = grid_->SetImage(gridImage_, true, true, false, false, false))
        return err;
    const CiRect preview = previewElement_->Location();
    // This picture has two writers: the preview scene renders into it, and LoadPreset copies a
    // stored preview into it.
    if (!previewImage_ && !(previewImage_ = NewEditDialogPicture(preview.Width(), preview.Height())))
        return kErrOutOfMemory;
    previewImage_->SetIVs(kSkyFogPresetsEmptyCell);
    if (int32_t err = previewElement_->SetImage(previewImage_, true, true, false, false, false))
        return err;
    // The render leaves the alpha of the picture as it finds it.
    previewElement_->SetImUseAlpha(false, false);

    // The preview scene: its own objects, its own sky (with two cloud textures) and sun light.
    if (!preview_.OwnSky() || !preview_.SunLight()) {
        // The test above covers both objects, but the sky is created only if it is still absent
        // after SetupScene, so an existing sky is not replaced.
        if (int32_t err = preview_.SetupScene(false, true))
            return err;
        if (!preview_.OwnSky())
            if (int32_t err = preview_.CreateSkyAndTextures(true))
                return err;
    }
    // LoadPreset sets this same name again after every successful load, so the preview's sun is
    // called this whatever preset it was filled from.
    preview_.SunLight()->SetName("sunlight");
    // The scene renders into the window's preview picture, framed for its size.
    preview_.SetImage(previewImage_);
    if (int32_t err = preview_.FrameObject(preview.Width(), preview.Height()))
        return err;
    // The flag heartbeatSubscribed_ goes to the matching call in the destructor, which so knows
    // whether there is anything to end.
    if (!SubscribeEditDialogHeartbeat(this, &SkyFogPresetsHeartbeatProc, heartbeatSubscribed_))
        return kErrFailedCreation;

    // No preset is selected yet, so the name and description stay hidden until SelectAt or
    // StoreNewPreset fills them.
    ShowFields_(false);
    RefreshCategories();
    return kNoErr;
}

bool CSkyFogPresets::Repaint(const CiRect* rect)
{
    // A hidden window reports success without drawing, because there is nothing to bring up to
    // date.
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The open edit fields are drawn after the canvas, so that they come out on top of the
    // elements they cover.
    textEdits_.RedrawInRect(rect);
    return done;
}

// ---- Folders and categories ----------------------------------------------------------------------

int32_t CSkyFogPresets::RefreshCategories()
{
    // Reads the folder list afresh, then lists the category files of the current folder. It leaves
    // library_ and categoryName_ alone, so an open category stays open; callers that want another
    // one follow with SelectCategory.
    std::vector<std::string> fromResources;
    if (ResEnv()) {
        CIxText list(*ResEnv(), "preset directories", CIxText::kNone);
        if (list.Result() == kNoErr && list.IsValid())
            for (uint32_t i = 0; i < list.Entries(); ++i) {
                const char* text = list.Text(i);
                if (!text || !*text || std::strcmp(text, CIxText::kInvalidText) == 0)
                    continue;
                CFileSp resolved;
                // A path that begins with a slash is taken as it stands. Anything else is resolved
                // against the application, and if that fails the text itself goes in unchanged.
                if (text[0] != '/' && appl_ && appl_->ResolveApplRelative(text, resolved) == kNoErr)
                    fromResources.emplace_back(resolved.Path());
                else
                    fromResources.emplace_back(text);
            }
    }
    folders_ = SkyPresetFolders(fromResources);
    // The list may have become shorter since the last time, and an index past its end would be
    // used on folders_ just below. The first folder takes over in that case.
    if (currentFolder_ >= int32_t(folders_.size()))
        currentFolder_ = 0;
    categories_ = folders_.empty() ? std::vector<std::string>() : ListSkyCategoryFiles(folders_[size_t(currentFolder_)]);
    // The list keeps its scroll place where it can. With 4 categories left and firstCategory_ at 6
    // it becomes 3; with none left the inner max keeps the upper bound at 0.
    firstCategory_ = std::clamp(firstCategory_, 0, std::max(0, int32_t(categories_.size()) - 1));
    FillCategoryLines_();
    return kNoErr;
}

// Switches to another folder and opens its first category. An index out of range changes nothing.
// For a folder without categories the switch is made, but the result is kErrNotFound.
int32_t CSkyFogPresets::ChooseFolder(int32_t index)
{
    if (index < 0 || index >= int32_t(folders_.size()))
        return kErrNotFound;
    currentFolder_ = index;
    firstCategory_ = 0;
    RefreshCategories();
    return categories_.empty() ? kErrNotFound : SelectCategory(SkyCategoryName(categories_.front()));
}

// Writes the visible part of the category list, starting at firstCategory_, and hides the lines
// past its end. The line whose name equals categoryName_ gets the darker grey, so categoryName_
// has to be set before this runs, as SelectCategory does.
void CSkyFogPresets::FillCategoryLines_()
{
    for (int32_t i = 0; i < kSkyCategoryLines; ++i) {
        CTxElement* line = categoryLines_[i];
        if (!line)
            continue;
        const int32_t index = firstCategory_ + i;
        if (index < int32_t(categories_.size())) {
            const std::string name = SkyCategoryName(categories_[size_t(index)]);
            const CImVector grey = name == categoryName_ ? kSkyFogPresetsCurrentGrey : kSkyFogPresetsLineGrey;
            line->SetTxColor(grey, false);
            SetTxLocalString(line, name.c_str(), false, -1);
            line->SetTxColor(grey, true);
            line->Show(true);
        } else {
            line->Hide(true);
        }
    }
    if (folderLabel_) {
        if (folders_.empty()) {
            folderLabel_->Hide(true);
        } else {
            std::string label = std::filesystem::path(folders_[size_t(currentFolder_)]).filename().string();
            // The folder label is cut to the same number of characters as a category name. The cut
            // affects only what is shown; folders_ keeps the whole path.
            if (label.size() > kSkyCategoryNameChars)
                label.resize(kSkyCategoryNameChars);
            SetTxLocalString(folderLabel_, label.c_str(), true, -1);
            folderLabel_->Show(true);
        }
    }
    // A change of firstCategory_ or of the list moves the thumb too, so placing the scrollers here
    // covers each caller of this method.
    PlaceScrollers_();
}

// Derives both scrollers from the current counts and scroll places and stores nothing itself. It
// has to run after every change to scroll_, firstCategory_, categories_ or the number of presets,
// or the thumbs show an old position.
void CSkyFogPresets::PlaceScrollers_()
{
    auto place = [](CImElement* track, CImElement* thumb, bool shown, int32_t top, int32_t height) {
        if (!track || !thumb)
            return;
        if (!shown) {
            thumb->Hide(true);
            return;
        }
        const CiRect t = track->Location();
        // The rectangle is built in the order top, left, bottom, right. The thumb takes the
        // track's full width, and top counts from the track's upper edge.
        const CiRect at(t.top + top, t.left, t.top + top + height, t.right);
        thumb->SetLocation(at, true);
        thumb->Show(true);
    };
    const int32_t n = int32_t(categories_.size());
    // The category thumb also shows when the list fits but is scrolled, so that the way back to
    // the top stays visible. The grid's thumb depends on the number of presets alone.
    place(categoryTrack_, categoryThumb_, n > kSkyCategoryLines || firstCategory_ > 0,
          SkyCategoryThumbTop(n, firstCategory_), SkyCategoryThumbHeight(n));
    const int32_t presets = PresetCount_();
    place(gridTrack_, gridThumb_, presets > kSkyGridCells, SkyGridThumbTop(presets, scroll_),
          SkyGridThumbHeight(presets));
    // The scroll-state marks: 0 at the top, 2 at the end, 1 between.
    auto state = [](CImElement* mark, int32_t at, int32_t last) {
        // The test for the top comes first, so a list that fits completely, where both at and last
        // are 0, gets mark 0 and not mark 2.
        if (mark && mark->IxImage())
            mark->SetImage(at <= 0 ? 0u : at >= last ? 2u : 1u, false, false, false, true);
    };
    state(gridState_, scroll_, std::max(0, presets - kSkyGridCells));
    state(categoryState_, firstCategory_, std::max(0, n - kSkyCategoryLines));
}

// Gives the line on which the category is currently shown, counted from the top of the visible
// part, or -1 when it is scrolled out of view or not in the list.
int32_t CSkyFogPresets::FindCategoryButton(const std::string& text) const
{
    for (int32_t i = 0; i < kSkyCategoryLines; ++i) {
        const int32_t index = firstCategory_ + i;
        if (index < int32_t(categories_.size()) && SkyCategoryName(categories_[size_t(index)]) == text)
            return i;
    }
    return -1;
}

int32_t CSkyFogPresets::SelectCategory(const std::string& name)
{
    // Edits that are still open belong to the category being left. They are written now, because
    // OpenCategoryFile closes that library and sets selectedId_ to 0, after which there would be
    // nowhere to write them.
    CommitTextEdits();
    categoryName_ = name;
    FillCategoryLines_();
    scroll_ = 0;
    const int32_t err = OpenCategoryFile();
    // The fields are emptied through SetField_, which does not touch modified_, so clearing them
    // cannot cause an empty description to be written later.
    SetField_(nameField_, nameText_, "");
    SetField_(descriptionField_, descriptionText_, "");
    ShowFields_(false);
    const int32_t drawn = UpdateGrid();
    // The grid is drawn even when the file could not be opened, which then shows it without
    // presets. The error from opening takes precedence over one from drawing.
    return err ? err : drawn;
}

int32_t CSkyFogPresets::OpenCategoryFile()
{
    // The former library is closed before the new one is looked for, so on every failure below no
    // library is open and no preset of the old category can be reached by mistake.
    CloseCategoryFile();
    const int32_t index = FindSkyCategory(categories_, categoryName_);
    if (index < 0) {
        PlaceScrollers_();
        return kErrNotFound;
    }
    auto file = std::make_unique<CSkyPresetFile>(SkyFogPresetsScratch(appl_));
    if (int32_t err = file->Open(categories_[size_t(index)], true))
        return err;
    // The file becomes the library only after it opened. On an error the local pointer destroys
    // it, and library_ stays empty.
    library_ = std::move(file);
    // Marks are kept by the library, so they are cleared here to begin with nothing selected, in
    // step with selectedId_.
    library_->ClearMarks();
    selectedId_ = 0;
    modified_ = false;
    PlaceScrollers_();
    return kNoErr;
}

// Drops the library and with it the selection, since an id has a meaning only inside its own file.
// It does not commit edits; a caller that wants to keep them calls CommitTextEdits first.
void CSkyFogPresets::CloseCategoryFile()
{
    library_.reset();
    selectedId_ = 0;
}

void CSkyFogPresets::ScrollCategories(bool down)
{
    const int32_t last = SkyCategoryLastFirst(int32_t(categories_.size()));
    // At either end the clamp leaves firstCategory_ as it was. ScrollCategoriesWhileHeld_ and
    // TrackPage_ compare the value before and after to notice that.
    firstCategory_ = std::clamp(firstCategory_ + (down ? 1 : -1), 0, last);
    FillCategoryLines_();
}

// The default preset's name is reserved only while the default library is the open one; for any
// other category this is null. Callers use it both as the name to protect and as the test for
// whether the default library is open.
const char* CSkyFogPresets::ReservedPresetName() const
{
    return library_ && SameSkyPresetPath(library_->Path(), defaultLibraryPath_) ? kDefaultSkyPresetName : nullptr;
}

// Makes the category if the current folder lacks it and selects it in either case. An empty name
// does nothing and is no error. A name that is not acceptable gives kErrInvalidParameter, which
// the "catadd" handler answers with a beep.
int32_t CSkyFogPresets::AddCategory(const std::string& name)
{
    if (name.empty())
        return kNoErr;
    if (FindSkyCategory(categories_, name) < 0) {
        // The name becomes a file of the current folder: it must stay one.
        if (!IsAcceptableCategoryName(name) || folders_.empty())
            return kErrInvalidParameter;
        std::error_code ignored;
        // An error here is ignored on purpose of the next step: if the folder is still absent,
        // opening the file inside it fails and gives the error to return.
        std::filesystem::create_directories(folders_[size_t(currentFolder_)], ignored);
        CSkyPresetFile made(SkyFogPresetsScratch(appl_));
        if (int32_t err = made.Open(folders_[size_t(currentFolder_)] + "/" + name + kSkyPresetExtension, false))
            return err;
        // The new file is closed before it is selected, because SelectCategory opens it again as
        // the library.
        made.Close();
        RefreshCategories();
    }
    const int32_t index = FindSkyCategory(categories_, name);
    if (index < 0)
        return kErrNotFound;
    // Scrolls no further than needed to bring the category into view. If there were 5 lines, index
    // 7 below the visible part would make firstCategory_ 7 - 4 = 3, which puts it on the last
    // line; an index above the visible part goes on the first.
    if (index >= firstCategory_ + kSkyCategoryLines)
        firstCategory_ = index - (kSkyCategoryLines - 1);
    else if (index < firstCategory_)
        firstCategory_ = index;
    return SelectCategory(SkyCategoryName(categories_[size_t(index)]));
}

int32_t CSkyFogPresets::DeleteCategory()
{
    // The default library counts as undeletable here: ReservedPresetName is not null exactly while
    // it is open.
    if (!library_ || ReservedPresetName()) {
        Beep();
        return kErrUnexpectedStatus;
    }
    if (!ConfirmDelete("delete category"))
        return kStatusCancelled;
    // The path is copied because CloseCategoryFile destroys the library that holds it. The file is
    // closed before it is removed.
    const std::string path = library_->Path();
    CloseCategoryFile();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    firstCategory_ = 0;
    categoryName_.clear();
    // The folder is listed again instead of dropping one entry, so the lines show what is really
    // on disk, even if the removal did not succeed.
    RefreshCategories();
    if (!categories_.empty())
        return SelectCategory(SkyCategoryName(categories_.front()));
    UpdateGrid();
    return kNoErr;
}

// ---- The grid ------------------------------------------------------------------------------------

int32_t CSkyFogPresets::PresetCount_() const
{
    // Zero without an open library, which lets the scroll and grid code run without testing for
    // one.
    return library_ ? library_->Count() : 0;
}

// Draws a border one pixel wide just outside the cell. For a cell with top 10, left 20, bottom 60
// and right 90 the upper edge is row 9 from column 19 to 90; the upper and lower edges include the
// corners, the side edges do not. The picture inside is not touched, so marks can change without
// drawing it again.
void CSkyFogPresets::DrawCellFrame(int32_t cell, bool marked)
{
    if (!gridImage_ || cell < 0 || cell >= kSkyGridCells)
        return;
    const CiRect r = cellRects_[cell];
    const uint32_t colour = marked ? kSkyFogPresetsMarked : kSkyFogPresetsUnmarked;
    SkyFogPresetsFill(*gridImage_, CiRect(r.top - 1, r.left - 1, r.top, r.right + 1), colour);
    SkyFogPresetsFill(*gridImage_, CiRect(r.bottom, r.left - 1, r.bottom + 1, r.right + 1), colour);
    SkyFogPresetsFill(*gridImage_, CiRect(r.top, r.left - 1, r.bottom, r.left), colour);
    SkyFogPresetsFill(*gridImage_, CiRect(r.top, r.right, r.bottom, r.right + 1), colour);
}

// Draws the preset at scroll_ + cell into the cell's rectangle and then its frame. Past the last
// preset, or without a library, the cell is filled with the empty colour and framed as unmarked.
// It changes gridImage_ alone; telling the element about it is left to the caller.
void CSkyFogPresets::DrawCell(int32_t cell)
{
    if (!gridImage_ || cell < 0 || cell >= kSkyGridCells)
        return;
    std::vector<int32_t> ids;
    if (library_)
        library_->Ids(ids);
    const int32_t p = scroll_ + cell;
    bool marked = false;
    if (p >= 0 && p < int32_t(ids.size())) {
        std::unique_ptr<CImage> picture;
        if (library_->ReadPreview(ids[size_t(p)], picture) == kNoErr && picture)
            SkyFogPresetsBlit(*picture, *gridImage_, cellRects_[cell]);
        library_->MarkAt(p, marked);
    } else {
        SkyFogPresetsFill(*gridImage_, cellRects_[cell], kSkyFogPresetsEmptyCell);
    }
    DrawCellFrame(cell, marked);
}

// Redraws all cells from the library and brings scrollers and element up to date. It is the method
// to call after marks, presets or the library have changed in ways that ShiftCells_ cannot follow.
int32_t CSkyFogPresets::UpdateGrid()
{
    // The cells are the grid's children in registry order; the registry stays resident while
    // they are walked.
    CElSystem* cells = grid_ ? grid_->Descendency() : nullptr;
    if (!cells)
        return kNoErr;
    CHolder hold(cells, false, false);
    if (!hold.IsValid())
        return FulcrumError_(cells->SmResult());
    std::vector<int32_t> ids;
    if (library_)
        library_->Ids(ids);
    const int32_t count = int32_t(ids.size());
    const int32_t n = int32_t(cells->Used());
    for (int32_t i = 0; i < n; ++i) {
        CElement* cell = nullptr;
        if (cells->Element(uint32_t(i), cell) != kNoErr || !cell)
            continue;
        // The index i is that of the cell, not of the preset. With 3 presets, cells 0 to 2 go
        // through DrawCell and cell 3 onwards is wiped with its frame. In a scrolled grid a cell
        // may pass this test and still lie past the end, which DrawCell handles and the check on p
        // below allows for.
        if (library_ && i < count) {
            DrawCell(i);
            const int32_t p = scroll_ + i;
            bool marked = false;
            if (p < count)
                library_->MarkAt(p, marked);
            // The mark is also kept in the cell element's user data, so it follows the library's
            // mark each time the grid is redrawn in full.
            cell->SetUserData(CExObject::kUserData0, marked ? 1 : 0);
            DrawCellFrame(i, marked);
        } else {
            // The cell and its frame in one fill.
            const CiRect r = cell->Location();
            cell->SetUserData(CExObject::kUserData0, 0);
            if (gridImage_)
                SkyFogPresetsFill(*gridImage_, CiRect(r.top - 1, r.left - 1, r.bottom + 1, r.right + 1),
                                  kSkyFogPresetsUnmarked);
        }
    }
    PlaceScrollers_();
    grid_->ImChanged(false, false, false);
    // A hidden window only has its picture brought up to date; drawing it on screen is left to
    // PlaceWindow.
    if (Visible())
        grid_->Invalidated(true);
    return kNoErr;
}

// Moves the grid by step cells after the caller has already changed scroll_. Pictures that remain
// in view are copied within gridImage_, so that only the newly shown presets have to be read from
// the library.
void CSkyFogPresets::ShiftCells_(int32_t step)
{
    // Cells that stay visible take the pixels of the cell step places on; the rest are drawn.
    const int32_t n = kSkyGridCells;
    // A step of 0, or one at least as long as the grid, leaves nothing to reuse, so the whole grid
    // is drawn.
    if (!gridImage_ || step == 0 || step >= n || -step >= n) {
        UpdateGrid();
        return;
    }
    {
        // The inner block ends this hold before DrawCell and DrawCellFrame take their own on the
        // same picture.
        CHolder hold(gridImage_, true);
        if (!hold.IsHeld())
            return;
        const int32_t width = int32_t(gridImage_->UnitsPerRow());
        auto copy = [&](int32_t to, int32_t from) {
            const CiRect& a = cellRects_[to];
            const CiRect& b = cellRects_[from];
            const int32_t w = std::min(a.Width(), b.Width()), h = std::min(a.Height(), b.Height());
            for (int32_t y = 0; y < h; ++y)
                std::memmove(gridImage_->Get() + size_t(a.top + y) * width + a.left,
                             gridImage_->Get() + size_t(b.top + y) * width + b.left, size_t(w) * sizeof(CImVector));
        };
        // The direction matters: each cell must be read before it is overwritten. With step 3,
        // cell 0 takes cell 3 and so on upwards; with step -3 the last cell goes first and the
        // walk runs down to cell 3.
        if (step > 0)
            for (int32_t i = 0; i + step < n; ++i)
                copy(i, i + step);
        else
            for (int32_t i = n - 1; i + step >= 0; --i)
                copy(i, i + step);
    }
    // The range of cells that got no copy. If the grid had 12 cells, step 3 would give 9 to 11,
    // and step -3 would give 0 to 2.
    const int32_t first = step > 0 ? n - step : 0, last = step > 0 ? n : -step;
    for (int32_t i = 0; i < n; ++i) {
        if (i >= first && i < last) {
            DrawCell(i);
        } else {
            bool marked = false;
            if (library_)
                library_->MarkAt(scroll_ + i, marked);
            // The copies cover only the cells' insides, so the frames still show the marks of the
            // presets that were there before. Each one is drawn again from the library's mark.
            DrawCellFrame(i, marked);
        }
    }
    PlaceScrollers_();
    if (grid_)
        grid_->ImChanged(false, false, true);
}

// Moves the grid by a full row, or returns false and changes nothing when there is no such row.
// The loops that repeat scrolling stop on that false.
bool CSkyFogPresets::ScrollOneRow(bool down)
{
    const int32_t rows = SkyGridExtraRows(PresetCount_());
    // Take 4 columns and 2 extra rows as an example, a furthest scroll of 8. At scroll_ 4 the test
    // 8 < 8 fails and the grid moves to 8; there 8 < 12 holds and it stays.
    if (down ? rows * kSkyGridColumns < scroll_ + kSkyGridColumns : scroll_ - kSkyGridColumns < 0)
        return false;
    const int32_t step = down ? kSkyGridColumns : -kSkyGridColumns;
    scroll_ += step;
    ShiftCells_(step);
    return true;
}

void CSkyFogPresets::ScrollByItem(int32_t step)
{
    const int32_t last = std::max(0, PresetCount_() - kSkyGridCells);
    const int32_t before = scroll_;
    scroll_ = std::clamp(scroll_ + step, 0, last);
    // The distance actually moved is passed on, not the one asked for: at scroll_ 2 a step of -5
    // becomes -2. With the requested step the copied pictures would not fit the new scroll_.
    ShiftCells_(scroll_ - before);
}

// The caller makes the first step itself; this method adds the repeats while the button is held.
// It ends when the button is released or when step returns false.
void CSkyFogPresets::RepeatWhileHeld_(const std::function<bool()>& step)
{
    // The first repeat comes after 20 ticks, each next one a tick sooner, down to none.
    int32_t wait = 20;
    C2iVector pointer;
    while (TrackPointer(pointer)) {
        DelayTicks(uint32_t(wait));
        // Waiting 20, 19 and so on down to 1 tick adds up to 210 ticks, so after about 3.5 seconds
        // the steps follow each other without any wait.
        wait = std::max(0, wait - 1);
        if (!step())
            break;
    }
}

// A tick is a sixtieth of a second, so 20 ticks sleep 333333 microseconds. The count is widened to
// 64 bits first, since the product would pass 32 bits from 4295 ticks on. The calling thread is
// blocked meanwhile.
void CSkyFogPresets::DelayTicks(uint32_t ticks)
{
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ticks) * 1000000 / 60));
}

// Takes a point in the grid's own coordinates, changes the marks as the modifier keys ask, then
// loads the preset under the point. A point between cells or past the last preset leaves the
// selection as it is.
int32_t CSkyFogPresets::SelectAt(const C2iVector& point, bool shift, bool command)
{
    // The open edits belong to the preset selected until now, so they are written before
    // selectedId_ changes.
    CommitTextEdits();
    if (!library_)
        return kStatusHandled;
    int32_t cell = -1;
    for (int32_t i = 0; i < kSkyGridCells && cell < 0; ++i) {
        const CiRect& r = cellRects_[i];
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            cell = i;
    }
    const int32_t index = cell < 0 ? -1 : scroll_ + cell;
    const int32_t count = PresetCount_();
    if (index < 0 || index >= count)
        return kStatusHandled;
    bool marked = false;
    if (!shift && !command) {
        library_->ClearMarks();
        library_->SetMarkAt(index, true);
    } else if (command && !shift) {
        library_->MarkAt(index, marked);
        library_->SetMarkAt(index, !marked);
    } else if (shift && !command) {
        // Shift extends from the lowest marked preset to the chosen one, in either direction, and
        // removes no marks. With 2 and 9 marked, choosing 5 marks 2 to 5 and leaves 9 marked. With
        // nothing marked, only the chosen one is.
        int32_t first = -1;
        for (int32_t i = 0; i < count && first < 0; ++i)
            if (library_->MarkAt(i, marked) == kNoErr && marked)
                first = i;
        if (first < 0)
            first = index;
        for (int32_t i = std::min(first, index); i <= std::max(first, index); ++i)
            library_->SetMarkAt(i, true);
    } else {
        library_->SetMarkAt(index, true);
    }
    std::vector<int32_t> ids;
    library_->Ids(ids);
    const int32_t id = ids[size_t(index)];
    // The chosen preset is loaded whatever happened to its mark, so a command click that removes a
    // mark still shows that preset. The texts are filled before selectedId_ is set, and only for a
    // preset that loaded.
    if (LoadPreset(id) == kNoErr) {
        CPresetDescription description;
        library_->ReadDescription(id, description);
        SetField_(nameField_, nameText_, description.Name());
        SetField_(descriptionField_, descriptionText_, description.Text());
        ShowFields_(true);
        selectedId_ = id;
    } else {
        ShowFields_(false);
        // With id 0, BeginTextEdit and CommitTextEdits do nothing, so a preset that failed to load
        // can be neither edited nor overwritten.
        selectedId_ = 0;
    }
    UpdateGrid();
    return kStatusHandled;
}

// Reads a preset into the preview's own sky and sun light; the document is not touched. The
// preview then renders it anew, with the stored picture shown meanwhile.
int32_t CSkyFogPresets::LoadPreset(int32_t id)
{
    if (!library_)
        return kErrNotFound;
    if (!PreviewSky() || !PreviewSun())
        return kErrOutOfMemory;
    // These two flag bits belong to the preview and not to the preset. They are put back right
    // after loading, before the error is tested, so that a failed load does not change them
    // either.
    const uint32_t kept = PreviewSky()->SkyFlags & 0xC00u;
    const int32_t err = library_->LoadPreset(id, *PreviewSky(), *PreviewSun());
    PreviewSky()->SkyFlags = (PreviewSky()->SkyFlags & ~0xC00u) | kept;
    if (err)
        return err;
    PreviewSun()->SetName("sunlight");
    if (int32_t prepared = preview_.PrepareSky())
        return prepared;
    RestartPreview();
    std::unique_ptr<CImage> picture;
    if (previewImage_ && library_->ReadPreview(id, picture) == kNoErr && picture) {
        // The stored picture fills the whole preview at once, while the restarted render goes on
        // in the heartbeats and writes over it. The rectangle is top, left, bottom, right, hence
        // rows before units.
        SkyFogPresetsBlit(*picture, *previewImage_,
                          CiRect(0, 0, int32_t(previewImage_->TotalRows()), int32_t(previewImage_->UnitsPerRow())));
        if (previewElement_)
            previewElement_->ImChanged(false, false, true);
    }
    return kNoErr;
}

// ---- Presets -------------------------------------------------------------------------------------

int32_t CSkyFogPresets::ShowSkyInPreview(const C3dSky& sky, const C3dSunLight& sun)
{
    // Copies the given sky and sun into the preview, so later loads and edits there do not reach
    // the originals. The sky is prepared only after both copies, and the render starts last, when
    // the scene is complete.
    if (!PreviewSky() || !PreviewSun())
        return kErrOutOfMemory;
    preview_.ResetPreviewSky(false);
    if (int32_t err = C3dSky::CopySettings(PreviewSky(), &sky))
        return err;
    if (int32_t err = CopySunLight(sun, *PreviewSun()))
        return err;
    if (int32_t err = preview_.PrepareSky())
        return err;
    RestartPreview();
    return kNoErr;
}

void CSkyFogPresets::RestartPreview()
{
    C3dRaytracePreview& render = preview_.RaytracePreview();
    // The render is restarted only if resetting its shadow cache reports success.
    if (render.ResetShadowCache())
        render.Restart(1);
}

int32_t CSkyFogPresets::PreviewHeartbeat(const CCFEntryParms* parms)
{
    // The render writes into the picture the element shows; the element must still show it.
    if (!previewElement_ || previewElement_->Image() != previewImage_ || preview_.Image() != previewImage_)
        return 0;
    // This is read before the heartbeat runs, because the heartbeat may finish the render and
    // clear the flag. Reading it afterwards would leave the last rows out of the element.
    const bool rendering = preview_.RaytracePreview().renderPending != 0;
    const int32_t result = SkyPresetsHeartbeat(*this, parms, &preview_);
    // The element shows a rendering of its picture: it is made again from the new rows.
    if (rendering)
        previewElement_->ImChanged(false, false, true);
    return result;
}

// Completes a pending render in one go, where the heartbeats do it bit by bit. AddPreset_ needs
// this so that the stored picture is not half rendered. With nothing pending it returns at once.
void CSkyFogPresets::FinishPreview()
{
    if (!previewElement_ || !preview_.Image() || !preview_.RaytracePreview().renderPending)
        return;
    preview_.RenderPreview(nullptr, previewElement_->Location(), 0);
    previewElement_->ImChanged(false, false, true);
}

// Adds the preview's current sky and sun to the open library as a new preset, with its picture and
// texts, and makes it the selected one.
int32_t CSkyFogPresets::StoreNewPreset(const char* name, const char* text)
{
    // The edits still belong to the preset selected before. Written any later, they could go to
    // the new id.
    CommitTextEdits();
    if (!library_)
        return kErrNotFound;
    if (!PreviewSky() || !PreviewSun())
        return kErrOutOfMemory;
    int32_t id = 0;
    CImage* mark = nullptr;
    // The mark is handed on only if the sky has an HDR image with pixels; otherwise mark stays
    // null and the picture is made without one.
    if (hdriMark_ && PreviewSky()->HdrImage && PreviewSky()->HdrImage->HasPixels())
        mark = hdriMark_->Image();
    std::unique_ptr<CImage> picture =
        previewImage_ ? MakeSkyPresetPreview(SkyFogPresetsScratch(appl_), *previewImage_, mark) : nullptr;
    if (int32_t err = AddSkyPreset(*PreviewSky(), *PreviewSun(), *library_, picture.get(), id))
        return err;
    const CPresetDescription description = MakeSkyPresetDescription(name, text, 62, ReservedPresetName());
    library_->WriteDescription(id, description);
    // The fields show the description as it was made for storing, not the arguments, so any change
    // made to fit the name is visible at once.
    SetField_(nameField_, nameText_, description.Name());
    SetField_(descriptionField_, descriptionText_, description.Text());
    ShowFields_(true);
    const int32_t n = library_->Count();
    library_->ClearMarks();
    // Both the mark and the scroll place rely on the new preset being the last in the library's
    // order.
    library_->SetMarkAt(n - 1, true);
    selectedId_ = id;
    scroll_ = SkyGridScrollToLast(n);
    UpdateGrid();
    return kNoErr;
}

// Deletes all marked presets after one confirmation, or none at all if the default preset is among
// them.
int32_t CSkyFogPresets::DeleteSelectedPresets()
{
    CommitTextEdits();
    if (!library_) {
        Beep();
        return kStatusHandled;
    }
    std::vector<int32_t> ids;
    if (int32_t err = library_->Ids(ids))
        return err;
    bool any = false;
    const char* reserved = ReservedPresetName();
    // This pass only looks. The reserved name is checked over the whole selection before the
    // question is asked, so a refusal comes before any preset has been removed.
    for (int32_t i = int32_t(ids.size()) - 1; i >= 0; --i) {
        bool marked = false;
        if (library_->MarkAt(i, marked) != kNoErr || !marked)
            continue;
        any = true;
        CPresetDescription d;
        if (reserved && library_->ReadDescription(ids[size_t(i)], d) == kNoErr && d.Name() == reserved) {
            Beep();
            return kStatusHandled;
        }
    }
    if (!any) {
        Beep();
        return kStatusHandled;
    }
    if (!ConfirmDelete("delete preset"))
        return kStatusCancelled;
    // The walk goes from the end, because marks are read by position while ids is a list taken
    // earlier. Deleting the preset at position 5 can shift those after it but not 0 to 4, so the
    // positions still to be visited keep matching ids.
    for (int32_t i = int32_t(ids.size()) - 1; i >= 0; --i) {
        bool marked = false;
        if (library_->MarkAt(i, marked) == kNoErr && marked)
            if (int32_t err = library_->DeletePresetResources(ids[size_t(i)]))
                return err;
    }
    scroll_ = 0;
    selectedId_ = 0;
    ShowFields_(false);
    UpdateGrid();
    return kStatusHandled;
}

// A hook for reading older scene files. While it is null, OpenSkyFile returns the error from
// ImportPresets for such a file.
CSkyFogPresets::TOlderSkiesReader CSkyFogPresets::sReadOlderSkies = nullptr;

int32_t CSkyFogPresets::OpenSkyFile()
{
    CommitTextEdits();
    // Without an open category there is nowhere to put the presets: no dialog.
    if (!library_)
        return kErrNotFound;
    std::string path;
    // Set beforehand, so a chooser that returns false without giving a reason counts as cancelled.
    chooseAnswer_ = kStatusCancelled;
    if (!ChooseImportFile(path))
        return chooseAnswer_;
    const int32_t err = ImportPresets(path);
    // Only kErrCompositeExpected leads on to the older reader; success and all other errors end
    // here, with success turned into kStatusHandled for the message loop.
    if (err != kErrCompositeExpected)
        return err ? err : int32_t(kStatusHandled);
    // Not a resource file: an older scene file gives its skies, each a new preset under the
    // window's new-preset name, with a white preview.
    if (!sReadOlderSkies)
        return err;
    // The older reader gets the window itself. Whitening the preview picture first means that a
    // preset stored through StoreNewPreset takes the white picture and not that of the last preset
    // shown.
    if (previewImage_) {
        previewImage_->SetIVs(CImVector(0xFFFFFFu));
        if (previewElement_)
            previewElement_->ImChanged(false, false, true);
    }
    std::string name = TextEntry_("names", 0);
    if (name.empty())
        name = "Untitled Preset";
    const int32_t read = sReadOlderSkies(path, *this, name);
    return read ? read : int32_t(kStatusHandled);
}

int32_t AddSkyPreset(C3dSky& sky, C3dSunLight& sun, CSkyPresetFile& library, CImage* preview, int32_t& id)
{
    // The preset is written first because that call fills in id, and the picture is stored under
    // the same id. Without a picture the preset is complete as it is.
    if (int32_t err = library.WritePreset(sky, sun, id))
        return err;
    return preview ? library.WritePreview(id, *preview) : int32_t(kNoErr);
}

int32_t CSkyFogPresets::ImportPresets(const std::string& path)
{
    CommitTextEdits();
    if (!library_)
        return kErrNotFound;
    CSkyPresetFile source(SkyFogPresetsScratch(appl_));
    if (int32_t err = source.OpenForReading(path))
        return err;
    if (!PreviewSun())
        return kErrOutOfMemory;
    // An older sky file keeps its skies beside sun lights of the same ids, without descriptions.
    const bool older = path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".sky") == 0;
    const int32_t err = older ? ImportSkyFilePresets(source, *library_)
                              : ImportSkyPresets(*library_, source, *PreviewSun(), ReservedPresetName());
    // The grid is redrawn even after an error, since some presets may have been added before it
    // occurred.
    UpdateGrid();
    return err;
}

int32_t CSkyFogPresets::ExportPresets(const std::string& chosen)
{
    CommitTextEdits();
    bool any = false;
    // MarkAt writes straight into any, and the loop ends at the first mark. Without a library the
    // count is 0, so library_ is not touched here, and the beep below ends the method before its
    // later use.
    for (int32_t i = 0, n = PresetCount_(); i < n && !any; ++i)
        library_->MarkAt(i, any);
    if (!any) {
        Beep();
        return kStatusHandled;
    }
    if (!PreviewSun())
        return kErrOutOfMemory;
    // The presets go into a file beside the target, which replaces the target only once it was
    // written: a failed export leaves the user's file alone.
    const std::string target = SkyExportFileName(chosen);
    // The name is the target's with an ending added, so both lie in the same folder and the rename
    // does not have to cross file systems. A leftover of that name is removed first, so the export
    // starts with no file there.
    const std::string building = target + ".part";
    std::error_code ignored;
    std::filesystem::remove(building, ignored);
    int32_t err = kNoErr;
    {
        // The block closes the destination before it is renamed.
        CSkyPresetFile destination(SkyFogPresetsScratch(appl_));
        if ((err = destination.Open(building, false)) == kNoErr)
            err = ExportSkyPresets(*library_, destination, *PreviewSun());
    }
    if (err == kNoErr) {
        std::error_code renamed;
        std::filesystem::rename(building, target, renamed);
        if (renamed)
            err = kErrPermission;
    }
    // Also reached when the rename failed, so no partly built file stays behind after an error.
    if (err != kNoErr)
        std::filesystem::remove(building, ignored);
    return err;
}

// Copies the preview's sky and sun light into the given ones. With flags given, it also adds bits
// that tell what changed: 1 in every case, 2 and 4 if the first or the second cloud texture
// differs.
int32_t CSkyFogPresets::ApplyPreviewTo(C3dSky& sky, C3dSunLight& sun, uint32_t* flags)
{
    if (!PreviewSky() || !PreviewSun())
        return kErrOutOfMemory;
    if (flags) {
        // Two missing textures count as equal, one missing as different, otherwise their data
        // decides. This has to happen before CopySettings below, which overwrites the sky being
        // compared. If only the second texture differs, flags gains 1 + 4 = 5.
        auto differs = [](const C3dTexture* a, const C3dTexture* b) {
            return (a == nullptr) != (b == nullptr) || (a && b && !(a->data == b->data));
        };
        *flags |= 1u;
        if (differs(sky.CloudTextures[0], PreviewSky()->CloudTextures[0]))
            *flags |= 2u;
        if (differs(sky.CloudTextures[1], PreviewSky()->CloudTextures[1]))
            *flags |= 4u;
    }
    sky.SetName(nameText_.c_str());
    // The timelines are removed from the preview's objects before copying, so a preset brings its
    // settings but no animation. ApplyToDocument sets keys of its own afterwards if the document
    // is animated.
    if (int32_t err = PreviewSky()->DeleteAllTimelines(true))
        return err;
    if (int32_t err = PreviewSun()->DeleteAllTimelines(true))
        return err;
    if (int32_t err = C3dSky::CopySettings(&sky, PreviewSky()))
        return err;
    if (int32_t err = CopySunLight(*PreviewSun(), sun))
        return err;
    sun.shadowAmbience = 0.0;
    return kNoErr;
}

int32_t CSkyFogPresets::ApplyDefaultSky(C3dSky& sky, C3dSunLight& sun, bool keyAtTimeZero)
{
    // The default library may be the category that is open, so it is closed before the file is
    // opened by its path.
    CloseCategoryFile();
    ApplyDefaultSkyFromLibrary(defaultLibraryPath_, SkyFogPresetsScratch(appl_), sky, sun, document, keyAtTimeZero,
                               palette ? palette->host : nullptr);
    if (palette)
        SetStarCatalogLocation(palette, false);
    CloseCategoryFile();
    return kNoErr;
}

// ---- In-place editing ----------------------------------------------------------------------------

void CSkyFogPresets::SetField_(CTxElement* field, std::string& text, const std::string& value)
{
    // Keeps the text and the element in step: the string is what gets stored, the element is what
    // is seen. It leaves modified_ alone, so filling the fields from a preset does not count as an
    // edit.
    text = value;
    if (field)
        SetElementText(field, text.c_str(), true);
}

void CSkyFogPresets::ShowFields_(bool show)
{
    for (CTxElement* field : {nameField_, descriptionField_})
        if (field)
            field->SetShown(show, true);
}

// Opens an edit field over the name or, for any other field name, the description. With no preset
// selected it does nothing.
int32_t CSkyFogPresets::BeginTextEdit(const char* fieldName)
{
    const bool isName = fieldName && std::strcmp(fieldName, "preset name") == 0;
    CTxElement* field = isName ? nameField_ : descriptionField_;
    if (!field || selectedId_ == 0)
        return kNoErr;
    // The default preset in the default library can be neither renamed nor described anew. The
    // same name in another category is editable, because ReservedPresetName is null there.
    if (ReservedPresetName() && nameText_ == kDefaultSkyPresetName)
        return kNoErr;
    // A reference to the member pointer and not a copy, so whatever is assigned to edit ends up in
    // nameEdit_ or descriptionEdit_.
    CTextEdit*& edit = isName ? nameEdit_ : descriptionEdit_;
    if (editing_ == field && edit && edit->IsVisible())
        return kStatusHandled;
    // Opening a field already counts as a change, even if nothing is typed; the next commit writes
    // the description.
    modified_ = true;
    if (editing_ && editing_ != field) {
        CTextEdit* other = editing_ == nameField_ ? nameEdit_ : descriptionEdit_;
        std::string& otherText = editing_ == nameField_ ? nameText_ : descriptionText_;
        // Changing from one field to the other takes the typed text into its string and element
        // but does not write it to the library. CommitTextEdits later writes both texts together.
        if (other) {
            SetField_(editing_, otherText, editing_ == nameField_ ? other->GetText() : other->GetTextFieldText());
            other->Hide();
        }
        editing_->Show(true);
    }
    if (int32_t err = OpenPresetFieldEdit(edit, textEdits_, *field, DestWindow(), isName,
                                          isName ? nameText_ : descriptionText_))
        return err;
    // Set only once the field is open, so after an error editing_ does not name a field that has
    // no edit over it.
    editing_ = field;
    return kStatusHandled;
}

// Takes over the text of any visible edit field, hides it and writes the description to the
// selected preset. Methods that change the selection, the library or the presets call it first.
// Repeated calls cost little, since modified_ is cleared and the next one returns before writing.
int32_t CSkyFogPresets::CommitTextEdits()
{
    if (nameEdit_ && nameEdit_->IsVisible()) {
        SetField_(nameField_, nameText_, nameEdit_->GetText());
        nameEdit_->Hide();
        if (nameField_)
            nameField_->Show(true);
    }
    if (descriptionEdit_ && descriptionEdit_->IsVisible()) {
        SetField_(descriptionField_, descriptionText_, descriptionEdit_->GetTextFieldText());
        descriptionEdit_->Hide();
        if (descriptionField_)
            descriptionField_->Show(true);
    }
    editing_ = nullptr;
    // The elements are restored in any case, but writing needs an open library, a selected preset
    // and a change. That is why this has to run before CloseCategoryFile.
    if (!library_ || selectedId_ == 0 || !modified_)
        return kNoErr;
    modified_ = false;
    const CPresetDescription description =
        MakeSkyPresetDescription(nameText_.c_str(), descriptionText_.c_str(), kPresetNameChars, ReservedPresetName());
    return library_->WriteDescription(selectedId_, description);
}

// ---- Messages ------------------------------------------------------------------------------------

int32_t CSkyFogPresets::DispatchUIMessage(CUIMessage* message)
{
    // Results follow one pattern: 0 from an action becomes kStatusHandled, so the message counts
    // as dealt with, and errors are passed on. Whatever the window does not know goes to the base
    // class.
    const char* name = message ? message->IDName() : nullptr;
    // The request to open is answered before the test for visibility, since the window is normally
    // hidden when it arrives.
    if (name && message->MsgType() == CUIMessage::kUIMsgNotify && message->NameEqual("sky&fog plopup")) {
        const int32_t err = BeginForDocument();
        return err ? err : kStatusHandled;
    }
    if (!name || message->MsgType() != CUIMessage::kUIMsgNotify || !Visible())
        return CUIHostCanvas::DispatchUIMessage(message);
    CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
    const SKeys keys{platform && platform->ShiftDown(), platform && platform->CommandDown()};

    // Category messages are told apart by class before the table is searched, because their name
    // is free text: a category called "delete" must select that category and not delete presets.
    if (message->ClassEqual("category")) {
        scroll_ = 0;
        SelectCategory(name);
        return kStatusHandled;
    }
    // The window's elements, each bound once to what it does.
    using TElement = int32_t (*)(CSkyFogPresets& w, CUIMessage& m, const SKeys& keys);
    static const TUINameTable<TElement> kElements{
        {"ok", [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.OwnClose_(m, true); }},
        {"cancel", [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.OwnClose_(m, false); }},
        {"scrollParent", [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.TrackPage_(true, m); }},
        {"catscrollParent", [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.TrackPage_(false, m); }},
        {"scrollerParent", [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.DragThumb_(true, m); }},
        {"catscrollerParent", [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.DragThumb_(false, m); }},
        {"preset popup menu", [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.FolderMenu_(); }},
        {"preset popup", [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.FolderMenu_(); }},
        {"preset grid",
         [](CSkyFogPresets& w, CUIMessage& m, const SKeys& k) { return w.SelectAt(m.XY1(), k.shift, k.command); }},
        {"preview image",
         [](CSkyFogPresets& w, CUIMessage&, const SKeys&) {
             w.RestartPreview();
             return int32_t(kStatusHandled);
         }},
        {"preset name", [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.BeginTextEdit(m.IDName()); }},
        {"preset description",
         [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) { return w.BeginTextEdit(m.IDName()); }},
        {"scrollUp", [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.ScrollRowsWhileHeld_(false); }},
        {"scrollDown", [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.ScrollRowsWhileHeld_(true); }},
        {"scroll item",
         [](CSkyFogPresets& w, CUIMessage& m, const SKeys&) {
             // A message without a step, which means Par2 is 0, scrolls forward by one preset.
             w.ScrollByItem(m.Par2() ? m.Par2() : 1);
             return int32_t(kStatusHandled);
         }},
        {"catscrollUp",
         [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.ScrollCategoriesWhileHeld_(false); }},
        {"catscrollDown",
         [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.ScrollCategoriesWhileHeld_(true); }},
        {"add", [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.AddPreset_(); }},
        {"delete", [](CSkyFogPresets& w, CUIMessage&, const SKeys&) { return w.DeleteSelectedPresets(); }},
        {"import",
         [](CSkyFogPresets& w, CUIMessage&, const SKeys&) {
             const int32_t err = w.OpenSkyFile();
             // Cancelling the file dialog is a normal end, so it is reported as handled and not as
             // an error.
             return err == kStatusCancelled ? int32_t(kStatusHandled) : err;
         }},
        {"export",
         [](CSkyFogPresets& w, CUIMessage&, const SKeys&) {
             // Committed before the file dialog opens, so a text still being edited is part of
             // what gets exported.
             w.CommitTextEdits();
             std::string path;
             if (!w.ChooseExportFile(path))
                 return int32_t(kStatusHandled);
             if (!w.RememberExportPlace(path))
                 return int32_t(1);
             const int32_t err = w.ExportPresets(path);
             return err ? err : int32_t(kStatusHandled);
         }},
        {"catadd",
         [](CSkyFogPresets& w, CUIMessage&, const SKeys&) {
             std::string typed;
             if (w.AskCategoryName(typed)) {
                 const int32_t err = w.AddCategory(typed);
                 // Only a refused name beeps. The message counts as handled whatever AddCategory
                 // returns.
                 if (err == kErrInvalidParameter)
                     w.Beep();
             }
             return int32_t(kStatusHandled);
         }},
        {"catdelete",
         [](CSkyFogPresets& w, CUIMessage&, const SKeys&) {
             w.DeleteCategory();
             return int32_t(kStatusHandled);
         }},
    };
    if (const TElement* element = kElements.Find(name))
        return (*element)(*this, *message, keys);
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CSkyFogPresets::OwnClose_(CUIMessage& message, bool ok)
{
    // Only the window's own buttons close it.
    if (!message.GroupEqual(kSkyFogPresetsLayout))
        return CUIHostCanvas::DispatchUIMessage(&message);
    return Close_(ok);
}

int32_t CSkyFogPresets::ScrollRowsWhileHeld_(bool down)
{
    // The first step happens at once and the repeats follow only if it moved something, so a short
    // click scrolls one row and a click at the end does not wait.
    if (ScrollOneRow(down))
        RepeatWhileHeld_([this, down] { return ScrollOneRow(down); });
    return kStatusHandled;
}

int32_t CSkyFogPresets::ScrollCategoriesWhileHeld_(bool down)
{
    // ScrollCategories returns nothing, so the step compares firstCategory_ before and after to
    // find out whether the list has reached its end.
    auto step = [this, down] {
        const int32_t before = firstCategory_;
        ScrollCategories(down);
        return firstCategory_ != before;
    };
    if (step())
        RepeatWhileHeld_(step);
    return kStatusHandled;
}

int32_t CSkyFogPresets::AddPreset_()
{
    CommitTextEdits();
    std::string format = TextEntry_("names", 2);
    // With 12 presets in the library the built-in pattern gives "Sky Preset 12". The number is the
    // count before adding, so an empty category starts with 0.
    std::string presetName = format.empty() ? "Sky Preset %ld" : format;
    // The resource text is a pattern, never a format: only its number mark is replaced.
    if (const size_t at = presetName.find("%ld"); at != std::string::npos)
        presetName.replace(at, 3, std::to_string(PresetCount_()));
    std::string presetText;
    const bool accepted = AskNewPreset(presetName, presetText);
    // Either answer shows the preview finished; a stored preset takes that picture.
    FinishPreview();
    if (!accepted)
        return kStatusHandled;
    // Reached also when the dialog could not be opened, in which case the proposed name is used
    // with an empty text.
    const int32_t err = StoreNewPreset(presetName.c_str(), presetText.c_str());
    return err ? err : kStatusHandled;
}

// ---- Opening, tracking and closing -------------------------------------------------------------

C2iVector CSkyFogPresets::PlacementFor(const C2iVector& pointer, const CiRect& desktop, int32_t menuBar, bool atPointer)
{
    return PresetWindowPlacement(pointer, desktop, menuBar, atPointer);
}

// Positions and fills the window while it may still be hidden, then shows it, so it does not
// appear with old contents. The category is opened again by its name, since closing the window
// also closed the file; the first one in the list serves if none was chosen before.
void CSkyFogPresets::PlaceWindow(bool atPointer)
{
    MovePresetWindow(*this, PointerLocation(), atPointer);
    if (!categoryName_.empty())
        SelectCategory(categoryName_);
    else if (!categories_.empty())
        SelectCategory(SkyCategoryName(categories_.front()));
    Show(true);
    ToFront();
    ForceUpdate();
}

// Opens the window for the document's sky. If the pointer button is still held, it works like a
// pop-up menu that ends on release; otherwise it stays open until ok or cancel.
int32_t CSkyFogPresets::BeginForDocument()
{
    if (int32_t err = Setup())
        return err;
    delete pendingAction_;
    // The undo action takes the current settings before anything can change the sky. It waits in
    // pendingAction_ until a preset is applied; one left over from an earlier opening is deleted
    // just above.
    pendingAction_ = new (std::nothrow) CSkyAction(palette, CurrentSkySettings());
    if (!pendingAction_)
        return kErrOutOfMemory;
    // An empty message name marks this as an opening for the document, so Close_ does not treat it
    // as one made through BeginForLab.
    labMessage_.clear();
    if (document) {
        C3dSky* sky = dynamic_cast<C3dSky*>(document->Sky());
        C3dSunLight* sun = dynamic_cast<C3dSunLight*>(document->SunLight());
        if (sky && sun)
            ShowSkyInPreview(*sky, *sun);
    }
    // Ended by EndModal in TrackPopUp or in Close_, depending on how the window is used.
    BeginModal(false);
    C2iVector pointer;
    const bool held = TrackPointer(pointer);
    PlaceWindow(held);
    return held ? TrackPopUp() : kNoErr;
}

// The same test as in SelectAt, but for a desktop position, which is first brought into the grid's
// coordinates. Gives -1 between cells and outside the grid.
int32_t CSkyFogPresets::CellAt_(const C2iVector& desktop) const
{
    if (!grid_)
        return -1;
    const C2iVector local = grid_->FulcrumDesktopToLocal(desktop);
    for (int32_t i = 0; i < kSkyGridCells; ++i) {
        const CiRect& r = cellRects_[i];
        if (local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom)
            return i;
    }
    return -1;
}

// Clears marks, selection and fields but draws no cells; TrackPopUp follows it with UpdateGrid.
void CSkyFogPresets::ClearSelection()
{
    if (library_)
        library_->ClearMarks();
    selectedId_ = 0;
    ShowFields_(false);
}

// Follows the pointer while the button is held: over a preset it selects it, near the upper or
// lower edge it scrolls. Releasing over a loaded preset applies it to the document, releasing
// anywhere else closes the window without a change.
int32_t CSkyFogPresets::TrackPopUp()
{
    CHoElement* root = HoElement();
    if (!root)
        return kErrNotFound;
    auto within = [](CElement* element, const C2iVector& desktop) {
        if (!element)
            return false;
        const C2iVector p = element->FulcrumDesktopToLocal(desktop);
        const CiRect r = element->LocalLocation();
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    };
    CElement* up = FindEditDialogElement<CElement>(root, "scrollUp");
    CElement* down = FindEditDialogElement<CElement>(root, "scrollDown");
    const int32_t height = root->Location().Height();
    int32_t lastCell = -1;
    bool loaded = false;
    C2iVector desktop;
    while (TrackPointer(desktop)) {
        const C2iVector local = root->FulcrumDesktopToLocal(desktop);
        const bool scrollUp = within(up, desktop) || local.y < 136;
        // Scrolling up wins if both would apply. In a window 500 high, positions above 136 scroll
        // up and those below 450 scroll down, and no cell is considered there.
        const bool scrollDown = !scrollUp && (within(down, desktop) || local.y > height - 50);
        const int32_t cell = scrollUp || scrollDown ? -1 : CellAt_(desktop);
        if (scrollUp || scrollDown)
            ScrollOneRow(scrollDown);
        if (cell >= 0 && scroll_ + cell < PresetCount_()) {
            // SelectAt loads the preset and restarts the render, so it runs only when the pointer
            // reaches another cell and not on every pass. The point passed is just inside the
            // cell's corner, in grid coordinates.
            if (cell != lastCell) {
                const CiRect& r = cellRects_[cell];
                SelectAt(C2iVector(r.left + 1, r.top + 1), false, false);
                loaded = selectedId_ != 0;
                lastCell = cell;
            }
            continue;
        }
        // Leaving the presets undoes the choice, so loaded is true at release only if the pointer
        // was last over a preset that could be loaded. Resetting lastCell makes a return to the
        // same cell load it again.
        ClearSelection();
        loaded = false;
        lastCell = -1;
        UpdateGrid();
    }
    EndModal();
    Hide();
    int32_t err = kNoErr;
    if (loaded) {
        // The preset replaces the document's sky as one step that can be undone.
        err = PostPendingAction_();
        // The sky is changed only after the undo step was accepted, so there is no change without
        // a way back.
        if (!err)
            err = ApplyToDocument();
        if (palette)
            SetStarCatalogLocation(palette, false);
    }
    CloseCategoryFile();
    return err;
}

// The member is cleared before posting, so neither the destructor nor the next BeginForDocument
// can delete an action that the undo manager holds. If posting fails, the action is deleted here.
int32_t CSkyFogPresets::PostPendingAction_()
{
    CSkyAction* action = pendingAction_;
    pendingAction_ = nullptr;
    if (!action || !document)
        return kNoErr;
    action->Window = palette;
    if (int32_t err = document->UndoManager().PostAction(action)) {
        delete action;
        return err;
    }
    return kNoErr;
}

// Copies the preview to the document's sky and sun light. A document without both objects of the
// expected types is left alone, and that is not an error.
int32_t CSkyFogPresets::ApplyToDocument()
{
    C3dSky* sky = document ? dynamic_cast<C3dSky*>(document->Sky()) : nullptr;
    C3dSunLight* sun = document ? dynamic_cast<C3dSunLight*>(document->SunLight()) : nullptr;
    if (!sky || !sun)
        return kNoErr;
    if (int32_t err = ApplyPreviewTo(*sky, *sun))
        return err;
    CSkyChangeHost* host = palette ? palette->host : nullptr;
    if (document->AnimationMode()) {
        // The duration is extended to the current time before keys are set at that time.
        document->Clock().ExtendDurationToCurrent();
        const double t = document->Clock().AnimationTime();
        uint8_t added = 0;
        sky->SetKeyAtTime(&t, &added, -1);
        sun->SetKeyAtTime(&t, &added, -1);
        if (added && host)
            host->NotifyKeyAdded();
    }
    if (host)
        host->NotifyObjectInfoChanged(0xffff);
    return kNoErr;
}

// Prepares the window for a caller that wants the result in its own sky and sun. The pointers are
// kept as they are and used in Close_, so the objects must live until then. The window is not
// shown from here.
void CSkyFogPresets::BeginForLab(const char* messageName, uint32_t flags, C3dSky* sky, C3dSunLight* sun,
                                 C3dHDRImage* hdri)
{
    labMessage_ = messageName ? messageName : "";
    labFlags_ = flags;
    labSky_ = sky;
    labSun_ = sun;
    labHdri_ = hdri;
    if (sky && sun)
        ShowSkyInPreview(*sky, *sun);
    // This comes after ShowSkyInPreview, whose copy of the settings could otherwise replace the
    // image values set here.
    if (hdri && hdri->HasPixels() && PreviewSky() && PreviewSky()->HdrImage)
        C3dHDRImage::CopyValues(PreviewSky()->HdrImage, hdri);
}

// Ends the window for both kinds of opening. The library is closed last in every branch, since
// committing the texts still needs it. Cancel keeps text edits too; it only leaves the sky alone.
int32_t CSkyFogPresets::Close_(bool ok)
{
    EndModal();
    Hide();
    int32_t err = kNoErr;
    if (ok && OpenedForLab()) {
        // Sent before the sky is changed, so that the receiver can record the state to return to.
        CUIMessage record(CUIMessage::kUIMsgNotify, "record undo", "", labMessage_.c_str(), CUIMessage::kMsgLocal);
        if (HoElement())
            HoElement()->Notification(record, HoElement());
        // Without a selected preset the caller's objects are not touched, yet the closing message
        // is sent all the same, with labFlags_ as BeginForLab set them.
        if (labSky_ && labSun_ && selectedId_ != 0)
            err = ApplyPreviewTo(*labSky_, *labSun_, &labFlags_);
        const std::string name = labMessage_;
        CUIMessage taken(CUIMessage::kUIMsgNotify, name.c_str(), "", kSkyFogPresetsLayout, CUIMessage::kMsgLocal);
        taken.SetPar2(int32_t(labFlags_));
        if (HoElement())
            HoElement()->Notification(taken, HoElement());
        labMessage_.clear();
        labSky_ = nullptr;
        labSun_ = nullptr;
        labHdri_ = nullptr;
        const int32_t committed = CommitTextEdits();
        err = err ? err : committed;
    } else if (ok) {
        // The document's view flag asks for the views to be drawn again.
        if (document && document->OptionB() && palette && palette->host)
            palette->host->InvalidateViews(1, 1);
        // Here the texts are committed before the preset is applied, because ApplyPreviewTo names
        // the sky after nameText_.
        const int32_t committed = CommitTextEdits();
        if (selectedId_ != 0) {
            if ((err = PostPendingAction_()) == kNoErr)
                err = ApplyToDocument();
            if (palette)
                SetStarCatalogLocation(palette, false);
        }
        // An error from applying takes precedence over one from writing the texts.
        err = err ? err : committed;
    } else {
        CommitTextEdits();
    }
    CloseCategoryFile();
    return err ? err : kStatusHandled;
}

// ---- Scrollers and the folder menu ---------------------------------------------------------------

int32_t CSkyFogPresets::TrackPage_(bool grid, const CUIMessage& message)
{
    // A click in the track above or below the thumb scrolls by up to one page towards it. A click
    // on the thumb does nothing here, and neither does one when the thumb is hidden because all
    // fits.
    CImElement* track = grid ? gridTrack_ : categoryTrack_;
    CImElement* thumb = grid ? gridThumb_ : categoryThumb_;
    if (!track || !thumb || !thumb->Visible())
        return kStatusHandled;
    const CiRect area = track->LocalLocation();
    const C2iVector p = message.XY1();
    const int32_t margin = grid ? 7 : 11;
    // Clicks near the border of the track are ignored. For a grid track from 0 to 20 across, a
    // margin of 7 leaves columns 7 to 12.
    if (p.x < area.left + margin || p.x > area.right - margin - 1 || p.y < area.top + 14 || p.y > area.bottom - 14)
        return kStatusHandled;
    // The thumb's place in the track's own coordinates.
    const int32_t thumbTop = thumb->Location().top - track->Location().top;
    const int32_t thumbBottom = thumbTop + thumb->Location().Height();
    // With the thumb from 40 to 70, a click at 80 scrolls down, at 30 up, and at 50 leaves things
    // as they are.
    const bool down = p.y >= thumbBottom;
    if (!down && p.y >= thumbTop)
        return kStatusHandled;
    // A page is made of single steps and stops at the first one that moves nothing, so the last
    // page may be shorter.
    for (int32_t k = 0; k < (grid ? kSkyGridRows : kSkyCategoryLines); ++k) {
        if (grid) {
            if (!ScrollOneRow(down))
                break;
        } else {
            const int32_t before = firstCategory_;
            ScrollCategories(down);
            if (firstCategory_ == before)
                break;
        }
    }
    return kStatusHandled;
}

int32_t CSkyFogPresets::DragThumb_(bool grid, const CUIMessage& message)
{
    CImElement* track = grid ? gridTrack_ : categoryTrack_;
    CImElement* thumb = grid ? gridThumb_ : categoryThumb_;
    if (!track || !thumb)
        return kStatusHandled;
    const int32_t h = thumb->Location().Height();
    // The distance from the thumb's top to the point where it was taken hold of. Subtracting it
    // below keeps that point under the pointer, so the thumb does not jump when the drag begins.
    const int32_t grab = message.XY0().y - thumb->LocalToFulcrumDesktop(C2iVector(0, thumb->Location().top)).y;
    C2iVector desktop;
    while (TrackPointer(desktop)) {
        const int32_t trackTop = track->LocalToFulcrumDesktop(C2iVector(0, track->Location().top)).y;
        const int32_t top = std::clamp(desktop.y - grab - trackTop, 10, 224 - h);
        // The thumb's travel is 214 less its height. A thumb 34 high moves from 10 to 190, and at
        // 100 the part is 90 / 180 = 0.5. A thumb that fills the travel gives 0 instead of a
        // division by zero.
        const double part = 214 - h > 0 ? double(top - 10) / (214 - h) : 0.0;
        if (grid) {
            const int32_t row = int32_t(SkyGridExtraRows(PresetCount_()) * part);
            // Rows are reached by single steps, which reuse the pictures already drawn. The result
            // of ScrollOneRow is part of the condition, so the loop ends even if the wanted row
            // cannot be reached.
            while (scroll_ / kSkyGridColumns < row && ScrollOneRow(true)) {
            }
            while (scroll_ / kSkyGridColumns > row && ScrollOneRow(false)) {
            }
        } else {
            firstCategory_ = int32_t(SkyCategoryLastFirst(int32_t(categories_.size())) * part);
            // This writes the lines anew and places the thumb as well, so the thumb moves with the
            // list.
            FillCategoryLines_();
        }
    }
    return kStatusHandled;
}

int32_t CSkyFogPresets::FolderMenu_()
{
    CSpoolSys* scratch = SkyFogPresetsScratch(appl_);
    if (!scratch || folders_.empty())
        return kStatusHandled;
    CMenu menu{CMenuCreation(scratch)};
    if (!FillPresetFolderMenu(menu, folders_, currentFolder_))
        return kErrOutOfMemory;
    const intptr_t chosen = TrackFolderMenu(menu);
    // Menu entries count from 1 and folders from 0, so the third entry is folder 2. Zero or less
    // means that nothing was chosen.
    if (chosen <= 0 || chosen > intptr_t(folders_.size()))
        return kStatusHandled;
    ChooseFolder(int32_t(chosen - 1));
    return kStatusHandled;
}
