#pragma once
// Handlers found by an element's name. A window binds one handler to each element name once,
// when it is built (a table of name -> member function, or a captureless lambda per element),
// and finds the handler of a message's name with one look-up in place of a chain of name
// comparisons. A name the table does not hold finds nothing, and the window goes on as it would
// for any other name.
//
//   static const TUINameTable<int32_t (CMyWindow::*)(CUIMessage*)> handlers{
//       {"ok", &CMyWindow::Accept_},
//       {"cancel", &CMyWindow::Cancel_},
//   };
//   if (const auto* handler = handlers.Find(message->IDName()))
//       return (this->**handler)(message);

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

// True when text is present and equal to name, byte by byte; the one shared name comparison.
inline bool UINameIs(const char* text, const char* name)
{
    return text && name && std::strcmp(text, name) == 0;
}

template <class THandler>
class TUINameTable {
public:
    struct SEntry {
        std::string_view name;
        THandler handler;
    };

    // Each name is bound once; of two entries of one name the first holds.
    TUINameTable(std::initializer_list<SEntry> entries) : entries_(entries)
    {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const SEntry& a, const SEntry& b) { return a.name < b.name; });
        entries_.erase(std::unique(entries_.begin(), entries_.end(),
                                   [](const SEntry& a, const SEntry& b) { return a.name == b.name; }),
                       entries_.end());
    }

    // The handler bound to name; null for a null name and for one the table does not hold.
    const THandler* Find(const char* name) const
    {
        if (!name)
            return nullptr;
        const std::string_view key(name);
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const SEntry& entry, std::string_view k) { return entry.name < k; });
        return at != entries_.end() && at->name == key ? &at->handler : nullptr;
    }

    bool Holds(const char* name) const { return Find(name) != nullptr; }
    size_t Size() const { return entries_.size(); }

private:
    std::vector<SEntry> entries_;
};
