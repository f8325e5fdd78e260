#pragma once
// Two doubly linked lists, of free entries and of entries in use, threaded through one array
// by each entry's next and previous indexes (-1 ends a list). The handle tables keep their
// entries this way, so that taking and returning an entry costs no search.

#include <cstdint>

namespace entrylists {

// Entries [from, to) as one free list in index order.
template <class E> void ChainFree(E* entries, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        entries[i].next = i + 1 < to ? i + 1 : -1;
        entries[i].previous = i > from ? i - 1 : -1;
    }
}

// Moves the first free entry to the head of the list in use and answers its index; -1 when
// none is free.
template <class E> int32_t TakeFree(E* entries, int32_t& freeHead, int32_t& usedHead)
{
    const int32_t b = freeHead;
    if (b < 0)
        return -1;
    E& e = entries[b];
    freeHead = e.next;
    if (freeHead >= 0)
        entries[freeHead].previous = -1;
    e.next = usedHead;
    e.previous = -1;
    if (usedHead >= 0)
        entries[usedHead].previous = b;
    usedHead = b;
    return b;
}

// Moves an entry in use to the head of the free list.
template <class E> void GiveBack(E* entries, int32_t i, int32_t& freeHead, int32_t& usedHead)
{
    E& e = entries[i];
    if (e.previous >= 0)
        entries[e.previous].next = e.next;
    else
        usedHead = e.next;
    if (e.next >= 0)
        entries[e.next].previous = e.previous;
    e.next = freeHead;
    e.previous = -1;
    if (freeHead >= 0)
        entries[freeHead].previous = i;
    freeHead = i;
}

} // namespace entrylists
