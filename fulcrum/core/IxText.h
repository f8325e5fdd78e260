#pragma once
// An indexed list of texts. Lists are read from resources by the resource environment; this
// is the part of a list its readers use: the entries, the current index and the texts.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class CIxText : public CBaseObject {
public:
    // A list holding the given texts.
    CIxText(const char* const* texts, uint32_t count, uint32_t index = 0);

    int32_t Result() const { return result_; }
    bool IsValid() const { return result_ == 0; }
    uint32_t Entries() const { return uint32_t(texts_.size()); }
    uint32_t Index() const { return index_; }
    // 16 for an index past the last entry.
    [[nodiscard]] int32_t SetIndex(uint32_t index);
    const char* Text() const { return Text(index_); }
    // A missing entry reads as the list's own complaint.
    const char* Text(uint32_t index) const;

private:
    std::vector<std::string> texts_;
    uint32_t index_ = 0;
    int32_t result_ = 0;
};
