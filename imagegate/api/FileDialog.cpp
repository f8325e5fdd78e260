#include "imagegate/api/FileDialog.h"

#include <cstring>

#include "fulcrum/core/File.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/TypeLists.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

struct SFileDialogMemory {
    char openFolder[CFileSp::kMaxPath + 1] = {};
    char saveFolder[CFileSp::kMaxPath + 1] = {};
    int32_t saveFilterIndex = 0;
    uint32_t saveSubtype = 1;
    char readerList[kOpenTypeListSize] = {};
    char writerList[kSaveTypeListSize] = {};
};

SFileDialogMemory& FileDialogMemory()
{
    static SFileDialogMemory memory;
    return memory;
}

ImageDialogProvider gFileDialogProvider = nullptr;

// A refused name keeps the dialog open; a window that keeps answering a refused name is
// treated as cancelled after this many answers.
constexpr int32_t kFileDialogMaxRefusals = 32;

// The compression names of the save dialog's writer list, for whichever filter the window
// shows: the save dialog's hook fills the list from them when the window opens and each time
// the filter changes.
struct SFileDialogOptionNames {
    const char* list = nullptr;
    char names[kMaxCompressionOptions][256] = {};
    const char* pointers[kMaxCompressionOptions] = {};
};

int32_t SaveDialogHook(void* data, int32_t filterIndex, const char* const*& names)
{
    auto* options = static_cast<SFileDialogOptionNames*>(data);
    uint32_t subtype = 1;
    const int32_t count = FillCompressionCombo(options->list, kSaveTypeListSize, filterIndex, options->names,
                                               kMaxCompressionOptions, subtype);
    for (int32_t i = 0; i < count; ++i)
        options->pointers[i] = options->names[i];
    names = options->pointers;
    return count;
}

platform::FileDialogAnswer FileDialogPlatformProvider(SImageDialogPage& page)
{
    platform::FileDialogRequest request{};
    request.kind = page.save ? platform::FileDialogKind::Save : platform::FileDialogKind::Open;
    request.filter = page.filter;
    request.title = page.save ? "Save" : "Open";
    request.initialFolder = page.initialFolder;
    request.path = page.path;
    request.pathSize = page.pathSize;
    request.filterIndex = page.filterIndex;
    // The save dialog's "Compression:" list follows the chosen filter.
    static SFileDialogOptionNames options;
    if (page.save) {
        options.list = page.filter;
        request.optionNames = &SaveDialogHook;
        request.optionData = &options;
        request.option = page.option;
    }
    const platform::FileDialogAnswer answer = platform::RunFileDialog(request);
    page.filterIndex = request.filterIndex;
    if (page.save && answer == platform::FileDialogAnswer::Chosen)
        page.option = request.option;
    return answer;
}

platform::FileDialogAnswer FileDialogRun(SImageDialogPage& page)
{
    return gFileDialogProvider ? gFileDialogProvider(page) : FileDialogPlatformProvider(page);
}

// The folder the dialog starts in and the name it shows: the file's own folder, replaced by
// the folder spec when one is given, else the remembered folder, else the user's documents.
// The process's working directory is left alone.
void FileDialogStart(const CFileSp& spec, const CFileSp* folder, const char* remembered, char* start, char* name)
{
    char path[CFileSp::kMaxPath + 1];
    CopyText(spec.Path(), path, sizeof path);
    const char* slash = FindLastChar(path, '/');
    CopyText(slash ? slash + 1 : path, name, CFileSp::kMaxPath + 1);
    if (slash)
        path[slash - path] = 0;
    else
        path[0] = 0;
    CopyText(path, start, CFileSp::kMaxPath + 1);
    if (folder && !folder->IsEmpty())
        FolderOrSelf(*folder, start, CFileSp::kMaxPath + 1);
    if (!start[0])
        CopyText(remembered, start, CFileSp::kMaxPath + 1);
    if (!start[0])
        CopyText(CFile::UserDocumentsPath().c_str(), start, CFileSp::kMaxPath + 1);
}

// The folder of the chosen file becomes the remembered one and the folder spec's path.
void FileDialogRemember(const char* chosen, char* remembered, CFileSp* folder)
{
    char path[CFileSp::kMaxPath + 1];
    CopyText(chosen, path, sizeof path);
    if (char* slash = const_cast<char*>(FindLastChar(path, '/')))
        *slash = 0;
    CopyText(path, remembered, CFileSp::kMaxPath + 1);
    if (folder)
        (void)folder->Set(path);
}

// The name's own extension (after the last dot of its last element), or null.
const char* FileDialogNameExtension(const char* path)
{
    const char* slash = FindLastChar(path, '/');
    const char* dot = FindLastChar(path, '.');
    return dot && (!slash || dot > slash) ? dot : nullptr;
}

