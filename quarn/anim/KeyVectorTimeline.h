#pragma once
// w3dCKeyVectorTimeline: the key table of a timeline whose keys live in a std::vector, either
// as keys (SlotT = KeyT) or as owned keys (SlotT = std::unique_ptr<KeyT>), sorted by time. It
// answers the key-table operations every such timeline shares; the value operations are the
// timeline's own.

#include <cstdint>
#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/TimelineBase.h"

template <class KeyT, class SlotT = KeyT>
class w3dCKeyVectorTimeline : public w3dCTimelineBase {
public:
    bool IsValid() const override { return true; }
    uint32_t KeyCount() const override { return uint32_t(keys_.size()); }
    KeyT* KeyAt(int32_t i) override { return &KeyOf_(keys_[size_t(i)]); }
    const KeyT* KeyAt(int32_t i) const { return &KeyOf_(keys_[size_t(i)]); }
    // The key at exactly t, or null.
    KeyT* KeyAtTime(double t)
    {
        for (SlotT& slot : keys_)
            if (KeyOf_(slot).time == t)
                return &KeyOf_(slot);
        return nullptr;
    }

    int32_t RemoveKey(int32_t i) override
    {
        SelectKey(i, false);
        cursor_ = 0;
        keys_.erase(keys_.begin() + i);
        return kNoErr;
    }
    int32_t RemoveAllKeys() override
    {
        cursor_ = 0;
        SelectAll(false);
        keys_.clear();
        return kNoErr;
    }
    int32_t SelectAll(bool on) override { return MarkAllKeysSelected(on); }

    // Whether two keys hold equal values, as the timeline's value type compares them.
    virtual bool KeyValuesEqual(const KeyT& a, const KeyT& b) const = 0;
    bool KeysEqual(int32_t i, int32_t j) const { return KeyValuesEqual(*KeyAt(i), *KeyAt(j)); }
    // Removes the keys within 1e-10 of the given key's time that hold its value; 6 when none.
    int32_t RemoveMatchingKey(const KeyT& key)
    {
        const KeyT wanted = key;  // the given key may be one of ours, which the removal moves
        bool removed = false;
        for (size_t i = 0; i < keys_.size();) {
            const KeyT& k = KeyOf_(keys_[i]);
            if (NearlyEqualRef(k.time, wanted.time, kSameTime) && KeyValuesEqual(k, wanted)) {
                RemoveKey(int32_t(i));
                removed = true;
            } else {
                ++i;
            }
        }
        cursor_ = 0;
        return removed ? kNoErr : kErrNotFound;
    }
    // Puts a selected copy right after every selected key (a copy shares what its key's value
    // shares) and deselects the source, so the selected count stays. 9 when memory runs out,
    // the copies made so far kept.
    int32_t DuplicateSelectedKeys()
    {
        cursor_ = 0;
        for (int32_t i = int32_t(keys_.size()) - 1; i >= 0; --i) {
            if (!KeyAt(i)->IsSelected())
                continue;
            bool made = false;
            if (!TryAllocatingChange([&] {
                    keys_.insert(keys_.begin() + i + 1, CopySlot_(keys_[size_t(i)]));
                    made = true;
                }) ||
                !made)
                return kErrOutOfMemory;
            KeyAt(i)->SetSelected(false);
        }
        return kNoErr;
    }
    // A free-standing copy of key i (null when memory is short), deleted with DeleteKeyCopy.
    KeyT* CopyKey(int32_t i) override { return NewOrNull_<KeyT>(*KeyAt(i)); }
    void DeleteKeyCopy(w3dCKeyframeBase* key) override { delete static_cast<KeyT*>(key); }
    // Inserts a copy of the key after every key earlier than it; 9 when memory runs out.
    int32_t InsertKeyInOrder(const w3dCKeyframeBase& key) override
    {
        const KeyT& source = static_cast<const KeyT&>(key);
        const size_t at = InsertionIndex(source.time);
        if (!TryAllocatingChange([&] { keys_.insert(keys_.begin() + ptrdiff_t(at), NewSlot_(source)); }))
            return kErrOutOfMemory;
        cursor_ = 0;
        if (source.IsSelected())
            ++selectedCount_;
        return kNoErr;
    }
    // Keeps keys of equal times in their order.
    int32_t SortKeys() override
    {
        if (!TryAllocatingChange([&] {
                std::stable_sort(keys_.begin(), keys_.end(),
                                 [](const SlotT& a, const SlotT& b) { return KeyOf_(a).time < KeyOf_(b).time; });
            }))
            return kErrOutOfMemory;
        cursor_ = 0;
        return kNoErr;
    }
    int32_t SelectKey(int32_t i, bool on) override { return MarkKeySelected(i, on); }

