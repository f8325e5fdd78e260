// The palette manager's commands: the routing of the messages that are not the document
// window's own business, the menu command executor (four-character codes from the menus, their
// keys and the quit requests), opening documents and recent files, the web links, and the
// replacement of the document window by a new one.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/Beep.h"
#include "platform/MessageAsk.h"
#include "platform/WinShim.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/pluginhost/DocWindowPlugInHost.h"
#include "quarn/pluginhost/PlugInCommands.h"
#include "quarn/pluginhost/PlugInErrors.h"
#include "quarn/pluginhost/PlugInExports.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/netrender/NetFragProcServer.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainPlugInExport.h"
#include "quarn/palettes/ExportDialogs.h"
#include "quarn/mateditors/PictTextDlg.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocRenderOptions.h"
#include "quarn/editui/Edit3dTrans.h"
#include "quarn/editui/EditObjAttrs.h"
#include "quarn/shell/EditCamera.h"
#include "quarn/shell/FlyAround.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/NanoEditor.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/DuplicateCommands.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/Preferences.h"
#include "quarn/shell/PreviewScreen.h"
#include "quarn/shell/RenderImagePicture.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/shell/SelectionCommandDispatch.h"
#include "quarn/shell/EditFamily.h"
#include "quarn/palettes/ControlPalette.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/renderui/ExportRender.h"
#include "quarn/palettes/DisplayPalette.h"
#include "quarn/light/Lights.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkySettings.h"
#include "quarn/skyui/EditSkyFog.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/renderui/DocSetup.h"
#include "quarn/renderui/RenderSetup.h"
#include "quarn/renderui/ReportRender.h"
#include "quarn/palettes/PrefsDialog.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// The recent-file codes the menu may send: 'mru0' and the twenty after it.
constexpr uint32_t kMenuRecentCodes = 21;
// The first and last web-link codes: 'lk00' .. 'lk99'.
constexpr uint32_t kMenuFirstLink = MenuCode("lk00");
constexpr uint32_t kMenuLink = MenuCode("link");
// The version word a new document's settings carry: 7.1, release 0, build 0x4A, with the host's
// patch number in the third byte.
constexpr uint32_t kDocumentVersion = 0x0701004A;
constexpr uint32_t kHostPatchNumber = 0;

bool MenuUseMultipleMonitors()
{
    return PrefByte(kPrefMultipleMonitors) != 0;
}

// Opens a command's dialog: set up once (its error ends the command), filled, then run modally;
// with monitor it may go to another monitor, where it shows modeless, and the menu bar is hidden
// unless the program may use several monitors. 26 without the dialog.
int32_t MenuOpenDialog(CUIHostCanvas* dialog, bool monitor, const std::function<void()>& fill = nullptr)
{
    if (!dialog)
        return kStatusHandled;
    bool elsewhere = false;
    if (monitor)
        elsewhere = dialog->SetCurrentMonitor(MenuUseMultipleMonitors() ? 1u : 0u);
    if (!dialog->IsSetup())
        if (const int32_t err = dialog->Setup())
            return err;
    if (fill)
        fill();
    if (monitor && !MenuUseMultipleMonitors())
        if (CAppl* appl = CAppl::Appl())
            appl->HideMenuBar(true);
    if (elsewhere)
        dialog->Show(true, false);
    else
        dialog->BeginModal(false);
    return kStatusHandled;
}

// The sky lab opens on the document's sky: the current sky settings, the document's sky and its
// sun light are loaded into it before it shows, and its "ok" commits to that document.
int32_t MenuOpenSkyLab(CUIHostCanvas* window, CDocWindow* doc, CUIHostCanvas* skyPalette)
{
    auto* lab = dynamic_cast<CEditSkyFog*>(window);
    if (!lab || !doc)
        return MenuOpenDialog(window, true);
    return MenuOpenDialog(window, true, [&] {
        C3dDocument& document = doc->Document();
        lab->document = &document;
        lab->palette = dynamic_cast<CSkyFogPalette*>(skyPalette);
        lab->LoadSky(CurrentSkySettings(), dynamic_cast<C3dSky*>(document.Sky()),
                     dynamic_cast<C3dSunLight*>(document.SunLight()), false, false);
    });
}

// The document set-up dialog opens through its own opening message, which sets it up once and
// shows it unless the document window renders. 26 without the dialog.
int32_t MenuOpenDocSetup(CUIHostCanvas* dialog, CDocWindow* doc, CControlPalette* palette, bool newDocument)
{
    if (!dialog)
        return kStatusHandled;
    // Loaded from the document window first: its sizes, quality and the palette's report.
    if (auto* setup = dynamic_cast<CDocSetup*>(dialog); setup && doc) {
        setup->documentSource = [doc, palette] {
            SDocSetupSource from;
            from.viewSize = doc->ViewSize();
            from.renderSize = doc->GetRenderImageSize();
            from.quality = uint32_t(doc->OptionCommands().GetRenderOptionState(0));
            from.report = palette ? palette->report : 0;
            return from;
        };
        setup->renderOptions = &doc->OptionCommands();
        setup->reportSink = [palette](uint8_t report) {
            if (palette)
                palette->report = report;
        };
        if (!setup->IsSetup())
            if (const int32_t err = setup->Setup())
                return err;
        const char* title = doc->Document().GetTitle();
        setup->LoadFromDocument(newDocument || !title || !*title ? nullptr : title, newDocument);
    }
    CUIMessage open(CUIMessage::kUIMsgNotify, "doc setup", nullptr, "doc setup", CUIMessage::kMsgLocal);
    return dialog->DispatchUIMessage(&open);
}

// The export of such a group: with bit 0x100000 of its attribute word, the meshes of its first
// member that is a group flagged 0x80000 or a mesh flagged 0x40000; 0 for any other group or
// without such a member.
int32_t ExportFlaggedGroupMeshes(C3dObject* group)
{
    if (!group || !C3dObject::TestAttributeFlag(group, 0x100000))
        return kNoErr;
    for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
        C3dObject* member = group->GetChild(i);
        if (!member)
            continue;
        const bool flaggedGroup = dynamic_cast<C3dGroup*>(member) && C3dObject::TestAttributeFlag(member, 0x80000);
        const bool flaggedMesh =
            member->TypeCode() == MenuCode("tmsh") && C3dObject::TestAttributeFlag(member, 0x40000);
        if (flaggedGroup || flaggedMesh)
            return ExportSelectionThroughPlugIns(member);
    }
    return kNoErr;
}

