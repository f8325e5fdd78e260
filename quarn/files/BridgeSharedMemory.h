#pragma once
// The shared memory of the link to the figure-posing program. Both programs open a segment by
// the same key: its bytes, a lock and an 8-byte count block (attachments, then the size, both
// little-endian int32) all carry names made from the key:
//   "tvsharedmemory-" + the key's bytes in lower-case hexadecimal, then "-lock" and "-ref".
// BridgeString is the reference-counted, copy-on-write text the link uses for keys, names and
// paths, and the wire form of a text in its records: int32 length, then the bytes.

#include <cstdint>

#include "platform/SharedSegments.h"

// The little-endian 32-bit words both programs read and write: the mailboxes, the count block
// and every record field.
inline int32_t BridgeLoadInt32(const uint8_t* at)
{
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}
inline void BridgeStoreInt32(uint8_t* at, int32_t value)
{
    const uint32_t w = uint32_t(value);
    at[0] = uint8_t(w);
    at[1] = uint8_t(w >> 8);
    at[2] = uint8_t(w >> 16);
    at[3] = uint8_t(w >> 24);
}

// A cursor over the bytes of a view: every read or write moves it on. A read or write that
// would pass the end does not happen and marks the cursor overrun (reads give zeros).
class CBridgeCursor {
public:
    CBridgeCursor(uint8_t* base, uint32_t size) : base_(base), size_(size) {}
    uint32_t Position() const { return position_; }
    void SetPosition(uint32_t position) { position_ = position; }
    uint32_t Size() const { return size_; }
    bool Overrun() const { return overrun_; }
    // Whether count more bytes fit; marks the cursor overrun when not.
    bool Fits(uint64_t count);

    int32_t ReadInt32();
    float ReadFloat();
    double ReadDouble();
    bool ReadBytes(uint8_t* out, uint32_t count);
    void WriteInt32(int32_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteBytes(const uint8_t* bytes, uint32_t count);

private:
    uint8_t* base_;
    uint32_t size_;
    uint32_t position_ = 0;
    bool overrun_ = false;
};

class BridgeString {
public:
    BridgeString() : BridgeString(nullptr) {}
    BridgeString(const char* text);  // null: a string without text
    BridgeString(const BridgeString& other);
    BridgeString& operator=(const BridgeString& other);
    ~BridgeString();

    const char* Text() const { return body_->text ? body_->text : ""; }
    bool HasText() const { return body_->text != nullptr; }
    int32_t Length() const;
    bool IsEmpty() const { return Length() == 0; }
    // Whether two handles share one body.
    bool SharesBodyWith(const BridgeString& other) const { return body_ == other.body_; }
    int32_t Capacity() const { return body_->capacity; }

    BridgeString& Append(const BridgeString& other);
    BridgeString& Append(const char* text);
    BridgeString& Append(char c);
    // A position past the end appends; the new length.
    int32_t Insert(int32_t position, const BridgeString& other);
    int32_t Insert(int32_t position, const char* text);
    int32_t Insert(int32_t position, char c);

    // Byte offsets, -1 when absent or when the string is empty.
    int32_t Find(const BridgeString& pattern) const { return Find(pattern.Text()); }
    int32_t Find(const char* pattern) const;
    int32_t FindChar(char c) const;
    int32_t FindLastChar(char c) const;
    // Replaces every occurrence; the count.
    int32_t ReplaceAll(const char* pattern, const char* replacement);
    int32_t ReplaceChar(char from, char to);
    void TrimLeft();
    void TrimRight();
    void ToLower();
    void ToUpper();
    BridgeString Left(int32_t count) const;
    BridgeString Right(int32_t count) const;
    BridgeString Mid(int32_t position, int32_t count) const;

    // Byte-wise and unsigned: -1, 0 or 1. Two empty strings are equal; otherwise an empty side
    // gives 1 whichever side it is.
    int32_t Compare(const char* text) const;
    int32_t Compare(const BridgeString& other) const { return Compare(other.HasText() ? other.Text() : nullptr); }
    bool operator==(const BridgeString& other) const { return Compare(other) == 0; }
    bool operator==(const char* text) const { return Compare(text) == 0; }

