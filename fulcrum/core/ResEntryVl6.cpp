/*
 * Fills one entry-table record and converts it between its form in memory and the 68 big-endian
 * bytes of the file. Put and Get use the same offsets, so a change to one needs the same change in
 * the other, while Flip_ only reverses the words in place. SetName zero-fills the name field
 * before it copies, so that equal names are stored as equal bytes.
 */
#include "fulcrum/core/ResEntryVl6.h"

#include "fulcrum/core/ByteFlip.h"

#include <cstring>
#include <ostream>

CResEntryVl6::CResEntryVl6() : CResEntryVl6(0, nullptr, 0, 0) {}

CResEntryVl6::CResEntryVl6(int32_t identity, const char* name, uint32_t dataEntry, uint32_t persEntry)
    : identity_(identity), dataEntry_(dataEntry), persEntry_(persEntry), user_{0, 0, 0, 0}, mainIndex_(0), offset_(0)
{
    std::memset(name_, 0, sizeof name_);
    SetName(name);
}

void CResEntryVl6::SetName(const char* name)
{
    // The length stops at 31, so the zero fill below always leaves a terminator; a null name gives
    // an empty field.
    const size_t n = name ? strnlen(name, kNameSize - 1) : 0;
    std::memset(name_, 0, sizeof name_);
    if (n)
        std::memcpy(name_, name, n);
}

void CResEntryVl6::Flip_()
{
    ByteFlip_X(identity_);
    ByteFlip_X(dataEntry_);
    ByteFlip_X(persEntry_);
    for (int32_t& word : user_)
        ByteFlip_X(word);
    ByteFlip_X(mainIndex_);
    ByteFlip_X(offset_);
}

void CResEntryVl6::Put(uint8_t* out) const
{
    PutBig32(out + 0, uint32_t(identity_));
    PutBig32(out + 4, dataEntry_);
    PutBig32(out + 8, persEntry_);
    std::memcpy(out + 12, name_, kNameSize);
    // The four words go to 44, 48, 52 and 56, right behind the name in bytes 12 to 43.
    for (int k = 0; k < 4; ++k)
        PutBig32(out + 44 + 4 * k, uint32_t(user_[k]));
    PutBig32(out + 60, uint32_t(mainIndex_));
    PutBig32(out + 64, uint32_t(offset_));
}

CResEntryVl6 CResEntryVl6::Get(const uint8_t* in)
{
    CResEntryVl6 entry;
    entry.identity_ = int32_t(GetBig32(in + 0));
    entry.dataEntry_ = GetBig32(in + 4);
    entry.persEntry_ = GetBig32(in + 8);
    std::memcpy(entry.name_, in + 12, kNameSize);
    entry.name_[kNameSize - 1] = '\0';
    for (int k = 0; k < 4; ++k)
        entry.user_[k] = int32_t(GetBig32(in + 44 + 4 * k));
    entry.mainIndex_ = int32_t(GetBig32(in + 60));
    entry.offset_ = int32_t(GetBig32(in + 64));
    return entry;
}

std::ostream& operator<<(std::ostream& out, const CResEntryVl6& e)
{
    // The persistency number is printed signed, so that 0xFFFFFFFF reads as -1.
    return out << "{id " << e.Identity() << " \"" << e.Name() << "\" data " << e.DataEntry() << " pers "
               << int32_t(e.PersEntry()) << " size " << e.User0() << " at " << e.User1() << " len " << e.User2()
               << " main " << e.GetMainIndex() << " off " << e.GetOffset() << "}";
}
