#pragma once
// CKeyCommands: the keyboard commands of a window, read from the text list "key commands" of
// its resource file. Each entry reads "name,key,alt1,alt2,shift,option,control,command": the
// character code of the key and up to two other codes that count as the same key (0: none),
// then one condition per modifier (0 either way, 1 not held, 2 held). A window asks whether a
// typed key is its command i.

#include <cstdint>
#include <string>
#include <vector>

class CResourceEnv;

class CKeyCommands {
public:
    enum ECondition : int32_t { kEither = 0, kUp = 1, kDown = 2 };
    struct SEntry {
        std::string name;
        int32_t keys[3] = {0, 0, 0};
        int32_t conditions[4] = {kEither, kEither, kEither, kEither};  // shift, option, control, command
    };
    static constexpr const char* kListName = "key commands";

    // Reads the list of env (the application's when env lacks it). 0; 6 when there is no such
    // list; 9 when memory runs out. An entry that does not read as a name and seven numbers is
    // kept without keys, so that the entries after it keep their numbers.
    int32_t Read(CResourceEnv& env, const char* listName = kListName);
    // The same from texts, as the list holds them.
    int32_t ReadTexts(const std::vector<std::string>& texts);

    uint32_t Count() const { return uint32_t(entries_.size()); }
    const SEntry* Entry(uint32_t i) const { return i < entries_.size() ? &entries_[i] : nullptr; }
    // Whether entry i exists, its key is key and the modifiers satisfy its conditions.
    bool Matches(uint32_t i, int32_t key, bool shift, bool option, bool control, bool command) const;
    // The same with the modifiers held now.
    static bool Matches(uint32_t i, const CKeyCommands& table, int32_t key);

private:
    std::vector<SEntry> entries_;
};
