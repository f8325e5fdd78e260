#pragma once
// CPersisFile: the folders the file dialogs remember between runs. One small file holds 36 file
// specs in fixed slots, one slot per kind of dialog; a dialog reads the file afresh, starts in
// its slot's folder and, after the user chose a file, writes the chosen folder back and saves
// the whole file.
//
// File format: exactly 9648 bytes, slot i at 268 x i, each slot the 268-byte file spec record
// (two 32-bit words, then a 260-byte NUL-terminated path); no header, no byte-order change. A
// shorter file is not used. The file lives in the user's configuration folder
// ($XDG_CONFIG_HOME/quarn, else ~/.config/quarn).

#include <cstdint>
#include <string>

#include "fulcrum/core/FileSp.h"

class CPersisFile {
public:
    static constexpr uint32_t kSlots = 36;
    static constexpr uint32_t kSlotSize = sizeof(FSSpec);
    static constexpr uint32_t kSize = kSlots * kSlotSize;
    // The file's name in the configuration folder.
    static constexpr const char* kDefaultName = "remembered-folders";

    // Slots of the dialogs that use them.
    enum ESlot : uint32_t {
        kOpenScene = 0,
        kSaveScene = 1,
        kMergeScene = 2,
        kSavedImage = 4,
        kMovieOutput = 16,
        kGelGradient = 25,
    };

    // Reads the file of that name in the configuration folder; a missing, short or unreadable
    // file leaves every slot empty and Loaded false.
    explicit CPersisFile(const char* name = kDefaultName);

    bool Loaded() const { return loaded_; }
    const std::string& Path() const { return path_; }
    // The remembered spec of slot i (an empty spec for a slot out of range).
    CFileSp Slot(uint32_t i) const;
    // false for a slot out of range.
    bool SetSlot(uint32_t i, const CFileSp& spec);
    // Writes the whole block: into a new file beside the old one, flushed to the disk, then put
    // in the old one's place, so that a failed save leaves the previous file as it was. false
    // when any step fails (the folder cannot be made, the disk is full, ...).
    bool Save();

    // The raw block, for tests and tools.
    const uint8_t* Block() const { return block_; }

    // The configuration folder the file lives in ("" when neither $XDG_CONFIG_HOME nor $HOME
    // names an absolute folder).
    static std::string ConfigFolder();

private:
    std::string path_;
    uint8_t block_[kSize] = {};
    bool loaded_ = false;
};

// Writes data into path through a temporary file in the same folder that is flushed to the disk
// and renamed over path: the previous file stays whole when any step fails. 0, or the error
// (the temporary file is removed on failure).
int32_t ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// The remembered-folder hooks of the scene open and merge dialogs, served by the persistence
// file.
void InstallPersisFileFolders();
