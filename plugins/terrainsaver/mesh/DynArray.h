// The library's growable arrays: plain records {items, count, capacity}. The capacity carries the
// ownership: capacity 0 with items set is a view of memory the array does not own, which is never
// freed and never grown in place (growing it first copies it into private storage). Growth is to
// the larger of twice the capacity and the count needed.
#pragma once

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/Memory.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace yqk {

template <class T>
struct DynArray {
    static_assert(std::is_trivially_copyable_v<T>, "growable arrays hold plain values");

    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    DynArray() = default;
    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;
    ~DynArray() { Release(); }

    bool IsView() const { return capacity == 0 && items != nullptr; }
    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    // Makes room for `more` elements after the current count.
    void Grow(int32_t more)
    {
        if (more < 0 || count > INT32_MAX - more)
            throw MemErrorX("unknown", "realloc failed", INT32_MAX);
        const int32_t needed = count + more;
        if (needed <= capacity)
            return;
        const int32_t doubled = capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2;
        SetCapacity(doubled > needed ? doubled : needed);
    }

    // Reallocates to exactly `n` elements (count clipped to it); a view gets private storage.
    void SetCapacity(int32_t n)
    {
        if (n == capacity)
            return;
        if (IsView()) {
            T* own = static_cast<T*>(AllocElements(n, sizeof(T)));
            const int32_t kept = count < n ? count : n;
            if (kept > 0)
                memcpy(static_cast<void*>(own), items, size_t(kept) * sizeof(T));
            items = own;
        } else {
            if constexpr (sizeof(T) == 12)
                items = static_cast<T*>(ReallocPoints(items, count, n));
            else
                items = static_cast<T*>(ReallocElements(items, n, sizeof(T)));
        }
        capacity = n;
        if (count > n)
            count = n;
    }

    void Append(const T& value)
    {
        Grow(1);
        items[count++] = value;
    }

    // Appends n elements copied from values.
    void Append(const T* values, int32_t n)
    {
        Grow(n);
        if (n > 0)
            memcpy(static_cast<void*>(items + count), values, size_t(n) * sizeof(T));
        count += n;
    }

    // Sets the count to n, growing first; new elements are zeroed.
    void Resize(int32_t n)
    {
        if (n > count) {
            Grow(n - count);
            memset(static_cast<void*>(items + count), 0, size_t(n - count) * sizeof(T));
        }
        count = n < 0 ? 0 : n;
    }

    void InsertAt(int32_t i, const T& value)
    {
        Grow(1);
        memmove(static_cast<void*>(items + i + 1), items + i, size_t(count - i) * sizeof(T));
        items[i] = value;
        ++count;
    }

    void RemoveAt(int32_t i)
    {
        memmove(static_cast<void*>(items + i), items + i + 1, size_t(count - i - 1) * sizeof(T));
        --count;
    }

    // Copies other's elements. A view or an empty array gets private storage of exactly other's
    // count (the viewed memory is left as it is); a smaller private one grows by the append rule.
    void Assign(const DynArray& other)
    {
        if (&other == this)
            return;
        if (capacity == 0) {
            // Nothing to copy leaves an empty array (a zero-byte block would pass for a view).
            T* own = other.count > 0 ? static_cast<T*>(AllocElements(other.count, sizeof(T))) : nullptr;
            items = own;
            capacity = other.count;
            count = 0;
        } else if (capacity < other.count) {
            const int32_t doubled = capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2;
            SetCapacity(doubled > other.count ? doubled : other.count);
        }
        if (other.count > 0)
            memcpy(static_cast<void*>(items), other.items, size_t(other.count) * sizeof(T));
        count = other.count;
    }

    // Makes the array a view of caller memory of n elements.
    void AdoptView(T* memory, int32_t n)
    {
        Release();
        items = memory;
        count = n;
        capacity = 0;
    }

    void Release()
    {
        if (!IsView())
            free(items);
        items = nullptr;
        count = capacity = 0;
    }
};

// A character array: the layout of a growable array with a length in place of the count. Texts
// are stored with their terminating zero, which the length includes.
struct CharArray {
    char* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;

    CharArray() = default;
    CharArray(const CharArray&) = delete;
    CharArray& operator=(const CharArray&) = delete;
    ~CharArray() { Release(); }

    bool IsView() const { return capacity == 0 && data != nullptr; }
    const char* Text() const { return data ? data : ""; }

    // With copy, the text goes into private storage (a view first gets storage of exactly the
    // text's length); without, private storage is freed and the caller's text is kept as a view.
    void Assign(const char* text, bool copy = true);
    void Release();
};

// An ascending set of pointers to records whose first 32-bit integer is the key. An equal key goes
// before the existing one; the same pointer is never stored twice.
template <class T>
struct SortedPtrSet {
    DynArray<T*> items;

    static int32_t KeyOf(const T* record)
    {
        int32_t key;
        memcpy(&key, record, sizeof key);
        return key;
    }

    int32_t Count() const { return items.count; }
    T* operator[](int32_t i) const { return items.items[i]; }

    void Insert(T* record)
    {
        if (items.count == 0) {
            items.Append(record);
            return;
        }
        const int32_t lo = Search_(KeyOf(record));
        if (Find_(lo, record) >= 0)
            return;
        items.InsertAt(KeyOf(items[lo]) < KeyOf(record) ? lo + 1 : lo, record);
    }

    void Remove(T* record)
    {
        if (items.count == 0)
            return;
        const int32_t at = Find_(Search_(KeyOf(record)), record);
        if (at >= 0)
            items.RemoveAt(at);
    }

private:
    // The search lands on the last record of a run of equal keys; the pointer may be anywhere in
    // that run, so the run is looked through (a pointer missed there would be stored twice, or
    // stay in the set after its removal).
    int32_t Find_(int32_t lo, const T* record) const
    {
        const int32_t key = KeyOf(record);
        for (int32_t i = lo; i >= 0 && KeyOf(items[i]) == key; --i)
            if (items[i] == record)
                return i;
        return items[lo] == record ? lo : -1;
    }

    int32_t Search_(int32_t key) const
    {
        int32_t lo = 0;
        int32_t hi = items.count;
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (key >= KeyOf(items[mid]))
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }
};

}  // namespace yqk
