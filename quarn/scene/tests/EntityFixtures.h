/*
 * Supplies an animated entity with three channels over plain doubles, and a resource store that
 * keeps the bytes of its entries in a map. The entity describes its channels and an optional child
 * through overrides, and its timelines work on the doubles by address. In the store an entry has
 * to be added before it can be written, and a result code placed in a failure field is returned
 * until the field is zero again.
 */
#pragma once
// Small entities and a resource store in memory for the scene entity tests.

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/scene/EntityStore.h"

// An animated entity with three double channels a, b, c.
class CTestEntity : public C3dAnimBase {
public:
    // Timelines get the addresses of these elements, which are right for this entity only;
    // BindTimelines points them here again.
    double values[3] = {0, 0, 0};
    // Borrowed, nothing here deletes it; while it is null the entity reports no subgroups.
    C3dAnimBase* sub = nullptr;

    uint32_t FamilyCode() const override { return FourCC("test"); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    const char* ResourceTypeName() const override { return "CTestEntity"; }
    uint32_t ChannelCount() const override { return 3; }
    uint32_t SubGroupCount() const override { return sub ? 1 : 0; }
    uint32_t SubCount(uint32_t g) const override { return g == 0 && sub ? 1 : 0; }
    C3dAnimBase* SubEntity(uint32_t g, uint32_t) const override { return g == 0 ? sub : nullptr; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override
    {
        // The name needs two bytes, a letter and the terminator: channel 1 gives "b".
        if (channel >= 3 || size < 2)
            return kErrNotFound;
        text[0] = char('a' + channel);
        text[1] = 0;
        return kNoErr;
    }
    int32_t CreateChannelTimeline(uint32_t channel) override
    {
        if (int32_t err = C3dAnimBase::CreateChannelTimeline(channel))
            return err;
        // Channels past the three are left to the base class and are not an error.
        if (channel >= 3)
            return kNoErr;
        return Timelines().AddDoubleTimeline(int32_t(channel), &values[channel]);
    }
    void BindTimelines() override
    {
        for (int32_t c = 0; c < 3; ++c)
            if (auto* t = dynamic_cast<w3dCDoubleTimeline*>(Timelines().Timeline(c)))
                t->BindValue(&values[c]);
    }
};

// Entries by {type, id}; writes can be made to fail.
class CFakeStore : public C3dEntityStore {
public:
    std::map<std::pair<std::string, int32_t>, std::vector<uint8_t>> entries;
    int32_t failWrites = 0;
    int32_t failAdds = 0;
    // Counts refused adds as well.
    int adds = 0;

    static std::pair<std::string, int32_t> Key(const CResRef& ref) { return {ref.Type(), ref.Identity()}; }
    int32_t AddResEntry(const CResRef& ref) override
    {
        ++adds;
        if (failAdds)
            return failAdds;
        // emplace leaves an existing entry untouched; a new one stays empty until it is written.
        return entries.emplace(Key(ref), std::vector<uint8_t>()).second ? kNoErr : kErrDuplicated;
    }
    int32_t RemoveResEntry(const CResRef& ref) override
    {
        return entries.erase(Key(ref)) ? kNoErr : kErrNotFound;
    }
    int32_t WriteResEntry(const CResRef& ref, const uint8_t* data, uint32_t size) override
    {
        if (failWrites)
            return failWrites;
        auto it = entries.find(Key(ref));
        if (it == entries.end())
            return kErrNotFound;
        it->second.assign(data, data + size);
        return kNoErr;
    }
    int32_t ReadResEntry(const CResRef& ref, std::vector<uint8_t>& out) override
    {
        auto it = entries.find(Key(ref));
        if (it == entries.end())
            return kErrNotFound;
        out = it->second;
        return kNoErr;
    }
};
