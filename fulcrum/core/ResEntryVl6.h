#pragma once
// CResEntryVl6: one 68-byte record of the scene data file's entry table. A record either
// names a resource (its identity, name and the numbers of its data and persistency entries)
// or stands for a part of an entry; in every case User0..User2 describe how the entry stored
// under the record's own position in the table lies in the file.

#include <cstdint>
#include <iosfwd>

class CResEntryVl6 {
public:
    static constexpr uint32_t kSize = 68;
    static constexpr uint32_t kNameSize = 32;

    CResEntryVl6();
    CResEntryVl6(int32_t identity, const char* name, uint32_t dataEntry, uint32_t persEntry);
    CResEntryVl6(const CResEntryVl6& other) = default;
    CResEntryVl6& operator=(const CResEntryVl6& other) = default;

    int32_t Identity() const { return identity_; }
    void SetIdentity(int32_t identity) { identity_ = identity; }
    uint32_t DataEntry() const { return dataEntry_; }
    void SetDataEntry(uint32_t entry) { dataEntry_ = entry; }
    uint32_t PersEntry() const { return persEntry_; }
    void SetPersEntry(uint32_t entry) { persEntry_ = entry; }
    const char* Name() const { return name_; }
    // Keeps at most 31 characters.
    void SetName(const char* name);
    int32_t User0() const { return user_[0]; }
    int32_t User1() const { return user_[1]; }
    int32_t User2() const { return user_[2]; }
    int32_t User3() const { return user_[3]; }
    void SetUser0(int32_t v) { user_[0] = v; }
    void SetUser1(int32_t v) { user_[1] = v; }
    void SetUser2(int32_t v) { user_[2] = v; }
    void SetUser3(int32_t v) { user_[3] = v; }
    int32_t GetMainIndex() const { return mainIndex_; }
    void SetMainIndex(int32_t index) { mainIndex_ = index; }
    int32_t GetOffset() const { return offset_; }
    void SetOffset(int32_t offset) { offset_ = offset; }

    // Reverses the byte order of every word; the name stays as it is.
    void Flip_();

    // The stored form: every word big-endian. Get terminates the name whatever the bytes say.
    void Put(uint8_t* out) const;
    static CResEntryVl6 Get(const uint8_t* in);

private:
    int32_t identity_;          // -1 for records that belong to no resource
    uint32_t dataEntry_;        // entry number of the data
    uint32_t persEntry_;        // entry number of the persistency record; -1 in a part
    char name_[kNameSize];      // NUL-terminated
    int32_t user_[4];           // uncompressed size, stream offset, stream length, 0
    int32_t mainIndex_;         // a part's whole entry; else 0
    int32_t offset_;            // a part's offset in its whole entry; else 0
};

static_assert(sizeof(CResEntryVl6) == CResEntryVl6::kSize, "the record is stored as it lies");

std::ostream& operator<<(std::ostream& out, const CResEntryVl6& entry);
