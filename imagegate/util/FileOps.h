#pragma once
// The library's file layer: free functions on files named by a CFileSp's full path, working
// on POSIX descriptors held in the caller's handle cell (-1 for none). Results are 0 or a
// library code, mostly -36; the exceptions are named. Every descriptor opened here for one
// call is closed before it returns.
//
// This platform keeps no attribute bits: a folder is whatever stat calls a directory (the
// "exactly the directory attribute" rule of the old layer has nothing to test). Dates are
// taken in UTC; a packed DOS date is the DOS date in the high 16 bits and the DOS time in the
// low 16 bits.

#include <cstdint>
#include <ctime>

class CFileSp;

using FileHandleCell = int;
constexpr FileHandleCell kNoFileHandle = -1;

bool IsWindowsNT();
// Opens for reading and writing, creating the file, and one missing folder level, as needed.
[[nodiscard]] int32_t FileOpenOrCreate(const CFileSp& spec, FileHandleCell& handle, uint32_t creator = 0,
                                       uint32_t type = 0, uint32_t flags = 0);
[[nodiscard]] int32_t FileOpenExisting(const CFileSp& spec, FileHandleCell& handle, bool write);
// The size of a named file: 0, else the system's error number.
[[nodiscard]] int32_t FileSize(const CFileSp& spec, int64_t& size);
[[nodiscard]] int32_t OpenFileSize(const CFileSp& spec, FileHandleCell& handle, int64_t& size);
// No type and creator here: both 0, result 1.
int32_t FileTypeAndCreator(const CFileSp& spec, uint32_t& type, uint32_t& creator);
[[nodiscard]] int32_t FileCreationDosDate(const CFileSp& spec, uint32_t& date);
[[nodiscard]] int32_t FileModDosDate(const CFileSp& spec, uint32_t& date);
// Creates a missing file empty, then dates it.
[[nodiscard]] int32_t SetFileModDosDate(const CFileSp& spec, uint32_t date);
uint32_t DosDateFromTime(std::time_t time);
std::time_t TimeFromDosDate(uint32_t date);
// The last-write time: 0; -36 when the file cannot be found.
[[nodiscard]] int32_t FileModTime(const CFileSp& spec, std::time_t& time);
// "date time" (date as the locale writes it, 24-hour time), the date alone or the time alone.
int32_t FormatFileTime(std::time_t time, char* text, int32_t size);
int32_t FormatFileDate(std::time_t time, char* text, int32_t size);
int32_t FormatFileClock(std::time_t time, char* text, int32_t size);
// The date and time text of the file's last write (-36 when it cannot be found), and of a
// packed DOS date.
[[nodiscard]] int32_t FormatFileModTime(const CFileSp& spec, char* text, int32_t size);
int32_t FormatDosDateTime(uint32_t date, char* text, int32_t size);
[[nodiscard]] int32_t FileSeek(const CFileSp& spec, FileHandleCell& handle, int64_t position);
[[nodiscard]] int32_t FileSetLength(const CFileSp& spec, FileHandleCell& handle, int64_t length);
// Reads up to count bytes; count becomes the number read (a short read at the end is no error).
[[nodiscard]] int32_t FileRead(const CFileSp& spec, FileHandleCell& handle, void* buffer, int64_t& count);
// -36 also when fewer bytes were written.
[[nodiscard]] int32_t FileWrite(const CFileSp& spec, FileHandleCell& handle, const void* data, int64_t count);
int32_t FileClose(const CFileSp& spec, FileHandleCell& handle);
[[nodiscard]] int32_t CreateFolder(const CFileSp& spec);
bool FileCanOpen(const CFileSp& spec);
bool IsFolder(const CFileSp& spec);
bool IsFolderPath(const char* path);
bool PathExists(const char* path);
bool NoFileFlag(const CFileSp& spec);
// A regular file (no link, no folder) of this user, which the library's own stores may remove.
bool FileMayBeRemoved(const CFileSp& spec);
[[nodiscard]] int32_t FileDelete(const CFileSp& spec);
[[nodiscard]] int32_t FileDeleteByPath(const char* path);
// Loads a shared library by its full path (a base-relative one resolved first); the working
// folder is not changed. 0 with the handle; 1 with a null handle.
[[nodiscard]] int32_t LoadLibraryInItsFolder(const char* path, void*& module);
// Reads from offset (from the end when negative) the maximum, or the whole file and one byte
// more when the maximum is larger; count receives that requested number, not the number read.
[[nodiscard]] int32_t FileReadHead(const CFileSp& spec, void* buffer, int64_t offset, uint64_t maximum,
                                   int64_t& count);
// Writes at position (-1: at the end; position receives it), then cuts the file after the data
// unless keepLength is set. A missing file is created.
[[nodiscard]] int32_t FileWriteAt(const CFileSp& spec, uint32_t creator, uint32_t type, const void* data,
                                  int64_t& position, int64_t count, bool keepLength);
// Renames the file within its folder: 0; -36 when the rename fails.
[[nodiscard]] int32_t FileRename(const CFileSp& spec, const char* newName);
// The framework's open or save dialog, starting at initialFolder: 0 with the path chosen; 24 when cancelled; else the dialog's error (1 without one).
[[nodiscard]] int32_t RunLibraryFileDialog(bool save, const char* filter, const char* title, const char* initialFolder,
                                           char* path, uint32_t size);
// The save dialog from the working folder: 0 with the chosen path in spec; 24 when cancelled.
[[nodiscard]] int32_t PickSaveFile(CFileSp& spec);
