#pragma once
// CSLink: the kernel's singly linked list of untyped data pointers with integer keys and a
// cursor. The list owns its nodes, not the data. A node that cannot be allocated is reported as
// an info message and leaves the list unchanged. Lists are not copied.

#include <cstdint>

class CSLinkNode {
public:
    CSLinkNode();
    CSLinkNode(void* data, int32_t key);
    ~CSLinkNode();
    CSLinkNode(const CSLinkNode&) = delete;
    CSLinkNode& operator=(const CSLinkNode&) = delete;

    // Reports the three counters as info messages.
    static void stats();

    int32_t key = -1;
    void* data = nullptr;
    CSLinkNode* next = nullptr;

    static int32_t nTotal;   // nodes alive
    static int32_t nAlloc;   // nodes ever built
    static int32_t nDelete;  // nodes ever destroyed
};

class CSLink {
public:
    CSLink() = default;
    ~CSLink();
    CSLink(const CSLink&) = delete;
    CSLink& operator=(const CSLink&) = delete;

    void clear();
    // Cursor to the head; one node on (none at the end).
    void reset() { cursor_ = head_; }
    void next()
    {
        if (cursor_)
            cursor_ = cursor_->next;
    }
    int32_t length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    bool atEnd() const { return cursor_ == nullptr; }
    bool inList(int32_t key) const;
    bool inList(void* data) const;
    // Cursor on the first node with the data and true; else the cursor on the head and false.
    bool find(void* data);
    // As find, and the node's data becomes newData.
    bool replace(void* oldData, void* newData);
    // One node on and true; false at the end. The second form also gives the key it left.
    bool iterate(void*);
    bool iterate(void*, int32_t& key);
    // The cursor's key, -1 at the end.
    int32_t getKey() const { return cursor_ ? cursor_->key : -1; }
    void* getHead() const { return head_ ? head_->data : nullptr; }
    void* getTail() const { return tail_ ? tail_->data : nullptr; }
    // The cursor's data, then one node on; null at the end.
    void* get();
    void* getData() const { return cursor_ ? cursor_->data : nullptr; }
    // The cursor on the first node with the key and its data; null with the cursor at the end.
    void* getData(int32_t key);
    // The cursor's data and key; the cursor must not be at the end.
    void* getDataK(int32_t& key) const;
    // Before the cursor; first; last; before the first node whose key is not smaller.
    void insert(void* data, int32_t key = -1);
    void add(void* data, int32_t key = -1);
    void append(void* data, int32_t key = -1);
    void orderedAdd(void* data, int32_t key);
    // The first node with the key (-1: the node under the cursor) or with the data; true when
    // one went.
    bool remove(int32_t key);
    bool remove(void* data);
    // Writes the keys to standard output, all of them (whole) or from the cursor on.
    void printK(int whole) const;

protected:
    bool remove(CSLinkNode* node, CSLinkNode* previous);

private:
    CSLinkNode* head_ = nullptr;
    CSLinkNode* tail_ = nullptr;
    CSLinkNode* cursor_ = nullptr;
    int32_t length_ = 0;
};
