// A hash table keyed by ordered pairs of ints, holding a pointer per pair: the clipping of the
// terrain mesh finds the vertex made on an edge by the edge's two end points.
#pragma once

#include "plugins/terrainsaver/mesh/HashTable.h"

#include <cstdint>

namespace yqk {

class PairHashTable : public HashTable {
public:
    struct Entry {
        HashNode header;
        int32_t a;
        int32_t b;
        void* value;
    };

    // Buckets: the first table prime not below expected (31 for 0); grows as it fills.
    explicit PairHashTable(int32_t expected = 0) : HashTable(expected, int32_t(sizeof(Entry) - sizeof(HashNode))) {}

    // The pair as the 64-bit number with b above a, reduced to the node's 32-bit hash.
    static uint32_t HashPair(int32_t a, int32_t b);

    // The entry of (a, b), or none; (a, b) and (b, a) are different keys.
    Entry* FindPair(int32_t a, int32_t b) const;
    // A new entry in front of its bucket; keys are not tested for duplicates.
    Entry* InsertPair(int32_t a, int32_t b, void* value);
};

}  // namespace yqk