// Whether the typed extension differs from ".ext" in its three letters (case counts).
bool FileDialogExtensionDiffers(const char* typed, const char* ext)
{
    return std::strlen(typed) != 4 || std::strncmp(typed + 1, ext + 1, 3) != 0;
}

} // namespace

void SetImageDialogProvider(ImageDialogProvider provider)
{
    gFileDialogProvider = provider;
}

void ResetFileDialogMemory_()
{
    FileDialogMemory() = SFileDialogMemory{};
}

imagegate::CFileDialog::CFileDialog(void* owner) : owner_(owner) {}

int32_t FillCompressionCombo(const char* list, int32_t size, int32_t filterIndex, char (*names)[256],
                             int32_t capacity, uint32_t& subtype)
{
    const char* description = nullptr;
    if (!TypeListDescription(filterIndex, list, size, description))
        return 0;
    const sImageFormatEntry* writer = FormatEntry(FindWriterByDescription(description));
    int32_t count = 0;
    if (writer && writer->options) {
        const int32_t limit = capacity < kMaxCompressionOptions ? capacity : kMaxCompressionOptions;
        while (count < limit && writer->options(count + 1, names[count]))
            ++count;
    }
    if (count > 0 && (subtype < 1 || subtype > uint32_t(count)))
        subtype = 1;
    return count;
}

int32_t imagegate::CFileDialog::WinGetFile(char*, CFileSp* folder)
{
    SFileDialogMemory& memory = FileDialogMemory();
    char start[CFileSp::kMaxPath + 1];
    char path[CFileSp::kMaxPath + 1];
    FileDialogStart(spec_, folder, memory.openFolder, start, path);
    SImageDialogPage page;
    page.filter = memory.readerList;
    page.initialFolder = start;
    page.path = path;
    page.pathSize = sizeof path;
    page.filterIndex = 1;
    page.defaultExtension = ".jpg";
    const platform::FileDialogAnswer answer = FileDialogRun(page);
    if (answer == platform::FileDialogAnswer::Failed)
        return kErrGeneric;
    if (answer == platform::FileDialogAnswer::Cancelled)
        return kStatusCancelled;
    FileDialogRemember(path, memory.openFolder, folder);
    return spec_.Set(path) == kNoErr ? int32_t(kNoErr) : int32_t(kErrFileNotFound);
}

int32_t imagegate::CFileDialog::GetFile(CFileSp& spec, uint32_t& type, uint8_t& cancelled, CFileSp* folder, uint8_t withVideo)
{
    SFileDialogMemory& memory = FileDialogMemory();
    spec_ = spec;
    BuildReaderTypeList(memory.readerList, sizeof memory.readerList, withVideo);
    const int32_t err = WinGetFile(nullptr, folder);
    if (err != kNoErr && err != kStatusCancelled)
        return err;
    cancelled = err == kStatusCancelled ? 1 : 0;
    spec = spec_;
    type = cancelled ? 0 : ReaderTypeForFile(spec_);
    CallAppCallback();
    return kNoErr;
}

int32_t imagegate::CFileDialog::PutFile(uint8_t& cancelled, uint8_t& replaced, CFileSp* folder)
{
    SFileDialogMemory& memory = FileDialogMemory();
    BuildWriterTypeList(memory.writerList, sizeof memory.writerList);
    const int32_t size = int32_t(sizeof memory.writerList);
    if (TypeListCount(memory.writerList, size) == 0) {
        cancelled = 1;
        return kStatusCancelled;
    }
    cancelled = 0;
    replaced = 0;
    type_ = 0;
    if (!extension_[0]) {
        char own[5];
        if (FileExtensionOf(spec_, own))
            CopyText(own, extension_, sizeof extension_);
        else if (!(memory.saveFilterIndex > 0 &&
                   TypeListExtension(memory.saveFilterIndex, memory.writerList, size, extension_)))
            CopyText(".jpg", extension_, sizeof extension_);
    }
    memory.saveFilterIndex = TypeListFindExtension(extension_, memory.writerList, size) + 1;
    const int32_t err = WinPutFile(replaced, folder);
    if (err == kStatusCancelled) {
        cancelled = 1;
        return kNoErr;
    }
    if (err != kNoErr)
        return err;
    CallAppCallback();
    return kNoErr;
}

