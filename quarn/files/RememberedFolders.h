#pragma once
// The folders the file dialogs remember between runs, one slot per kind of dialog. The program's
// shell installs the two operations over its persistence file; without them nothing is
// remembered and every dialog starts in no particular folder.

#include <cstdint>
#include <string>

#include "fulcrum/core/FileSp.h"

struct SRememberedFolders {
    bool (*load)(uint32_t slot, CFileSp& folder) = nullptr;
    bool (*save)(uint32_t slot, const CFileSp& folder) = nullptr;
};
extern SRememberedFolders gRememberedFolders;

// Slots of the dialogs that keep their folder here. The brush and picture lists share theirs.
enum ERememberedFolder : uint32_t {
    kFolderImportSky = 14,
    kFolderOpenBrushList = 17,
    kFolderSaveBrushList = 18,
    kFolderImportBrushPicture = 19,
    kFolderOpenPictureList = 17,
    kFolderSavePictureList = 18,
    kFolderImportPicture = 19,
    kFolderPictureAlpha = 20,
    kFolderPictureColour = 21,
};

// The path with its file name's extension (the text from its last '.') replaced by extension,
// or extension appended when it has none; a dot in a folder's name is no extension.
std::string WithFileExtension(const std::string& path, const char* extension);

// The slot's folder; an empty spec when none is remembered.
CFileSp RememberedFolder(uint32_t slot);
// Stores the folder in its slot: false when it could not be kept (true without the operations).
bool RememberFolder(uint32_t slot, const CFileSp& folder);
