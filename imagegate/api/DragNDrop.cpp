#include "imagegate/api/DragNDrop.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/FileDialogs.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/PathPrefs.h"

namespace {

constexpr size_t kDragNDropMaxItem = 512;
constexpr size_t kDragNDropMaxPath = 260;
constexpr int32_t kFolderWalkMaxDepth = 64;

sGroupOfFilesDrop gDragNDropGroup;

bool DragNDropEndsInSeparator(const char* path)
{
    const size_t n = std::strlen(path);
    return n > 0 && path[n - 1] == '/';
}

bool DragNDropBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// ---- Dropped files --------------------------------------------------------------------------------

CDragNDrop::CDragNDrop(const char* commandLine, HWND window, DropGroupProc before, DropFileProc perFile,
                       DropGroupProc after)
    : commandLine_(commandLine), window_(window), before_(before), perFile_(perFile), after_(after)
{
    Set_AcceptDroppedFileCapability_For_Windows(window);
    valid_ = 1;
}

void CDragNDrop::Set_AcceptDroppedFileCapability_For_Windows(HWND window)
{
    window_ = window;
    if (window)
        platform::DragAcceptFiles(window, true);
}

void CDragNDrop::Set_currentDroppedFileSp(const FSSpec* spec)
{
    current_ = spec ? CFileSp(spec->name) : CFileSp();
}

int32_t CDragNDrop::PreProcessDroppedFiles(uintptr_t data)
{
    return before_ ? before_(data) : 0;
}

int32_t CDragNDrop::ProcessDroppedFile(const CFileSp* file, uint8_t isFolder, int32_t index, uintptr_t data)
{
    return perFile_ ? perFile_(file, isFolder, index, data) : 0;
}

int32_t CDragNDrop::PostProcessDroppedFiles(uintptr_t data)
{
    return after_ ? after_(data) : 0;
}

int32_t CDragNDrop::HandleItem_(const char* path, uintptr_t data)
{
    current_ = CFileSp(path);
    isFolder_ = DragNDropEndsInSeparator(path) ? 1 : 0;
    return ProcessDroppedFile(&current_, isFolder_, index_, data);
}

int32_t CDragNDrop::HandleDroppedFiles_From_WindowsMessage(CPlatformData& message, uintptr_t data)
{
    if (message.Message() != WM_DROPFILES || !message.WParam())
        return 0;
    const HDROP drop = HDROP(message.WParam());
    CPointerBusy busy;
    count_ = int32_t(platform::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0));
    if (count_ < 1)
        return 0;
    CallAppCallback();
    PreProcessDroppedFiles(data);
    int32_t answer = 0;
    char path[kDragNDropMaxPath + 1];
    for (index_ = 1; index_ <= count_ && answer == 0; ++index_) {
        platform::DragQueryFile(drop, UINT(index_ - 1), path, sizeof path);
        answer = HandleItem_(path, data);
    }
    --index_;
    platform::DragFinish(drop);
    PostProcessDroppedFiles(data);
    return answer;
}

int32_t CDragNDrop::HandleDroppedFiles_From_StringOfPathnames(const char* text, uintptr_t data)
{
    if (!text)
        text = commandLine_;
    if (!text || !text[0])
        return 0;
    CPointerBusy busy;
    std::vector<std::string> items;
    struct stat info {};
    if (::stat(text, &info) == 0) {
        // One existing path stays one item, blanks and all.
        items.emplace_back(text);
    } else {
        for (const char* p = text; *p;) {
            if (*p == '"' || DragNDropBlank(*p)) {
                ++p;
                continue;
            }
            std::string item;
            while (*p && *p != '"' && !DragNDropBlank(*p)) {
                if (item.size() < kDragNDropMaxItem)
                    item += *p;
                ++p;
            }
            items.push_back(std::move(item));
        }
    }
    count_ = int32_t(items.size());
    PreProcessDroppedFiles(data);
    int32_t answer = 0;
    for (index_ = 1; index_ <= count_ && answer == 0; ++index_)
        answer = HandleItem_(items[size_t(index_ - 1)].c_str(), data);
    --index_;
    PostProcessDroppedFiles(data);
    return answer;
}

// ---- The library's own groups of files --------------------------------------------------------------

sGroupOfFilesDrop* GetInfoForLastDroppedGroupOfFiles()
{
    return &gDragNDropGroup;
}

void UpdateDroppedGroupInfo(int32_t index, int32_t count, uint8_t flag, uint8_t finished)
{
    sGroupOfFilesDrop& g = gDragNDropGroup;
    g.active = 1;
    g.cleared = 0;
    if (index >= 0)
        g.index = index;
    if (count >= 0)
        g.count = count;
    g.flag = flag;
    g.finished = finished;
    if (finished) {
        g.total += g.index + 1;
        g.count = g.index + 1;
        g.flag = 1;
    }
}

