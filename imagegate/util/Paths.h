#pragma once
// Paths, names and shortcuts: taking paths and file specs apart and putting them together,
// paths relative to the library's base folder, free variant names for a safe replace,
// listing a folder by index and walking a folder tree.
//
// Paths on this platform use '/'. A path the library stores between runs may be relative to
// its base folder (the working folder when the library first asks for it): such a path begins
// with a backslash, "\Images/" for /prog/Images/ under the base folder /prog; resolving one
// turns any backslash in it into '/', so texts stored with backslashes resolve alike.
// Shell shortcuts do not exist here: resolving one always fails (1).

#include <cstdint>
#include <dirent.h>

class CFileSp;

constexpr char kPathSeparator = '/';
constexpr char kBaseRelativeMark = '\\';

// ---- Splitting and joining ----------------------------------------------------------------------

// The folder (with its final separator) and the name with extension; either output may be null.
void SplitFolderAndName(const char* path, char* folder, int32_t folderSize, char* name, int32_t nameSize);
// Appends a separator when the path does not end in one, then the part: 0; 1 when cut.
int32_t AppendPathPart(const char* part, char* path, int32_t size);
void TrimTrailingSeparator(char* path);
void FolderOf(const CFileSp& spec, char* out, int32_t size);
// The path without extension when its last element has none (a folder named without its final
// separator), else the folder.
void FolderOrSelf(const CFileSp& spec, char* out, int32_t size);
void FolderOfInto(const CFileSp& spec, CFileSp& out);
void PathOf(const CFileSp& spec, char* out, int32_t size);
void FileNameOfPath(const char* path, char* out, int32_t size);
void FileNameOf(const CFileSp& spec, char* out, int32_t size);
// The text from the path's last point, at most 4 characters, into 5 bytes: true when there is one.
bool FileExtensionOf(const CFileSp& spec, char* out);
// The spec's extension ends like ext over at most four characters and reaches its point.
bool HasExtension(const CFileSp& spec, const char* ext);
// Replaces the spec's file name by the last element of name.
void SetSpecFileName(const char* name, CFileSp& spec);
// Replaces the name's extension (ext brings its point): false without one, or above 127 characters.
bool SetSpecExtension(CFileSp& spec, const char* ext);
// The name of the path's last folder ("/" for a file in the root).
void ParentFolderName(const CFileSp& spec, char* out, int32_t size);
// The path as it is shown (its own name here); 0.
int32_t DisplayNameOf(const char* path, char* out, int32_t size);
void CopySpecWithName(const char* name, const CFileSp& spec, CFileSp& out);
// As CopySpecWithName: 1 when the new name cannot be opened for reading, else 0.
int32_t CopySpecWithNameIfMissing(const char* name, const CFileSp& spec, CFileSp& out);
void MakeSpecInFolder(const char* path, CFileSp& spec);

// ---- Base folder --------------------------------------------------------------------------------

// The base folder, fixed at the first call: 0; 1 when it could not be determined.
int32_t BaseFolder(char* out, int32_t size);
// A path inside the base folder loses it and keeps a leading backslash; others stay. 0; 1
// when the base folder is unknown.
int32_t MakeRelativeToBase(char* path, int32_t size);
int32_t RelativeFolderOf(const CFileSp& spec, char* out, int32_t size);
// A backslash-led path continues the base folder; any other is copied.
void ResolveAgainstBase(const char* path, char* out, int32_t size);
// The folder spec (final separator) of a path, its last element's extension dropped.
void MakeFolderSpec(const char* path, CFileSp& spec);
bool SameFolder(const CFileSp& a, const CFileSp& b);
// Follows shortcuts until out names a folder: 0; 1 when it cannot.
int32_t ResolveFolderShortcuts(char* out, const char* path, int32_t size);
void ResolveFolderSpec(const char* path, CFileSp& spec);
void BaseSubfolderSpec(const char* name, CFileSp& spec);
void BaseSubfolderSpec(const char* subfolder, const char* name, CFileSp& spec);

// ---- Shortcuts ------------------------------------------------------------------------------------

bool IsShortcutName(const char* path);
// The prefix put directly before the path's file name.
void ShortcutNameOf(char* path, int32_t size, const char* prefix);
// Always 1: there are no shell shortcuts on this platform.
int32_t ResolveShortcut(void* window, const char* path, char* out, bool uncFirst);

// ---- Free names ---------------------------------------------------------------------------------

// Counts the spec's file name up (IncrementNameNumber) until no file of that name can be
// opened, trying at most kMaxNameVariants names: 0 with the spec renamed; 7 when every name
// tried exists.
constexpr int32_t kMaxNameVariants = 10000;
[[nodiscard]] int32_t MakeFreeVariantName(CFileSp& spec);

// ---- Listing and walking --------------------------------------------------------------------

struct FolderIterator {
    int32_t index = 0;       // position of the open listing
    char folder[260] = {};   // the folder being listed, with its final separator
    DIR* listing = nullptr;
};
void FolderIteratorBegin(FolderIterator& iterator, const CFileSp& spec);
// The entry at index (the first one for 0 or 1); index then counts on: 0; -43 when the listing ends.
[[nodiscard]] int32_t FolderIteratorNext(FolderIterator& iterator, int32_t& index, CFileSp& out);
void FolderIteratorEnd(FolderIterator& iterator);

using WalkFilterProc = uint8_t (*)(const char* path, void* data);
using WalkActionProc = int32_t (*)(const CFileSp& spec, void* data);
// Calls action on every file of the folder the filter accepts (all without a filter),
// descending into subfolders when recurse or the subfolder option is set. Links are not
// followed, so a walk ends. The first non-zero action result ends the walk and is returned; 24
// when the user cancelled (checked every 32 entries, through the application); -43 when the
// folder cannot be listed.
[[nodiscard]] int32_t WalkFolder(const CFileSp& folder, WalkFilterProc filter, WalkActionProc action, void* data,
                                 bool recurse);
// Cleared by a walk's user before it starts; set when a walk was cancelled.
extern bool gWalkAborted;
