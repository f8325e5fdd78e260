#pragma once
// Handing files to the application: files dropped on a window or named in a command line go,
// one by one, to three procedures of the application (before the group, per file, after); a
// library-wide record tells of the last group of files the library produced itself; and a
// folder walk collects the readable images of a folder, optionally with its subfolders.

#include <cstdint>
#include <string>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/FileSp.h"
#include "platform/WinShim.h"

class CPlatformData;

using DropGroupProc = int32_t (*)(uintptr_t data);
using DropFileProc = int32_t (*)(const CFileSp* file, uint8_t isFolder, int32_t indexFrom1, uintptr_t data);

class CDragNDrop : public CBaseObject {
public:
    // The window is told to accept dropped files.
    CDragNDrop(const char* commandLine, HWND window, DropGroupProc before, DropFileProc perFile,
               DropGroupProc after);
    CDragNDrop(const CDragNDrop& other) = default;
    CDragNDrop& operator=(const CDragNDrop& other) = default;
    // Leaves the window accepting drops.
    ~CDragNDrop() override = default;

    // The files of a drop message, in order, while each answer is 0: the last per-file answer
    // (0 for a message without files).
    int32_t HandleDroppedFiles_From_WindowsMessage(CPlatformData& message, uintptr_t data);
    // The blank-separated items of the text (the command line for null; double quotes
    // separate too, so a quoted path is one item; a whole text that names an existing path is
    // one item): the last per-file answer.
    int32_t HandleDroppedFiles_From_StringOfPathnames(const char* text, uintptr_t data);

    int32_t PreProcessDroppedFiles(uintptr_t data);
    int32_t ProcessDroppedFile(const CFileSp* file, uint8_t isFolder, int32_t index, uintptr_t data);
    int32_t PostProcessDroppedFiles(uintptr_t data);

    bool IsValid() const { return valid_ != 0; }
    int32_t Get_NumberOfItemsBeingDropped() const { return valid_ ? count_ : 0; }
    int32_t Get_currentDroppedFileIndexB1() const { return valid_ ? index_ : 0; }
    const CFileSp* Get_currentDroppedFileSp() const { return valid_ ? &current_ : nullptr; }
    uint8_t Get_currentDroppedFileIsFolder() const { return valid_ ? isFolder_ : 0; }
    void Set_NumberOfItemsBeingDropped(int32_t n) { count_ = n; }
    void Set_currentDroppedFileIndexB1(int32_t n) { index_ = n; }
    void Inc_currentDroppedFileIndexB1() { ++index_; }
    void Set_currentDroppedFileSp(const FSSpec* spec);
    void Set_currentDroppedFileIsFolder(uint8_t isFolder) { isFolder_ = isFolder; }
    void SetCommandLine(const char* text) { commandLine_ = text; }
    void Set_AcceptDroppedFileCapability_For_Windows(HWND window);

private:
    int32_t HandleItem_(const char* path, uintptr_t data);

    uint8_t valid_ = 0;
    const char* commandLine_ = nullptr;
    HWND window_ = 0;
    DropGroupProc before_ = nullptr;
    DropFileProc perFile_ = nullptr;
    DropGroupProc after_ = nullptr;
    int32_t count_ = 0;
    int32_t index_ = 0;
    CFileSp current_;
    uint8_t isFolder_ = 0;
};

// The progress of the last group of files the library produced (the slides of a presentation).
struct sGroupOfFilesDrop {
    int32_t cleared = 0;   // set to 0 by every update
    uint8_t active = 0;
    int32_t index = -1;    // the last file finished
    int32_t count = -1;    // the files expected
    uint8_t flag = 0;
    uint8_t finished = 0;
    int32_t total = 0;     // the files of every finished group
};
sGroupOfFilesDrop* GetInfoForLastDroppedGroupOfFiles();
// Negative index and count keep the stored ones; a finished group adds its files to the total.
void UpdateDroppedGroupInfo(int32_t index, int32_t count, uint8_t flag, uint8_t finished);

// Whether the name's extension (".tif" and ".tiff" alike) is that of a built-in reader or of
// a reading format plug-in.
bool IsReadableFileName(const char* name);

// The readable image files of a folder, with its subfolders when asked.
class CFolderWalk : public CBaseObject {
public:
    CFolderWalk();
    // Copies share the table: only the original may outlive a copy.
    CFolderWalk(const CFolderWalk&) = delete;
    CFolderWalk& operator=(const CFolderWalk&) = delete;
    ~CFolderWalk() override;

    // Walks the folder (or the path, when folder is null): 0; 9 when a spec cannot be kept
    // (those found so far stay); 1 for a folder that cannot be listed.
    int32_t Walk(const char* path, const CFileSp* folder, uint8_t recurse);
    bool IsValid() const { return valid_ != 0; }
    // The table of the files found (null before a walk).
    CDynTable<CFileSp*>* FileSpecs() const { return specs_; }
    uint32_t FileSpecCount() const { return specs_ ? specs_->Used() : 0; }
    CFileSp* FileSpec(uint32_t index) const;

private:
    // Lists the folder's entries, and with recursion walks its folders (depth bounds it).
    int32_t RWalk(const std::string& folder, int32_t depth);

    CDynTable<CFileSp*>* specs_ = nullptr;
    uint8_t valid_ = 0;
    uint8_t recurse_ = 0;
};

// ---- Folder browsing ----------------------------------------------------------------------------

// Lets the user choose a folder, starting at path when startAtPath is set (else at the
// program's folder): 0 with the chosen folder's path in path (of size bytes), 24 when
// cancelled, 9 when the chooser cannot be shown.
int32_t BrowseForFolder(char* path, int32_t size, uint8_t startAtPath);
// The chooser's start folder as it opens: the program's folder when none is given, one trailing
// separator dropped.
void BrowseForFolderCallback(std::string& start);
// The same over a file spec's path.
int32_t BrowseForFolderSpec(CFileSp& spec, uint8_t startAtPath);
