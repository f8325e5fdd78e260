// The resource entries a light writes beside its record: the materials and the distance
// gradient that no database holds, one key record per channel with keys, and the entry of its
// excluded object names; and the channels' display names.

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/Lights.h"
#include "quarn/material/ColorKeys.h"
#include "quarn/material/Gradient.h"
#include "quarn/material/Material.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/sky/ObjectNameSet.h"

// Moves a light's keyed channels, excluded names and linked materials and gradient between the
// light and an entity store. Tables pair a channel number with a stored type name and a value
// kind, and ids are kept by table position, where 0 means that nothing is stored. Saving picks the
// ids first and then writes under them, and removal walks the same ids. Loading runs the object's
// own load, then uses up lightLink_ and classLink_, creating each timeline before its keys are
// read into it. The type names double as fallback display names, so changing one also changes
// which stored keys are found.
const C3dLight::SChannelEntry C3dLight::kLightChannels[9] = {
    {7, "Light_C", C3dLight::EChannelKind::kColor},         {8, "Light_Int", C3dLight::EChannelKind::kDouble},   {9, "Light_Rad", C3dLight::EChannelKind::kDouble},
    {10, "Light_ShAmb", C3dLight::EChannelKind::kDouble},   {11, "Light_Rng", C3dLight::EChannelKind::kDouble},  {12, "Light_GrRng", C3dLight::EChannelKind::kDouble},
    {13, "Light_GrDlt", C3dLight::EChannelKind::kDouble},   {14, "Light_ShAmbCol", C3dLight::EChannelKind::kColor}, {15, "Light_SInt", C3dLight::EChannelKind::kDouble},
};

namespace {

// Class channels start at 16, right after the shared 7 to 15. GetChannelName finds an entry as
// channel - 16, so a class table has to stay gapless and in channel order.
const C3dLight::SChannelEntry kPyramidLightChannels_[] = {
    {16, "PyrL_eFallOffX", C3dLight::EChannelKind::kFloat}, {17, "PyrL_eFallOffY", C3dLight::EChannelKind::kFloat}};
// The spelling differs from the pyramid's names. These strings are the types the keys are stored
// under, so they have to stay exactly as they are.
const C3dLight::SChannelEntry kCubeLightChannels_[] = {
    {16, "CubeL_eFalloffX", C3dLight::EChannelKind::kFloat}, {17, "CubeL_eFalloffY", C3dLight::EChannelKind::kFloat}};
// A double channel, unlike the pyramid's and cube's float ones, so its keys go through the double
// timeline writer and ReadScalarKeys.
const C3dLight::SChannelEntry kCylinderLightChannels_[] = {{16, "CylL_eFalloff", C3dLight::EChannelKind::kDouble}};
const C3dLight::SChannelEntry kConeLightChannels_[] = {{16, "ConL_eFallOff", C3dLight::EChannelKind::kDouble}};
// "bad allocation" has always been the stored type of the edge-softness keys (channel 17);
// files rely on it. Channel 16 never has a timeline.
const C3dLight::SChannelEntry kParallelLightChannels_[] = {
    {16, "Parallel_eEdgeSoftness", C3dLight::EChannelKind::kFloat}, {17, "bad allocation", C3dLight::EChannelKind::kFloat}};
// All four value kinds occur here. The position in the table, 0 to 3, also selects the slot in the
// class id array.
const C3dLight::SChannelEntry kDistantLightChannels_[] = {{16, "Distant_eDirection", C3dLight::EChannelKind::kVector},
                                                          {17, "Distant_eIntensity", C3dLight::EChannelKind::kDouble},
                                                          {18, "Distant_eInteractColor", C3dLight::EChannelKind::kColor},
                                                          {19, "Distant_eEdgeSoftness", C3dLight::EChannelKind::kFloat}};
// The cluster's channels never have timelines, so nothing is stored under these.
const C3dLight::SChannelEntry kClusterLightChannels_[] = {
    {16, "Cluster_eEdgeSoftness", C3dLight::EChannelKind::kVector}, {17, "bad allocation", C3dLight::EChannelKind::kFloat}};
// Two colours and a vector; kind has to match the timeline's key type, because it alone selects
// the writer and the reader.
const C3dLight::SChannelEntry kSunLightChannels_[] = {{16, "SunL_eDiscClr", C3dLight::EChannelKind::kColor},
                                                      {17, "SunL_eHaloClr", C3dLight::EChannelKind::kColor},
                                                      {18, "SunL_eSunVctr", C3dLight::EChannelKind::kVector}};

// N is deduced from the array, so the count handed out cannot drift from the table when a row is
// added. The tables have static storage, so the pointer stays valid after the call.
template <size_t N>
uint32_t LightChannelTable_(const C3dLight::SChannelEntry (&table)[N], const C3dLight::SChannelEntry*& entries)
{
    entries = table;
    return uint32_t(N);
}

// The context must already carry the store, the timeline and the entry. Each case has its
// counterpart in ReadLightChannel_, and the two switches must change together or stored keys are
// read in another layout.
int32_t WriteLightChannel_(C3dLight::EChannelKind kind, STimelineResWriter& context)
{
    switch (kind) {
    case C3dLight::EChannelKind::kColor: return WriteColorKeysEntry(context);
    case C3dLight::EChannelKind::kDouble: return WriteDoubleTimelineEntry(context);
    case C3dLight::EChannelKind::kFloat: return WriteFloatKeysEntry(context);
    case C3dLight::EChannelKind::kVector: return WriteVectorKeysEntry(context);
    }
    // Reached only by a kind that none of the cases names; nothing has been written then.
    return kErrInvalidParameter;
}

// Fills the timeline already set in the context from the entry set there, so the caller has to
// create the timeline first.
int32_t ReadLightChannel_(C3dLight::EChannelKind kind, STimelineResWriter& context)
{
    switch (kind) {
    case C3dLight::EChannelKind::kColor: return ReadStoredLinksEx(context);
    case C3dLight::EChannelKind::kDouble: return ReadScalarKeys(context);
    case C3dLight::EChannelKind::kFloat: return ReadStoredLinks(context);
    case C3dLight::EChannelKind::kVector: return ReadVectorKeys(context);
    }
    return kErrInvalidParameter;
}

// A missing timeline and one without keys count the same, so a channel whose keys were all deleted
// gets no entry.
bool HasKeys_(const C3dLight& light, uint32_t channel)
{
    const w3dCTimelineBase* t = light.Timelines().Timeline(int32_t(channel));
    return t && t->KeyCount() != 0;
}

// Free ids for the channels of a table with keys, 0 for the others.
int32_t AssignLightIds_(C3dEntityStore& store, const C3dLight& light, const C3dLight::SChannelEntry* table,
                        uint32_t count, int32_t* ids)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Cleared before the test, so that an id from an earlier save does not survive once the
        // channel has lost its keys.
        ids[i] = 0;
        if (!HasKeys_(light, table[i].channel))
            continue;
        if (int32_t err = FindFreeChannelResourceId(store, table[i].typeName, ids[i]))
            return err;
    }
    return kNoErr;
}

