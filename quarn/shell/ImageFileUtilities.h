#pragma once
// Small file, path, text and dialog utilities of the program's own image classes: whole-file
// and positioned reads and writes, folder walking, file dates, path splitting, byte-order and
// four-character-code helpers, the image library's data-file error text, the open and save
// dialogs for image files, and two lookups built on them.
//
// File results: 0, -36 for a failed read, write, seek or open, -43 where noted.

#include <cstdint>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Rect.h"

namespace qimages {

// ---- Files --------------------------------------------------------------------------------------

[[nodiscard]] int32_t UtilRead(int fd, void* buffer, uint32_t count);
// -36 as well when fewer bytes were written.
[[nodiscard]] int32_t UtilWrite(int fd, const void* buffer, uint32_t count);
// To an offset from the start, or the end of the file set there when seeking fails.
[[nodiscard]] int32_t UtilSeek(int fd, int64_t offset);
[[nodiscard]] int32_t UtilOpenFileSize(int fd, uint32_t& size);
// An existing file, read and write or read only.
[[nodiscard]] int32_t UtilOpen(const CFileSp& spec, bool readOnly, int& fd);
// Read and write, created when missing; when that fails the file's folder (one level) is made
// and the open repeated.
[[nodiscard]] int32_t UtilOpenOrCreate(const CFileSp& spec, int& fd);
// Writes at a position (-1: the end), creating the file (and its folder) when needed.
[[nodiscard]] int32_t UtilWriteAt(const CFileSp& spec, int64_t position, const void* data, uint32_t count);
[[nodiscard]] int32_t UtilReadBeginning(const CFileSp& spec, void* buffer, uint32_t count);
[[nodiscard]] int32_t UtilFileSize(const CFileSp& spec, uint32_t& size);
// The DOS date in the high 16 bits and the DOS time in the low 16 bits (local time).
[[nodiscard]] int32_t UtilModificationDate(const CFileSp& spec, uint32_t& dateTime);
[[nodiscard]] int32_t UtilCreationDate(const CFileSp& spec, uint32_t& dateTime);
// Entry index (from 0, names in order) of the file spec's folder: the file spec names it and the index
// advances; -43 when the folder has no such entry.
[[nodiscard]] int32_t UtilNextFolderEntry(CFileSp& spec, int32_t& index);
// The same folder, compared character by character.
bool UtilSameFolder(const CFileSp& a, const CFileSp& b);
// The folder of the file spec's path, with its final separator.
void UtilFolderOfSpec(const CFileSp& spec, char* out, int32_t size);
// The file spec's path becomes the folder of a given path.
void UtilSetFolder(CFileSp& spec, const char* path);
// The name and extension of the file spec's path.
void UtilNameOfSpec(const CFileSp& spec, char* out, int32_t size);
// Where the name and extension start in the file spec's path; their length in length.
int32_t UtilNamePosition(const CFileSp& spec, int32_t& length);
// The file spec keeps its folder and takes the name and extension of a given path.
void UtilReplaceName(CFileSp& spec, const char* path);
// The last folder name of the file spec's path (its root when there is none), at most size - 1
// characters.
void UtilParentFolderName(const CFileSp& spec, char* out, int32_t size);
// Asks about the volume of the file spec's path; false in every case.
bool UtilVolumeQuery(const CFileSp& spec);
// Copies count bytes of an open file from one offset to another.
[[nodiscard]] int32_t UtilCopyWithinFile(int fd, int64_t from, int64_t to, uint32_t count);
// The whole file: 0, 9 without memory, or the file's code.
[[nodiscard]] int32_t UtilReadWholeFile(const CFileSp& spec, std::vector<uint8_t>& out);
// The folder of a path with a leading base folder removed.
void UtilFolderOfPath(const char* path, const char* base, char* out, int32_t size);
// The largest rectangle of shape's proportions that fits box, at box's top left.
CiRect UtilFitRect(const CiRect& shape, const CiRect& box);

// ---- Text and codes -----------------------------------------------------------------------------

uint16_t UtilSwap16(uint16_t value);
uint32_t UtilSwap32(uint32_t value);
// Case-insensitive comparison (A to Z folded) of a text with a four-character code.
bool UtilTextMatchesCode(const char* text, uint32_t code);
// Four characters and a zero, most significant byte first.
void UtilCodeToText(uint32_t code, char* text);
// 1 ".BPS", 2 ".PCD", 5 ".TIF", 6 ".JPG"; 0 otherwise. The kind of an extension code: ".BMP" 3,
// else the kind whose extension it is, else 0.
uint32_t UtilExtensionOfKind(int32_t kind);
int32_t UtilKindOfExtension(uint32_t code);
void UtilLowerCase(char* text);
// Between C strings and length-prefixed strings of at most size characters.
void UtilCToCounted(const char* text, uint8_t* counted, int32_t size);
void UtilCountedToC(const uint8_t* counted, char* text, int32_t size);

// The image library's error text (text 0 of its list 152) into text (256 bytes): 0; -43 when
// its data file cannot be found; the environment's code when it cannot be opened. The missing
// and unopened cases are shown to the user as well.
int32_t ReadLibraryErrorText(char* text);

// ---- Dialogs ------------------------------------------------------------------------------------

// Kinds of the chosen file's upper-cased extension.
enum : int32_t { kImageKindNone = 0, kImageKindPsd = 1, kImageKindBmp = 3, kImageKindPcd = 4, kImageKindTif = 5,
                 kImageKindJpg = 6 };
// The open dialog for an image ("image get file filter", else bmp, psd and tif): 0 with the
// spec and the kind; 24 when cancelled; else the dialog's code.
[[nodiscard]] int32_t AskImageFileToOpen(CFileSp& out, int32_t& kind);
// The save dialog starting at a path ("image put file filter", else bmp and psd): 0 with the file spec
// and whether the file exists; 24 when cancelled; else the dialog's code.
[[nodiscard]] int32_t AskImageFileToSave(CFileSp& out, const char* start, bool& exists);

// ---- Lookups ------------------------------------------------------------------------------------

// The name of the program's format of the type, or the library's error text, then " RGB".
void FormatNameWithRGB(char* text, int32_t size, uint32_t type);
// 0 when the file spec's file exists, or when a file of its name and extension exists in the other
// folder (then the file spec becomes that file); -43 otherwise.
[[nodiscard]] int32_t FindMissingFile(CFileSp& spec, const char* folder);

} // namespace qimages