// ---- Folder walks ---------------------------------------------------------------------------------

bool IsReadableFileName(const char* name)
{
    const char* extension = FileNameExtension(name);
    if (!extension)
        return false;
    if (FormatCount() == 0)
        InitializeFormatRegistry();
    if (CanReadExtension(extension))
        return true;
    char plugIn[64];
    uint32_t type = 0;
    return LibraryPlugInRegistry().FindFormatPlugInForReading(0, extension, plugIn, sizeof plugIn, type, true);
}

CFolderWalk::CFolderWalk()
{
    specs_ = new (std::nothrow) CDynTable<CFileSp*>(CDynParms(32, 32));
    if (specs_ && specs_->IsValid()) {
        valid_ = 1;
    } else {
        delete specs_;
        specs_ = nullptr;
    }
}

CFolderWalk::~CFolderWalk()
{
    if (!specs_)
        return;
    for (uint32_t i = 0; i < specs_->Used(); ++i)
        delete *specs_->GetEntry(i);
    delete specs_;
}

CFileSp* CFolderWalk::FileSpec(uint32_t index) const
{
    return specs_ && index < specs_->Used() ? *specs_->GetEntry(index) : nullptr;
}

int32_t CFolderWalk::Walk(const char* path, const CFileSp* folder, uint8_t recurse)
{
    if (!valid_)
        return kErrOutOfMemory;
    recurse_ = recurse;
    CFileSp spec;
    if (folder)
        spec = *folder;
    else if (const int32_t err = ResolveApplRelativeSpec(path ? path : "", spec))
        return err;
    const std::string start = spec.Path();
    if (start.empty())
        return kErrGeneric;
    return RWalk(start, 0);
}

int32_t CFolderWalk::RWalk(const std::string& folder, int32_t depth)
{
    if (HostKeyHeld(EHostKey::kUserCancel))
        return 0;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return depth == 0 ? kErrGeneric : 0;
    const std::string base = DragNDropEndsInSeparator(folder.c_str()) ? folder : folder + '/';
    // The listing's order is the file system's: names are sorted so that a walk is repeatable.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = base + name;
        struct stat info {};
        // Links are not followed into folders, so a link cycle cannot trap the walk.
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (recurse_ && depth < kFolderWalkMaxDepth)
                if (const int32_t err = RWalk(path, depth + 1))
                    return err;
            continue;
        }
        if (!IsReadableFileName(name.c_str()))
            continue;
        CFileSp* spec = new (std::nothrow) CFileSp(path.c_str());
        if (!spec)
            return kErrOutOfMemory;
        if (!specs_->Grow(&spec, 1)) {
            delete spec;
            return kErrOutOfMemory;
        }
    }
    return 0;
}

// ---- Folder browsing ----------------------------------------------------------------------------

void BrowseForFolderCallback(std::string& start)
{
    if (start.empty()) {
        char folder[CFileSp::kMaxPath + 1];
        ApplicationFolder(folder, int32_t(sizeof folder));
        start = folder;
    }
    // One trailing separator is dropped, as the chooser names folders without it.
    if (start.size() > 1 && start.back() == '/')
        start.pop_back();
}

int32_t BrowseForFolder(char* path, int32_t size, uint8_t startAtPath)
{
    if (!path || size <= 0)
        return kErrOutOfMemory;
    std::string start = startAtPath ? path : "";
    BrowseForFolderCallback(start);
    char title[128];
    ReadLibraryText(title, 150, 2, sizeof title, "Choose a folder");
    std::vector<char> chosen(size_t(std::max<int32_t>(size, CFileSp::kMaxPath + 1)), '\0');
    platform::FileDialogRequest request{};
    request.kind = platform::FileDialogKind::Folder;
    request.filter = "All files\0*\0";
    request.title = title;
    request.initialFolder = start.c_str();
    request.path = chosen.data();
    request.pathSize = uint32_t(chosen.size());
    request.filterIndex = 1;
    switch (platform::RunFileDialog(request)) {
    case platform::FileDialogAnswer::Chosen:
        if (std::strlen(chosen.data()) >= size_t(size))
            return kErrOutOfMemory;
        std::strcpy(path, chosen.data());
        return kNoErr;
    case platform::FileDialogAnswer::Cancelled:
        return kStatusCancelled;
    case platform::FileDialogAnswer::Failed:
        break;
    }
    return kErrOutOfMemory;
}

int32_t BrowseForFolderSpec(CFileSp& spec, uint8_t startAtPath)
{
    char path[CFileSp::kMaxPath + 1] = {};
    std::strncpy(path, spec.Path(), sizeof path - 1);
    const int32_t err = BrowseForFolder(path, sizeof path, startAtPath);
    if (err == kNoErr)
        spec = CFileSp(path);
    return err;
}
