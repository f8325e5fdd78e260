#pragma once
// Small containers of CBlock records: a singly linked list and a hash of such lists, both
// taking their elements from a fixed-size allocator.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/TempAlloc.h"
#include "fulcrum/core/ResultCodes.h"

#include <cstdint>
#include <new>

// Five 32-bit words, the fifth being the key.
struct CBlock {
    uint32_t words[4];
    uint32_t key;
    uint32_t Key() const { return key; }
};

template <class T>
class CListElem : public CBaseRecord {
public:
    CListElem() : value_{}, next_(nullptr) {}
    CListElem(const CListElem& other) : CBaseRecord(), value_(other.value_), next_(other.next_) {}
    CListElem& operator=(const CListElem& other)
    {
        value_ = other.value_;
        next_ = other.next_;
        return *this;
    }
    void SetNext(CListElem* next) { next_ = next; }
    CListElem* Next() const { return next_; }
    T& Get() { return value_; }
    const T& Get() const { return value_; }

private:
    T value_;
    CListElem* next_;
};

template <class T>
class CList : public CBaseRecord {
public:
    // Without an allocator the list makes and owns one.
    explicit CList(CTempAlloc* allocator = nullptr)
    {
        CSelector selector(CMemPool::Objects());
        if (allocator) {
            allocator_ = allocator;
        } else {
            allocator_ = new CTempAlloc(int32_t(sizeof(CListElem<T>)));
            ownsAllocator_ = allocator_ != nullptr;
        }
        valid_ = allocator_ ? 1 : 0;
    }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    // Forgets the elements; their memory stays with the allocator.
    ~CList()
    {
        if (ownsAllocator_)
            delete allocator_;
    }

    bool IsValid() const { return valid_ != 0; }

    [[nodiscard]] int32_t AddAsHead(const T& value)
    {
        void* memory = valid_ ? allocator_->New() : nullptr;
        if (!memory)
            return kErrOutOfMemory;
        auto* element = ::new (memory) CListElem<T>();
        element->Get() = value;
        element->SetNext(head_);
        head_ = element;
        return kNoErr;
    }

    // A copy of the head, unlinked; all zero for an empty list.
    T RemoveHead()
    {
        if (!head_)
            return T{};
        CListElem<T>* element = head_;
        T value = element->Get();
        head_ = element->Next();
        allocator_->Delete(element);
        return value;
    }

    T* GetHead() { return head_ ? &head_->Get() : nullptr; }
    CListElem<T>* Head() { return head_; }

    // Unlinks the element after previous (the head when previous is null).
    void Unlink_(CListElem<T>* previous, CListElem<T>* element)
    {
        if (previous)
            previous->SetNext(element->Next());
        else
            head_ = element->Next();
        allocator_->Delete(element);
    }

private:
    CListElem<T>* head_ = nullptr;
    uint32_t valid_ = 0;
    CTempAlloc* allocator_ = nullptr;
    uint8_t ownsAllocator_ = 0;
};

template <class T>
class CHash : public CBaseRecord {
public:
    // buckets is a power of two.
    explicit CHash(int32_t buckets = 128) : buckets_(buckets)
    {
        CSelector selector(CMemPool::Objects());
        if (buckets_ <= 0 || (buckets_ & (buckets_ - 1)) != 0)
            return;
        allocator_ = new CTempAlloc(int32_t(sizeof(CListElem<T>)));
        if (!allocator_)
            return;
        lists_ = new CList<T>*[size_t(buckets_)]();
        if (!lists_) {
            Release_();
            return;
        }
        for (int32_t i = 0; i < buckets_; ++i) {
            lists_[i] = new CList<T>(allocator_);
            if (!lists_[i] || !lists_[i]->IsValid()) {
                Release_();
                return;
            }
        }
        valid_ = 1;
    }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;
    ~CHash() { Release_(); }

    bool IsValid() const { return valid_ != 0; }
    uint32_t Count() const { return count_; }

    // The stored copy, at the head of its bucket; null when no element could be had.
    T* NewValue(const T& value)
    {
        if (!valid_)
            return nullptr;
        CList<T>* list = lists_[CBaseRecord::Hash(value.Key(), uint32_t(buckets_))];
        if (list->AddAsHead(value) != kNoErr)
            return nullptr;
        ++count_;
        return list->GetHead();
    }

    [[nodiscard]] int32_t Delete(uint32_t key)
    {
        if (!valid_)
            return kErrNotFound;
        CList<T>* list = lists_[CBaseRecord::Hash(key, uint32_t(buckets_))];
        CListElem<T>* previous = nullptr;
        for (CListElem<T>* element = list->Head(); element; element = element->Next()) {
            if (element->Get().Key() == key) {
                list->Unlink_(previous, element);
                --count_;
                return kNoErr;
            }
            previous = element;
        }
        return kErrNotFound;
    }

    // With out non-null the value is copied into *out; else out points at the stored value.
    [[nodiscard]] int32_t Retrieve(uint32_t key, T*& out)
    {
        if (!valid_)
            return kErrNotFound;
        CList<T>* list = lists_[CBaseRecord::Hash(key, uint32_t(buckets_))];
        for (CListElem<T>* element = list->Head(); element; element = element->Next()) {
            if (element->Get().Key() == key) {
                if (out)
                    *out = element->Get();
                else
                    out = &element->Get();
                return kNoErr;
            }
        }
        return kErrNotFound;
    }

private:
    void Release_()
    {
        if (lists_) {
            for (int32_t i = 0; i < buckets_; ++i)
                delete lists_[i];
            delete[] lists_;
            lists_ = nullptr;
        }
        delete allocator_;
        allocator_ = nullptr;
        valid_ = 0;
    }

    int32_t buckets_;
    CTempAlloc* allocator_ = nullptr;
    CList<T>** lists_ = nullptr;
    uint32_t count_ = 0;
    uint8_t valid_ = 0;
};