    // The text widened to 16-bit units, one per byte.
    const uint16_t* Widen();

    // The wire form: int32 length, then the bytes. The bytes moved.
    uint32_t Write(CBridgeCursor& cursor) const;
    uint32_t Read(CBridgeCursor& cursor);

private:
    struct SBody {
        char* text = nullptr;
        uint16_t* wide = nullptr;
        int32_t references = 1;
        int32_t capacity = 0;
    };
    static SBody* NewBody(const char* text, int32_t length, int32_t capacity);
    static void Drop(SBody* body);
    // A body of this handle's own, with room for capacity bytes.
    void MakeOwn(int32_t capacity);
    void SetText(const char* text, int32_t length);

    SBody* body_;
};

class BridgeSharedMemory {
public:
    static constexpr uint32_t kCountBlockSize = 8;
    // The longest a lock is waited for when no time is given: a peer that ended while holding
    // it must not hold the program.
    static constexpr uint32_t kDefaultLockSeconds = 30;
    // How long Free in mode 2 waits for the other attachments to go.
    static constexpr uint32_t kFreeWaitMilliseconds = 30000;

    enum EError : int32_t {
        kInvalidSize = 0,
        kInvalidKey = 1,
        kAlreadyExists = 2,
        kOutOfMemory = 3,
        kNotFound = 4,
        kOutOfResources = 5,
        kDoesNotExist = 6,
        kPermissionDenied = 7,
        kLockFailed = 8,
        kUnknown = 9,
    };

    explicit BridgeSharedMemory(const BridgeString& key);
    ~BridgeSharedMemory();
    BridgeSharedMemory(const BridgeSharedMemory&) = delete;
    BridgeSharedMemory& operator=(const BridgeSharedMemory&) = delete;

    void SetKey(const BridgeString& key);
    const BridgeString& Key() const { return key_; }
    const BridgeString& NativeName() const { return nativeName_; }
    const BridgeString& LockName() const { return lockName_; }
    const BridgeString& CountName() const { return countName_; }

    bool Create(int32_t size);
    // Mode 1 read-write, any other read-only.
    bool Attach(int32_t mode);
    bool Detach();
    // seconds 0: the default bound.
    bool Lock(uint32_t seconds = 0);
    void Unlock();
    bool Exists() const;
    bool IsAttached() const { return Exists() && data_ != nullptr; }
    int32_t AttachCount();
    // Mode 1 without the lock, mode 2 after waiting for the other attachments to go, any other
    // under the lock.
    bool Free(int32_t mode);
    uint8_t* Data() const { return static_cast<uint8_t*>(data_); }
    int32_t Size() const { return size_; }
    int32_t Error() const { return error_; }
    BridgeString ErrorText() const;
    int32_t LockDepth() const { return lockDepth_; }

private:
    void CloseMappings_();
    bool Unview_();
    // Word 0 of the count block: the attachments; word 1: the size.
    int32_t CountWord_(uint32_t index) const { return BridgeLoadInt32(static_cast<uint8_t*>(countView_) + 4 * index); }
    void SetCountWord_(uint32_t index, int32_t value) const
    {
        BridgeStoreInt32(static_cast<uint8_t*>(countView_) + 4 * index, value);
    }
    void LockFailed_();

    BridgeString key_;
    BridgeString nativeName_;
    BridgeString lockName_;
    BridgeString countName_;
    platform::SegmentHandle dataMapping_;
    platform::SegmentHandle countMapping_;
    platform::LockHandle lock_;
    void* data_ = nullptr;
    uint32_t dataViewSize_ = 0;
    void* countView_ = nullptr;
    uint32_t countViewSize_ = 0;
    int32_t lockDepth_ = 0;
    int32_t size_ = 0;
    int32_t error_ = kUnknown;
};