// The export dialogs of metaball groups and trees: the object goes into the dialog's field, the
// dialog is set up once and opened modally (it returns at once). The set-up's error, else 0.
int32_t MenuOpenExportDialog(CPaletteManager::EWindow which, C3dObject* object)
{
    CPaletteManager* manager = GetPaletteManager();
    auto* dialog = manager ? dynamic_cast<CExportDialogBase*>(manager->Window(which)) : nullptr;
    const int32_t opened = MenuOpenDialog(dialog, false, [&] { dialog->Prepare(object); });
    return opened == kStatusHandled ? int32_t(kNoErr) : opened;
}

} // namespace

int32_t OpenExportMetaballsDialog(C3dObject* group)
{
    return MenuOpenExportDialog(CPaletteManager::kExportMetaballs, group);
}

int32_t OpenExportTreeDialog(C3dObject* tree)
{
    return MenuOpenExportDialog(CPaletteManager::kExportTree, tree);
}

int32_t ExportSelectedObjects(CDocWindow& doc)
{
    // Every selected object through the exporter of its kind, in selection order. A failure does
    // not stop the walk, but it is what the command answers: a later success must not hide it.
    const C3dObjectTable* selection = doc.Document().Selection().list;
    // The exporters reach the document's objects (their texture maps are rendered and saved)
    // through the window's plug-in host, as the picture exports do.
    CDocWindowPlugInHost host(doc);
    CPlugInDocHostScope scope(&host);
    std::vector<C3dObject*> objects;
    for (uint32_t i = 0; selection && i < selection->Used(); ++i)
        if (C3dObject* object = *selection->GetEntry(i))
            objects.push_back(object);
    int32_t result = kNoErr, failure = kNoErr;
    for (C3dObject* object : objects) {
        if (failure == kNoErr && PluginErrorToFramework(result) != kNoErr)
            failure = result;
        const uint32_t family = object->FamilyCode(), type = object->TypeCode();
        const auto isType = [type](std::initializer_list<uint32_t> codes) {
            return std::find(codes.begin(), codes.end(), type) != codes.end();
        };
        const auto* group = family == MenuCode("3dob") && type == MenuCode("grou") ? dynamic_cast<C3dGroup*>(object)
                                                                                  : nullptr;
        if (isType({MenuCode("hfld"), MenuCode("symh")})) {
            auto* terrain = dynamic_cast<C3dHeightField*>(object);
            result = terrain ? ExportTerrainThroughPlugIn(terrain) : result;
        } else if (group && group->HasOwnExport()) {
            result = ExportFlaggedGroupMeshes(object);
        } else if (group && C3dGroup::AllMembersAre(object, MenuCode("3dob"), MenuCode("blob"))) {
            result = OpenExportMetaballsDialog(object);
        } else if (family == MenuCode("3dob") && isType({MenuCode("grou"), MenuCode("tmsh")})) {
            result = ExportMeshObjects(object);
            // A group of nothing an exporter takes (lights, cameras, empty groups) writes no
            // file: the user is told why.
            if (result == kStatusNothingToChange) {
                char text[300];
                std::snprintf(text, sizeof text, "Nothing in the group \"%s\" can be exported as a mesh.",
                              object->Name() ? object->Name() : "");
                if (CAppl* appl = CAppl::Appl())
                    appl->NotifyError(text);
            }
        } else if (family == MenuCode("3dob") && isType({MenuCode("cube"), MenuCode("sphr"), MenuCode("cone"),
                                                          MenuCode("toru"), MenuCode("pyra"), MenuCode("cylr"),
                                                          MenuCode("sqre")})) {
            result = ExportPrimitiveAsMesh(object);
        } else if (family == MenuCode("lght") &&
                   isType({MenuCode("cube"), MenuCode("sphr"), MenuCode("cone"), MenuCode("pyrm"), MenuCode("cyln")})) {
            result = ExportLightThroughPlugIn(object);
        } else if (isType({MenuCode("tree"), MenuCode("trin")})) {
            C3dObject* master = type == MenuCode("trin") ? object->InstanceMaster() : object;
            if (master)
                result = OpenExportTreeDialog(master);
        }
    }
    if (failure == kNoErr && PluginErrorToFramework(result) != kNoErr)
        failure = result;
    return failure;
}

namespace {

// The first selected object of the document, or null.
C3dObject* MenuFirstSelected(CDocWindow& doc)
{
    const C3dObjectTable* selection = doc.Document().Selection().list;
    return selection && selection->Used() ? *selection->GetEntry(0) : nullptr;
}

// Whether the render image may be written: an image older than the scene's last change is
// written only when the user says so.
bool MenuWriteOutdatedRender(CDocWindow& doc)
{
    if (!doc.RenderOutOfDate())
        return true;
    return platform::AskMessageBox("The scene has changed since the last render. Write the last render anyway?",
                                   "Quarn", platform::MB_YESNO | MB_ICONINFORMATION) == platform::IDYES;
}

} // namespace

// ---- Web links -------------------------------------------------------------------------------------

std::function<int32_t(const std::vector<std::string>&)> gShellOpenLauncher;

bool IsWebAddress(const char* address)
{
    return address && (std::strncmp(address, "http://", 7) == 0 || std::strncmp(address, "https://", 8) == 0) &&
           !std::strpbrk(address, " \t\r\n");
}

// Whether an executable of the name lies in a folder of PATH.
bool MenuProgramOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

