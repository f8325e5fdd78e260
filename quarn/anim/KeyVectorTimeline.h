#pragma once
// w3dCKeyVectorTimeline: the key table of a timeline whose keys live in a std::vector, either
// as keys (SlotT = KeyT) or as owned keys (SlotT = std::unique_ptr<KeyT>), sorted by time. It
// answers the key-table operations every such timeline shares; the value operations are the
// timeline's own.

#include <cstdint>
#include <memory>
#include <vector>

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
    int32_t SelectKey(int32_t i, bool on) override { return MarkKeySelected(i, on); }

protected:
    // Where a new key at time u goes: after every key earlier than u.
    size_t InsertionIndex(double u) const
    {
        size_t at = 0;
        while (at < keys_.size() && KeyOf_(keys_[at]).time < u)
            ++at;
        return at;
    }

    static KeyT& KeyOf_(KeyT& k) { return k; }
    static const KeyT& KeyOf_(const KeyT& k) { return k; }
    static KeyT& KeyOf_(const std::unique_ptr<KeyT>& k) { return *k; }

    std::vector<SlotT> keys_;
};