// Expects ids that AssignLightIds_ set for this same table. A non-zero id vouches for a timeline
// with keys, which is why the timeline is not tested again here.
int32_t WriteLightChannels_(C3dEntityStore& store, C3dLight& light, const C3dLight::SChannelEntry* table,
                            uint32_t count, const int32_t* ids)
{
    // One context serves the whole table: the store stays, while the timeline and entry are
    // replaced for each channel.
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ids[i])
            continue;
        context.timeline = light.Timelines().Timeline(int32_t(table[i].channel));
        context.SetEntry(table[i].typeName, ids[i]);
        if (int32_t err = WriteLightChannel_(table[i].kind, context))
            return err;
    }
    return kNoErr;
}

// Stops at the first entry that cannot be removed and reports kErrGeneric whatever the store
// answered. The ids themselves are left unchanged.
int32_t RemoveLightChannels_(C3dEntityStore& store, const C3dLight::SChannelEntry* table, uint32_t count,
                             const int32_t* ids)
{
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] && store.RemoveResEntry(CResRef(table[i].typeName, ids[i])) != kNoErr)
            return kErrGeneric;
    return kNoErr;
}

// A material or gradient no database holds writes its own entries under an id of its own.
int32_t AddLinkedEntries_(C3dEntityStore& store, C3dBase* entity)
{
    if (!entity || entity->Owner())
        return kNoErr;
    // An id given earlier is kept, so saving again writes under the same id.
    if (entity->ResourceId() == 0)
        entity->SetResourceId(C3dBase::NewUnattachedId());
    return entity->AddResEntries(store);
}

int32_t CopyLightChannelName_(const char* name, char* text, uint32_t size)
{
    const size_t n = std::strlen(name);
    // The size has to cover the terminator: "Light_C" has 7 characters and needs 8 bytes. When it
    // does not fit, text is left untouched rather than cut short.
    if (!text || n + 1 > size)
        return kErrOutOfMemory;
    std::memcpy(text, name, n + 1);
    return kNoErr;
}

} // namespace