int32_t RunShellOpen(const char* target)
{
    if (!target || !*target || target[0] == '-')
        return kErrNotFound;
    // Web addresses, and files that exist; never an option or anything else a shell would read.
    if (!IsWebAddress(target)) {
        const CFileSp spec(target);
        CFile probe(spec);
        if (probe.Exists() != kNoErr)
            return kErrNotFound;
    }
    const std::vector<std::string> argv = {"xdg-open", target};
    if (gShellOpenLauncher)
        return gShellOpenLauncher(argv) == 0 ? kNoErr : int32_t(kErrNotFound);
    const pid_t pid = fork();
    if (pid < 0)
        return kErrNotFound;
    if (pid == 0) {
        // The opener runs on its own; its child ends here without the program's exit handlers.
        const pid_t opener = fork();
        if (opener == 0) {
            execlp("xdg-open", "xdg-open", target, static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    (void)waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kNoErr : int32_t(kErrNotFound);
}

CWebLinks::SWebLink CWebLinks::MakeLink(const char* name, const char* address)
{
    SWebLink link;
    std::snprintf(link.name, sizeof link.name, "%s", name ? name : "");
    std::snprintf(link.address, sizeof link.address, "%s", address ? address : "");
    return link;
}

int32_t CWebLinks::AddLink(const SWebLink& link)
{
    if (links_.size() >= kMaxLinks)
        return kErrTooManyEntries;
    try {
        links_.push_back(link);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CWebLinks::OpenLink(uint32_t index)
{
    if (index >= links_.size())
        return kErrNotFound;
    // The links come from a file the user may edit: only web addresses are handed on.
    if (!IsWebAddress(links_[index].address))
        return kErrNotFound;
    return RunShellOpen(links_[index].address);
}

bool CWebLinks::RemoveAllLinks()
{
    links_.clear();
    return true;
}

int32_t CWebLinks::Clear()
{
    RemoveAllLinks();
    links_.shrink_to_fit();
    return kNoErr;
}

int32_t OpenHelpDocument(CAppl* appl, uint32_t code)
{
    // The documentation folder beside the program, as a path ending in '/'.
    std::string folder;
    CFileSp docs;
    if (appl && appl->ResolveApplRelative("Docs", docs) == kNoErr) {
        folder = docs.Path();
        std::replace(folder.begin(), folder.end(), '\\', '/');
        folder += '/';
    }
    std::string target;
    switch (code) {
    case MenuCode("htut"): target = folder + "IntegrationGuide.pdf"; break;
    case MenuCode("hlpf"): target = kHelpForumAddress; break;
    case MenuCode("htec"): target = kTechnicalSupportAddress; break;
    default: target = folder + "Quarn6ArtistGuide.htm"; break;
    }
    // What cannot be opened is said plainly: a help file that is not installed, or no program
    // on this system that opens documents and web addresses.
    std::string missing;
    if (!IsWebAddress(target.c_str()) && CFile(CFileSp(target.c_str())).Exists() != kNoErr)
        missing = "The help is not installed: \"" + target + "\" is missing.";
    else if (!gShellOpenLauncher && !MenuProgramOnPath("xdg-open"))
        missing = "\"" + target + "\" cannot be opened: no program to open it (xdg-open) is installed.";
    if (!missing.empty()) {
        if (appl)
            appl->NotifyError(missing.c_str());
        return kNoErr;
    }
    return RunShellOpen(target.c_str()) == kNoErr ? kNoErr : int32_t(kErrNotFound);
}

// ---- The routing ------------------------------------------------------------------------------------

// The notices of the palettes and dialogs by element name, each bound once; a handler answers
// nothing when the notice is not its case (another group), or when the chain goes on after it.
const TUINameTable<CPaletteManager::TNotice_>& CPaletteManager::Notices_()
{
    using TResult = std::optional<int32_t>;
    static const TUINameTable<TNotice_> notices{
        {"process updates",
         [](CPaletteManager& m, const CUIMessage&) -> TResult {
             m.ForceUpdatePalettes();
             return kStatusHandled;
         }},
        // The gradient editor's request and answer, between it and the editor that asked.
        {"edit gradient",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             CUIHostCanvas* editor = message.GroupEqual("edit gradient") ? nullptr : m.Window(kEditGradient);
             if (!editor)
                 return std::nullopt;
             return editor->DispatchUIMessage(const_cast<CUIMessage*>(&message));
         }},
        {"edit light",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             CUIHostCanvas* light = message.GroupEqual("edit gradient") ? m.Window(kEditLight) : nullptr;
             if (!light)
                 return std::nullopt;
             return light->DispatchUIMessage(const_cast<CUIMessage*>(&message));
         }},
        {"fly through control",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("control palette"))
                 return std::nullopt;
             return m.ExecuteCommand(MenuCode("flya"));
         }},
        // The tab strip the create, edit and sky palettes share brings its palette forward.
        {"create text", [](CPaletteManager& m, const CUIMessage&) -> TResult { return m.PaletteTab_(true); }},
        {"edit text", [](CPaletteManager& m, const CUIMessage&) -> TResult { return m.PaletteTab_(false); }},
        {"reset palettes",
         [](CPaletteManager& m, const CUIMessage&) -> TResult {
             m.ResetPalettes();
             return kStatusHandled;
         }},
        {"zoom palettes",
         [](CPaletteManager& m, const CUIMessage&) -> TResult {
             m.ResetPalettes();
             return kStatusHandled;
         }},
        {"update palettes",
         [](CPaletteManager& m, const CUIMessage&) -> TResult {
             m.ForceUpdatePalettes();
             return kStatusHandled;
         }},
        {"time room button",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("time palette"))
                 return std::nullopt;
             return m.ExecuteCommand(MenuCode("time"));
         }},
        // The sky and fog editor opens; the chain goes on (and answers from the entries below).
        {"edit sky&fog",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("sky&fog palette"))
                 return std::nullopt;
             const int32_t err = MenuOpenSkyLab(m.Window(kEditSkyFog), m.DocWindow(), m.Window(kSkyFogPalette));
             return err != kStatusHandled ? TResult(err) : std::nullopt;
         }},
        {"3d transformation",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("edit palette"))
                 return std::nullopt;
             const int32_t err =
                 OpenTransformDialog(dynamic_cast<CEdit3dTrans*>(m.Window(kEdit3dTrans)), message.Par2());
             return err ? TResult(err) : std::nullopt;
         }},
        {"edit camera",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("control palette"))
                 return std::nullopt;
             // The camera editor opens on the view's camera.
             if (auto* editor = dynamic_cast<CEditCamera*>(m.Window(kEditCamera))) {
                 if (CDocWindow* doc = m.DocWindow())
                     editor->document = &doc->Document();
                 const int32_t result = editor->Open(true);
                 return result == kNoErr ? int32_t(kStatusHandled) : result;
             }
             return MenuOpenDialog(m.Window(kEditCamera), false);
         }},
        // The render set-up opens loaded from the document window's document, which its OK
        // changes.
        {"render setup",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("control palette"))
                 return std::nullopt;
             auto* setup = dynamic_cast<CRenderSetup*>(m.Window(kRenderSetup));
             CDocWindow* doc = m.DocWindow();
             if (!setup || !doc)
                 return MenuOpenDialog(m.Window(kRenderSetup), false);
             const int32_t err = OpenRenderSetup(*setup, doc->OptionCommands());
             return err == kNoErr ? int32_t(kStatusHandled) : err;
         }},
        {"edit material", [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             return m.EditPaletteCommand_(message, MenuCode("emat"));
         }},
        {"edit object", [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             return m.EditPaletteCommand_(message, kCommandEdit);
         }},
        {"edit 2d picture", [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             return m.EditPaletteCommand_(message, MenuCode("e2dP"));
         }},
        {"edit 3d texture", [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             return m.EditPaletteCommand_(message, MenuCode("e3dT"));
         }},
        // The picture library's "New" opens the new-picture dialog over the library; its sender
        // names the picture editor as its class. The chain goes on.
        {"new pict",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("picture editor") && !message.ClassEqual("picture editor"))
                 return std::nullopt;
             if (auto* dialog = dynamic_cast<CPictTextDlg*>(m.Window(kPictTextDlg))) {
                 if (!dialog->IsSetup())
                     if (const int32_t code = dialog->Setup())
                         return code;
                 dialog->Open(m.Window(kPictTextures));
             }
             return std::nullopt;
         }},
        {"new document",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("doc window"))
                 return std::nullopt;
             return m.ReplaceDocumentWindow(message.XY0(), message.XY1(), uint32_t(message.CCFEntryParms::Par0()),
                                            message.CCFEntryParms::Par1() != 0);
         }},
        {"update document dependants",
         [](CPaletteManager& m, const CUIMessage& message) -> TResult {
             if (!message.GroupEqual("doc window"))
                 return std::nullopt;
             m.UpdateDocumentDependants();
             return kStatusHandled;
         }},
    };
    return notices;
}

