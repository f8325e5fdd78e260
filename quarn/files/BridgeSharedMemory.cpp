/*
 * Provides a bounds-checked little-endian cursor over a view, a copy-on-write text with its wire
 * form, and a named shared segment that programs open by key. An overrun in the cursor is sticky,
 * so a reader can run through several fields and test once at the end. Edits to a BridgeString go
 * through MakeOwn, which first gives the handle a body of its own with enough room. A segment is
 * made by Create, mapped and counted by Attach, uncounted by Detach and closed by Free. The lock
 * nests through a depth kept in the object, so Free can hold it while AttachCount calls Attach and
 * Detach, which take it again.
 */
#include "quarn/files/BridgeSharedMemory.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

// ---- Cursor -------------------------------------------------------------------------------------

bool CBridgeCursor::Fits(uint64_t count)
{
    // The sum is made in 64 bits because a 32-bit one could wrap: position 0xFFFFFFF0 plus 0x20
    // would come out as 0x10 and seem to fit. Once overrun_ is set even a count of 0 is refused,
    // so nothing is moved after the first failure.
    if (!overrun_ && base_ && uint64_t(position_) + count <= size_)
        return true;
    overrun_ = true;
    return false;
}

bool CBridgeCursor::ReadBytes(uint8_t* out, uint32_t count)
{
    if (!Fits(count)) {
        // Zeroing the output is what lets ReadInt32, and the float and double reads built on it,
        // return 0 after an overrun instead of uninitialized stack bytes.
        if (out && count)
            std::memset(out, 0, count);
        return false;
    }
    if (count)
        std::memcpy(out, base_ + position_, count);
    position_ += count;
    return true;
}

int32_t CBridgeCursor::ReadInt32()
{
    uint8_t b[4];
    ReadBytes(b, 4);
    return BridgeLoadInt32(b);
}

