#pragma once
// CObjectNameSet: the names of the objects an HDRI image or a light leaves out of its light (or
// lights alone, as the owner's mode byte says). The names are kept once each, in byte order.
// The set is stored with its owner as a resource block of the type "Exclude obj":
//   0   int32     version, 1                                  (writer's byte order)
//   4   int32     byte-order word, 1; another value: swap the header words
//   8   int32     number of names
//   12  int32     total size of the block in bytes, header included
//   16  64 bytes  reserved, zero
//   80  text      the names in set order, each followed by one zero byte

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

struct STimelineResWriter;

class CObjectNameSet {
public:
    static constexpr const char* kResourceType = "Exclude obj";
    static constexpr uint32_t kHeaderSize = 80;

    using CNames = std::set<std::string>;  // std::string orders byte-wise, capitals first

    bool Empty() const { return names_.empty(); }
    uint32_t Count() const { return uint32_t(names_.size()); }
    bool Contains(const std::string& name) const { return names_.count(name) != 0; }
    // false when the name was already there.
    bool Insert(const std::string& name) { return names_.insert(name).second; }
    // false when the name was not there.
    bool Erase(const std::string& name) { return names_.erase(name) != 0; }
    void Clear() { names_.clear(); }
    // The destination's names become the source's; nothing when both are the same set.
    void CopyFrom(const CObjectNameSet& source);
    const CNames& Names() const { return names_; }

private:
    CNames names_;
};

// Writes the set as the context's entry (its store and reference name where): 0, 9 when the
// block cannot be made, else the store's error.
[[nodiscard]] int32_t WriteObjectNameSet(const CObjectNameSet& set, STimelineResWriter& context);
// Adds the names of the context's entry to the set: 0; the store's error; 2 for another
// version, a block whose size is not the one its header gives, or names that do not fit the
// block. On an error the set is unchanged.
[[nodiscard]] int32_t ReadObjectNameSet(STimelineResWriter& context, CObjectNameSet& set);

std::ostream& operator<<(std::ostream& os, const CObjectNameSet& set);