std::optional<int32_t> CPaletteManager::PaletteTab_(bool create)
{
    if (CUIHostCanvas* w = Window(create ? kCreatePalette : kEditPalette)) {
        w->ToFront();
        w->Show(true);
        w->ForceUpdate();
    }
    // Creating needs the view: from the image view the create palette brings it back.
    CDocWindow* doc = DocWindow();
    constexpr uint32_t kViewShown = CDocWindow::kDocStateWorking | CDocWindow::kDocStateRenderInView;
    if (create && doc && !(doc->DisplayFlags() & kViewShown)) {
        doc->ToggleInterface(true);
        doc->ForceUpdate();
    }
    return kStatusHandled;
}

std::optional<int32_t> CPaletteManager::EditPaletteCommand_(const CUIMessage& message, uint32_t code)
{
    if (!message.GroupEqual("edit palette"))
        return std::nullopt;
    return ExecuteCommand(code);
}

int32_t CPaletteManager::DispatchCommand(const CUIMessage* message)
{
    if (!message)
        return 0;
    CDocWindow* doc = DocWindow();
    const char* name = message->IDName();
    if (message->MsgType() == CUIMessage::kUIMsgNotify && name) {
        if (const TNotice_* notice = Notices_().Find(name))
            if (const std::optional<int32_t> answer = (*notice)(*this, *message))
                return *answer;
        // The menu bar's own messages are menu commands; "attibutes" is the name its sender uses.
        if (message->GroupEqual("menu bar")) {
            static const TUINameTable<uint32_t> kMenuBar{
                {"doc setup", kCommandDocSetup},
                {"attibutes", kCommandAttributes},
                {"preferences", kCommandPreferences},
            };
            if (const uint32_t* code = kMenuBar.Find(name))
                return ExecuteCommand(*code);
            return 1;
        }
    }
    // The save-changes dialog of a batch of dropped files is answered here.
    if (message->GroupEqual("save changes") && !droppedFiles_.empty() && doc && name) {
        doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kApplicationSaveDialog);
        doc->CloseSaveChangesDialog();
        if (message->NameEqual("save")) {
            const int32_t result = ExecuteCommand(kCommandSave);
            if (result != kNoErr && result != kStatusHandled)
                droppedFiles_.clear();
            return result;
        }
        if (message->NameEqual("dont save")) {
            doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kDocumentChanged);
            return kStatusHandled;
        }
        if (message->NameEqual("save cancel")) {
            droppedFiles_.clear();
            return kStatusHandled;
        }
    }
    if (message->GroupEqual("doc image") && message->NameEqual("mat chiclet"))
        return ExecuteCommand(MenuCode("emat"));
    if (message->MsgType() != CUIMessage::kUIMsgNotify || !name)
        return 0;

    // A dialog opened by its name (its own messages never open it again), set up at its first
    // opening. The edit-time dialog opens itself on its notice, filled from the clock and modal;
    // the same name also tells the time windows that the time was edited.
    const std::string command = name;
    for (int32_t slot = 0; slot < kWindowCount; ++slot) {
        CUIHostCanvas* window = windows_[size_t(slot)];
        if (!window || slot == kDocWindow || slot == kEditTime || command != kWindowInfo[size_t(slot)].layout ||
            message->GroupEqual(kWindowInfo[size_t(slot)].group))
            continue;
        if (!window->IsSetup())
            if (const int32_t code = window->Setup())
                return code;
        // The attributes dialog opens on the selection (the attr chiclet sends its name).
        if (auto* attributes = dynamic_cast<CEditObjAttrs*>(window)) {
            if (CDocWindow* doc = DocWindow())
                attributes->document = &doc->Document();
            return attributes->Open();
        }
        window->Show(true);
        return kStatusHandled;
    }
    return 0;
}

// ---- The executor -----------------------------------------------------------------------------------

int32_t CPaletteManager::ExecuteCommand(const uint32_t& code)
{
    uint32_t copy = code;
    return ExecuteCommand(copy);
}

// The file and program commands: new, open, save, revert, print and quit.
std::optional<int32_t> CPaletteManager::FileCommand_(uint32_t code, CDocWindow* doc, CAppl* appl)
{
    switch (code) {
    case MenuCode("ndoc"): {
        CUIHostCanvas* save = Window(kSaveChanges);
        CUIHostCanvas* setup = Window(kDocSetup);
        if (!save || !setup)
            return kStatusHandled;
        for (CUIHostCanvas* dialog : {save, setup})
            if (!dialog->IsSetup())
                if (const int32_t err = dialog->Setup())
                    return err;
        // The save-changes dialog carries on with the new document.
        if (doc->DocumentFlags() & CDocWindow::kDocumentChanged)
            return MenuOpenDialog(save, false);
        return MenuOpenDocSetup(setup, doc, dynamic_cast<CControlPalette*>(Window(kControlPalette)), true);
    }
    case kCommandOpen:
    case kCommandMerge:
        return OpenDocument(code == kCommandMerge, nullptr, appl && appl->OptionDown());
    case MenuCode("pict"):
        return OpenPictureIntoRenderImage(CFileSp(), *doc, true);
    case MenuCode("sias"): {
        if (!MenuWriteOutdatedRender(*doc))
            return kStatusHandled;
        const int32_t result = doc->SaveRenderImage();
        return result != kNoErr ? result : int32_t(kStatusHandled);
    }
    case MenuCode("pgst"):
        doc->PrintOptions();
        return kStatusHandled;
    case MenuCode("prnt"):
        doc->PrintPicture();
        return kStatusHandled;
    case kCommandSave:
    case kCommandSaveAs: {
        // After a merge the document is not its file's any more: Save asks for a name.
        const bool saveAs = code == kCommandSaveAs || (doc->DocumentFlags() & CDocWindow::kConvertedDocument);
        const int32_t result = SaveSceneDocument(*doc, saveAs, false);
        if (result == kNoErr) {
            doc->SetDocumentFlags((doc->DocumentFlags() | CDocWindow::kDocumentFromFile) &
                                  ~CDocWindow::kConvertedDocument);
            doc->SetSavePending(true);
            AddRecentFile(doc->Document().GetFileSpec());
        }
        doc->SetStatusLinesCurrent(false);
        return result;
    }
    case kCommandRevert: {
        if (doc->DocumentFlags() & CDocWindow::kDocumentChanged)
            return MenuOpenDialog(Window(kRevertChanges), false);
        const CFileSp spec(doc->Document().GetFileSpec());
        const int32_t result = ::OpenDocument(*doc, spec);
        UpdateDocumentDependants();
        doc->SetStatusLinesCurrent(false);
        if (result != kNoErr)
            return result;
        // The set-up dialog opens on the document as it was read again.
        return MenuOpenDocSetup(Window(kDocSetup), doc, dynamic_cast<CControlPalette*>(Window(kControlPalette)), false);
    }
    case kCommandQuit: {
        if (commands_.Modality() != 0)
            return kStatusCancelled;
        if (doc && (doc->DocumentFlags() & CDocWindow::kQuitWaiting))
            return kStatusHandled;
        // Jobs still running on the network are purged or kept first.
        if (NetworkJobRunning())
            return MenuOpenDialog(Window(kNetRenderPurgeJobs), false);
        CUIHostCanvas* save = Window(kSaveChanges);
        if (doc && (doc->DocumentFlags() & CDocWindow::kDocumentChanged) && save) {
            // The save-changes dialog ends the program after the answer.
            doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kQuitWaiting);
            return MenuOpenDialog(save, false);
        }
        if (appl)
            appl->Stop();
        return kStatusHandled;
    }
    default:
        return std::nullopt;
    }
}

