#pragma once
// C3dBase: the root of every scene entity (objects, lights, cameras, materials, textures, sky,
// gradients, HDRI images, tree data). It carries the reference count, a valid flag, the 32-bit
// resource id, a name of at most 255 characters and the database that owns the entity, and
// fixes the operations through which the database, the scene reader and writer and the
// editors handle any entity: family and type codes, attaching, copying and persistence as one
// resource entry per entity.
//
// Every record begins with this header (264 bytes), in the writer's byte order:
//   0  int32     byte-order word, written 1; any other value: swap every numeric field
//   4  int32     header version, written 1
//   8  char[256] name, NUL-terminated

#include <cstdint>
#include <ostream>

#include "fulcrum/core/BaseRecord.h"
#include "garnet/kernel/Referenced.h"

class C3dBaseSys;
class C3dEntityStore;
class C3dHeightField;
class C3dLight;
class C3dMaterial;
class C3dObject;

class C3dBase : public CBaseObject, public CReferenced {
public:
    // What an entity's record names but cannot hold (channel timelines, its material, textures,
    // other entities), kept from the reading of the record until Load has fetched it. The
    // entity owns it; it is never written.
    class CLink : public CBaseObject {
    public:
        ~CLink() override = default;
        virtual bool IsValid() const { return true; }
        // The resource type name of what the record links; null when not named.
        virtual const char* LinkTypeName() const { return nullptr; }
    };

    static constexpr uint32_t kNameSize = 256;
    static constexpr uint32_t kHeaderSize = 264;
    // Draws of a fresh id before a save gives up on a taken id.
    static constexpr int kMaxIdDraws = 1000;

    // Callers that save under fresh ids set it. A taken id is renewed whether it is set or
    // not, so that a save never drops an entity; the switch stays for those callers.
    static bool sRenewIds;
    static bool RenewIds() { return sRenewIds; }
    // A nonzero id for an entity that no database holds (a saved material, for one).
    static int32_t NewUnattachedId();

    C3dBase();
    ~C3dBase() override;
    C3dBase(const C3dBase&) = delete;
    C3dBase& operator=(const C3dBase&) = delete;

    virtual bool IsValid() const { return valid_ == 1; }
    virtual uint32_t FamilyCode() const = 0;
    virtual uint32_t TypeCode() const = 0;
    virtual uint32_t SubTypeCode() const { return 0; }
    virtual bool IsFamily(uint32_t) const { return false; }
    // The entity as a light, null for any other: what a cast to C3dLight gives, without the cast
    // the render's light loops would pay on every ray.
    virtual C3dLight* AsLight() { return nullptr; }
    // The same for a material and a height field, which the shading of every hit asks for.
    virtual C3dMaterial* AsMaterial() { return nullptr; }
    virtual C3dHeightField* AsHeightField() { return nullptr; }
    // The same for any object, which the document's passes over all its objects ask for.
    virtual C3dObject* AsObject() { return nullptr; }
    const C3dObject* AsObject() const { return const_cast<C3dBase*>(this)->AsObject(); }
    // Copies the name into the other entity.
    virtual int32_t CopyValuesTo(C3dBase* other) const;
    // The resource type of the entity's record (at most 15 characters are stored).
    virtual const char* ResourceTypeName() const = 0;
    // Called by the database that takes the entity: one reference, the owner, and an id
    // unique in that database when the entity has none.
    virtual int32_t AttachToSpool(C3dBaseSys* database);
    // Called by the database that lets the entity go: one reference less, no owner. The
    // database decides about deletion.
    virtual int32_t DetachFromSpool(C3dBaseSys* database);
    virtual void SetDefaults() {}
    virtual void DropLoadLink() {}
    virtual uint32_t PersistentSize() const { return kHeaderSize; }
    // Reads the header at offset 0 and advances offset past it: 6 for an empty block, 8 for
    // one too short for the header.
    virtual int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset);
    // Fetches the entry {ResourceTypeName, id}, takes id as its own and reads the record.
    virtual int32_t Load(C3dEntityStore& store, int32_t id);
    // Writes the header at offset; 21 when the block is too small.
    virtual int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const;
    // Creates and fills the entity's entry. A taken id is replaced by a fresh random one; a
    // failure after the entry was added removes it again.
    virtual int32_t AddResEntries(C3dEntityStore& store);
    virtual int32_t RemoveResEntries(C3dEntityStore& store, int32_t id);

    const char* Name() const { return name_; }
    // At most 255 characters remain; null empties the name.
    void SetName(const char* text);
    // A name that no entity of the owning database bears: a stem and a number.
    int32_t MakeUniqueName(const char* baseText);

    int32_t ResourceId() const { return resourceId_; }
    // The owning database's id index follows the change.
    void SetResourceId(int32_t id);
    C3dBaseSys* Owner() const { return owner_; }
    void SetOwner(C3dBaseSys* owner) { owner_ = owner; }

private:
    uint8_t valid_ = 1;
    int32_t resourceId_ = 0;
    char name_[kNameSize] = {};
    C3dBaseSys* owner_ = nullptr;
};

// Removes the entity through its database (deleted once nothing references it), or deletes it
// when it has none.
void DisposeObject(C3dBase* entity);

std::ostream& operator<<(std::ostream& os, const C3dBase& entity);
