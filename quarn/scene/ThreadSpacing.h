#pragma once
// Per-thread entries that rays write, kept apart: each render thread's entry lies on lines no
// other thread's entry touches, with a whole 128-byte pair of lines free between two entries,
// so that neither a shared line nor the neighbour line a processor fetches with a line (the
// other half of its pair) moves between threads. Spaced by padding, not alignment, where the
// entries live in records whose allocator gives 16-byte alignment only; small global tables
// take a page a thread instead.

#include <cstddef>

// Free bytes after each entry: two entries are then at least this far apart whatever their
// holder's alignment, which leaves a whole aligned 128-byte pair between them.
constexpr std::size_t kThreadEntryGap = 256;
constexpr std::size_t kThreadPageBytes = 4096;

// One thread's entry and the free bytes after it.
template <class T>
struct SSpacedEntry {
    T value{};
    unsigned char separation[kThreadEntryGap];
};

// One value per render thread, spaced as above.
template <class T, std::size_t N>
class CSpacedThreadArray {
public:
    T& operator[](std::size_t i) { return slots_[i].value; }
    const T& operator[](std::size_t i) const { return slots_[i].value; }

private:
    SSpacedEntry<T> slots_[N];
};

// One value per render thread, each on a page of its own: for small global tables, where a page
// a thread costs little.
template <class T, std::size_t N>
class CPagedThreadArray {
public:
    T& operator[](std::size_t i) { return pages_[i].value; }
    const T& operator[](std::size_t i) const { return pages_[i].value; }

private:
    struct alignas(kThreadPageBytes) SPage {
        T value{};
    };
    SPage pages_[N];
};