// The bits are taken over with memcpy, since reading an integer through a float pointer would
// break the aliasing rules. Going through ReadInt32 keeps the byte order fixed whatever the host
// uses.
float CBridgeCursor::ReadFloat()
{
    const uint32_t w = uint32_t(ReadInt32());
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

double CBridgeCursor::ReadDouble()
{
    // The low word comes first on the wire, and separate statements fix the order of the two
    // reads. 1.0 arrives as the words 0 and 0x3FF00000. The cast to uint32_t stops a negative low
    // word from sign-extending over the high half.
    const uint64_t lo = uint32_t(ReadInt32());
    const uint64_t hi = uint32_t(ReadInt32());
    const uint64_t w = lo | hi << 32;
    double d;
    std::memcpy(&d, &w, 8);
    return d;
}

void CBridgeCursor::WriteBytes(const uint8_t* bytes, uint32_t count)
{
    // A write that does not fit is dropped whole and the position stays put; the caller learns of
    // it from Overrun.
    if (!Fits(count))
        return;
    if (count)
        std::memcpy(base_ + position_, bytes, count);
    position_ += count;
}

void CBridgeCursor::WriteInt32(int32_t value)
{
    uint8_t b[4];
    BridgeStoreInt32(b, value);
    WriteBytes(b, 4);
}

void CBridgeCursor::WriteFloat(float value)
{
    uint32_t w;
    std::memcpy(&w, &value, 4);
    WriteInt32(int32_t(w));
}

void CBridgeCursor::WriteDouble(double value)
{
    uint64_t w;
    std::memcpy(&w, &value, 8);
    WriteInt32(int32_t(uint32_t(w)));
    WriteInt32(int32_t(uint32_t(w >> 32)));
}

// ---- BridgeString -------------------------------------------------------------------------------

BridgeString::SBody* BridgeString::NewBody(const char* text, int32_t length, int32_t capacity)
{
    // A null text leaves the body with a null pointer and capacity 0. That is how HasText tells a
    // string without text from an empty one, although Text gives "" for both.
    auto* body = new SBody;
    if (!text)
        return body;
    // The capacity counts the terminator, so it is raised to at least length + 1 whatever was
    // asked.
    body->capacity = std::max<int32_t>(capacity, length + 1);
    body->text = new char[size_t(body->capacity)];
    if (length)
        std::memcpy(body->text, text, size_t(length));
    body->text[length] = 0;
    return body;
}

// Gives up one reference and frees the body with the last one. The count is a plain integer, so
// handles that share a body must not be copied or destroyed on different threads at the same time.
void BridgeString::Drop(SBody* body)
{
    if (--body->references > 0)
        return;
    delete[] body->text;
    delete[] body->wide;
    delete body;
}

BridgeString::BridgeString(const char* text)
    : body_(NewBody(text, text ? int32_t(std::strlen(text)) : 0, text ? int32_t(std::strlen(text)) + 1 : 0))
{
}

BridgeString::BridgeString(const BridgeString& other) : body_(other.body_)
{
    ++body_->references;
}

BridgeString& BridgeString::operator=(const BridgeString& other)
{
    // Covers self-assignment as well as two handles already on one body; the count is right as it
    // stands.
    if (body_ == other.body_)
        return *this;
    ++other.body_->references;
    Drop(body_);
    body_ = other.body_;
    return *this;
}

BridgeString::~BridgeString()
{
    Drop(body_);
}

// Measured up to the first zero at each call; no length is stored. Code that writes into the body
// must therefore keep it terminated.
int32_t BridgeString::Length() const
{
    return body_->text ? int32_t(std::strlen(body_->text)) : 0;
}

// Must run before any write to body_->text. It returns at once when the body is unshared, has text
// and is large enough; otherwise it copies. A sole body of capacity 4 asked for 6 gets 6, while a
// shared body of capacity 10 asked for 4 is copied with 10. Afterwards body_->text is not null,
// even for a string that had no text. Pointers taken from Text or Widen earlier may be dangling.
void BridgeString::MakeOwn(int32_t capacity)
{
    capacity = std::max<int32_t>(capacity, 1);
    if (body_->references == 1 && body_->text && body_->capacity >= capacity)
        return;
    const int32_t length = Length();
    // A shared body is copied with its capacity; growing takes exactly what is asked.
    int32_t room = std::max(capacity, length + 1);
    if (body_->references > 1)
        room = std::max(room, body_->capacity);
    auto* fresh = new SBody;
    fresh->capacity = room;
    fresh->text = new char[size_t(room)];
    // Text() still reads the old body here, so Drop has to wait until the copy is done.
    if (length)
        std::memcpy(fresh->text, Text(), size_t(length));
    fresh->text[length] = 0;
    Drop(body_);
    body_ = fresh;
}

// The callers pass text held in a separate std::string, because MakeOwn may free the body that a
// pointer into this string would refer to.
void BridgeString::SetText(const char* text, int32_t length)
{
    MakeOwn(length + 1);
    std::memmove(body_->text, text, size_t(length));
    body_->text[length] = 0;
}

BridgeString& BridgeString::Append(const char* text)
{
    if (!text || !*text)
        return *this;
    const int32_t length = Length(), more = int32_t(std::strlen(text));
    const std::string copy(text, size_t(more));  // text may lie in this string's body
    MakeOwn(length + more + 1);
    std::memcpy(body_->text + length, copy.data(), size_t(more));
    body_->text[length + more] = 0;
    return *this;
}

BridgeString& BridgeString::Append(const BridgeString& other)
{
    return other.IsEmpty() ? *this : Append(std::string(other.Text()).c_str());
}

BridgeString& BridgeString::Append(char c)
{
    // The length is taken before MakeOwn and marks where the old terminator stood. Appending a
    // zero character leaves Length as it was.
    const int32_t length = Length();
    MakeOwn(length + 2);
    body_->text[length] = c;
    body_->text[length + 1] = 0;
    return *this;
}

int32_t BridgeString::Insert(int32_t position, const char* text)
{
    const int32_t length = Length();
    if (!text || !*text)
        return length;
    // Out-of-range positions are clamped rather than refused: a negative one inserts at the front,
    // one at or past the end appends.
    if (position < 0)
        position = 0;
    if (position >= length) {
        Append(text);
        return Length();
    }
    const std::string copy(text);
    const int32_t more = int32_t(copy.size());
    MakeOwn(length + more + 1);
    // The tail moves with its terminator, hence the + 1. Inserting "XY" at 1 in "abcd" moves the 4
    // bytes of "bcd" and its zero from offset 1 to 3, giving "aXYbcd" and a result of 6. The
    // ranges overlap, so memmove is required.
    std::memmove(body_->text + position + more, body_->text + position, size_t(length - position + 1));
    std::memcpy(body_->text + position, copy.data(), size_t(more));
    return length + more;
}

int32_t BridgeString::Insert(int32_t position, const BridgeString& other)
{
    return Insert(position, std::string(other.Text()).c_str());
}

int32_t BridgeString::Insert(int32_t position, char c)
{
    const char text[2] = {c, 0};
    // A zero character would make an empty text, so nothing is inserted and the present length is
    // returned.
    if (!c)
        return Length();
    return Insert(position, text);
}

int32_t BridgeString::Find(const char* pattern) const
{
    if (IsEmpty() || !pattern || !*pattern)
        return -1;
    const char* at = std::strstr(Text(), pattern);
    return at ? int32_t(at - Text()) : -1;
}

int32_t BridgeString::FindChar(char c) const
{
    if (IsEmpty())
        return -1;
    const char* at = std::strchr(Text(), c);
    // strchr also matches the terminator when c is 0; testing *at turns that match into -1.
    return at && *at ? int32_t(at - Text()) : -1;
}

int32_t BridgeString::FindLastChar(char c) const
{
    if (IsEmpty())
        return -1;
    const char* at = std::strrchr(Text(), c);
    return at && *at ? int32_t(at - Text()) : -1;
}

int32_t BridgeString::ReplaceAll(const char* pattern, const char* replacement)
{
    if (IsEmpty() || !pattern || !*pattern)
        return 0;
    if (!replacement)
        replacement = "";
    // Equal pattern and replacement give 0 even when the pattern occurs, unlike ReplaceChar, which
    // still returns the number of matches.
    if (std::strcmp(pattern, replacement) == 0)
        return 0;
    std::string out;
    const std::string source(Text());
    const size_t n = std::strlen(pattern);
    int32_t count = 0;
    // The search runs over the source and resumes behind each match, so replaced text is not
    // searched again. Replacing "aa" by "a" in "aaa" matches once at 0, continues from 2 and gives
    // "aa" with a count of 1. This also ends when the replacement contains the pattern.
    size_t from = 0;
    for (size_t at; (at = source.find(pattern, from)) != std::string::npos; from = at + n, ++count)
        out.append(source, from, at - from).append(replacement);
    if (!count)
        return 0;
    out.append(source, from, std::string::npos);
    SetText(out.c_str(), int32_t(out.size()));
    return count;
}

int32_t BridgeString::ReplaceChar(char from, char to)
{
    if (IsEmpty() || !from)
        return 0;
    // Matches are counted before anything is changed, so a string without any keeps sharing its
    // body.
    int32_t count = 0;
    for (const char* p = Text(); *p; ++p)
        count += *p == from;
    if (!count || from == to)
        return count;
    MakeOwn(Length() + 1);
    for (char* p = body_->text; *p; ++p)
        if (*p == from)
            *p = to;
    return count;
}

void BridgeString::TrimLeft()
{
    const char* p = Text();
    // isspace is undefined for negative values other than EOF, so bytes above 127 are cast to
    // unsigned char first.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p != Text()) {
        const std::string rest(p);
        SetText(rest.c_str(), int32_t(rest.size()));
    }
}

