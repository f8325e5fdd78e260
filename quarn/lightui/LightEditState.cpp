/*
 * Keeps what the light editor needs beside its window and converts between lights and editor
 * values. The restore table pairs each edited light with a private copy; its entries end either in
 * RestoreLights, which writes the copies back, or in HandOverTo, which passes them to an undo
 * action and empties the table. The dots hold a small state machine with at most one current dot.
 * The remaining functions work on the light passed to them and share no state.
 */
#include "quarn/lightui/LightEditState.h"

#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/lightui/LightAction.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Gradient.h"

int32_t CLightRestoreTable::AddRestoreEntry(C3dObject* light)
{
    C3dObject* copy = CLightAction::SavedCopy(light);
    if (!copy)
        return kErrOutOfMemory;
    try {
        entries_.push_back(SRestoreLightData{light, copy, 0});
    } catch (const std::bad_alloc&) {
        DisposeObject(copy);
        return kErrOutOfMemory;
    }
    return kNoErr;
}

void CLightRestoreTable::Clear(bool keepCopies)
{
    if (!keepCopies)
        for (const SRestoreLightData& entry : entries_)
            if (entry.copy)
                DisposeObject(entry.copy);
    entries_.clear();
}

void CLightRestoreTable::RestoreLights()
{
    for (const SRestoreLightData& entry : entries_) {
        if (!entry.light)
            continue;
        const uint32_t noted = entry.light->Flags();
        if (entry.copy && CLightAction::RestoresType(entry.light->TypeCode())) {
            entry.copy->CopyValuesTo(entry.light);
            entry.copy->CopyTimelinesTo(entry.light);
        }
        // Bits the copy brings back stay only when the light had them too.
        const uint32_t now = entry.light->Flags();
        // Clears the bits that are set now but were not before: flags of 5 that became 6 through
        // the copy lose bit value 2 and end as 4.
        C3dObject::SetObjectFlags(now & ~noted, entry.light, false);
    }
}

int32_t CLightRestoreTable::HandOverTo(CLightAction& action)
{
    int32_t result = kNoErr;
    for (SRestoreLightData& entry : entries_) {
        // An entry skipped here keeps its copy, which the Clear below then deletes.
        if (!entry.light || !entry.copy || !entry.copy->IsValid())
            continue;
        C3dObject* copy = entry.copy;
        entry.copy = nullptr;  // the action owns it now, also when it could not keep it
        if (const int32_t err = action.AddBefore(entry.light, copy); err && !result)
            result = err;
    }
    Clear(false);
    return result;
}

int32_t CLightRestoreTable::LightAt(int32_t index, C3dObject* current, C3dObject*& light) const
{
    light = nullptr;
    // Tested before the general negative check, since -1 is a valid request for the current light.
    if (index == -1) {
        light = current;
        return kNoErr;
    }
    if (index < 0)
        return kErrInvalidParameter;
    if (uint32_t(index) >= entries_.size())
        return kStatusNothingToChange;
    C3dObject* candidate = entries_[uint32_t(index)].light;
    if (candidate && candidate->TypeCode() == FourCC("sunl"))
        return 1;
    light = candidate;
    return kNoErr;
}

CLightDots::EClick CLightDots::Click(int32_t index, bool option)
{
    if (index < 0 || index >= kDots)
        return kBeep;
    if (option) {
        if (index == 0)
            return kBeep;
        // Emptying the current dot leaves no dot current, so a later click has no old dot to set
        // back to 1.
        if (current_ == index)
            current_ = -1;
        state_[index] = 0;
        return kNotify;
    }
    state_[index] = 2;
    // With dot 1 current, a click on dot 3 leaves state 1 in dot 1 and 2 in dot 3. A second click
    // on dot 3 changes nothing.
    if (current_ >= 0 && current_ != index)
        state_[current_] = 1;
    current_ = index;
    return kNotify;
}

void CLightDots::ClearCurrent()
{
    if (current_ >= 0)
        state_[current_] = 1;
    current_ = -1;
}

