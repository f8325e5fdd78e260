#pragma once
// Storing records as resource entries: one block under a reference, with a fresh id when the
// reference's id is taken; saving an entity's resources; giving entities ids of their own.

#include <cstdint>

#include "fulcrum/core/ResRef.h"

class C3dBase;
class C3dEntityStore;

// A random id for an entry whose id is taken: positive (readers take a negative id for a damaged
// one) and never 0.
int32_t DrawRenewedId();

// Adds the entry {type, id} of ref and writes the block into it. A taken id (7) is replaced by
// random ids until one is free when renew is set (ref then names the entry written); without
// renew nothing is written and 7 is answered. A failed write removes the entry again and
// answers the store's error (1 when it gave none).
[[nodiscard]] int32_t StoreResourceEntry(C3dEntityStore& store, const uint8_t* data, uint32_t size, CResRef& ref,
                                         bool renew);
// The same, renewing taken ids when the process-wide switch C3dBase::RenewIds is set.
[[nodiscard]] int32_t StoreResourceEntry(C3dEntityStore& store, const uint8_t* data, uint32_t size, CResRef& ref);

// Sets the switch that renews taken ids, gives the entity an id of its own and writes its
// resources.
[[nodiscard]] int32_t SaveObjectResources(C3dBase& entity, C3dEntityStore& store);
// Gives every entity of the table an id of its own (a program counter, never an address).
void AssignSelfIdentities(C3dBase* const* entities, uint32_t count);
