/*
 * Keeps a list of files, newest first, in a fixed array of owned entries, and turns it into bytes
 * and menu items. The first count_ slots are filled without gaps and the rest are null; Add,
 * Remove and Restore keep it so, and Stored dereferences entries relying on it.
 */
#include "quarn/palettes/RecentFiles.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Menu.h"

namespace {

bool RecentSame(const CFileSp& a, const CFileSp& b)
{
    return a.FileSpec().vRefNum == b.FileSpec().vRefNum && a.FileSpec().parID == b.FileSpec().parID && a == b;
}

} // namespace

int32_t CRecentFiles::Add(const CFileSp& file)
{
    if (file.IsEmpty())
        return kNoErr;
    // Listing a file again only reorders: with A, B, C held, adding C gives C, A, B and the count
    // stays 3.
    for (uint32_t i = 0; i < count_; ++i) {
        if (!RecentSame(*entries_[i], file))
            continue;
        // Listed already: to the front, the newer ones one down.
        std::unique_ptr<CFileSp> found = std::move(entries_[i]);
        for (uint32_t j = i; j > 0; --j)
            entries_[j] = std::move(entries_[j - 1]);
        entries_[0] = std::move(found);
        return kNoErr;
    }
    // The copy is made before any entry moves, so running out of memory leaves the list as it was.
    std::unique_ptr<CFileSp> copy(new (std::nothrow) CFileSp(file));
    if (!copy)
        return kErrOutOfMemory;
    // The oldest goes when the list is full; the others move one down.
    entries_[kCapacity - 1].reset();
    // Runs from the end down, so that each slot has been moved on before it is overwritten.
    for (uint32_t j = kCapacity - 1; j > 0; --j)
        entries_[j] = std::move(entries_[j - 1]);
    entries_[0] = std::move(copy);
    count_ = count_ < kCapacity ? count_ + 1 : kCapacity;
    return kNoErr;
}

bool CRecentFiles::Remove(uint32_t n)
{
    if (n >= count_)
        return false;
    entries_[n].reset();
    for (uint32_t j = n; j + 1 < kCapacity; ++j)
        entries_[j] = std::move(entries_[j + 1]);
    --count_;
    return true;
}

// The codes run on from kFirstCode, so kFirstCode + 2 asks for Entry(2). A lower code is refused
// first, as the unsigned subtraction would wrap.
const CFileSp* CRecentFiles::EntryForCommand(uint32_t code) const
{
    if (code < kFirstCode)
        return nullptr;
    return Entry(code - kFirstCode);
}

// Unused slots stay zero, and Restore takes their empty name as the end of the list.
std::array<uint8_t, CRecentFiles::kStoredBytes> CRecentFiles::Stored() const
{
    std::array<uint8_t, kStoredBytes> out{};
    for (uint32_t i = 0; i < count_; ++i)
        std::memcpy(out.data() + i * kEntryBytes, &entries_[i]->FileSpec(), kEntryBytes);
    return out;
}

void CRecentFiles::Restore(const uint8_t* bytes, size_t size)
{
    for (auto& entry : entries_)
        entry.reset();
    count_ = 0;
    // The old list is already gone here, so null or short input leaves an empty one.
    if (!bytes || size < kStoredBytes)
        return;
    for (uint32_t i = 0; i < kCapacity; ++i) {
        FSSpec spec;
        std::memcpy(&spec, bytes + i * kEntryBytes, kEntryBytes);
        // Ends the name inside its array even if the stored bytes hold no terminator.
        spec.name[sizeof spec.name - 1] = 0;
        if (spec.name[0] == 0)
            break;
        std::unique_ptr<CFileSp> file(new (std::nothrow) CFileSp(spec));
        if (!file || file->IsEmpty())
            break;
        entries_[count_++] = std::move(file);
    }
}

void CRecentFiles::UpdateMenu(const std::vector<CMenu*>& menus, CResourceEnv* env) const
{
    char placeholder[sizeof(FSSpec::name)] = "Recent File";
    if (env) {
        CIxTextLocal texts(*env, "Recent File", 0);
        if (texts.IsValid() && texts.Entries() > 0 && texts.Text(0))
            std::snprintf(placeholder, sizeof placeholder, "%s", texts.Text(0));
    }
    for (uint32_t i = 0; i < kCapacity; ++i) {
        const int32_t identity = int32_t(kFirstCode + i);
        char name[sizeof(FSSpec::name)];
        std::memcpy(name, placeholder, sizeof name);
        if (const CFileSp* entry = Entry(i))
            entry->FileName(name);
        for (CMenu* menu : menus)
            if (menu && menu->Index(identity) > 0) {
                menu->SetItemName(identity, name);
                // With two files and active_ set, the first two items are enabled and the others
                // show the placeholder, disabled.
                menu->EnableItem(identity, active_ && i < count_);
            }
    }
}
