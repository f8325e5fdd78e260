#include "quarn/pluginhost/PlugInCommands.h"
#include "quarn/pluginhost/PlugInApplication.h"

#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/pluginhost/DocWindowPlugInHost.h"
#include "quarn/pluginhost/PlugInErrors.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/ObjectImport.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/skyui/ProgressWindow.h"

namespace {

constexpr uint32_t kPlugInFilterBytes = 1024;
constexpr uint32_t kPlugInImportSlot = 6;
constexpr const char* kPlugInNoneText = "No plug-ins available!";

// The progress of the running import or export: the document window's progress window.
CDocWindow* gPlugInProgressWindow = nullptr;

// What the progress window was last given: its text and whole percentage. The readers report
// every few entities (a million times for a large file); a report that would show the same is
// not drawn again, though the user's cancel is still asked for.
struct SPlugInProgressShown {
    bool valid = false;
    std::string text;
    int32_t percent = 0;
};
SPlugInProgressShown gPlugInProgressShown;

int32_t PlugInCommandsProgress(const char* text, int32_t done, int32_t total)
{
    CDocWindow* window = gPlugInProgressWindow;
    if (!window)
        return kPlugOk;
    if (!text && done == 0 && total == 0) {
        gPlugInProgressShown = {};
        window->HideProgress();
        return kPlugOk;
    }
    // The window's percentage of the fraction the window is given.
    const float fraction = total > 0 ? float(double(done) / double(total)) : 0.0f;
    const auto percent = int32_t(std::fmin(std::fmax(double(fraction), 0.0), 1.0) * 100.0);
    const char* shown = text ? text : "";
    SPlugInProgressShown& last = gPlugInProgressShown;
    if (last.valid && ProgressWindowShown() && last.percent == percent && last.text == shown) {
        return HostKeyHeld(EHostKey::kUserCancel) ? kPlugErrCancelled : kPlugOk;
    }
    last.valid = false;
    const bool cancelled = window->ShowProgress(shown, double(done), double(total));
    last.text = shown;
    last.percent = percent;
    last.valid = true;
    return cancelled ? kPlugErrCancelled : kPlugOk;
}

// The extension of a path's file name with its dot, or empty.
std::string PlugInCommandsExtension(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(dot) : std::string();
}

void PlugInCommandsCopy(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// Tells the user why an import was refused; the import then ends without a second, generic
// message (the silent status).
int32_t PlugInCommandsRefuse(const char* reason, const std::string& detail)
{
    char text[300];
    std::snprintf(text, sizeof text, "%s (%s).", reason, detail.c_str());
    HostNotifyError(text);
    return kStatusReserved27;
}

// The name of a format's file type: its menu text without the patterns in brackets.
std::string PlugInCommandsFormatName(int32_t index)
{
    const std::vector<SIOFormatItem>* formats = PlugInFormatList();
    if (!formats || index < 0 || size_t(index) >= formats->size())
        return "";
    std::string name((*formats)[size_t(index)].menuText);
    if (const size_t open = name.find(" ("); open != std::string::npos)
        name.erase(open);
    return name;
}

} // namespace

std::string PlugInFolderOfApplication()
{
    auto* app = dynamic_cast<CPlugInApplication*>(CAppl::Appl());
    return app ? app->PlugInPath() : "";
}

int32_t ImportThroughPlugIn(const CFileSp* file)
{
    PluginFileTypeRecord record = {};
    char filter[kPlugInFilterBytes] = {};
    const char* start = filter;
    if (file) {
        // A named file needs no dialog filter, only the list in the filter's order.
        if (const int32_t err = SortFormatList())
            return err;
    } else {
        if (const int32_t err = BuildFileDialogFilter(filter, sizeof filter, true))
            return err;
        // When the all-formats pair covers the HDR type alone, that pair is left out.
        const size_t first = std::strlen(filter) + 1;
        if (std::strcmp(filter + first, "*.hdr") == 0)
            start = filter + first + std::strlen(filter + first) + 1;
    }

    CFileSp chosen;
    int32_t position = 0;
    if (file) {
        chosen = *file;
    } else {
        if (!HostFileDialogs())
            return kErrUnexpectedStatus;
        CPlugInDocHost* host = PlugInDocHost();
        CUICmFunction* commands = host ? host->Commands() : nullptr;
        if (commands)
            commands->IncreaseModality();
        // The remembered import folder, and the chosen one remembered in its place.
        CPersisFile persis;
        CFileSp folder;
        if (persis.Loaded())
            folder = persis.Slot(kPlugInImportSlot);
        const int32_t asked = HostGetFile(chosen, folder, start, GetPluginText("Import object", 9).c_str(), "",
                                          &position);
        if (commands)
            commands->DecreaseModality();
        if (asked)
            return asked;
        persis.SetSlot(kPlugInImportSlot, folder);
        persis.Save();
        if (host)
            host->PumpPaintMessages();
    }
    int32_t index = 0;
    if (!file && position > 1 && start == filter) {
        index = position - 2;
    } else if (!file && position > 0 && start != filter) {
        index = position - 1;
    } else if (FindFormatByExtension(PlugInCommandsExtension(chosen.Path()).c_str(), &index) != kNoErr) {
        const std::string extension = PlugInCommandsExtension(chosen.Path());
        return PlugInCommandsRefuse("No importer for this file type", extension.empty() ? "no extension" : extension);
    }
    PlugInCommandsCopy(record.path, sizeof record.path, chosen.Path());
    std::memcpy(record.fileSpec, &chosen.FileSpec(), sizeof record.fileSpec);
    record.typeIndex = 0;
    gPlugInProgressShown = {};
    SetProgressEntry(PlugInCommandsProgress);
    const int32_t answer = CallFormatPlugIn(index, kPlugImport, &record, false);
    CloseMeshImport();
    PlugInCommandsProgress(nullptr, 0, 0);
    SetProgressEntry(nullptr);
    // A refusal of the file as a whole is named; the other failures keep their codes.
    if (answer == kPlugErrUnsupported)
        return PlugInCommandsRefuse("Unsupported version", PlugInCommandsFormatName(index));
    if (answer == kPlugErrOpen)
        return PlugInCommandsRefuse("The file is damaged or not in its format", PlugInCommandsFormatName(index));
    return answer == kPlugErrCancelled ? int32_t(kStatusReserved27) : answer;
}

namespace {

// The document window's side of an object import (CObjectImportHost) over the real plug-in set.
class CWindowObjectImport : public CObjectImportHost {
public:
    CWindowObjectImport(CDocWindow& window, const CFileSp* file) : window_(window), file_(file)
    {
        window_.BeginAddingObjects();
    }