// C3dLight's save, load and naming code gets a class's own channels through this call and uses the
// returned count as its loop bound.
uint32_t C3dPyramidLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kPyramidLightChannels_, e); }
uint32_t C3dCubeLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kCubeLightChannels_, e); }
uint32_t C3dCylinderLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kCylinderLightChannels_, e); }
uint32_t C3dConeLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kConeLightChannels_, e); }
uint32_t C3dParallelLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kParallelLightChannels_, e); }
uint32_t C3dDistantLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kDistantLightChannels_, e); }
uint32_t C3dClusterLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kClusterLightChannels_, e); }
uint32_t C3dSunLight::ClassChannels(const SChannelEntry*& e) const { return LightChannelTable_(kSunLightChannels_, e); }

// Has to run before anything is written, since the writers take the ids from channelIds and from
// the class's own array.
int32_t C3dLight::AssignChannelResourceIds(C3dEntityStore& store)
{
    if (int32_t err = AssignLightIds_(store, *this, kLightChannels, 9, channelIds))
        return err;
    const SChannelEntry* table = nullptr;
    const uint32_t count = ClassChannels(table);
    int32_t* ids = ClassChannelIds();
    // A class without an id array has no class ids to assign, which counts as success.
    return ids ? AssignLightIds_(store, *this, table, count, ids) : kNoErr;
}

// C3dObject::AddResEntries comes last, when the ids of the linked materials, the gradient, the
// channels and the name set are all settled. Any failure returns at once, and entries already
// added stay in the store.
int32_t C3dLight::AddResEntries(C3dEntityStore& store)
{
    // Null links are allowed here; AddLinkedEntries_ passes over them and over entities that have
    // an owner.
    for (C3dBase* linked : {static_cast<C3dBase*>(auxMaterial_), static_cast<C3dBase*>(flareMaterial_),
                            static_cast<C3dBase*>(distanceGradient_.get())})
        if (int32_t err = AddLinkedEntries_(store, linked))
            return err;
    if (int32_t err = AssignChannelResourceIds(store))
        return err;
    const SChannelEntry* table = nullptr;
    const uint32_t count = ClassChannels(table);
    if (const int32_t* ids = ClassChannelIds())
        if (int32_t err = WriteLightChannels_(store, *this, table, count, ids))
            return err;
    if (int32_t err = WriteLightChannels_(store, *this, kLightChannels, 9, channelIds))
        return err;

    // The excluded names: an id of the light's own, free in this store.
    if (int32_t err = FindFreeChannelResourceId(store, CObjectNameSet::kResourceType, nameSetId_))
        return err;
    // The set is written even when excludedNames is empty.
    CObjectNameSet names;
    for (const std::string& name : excludedNames)
        names.Insert(name);
    STimelineResWriter context;
    context.spoolSystem = &store;
    context.SetEntry(CObjectNameSet::kResourceType, nameSetId_);
    if (int32_t err = WriteObjectNameSet(names, context))
        return err;
    return C3dObject::AddResEntries(store);
}

// The store is marked only after all of the light's entries went in, so a failed save does not
// mark it.
int32_t C3dSunLight::AddResEntries(C3dEntityStore& store)
{
    if (int32_t err = C3dLight::AddResEntries(store))
        return err;
    store.MarkSunEntry();
    return kNoErr;
}

// Works from the ids the light holds, so they must still be those of the last save or load. The
// object's own entries go last and stay if an earlier removal fails.
int32_t C3dLight::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    // Every entry the save wrote goes, so that nothing is left behind in the file.
    const SChannelEntry* table = nullptr;
    const uint32_t count = ClassChannels(table);
    if (const int32_t* ids = ClassChannelIds())
        if (RemoveLightChannels_(store, table, count, ids) != kNoErr)
            return kErrGeneric;
    if (RemoveLightChannels_(store, kLightChannels, 9, channelIds) != kNoErr)
        return kErrGeneric;
    // An id of 0 means that the light has no stored name set.
    if (nameSetId_ && store.RemoveResEntry(CResRef(CObjectNameSet::kResourceType, nameSetId_)) != kNoErr)
        return kErrGeneric;
    return C3dObject::RemoveResEntries(store, id);
}

int32_t C3dLight::Load(C3dEntityStore& store, int32_t id)
{
    // The object's load drops its own link when done; the light's stay until they are used.
    keepLightLinks_ = true;
    const int32_t err = C3dObject::Load(store, id);
    // Lowered before the error is looked at, so that a failed load does not leave the flag raised.
    keepLightLinks_ = false;
    if (err)
        return err;
    return LoadLinked_(store);
}

