#include "garnet/kernel/SLink.h"

#include <cstdio>
#include <new>

#include "garnet/kernel/GarnetDiagnostics.h"

int32_t CSLinkNode::nTotal = 0;
int32_t CSLinkNode::nAlloc = 0;
int32_t CSLinkNode::nDelete = 0;

CSLinkNode::CSLinkNode()
{
    ++nTotal;
    ++nAlloc;
}

CSLinkNode::CSLinkNode(void* d, int32_t k) : key(k), data(d)
{
    ++nTotal;
    ++nAlloc;
}

CSLinkNode::~CSLinkNode()
{
    --nTotal;
    ++nDelete;
}

void CSLinkNode::stats()
{
    infoMsg("[CSLinkNode::statistics");
    infoMsg("\ttotal: %d", long(nTotal), 16);
    infoMsg("\tallocated: %d", long(nAlloc), 16);
    infoMsg("\tdeleted: %d", long(nDelete), 16);
    infoMsg("[end statistics");
}

CSLink::~CSLink()
{
    clear();
}

void CSLink::clear()
{
    for (CSLinkNode* node = head_; node;) {
        CSLinkNode* next = node->next;
        delete node;
        node = next;
    }
    head_ = tail_ = cursor_ = nullptr;
    length_ = 0;
}

bool CSLink::inList(int32_t key) const
{
    for (const CSLinkNode* node = head_; node; node = node->next)
        if (node->key == key)
            return true;
    return false;
}

bool CSLink::inList(void* data) const
{
    for (const CSLinkNode* node = head_; node; node = node->next)
        if (node->data == data)
            return true;
    return false;
}

bool CSLink::find(void* data)
{
    for (CSLinkNode* node = head_; node; node = node->next)
        if (node->data == data) {
            cursor_ = node;
            return true;
        }
    cursor_ = head_;
    return false;
}

bool CSLink::replace(void* oldData, void* newData)
{
    if (!find(oldData))
        return false;
    cursor_->data = newData;
    return true;
}

bool CSLink::iterate(void*)
{
    if (!cursor_)
        return false;
    cursor_ = cursor_->next;
    return true;
}

bool CSLink::iterate(void*, int32_t& key)
{
    if (!cursor_)
        return false;
    key = cursor_->key;
    cursor_ = cursor_->next;
    return true;
}

void* CSLink::get()
{
    if (!cursor_)
        return nullptr;
    void* data = cursor_->data;
    cursor_ = cursor_->next;
    return data;
}

void* CSLink::getData(int32_t key)
{
    for (cursor_ = head_; cursor_; cursor_ = cursor_->next)
        if (cursor_->key == key)
            return cursor_->data;
    return nullptr;
}

void* CSLink::getDataK(int32_t& key) const
{
    key = cursor_->key;
    return cursor_->data;
}

void CSLink::insert(void* data, int32_t key)
{
    auto* node = new (std::nothrow) CSLinkNode(data, key);
    if (!node) {
        infoMsg("[CSLink::insert __ ** OUT OF MEMORY **");
        return;
    }
    ++length_;
    if (cursor_ == head_) {
        node->next = head_;
        head_ = node;
        if (!tail_)
            tail_ = node;
        cursor_ = node;
        return;
    }
    // After the node before the cursor, or after the tail when the cursor is at the end.
    CSLinkNode* before = tail_;
    if (cursor_)
        for (before = head_; before->next != cursor_; before = before->next) {
        }
    node->next = before->next;
    before->next = node;
    if (before == tail_)
        tail_ = node;
}

void CSLink::add(void* data, int32_t key)
{
    auto* node = new (std::nothrow) CSLinkNode(data, key);
    if (!node) {
        infoMsg("[CSLink::add __ ** OUT OF MEMORY **");
        return;
    }
    node->next = head_;
    head_ = node;
    if (!tail_)
        tail_ = cursor_ = node;
    ++length_;
}

void CSLink::append(void* data, int32_t key)
{
    auto* node = new (std::nothrow) CSLinkNode(data, key);
    if (!node) {
        infoMsg("CSLink::append __ ** OUT OF MEMORY **");
        return;
    }
    if (tail_)
        tail_->next = node;
    else
        head_ = cursor_ = node;
    tail_ = node;
    ++length_;
}

void CSLink::orderedAdd(void* data, int32_t key)
{
    CSLinkNode* previous = nullptr;
    CSLinkNode* at = head_;
    while (at && at->key < key) {
        previous = at;
        at = at->next;
    }
    if (!previous) {
        add(data, key);
        return;
    }
    if (!at) {
        append(data, key);
        return;
    }
    auto* node = new (std::nothrow) CSLinkNode(data, key);
    if (!node) {
        infoMsg("[CSLink::insert __ ** OUT OF MEMORY **");
        return;
    }
    node->next = at;
    previous->next = node;
    ++length_;
}

bool CSLink::remove(int32_t key)
{
    CSLinkNode* previous = nullptr;
    for (CSLinkNode* node = head_; node; previous = node, node = node->next)
        if (key == -1 ? node == cursor_ : node->key == key)
            return remove(node, previous);
    return false;
}

bool CSLink::remove(void* data)
{
    CSLinkNode* previous = nullptr;
    for (CSLinkNode* node = head_; node; previous = node, node = node->next)
        if (node->data == data)
            return remove(node, previous);
    return false;
}

bool CSLink::remove(CSLinkNode* node, CSLinkNode* previous)
{
    if (!node)
        return false;
    if (cursor_ == node)
        cursor_ = node->next ? node->next : previous;
    if (head_ == node)
        head_ = node->next;
    if (tail_ == node)
        tail_ = previous;
    if (previous)
        previous->next = node->next;
    delete node;
    --length_;
    return true;
}

void CSLink::printK(int whole) const
{
    std::printf("[SLINK __ printK <start>]\n");
    std::printf("\tsize: %d\n", length_);
    std::printf("printK: start");
    std::printf("\tsize: %d", length_);
    if (head_)
        std::printf("\thead -> <%d>\n", head_->key);
    else
        std::printf("\thead -> NULL");
    if (cursor_)
        std::printf("\tptr  -> <%d>", cursor_->key);
    else
        std::printf("\tptr  -> NULL");
    if (tail_)
        std::printf("\ttail -> <%d>\n", tail_->key);
    else
        std::printf("\ttail -> NULL\n");
    if (!whole)
        std::printf(">> partial list <<\n");
    for (const CSLinkNode* node = whole ? head_ : cursor_; node; node = node->next) {
        std::printf("\t");
        std::printf("<%d>", node->key);
    }
    std::printf("\n[printK: done\n");
}
