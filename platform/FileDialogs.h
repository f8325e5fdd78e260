#pragma once
// Open and save dialogs. The framework draws no file dialog of its own; a display layer or a
// test installs the provider that answers them. Without one a dialog is cancelled at once.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Folder: the user chooses a folder; the path that comes back names it.
enum class FileDialogKind { Open, Save, Folder };
enum class FileDialogAnswer { Chosen, Cancelled, Failed };

// The names of a save dialog's options (its "Compression:" list) for a filter, from 1: their
// count, 0 when the filter's format has none.
using FileDialogOptionNames = int32_t (*)(void* data, int32_t filterIndex, const char* const*& names);

// A save dialog's hook, for a save with lists of its own ("Format:" and "Type:") beside the
// file list: the dialog calls it when it is ready, after the filter changed and when OK is
// pressed on a name, with the lists and the name in the field to read and change.
enum class FileDialogHookEvent { Ready, FilterChanged, Ok };
struct FileDialogHookList {
    std::vector<std::string> entries;
    int32_t selection = -1; // from 0; -1 for none
    bool enabled = true;
};
struct FileDialogHookPage {
    const char* filter = nullptr; // the request's filter
    int32_t filterIndex = 1;      // from 1
    std::string name;             // the name in the field
    FileDialogHookList format;
    FileDialogHookList type;
    bool refused = false; // Ok: the OK is refused and the dialog stays open
    bool beep = false;    // the system beep sounds
};
using FileDialogHook = uint32_t (*)(void* data, FileDialogHookEvent event, FileDialogHookPage& page);

struct FileDialogRequest {
    FileDialogKind kind;
    const char* filter;        // pairs of description and pattern, each ended by a zero
    const char* title;         // never null
    const char* initialFolder; // never null
    char* path;                // in: the default name; out: the chosen file's full path
    uint32_t pathSize;         // bytes of path, the zero included
    int32_t filterIndex;       // in and out: the chosen filter, from 1
    int32_t error;             // with Failed: the provider's error code, or 0
    // Save dialogs only: where the names of the options of each filter come from (null: the
    // dialog has no option list), and the chosen option, from 1, in and out (0 for a filter
    // without options).
    FileDialogOptionNames optionNames = nullptr;
    void* optionData = nullptr;
    int32_t option = 0;
    // Save dialogs only: the hook of a save with lists of its own (null: none).
    FileDialogHook hook = nullptr;
    void* hookData = nullptr;
};

using FileDialogProvider = FileDialogAnswer (*)(FileDialogRequest& request);

// Installs the provider; null restores the headless behaviour.
void SetFileDialogProvider(FileDialogProvider provider);

// Runs the dialog through the provider; Cancelled without one. The path that comes back is
// always terminated within pathSize.
FileDialogAnswer RunFileDialog(FileDialogRequest& request);

} // namespace platform
