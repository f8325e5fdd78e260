#pragma once
// Open and save dialogs. The framework draws no file dialog of its own; a display layer or a
// test installs the provider that answers them. Without one a dialog is cancelled at once.

#include <cstdint>

namespace platform {

enum class FileDialogKind { Open, Save };
enum class FileDialogAnswer { Chosen, Cancelled, Failed };

// The names of a save dialog's options (its "Compression:" list) for a filter, from 1: their
// count, 0 when the filter's format has none.
using FileDialogOptionNames = int32_t (*)(void* data, int32_t filterIndex, const char* const*& names);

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
};

using FileDialogProvider = FileDialogAnswer (*)(FileDialogRequest& request);

// Installs the provider; null restores the headless behaviour.
void SetFileDialogProvider(FileDialogProvider provider);

// Runs the dialog through the provider; Cancelled without one. The path that comes back is
// always terminated within pathSize.
FileDialogAnswer RunFileDialog(FileDialogRequest& request);

} // namespace platform
