/*
 * Turns the bytes of named resources into control properties. ReadRes fetches a record, wraps its
 * bytes in a stream and hands that to a reader, which pulls the fields out in a fixed order, so
 * the order of the extractions is the resource layout. The extraction operators report no failure;
 * a reader that must know whether a value arrived asks Remaining() first or starts from a default.
 */
#include "fulcrum/appl/XTProperty.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolMem.h"

#include <algorithm>
#include <cstring>
#include <vector>

// ---- The stream ----------------------------------------------------------------------------------------

int32_t CXTPropStream::Create(CSpoolMem& block)
{
    return Create(reinterpret_cast<const uint8_t*>(block.Get()), block.Get() ? block.Size() : 0);
}

int32_t CXTPropStream::Create(const uint8_t* data, uint32_t size)
{
    if (!data || size == 0)
        return 1;
    data_ = data;
    size_ = size;
    position_ = 0;
    flag_ = 0;
    return 0;
}

void CXTPropStream::ByteFlip(uint8_t* bytes, uint32_t length)
{
    if (!bytes || length % 2 != 0)
        return;
    std::reverse(bytes, bytes + length);
}

// The bounds check for all numbers. The position never passes the size, so Remaining() cannot
// wrap. The local buffer holds 4 bytes, so length must be 2 or 4, as the operators pass.
bool CXTPropStream::Take_(void* out, uint32_t length)
{
    if (!data_ || Remaining() < length)
        return false;
    uint8_t bytes[4];
    std::memcpy(bytes, data_ + position_, length);
    // The bytes 00 00 00 64 become 64 00 00 00, which a little-endian machine reads as 100.
    ByteFlip(bytes, length); // big-endian to this machine's order
    std::memcpy(out, bytes, length);
    position_ += length;
    return true;
}

CXTPropStream& CXTPropStream::operator>>(int16_t& value)
{
    Take_(&value, 2);
    return *this;
}

CXTPropStream& CXTPropStream::operator>>(uint16_t& value)
{
    Take_(&value, 2);
    return *this;
}

CXTPropStream& CXTPropStream::operator>>(int32_t& value)
{
    Take_(&value, 4);
    return *this;
}

CXTPropStream& CXTPropStream::operator>>(uint32_t& value)
{
    Take_(&value, 4);
    return *this;
}

CXTPropStream& CXTPropStream::operator>>(float& value)
{
    static_assert(sizeof(float) == 4, "IEEE single");
    Take_(&value, 4);
    return *this;
}

CXTPropStream& CXTPropStream::operator>>(std::string& text)
{
    // At the end of the data the text keeps its old value, so a caller that needs an empty text
    // must pass one in.
    if (!data_ || position_ >= size_)
        return *this;
    const uint8_t* start = data_ + position_;
    const uint8_t* end = data_ + size_;
    const uint8_t* zero = std::find(start, end, uint8_t(0));
    text.assign(reinterpret_cast<const char*>(start), size_t(zero - start));
    // Steps past the terminator but never past the data: "ab", a zero and "c" read from 0 give
    // "ab" and position 3.
    position_ = uint32_t((zero == end ? end : zero + 1) - data_);
    return *this;
}

// ---- Properties ----------------------------------------------------------------------------------------

void CXTPropBase::ID2StrID(uint16_t type, char (&out)[5])
{
    out[0] = out[1] = out[2] = '0';
    out[3] = sm_kcHexValues[type & 0xF];
    out[4] = '\0';
}

int32_t CXTPropBase::ReadRes(CResourceEnv* env, const char* name, uint16_t type, const ReaderT& reader)
{
    if (!env || !name || !reader || !env->IsValid())
        return 16;
    char resType[5];
    ID2StrID(type, resType);
    std::vector<uint8_t> bytes;
    bool notFound = false;
    if (CCanvas::ReadRecord_(*env, resType, 0, name, &CSpoolMem::StorageP, bytes, notFound) != 0)
        return 1; // "unable to subscribe"
    // The stream only points into the local bytes, so a reader must not keep it after returning.
    CXTPropStream stream;
    if (stream.Create(bytes.data(), uint32_t(bytes.size())) != 0)
        return 0; // an empty resource
    return reader(stream);
}

int32_t CXTCtrlProperty::SetupFromRes(CResourceEnv* env, const char* name)
{
    return ReadRes(env, name, 2, [this](CXTPropStream& s) { return CXTCtrlProperty::OnReadRes(s); });
}

int32_t CXTCtrlProperty::OnReadRes(CXTPropStream& stream)
{
    int32_t version = 0;
    // A resource too short for the version leaves 0 here and is ignored like any other version.
    stream >> version;
    if (version != kVersion)
        return 0;
    // Each field keeps its value when the bytes run out before it.
    float left = rect_.left, top = rect_.top, right = rect_.right, bottom = rect_.bottom;
    // The resource stores left before top, while CRect takes top first. With 12 bytes in all, left
    // and top are new and the other fields keep their values.
    stream >> left >> top >> right >> bottom >> ctrlId_;
    rect_ = CRect(top, left, bottom, right);
    return 0;
}

int32_t CXTScrollBarProp::SetupFromRes(CResourceEnv* env, const char* name)
{
    // Stored before reading, and kept even when a read fails, because the scroll bar loads its
    // bitmaps from the property's environment.
    SetResEnv(env);
    if (const int32_t r = CXTCtrlProperty::SetupFromRes(env, name); r != 0)
        return r;
    return ReadRes(env, name, 3, [this](CXTPropStream& s) { return CXTScrollBarProp::OnReadRes(s); });
}

int32_t CXTScrollBarProp::OnReadRes(CXTPropStream& stream)
{
    int32_t version = 0;
    stream >> version;
    if (version != kVersion)
        return 0;
    // Regions follow one another without an index: a 2-byte count, then entries that start with a
    // 2-byte setting. Names stored before the bytes run out stay.
    for (int32_t region = 0; region < kRgnCount; ++region) {
        if (stream.Remaining() < 2)
            return 0;
        uint16_t count = 0;
        stream >> count;
        for (uint16_t i = 0; i < count; ++i) {
            // A list that claims more entries than the bytes hold ends with the bytes.
            if (stream.Remaining() < 2)
                return 0;
            uint16_t setting = 0;
            stream >> setting;
            if (setting < kSettingCount) {
                std::string text;
                stream >> text;
                names_[region][setting] = text;
            }
        }
    }
    return 0;
}

void CXTScrollBarProp::SetBmp(int32_t region, int32_t setting, const char* text)
{
    if (region >= 0 && region < kRgnCount && setting >= 0 && setting < kSettingCount)
        names_[region][setting] = text ? text : "";
}

// The pointer reaches into the stored string and holds until that name changes or the property
// goes; an unset name gives an empty text.
const char* CXTScrollBarProp::GetBmp(int32_t region, int32_t setting) const
{
    if (region < 0 || region >= kRgnCount || setting < 0 || setting >= kSettingCount)
        return nullptr;
    return names_[region][setting].c_str();
}