int32_t C3dLight::LoadLinked_(C3dEntityStore& store)
{
    // Without a link there is nothing to resolve. The link is cleared after use, so a second call
    // ends here.
    if (!lightLink_)
        return kNoErr;
    // Refers into lightLink_ itself, so link must not be used once that record is deleted below.
    const C3dLightLink& link = *lightLink_;
    // A material or gradient that fails to load leaves the timelines to be read all the same.
    if (link.auxCode) {
        auto* m = new (std::nothrow) C3dMaterial;
        if (!m)
            return kErrOutOfMemory;
        // Handed over before loading, so the light already holds the material whatever Load
        // returns.
        SetAuxMaterial(m);
        m->Load(store, link.auxId);
    }
    // Like a new light, a light whose record names no flare material has none: the record it
    // writes is then the one it was read from.
    if (link.flareCode) {
        auto* m = new (std::nothrow) C3dMaterial;
        if (!m)
            return kErrOutOfMemory;
        SetFlareMaterial(m);
        m->Load(store, link.flareId);
    }
    if (link.gradientCode) {
        std::unique_ptr<C3dGradient> gradient(new (std::nothrow) C3dGradient);
        if (!gradient)
            return kErrOutOfMemory;
        // Unlike the materials, the gradient is loaded while the local pointer still owns it, and
        // only then moved into the light.
        gradient->Load(store, link.gradientId);
        SetDistanceGradient(std::move(gradient));
    }

    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t i = 0; i < 9; ++i) {
        // Indexed by table position: slot 0 belongs to channel 7 and slot 8 to channel 15.
        const int32_t channelId = link.channelIds[i];
        if (!channelId)
            continue;
        const SChannelEntry& entry = kLightChannels[i];
        // The readers fill an existing timeline, so it has to be created before it is looked up.
        if (int32_t err = CreateChannelTimeline(entry.channel))
            return err;
        context.timeline = Timelines().Timeline(int32_t(entry.channel));
        // Stored keys of a channel that still has no timeline are passed over; the load goes on.
        if (!context.timeline)
            continue;
        // Older files keyed the specular intensity with the intensity's record.
        const bool sharesIntensity = entry.channel == 15 && channelId == link.channelIds[1];
        // If slots 1 and 8 both hold id 40, channel 15 is read from "Light_Int" 40 instead of
        // "Light_SInt" 40.
        context.SetEntry(sharesIntensity ? kLightChannels[1].typeName : entry.typeName, channelId);
        if (int32_t err = ReadLightChannel_(entry.kind, context))
            return err;
    }
    // The light keeps the id its excluded names were read under, as it keeps its key-record ids.
    nameSetId_ = link.nameSetId;
    if (link.nameSetId) {
        CObjectNameSet names;
        context.SetEntry(CObjectNameSet::kResourceType, link.nameSetId);
        if (int32_t err = ReadObjectNameSet(context, names))
            return err;
        // Added to the names already present, which are not cleared first.
        for (const std::string& name : names.Names())
            excludedNames.insert(name);
    }
    // Deleted only after its last use; the null pointer marks the link as resolved.
    delete lightLink_;
    lightLink_ = nullptr;

    if (!classLink_)
        return kNoErr;
    const SChannelEntry* table = nullptr;
    const uint32_t count = ClassChannels(table);
    for (uint32_t i = 0; i < count; ++i) {
        // The class link stores its ids in the order of the class table, so reordering a table
        // would give keys to the wrong channel.
        const int32_t channelId = classLink_->channelIds[i];
        if (!channelId)
            continue;
        if (int32_t err = CreateChannelTimeline(table[i].channel))
            return err;
        // A channel the class never creates has no timeline to fill.
        context.timeline = Timelines().Timeline(int32_t(table[i].channel));
        if (!context.timeline)
            continue;
        context.SetEntry(table[i].typeName, channelId);
        if (int32_t err = ReadLightChannel_(table[i].kind, context))
            return err;
    }
    delete classLink_;
    classLink_ = nullptr;
    return kNoErr;
}

// Channels 7 to 15 are shared, those from 16 belong to the class, and the rest go to C3dObject.
// Channel 14, for example, is index 7, "Light_ShAmbCol".
int32_t C3dLight::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel >= 7 && channel <= 15) {
        // When the callback is set, its answer is final: an error from it is returned without
        // falling back to the type name.
        if (sCopyParameterName)
            return sCopyParameterName(3, channel - 7, text, size);
        return CopyLightChannelName_(kLightChannels[channel - 7].typeName, text, size);
    }
    const SChannelEntry* table = nullptr;
    const uint32_t count = ClassChannels(table);
    // The upper bound follows the class: a cone light has one channel of its own, so 16 is named
    // here and 17 is passed to C3dObject.
    if (channel >= 16 && channel < 16 + count) {
        if (sCopyParameterName)
            return sCopyParameterName(ClassChannelNameList(), channel - 16, text, size);
        return CopyLightChannelName_(table[channel - 16].typeName, text, size);
    }
    return C3dObject::GetChannelName(channel, text, size);
}
