#pragma once
// CKeyCommands: the keyboard commands of a window or dialog, so that its shortcuts come from its
// resource file. The text list "key commands" holds one entry per text: a name, a comma, then the
// key code, two characters and the Shift, Option, Control and Command conditions, comma-separated.
// A modifier condition 0 asks for the modifier up, 1 for it down, any other value takes either.
// The window's key handler asks whether an event or a key value matches entry N, or for the first
// entry it matches.

#include <cstdint>
#include <vector>

#include "fulcrum/core/BaseRecord.h"

class CIxText;
class CPlatformData;
class CResourceEnv;

class CKeyCommands : public CBaseObject {
public:
    struct SKeyValues {
        int32_t keyCode = 0;    // of a key-down message; 0 none
        int32_t character = 0;  // of a character message, or a key value; 0 none
        int32_t character2 = 0; // a second character that counts the same; 0 none
        uint8_t shift = 0, option = 0, control = 0, command = 0;
    };
    enum ECondition : uint8_t { kUp = 0, kDown = 1, kEither = 2 };
    static constexpr const char* kListName = "key commands";

    uint32_t Count() const { return uint32_t(entries_.size()); }
    const SKeyValues* Entry(int32_t index) const;
    int32_t KeyCode(int32_t index) const { return Entry(index) ? Entry(index)->keyCode : 0; }
    int32_t Character(int32_t index) const { return Entry(index) ? Entry(index)->character : 0; }
    int32_t SecondCharacter(int32_t index) const { return Entry(index) ? Entry(index)->character2 : 0; }

    // 0, or 9 when the table cannot grow.
    int32_t Append(const SKeyValues& entry);
    // Empties the table; 0.
    int32_t RemoveAll();

    // The entry's modifier conditions, read from the event's recorded state, or from the
    // application's state now when there is no event.
    bool MatchModifiers(int32_t index, const CPlatformData* data) const;
    // A key-down matches a non-zero key code, a character message either non-zero character;
    // the modifiers come from the event. False without an event or for another message.
    bool MatchEvent(const CPlatformData* data, int32_t index) const;
    // The value equals the first or second character (MatchSecondKey: the second), with the
    // modifiers held now; a zero character never matches.
    bool MatchKey(int32_t index, int32_t key) const;
    bool MatchSecondKey(int32_t index, int32_t key) const;
    // The time windows' form of MatchKey: false when the table has no entry index.
    static bool Matches(int32_t index, const CKeyCommands& table, int32_t key) { return table.MatchKey(index, key); }
    // The first entry matched, or -1.
    int32_t FindEvent(const CPlatformData* data) const;
    int32_t FindKey(int32_t key) const;

private:
    std::vector<SKeyValues> entries_;
};

// Fills table from the list "key commands" of env (the application's when env lacks it), after
// emptying it: 0, 1 when the old entries cannot be removed, 9 when an entry cannot be appended,
// or the list's error when it is missing or cannot be held.
int32_t ReadKeyCommands(CResourceEnv& env, CKeyCommands& table);
// The same from an open list. A text without a comma is skipped; numbers missing after the comma
// are 0.
int32_t ReadKeyCommands(CIxText& list, CKeyCommands& table);