// The edit commands: undo and redo, the clipboard, the selection and the copied transform and material.
std::optional<int32_t> CPaletteManager::EditCommand_(uint32_t code, CDocWindow* doc)
{
    switch (code) {
    case kCommandUndo:
    case kCommandRedo: {
        int32_t result = kStatusHandled;
        doc->HandleMenuCommand(code, result);
        return result;
    }
    case kMenuCut:
    case kMenuCopy:
    case kMenuClear:
    case CDocWindow::kMenuPaste:
    case CDocWindow::kMenuSelectAll:
    case CDocWindow::kMenuDeselectAll:
    case CDocWindow::kMenuInvertSelection:
    case CDocWindow::kMenuCopyTransform:
    case CDocWindow::kMenuPasteTransform:
    case CDocWindow::kMenuCopyMaterial:
    case CDocWindow::kMenuPasteMaterial: {
        const int32_t result = doc->ExecuteEditCommand(code);
        return result != kNoErr ? result : int32_t(kStatusHandled);
    }
    default:
        return std::nullopt;
    }
}

// The object commands: duplicates, groups, paths, display, editors and replicas of the selection.
std::optional<int32_t> CPaletteManager::ObjectCommand_(uint32_t code, CDocWindow* doc, bool shift)
{
    switch (code) {
    case MenuCode("dupl"):
    case MenuCode("inst"):
    case MenuCode("repl"):
    case MenuCode("rein"): {
        const bool repeat = code == MenuCode("repl") || code == MenuCode("rein");
        const bool instances = code == MenuCode("inst") || code == MenuCode("rein");
        const int32_t err = DuplicateSelectionCommand(doc->CommandHost(), repeat, instances);
        return err != kNoErr ? err : int32_t(kStatusHandled);
    }
    case MenuCode("grup"): {
        CElement* chiclet = doc->Chiclet(3);
        if (!chiclet || !chiclet->Visible())
            return kStatusHandled;
        const int32_t err = GroupSelectionCommand(doc->CommandHost(), nullptr, nullptr, true);
        return err != kNoErr ? err : int32_t(kStatusHandled);
    }
    case MenuCode("crep"): {
        // With nothing selected a default path, else paths from the selected objects' motion.
        const int32_t err =
            MenuFirstSelected(*doc) ? CreatePathsFromMotion(doc->CommandHost()) : doc->CreateDefaultPath();
        return err != kNoErr ? err : int32_t(kStatusHandled);
    }
    case MenuCode("ugrp"): {
        const int32_t err = UngroupSelectionCommand(doc->CommandHost());
        return err != kNoErr ? err : int32_t(kStatusHandled);
    }
    case MenuCode("cobm"): {
        const int32_t err = ConvertSelectedGroups(doc->CommandHost());
        return err != kNoErr ? err : int32_t(kStatusHandled);
    }
    case MenuCode("obox"):
    case MenuCode("olat"): {
        // Bounding-box display on (box) or off (lattice) for the selected objects but cameras.
        const bool box = code == MenuCode("obox");
        std::vector<C3dObject*> selected;
        if (const int32_t err = doc->CommandHost().SelectedObjects(selected))
            return err;
        for (C3dObject* object : selected)
            if (object->FamilyCode() != MenuCode("camr"))
                C3dObject::SetObjectFlags(0x8, object, box);
        doc->InvalidateViews(false, true);
        return kStatusHandled;
    }
    case kCommandEdit:
        return doc->EditSelection();
    case kCommandImport:
        return ImportFileIntoWindow(*doc, nullptr);
    case kCommandExport:
        return PluginErrorToFramework(ExportSelectedObjects(*doc));
    case kCommandExportImage:
        if (!MenuWriteOutdatedRender(*doc))
            return kStatusHandled;
        return ExportRenderImageThroughPlugIn(*doc);
    case MenuCode("flya"): {
        const int32_t err = FlyAroundCamera(*doc);
        return err ? err : int32_t(kStatusHandled);
    }
    case kCommandAttributes: {
        // A selected camera has its own editor.
        const C3dObject* first = MenuFirstSelected(*doc);
        const bool camera = first && first->FamilyCode() == MenuCode("camr");
        if (camera) {
            // A selected camera: the editor opens on the scene's main camera.
            if (auto* editor = dynamic_cast<CEditCamera*>(Window(kEditCamera))) {
                editor->document = &doc->Document();
                const int32_t result = editor->Open(false);
                return result == kNoErr ? int32_t(kStatusHandled) : result;
            }
            return MenuOpenDialog(Window(kEditCamera), false);
        }
        auto* attributes = dynamic_cast<CEditObjAttrs*>(Window(kEditObjAttrs));
        if (!attributes)
            return kStatusHandled;
        attributes->document = &doc->Document();
        return attributes->Open();
    }
    case MenuCode("emat"): {
        // The composer edits the selection's material (or the current one) from its opening on.
        auto* composer = dynamic_cast<CMaterialComposer*>(Window(kMaterialComposer));
        if (!composer)
            return MenuOpenDialog(Window(kMaterialComposer), true);
        int32_t loaded = kNoErr;
        const int32_t opened =
            MenuOpenDialog(composer, true, [&] { loaded = composer->LoadMaterial(doc->Document()); });
        return loaded != kNoErr ? loaded : opened;
    }
    case MenuCode("e3dT"): {
        // The deep texture editor with no target: its OK applies the texture to the selection.
        auto* editor = dynamic_cast<CDTE2*>(Window(kDTE2));
        if (!editor)
            return MenuOpenDialog(Window(kDTE2), true);
        if (!MenuUseMultipleMonitors())
            if (appl_)
                appl_->HideMenuBar(true);
        editor->document = &doc->Document();
        editor->animation = &doc->Document().Clock();
        editor->renderImage = doc->Document().RenderImage();  // Alt+Control OK renders into it
        editor->monitorPreference = MenuUseMultipleMonitors() ? 1u : 0u;
        editor->SetCloseMessage(nullptr);
        const int32_t opened = editor->EditTexture(nullptr);
        return opened != kNoErr ? opened : int32_t(kStatusHandled);
    }
    case MenuCode("e2dP"):
        return MenuOpenDialog(Window(shift ? kDTE2 : kPictTextures), true);
    case MenuCode("mrep"):
    case MenuCode("rrep"): {
        // The dialogs load themselves from the selection when their opening message arrives.
        CUIMessage open(CUIMessage::kUIMsgNotify, code == MenuCode("mrep") ? "replicate" : "random replicate", "",
                        "doc window", CUIMessage::kMsgGlobal);
        commands_.SendUIMessage(&open);
        return kStatusHandled;
    }
    default:
        return std::nullopt;
    }
}

