// Chained hash tables whose bucket counts come from the prime table. A table grows (re-linking its
// nodes, never reallocating them) before an insertion would take it above two entries per bucket.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/RecordPool.h"

#include <cstdint>

namespace yqk {

// Every node starts with this header; the payload follows.
struct HashNode {
    HashNode* next;
    uint32_t hash;
};

class HashTable {
public:
    // payloadBytes: bytes each node holds after its header.
    HashTable(int32_t expected, int32_t payloadBytes);
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    virtual ~HashTable();

    int32_t Count() const { return count_; }
    int32_t BucketCount() const { return buckets_.count; }
    bool AutoGrow() const { return autoGrow_; }
    void SetAutoGrow(bool on) { autoGrow_ = on; }

    // Resizes the bucket array to the first prime not below wanted and re-links every node.
    void Rehash(uint32_t wanted);
    // Unlinks every node into one chain (each bucket's chain, in ascending bucket order, in front
    // of those before it) and empties the buckets.
    HashNode* TakeAllNodes();
    // A new node for hash at the head of its chain (growing first); the payload is zeroed.
    HashNode* InsertNode(uint32_t hash);
    // The head of the chain that holds hash.
    HashNode* Chain(uint32_t hash) const { return buckets_.items[hash % uint32_t(buckets_.count)]; }
    // Unlinks node from its chain and returns it to the pool.
    void RemoveNode(HashNode* node);
    // Returns every node to the pool; the buckets stay.
    void ClearHash();
    void FreeHash();

    template <class F>
    void ForEach(F&& visit) const
    {
        for (HashNode* head : buckets_)
            for (HashNode* node = head; node; node = node->next)
                visit(node);
    }

protected:
    // Frees what a node's payload owns; called for every node that leaves the table.
    virtual void ReleasePayload(HashNode*) {}

private:
    // The first prime not below expected buckets (31 for 0), all empty.
    void InitHash(uint32_t expected);
    // Puts every node of the chain at the front of its bucket.
    void Relink_(HashNode* chain);

    RecordPool nodes_;
    int32_t count_ = 0;
    bool autoGrow_ = true;
    DynArray<HashNode*> buckets_;
};

// A table of text pairs; both texts are private copies.
class StringTable : public HashTable {
public:
    struct Entry {
        HashNode header;
        char* key;
        char* value;
    };

    explicit StringTable(int32_t expected = 0);
    ~StringTable() override;

    // h = h * 33 + byte, each byte taken as a signed value, in unsigned 32-bit arithmetic.
    static uint32_t HashText(const char* text);

    // Inserts the pair or replaces the value of an existing key; *inserted is 1 for a new entry.
    Entry* SetString(const char* key, const char* value, int* inserted = nullptr);
    const char* GetString(const char* key) const;

protected:
    void ReleasePayload(HashNode* node) override;
};

}  // namespace yqk
