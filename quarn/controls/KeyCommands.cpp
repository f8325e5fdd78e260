/*
 * Holds a table of keyboard shortcuts and tests key events or plain key values against it. Both
 * ReadKeyCommands overloads end in the one that takes an open list, which appends an entry for
 * each text with a comma. The match methods go through MatchModifiers first, which also rejects an
 * index outside the table. The Find methods walk up from index 0, so of two entries for the same
 * key the earlier one wins.
 */
#include "quarn/controls/KeyCommands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"

namespace {

struct SKeyCommandsHeld {
    bool shift, option, control, command;
};

SKeyCommandsHeld KeyCommandsHeldNow()
{
    CAppl* appl = CAppl::Appl();
    // Without an application object the four modifiers count as up, so kUp conditions hold and
    // kDown ones fail.
    if (!appl)
        return {false, false, false, false};
    return {appl->ShiftDown(), appl->OptionDown(), appl->ControlDown(), appl->CommandDown()};
}

bool KeyCommandsConditionFails(uint8_t condition, bool held)
{
    // A value other than kUp and kDown fails neither test, so kEither and a stray 7 both accept
    // the key in either position.
    return (condition == CKeyCommands::kUp && held) || (condition == CKeyCommands::kDown && !held);
}

bool KeyCommandsModifiersHold(const CKeyCommands::SKeyValues& e, const SKeyCommandsHeld& held)
{
    return !KeyCommandsConditionFails(e.shift, held.shift) && !KeyCommandsConditionFails(e.option, held.option) &&
           !KeyCommandsConditionFails(e.control, held.control) &&
           !KeyCommandsConditionFails(e.command, held.command);
}

// The number as the entry keeps it: a value beyond 32 bits is cut to its low bits, as a
// "%ld" read into the entry's fields would leave it.
int32_t KeyCommandsField(long long n) { return int32_t(uint32_t(uint64_t(n))); }

} // namespace

const CKeyCommands::SKeyValues* CKeyCommands::Entry(int32_t index) const
{
    // The pointer goes into the vector's storage: a later Append may move the entries and leave it
    // dangling, so it must not be kept.
    return index >= 0 && size_t(index) < entries_.size() ? &entries_[size_t(index)] : nullptr;
}

int32_t CKeyCommands::Append(const SKeyValues& entry)
{
    try {
        // push_back leaves the table as it was when it throws, so after kErrOutOfMemory the
        // earlier entries still match.
        entries_.push_back(entry);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CKeyCommands::RemoveAll()
{
    entries_.clear();
    return kNoErr;
}

bool CKeyCommands::MatchModifiers(int32_t index, const CPlatformData* data) const
{
    const SKeyValues* e = Entry(index);
    if (!e)
        return false;
    const SKeyCommandsHeld held =
        data ? SKeyCommandsHeld{data->ShiftWasDown(), data->OptionWasDown(), data->ControlWasDown(),
                                data->CommandWasDown()}
             : KeyCommandsHeldNow();
    return KeyCommandsModifiersHold(*e, held);
}

bool CKeyCommands::MatchEvent(const CPlatformData* data, int32_t index) const
{
    if (!data || !MatchModifiers(index, data))
        return false;
    // Dereferenced without a null test because MatchModifiers has already returned false for an
    // index without an entry.
    const SKeyValues& e = *Entry(index);
    const auto value = int64_t(data->Message0());
    if (data->Message() == WM_KEYDOWN || data->Message() == WM_SYSKEYDOWN)
        return e.keyCode != 0 && e.keyCode == value;
    if (data->Message() == WM_CHAR || data->Message() == WM_SYSCHAR)
        return (e.character != 0 && e.character == value) || (e.character2 != 0 && e.character2 == value);
    return false;
}

bool CKeyCommands::MatchKey(int32_t index, int32_t key) const
{
    if (!MatchModifiers(index, nullptr))
        return false;
    const SKeyValues& e = *Entry(index);
    return (e.character != 0 && e.character == key) || (e.character2 != 0 && e.character2 == key);
}

bool CKeyCommands::MatchSecondKey(int32_t index, int32_t key) const
{
    if (!MatchModifiers(index, nullptr))
        return false;
    const SKeyValues& e = *Entry(index);
    return e.character2 != 0 && e.character2 == key;
}

int32_t CKeyCommands::FindEvent(const CPlatformData* data) const
{
    for (int32_t i = 0; size_t(i) < entries_.size(); ++i)
        if (MatchEvent(data, i))
            return i;
    return -1;
}

int32_t CKeyCommands::FindKey(int32_t key) const
{
    for (int32_t i = 0; size_t(i) < entries_.size(); ++i)
        if (MatchKey(i, key))
            return i;
    return -1;
}

int32_t ReadKeyCommands(CIxText& list, CKeyCommands& table)
{
    if (table.Count() && table.RemoveAll() != kNoErr)
        return 1;
    // The table is already empty here, so a list that cannot be held leaves no shortcuts rather
    // than the old ones.
    CIxTxHolder hold(&list, true);
    if (hold.Result() != kNoErr)
        return hold.Result();
    for (uint32_t i = 0; i < list.Entries(); ++i) {
        const char* text = list.Text(i);
        const char* comma = text ? std::strchr(text, ',') : nullptr;
        // Skipped texts take no table index: if the second of three texts has no comma, the third
        // becomes entry 1.
        if (!comma)
            continue;
        // Where sscanf stops early the zeros stay. "Open,79" gives key code 79, no characters and
        // four conditions of 0, so it matches only with the modifiers up.
        long long n[7] = {0, 0, 0, 0, 0, 0, 0};
        (void)std::sscanf(comma + 1, "%lld,%lld,%lld,%lld,%lld,%lld,%lld", &n[0], &n[1], &n[2], &n[3], &n[4],
                          &n[5], &n[6]);
        CKeyCommands::SKeyValues e;
        e.keyCode = KeyCommandsField(n[0]);
        e.character = KeyCommandsField(n[1]);
        e.character2 = KeyCommandsField(n[2]);
        // Conditions keep their low 8 bits: 256 becomes 0, which is kUp, and -1 becomes 255, which
        // takes either position.
        e.shift = uint8_t(n[3]);
        e.option = uint8_t(n[4]);
        e.control = uint8_t(n[5]);
        e.command = uint8_t(n[6]);
        if (table.Append(e) != kNoErr)
            return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t ReadKeyCommands(CResourceEnv& env, CKeyCommands& table)
{
    if (table.Count() && table.RemoveAll() != kNoErr)
        return 1;
    std::unique_ptr<CIxText> list(new (std::nothrow) CIxText(env, CKeyCommands::kListName, CIxText::kNone));
    if (!list)
        return kErrOutOfMemory;
    if (!list->IsValid())
        return list->Result() ? list->Result() : kErrNotFound;
    return ReadKeyCommands(*list, table);
}
