/*
 * One table, private to this file, holds an open resource file and the channel-name lists read
 * from it. Loading first empties the table and then fills it list by list; a failure stops it
 * there and keeps what was already loaded. The accessors lend out plain pointers into the table,
 * which the next load or release makes invalid, while CopyTimelineChannelName gives the caller a
 * copy of its own.
 */
#include "quarn/palettes/TimelineDescriptions.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"

namespace {

struct STimelineDescriptions {
    // The file is declared before the lists, so that at destruction, which runs in reverse order,
    // the lists go first, as in ReleaseTimelineDescriptions.
    std::unique_ptr<CResourceEnv> file;
    std::array<std::unique_ptr<CIxText>, kTimelineDescriptionListCount> lists;
};

STimelineDescriptions& TimelineDescriptionsTable()
{
    static STimelineDescriptions table;
    return table;
}

} // namespace

int32_t LoadTimelineDescriptions(CAppl* appl, const char* folder)
{
    // The old table is gone even if the arguments then prove invalid; a failed reload does not
    // bring the earlier names back.
    ReleaseTimelineDescriptions();
    STimelineDescriptions& table = TimelineDescriptionsTable();
    // No separator is inserted, so folder must end with its own: "data/" gives
    // "data/tldescriptions.dat", but "data" gives "datatldescriptions.dat".
    const std::string relative = std::string(folder ? folder : "") + "tldescriptions.dat";
    CFileSp spec;
    if (!appl)
        return kErrInvalidParameter;
    if (const int32_t code = appl->ResolveApplRelative(relative.c_str(), spec))
        return code;
    table.file.reset(new (std::nothrow) CResourceEnv(spec, CFile::kPermRead, CResourceEnv::DefFormat(),
                                                     CResourceEnv::DefCreator(), nullptr, nullptr,
                                                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                     CResourceEnv::kTablePriority, true));
    if (!table.file)
        return kErrOutOfMemory;
    // A file that is not valid stays in the table, as the loaded part of a damaged one does.
    if (!table.file->IsValid())
        return table.file->ResResult() ? table.file->ResResult() : int32_t(kErrFailedCreation);
    for (int32_t n = 0; n < kTimelineDescriptionListCount; ++n) {
        std::unique_ptr<CIxText> list(new (std::nothrow) CIxText(*table.file, n, CIxText::kNone));
        if (!list)
            return kErrOutOfMemory;
        // A list without names would leave the channels that ask for it nameless: it stops the
        // loading like a missing one.
        if (!list->IsValid() || list->Entries() == 0)
            return list->Result() ? list->Result() : int32_t(kErrNotFound);
        // A list enters the table only after passing the checks, so a non-null list from
        // TimelineDescriptionList had at least one entry when loaded.
        table.lists[size_t(n)] = std::move(list);
    }
    return kNoErr;
}

void ReleaseTimelineDescriptions()
{
    STimelineDescriptions& table = TimelineDescriptionsTable();
    for (auto& list : table.lists)
        list.reset();
    table.file.reset();
}

CResourceEnv* TimelineDescriptionsFile()
{
    return TimelineDescriptionsTable().file.get();
}

const CIxText* TimelineDescriptionList(int32_t n)
{
    if (n < 0 || n >= kTimelineDescriptionListCount)
        return nullptr;
    return TimelineDescriptionsTable().lists[size_t(n)].get();
}

int32_t CopyTimelineChannelName(uint32_t list, uint32_t entry, char* text, uint32_t size)
{
    if (!text || size == 0)
        return kErrInvalidParameter;
    // The buffer is emptied first, so each later failure leaves an empty string and not old
    // contents.
    text[0] = 0;
    // The range is checked while the number is still unsigned, so a huge value cannot turn
    // negative in the conversion.
    const CIxText* names = list < uint32_t(kTimelineDescriptionListCount) ? TimelineDescriptionList(int32_t(list)) : nullptr;
    if (!names || entry >= names->Entries() || !names->Text(entry))
        return kErrNotFound;
    const size_t n = std::strlen(names->Text(entry));
    // The terminator counts: a name of 5 characters needs a size of 6. A name that does not fit is
    // refused whole, never cut.
    if (n + 1 > size)
        return kErrOutOfMemory;
    std::memcpy(text, names->Text(entry), n + 1);
    return kNoErr;
}
