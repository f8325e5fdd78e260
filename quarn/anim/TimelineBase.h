#pragma once
// The animation engine's root class, the key record and the timeline base: what every timeline
// shares whatever its value type. Times are key times in seconds. The keyed template that owns
// the key table and drives a live value is w3dCTimelineT (Timeline.h).

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/Clamp.h"

class w3dCBase : public CBaseObject {
public:
    ~w3dCBase() override = default;
};

// A new pooled object, or null when memory runs out.
template <class T, class... A>
T* NewOrNull_(A&&... args)
{
    try {
        return new T(std::forward<A>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Runs a change that may allocate (a standard container's growth); false when memory ran out,
// the change then having left its target as the container's guarantee says.
template <class F>
bool TryAllocatingChange(F&& change)
{
    try {
        change();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// One key without its value. Keys live by value in their timeline's table, so they carry no
// virtual table.
struct w3dCKeyframeBase {
    static constexpr uint32_t kModeBits = 0x3;
    static constexpr uint32_t kSelectedBit = 0x4;

    double time = 0.0;  // key time in seconds
    uint32_t flags = 2; // bits 1, 2: interpolation mode; bit 4: selected

    void SetTime(const double* t) { time = *t < 0.0 ? 0.0 : *t; }
    bool IsSelected() const { return (flags & kSelectedBit) != 0; }
    void SetSelected(bool on) { SetFlagBits(kSelectedBit, on); }
    void SetFlagBits(uint32_t bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
};

// Mode 1 when bit 1 is set, else 2 when bit 2 is set, else 0.
int32_t GetKeyframeMode(const w3dCKeyframeBase& key);
// Mode 0 clears both bits, 1 and 2 set their bit alone; other modes change nothing.
void SetKeyModeFlags(w3dCKeyframeBase& key, int32_t mode);

template <class V>
struct w3dCKeyframeT : w3dCKeyframeBase {
    V value{};

    V* ValueAddress() { return &value; }
};

// Shared numeric routines of the timeline code; every comparison is strict.
inline bool NearlyEqualRef(double a, double b, double eps)
{
    const double d = a - b;
    return (d < 0.0 ? -d : d) < eps;
}
// Moves value to the nearest multiple of step, halves away from zero; answers the move.
double SnapToStep(double step, double& value);

// Places for tracing, empty: the timeline and timeline-list loops call EmptyTimelineHook after
// each timeline call and EmptyTimelineHook2 after emptying a table; the blends of vector and
// quaternion values call the value hooks.
inline void EmptyTimelineHook() {}
inline void EmptyTimelineHook2() {}
inline void EmptyValueHook() {}
inline void EmptyValueHook2() {}

class w3dCAccelEngine;

// The base of the evaluators a timeline runs between its keys. Shared instances are bound
// unowned; an evaluator bound owned is deleted with its timeline.
class w3dCTimeEvalBase : public w3dCBase {
public:
    // The evaluator families.
    enum : int32_t {
        kComponentKind = 0,  // material colour and value components
        kLerpKind = 1,
        kSlerpKind = 2,
        kElevationKind = 3,  // terrain elevation grids
        kPictureKind = 4,    // terrain pictures
        kMeshKind = 5,
        kLocationKind = 6,
        kPathVertexKind = 10,
        kTextureKind = 42,
    };

    // Stores in *out the evaluator a copy of the timeline shall use and answers 0: every
    // evaluator that serves any number of timelines answers itself. One that belongs to a
    // single timeline stores null and answers 1.
    virtual int32_t Self(w3dCTimeEvalBase** out)
    {
        *out = this;
        return 0;
    }

    int32_t kind = 0;  // the evaluator family, set by each concrete evaluator
};

class w3dCTimelineBase : public w3dCBase {
public:
    static constexpr double kNoNextKey = 100000.0;
    static constexpr double kNoNextKeyEased = 1000000.0;  // an eased search found none
    static constexpr double kSameTime = 1e-10;  // cursor test, removal of a matching key
    static constexpr double kKeyTolerance = 1e-4; // key queries and removal by time

    w3dCTimelineBase() = default;
    // Deletes an owned ease curve.
    ~w3dCTimelineBase() override;
    w3dCTimelineBase(const w3dCTimelineBase&) = delete;
    w3dCTimelineBase& operator=(const w3dCTimelineBase&) = delete;

    virtual bool IsValid() const = 0;
    virtual double Duration();
    virtual double LastKeyTime();
    virtual double FirstKeyTime();
    // Writes the value at t into the bound value; evaluated = 1 when there were keys.
    virtual int32_t Evaluate(const double* t, int32_t* evaluated) = 0;
    // Stores the bound value as a key at t; created tells whether a key was added.
    virtual int32_t RecordValue(const double* t, bool* created) = 0;
    virtual int32_t RecordValueAtKeyTime(const double* t, bool* created) = 0;
    // Key i; i must lie within 0 .. KeyCount() - 1.
    virtual w3dCKeyframeBase* KeyAt(int32_t i) = 0;
    virtual int32_t RemoveKey(int32_t i) = 0;
    // Removes the key equal to the given one (a copy of a key of this timeline: same time,
    // flags and, where the timeline can compare them, value); 6 when there is none.
    virtual int32_t RemoveEqualKey(const w3dCKeyframeBase& key)
    {
        for (uint32_t i = 0; i < KeyCount(); ++i) {
            const w3dCKeyframeBase* k = KeyAt(int32_t(i));
            if (k->time == key.time && k->flags == key.flags)
                return RemoveKey(int32_t(i));
        }
        return kErrNotFound;
    }
    virtual int32_t RemoveAllKeys() = 0;
    virtual uint32_t KeyCount() const = 0;
    // The n-th selected key counting from 1 in table order, or null.
    virtual w3dCKeyframeBase* SelectedKey(int32_t n);
    // Two passes over the keys for values that hold data outside their key: the first retains
    // each key's data, the second releases it. Plain values hold none: 0.
    virtual int32_t FirstValuePass() { return kNoErr; }
    virtual int32_t SecondValuePass() { return kNoErr; }
    virtual int32_t SelectAll(bool on) = 0;
    virtual int32_t SelectKey(int32_t i, bool on) = 0;
    virtual int32_t NewEmptyLike(w3dCTimelineBase** out) const = 0;
    // Copies this timeline into *out, creating it when *out is null; a failed copy leaves
    // *out null.
    virtual int32_t CopyTo(w3dCTimelineBase** out) const = 0;
    // Moves every selected key by *dt (onto the nearest multiple of *snap when given; never
    // before 0), keeping the keys in time order; true when the first key moved earlier or the
    // last later. A timeline that cannot reorder its keys leaves them where they are.
    virtual bool ShiftSelectedKeys([[maybe_unused]] const double* dt, [[maybe_unused]] const double* snap)
    {
        return false;
    }
    // Puts a selected copy right after every selected key and deselects the source; 9 when
    // memory runs out. A timeline that cannot copy its keys keeps them as they are.
    virtual int32_t DuplicateSelectedKeys() { return kNoErr; }
    // A free-standing copy of key i, kept outside the timeline (an undo step's key) and given
    // back with DeleteKeyCopy of a timeline of the same kind; null when memory is short or the
    // timeline cannot copy its keys.
    virtual w3dCKeyframeBase* CopyKey([[maybe_unused]] int32_t i)
    {
        return nullptr;
    }
    virtual void DeleteKeyCopy([[maybe_unused]] w3dCKeyframeBase* key) { }
    // Inserts a copy of a key that CopyKey of this kind of timeline made, in time order; 9 when
    // memory runs out, 28 when the timeline cannot hold copies.
    virtual int32_t InsertKeyInOrder([[maybe_unused]] const w3dCKeyframeBase& key)
    {
        return kErrNotImplemented;
    }
    // Puts the keys in time order.
    virtual int32_t SortKeys() { return kNoErr; }
    virtual bool IsValueKeyedAt(const double* t) = 0;

    // The key at t or the last before it (after: the key at t or the first after it, that is
    // where a key of time t goes). Starts at the cursor and leaves it at the answer.
    int32_t LocateKey(const double* t, bool after);
    bool HasKeyAt(const double* t);
    bool BracketKeys(const double* t, int32_t* before, int32_t* after);
    // Folds a time past the last key by the repeat mode.
    double WrapTime(const double* t);
    // 100000 when there is no later key; 0 when there is no earlier one.
    double NextKeyTime(const double* t);
    double PreviousKeyTime(const double* t);

    void SetChannelId(int32_t id) { channelId_ = id; }
    int32_t ChannelId() const { return channelId_; }
    int32_t RepeatMode() const { return repeatMode_; }
    void SetRepeatMode(int32_t mode) { repeatMode_ = mode; }
    int32_t SelectedCount() const { return selectedCount_; }
    // The time room's marks on the timeline (not stored): kCurveTrackMark while its channel is
    // the room's curve track, so that a new collection of the tracks picks it again.
    enum : uint32_t { kCurveTrackMark = 0x1 };
    uint32_t RoomFlags() const { return roomFlags_; }
    void SetRoomFlags(uint32_t bits, bool on) { roomFlags_ = on ? (roomFlags_ | bits) : (roomFlags_ & ~bits); }

    // Binds the evaluator (null: the timeline steps from key to key); the timeline owns it when
    // owns is set, and never owns a null one. An owned evaluator bound before is deleted.
    void SetEvaluator(w3dCTimeEvalBase* evaluator, bool owns);
    w3dCTimeEvalBase* Evaluator() const { return evaluator_; }
    bool OwnsEvaluator() const { return ownsEvaluator_ != 0; }

    // The timeline's ease curve, or null.
    w3dCAccelEngine* GetAccelEngine() const { return accelEngine_; }
    // Deletes the curve when the timeline owns it; the owning flag stays as it was.
    void ClearEaseEngine();
    // Replaces the curve; the timeline owns a curve given to it.
    void SetEaseEngine(w3dCAccelEngine* engine);
    // Bytes of the ease-curve block stored after the keys: 44 + 28 per point, 0 without a
    // curve or without points.
    uint32_t EaseCurveBlockSize() const;

protected:
    // NextKeyTime (next) or PreviousKeyTime through the ease curve: the keys beside t are
    // found where the curve reaches their times. Needs at least one key.
    double EasedNeighbourKeyTime_(double t, bool next);
    // Key selection through KeyAt, for timelines that keep their keys their own way: both
    // answer the selected count.
    int32_t MarkKeySelected(int32_t i, bool on);
    int32_t MarkAllKeysSelected(bool on);

    int32_t channelId_ = 0;
    int32_t cursor_ = 0;
    int32_t selectedCount_ = 0;
    int32_t repeatMode_ = 0;  // 0 none, 1 loop, 2 pendulum, 3 repeat
    uint32_t roomFlags_ = 0;
    w3dCAccelEngine* accelEngine_ = nullptr;
    uint8_t ownsEase_ = 0;
    w3dCTimeEvalBase* evaluator_ = nullptr;
    uint8_t ownsEvaluator_ = 0;
};