// The scene, settings and window commands: set-up, sky, time, about, preferences and palettes.
std::optional<int32_t> CPaletteManager::SceneCommand_(uint32_t code, CDocWindow* doc)
{
    switch (code) {
    case kCommandDocSetup:
        return MenuOpenDocSetup(Window(kDocSetup), doc, dynamic_cast<CControlPalette*>(Window(kControlPalette)), false);
    case MenuCode("skyl"):
        return MenuOpenSkyLab(Window(kEditSkyFog), doc, Window(kSkyFogPalette));
    case MenuCode("time"): {
        // The room opens over the document window's document: its tracks, time and markers.
        auto* room = dynamic_cast<CTimeRoom*>(Window(kTimeRoom));
        if (!room)
            return MenuOpenDialog(Window(kTimeRoom), true);
        if (const int32_t err = room->Open(PrefByte(kPrefMultipleMonitors) ? 1u : 0u); err != kStatusHandled)
            return err;
        return kStatusHandled;
    }
    case MenuCode("aset"): {
        // The dialog opens on its notice, as a double click on the scrubber opens it: filled
        // from the clock and modal until its OK or Cancel.
        CUIMessage edit(CUIMessage::kUIMsgNotify, "edit time", nullptr, "time controls", CUIMessage::kMsgGlobal);
        commands_.SendUIMessage(&edit);
        return kStatusHandled;
    }
    case MenuCode("abot"):
        return ShowAboutBox();
    case kCommandPreferences: {
        // The dialog shows the record as it is now.
        auto* prefs = dynamic_cast<CPrefs*>(Window(kPrefs));
        if (!prefs)
            return kStatusHandled;
        if (!prefs->IsSetup())
            if (const int32_t err = prefs->Setup())
                return err;
        prefs->TakeFromPreferences();
        CUIMessage message(CUIMessage::kUIMsgNotify, "Preferences", "", "", CUIMessage::kMsgGlobal);
        return commands_.SendUIMessage(&message);
    }
    case MenuCode("rese"):
        ResetPalettesAndOptions();
        return kStatusHandled;
    case kCommandResetPalettes:
        ResetPalettes();
        return kStatusHandled;
    default:
        return std::nullopt;
    }
}

// The render commands: render, export render, movie, network render and preview.
std::optional<int32_t> CPaletteManager::RenderMenuCommand_(uint32_t code, CDocWindow* doc, bool shift)
{
    switch (code) {
    case kCommandRender:
    case kCommandClearRender: {
        CUIMessage message(CUIMessage::kUIMsgNotify,
                           code == kCommandRender ? "resume render button" : "clear & render button", "",
                           "doc window", CUIMessage::kMsgLocal);
        doc->DispatchUIMessage(&message);
        return kStatusHandled;
    }
    case MenuCode("drnd"): {
        // The dialog opens on the document's render size, its aspect and its title.
        auto* exportRender = dynamic_cast<CExportRender*>(Window(kExportRender));
        if (!exportRender || !doc)
            return MenuOpenDialog(Window(kExportRender), false);
        const int32_t opened = MenuOpenDialog(exportRender, false, [&] {
            int32_t width = 0, height = 0;
            doc->ImageSize(width, height);
            char title[256] = {};
            doc->DocumentName(title, sizeof title);
            exportRender->LoadExportRender(*doc, width, height, title);
        });
        // The width field takes the keys with its whole number selected.
        for (int32_t i = 0; i < 5; ++i)
            if (CTextEdit* field = exportRender->Field(i))
                field->ClearFocusedMark();
        if (CTextEdit* width = exportRender->Field(kExportSizeX); width && exportRender->Visible()) {
            width->SetFocus(true);
            width->SelectAll(true);
        }
        return opened;
    }
    case MenuCode("mrnd"): {
        auto* movie = dynamic_cast<CMakeMovie*>(Window(kMakeMovie));
        if (!movie)
            return kStatusHandled;
        if (const int32_t err = movie->Setup())
            return err;
        return movie->RunDialog();
    }
    case MenuCode("narm"):
        return MenuOpenDialog(Window(kNetRenderManager), false);
    case MenuCode("pran"):
        return doc->RenderAndPlayPreview(0, shift);
    default:
        return std::nullopt;
    }
}

// The web commands: the home page, the help documents and the numbered links.
std::optional<int32_t> CPaletteManager::WebCommand_(uint32_t code, uint32_t link)
{
    switch (code) {
    case MenuCode("home"):
        return RunShellOpen(webLinks_.Home()) == kNoErr ? int32_t(kStatusHandled) : int32_t(kErrNotFound);
    case MenuCode("help"):
    case MenuCode("hlpf"):
    case MenuCode("htec"):
    case MenuCode("htut"):
        return OpenHelpDocument(appl_, code) == kNoErr ? int32_t(kStatusHandled) : int32_t(kErrNotFound);
    case kMenuLink:
        return webLinks_.OpenLink(link) == kNoErr ? int32_t(kStatusHandled) : int32_t(kErrNotFound);
    default:
        return std::nullopt;
    }
}

