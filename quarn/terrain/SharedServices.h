#pragma once
// Small services shared by the terrain code and its neighbours: a reference-counted text, a
// scope guard that deletes an owned object, clearing a 44-byte record head, a one-dimensional
// signed noise, deleting a file named by its file record and remembering a valid object.

#include <cstdarg>
#include <cstdint>

struct FSSpec;

// A shared text: holders keep a pointer to one and share it through its count. The text
// buffer holds size bytes, terminator included; a second buffer of twice the size comes with
// it for the clients that need room to build a converted form. An empty string has no buffers,
// size 0 and count 1.
class CSharedString {
public:
    // Size below 1 becomes 1; text "". Without memory the buffers stay null and size 0.
    explicit CSharedString(int32_t size);
    CSharedString();
    // The empty form for an empty source, else an own copy of its bytes; count 1.
    CSharedString(const CSharedString& source);
    CSharedString& operator=(const CSharedString&) = delete;
    ~CSharedString();

    CSharedString* AddReference()
    {
        ++count_;
        return this;
    }
    // Frees the string with its last reference.
    void Release();

    const char* Text() const { return text_ ? text_ : ""; }
    char* TextBuffer() { return text_; }
    char* SecondBuffer() const { return second_; }
    int32_t Count() const { return count_; }
    int32_t Size() const { return size_; }

private:
    bool Allocate_(int32_t size);

    char* text_ = nullptr;
    char* second_ = nullptr;
    int32_t count_ = 1;
    int32_t size_ = 0;
};

// The holder takes the source holder's string (nothing when they hold the same one).
CSharedString*& AssignSharedString(CSharedString*& holder, CSharedString* source);
// Assigns each source holder of [first, last) to the next destination holder; answers the
// destination holder after the last one written.
CSharedString** AssignSharedStrings(CSharedString** destination, CSharedString* const* first,
                                    CSharedString* const* last);
// A null text: a new empty string (the holder null when memory fails); the held string's own
// text: nothing; else a new string with a copy of the text.
CSharedString*& AssignSharedText(const char* text, CSharedString*& holder);
// Formats into a bounded buffer (a longer result is cut) and assigns that text; nothing for a
// null format.
void FormatSharedString(CSharedString*& holder, const char* format, ...);

// Deletes the guarded object when the guard ends while armed, and nulls the pointer.
template <class T>
class CScopedDelete {
public:
    explicit CScopedDelete(T*& guarded, bool armed = true) : armed_(armed), guarded_(&guarded) {}
    ~CScopedDelete()
    {
        if (armed_ && *guarded_) {
            delete *guarded_;
            *guarded_ = nullptr;
        }
    }
    CScopedDelete(const CScopedDelete&) = delete;
    CScopedDelete& operator=(const CScopedDelete&) = delete;
    void Disarm() { armed_ = false; }
    void Arm() { armed_ = true; }

private:
    bool armed_;
    T** guarded_;
};

// Sets 44 bytes to 0.
void* ZeroFill44Bytes(void* record);
// 2 noise(x) - 1 of the point's x alone.
float SignedNoise1D(const float point[3]);
// 0, or -36 when the file cannot be deleted.
int32_t DeleteFileSpec(const FSSpec& spec);

// The remembered pointer takes object when it is not null and valid.
template <class T>
void RememberValidObject(T* object, T*& remembered)
{
    if (object && object->IsValid())
        remembered = object;
}
