#include "quarn/scene/3dBase.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/ResourceEntries.h"

bool C3dBase::sRenewIds = false;

namespace {
// Ids for entities attached without a database.
int32_t gLooseIds = 0;

int32_t Base3dOrGeneric(int32_t err)
{
    return err ? err : kErrGeneric;
}
} // namespace

C3dBase::C3dBase() = default;

C3dBase::~C3dBase()
{
    valid_ = 0;
}

int32_t C3dBase::CopyValuesTo(C3dBase* other) const
{
    other->SetName(name_);
    return kNoErr;
}

int32_t C3dBase::NewUnattachedId()
{
    if (++gLooseIds <= 0)
        gLooseIds = 1;
    return gLooseIds;
}

void C3dBase::SetResourceId(int32_t id)
{
    if (owner_ && id != resourceId_)
        owner_->ResourceIdChanged_(resourceId_, id);
    resourceId_ = id;
}

int32_t C3dBase::AttachToSpool(C3dBaseSys* database)
{
    Reference();
    owner_ = database;
    if (resourceId_ == 0)
        resourceId_ = database ? database->NewEntityId() : NewUnattachedId();
    return kNoErr;
}

int32_t C3dBase::DetachFromSpool(C3dBaseSys*)
{
    Unreference();
    owner_ = nullptr;
    return kNoErr;
}

void C3dBase::SetName(const char* text)
{
    if (!text) {
        name_[0] = 0;
        return;
    }
    const size_t n = strnlen(text, kNameSize - 1);
    std::memmove(name_, text, n);
    name_[n] = 0;
}

int32_t C3dBase::MakeUniqueName(const char* baseText)
{
    std::string stem = baseText ? baseText : "Untitled 0";
    int64_t number = 1;
    const size_t len = stem.size();
    size_t stop = len;
    if (len > 1) {
        size_t i = len - 1;
        while (i > 0 && std::isdigit(static_cast<unsigned char>(stem[i])))
            --i;
        stop = i + 1;
    }
    if (len > 1 && stop < len) {
        // Trailing digits: they give the start number and are cut off.
        const long long read = std::strtoll(stem.c_str() + stop, nullptr, 10);
        number = read >= INT32_MAX ? int64_t(INT32_MAX) : int64_t(read) + 1;
        stem.resize(stop);
    } else if (stem.empty() || stem.back() != ' ') {
        stem += ' ';
    }
    // The stem gives way to the number, so that rising numbers keep giving new names; each entity
    // of the database blocks only a few numbers, so the search ends.
    std::string name;
    for (;;) {
        const std::string digits = std::to_string(number);
        name = stem.substr(0, kNameSize - 1 - digits.size()) + digits;
        if (!owner_)
            break;
        const C3dBase* holder = owner_->FindByName(name.c_str());
        if (!holder || holder == this)
            break;
        ++number;
    }
    SetName(name.c_str());
    return kNoErr;
}

int32_t C3dBase::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (!data || size < kHeaderSize)
        return kErrBufferSize;
    PutRecordField<int32_t>(data, size, 0, 1);
    PutRecordField<int32_t>(data, size, 4, 1);
    std::memset(data + 8, 0, kNameSize);
    std::memcpy(data + 8, name_, strnlen(name_, kNameSize - 1));
    offset += kHeaderSize;
    return kNoErr;
}

int32_t C3dBase::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (!data || size == 0)
        return kErrNotFound;
    if (size < kHeaderSize)
        return kErrDamagedData;
    // The header version is not otherwise used; derived readers repeat the test on word 0.
    int32_t version = 0;
    GetRecordField(data, size, 4, RecordIsForeign(data), version);
    char name[kNameSize];
    std::memcpy(name, data + 8, kNameSize - 1);
    name[kNameSize - 1] = 0;
    SetName(name);
    offset += kHeaderSize;
    return kNoErr;
}

int32_t C3dBase::Load(C3dEntityStore& store, int32_t id)
{
    const CResRef ref(ResourceTypeName(), id);
    SetResourceId(id);
    // The record is read from the store's own bytes: a large record (a terrain's elevations) is
    // not copied once more.
    try {
        return store.ReadResEntryWith(ref, [this](const uint8_t* data, uint32_t size) {
            uint32_t offset = 0;
            return ReadRecord(data, size, offset);
        });
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
}

int32_t C3dBase::AddResEntries(C3dEntityStore& store)
{
    // The record starts cleared (fields a writer skips stay 0); calloc hands a large record
    // cleared pages without a pass over them.
    const uint32_t size = PersistentSize();
    std::unique_ptr<uint8_t, void (*)(void*)> block(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)), &std::free);
    if (!block)
        return kErrOutOfMemory;
    uint32_t offset = 0;
    if (int32_t err = WriteRecord(block.get(), size, offset))
        return Base3dOrGeneric(err);
    // A taken id is renewed whatever the switch says, so that a save never drops an entity.
    CResRef ref(ResourceTypeName(), resourceId_);
    if (int32_t err = StoreResourceEntry(store, block.get(), size, ref, true))
        return Base3dOrGeneric(err);
    SetResourceId(ref.Identity());
    return kNoErr;
}

int32_t C3dBase::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    store.RemoveResEntry(CResRef(ResourceTypeName(), id));
    return kNoErr;
}

void DisposeObject(C3dBase* entity)
{
    if (!entity)
        return;
    if (C3dBaseSys* owner = entity->Owner())
        owner->Remove(entity, true, false);
    else
        delete entity;
}

std::ostream& operator<<(std::ostream& os, const C3dBase& entity)
{
    return os << FourCCText(entity.FamilyCode()) << "/" << FourCCText(entity.TypeCode()) << " \""
              << entity.Name() << "\" id " << entity.ResourceId() << " refs "
              << entity.ReferenceCount();
}
