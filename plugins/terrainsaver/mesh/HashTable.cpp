/*
 * Keeps nodes in singly linked chains, one chain per bucket, chosen by the node's stored hash
 * modulo the bucket count. Nodes come from a record pool and keep their address while they are in
 * the table, so growth only relinks them. A node that leaves passes through a virtual release hook
 * before it returns to the pool. The string table builds on this with private copies of both
 * texts, which its hook frees.
 */
#include "plugins/terrainsaver/mesh/HashTable.h"

#include "plugins/terrainsaver/mesh/Errors.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace yqk {

namespace {

char* CopyHashText_(const char* text)
{
    const size_t bytes = strlen(text) + 1;
    if (bytes > size_t(INT32_MAX))
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    char* copy = static_cast<char*>(AllocBytes(int32_t(bytes)));
    memcpy(copy, text, bytes);
    return copy;
}

}  // namespace

// ===================================================================== HashTable

HashTable::HashTable(int32_t expected, int32_t payloadBytes)
    : nodes_(int32_t(sizeof(HashNode)) + payloadBytes, 32)
{
    InitHash(expected < 0 ? 0u : uint32_t(expected));
}

HashTable::~HashTable()
{
    // A derived table has released its payloads in its own destructor.
    buckets_.Release();
}

void HashTable::InitHash(uint32_t expected)
{
    const uint32_t buckets = PrimeNotBelow(expected);
    if (buckets > uint32_t(INT32_MAX))
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    buckets_.Resize(int32_t(buckets));
}

void HashTable::Rehash(uint32_t wanted)
{
    const uint32_t buckets = PrimeNotBelow(wanted);
    if (buckets == uint32_t(buckets_.count))
        return;
    if (buckets > uint32_t(INT32_MAX) / sizeof(HashNode*))
        throw MemErrorX("unknown", "realloc failed", INT32_MAX);
    // The nodes are taken out before the resize because a node's bucket depends on the bucket
    // count.
    HashNode* all = TakeAllNodes();
    try {
        buckets_.Resize(int32_t(buckets));
    } catch (...) {
        // The old buckets are still there (emptied): put the nodes back.
        Relink_(all);
        throw;
    }
    std::fill(buckets_.items, buckets_.items + buckets_.count, nullptr);
    Relink_(all);
}

HashNode* HashTable::TakeAllNodes()
{
    // A bucket holding a, b followed by one holding c gives the chain c, a, b. The node count is
    // left alone, so the caller has to link the nodes back in.
    HashNode* all = nullptr;
    for (HashNode*& head : buckets_) {
        if (head) {
            HashNode* tail = head;
            while (tail->next)
                tail = tail->next;
            tail->next = all;
            all = head;
        }
        head = nullptr;
    }
    return all;
}

void HashTable::Relink_(HashNode* chain)
{
    const uint32_t buckets = uint32_t(buckets_.count);
    while (chain) {
        HashNode* next = chain->next;
        HashNode*& bucket = buckets_.items[chain->hash % buckets];
        chain->next = bucket;
        bucket = chain;
        chain = next;
    }
}

HashNode* HashTable::InsertNode(uint32_t hash)
{
    // With 31 buckets, 62 entries fit; the next insertion finds 63 > 62 and asks for a prime not
    // below 63.
    if (autoGrow_ && int64_t(count_) + 1 > int64_t(buckets_.count) * 2)
        Rehash(uint32_t(count_) + 1);
    HashNode* node = static_cast<HashNode*>(nodes_.PoolAlloc());
    memset(static_cast<void*>(node), 0, size_t(nodes_.RecordSize()));
    node->hash = hash;
    HashNode*& bucket = buckets_.items[hash % uint32_t(buckets_.count)];
    node->next = bucket;
    bucket = node;
    ++count_;
    return node;
}

void HashTable::RemoveNode(HashNode* node)
{
    // Walking the address of the link, not the node, unlinks a chain's head and an inner node the
    // same way; a node not found changes nothing.
    HashNode** link = &buckets_.items[node->hash % uint32_t(buckets_.count)];
    while (*link && *link != node)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = node->next;
    ReleasePayload(node);
    nodes_.PoolFree(node);
    --count_;
}

void HashTable::ClearHash()
{
    for (HashNode*& head : buckets_) {
        while (head) {
            HashNode* next = head->next;
            ReleasePayload(head);
            nodes_.PoolFree(head);
            head = next;
        }
    }
    count_ = 0;
}

void HashTable::FreeHash()
{
    ClearHash();
    buckets_.Release();
    nodes_.FreePool();
}

// ===================================================================== StringTable

StringTable::StringTable(int32_t expected) : HashTable(expected, int32_t(sizeof(Entry) - sizeof(HashNode))) {}

StringTable::~StringTable()
{
    // Must run here: in the base destructor the virtual call would reach the empty base hook, and
    // the texts would leak.
    ClearHash();
}

uint32_t StringTable::HashText(const char* text)
{
    uint32_t h = 0;
    // The signed cast gives the same hash whether plain char is signed or not; "ab" gives 97 * 33
    // + 98 = 3299.
    for (const char* p = text; *p; ++p)
        h = h * 33u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

StringTable::Entry* StringTable::SetString(const char* key, const char* value, int* inserted)
{
    const uint32_t hash = HashText(key);
    for (HashNode* node = Chain(hash); node; node = node->next) {
        Entry* entry = reinterpret_cast<Entry*>(node);
        if (strcmp(entry->key, key) == 0) {
            // Copied before the old value is freed, so a failed allocation keeps the entry intact
            // and value may be the stored text itself.
            char* copy = CopyHashText_(value);
            free(entry->value);
            entry->value = copy;
            if (inserted)
                *inserted = 0;
            return entry;
        }
    }
    // Both copies exist before the node is linked, so a lookup never meets an entry with a null
    // key.
    char* keyCopy = CopyHashText_(key);
    char* valueCopy = nullptr;
    try {
        valueCopy = CopyHashText_(value);
    } catch (...) {
        free(keyCopy);
        throw;
    }
    Entry* entry;
    try {
        entry = reinterpret_cast<Entry*>(InsertNode(hash));
    } catch (...) {
        free(keyCopy);
        free(valueCopy);
        throw;
    }
    entry->key = keyCopy;
    entry->value = valueCopy;
    if (inserted)
        *inserted = 1;
    return entry;
}

// The text returned belongs to the table and lasts until its entry is replaced or removed.
const char* StringTable::GetString(const char* key) const
{
    const uint32_t hash = HashText(key);
    for (HashNode* node = Chain(hash); node; node = node->next) {
        const Entry* entry = reinterpret_cast<const Entry*>(node);
        if (strcmp(entry->key, key) == 0)
            return entry->value;
    }
    return nullptr;
}

void StringTable::ReleasePayload(HashNode* node)
{
    Entry* entry = reinterpret_cast<Entry*>(node);
    free(entry->key);
    free(entry->value);
    entry->key = entry->value = nullptr;
}

}  // namespace yqk
