/*
 * Keeps texts that several holders share through a count, next to a few small helpers. A new
 * string starts with count 1, which belongs to the holder it is put in. Changing a holder's text
 * builds a new string instead of editing the shared one, so other holders keep theirs; formatting
 * goes the same way through a stack buffer.
 */
#include "quarn/terrain/SharedServices.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"

namespace {

constexpr int32_t kSharedStringFormatBuffer = 1024;
constexpr int32_t kDeleteFileFailed = -36;

} // namespace

CSharedString::CSharedString(int32_t size)
{
    if (Allocate_(size < 1 ? 1 : size))
        text_[0] = 0;
}

CSharedString::CSharedString() = default;

CSharedString::CSharedString(const CSharedString& source)
{
    if (source.size_ == 0 || !source.text_)
        return;
    if (Allocate_(source.size_))
        std::memcpy(text_, source.text_, size_t(size_));
}

CSharedString::~CSharedString()
{
    delete[] text_;
    delete[] second_;
}

// Both buffers are obtained or neither, and size_ is set only on success, so size 0 tells callers
// of a failure. It overwrites the pointers without freeing them and so suits only an object that
// has no buffers yet.
bool CSharedString::Allocate_(int32_t size)
{
    text_ = new (std::nothrow) char[size_t(size)];
    second_ = new (std::nothrow) char[size_t(size) * 2];
    if (!text_ || !second_) {
        delete[] text_;
        delete[] second_;
        text_ = second_ = nullptr;
        return false;
    }
    size_ = size;
    return true;
}

void CSharedString::Release()
{
    if (--count_ <= 0)
        delete this;
}

CSharedString*& AssignSharedString(CSharedString*& holder, CSharedString* source)
{
    // Without this test, releasing a string whose only reference is this holder would delete it
    // before the new reference is taken.
    if (holder == source)
        return holder;
    if (holder)
        holder->Release();
    holder = source ? source->AddReference() : nullptr;
    return holder;
}

CSharedString** AssignSharedStrings(CSharedString** destination, CSharedString* const* first,
                                    CSharedString* const* last)
{
    for (; first != last; ++first, ++destination)
        AssignSharedString(*destination, *first);
    return destination;
}

CSharedString*& AssignSharedText(const char* text, CSharedString*& holder)
{
    if (!text) {
        if (holder)
            holder->Release();
        holder = new (std::nothrow) CSharedString();
        return holder;
    }
    // This compares addresses, not contents; equal text at another address still makes a new
    // string.
    if (holder && holder->Size() > 0 && text == holder->Text())
        return holder;
    // The copy is finished before the old string is released, because text may point into the
    // middle of it. The length counts the terminator: "abc" needs 4.
    const size_t n = std::strlen(text) + 1;
    CSharedString* fresh = n <= size_t(INT32_MAX) ? new (std::nothrow) CSharedString(int32_t(n)) : nullptr;
    if (fresh && fresh->Size() == int32_t(n))
        std::memcpy(fresh->TextBuffer(), text, n);
    else if (fresh) {
        fresh->Release();
        fresh = nullptr;
    }
    if (holder)
        holder->Release();
    holder = fresh;
    return holder;
}

void FormatSharedString(CSharedString*& holder, const char* format, ...)
{
    if (!format)
        return;
    char buffer[kSharedStringFormatBuffer];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // After a formatting error the buffer's content cannot be relied on, so the holder gets an
    // empty text.
    if (written < 0)
        buffer[0] = 0;
    AssignSharedText(buffer, holder);
}

void* ZeroFill44Bytes(void* record)
{
    std::memset(record, 0, 44);
    return record;
}

float SignedNoise1D(const float point[3])
{
    return float(2.0 * CRandom::noise_(double(point[0])) - 1.0);
}

int32_t DeleteFileSpec(const FSSpec& spec)
{
    CFile file{CFileSp(spec)};
    return file.Delete() == kNoErr ? kNoErr : kDeleteFileFailed;
}
