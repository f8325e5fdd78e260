// The program's save dialog: the platform's save dialog started in the caller's folder, with the
// image options (bit depth by file type, panorama type) as its lists, handing back the chosen
// file, its folder and the sizes the chosen panorama type gives.

#include "quarn/app/QuarnApp.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/FileDialogs.h"
#include "platform/WinShim.h"
#include "quarn/sky/HdriSaveOptions.h"

namespace {

// The process's current folder, put back whatever the dialog changed.
class CSaveDialogFolderKeeper {
public:
    CSaveDialogFolderKeeper() : kept_(getcwd(folder_, sizeof folder_) != nullptr) {}
    ~CSaveDialogFolderKeeper()
    {
        if (kept_)
            (void)chdir(folder_);
    }
    CSaveDialogFolderKeeper(const CSaveDialogFolderKeeper&) = delete;
    CSaveDialogFolderKeeper& operator=(const CSaveDialogFolderKeeper&) = delete;

private:
    char folder_[4096] = {};
    bool kept_;
};

} // namespace

void CQuarnApp::FitPanoramaSize(int32_t type, SImageSizeRecord& size)
{
    const int32_t k = int32_t(std::floor(double(uint32_t(size.height)) * 0.36));
    switch (type) {
    case 0: size.width = size.height; break;
    case 1:
        size.height = int32_t(size.width * 0.62);
        size.width = 2 * size.height;
        break;
    case 2:
    case 4:
        size.width = 4 * k;
        size.height = 3 * k;
        break;
    case 3:
        size.width = 3 * k;
        size.height = 4 * k;
        break;
    default: break;
    }
}

int32_t CQuarnApp::PutFileDialog(CFileSp& result, bool& exists, CFileSp& folder, const char* filter,
                                 const char* defaultExtension, const char* initialName, int32_t filterIndex,
                                 bool withOptions, bool optionFlag, SImageSizeRecord* size, int32_t* typeIndex)
{
    CSaveDialogFolderKeeper keeper;
    exists = false;
    char path[CFileSp::kMaxPath + 1] = {};
    std::snprintf(path, sizeof path, "%s", initialName ? initialName : "");
    // An empty folder starts the dialog in the user's documents.
    const std::string initial = folder.IsEmpty() ? CFile::UserDocumentsPath() : std::string(folder.Path());

    platform::FileDialogRequest request{};
    request.kind = platform::FileDialogKind::Save;
    request.filter = filter ? filter : "";
    request.title = "";
    request.initialFolder = initial.c_str();
    request.path = path;
    request.pathSize = uint32_t(sizeof path);
    request.filterIndex = filterIndex;
    SHdriSaveOptions options;
    options.projectionAllowed = optionFlag ? 1 : 0;
    if (withOptions) {
        request.hook = &HdriSaveOptionsHook;
        request.hookData = &options;
    }
    const platform::FileDialogAnswer answer = platform::RunFileDialog(request);
    if (answer != platform::FileDialogAnswer::Chosen) {
        // The type the user had chosen is kept even when the dialog ends without a file.
        result.SetTypeNumber(int16_t(request.filterIndex - 1));
        if (answer == platform::FileDialogAnswer::Cancelled)
            return kStatusCancelled;
        return request.error ? request.error : kErrGeneric;
    }
    std::string chosen = path;
    // A name typed without an extension takes the default one.
    if (defaultExtension && *defaultExtension) {
        const size_t slash = chosen.find_last_of('/');
        const size_t dot = chosen.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            chosen += std::string(".") + (defaultExtension[0] == '.' ? defaultExtension + 1 : defaultExtension);
    }
    if (size) {
        size->format = 32 * (options.formatSelection + 1);
        if (typeIndex) {
            FitPanoramaSize(options.projectionType, *size);
            *typeIndex = options.projectionType;
        }
    } else if (typeIndex) {
        *typeIndex = options.projectionType;
    }
    // The chosen folder, with its trailing separator, back to the caller.
    const size_t cut = chosen.find_last_of('/');
    const std::string chosenFolder = cut == std::string::npos ? chosen : chosen.substr(0, cut + 1);
    if (const int32_t err = folder.Set(chosenFolder.c_str()))
        return err;
    if (FILE* probe = std::fopen(chosen.c_str(), "rb")) {
        exists = true;
        std::fclose(probe);
    }
    if (const int32_t err = result.Set(chosen.c_str()))
        return err;
    result.SetTypeNumber(int16_t(request.filterIndex - 1));
    // The pointer comes back as the arrow.
    platform::ShowCursor(false);
    platform::ShowCursor(true);
    return kNoErr;
}