int32_t CPaletteManager::ExecuteCommand(uint32_t& code)
{
    CDocWindow* doc = DocWindow();
    CAppl* appl = appl_;
    const bool shift = appl && appl->ShiftDown();
    // 'lkNN': web link NN; the caller's code becomes 'link'.
    uint32_t link = 0;
    if ((code & 0xFFFF0000u) == (kMenuFirstLink & 0xFFFF0000u)) {
        const int tens = int((code >> 8) & 0xFF) - '0', ones = int(code & 0xFF) - '0';
        if (tens >= 0 && tens <= 9 && ones >= 0 && ones <= 9) {
            link = uint32_t(tens * 10 + ones);
            code = kMenuLink;
        }
    }
    if (code >= CRecentFiles::kFirstCode && code - CRecentFiles::kFirstCode < kMenuRecentCodes) {
        // Only a listed entry opens a file.
        if (!doc || !recentFiles_.EntryForCommand(code))
            return kStatusHandled;
        const int32_t result = OpenRecentFile(code);
        platform::SetFocus(doc->DestWindow());
        return result;
    }
    if (!doc && code != kCommandQuit && code != kCommandPreferences && code != kCommandResetPalettes)
        return kStatusHandled;

    // The menus' sections in turn: each answers nothing for a code that is not its own.
    std::optional<int32_t> answer = FileCommand_(code, doc, appl);
    if (!answer)
        answer = EditCommand_(code, doc);
    if (!answer)
        answer = ObjectCommand_(code, doc, shift);
    if (!answer)
        answer = SceneCommand_(code, doc);
    if (!answer)
        answer = RenderMenuCommand_(code, doc, shift);
    if (!answer)
        answer = WebCommand_(code, link);
    return answer.value_or(int32_t(kStatusHandled));
}

int32_t CPaletteManager::OpenDocument(bool merge, const CFileSp* file, bool option)
{
    CDocWindow* doc = DocWindow();
    if (!doc)
        return kStatusHandled;
    for (EWindow slot : {kDocSetup, kSaveChanges})
        if (CUIHostCanvas* dialog = Window(slot); dialog && !dialog->IsSetup())
            if (const int32_t err = dialog->Setup())
                return err;
    doc->SetPendingOpen(file);
    // With unsaved changes the save-changes dialog asks first and carries on with the open.
    if ((doc->DocumentFlags() & CDocWindow::kDocumentChanged) && Window(kSaveChanges)) {
        uint32_t flags = doc->DocumentFlags() | CDocWindow::kOpenWaiting;
        if (merge)
            flags |= CDocWindow::kOpenMerges | (option ? CDocWindow::kOpenOption : 0u);
        doc->SetDocumentFlags(flags);
        MenuOpenDialog(Window(kSaveChanges), false);
        return kNoErr;
    }
    const int32_t result = OpenOrMergeDocument(*doc, file, merge && option, merge);
    if (result == kNoErr) {
        uint32_t flags = doc->DocumentFlags();
        if (!merge) {
            flags = (flags | CDocWindow::kDocumentFromFile) & ~CDocWindow::kDocumentChanged;
            AddRecentFile(doc->Document().GetFileSpec());
        } else if (option) {
            flags &= ~CDocWindow::kDocumentChanged;
        } else {
            flags |= CDocWindow::kDocumentChanged | CDocWindow::kConvertedDocument;
        }
        doc->SetDocumentFlags(flags);
    }
    UpdateDocumentDependants();
    doc->SetRedrawFlags(doc->RedrawFlags() & ~CDocWindow::kRedrawAll);
    // A render that came back with the scene stays in the image view; the working view is
    // drawn anew for the scene when the window goes back to it.
    if (doc->DisplayFlags() & CDocWindow::kDocStateImage)
        doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawSetupView | CDocWindow::kRedrawScene);
    else
        doc->InvalidateViews(true, true);
    doc->SetStatusLinesCurrent(false);
    return result;
}

bool CPaletteManager::NetworkJobRunning()
{
    const CDocWindow* doc = DocWindow();
    if (!doc || !doc->useNetworkMovie || !networkJobs_)
        return false;
    try {
        const int32_t count = networkJobs_->GetJobCount();
        for (int32_t i = 0; i < count; ++i)
            if (networkJobs_->GetJobInfo(uint32_t(i)).state == kJobRunning)
                return true;
    } catch (...) {
        // A list that cannot be read holds no job the quit waits for.
    }
    return false;
}

int32_t CPaletteManager::OpenRecentFile(uint32_t code)
{
    const CFileSp* entry = recentFiles_.EntryForCommand(code);
    if (!entry)
        return kNoErr;
    // The entry may move when the open lists the file again: open a copy.
    const CFileSp spec(*entry);
    CFile probe(spec);
    if (probe.Exists() == kNoErr && OpenDocument(false, &spec, false) == kNoErr)
        return kNoErr;
    recentFiles_.Remove(code - CRecentFiles::kFirstCode);
    RecentFilesChanged();
    return kNoErr;
}

// ---- The document window's replacement ---------------------------------------------------------------

void CPaletteManager::LinkDocWindow_(CDocWindow& doc)
{
    doc.SetMenuLink(&menuBar_);
    if (auto* nano = dynamic_cast<CNanoEditor*>(Window(kNanoEditor))) {
        doc.SetNanoEditor(nano);
        doc.SetNanoEditorImage(dynamic_cast<CImElement*>(nano->Image()));
    }
    doc.SetDialogs(Window(kSaveChanges), Window(kRevertChanges));
    doc.SetAttributesDialog(Window(kEditObjAttrs));
    if (auto* attributes = dynamic_cast<CEditObjAttrs*>(Window(kEditObjAttrs)))
        attributes->document = &doc.Document();
    CObjAttrsEditing::sNameByType = [](C3dObject* object) {
        auto* window = dynamic_cast<CDocWindow*>(CDocWindowLink::sDocWindowLink);
        return window ? window->CommandHost().NameObjectByType(object) : int32_t(kErrNotFound);
    };
    CEdit3dTrans::sBoundsOfDocWindow = [] {
        auto* window = dynamic_cast<CDocWindow*>(CDocWindowLink::sDocWindowLink);
        if (window && !window->BoundsManipulation())
            window->BuildManipulators();
        return window ? window->BoundsManipulation() : nullptr;
    };
    doc.SetPaletteWindows(Window(kTimePalette), Window(kDisplayPalette));
    if (auto* display = dynamic_cast<CDisplayPalette*>(Window(kDisplayPalette)); display && display->IsSetup())
        display->LinkDocWindow(doc);
    // The preview movie records the control palette's nano preview.
    if (auto* control = dynamic_cast<CControlPalette*>(Window(kControlPalette))) {
        CDocWindow::SPreviewSource source;
        source.rect = CControlPalette::NanoPreviewRect(*control);
        source.image = [control] { return control->NanoImage(); };
        source.draw = [control] { return control->DrawPreview(); };
        source.show = [control] { control->ShowNanoImage(); };
        doc.SetPreviewSource(std::move(source));
    }
    doc.SetCommandWindows(dynamic_cast<CReportRender*>(Window(kReportRender)),
                          dynamic_cast<CPictTextures*>(Window(kPictTextures)), Window(kInstancingLab));
    doc.recentFilesAdder = [this](const CFileSp& file) { AddRecentFile(file); };
    CDocWindow::sMenuStatesUpdater = [this](CDocWindow* window) { return UpdateMenuCommandStates(window); };
}