    C3dDocument* Document() override { return &window_.Document(); }
    bool DrawingSuspended() override { return suspended_; }
    void SetDrawingSuspended(bool on) override { suspended_ = on; }
    int32_t LoadPlugIns(const char* extension) override
    {
        folder_ = PlugInFolderOfApplication();
        extension_ = extension ? extension : "";
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        numeric_ = numeric ? numeric : "C";
        const int32_t err = ::LoadPlugIns(folder_.c_str(), extension);
        loaded_ = err == kNoErr;
        // The importers read numbers in the "C" locale, which their start sets and their end
        // gives back; a set loaded before does not start again.
        if (loaded_)
            (void)std::setlocale(LC_NUMERIC, "C");
        return err;
    }
    // A set that loaded stays loaded for the next import (loading it costs more than reading a
    // small file), the program's numeric locale back; a failed one goes.
    void UnloadPlugIns() override
    {
        if (!loaded_) {
            UnloadAllPlugIns();
            return;
        }
        KeepPlugIns(folder_.c_str(), extension_.c_str());
        (void)std::setlocale(LC_NUMERIC, numeric_.c_str());
    }
    int32_t RunImport(const CFileSp&) override
    {
        const int32_t answer = ImportThroughPlugIn(file_);
        if (answer == kStatusReserved27 || answer == kStatusCancelled)
            return kStatusCancelled;
        return PluginAnswerSucceeded(kPlugImport, answer) ? int32_t(kNoErr) : PluginAnswerToFramework(kPlugImport, answer);
    }
    void FlushMessages() override { CPlugInDocHost* host = PlugInDocHost(); if (host) host->PumpPaintMessages(); }
    void CleanUpAfterImport() override {}
    void SwitchControlPaletteView(int32_t) override {}
    void NotifyKeyAdded() override { window_.NotifyKeyAdded(); }
    void ExtendDurationToCurrent() override {}
    void SetBusyPointer(bool) override {}
    int32_t PrepareObjects(const char*) override { return kNoErr; }
    // The view is drawn again at once: the window's heartbeat, which draws what is marked, runs
    // only while the program is the front one, and the import's dialogs may have taken that with
    // them.
    void RefreshAfterImport() override
    {
        window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
        window_.InvalidateViewsForAddedObjects();
        window_.UpdateViews();
        window_.ForceUpdate();
        window_.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
    }
    void ClearImportByte() override {}
    const char* ListText(const char*, int32_t) override { return nullptr; }

private:
    CDocWindow& window_;
    const CFileSp* file_;
    bool suspended_ = false;
    bool loaded_ = false;
    std::string folder_, extension_, numeric_;
};

} // namespace

int32_t ImportFileIntoWindow(CDocWindow& window, const CFileSp* file)
{
    CDocWindowPlugInHost host(window);
    CPlugInDocHostScope scope(&host);
    gPlugInProgressWindow = &window;
    CWindowObjectImport import(window, file);
    ForgetDeclinedPictures();
    const CFileSp none;
    const int32_t result = ImportObjectFile(file ? *file : none, import);
    gPlugInProgressWindow = nullptr;
    if (!PlugInsKept())
        UnloadAllPlugIns();
    return result;
}

int32_t ImportHdrImageThroughPlugIn(CDocWindow& window, const char* folder)
{
    CDocWindowPlugInHost host(window);
    CPlugInDocHostScope scope(&host);
    gPlugInProgressWindow = &window;
    int32_t result = LoadPlugIns(folder ? folder : PlugInFolderOfApplication().c_str(), ".vlh");
    if (!result) {
        const int32_t answer = ImportThroughPlugIn(nullptr);
        result = answer == kStatusReserved27 ? int32_t(kStatusCancelled)
                 : answer > -1000 && answer < kPlugNo ? answer
                 : PluginAnswerSucceeded(kPlugImport, answer) ? int32_t(kNoErr)
                                                                : PluginAnswerToFramework(kPlugImport, answer);
    }
    HostFlushEvents();
    UnloadPlugIns();
    UnloadAllPlugIns();
    gPlugInProgressWindow = nullptr;
    if (result == kStatusCancelled)
        return result;
    window.InvalidateViews(true, true);
    window.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
    return result;
}

// ---- Exports ------------------------------------------------------------------------------------

namespace {

int32_t PlugInCommandsExportStep(void* record, int32_t typeIndex, uint32_t selector)
{
    if (!record)
        return kErrInvalidParameter;
    static_cast<PluginFileTypeRecord*>(record)->typeIndex = typeIndex;
    const int32_t answer = CallFormatPlugIn(typeIndex, int32_t(selector), record, false);
    // A load failure of the plug-in is already a framework code.
    if (answer > -1000 && answer < kPlugNo)
        return answer;
    return PluginAnswerSucceeded(selector, answer) ? int32_t(kNoErr) : PluginAnswerToFramework(selector, answer);
}

} // namespace

int32_t BeginExportThroughPlugIn(void* record, int32_t typeIndex)
{
    gPlugInProgressShown = {};
    SetProgressEntry(PlugInCommandsProgress);
    return PlugInCommandsExportStep(record, typeIndex, kPlugBeginExport);
}

int32_t ExportThroughPlugIn(void* record, int32_t typeIndex)
{
    return PlugInCommandsExportStep(record, typeIndex, kPlugExportObject);
}

int32_t EndExportThroughPlugIn(void* record, int32_t typeIndex, bool unload)
{
    const int32_t result = PlugInCommandsExportStep(record, typeIndex, kPlugEndExport);
    if (unload) {
        PlugInCommandsProgress(nullptr, 0, 0);
        SetProgressEntry(nullptr);
        UnloadPlugIns();
    }
    return result;
}

std::string ExportPathWithExtension(const std::string& name, const char* extension)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? name.substr(0, dot) : name) + (extension ? extension : "");
}

