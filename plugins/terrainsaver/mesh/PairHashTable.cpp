/*
 * Finds and adds nodes by an ordered pair: lookup and insert share one hash, so a search walks
 * just the chain an insert used, then compares both ints, as different pairs can share a hash.
 */
#include "plugins/terrainsaver/mesh/PairHashTable.h"

namespace yqk {

uint32_t PairHashTable::HashPair(int32_t a, int32_t b)
{
    const uint64_t key = (uint64_t(uint32_t(b)) << 32) | uint32_t(a);
    // With this modulus (0, 1) gives 5 and (1, 0) gives 1.
    return uint32_t(key % 4294967291u);
}

PairHashTable::Entry* PairHashTable::FindPair(int32_t a, int32_t b) const
{
    for (HashNode* node = Chain(HashPair(a, b)); node; node = node->next) {
        Entry* entry = reinterpret_cast<Entry*>(node);
        if (entry->a == a && entry->b == b)
            return entry;
    }
    return nullptr;
}

PairHashTable::Entry* PairHashTable::InsertPair(int32_t a, int32_t b, void* value)
{
    Entry* entry = reinterpret_cast<Entry*>(InsertNode(HashPair(a, b)));
    entry->a = a;
    entry->b = b;
    entry->value = value;
    return entry;
}

}  // namespace yqk
