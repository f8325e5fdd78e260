#pragma once
// The HDRI options of the save dialog: a Format combo (bit depth) and a Type combo
// (projection), filled for the chosen file type, with the file name's extension kept in step
// with the file type. The dialog calls these on its ready, file-type-changed and OK events;
// they work on the dialog's state alone.

#include "platform/FileDialogs.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The caller's record: what the user chose, and whether a projection may be chosen at all.
struct SHdriSaveOptions {
    int32_t formatSelection = 0;
    int32_t projectionType = 0;
    int32_t projectionAllowed = 1;
};

// What the hook sees of the dialog and changes in it.
struct SHdriSaveDialogState {
    // Description and pattern pairs of the file types; file type indexes count from 1.
    std::vector<std::pair<std::string, std::string>> filter;
    std::vector<std::string> formatEntries;
    std::vector<std::string> typeEntries;
    int32_t formatSelection = -1;
    int32_t typeSelection = -1;
    bool typeEnabled = true;
    std::string fileName;
    bool beeped = false;
};

std::vector<std::string> HdriFormatEntries(int32_t fileTypeIndex);
std::vector<std::string> HdriTypeEntries(int32_t fileTypeIndex);

// Fills the combos for the file type; the Type combo is disabled when the record forbids a
// projection.
void HdriSaveDialogReady(SHdriSaveDialogState& dialog, int32_t fileTypeIndex, const SHdriSaveOptions* options);
// Refills both combos and gives the file name the new type's extension.
void HdriSaveFileTypeChanged(SHdriSaveDialogState& dialog, int32_t fileTypeIndex);
// Hands the choices back and checks the name's extension; false refuses the OK after the
// extension was corrected (with a beep), so the user sees the corrected name.
bool HdriSaveOk(SHdriSaveDialogState& dialog, int32_t fileTypeIndex, SHdriSaveOptions* options);

// The description and pattern pairs of a file-type list ("HDR\0*.hdr\0...\0\0").
std::vector<std::pair<std::string, std::string>> HdriFilterPairs(const char* filter);

// The save dialog's hook: data is the caller's SHdriSaveOptions, or null. Ready fills the lists
// (1), a changed file type refills them and corrects the name's extension (0), OK hands the
// choices back and checks the name: 0 accepts, 1 with the page refused after a correction.
uint32_t HdriSaveOptionsHook(void* data, platform::FileDialogHookEvent event, platform::FileDialogHookPage& page);

// The save dialog with the HDRI options: Chosen with path and filterIndex set and the options
// handed back; Cancelled or Failed otherwise (options untouched).
platform::FileDialogAnswer RunHdriSaveDialog(const char* filter, const char* title, const char* initialFolder,
                                             char* path, uint32_t pathSize, int32_t& filterIndex,
                                             SHdriSaveOptions* options);