// ---- The plug-in list -------------------------------------------------------------------------

int32_t BuildPlugInListText(std::string& out)
{
    std::vector<CVLPlugin*>* list = PlugInList();
    if (!list)
        return kErrUnexpectedStatus;
    int32_t result = kNoErr;
    std::vector<std::string> lines;
    const std::vector<CVLPlugin*> plugins = *list;
    for (CVLPlugin* plugin : plugins) {
        int32_t step = plugin->IsLoaded() ? kNoErr : LoadPlugIn(plugin);
        if (step == kNoErr) {
            PluginFileTypeRecord record = {};
            const int32_t answer = plugin->Call(kPlugGetName, &record);
            step = PluginAnswerSucceeded(kPlugGetName, answer) ? int32_t(kNoErr) : PluginErrorToFramework(answer);
            if (step == kNoErr) {
                char name[128];
                CopyPlugInText(name, sizeof name, record.path, sizeof record.path);
                char line[200];
                std::snprintf(line, sizeof line, "%s (%lu.%lu.%lu.%lu)", name, (unsigned long)plugin->version[0],
                              (unsigned long)plugin->version[1], (unsigned long)plugin->version[2],
                              (unsigned long)plugin->version[3]);
                lines.emplace_back(line);
            }
        }
        result = step == kStatusCancelled ? int32_t(kNoErr) : step;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    if (lines.empty())
        out += std::string(kPlugInNoneText) + "\n";
    for (const std::string& line : lines)
        out += line + "\n";
    return result;
}

namespace {

// The plug-in list over the real plug-in set.
class CPlugInSetCatalog : public CPlugInCatalog {
public:
    int32_t LoadPlugIns(const char* extension) override
    {
        return ::LoadPlugIns(PlugInFolderOfApplication().c_str(), extension);
    }
    int32_t ClearFormatList() override { return ::ClearFormatList(); }
    int32_t CollectNames(std::string& text) override { return BuildPlugInListText(text); }
    int32_t UnloadAllPlugIns() override
    {
        ::UnloadAllPlugIns();
        return kNoErr;
    }
};

} // namespace

void ShowInstalledPlugIns()
{
    CPlugInSetCatalog catalog;
    ShowAllPlugInLists(catalog);
}
