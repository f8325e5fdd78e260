/*
 * Animates a value held in a memory block through keys sorted by time, and moves such timelines to
 * and from stored resources. Evaluation clamps and wraps the time, finds the key that starts the
 * current span, and lets the evaluator fill the bound value from that key and the next; without an
 * evaluator the value steps from key to key. Writing encodes the keys, appends the ease block and
 * stores the entry. Reading runs the other way and changes the timeline only after the keys have
 * decoded and the ease block has passed its check.
 */
#include "quarn/terrain/SpoolKeyTimeline.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/terrain/SpoolKeyRecords.h"

int32_t w3dCSpoolKeyTimeline::Evaluate(const double* t, int32_t* evaluated)
{
    *evaluated = 0;
    if (keys_.empty())
        return kNoErr;
    *evaluated = 1;
    double u = *t;
    // Times before the first key are raised to it ahead of wrapping: with keys at 1 and 3, time
    // 0.5 evaluates as 1.
    if (u < FirstKeyTime())
        u = FirstKeyTime();
    // A single key spans no time to repeat over. This changes the timeline itself, so the mode
    // stays 0 until it is set again.
    if (keys_.size() < 2)
        repeatMode_ = 0;
    u = WrapTime(&u);
    if (u > LastKeyTime())
        u = LastKeyTime();
    const int32_t i = LocateKey(&u, false);
    if (!bound_ || i < 0)
        return kNoErr;
    SSpoolEvalContext context;
    context.previous = keys_[size_t(i)].get();
    // At the last key there is no next one, so an evaluator must cope with null.
    context.next = size_t(i) + 1 < keys_.size() ? keys_[size_t(i) + 1].get() : nullptr;
    context.t = u;
    if (evaluator_)
        return evaluator_->Evaluate(*bound_, context);
    // Comparing block pointers skips the assignment when the bound value already holds this key's
    // block.
    if (bound_->Block() != context.previous->value.Block())
        *bound_ = context.previous->value;
    return kNoErr;
}

int32_t w3dCSpoolKeyTimeline::RecordValueAtKeyTime(const double* t, bool* created)
{
    *created = false;
    const double u = WrapTime(t);
    if (!bound_ || !bound_->HasBlock())
        return kErrInvalidParameter;
    // A key already at this time is overwritten, and created stays false; if it shares the bound
    // block there is nothing to copy.
    if (w3dCSpoolKey* key = KeyAtTime(u))
        return key->value.Block() == bound_->Block() ? kNoErr : key->value.CopyFrom(*bound_);
    std::unique_ptr<w3dCSpoolKey> key(NewOrNull_<w3dCSpoolKey>());
    if (!key)
        return kErrOutOfMemory;
    key->time = u;
    key->flags = 2;
    if (int32_t err = key->value.CopyFrom(*bound_))
        return err;
    // The key is complete before it is inserted, so a failed copy leaves the list as it was.
    const size_t at = InsertionIndex(u);
    if (!TryAllocatingChange([&] { keys_.insert(keys_.begin() + std::ptrdiff_t(at), std::move(key)); }))
        return kErrOutOfMemory;
    cursor_ = int32_t(at);
    *created = true;
    return kNoErr;
}

int32_t w3dCSpoolKeyTimeline::NewEmptyLike(w3dCTimelineBase** out) const
{
    auto* t = NewOrNull_<w3dCSpoolKeyTimeline>();
    if (!t)
        return kErrOutOfMemory;
    t->evaluator_ = evaluator_;
    *out = t;
    return kNoErr;
}

// Fills the timeline in *out, or makes one when it is null. A failure deletes *out, even an object
// the caller supplied, and nulls it, so the caller must keep no other pointer to it. Keys and ease
// engine are copied in full before the destination's own are replaced.
int32_t w3dCSpoolKeyTimeline::CopyTo(w3dCTimelineBase** out) const
{
    if (!*out) {
        if (int32_t err = NewEmptyLike(out)) {
            *out = nullptr;
            return err;
        }
        (*out)->SetChannelId(channelId_);
    }
    auto* dst = dynamic_cast<w3dCSpoolKeyTimeline*>(*out);
    std::vector<std::unique_ptr<w3dCSpoolKey>> copies;
    bool made = dst && TryAllocatingChange([&] { copies.reserve(keys_.size()); });
    for (size_t i = 0; made && i < keys_.size(); ++i) {
        std::unique_ptr<w3dCSpoolKey> k(NewOrNull_<w3dCSpoolKey>());
        if (!k) {
            made = false;
            break;
        }
        k->time = keys_[i]->time;
        k->flags = keys_[i]->flags;
        k->value = keys_[i]->value;
        copies.push_back(std::move(k));
    }
    w3dCAccelEngine* ease = nullptr;
    if (!made || (accelEngine_ && accelEngine_->CopyInto(&ease))) {
        delete *out;
        *out = nullptr;
        // A null dst means *out was of another timeline type; otherwise copying failed.
        return dst ? kErrOutOfMemory : kErrUnexpectedType;
    }
    dst->keys_ = std::move(copies);
    dst->repeatMode_ = repeatMode_;
    dst->selectedCount_ = selectedCount_;
    dst->SetEaseEngine(ease);
    return kNoErr;
}

