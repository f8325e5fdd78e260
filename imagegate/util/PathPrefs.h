#pragma once
// The folders and files the library remembers and finds: its data file, to begin with.

#include <cstdint>

class CFileSp;

// The library's own fallback place for its data file, under the program's folder.
constexpr const char* kLibraryDataFallback = "zolkos/data/imagegate.dat";
constexpr const char* kLibraryDataDefault = "data/imagegate.dat";

// The path beside the program (the application's ResolveApplRelative; a full path as it is), the
// working folder kept as it was: 0, or the resolver's error (1 without an application).
[[nodiscard]] int32_t ResolveApplRelativeSpec(const char* path, CFileSp& out);
// The program's folder, as ResolveApplRelativeSpec gives it for an empty path, into out (cut at
// size); empty when it cannot be resolved.
void ApplicationFolder(char* out, int32_t size);

// The data file: the path the host set (beside the program unless absolute), else the
// fallback, else the default place. 0 with the spec naming the file found; else -43 with the
// spec naming the last candidate.
[[nodiscard]] int32_t FindLibraryDataFile(CFileSp& spec);

// ---- The path preference block ---------------------------------------------------------------
// Stored as the item "imageGate" of type "imagegatePaths" of the application's persistence
// file: 3864 bytes, 32-bit values little-endian, written and read field by field (pointers of
// the save requests are written as 0 and set afresh when read).
//
//   offset  size  field
//   0       4     magic 0x12345678
//   4       4     version 2
//   8       7x536 entries (below): 1 plug-in folder, 2 first save folder, 3 first save file,
//                 4 open-dialog folder, 5 link-list folder, 6 second save folder, 7 second save file
//   3760    4     1 once the defaults were set
//   3764    48    first save request
//   3812    4     1 once the defaults were set
//   3816    48    second save request
//
// An entry (536 bytes): marker 0x12345678 when the stored path is valid (4), the stored path,
// base-relative when it lay under the base folder (260), the spec's valid flag (1), 3 bytes of
// padding, the spec: two words of 0 and its 260-byte path (268).
//
// A save request (48 bytes): target 0, bit depth 4, resolutions 8 and 12 (floats), destination
// 16, callbacks 20 and 24, show-dialog 28, file type 32, compression 36, extension 40 (6 bytes),
// delete-first 46.

#include "fulcrum/core/FileSp.h"
#include "imagegate/api/SaveImageParams.h"

constexpr uint32_t kPathPrefsSize = 3864;
constexpr uint32_t kPathPrefsMagic = 0x12345678;
constexpr uint32_t kPathPrefsVersion = 2;
constexpr int32_t kPathEntries = 7;
constexpr const char* kPathPrefsName = "imageGate";
constexpr const char* kPathPrefsType = "imagegatePaths";

struct PathEntry {
    uint32_t marker = 0;
    char stored[260] = {};
    uint8_t valid = 0;
    CFileSp spec = CFileSp();
};

struct PathPreferenceBlock {
    uint32_t magic = 0;
    uint32_t version = 0;
    PathEntry entries[kPathEntries];
    uint32_t defaultsSet[2] = {};
    sSaveImageParams saves[2];
};
// The library's preferences, for its whole run.
PathPreferenceBlock& PathPreferences();

// The block's bytes, and back: false (nothing changed) for a size other than 3864 or a
// foreign magic or version.
void WritePathPreferenceBlock(const PathPreferenceBlock& prefs, uint8_t (&out)[kPathPrefsSize]);
[[nodiscard]] bool ReadPathPreferenceBlock(const uint8_t* data, uint32_t size, PathPreferenceBlock& prefs);

// Takes a stored block (0), or sets the defaults (1) for a missing, short or foreign one.
int32_t ApplyPathPreferences(const uint8_t* data, uint32_t size);
// Marks the block and stores every valid entry's path, base-relative where it can be.
void CollectPathPreferences();
// A valid entry's folder (FolderOrSelf of its spec) or file path, base-relative where it can
// be, with the marker set; an invalid entry keeps its marker and text.
void StoreFolderEntry(PathEntry& entry);
void StoreFileEntry(PathEntry& entry);
// The item of the persistence file: 0 with its bytes; 1 when there is none or no file.
[[nodiscard]] int32_t ReadPathPreferences(uint8_t*& data, uint32_t& size);
void FreePathPreferences(uint8_t*& data);
// Collects and stores the block in the persistence file: 0, else the file's error.
[[nodiscard]] int32_t WritePathPreferences();

// The folder of the path beside the program (a full path as it is), made when missing.
void ApplRelativeFolderSpec(const char* path, CFileSp& spec);
// The default image folder (text 151/3 beside the program), made when missing.
void DefaultImageFolderSpec(CFileSp& spec);
// The library's open dialog on a copy of the given file path: 0 with out the chosen file, 24 when
// cancelled, else the dialog's error.
int32_t AskUserForMissingFile(CFileSp& out, const CFileSp& spec);
// A file of the spec's name in the default image folder: true with out naming it.
bool FindInDefaultImageFolder(CFileSp& out, const CFileSp& spec);
// The first favourite folder, in the order they were added, holding a file of the spec's name.
bool FindInFavoriteFolders(CFileSp& out, const CFileSp& spec);
// 0 when the file can be read or has a namesake in the default image folder; 2 otherwise.
int32_t DetermineOnlineStatus(const CFileSp& spec);
// Always -120: the library keeps no user folder.
int32_t UserFolderSpec(CFileSp& spec);

class CImageGate_Utilities_File {
public:
    // 0 when the file exists; else, with searchFolders, a namesake in the favourite folders or
    // the default image folder replaces the spec (found 1). With askUser the user is told and
    // asked for the file (24 when cancelled; -43 when the dialog fails). 0 with found 0 when
    // nothing was found.
    static int32_t FileExists_IfNot_FindIt(CFileSp& spec, uint8_t* found, uint8_t searchFolders, uint8_t askUser,
                                           uint8_t addToFavourites);
    // 1 when 6 folders are listed already, else 0.
    static int32_t AddFolderToListOfFavoriteFolders(const CFileSp& folder);
    // Empties the list (the process keeps it otherwise).
    static void ClearFavoriteFolders_();
};