int32_t imagegate::CFileDialog::WinPutFile(uint8_t& replaced, CFileSp* folder)
{
    SFileDialogMemory& memory = FileDialogMemory();
    const int32_t size = int32_t(sizeof memory.writerList);
    char start[CFileSp::kMaxPath + 1];
    char name[CFileSp::kMaxPath + 1];
    FileDialogStart(spec_, folder, memory.saveFolder, start, name);
    if (const char* own = FileDialogNameExtension(name); own && CompareNoCase(own, extension_) == 0)
        name[own - name] = 0;
    if (!name[0])
        ReadLibraryText(name, 150, 0, sizeof name, "Untitled");

    for (int32_t answers = 0;; ++answers) {
        if (answers == kFileDialogMaxRefusals)
            return kStatusCancelled;
        const int32_t index = memory.saveFilterIndex > 0 ? memory.saveFilterIndex : 1;
        char pairExtension[5] = ".jpg";
        TypeListExtension(index, memory.writerList, size, pairExtension);
        static char options[kMaxCompressionOptions][256];
        const char* optionNames[kMaxCompressionOptions];
        uint32_t subtype = subtype_;
        const int32_t count = FillCompressionCombo(memory.writerList, size, index, options, kMaxCompressionOptions, subtype);
        for (int32_t i = 0; i < count; ++i)
            optionNames[i] = options[i];
        char path[CFileSp::kMaxPath + 1];
        CopyText(name, path, sizeof path);
        SImageDialogPage page;
        page.save = true;
        page.filter = memory.writerList;
        page.initialFolder = start;
        page.path = path;
        page.pathSize = sizeof path;
        page.filterIndex = index;
        page.defaultExtension = pairExtension;
        page.options = count > 0 ? optionNames : nullptr;
        page.optionCount = count;
        page.option = count > 0 ? int32_t(subtype) : 0;
        const platform::FileDialogAnswer answer = FileDialogRun(page);
        if (answer == platform::FileDialogAnswer::Cancelled)
            return kStatusCancelled;
        if (answer == platform::FileDialogAnswer::Failed)
            return kErrGeneric;
        char chosenExtension[5];
        if (!TypeListExtension(page.filterIndex, memory.writerList, size, chosenExtension))
            CopyText(pairExtension, chosenExtension, sizeof chosenExtension);
        const char* typed = FileDialogNameExtension(path);
        if (typed && FileDialogExtensionDiffers(typed, chosenExtension)) {
            NotifyErrorText(190, 2, "The name's extension does not match the chosen format.");
            memory.saveFilterIndex = page.filterIndex;
            CopyText(path, name, sizeof name);
            continue;
        }
        if (!typed && AppendText(chosenExtension, path, sizeof path) != kNoErr)
            return kErrFileNotFound;
        memory.saveFilterIndex = page.filterIndex;
        CopyText(chosenExtension, extension_, sizeof extension_);
        uint32_t chosenSubtype = uint32_t(page.option);
        const int32_t chosenCount =
            FillCompressionCombo(memory.writerList, size, page.filterIndex, options, kMaxCompressionOptions, chosenSubtype);
        subtype_ = chosenCount > 0 && page.option >= 1 && page.option <= chosenCount ? uint32_t(page.option)
                   : chosenCount > 0                                                  ? chosenSubtype
                                                                                      : 0;
        FileDialogRemember(path, memory.saveFolder, folder);
        if (spec_.Set(path) != kNoErr)
            return kErrFileNotFound;
        replaced = FileCanOpen(spec_) ? 1 : 0;
        return kNoErr;
    }
}

int32_t CImageGate_SaveImage::SaveImageDialog(sSaveImageParams* params, CFileSp* folder)
{
    if (!params || !params->destination)
        return kErrGeneric;
    imagegate::CFileDialog dialog;
    if (!dialog.IsValid())
        return kErrOutOfMemory;
    SFileDialogMemory& memory = FileDialogMemory();
    dialog.FileSpec() = *params->destination;
    dialog.Set_Target_FileType(params->fileType);
    dialog.Set_Target_SubTypeB1(params->compression ? uint32_t(params->compression) : memory.saveSubtype);
    CopyText(params->extension, dialog.Target_Extension(), imagegate::CFileDialog::sizeof_Target_Extension());
    uint8_t cancelled = 0;
    uint8_t replaced = 0;
    const int32_t err = dialog.PutFile(cancelled, replaced, folder);
    if (cancelled)
        return kStatusCancelled;
    if (err != kNoErr)
        return err;
    *params->destination = dialog.FileSpec();
    params->fileType = 0;
    params->compression = int32_t(dialog.Target_SubTypeB1());
    memory.saveSubtype = dialog.Target_SubTypeB1();
    CopyText(dialog.Target_Extension(), params->extension, sizeof params->extension);
    params->deleteFirst = replaced;
    return kNoErr;
}

int32_t OpenImageFileDialog(void* owner, CFileSp* target, CFileSp* folder, uint8_t withVideo)
{
    if (!target)
        return kErrGeneric;
    imagegate::CFileDialog dialog(owner);
    if (!dialog.IsValid())
        return kErrOutOfMemory;
    PathEntry& remembered = PathPreferences().entries[4];
    *target = remembered.spec;
    uint32_t type = 0;
    uint8_t cancelled = 0;
    const int32_t err = dialog.GetFile(*target, type, cancelled, folder, withVideo);
    if (cancelled)
        return kStatusCancelled;
    if (err == kNoErr) {
        remembered.spec = *target;
        remembered.valid = 1;
    }
    return err;
}