bool w3dCSpoolKeyTimeline::IsValueKeyedAt(const double* t)
{
    if (keys_.empty() || !bound_)
        return false;
    const w3dCSpoolKey& key = *keys_[size_t(LocateKey(t, false))];
    // The located key may lie well before the time, so its own time must match within the
    // tolerance before the values are compared.
    return NearlyEqualRef(key.time, *t, kKeyTolerance) && key.value.ValuesEqual(*bound_);
}

int32_t w3dCSpoolKeyTimeline::FirstValuePass()
{
    for (auto& key : keys_)
        key->value.Retain();
    return kNoErr;
}

// Undoes the retains of FirstValuePass, so the two passes must be paired over the same keys.
int32_t w3dCSpoolKeyTimeline::SecondValuePass()
{
    for (auto& key : keys_)
        key->value.Unretain();
    return kNoErr;
}

int32_t w3dCSpoolKeyTimeline::AdoptKeys(std::vector<std::unique_ptr<w3dCSpoolKey>>& keys)
{
    // With the room reserved up front the insertions below need no allocation, so either all keys
    // are adopted or none.
    if (!TryAllocatingChange([&] { keys_.reserve(keys_.size() + keys.size()); }))
        return kErrOutOfMemory;
    for (auto& k : keys) {
        const double t = k->time;
        // upper_bound puts a key after those of equal time, so duplicates keep their stored order;
        // it relies on keys_ being sorted already.
        auto at = std::upper_bound(keys_.begin(), keys_.end(), t,
                                   [](double v, const std::unique_ptr<w3dCSpoolKey>& e) { return v < e->time; });
        keys_.insert(at, std::move(k));
    }
    keys.clear();
    return kNoErr;
}

// The pointers are borrowed and last only as long as the timeline keeps those keys.
std::vector<const w3dCSpoolKey*> w3dCSpoolKeyTimeline::Keys() const
{
    std::vector<const w3dCSpoolKey*> out;
    out.reserve(keys_.size());
    for (const auto& k : keys_)
        out.push_back(k.get());
    return out;
}

int32_t WriteSpoolKeyTimeline(STimelineResWriter& context, uint32_t wordSize)
{
    auto* timeline = dynamic_cast<w3dCSpoolKeyTimeline*>(context.timeline);
    if (!timeline)
        return kErrUnexpectedType;
    std::vector<uint8_t>& block = context.block;
    if (int32_t err = EncodeSpoolKeyTimeline(timeline->Keys(), timeline->RepeatMode(), wordSize, block))
        return err;
    if (const uint32_t easeSize = timeline->EaseCurveBlockSize()) {
        const size_t at = block.size();
        if (at + uint64_t(easeSize) > 0x7FFFFFFF || !TryAllocatingChange([&] { block.resize(at + easeSize, 0); }))
            return kErrOutOfMemory;
        stored_timeline::PutEaseBlock(block.data() + at, *timeline->GetAccelEngine());
        // The encoder left this length 0; the decoder uses it to find the ease bytes after the
        // last key.
        stored_timeline::Put(block.data() + 16, easeSize);
    }
    return StoreResourceEntry(context);
}

int32_t ReadSpoolKeyTimeline(STimelineResWriter& context, uint32_t wordSize)
{
    auto* timeline = dynamic_cast<w3dCSpoolKeyTimeline*>(context.timeline);
    if (!timeline)
        return kErrUnexpectedType;
    if (int32_t err = LoadResourceEntry(context))
        return err;
    const std::vector<uint8_t>& block = context.block;
    std::vector<std::unique_ptr<w3dCSpoolKey>> keys;
    std::vector<uint8_t> ease;
    int32_t mode = 0;
    if (int32_t err = DecodeSpoolKeyTimeline(block.data(), uint32_t(block.size()), wordSize, keys, mode, ease))
        return err;
    // Successful decoding has shown that the block holds a full header, so this word can be read.
    const bool foreign = RecordIsForeign(block.data() + 4);
    if (!ease.empty() && !stored_timeline::EaseBlockIsSound(ease.data(), uint32_t(ease.size()), foreign))
        return kErrInvalidFormat;
    if (!ease.empty())
        if (int32_t err = stored_timeline::ReadEaseBlock(*timeline, ease.data(), foreign))
            return err;
    timeline->SetRepeatMode(mode);
    // Keys are merged with those already present, not put in their place; to hold just the stored
    // ones the timeline must start empty.
    return timeline->AdoptKeys(keys);
}
