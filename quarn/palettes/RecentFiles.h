#pragma once
// CRecentFiles: the files last saved or opened, newest first, behind the menu items 'mru0' to
// 'mru3'. Kept in the preferences record as four 268-byte file records, a missing one as zeros.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/FileSp.h"

class CMenu;
class CResourceEnv;

class CRecentFiles {
public:
    static constexpr uint32_t kCapacity = 4;
    static constexpr uint32_t kEntryBytes = sizeof(FSSpec);
    static constexpr uint32_t kStoredBytes = kCapacity * kEntryBytes;
    // The command code of entry 0; entry n has kFirstCode + n.
    static constexpr uint32_t kFirstCode = 0x6D727530;  // 'mru0'

    uint32_t Count() const { return count_; }
    // Entry n, or null past the count.
    const CFileSp* Entry(uint32_t n) const { return n < count_ ? entries_[n].get() : nullptr; }

    // Puts the file at the front: a file already listed (same volume, folder and path) moves
    // there, another one pushes the oldest out when the list is full. A file without a name is
    // ignored. 0; 9 without memory (the list unchanged).
    int32_t Add(const CFileSp& file);
    // Takes entry n out, the newer ones staying in order; false past the count.
    bool Remove(uint32_t n);
    // The entry of a menu command code: only 'mru0' + n with n below the count names a file;
    // any other code (up to 'mru0' + 20 the menu may send) names none.
    const CFileSp* EntryForCommand(uint32_t code) const;

    // The stored form: the entries in order, the missing ones as zeros.
    std::array<uint8_t, kStoredBytes> Stored() const;
    // While off, every recent-files menu item is disabled.
    bool Active() const { return active_ != 0; }
    void SetActive(bool on) { active_ = on ? 1 : 0; }
    // The items 'mru0' + n of every menu of the list: item n shows entry n's file name and is
    // enabled (unless the list is not active); the items past the count show the first text of
    // the list "Recent File" of env ("Recent File" without it) and are disabled.
    void UpdateMenu(const std::vector<CMenu*>& menus, CResourceEnv* env) const;
    // Reads the stored form: entries up to the first empty one; a name without its NUL inside
    // the record is cut at the record's end. Nothing is read from a shorter block.
    void Restore(const uint8_t* bytes, size_t size);

private:
    std::array<std::unique_ptr<CFileSp>, kCapacity> entries_{};
    uint32_t count_ = 0;
    uint8_t active_ = 1;
};
