#pragma once
// CPersisFile: the places the program's file dialogs remember between runs (36 of them, each a
// file or folder path, numbered by the dialog that uses it: 0 the scene open, 2 the scene merge,
// ...). They live as one atom of the application's persistence file: the paths one after the
// other, each ended by a zero byte.

#include <cstdint>
#include <string>

class CPersisFile {
public:
    static constexpr uint32_t kEntries = 36;
    // The longest path kept; a longer one is not remembered.
    static constexpr uint32_t kMaxPathBytes = 4096;

    // Reads the remembered places; without a persistence file, or with a damaged atom, none are
    // loaded and every place is empty.
    CPersisFile();

    bool Loaded() const { return loaded_; }
    // The remembered place, empty when there is none (or past the last entry).
    const std::string& Entry(uint32_t index) const;
    // Remembers the place (null or past the last entry: nothing); false out of memory.
    bool SetEntry(uint32_t index, const char* path);
    // Writes the places back; false when the persistence file cannot be written.
    bool Save() const;

private:
    std::string entries_[kEntries];
    bool loaded_ = false;
};
