#include "quarn/controls/KeyCommands.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"

namespace {

// Reads "name,k,a,b,s,o,c,m" into entry; false for another shape.
bool KeyCommandParse(const std::string& text, CKeyCommands::SEntry& entry)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0)
        return false;
    entry.name = text.substr(0, comma);
    int32_t numbers[7];
    const char* at = text.c_str() + comma + 1;
    for (int i = 0; i < 7; ++i) {
        char* end = nullptr;
        const long n = std::strtol(at, &end, 10);
        if (end == at || n < 0 || n > 0xFFFF)
            return false;
        numbers[i] = int32_t(n);
        at = end;
        if (i < 6) {
            if (*at != ',')
                return false;
            ++at;
        }
    }
    if (*at != 0)
        return false;
    for (int i = 0; i < 3; ++i)
        entry.keys[i] = numbers[i];
    for (int i = 0; i < 4; ++i) {
        if (numbers[3 + i] > CKeyCommands::kDown)
            return false;
        entry.conditions[i] = numbers[3 + i];
    }
    return true;
}

bool KeyCommandConditionHolds(int32_t condition, bool held)
{
    return condition == CKeyCommands::kEither || (condition == CKeyCommands::kDown) == held;
}

} // namespace

int32_t CKeyCommands::ReadTexts(const std::vector<std::string>& texts)
{
    try {
        std::vector<SEntry> entries;
        entries.reserve(texts.size());
        for (const std::string& text : texts) {
            SEntry entry;
            if (!KeyCommandParse(text, entry))
                entry = SEntry();
            entries.push_back(std::move(entry));
        }
        entries_ = std::move(entries);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CKeyCommands::Read(CResourceEnv& env, const char* listName)
{
    std::unique_ptr<CIxText> list(new (std::nothrow) CIxText(env, listName, CIxText::kNone));
    if (!list)
        return kErrOutOfMemory;
    if (!list->IsValid())
        return kErrNotFound;
    std::vector<std::string> texts;
    try {
        for (uint32_t i = 0; i < list->Entries(); ++i)
            texts.emplace_back(list->Text(i));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return ReadTexts(texts);
}

bool CKeyCommands::Matches(uint32_t i, int32_t key, bool shift, bool option, bool control, bool command) const
{
    const SEntry* e = Entry(i);
    if (!e || key == 0)
        return false;
    if (key != e->keys[0] && key != e->keys[1] && key != e->keys[2])
        return false;
    const bool held[4] = {shift, option, control, command};
    for (int m = 0; m < 4; ++m)
        if (!KeyCommandConditionHolds(e->conditions[m], held[m]))
            return false;
    return true;
}

bool CKeyCommands::Matches(uint32_t i, const CKeyCommands& table, int32_t key)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return table.Matches(i, key, false, false, false, false);
    return table.Matches(i, key, appl->ShiftDown(), appl->OptionDown(), appl->ControlDown(), appl->CommandDown());
}