void BridgeString::TrimRight()
{
    int32_t length = Length();
    const char* t = Text();
    while (length > 0 && std::isspace(static_cast<unsigned char>(t[length - 1])))
        --length;
    if (length != Length()) {
        const std::string kept(t, size_t(length));
        SetText(kept.c_str(), length);
    }
}

void BridgeString::ToLower()
{
    if (IsEmpty())
        return;
    MakeOwn(Length() + 1);
    // Case is mapped byte by byte under the current C locale; multi-byte characters are not
    // treated as units.
    for (char* p = body_->text; *p; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

void BridgeString::ToUpper()
{
    if (IsEmpty())
        return;
    MakeOwn(Length() + 1);
    for (char* p = body_->text; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
}

BridgeString BridgeString::Mid(int32_t position, int32_t count) const
{
    const int32_t length = Length();
    // Both arguments are clamped, so any values are accepted: Mid(4, 10) of "abcdef" becomes
    // position 4, count 2 and gives "ef". A request for the whole text returns a handle on the
    // same body instead of a copy.
    position = std::clamp(position, 0, length);
    count = std::clamp(count, 0, length - position);
    if (position == 0 && count == length)
        return *this;
    const std::string part(Text() + position, size_t(count));
    return BridgeString(part.c_str());
}

BridgeString BridgeString::Left(int32_t count) const
{
    return Mid(0, count);
}

BridgeString BridgeString::Right(int32_t count) const
{
    const int32_t length = Length();
    count = std::clamp(count, 0, length);
    return Mid(length - count, count);
}

int32_t BridgeString::Compare(const char* text) const
{
    const bool mineEmpty = IsEmpty(), otherEmpty = !text || !*text;
    if (mineEmpty && otherEmpty)
        return 0;
    // An empty side gives 1 in either order, so the result serves as an equality test but not as a
    // sort order.
    if (mineEmpty || otherEmpty)
        return 1;
    const int r = std::strcmp(Text(), text);  // compares as unsigned char
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

const uint16_t* BridgeString::Widen()
{
    // Gives the handle its own body with text, even if it had none, so the wide buffer is not
    // shared with other handles. The returned pointer belongs to that body: it ends at the next
    // Widen or when the body is dropped.
    MakeOwn(std::max(Length() + 1, body_->capacity));
    delete[] body_->wide;
    body_->wide = new uint16_t[size_t(body_->capacity)]();
    // The loop includes the terminator. The unsigned cast makes byte 0xE9 the unit 0x00E9 rather
    // than 0xFFE9.
    for (int32_t i = 0; i <= Length(); ++i)
        body_->wide[i] = static_cast<unsigned char>(body_->text[i]);
    return body_->wide;
}

uint32_t BridgeString::Write(CBridgeCursor& cursor) const
{
    const int32_t length = Length();
    const uint32_t before = cursor.Position();
    cursor.WriteInt32(length);
    cursor.WriteBytes(reinterpret_cast<const uint8_t*>(Text()), uint32_t(length));
    // Counted from the position, so it shows what was really written: "abc" gives 7, but with 5
    // bytes left the length word goes out, the text does not, and the result is 4.
    return cursor.Position() - before;
}

uint32_t BridgeString::Read(CBridgeCursor& cursor)
{
    const uint32_t before = cursor.Position();
    const int32_t length = cursor.ReadInt32();
    // A length past the view's end is refused whole: nothing is allocated for it.
    if (length < 0 || !cursor.Fits(uint32_t(length))) {
        *this = BridgeString("");
        return cursor.Position() - before;
    }
    std::string text(size_t(length), '\0');
    cursor.ReadBytes(reinterpret_cast<uint8_t*>(text.data()), uint32_t(length));
    // The bytes end at the first zero, as appending them one by one would.
    text.resize(std::strlen(text.c_str()));
    *this = BridgeString(text.c_str());
    // Counts all bytes the length word announced, including any behind the first zero, so the next
    // field is read from the right place. Length 5 with the bytes a, b, 0, c, d gives the text
    // "ab" and a result of 9.
    return cursor.Position() - before;
}

// ---- BridgeSharedMemory -------------------------------------------------------------------------

BridgeSharedMemory::BridgeSharedMemory(const BridgeString& key)
{
    SetKey(key);
    error_ = kUnknown;
}

BridgeSharedMemory::~BridgeSharedMemory()
{
    // Detach comes first so that AttachCount no longer includes this object. The segment is freed
    // when the count is then 0; otherwise just this object's handles are closed.
    Detach();
    if (AttachCount() == 0)
        Free(1);
    CloseMappings_();
    platform::CloseNamedLock(lock_);
}

void BridgeSharedMemory::SetKey(const BridgeString& key)
{
    key_ = key;
    static const char kHex[] = "0123456789abcdef";
    BridgeString native("tvsharedmemory-");
    // Each byte becomes two hex digits, high half first, so the key "Az" gives
    // "tvsharedmemory-417a". Both programs must form the name identically or they will not meet.
    for (const char* p = key.Text(); *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        native.Append(kHex[b >> 4]).Append(kHex[b & 0xF]);
    }
    nativeName_ = native;
    lockName_ = BridgeString(native.Text()).Append("-lock");
    countName_ = BridgeString(native.Text()).Append("-ref");
    CloseMappings_();
    platform::CloseNamedLock(lock_);
    lockDepth_ = 0;
}

bool BridgeSharedMemory::Unview_()
{
    bool ok = true;
    // The unmap call stands before && ok so that the second view is still unmapped when the first
    // one fails. The pointers are cleared either way, so no view is unmapped twice.
    if (data_)
        ok = platform::UnmapSegment(data_, dataViewSize_) && ok;
    if (countView_)
        ok = platform::UnmapSegment(countView_, countViewSize_) && ok;
    data_ = countView_ = nullptr;
    dataViewSize_ = countViewSize_ = 0;
    return ok;
}

void BridgeSharedMemory::CloseMappings_()
{
    Unview_();
    platform::CloseSegment(dataMapping_, nativeName_.Text());
    platform::CloseSegment(countMapping_, countName_.Text());
}

// Lock returns false without setting an error when the segment does not exist; callers use this to
// record one.
void BridgeSharedMemory::LockFailed_()
{
    if (error_ != kNotFound)
        error_ = kLockFailed;
}

bool BridgeSharedMemory::Create(int32_t size)
{
    CloseMappings_();
    if (size <= 0) {
        error_ = kInvalidSize;
        return false;
    }
    if (key_.IsEmpty()) {
        error_ = kInvalidKey;
        return false;
    }
    bool existed = false, countExisted = false;
    dataMapping_ = platform::CreateSegment(nativeName_.Text(), uint32_t(size), existed);
    countMapping_ = platform::CreateSegment(countName_.Text(), kCountBlockSize, countExisted);
    if (dataMapping_.IsOpen() && countMapping_.IsOpen()) {
        uint32_t viewSize = 0;
        // The count block is mapped just long enough to store 0 attachments and the size. Create
        // does not attach: Data stays null until Attach is called.
        if (void* view = platform::MapSegment(countMapping_, true, viewSize)) {
            BridgeStoreInt32(static_cast<uint8_t*>(view), 0);
            BridgeStoreInt32(static_cast<uint8_t*>(view) + 4, size);
            platform::UnmapSegment(view, viewSize);
            size_ = size;
            return true;
        }
    }
    error_ = kUnknown;
    CloseMappings_();
    return false;
}

bool BridgeSharedMemory::Attach(int32_t mode)
{
    if (!Lock()) {
        LockFailed_();
        return false;
    }
    const bool writable = mode == 1;
    if (!dataMapping_.IsOpen() || !countMapping_.IsOpen()) {
        CloseMappings_();
        dataMapping_ = platform::OpenSegment(nativeName_.Text(), writable);
        // The count block is opened writable even for a read-only attachment, because attaching
        // and detaching change the count.
        countMapping_ = platform::OpenSegment(countName_.Text(), true);
        if (!dataMapping_.IsOpen() || !countMapping_.IsOpen()) {
            error_ = kUnknown;
            CloseMappings_();
            Unlock();
            return false;
        }
    }
    Unview_();
    countView_ = platform::MapSegment(countMapping_, true, countViewSize_);
    if (countView_ && countViewSize_ >= kCountBlockSize)
        data_ = platform::MapSegment(dataMapping_, writable, dataViewSize_);
    if (countView_ && data_) {
        // Raised while the lock is held; otherwise two programs could read the same count and one
        // attachment would be lost.
        SetCountWord_(0, CountWord_(0) + 1);
        // A view can be larger than the size asked for, and the stored size is shared data, so the
        // smaller is taken. With 5000 stored and a view of 8192, Size is 5000; with 100000 stored
        // it is 8192.
        size_ = std::min<int32_t>(CountWord_(1), int32_t(dataViewSize_));
        Unlock();
        return true;
    }
    error_ = kUnknown;
    CloseMappings_();
    Unlock();
    return false;
}

bool BridgeSharedMemory::Detach()
{
    if (!data_ || !countView_) {
        error_ = kDoesNotExist;
        return false;
    }
    if (!Lock()) {
        LockFailed_();
        return false;
    }
    // The count lives in the view that Unview_ removes, so it has to be lowered first. The
    // mappings stay open, which lets a later Attach map them again without opening them by name.
    if (CountWord_(0) > 0)
        SetCountWord_(0, CountWord_(0) - 1);
    const bool ok = Unview_();
    if (!ok)
        error_ = kUnknown;
    Unlock();
    return ok;
}

bool BridgeSharedMemory::Lock(uint32_t seconds)
{
    if (!Exists()) {
        Unlock();
        return false;
    }
    // A nested call just deepens the count and ignores the time limit; each successful Lock needs
    // its own Unlock, and the outermost one releases the named lock.
    if (lockDepth_ > 0) {
        ++lockDepth_;
        return true;
    }
    if (!lock_.IsOpen()) {
        lock_ = platform::OpenNamedLock(lockName_.Text());
        if (!lock_.IsOpen()) {
            error_ = kLockFailed;
            return false;
        }
    }
    // The limit is handed on in milliseconds: 0 seconds selects the default of 30, giving 30000.
    const uint32_t limit = (seconds ? seconds : kDefaultLockSeconds) * 1000u;
    if (!platform::TakeNamedLock(lock_, limit)) {
        error_ = kLockFailed;
        return false;
    }
    lockDepth_ = 1;
    return true;
}

void BridgeSharedMemory::Unlock()
{
    if (lockDepth_ > 1) {
        --lockDepth_;
        return;
    }
    if (lock_.IsOpen())
        platform::GiveNamedLock(lock_);
    lockDepth_ = 0;
}

bool BridgeSharedMemory::Exists() const
{
    return platform::SegmentExists(nativeName_.Text());
}

int32_t BridgeSharedMemory::AttachCount()
{
    // With a live view the stored count is returned and includes this object. Without one, the
    // object attaches for a moment and subtracts itself: with two others attached the word reads 3
    // and the result is 2. A failed Attach also gives 0.
    if (countMapping_.IsOpen() && countView_)
        return CountWord_(0);
    if (!Attach(0))
        return 0;
    // Read before Detach, which unmaps the count block.
    const int32_t count = CountWord_(0);
    Detach();
    return count - 1;
}

bool BridgeSharedMemory::Free(int32_t mode)
{
    if (mode == 2) {
        if (!Lock()) {
            LockFailed_();
            return false;
        }
        // The steady clock keeps the time limit unaffected by changes to the system time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFreeWaitMilliseconds);
        while (AttachCount() != 0) {
            // The lock is released between checks because the others need it to detach. When the
            // loop ends at 0 the lock is still held for the steps below. An attached object counts
            // itself, so Detach has to come before Free in mode 2.
            Unlock();
            if (std::chrono::steady_clock::now() >= until) {
                error_ = kLockFailed;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!Lock()) {
                LockFailed_();
                return false;
            }
        }
    } else if (mode != 1) {
        if (!Lock()) {
            LockFailed_();
            return false;
        }
    }
    if (!Unview_()) {
        error_ = kUnknown;
        Unlock();
        return false;
    }
    // The lock is released while its handle is still open; closing comes afterwards.
    Unlock();
    platform::CloseNamedLock(lock_);
    lockDepth_ = 0;
    CloseMappings_();
    // The lock has no use once its segment is gone.
    if (!Exists())
        platform::RemoveNamedLock(lockName_.Text());
    return true;
}

// Successful calls do not reset error_, so the text has meaning only right after a call that
// failed.
BridgeString BridgeSharedMemory::ErrorText() const
{
    switch (error_) {
    case kInvalidSize: return "The requested size was invalid.";
    case kInvalidKey: return "An issue occurred with the unique identifier key.";
    case kAlreadyExists: return "A shared memory segment of that identifier already exists.";
    case kOutOfMemory: return "The operation could not be completed because the system ran out of memory.";
    case kNotFound: return "No file or semafore found";
    case kOutOfResources: return "The operation could not be completed because the system ran out of resources.";
    case kDoesNotExist: return "A shared memory segment of that identifier does not exist.";
    case kPermissionDenied: return "Insufficient access rights to attach to the shared memory segment.";
    case kLockFailed: return "Unable to lock shared memory segment.";
    default: return "An unknown error occurred.";
    }
}