bool IsExcluded(const C3dLight& light, const C3dObject* object)
{
    return light.excludedNames.count(object ? std::string(object->Name()) : std::string("Background")) != 0;
}

std::vector<SExcludeItem> ExcludeComboItems(const CDynTable<C3dObject*>& objects, const C3dLight& light)
{
    std::vector<SExcludeItem> items;
    for (uint32_t i = 0; i < objects.Used(); ++i) {
        C3dObject* object = *objects[i];
        if (!object || object->FamilyCode() != FourCC("3dob") || !object->Name()[0] ||
            std::strstr(object->Name(), "Copy of") || object->Parent())
            continue;
        // The command counts from the object's place in the scene table, so skipped objects leave
        // gaps: objects 0 and 3 get 10 and 13. The name is cut to 16 characters for display, while
        // the tick is looked up with the full name.
        items.push_back(SExcludeItem{std::string(object->Name()).substr(0, 16), int32_t(10 + i), object,
                                     IsExcluded(light, object)});
    }
    items.push_back(SExcludeItem{"Background", 9, nullptr, IsExcluded(light, nullptr)});
    return items;
}

int32_t GetSoftnessFromLight(const C3dObject& light, int32_t& softness)
{
    const uint32_t type = light.TypeCode();
    double value = 0.0;
    if (type == FourCC("sphr")) {
        softness = 0;
        return 1;
    }
    // The type code decides the cast, so each code must stay paired with the class that carries
    // that field.
    if (type == FourCC("cone") || type == FourCC("cyln"))
        value = static_cast<const C3dRoundBeamLight&>(light).falloff;
    else if (type == FourCC("cube") || type == FourCC("pyrm"))
        value = static_cast<const C3dSquareBeamLight&>(light).falloffX;
    else if (type == FourCC("dist"))
        value = static_cast<const C3dDistantLight&>(light).spotSoftness;
    else if (type == FourCC("prll"))
        value = static_cast<const C3dParallelLight&>(light).edgeSoftness;
    else
        return kNoErr;
    // Truncates rather than rounds: 0.37 gives 7.4 and so 7.
    softness = int32_t(20.0 * value);
    return kNoErr;
}

int32_t ResetDistanceGradient(C3dGradient& gradient)
{
    gradient.ClearColorPivots();
    gradient.ClearAlphaPivots();
    if (const int32_t err = gradient.AddColorPivot(CImVector(uint8_t(255), uint8_t(255), uint8_t(255)), 0.0f, 0.5f))
        return err;
    return gradient.AddColorPivot(CImVector(uint8_t(0), uint8_t(0), uint8_t(0)), 1.0f, 0.5f);
}

int32_t CopyShapeTimelines(C3dLight& target, const C3dLight& source)
{
    const uint32_t type = target.TypeCode();
    if (source.TypeCode() == FourCC("sphr") || type == FourCC("sphr"))
        return kNoErr;
    const bool square = type == FourCC("cube") || type == FourCC("pyrm");
    if (!square && type != FourCC("cone") && type != FourCC("cyln"))
        return kNoErr;
    // The target's type sets the range, so a cone target takes channel 16 alone even from a cube
    // source.
    const uint32_t last = square ? 17 : 16;
    if (source.Timelines().HasChannels())
        return source.CopyChannelTimelines(&target, 16, last);
    // A source without timelines: only the shape channels of the target go (copying the whole
    // list would drop every other timeline of the target).
    for (uint32_t c = 16; c <= last; ++c)
        if (target.Timelines().HasTimeline(int32_t(c)))
            target.Timelines().SetTimeline(int32_t(c), nullptr);
    target.BindTimelines();
    return kNoErr;
}

C3dVector UpdateClusterDirection(C3dClusterLight& light)
{
    const C34Matrix& frame = light.FrameMatrix();
    C3dVector direction(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
    // A row of zero length skips the normalising and is stored as the zero vector.
    if (direction.SquaredMag() > 0.0)
        direction.Normalize();
    light.clusterDirection = direction;
    return direction;
}
