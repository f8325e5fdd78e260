#pragma once
// The objects a ray has entered and not yet left, innermost last. The renderer keeps one stack
// per render thread and resets and refills it per ray, so the buffer is reused and only grows.

#include <cstdint>

class C3dObject;

struct S3dObjectStackEntry {
    C3dObject* object = nullptr;
    int32_t subObject = 0;  // the solid entered, for objects made of several
    double distance = 0.0;  // along the ray, where it was entered
    C3dObject* member = nullptr;  // for a group, the member the ray starts inside
};

class C3dObjectStack {
public:
    static constexpr int32_t kInitialCapacity = 10;

    // Starts with 10 entries; without memory it starts empty and the first push allocates.
    C3dObjectStack();
    virtual ~C3dObjectStack();
    C3dObjectStack(const C3dObjectStack&) = delete;
    C3dObjectStack& operator=(const C3dObjectStack&) = delete;

    // A full stack grows by 10 entries; false when the buffer cannot grow.
    bool Push(C3dObject* object, int32_t subObject, double distance = 0.0);
    // Takes out the topmost entry with both equal; the entries above it move down and the freed
    // last entry is cleared. False, with the stack unchanged, when no entry matches.
    bool Remove(const C3dObject* object, int32_t subObject);
    // Takes out the entry at position; the entries above it move down and the freed last entry
    // is cleared. False for a position outside the stack.
    bool RemoveAt(int32_t position);
    // The last entry and its position; null when empty.
    S3dObjectStackEntry* Top(int32_t* position = nullptr);
    // The entry below the one at position; null at the bottom.
    S3dObjectStackEntry* Below(int32_t position);
    // The entry below position, which steps down by one; null (position kept) when the stack is
    // empty or position is 0 or not below the count.
    S3dObjectStackEntry* Previous(int32_t& position);
    // Ascending by distance; entries at equal distance keep their order.
    void SortByDistance();
    // Empties the stack, back to a buffer of 10 entries when it grew; false when that buffer
    // cannot be made or the stack has none.
    bool Reset();
    // Zeroes every entry of the buffer and empties the stack.
    void Clear();
    // Empties the stack, its buffer as it is.
    void Empty() { count_ = 0; }
    void Reverse();
    // Takes the source's entries and count, into a buffer of the source's capacity when the
    // capacities differ; false, copying nothing, when this stack has no buffer or memory runs out.
    bool CopyFrom(const C3dObjectStack& source);

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    bool OwnsItems() const { return ownsItems_ != 0; }
    const S3dObjectStackEntry& operator[](int32_t i) const { return items_[i]; }
    S3dObjectStackEntry& operator[](int32_t i) { return items_[i]; }

private:
    bool Grow_(int32_t capacity);
    void Free_();

    int32_t ownsItems_ = 0;
    S3dObjectStackEntry* items_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};