    // Makes room for n more keys; 9 when memory runs out.
    int32_t ReserveKeys(uint32_t n)
    {
        return TryAllocatingChange([&] { keys_.reserve(keys_.size() + n); }) ? kNoErr : kErrOutOfMemory;
    }
    // Appends a key held by value (time taken as SetTime takes it, interpolation kind as
    // SetKeyModeFlags) with an empty value; null when memory runs out.
    KeyT* AppendKey(double time, int32_t kind)
    {
        KeyT key;
        key.SetTime(&time);
        SetKeyModeFlags(key, kind);
        if (!TryAllocatingChange([&] { keys_.push_back(std::move(key)); }))
            return nullptr;
        return &keys_.back();
    }

protected:
    // Where an evaluation at t reads: u is t clamped to the keys and folded by the repeat mode,
    // the answer the key at or before u. Without keys: -1 and evaluated 0; else evaluated 1.
    int32_t EvaluationKey_(const double* t, int32_t* evaluated, double& u)
    {
        *evaluated = 0;
        if (keys_.empty())
            return -1;
        *evaluated = 1;
        u = *t;
        if (u < FirstKeyTime())
            u = FirstKeyTime();
        if (keys_.size() < 2)
            repeatMode_ = 0;
        u = WrapTime(&u);
        if (u > LastKeyTime())
            u = LastKeyTime();
        return LocateKey(&u, false);
    }

    // CopyTo of a timeline of keys held by value: into *out, or into a new empty timeline like
    // this one on its channel; keys, repeat mode, selection count and ease curve are copied. A
    // failed copy deletes *out and leaves it null (14 when *out is of another kind).
    template <class Derived>
    int32_t CopyKeyTableTo_(w3dCTimelineBase** out) const
    {
        if (!*out) {
            if (int32_t err = NewEmptyLike(out)) {
                *out = nullptr;
                return err;
            }
            (*out)->SetChannelId(channelId_);
        }
        auto* dst = dynamic_cast<Derived*>(*out);
        w3dCKeyVectorTimeline* base = dst;
        w3dCAccelEngine* ease = nullptr;
        if (!dst || !TryAllocatingChange([&] { base->keys_ = keys_; }) ||
            (accelEngine_ && accelEngine_->CopyInto(&ease))) {
            delete *out;
            *out = nullptr;
            return dst ? kErrOutOfMemory : kErrUnexpectedType;
        }
        base->repeatMode_ = repeatMode_;
        base->selectedCount_ = selectedCount_;
        base->SetEaseEngine(ease);
        return kNoErr;
    }

    // Where a new key at time u goes: after every key earlier than u.
    size_t InsertionIndex(double u) const
    {
        size_t at = 0;
        while (at < keys_.size() && KeyOf_(keys_[at]).time < u)
            ++at;
        return at;
    }

    static SlotT NewSlot_(const KeyT& k)
    {
        if constexpr (std::is_same_v<SlotT, KeyT>)
            return k;
        else
            return std::make_unique<KeyT>(k);
    }
    static KeyT CopySlot_(const KeyT& k) { return k; }
    static std::unique_ptr<KeyT> CopySlot_(const std::unique_ptr<KeyT>& k) { return std::make_unique<KeyT>(*k); }

    static KeyT& KeyOf_(KeyT& k) { return k; }
    static const KeyT& KeyOf_(const KeyT& k) { return k; }
    static KeyT& KeyOf_(const std::unique_ptr<KeyT>& k) { return *k; }

    std::vector<SlotT> keys_;
};