int32_t CPaletteManager::ReplaceDocumentWindow(C2iVector imageSize, C2iVector renderSize, uint32_t quality,
                                               bool report)
{
    if (appl_ && appl_->GetActiveWindow())
        appl_->PopActiveWindow();
    CDocWindow* old = DocWindow();
    const bool autoKey = old && old->Document().AutoKey();
    // The old window's render settings that the new one takes.
    bool gamma = false, dither = false;
    uint32_t ownFlags = 0;
    CiRect working;
    if (old) {
        CDocRenderOptions& options = old->OptionCommands();
        gamma = (options.RenderFlags() & kRenderPostGamma) != 0;
        dither = (options.RenderFlags() & kRenderDither) != 0;
        ownFlags = old->DocumentFlags() & (CDocWindow::kWholeClientArea | CDocWindow::kPalettesHidden);
        working = old->WorkingRect();
    }
    CDocWindow* made = nullptr;
    if (const int32_t err = CreateDocWindow(made, &commands_, Env(kDocWindow))) {
        if (old)
            CDocWindow::sDocWindow = old, CDocWindowLink::sDocWindowLink = old;
        return err;
    }
    made->Document().SetAutoKey(autoKey);
    if (const int32_t err = made->InitDocument(renderSize, imageSize, false)) {
        delete made;
        if (old)
            CDocWindow::sDocWindow = old, CDocWindowLink::sDocWindowLink = old;
        return err;
    }
    LinkDocWindow_(*made);
    if (old) {
        // What the window was doing passes on with its render settings.
        made->SetDocumentFlags(made->DocumentFlags() | ownFlags);
        made->SetWorkingRect(working);
        CDocRenderOptions& options = made->OptionCommands();
        options.ApplyRenderOption(MenuCode("rprt"), report ? 1 : 0);
        if (quality)
            options.ApplyRenderOption(quality, 0);
        options.ApplyRenderOption(MenuCode("gamc"), gamma ? 1 : 0);
        options.ApplyRenderOption(MenuCode("dith"), dither ? 1 : 0);
        CDocWindow::HandOverState(*old, *made);
        made_.erase(std::remove(made_.begin(), made_.end(), static_cast<CUIHostCanvas*>(old)), made_.end());
        windows_[kDocWindow] = made;
        made_.push_back(made);
        delete old;
        CDocWindow::sDocWindow = made;
        CDocWindowLink::sDocWindowLink = made;
        ResetPalettes();
        made->Show(false);
    } else {
        made_.push_back(made);
    }
    windows_[kDocWindow] = made;
    if (appl_)
        appl_->PushActiveWindow(made);
    made->Document().Clock().Reset();
    made->Document().SetAutoKey(autoKey);
    // The new document's time shows at the default scale everywhere.
    if (auto* time = dynamic_cast<CTimePalette*>(Window(kTimePalette)))
        time->ResetTimeScale();
    if (auto* terrain = dynamic_cast<CTerrainEditor*>(Window(kTerrainEditor))) {
        terrain->timeControls.ResetTimeScale();
        terrain->ResetSettings();
    }
    if (auto* composer = dynamic_cast<CMaterialComposer*>(Window(kMaterialComposer)))
        composer->timeControls.ResetTimeScale();
    if (auto* room = dynamic_cast<CTimeRoom*>(Window(kTimeRoom)))
        room->SetSecondsPerPixel(CTimeRoom::kDefaultSecondsPerPixel);
    // The instancing lab's two pages return to their start.
    if (CUIHostCanvas* lab = Window(kInstancingLab)) {
        CUIMessage reset(CUIMessage::kUIMsgNotify, kInstancingLabResetPages, nullptr, "instancing lab",
                         CUIMessage::kMsgLocal);
        lab->DispatchUIMessage(&reset);
    }
    UpdateDocumentDependants();
    made->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, false);
    made->SetDocumentFlags(made->DocumentFlags() & ~(CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile));
    {
        CDocSettings* settings = made->Document().GetDocSettings();
        CHolder holder(settings, true);
        if (holder.IsHeld() && settings && settings->Record())
            settings->Record()->version = kDocumentVersion | (kHostPatchNumber << 8);
    }
    if (made->Visible())
        return RestorePreviewScreen();
    return kStatusHandled;
}

void CPaletteManager::UpdateDocumentDependants()
{
    CDocWindow* doc = DocWindow();
    if (!doc)
        return;
    LinkDocWindow_(*doc);
    // The control palette shows the document's settings, and its nano preview starts again on
    // what the document now holds: the tables it readied point at the objects an open or a
    // revert has deleted.
    if (auto* control = dynamic_cast<CControlPalette*>(Window(kControlPalette))) {
        control->UpdateFromDocument(false);
        control->UpdateNanoPreview();
    }
    if (auto* family = dynamic_cast<CEditFamily*>(Window(kEditFamily)))
        family->ForgetPendingChanges();
    // The sky and fog palette works on the window's document through the window's host.
    if (auto* sky = dynamic_cast<CSkyFogPaletteWindow*>(Window(kSkyFogPalette))) {
        sky->host = &doc->SkyChangeHost();
        CUIMessage refresh(CUIMessage::kUIMsgNotify, "refresh palette", nullptr, "sky&fog palette",
                           CUIMessage::kMsgLocal);
        commands_.SendUIMessage(&refresh);
    }
    CUIMessage time(CUIMessage::kUIMsgNotify, "refresh palette", nullptr, "time palette", CUIMessage::kMsgLocal);
    commands_.SendUIMessage(&time);
    // The preset library applies its materials to the window's document.
    if (auto* presets = dynamic_cast<CObjMatPresets*>(Window(kObjMatPresets)))
        presets->document = &doc->Document();
}

int32_t CPaletteManager::RestorePreviewScreen()
{
    CDocWindow* doc = DocWindow();
    if (!doc)
        return kErrUnexpectedStatus;
    // A preview style other than the plain wireframe shows the OpenGL preview over the view.
    if ((doc->DisplayFlags() >> 16) != 0 && !doc->IsPreviewScreenVisible() && CPreviewScreen::sScreen) {
        if (const int32_t err = doc->PlacePreviewScreen())
            return err;
        if (const int32_t err = doc->ShowPreviewScreen())
            return err;
        for (EWindow slot : {kControlPalette, kCreatePalette, kEditPalette, kSkyFogPalette, kTimePalette,
                             kDisplayPalette})
            if (CUIHostCanvas* w = Window(slot); w && w->Visible())
                w->ToFront();
        doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawScene);
    }
    doc->UpdateViews();
    doc->ForceUpdate();
    return kNoErr;
}
