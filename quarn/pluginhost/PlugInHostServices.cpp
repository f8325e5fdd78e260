/*
 * Answers the calls a plug-in makes on the program: document handle, folders, memory blocks,
 * objects, selection, grouping, progress and messages. FillHostTable puts these functions into the
 * table a plug-in calls through, lets the other service families add theirs and closes the
 * remaining gaps. A service that takes a document first turns the handle into a C3dDocument
 * through PlugInDocument, which also finishes pending triangle look-ups, and goes on to its
 * arguments only then. The shared state is the current document host, the set of allocated blocks,
 * the list of created meshes and the progress procedure in use.
 */
#include "quarn/shell/GroupCommands.h"
#include "quarn/pluginhost/PlugInHostServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "platform/SystemInfo.h"
#include "quarn/pluginhost/PlugInCommandMessages.h"
#include "quarn/pluginhost/PlugInErrors.h"
#include "quarn/pluginhost/PlugInTriangleLookUps.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/light/3dLight.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Null until SetPlugInDocHost is called. The pointer doubles as the document handle given to
// plug-ins, so changing the host makes handles given out earlier stop matching.
CPlugInDocHost* gPlugInDocHost = nullptr;
// Plain pointers to meshes made by HostCreateObject, in order of creation. The list does not own
// them; other code reaches it through MeshImportList.
std::vector<C3dObject*> gPlugInMeshImports;
// The blocks HostAllocate gave out: only these go back to the pool.
std::set<char*> gPlugInBlocks;

constexpr uint32_t kHostServicesSelectMark = 0x80;
constexpr uint32_t kHostServicesMadeMark = 0x200;

// Copies a folder path whole or not at all: a buffer that is too small is refused and left
// untouched, never filled with a shortened path.
int32_t HostServicesCopyFolder(const std::string& text, char* path, int32_t size)
{
    if (!path)
        return kPlugErrNullArg;
    if (size <= 0)
        return kPlugErrBadSize;
    // size() leaves out the closing zero, so equality is already too small. A path of 5 characters
    // needs a size of at least 6; with size 5 the call answers kPlugErrBadSize.
    if (text.size() >= size_t(size))
        return kPlugErrBadSize;
    std::memcpy(path, text.c_str(), text.size() + 1);
    return kPlugOk;
}

// The document's object list, held while a service reads it.
class CHostObjectList {
public:
    // The holder is given the address of the table reference, so table_ has to be set first.
    // Members are initialised in the order they are declared, which is why table_ stands above
    // holder_ below.
    explicit CHostObjectList(C3dDocument& document) : table_(document.ObjectTable()), holder_(&table_) {}
    // Callers ask this before they use Count or At, and answer kPlugErrMemory when the list could
    // not be held.
    bool IsHeld() const { return holder_.IsHeld(); }
    uint32_t Count() const { return table_.Used(); }
    // The cast gives null for an entry that is not a C3dObject, so loops over the list test each
    // pointer before reading through it. The index is not checked here; the caller keeps it below
    // Count.
    C3dObject* At(uint32_t i) const { return dynamic_cast<C3dObject*>(*table_.Item_(i)); }

private:
    C3dObjectSpoolTable& table_;
    CHolder holder_;
};

} // namespace

CPlugInDocHost* PlugInDocHost() { return gPlugInDocHost; }
void SetPlugInDocHost(CPlugInDocHost* host) { gPlugInDocHost = host; }
std::vector<C3dObject*>& MeshImportList() { return gPlugInMeshImports; }

C3dDocument* PlugInDocument(PluginDoc doc)
{
    // Whatever the service reads or changes, the look-ups of normals and texture coordinates
    // handed to their thread are done first.
    SettleTriangleLookUps();
    // The triangle look-ups are settled above and the waiting flat normals inside this call, so
    // both are finished before any service sees the document.
    return PlugInDocumentUnsettled(doc);
}

// The same handle check without waiting for the triangle look-ups; only the flat normals are
// settled. A caller that reads or changes what those look-ups work on needs PlugInDocument
// instead.
C3dDocument* PlugInDocumentUnsettled(PluginDoc doc)
{
    SettleWaitingFlatNormals();
    // The handle is only compared with the current host, never read through, so an outdated or
    // foreign value yields null, which the services report as kPlugErrNoDocument.
    if (!doc || !gPlugInDocHost || doc != static_cast<PluginDoc>(gPlugInDocHost))
        return nullptr;
    return gPlugInDocHost->Document();
}

// Tells whether a handle names an entity the document's database holds now. Services that take an
// object handle use it before they read the object, because a plug-in may keep a handle after the
// object was deleted.
bool IsPlugInObject(C3dDocument& document, const C3dObject* object)
{
    C3dBaseSys* database = document.Database();
    return object && database && database->HoldsEntity(object);
}

// ---- Document, version, folders, memory -------------------------------------------------------

namespace {

// The handle is the host itself, not the document. It is null while the host has no document, so a
// plug-in never gets a handle that leads nowhere at that moment.
PluginDoc HostGetDocument() { return gPlugInDocHost && gPlugInDocHost->Document() ? gPlugInDocHost : nullptr; }

int32_t HostGetAppFolder(char* path, int32_t size)
{
    std::string folder = platform::ProgramFolder();
    // Unlike the three folder services below, an unknown program folder is an error. Those copy an
    // empty path and succeed when there is no host.
    if (folder.empty())
        return kPlugErrFailed;
    return HostServicesCopyFolder(folder, path, size);
}

int32_t HostGetDataFolder(char* path, int32_t size)
{
    return HostServicesCopyFolder(gPlugInDocHost ? gPlugInDocHost->DataFolder() : std::string(), path, size);
}

int32_t HostGetPlugInFolder(char* path, int32_t size)
{
    return HostServicesCopyFolder(gPlugInDocHost ? gPlugInDocHost->PlugInFolder() : std::string(), path, size);
}

int32_t HostGetPlugInDataFolder(char* path, int32_t size)
{
    return HostServicesCopyFolder(gPlugInDocHost ? gPlugInDocHost->PlugInDataFolder() : std::string(), path, size);
}

// Gives a plug-in a block from the object pool and records its address, which is what later allows
// HostDispose to take it back. On every failure past the null check *out is null.
int32_t HostAllocate(char** out, int32_t size)
{
    if (!out)
        return kPlugErrNullArg;
    *out = nullptr;
    CMemPool* pool = CMemPool::Objects();
    // A negative size must be refused before the cast below: -1 would turn into a request for
    // 4294967295 bytes.
    if (size < 0 || !pool)
        return kPlugErrMemory;
    char* block = pool->Allocate(uint32_t(size));
    if (!block)
        return kPlugErrMemory;
    try {
        gPlugInBlocks.insert(block);
    } catch (const std::bad_alloc&) {
        // A block that cannot be recorded could never be disposed of by the plug-in, so it goes
        // straight back to the pool.
        pool->Dispose(block);
        return kPlugErrMemory;
    }
    *out = block;
    return kPlugOk;
}

int32_t HostDispose(char* block)
{
    // The set never holds null, because a failed allocation returns before the insert. Disposing
    // of null therefore lands in the branch below and succeeds, while an unknown address or a
    // second disposal of the same block answers kPlugErrNotFound and never reaches the pool.
    const auto found = gPlugInBlocks.find(block);
    if (found == gPlugInBlocks.end())
        return block ? kPlugErrNotFound : kPlugOk;
    // The address leaves the set before the pool gets the block, so the pool may hand out the same
    // address again and HostAllocate can record it as new.
    gPlugInBlocks.erase(found);
    if (CMemPool* pool = CMemPool::Objects())
        pool->Dispose(block);
    return kPlugOk;
}

// ---- Objects ------------------------------------------------------------------------------------

int32_t HostCountObjects(PluginDoc doc, int32_t* count)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    if (!count)
        return kPlugErrNullArg;
    // This count covers the document's object list, the same list HostGetObjectByIndex reads, so
    // valid indexes run from 0 to count - 1.
    CHostObjectList list(*document);
    if (!list.IsHeld())
        return kPlugErrMemory;
    *count = int32_t(list.Count());
    return kPlugOk;
}

int32_t HostCountObjectsOfType(PluginDoc doc, int32_t type, int32_t* count)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    if (!count)
        return kPlugErrNullArg;
    // Counts in the database rather than in the object list, so the result is not a bound for
    // HostGetObjectByIndex.
    C3dBaseSys* database = document->Database();
    if (!database)
        return kPlugErrFailed;
    int32_t n = 0;
    for (uint32_t i = 0; i < database->Count(); ++i) {
        const C3dBase* entity = database->Entity(i);
        // The family is tested along with the type, so a light or camera is not counted even when
        // its type code is the one asked for.
        if (entity && entity->FamilyCode() == FourCC("3dob") && entity->TypeCode() == uint32_t(type))
            ++n;
    }
    *count = n;
    return kPlugOk;
}

int32_t HostGetObjectByIndex(PluginDoc doc, int32_t index, PluginObject* out)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    if (!out)
        return kPlugErrNullArg;
    *out = nullptr;
    CHostObjectList list(*document);
    if (!list.IsHeld())
        return kPlugErrMemory;
    // The list is read only within its entries.
    if (index < 0 || uint32_t(index) >= list.Count())
        return kPlugErrRange;
    *out = list.At(uint32_t(index));
    return kPlugOk;
}

int32_t HostFindObjectByName(PluginDoc doc, const char* name, PluginObject* out)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    if (!out || !name)
        return kPlugErrNullArg;
    *out = nullptr;
    // These two names are reserved for the document's own cameras and are answered before the list
    // is searched. An ordinary object called "Camera" cannot be found by name here, and a missing
    // camera ends the search with kPlugErrNotFound.
    if (std::strcmp(name, "Camera") == 0 || std::strcmp(name, "Director") == 0) {
        C3dObject* camera = std::strcmp(name, "Camera") == 0 ? document->CurrentCamera()
                                                             : document->StandardCamera(kDirectorCameraIndex);
        *out = camera;
        return camera ? kPlugOk : kPlugErrNotFound;
    }
    CHostObjectList list(*document);
    if (!list.IsHeld())
        return kPlugErrMemory;
    // The comparison is exact, including case, and the first match in list order wins when several
    // objects share a name.
    for (uint32_t i = 0; i < list.Count(); ++i) {
        C3dObject* object = list.At(i);
        if (object && object->Name() && std::strcmp(object->Name(), name) == 0) {
            *out = object;
            return kPlugOk;
        }
    }
    return kPlugErrNotFound;
}

int32_t HostGetMappedObject(PluginDoc doc, int32_t index, PluginObject* out)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    C3dRaytraceParm* parameters = document->GetRaytraceParm();
    const C3dObjectTable* table = parameters ? &parameters->IndexedObjects() : nullptr;
    // Indexes start at 1 here, unlike HostGetObjectByIndex: index 1 reads entry 0, and with three
    // used entries index 3 is the last one accepted. The table is null without raytrace
    // parameters, and that test stands before the one that reads its length.
    if (index <= 0 || uint32_t(index) > C3dRenderParm::kIndexedSlots || !table || uint32_t(index) > table->Used())
        return kPlugErrNullArg;
    if (!out)
        return kPlugErrNullObject;
    *out = *table->GetEntry(uint32_t(index) - 1);
    return kPlugOk;
}

int32_t HostGetObjectType(PluginDoc doc, PluginObject handle, int32_t* type)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    auto* object = static_cast<C3dObject*>(handle);
    if (!object)
        return kPlugErrNullObject;
    if (!type)
        return kPlugErrNullArg;
    // Membership is checked before the type is asked for, since working out the type may need a
    // live object.
    if (!IsPlugInObject(*document, object))
        return kPlugErrNotFound;
    *type = int32_t(PlugInObjectType(*document, object));
    return kPlugOk;
}

int32_t HostValidateObject(PluginDoc doc, PluginObject handle)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    if (!handle)
        return kPlugErrNullObject;
    return IsPlugInObject(*document, static_cast<C3dObject*>(handle)) ? kPlugOk : kPlugErrNotFound;
}

int32_t HostCreateObject(PluginDoc doc, int32_t type, PluginObject* out, const char* name)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    if (out)
        *out = nullptr;
    C3dObject* object = nullptr;
    const int32_t made = CreatePlugInObject(*document, uint32_t(type), object);
    // kErrNotFound goes back to the plug-in unchanged; other creation errors are translated to
    // plug-in codes.
    if (made != kNoErr)
        return made == kErrNotFound ? made : FrameworkErrorToPlugin(made);
    // Triangle meshes are noted for MeshImportList until kMeshImportLimit entries are reached.
    // Beyond that, or when the list cannot grow, the mesh is still created and returned but is
    // missing from the list.
    if (object->TypeCode() == FourCC("tmsh") && gPlugInMeshImports.size() < kMeshImportLimit) {
        try {
            gPlugInMeshImports.push_back(object);
        } catch (const std::bad_alloc&) {
        }
    }
    if (out)
        *out = object;
    // A given name is made unique, so the object may end up with a different one than the plug-in
    // asked for; a plug-in should keep the handle rather than look the name up again. Without a
    // name the host names the object by its type.
    if (name && *name)
        object->MakeUniqueName(name);
    else if (gPlugInDocHost)
        gPlugInDocHost->NameObjectByType(object);
    SelectObject(document->Selection(), object, true);
    // Both marks are set in one call, 0x80 | 0x200 = 0x280, the same pair HostGroupList puts on a
    // new group.
    C3dObject::SetStateFlags(kHostServicesSelectMark | kHostServicesMadeMark, object, true);
    return kPlugOk;
}

int32_t HostDuplicateObject(PluginDoc doc, PluginObject handle, PluginObject* out)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    if (out)
        *out = nullptr;
    auto* object = static_cast<C3dObject*>(handle);
    if (!object)
        return kPlugErrNullObject;
    if (!IsPlugInObject(*document, object))
        return kPlugErrNotFound;
    // The copy goes into the same database as its source. The spools are rebuilt only when a copy
    // was made.
    C3dObject* copy = object->Duplicate(document->Database(), true, true, true, false, false);
    if (copy)
        document->RebuildSpools(false);
    if (out)
        *out = copy;
    return kPlugOk;
}

int32_t HostDeleteObject(PluginDoc doc, PluginObject handle)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    auto* object = static_cast<C3dObject*>(handle);
    if (!object)
        return kErrNotFound;
    return DeletePlugInObject(*document, object);
}

int32_t HostDeleteObjectByIndex(PluginDoc doc, int32_t index)
{
    PluginObject object = nullptr;
    // The object list is held only inside the lookup and is free again when it returns, before the
    // deletion changes it. The lookup's error is passed on as it is.
    if (const int32_t err = HostGetObjectByIndex(doc, index, &object))
        return err;
    return HostDeleteObject(doc, object);
}

int32_t HostDeleteObjectByName(PluginDoc doc, const char* name)
{
    PluginObject object = nullptr;
    // The name follows the rules of HostFindObjectByName, so "Camera" means the current camera,
    // and of several objects with one name only the first is deleted.
    if (const int32_t err = HostFindObjectByName(doc, name, &object))
        return err;
    return HostDeleteObject(doc, object);
}

int32_t HostSelectObject(PluginDoc doc, PluginObject handle)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    auto* object = static_cast<C3dObject*>(handle);
    if (!object)
        return kPlugErrNullObject;
    if (!IsPlugInObject(*document, object))
        return kPlugErrNotFound;
    return SelectObject(document->Selection(), object, false) ? kPlugOk : kPlugErrFailed;
}

int32_t HostDeselectObject(PluginDoc doc, PluginObject handle)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    auto* object = static_cast<C3dObject*>(handle);
    if (!object)
        return kPlugErrNullObject;
    if (!IsPlugInObject(*document, object))
        return kPlugErrNotFound;
    // DeselectObject returns an error code and SelectObject a truth value, so the two results are
    // tested in opposite ways.
    return DeselectObject(object, document->Selection()) == kNoErr ? kPlugOk : kPlugErrFailed;
}

// The selected objects in selection order; false when the list cannot grow.
bool HostServicesSelection(C3dDocument& document, std::vector<C3dObject*>& objects)
{
    // The pointers are copied out of the selection table, so grouping or ungrouping works on a
    // list that stays the same while the selection itself may change.
    C3dObjectTable& selection = document.SelectionTable();
    try {
        for (uint32_t i = 0; i < selection.Used(); ++i)
            objects.push_back(*selection[i]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The objects a plug-in listed, each checked to be the document's; false for a bad list.
bool HostServicesListed(C3dDocument& document, const PluginObject* list, int32_t count, std::vector<C3dObject*>& objects)
{
    // An empty list is valid, and its pointer may then be null; only a negative count or a missing
    // list with entries is refused.
    if (count < 0 || (count > 0 && !list))
        return false;
    try {
        for (int32_t i = 0; i < count; ++i) {
            auto* object = static_cast<C3dObject*>(list[i]);
            // One foreign or null handle refuses the whole list. This happens before any grouping
            // starts, so the document is still unchanged.
            if (!IsPlugInObject(document, object))
                return false;
            objects.push_back(object);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Shared end of HostGroupSelection and HostGroupObjects: the first passes the selection, the
// second a checked list, and from here on both behave alike.
int32_t HostGroupList(C3dDocument& document, const std::vector<C3dObject*>& objects, const char* name,
                      PluginObject* out)
{
    if (out)
        *out = nullptr;
    // Fewer than two objects make no group, yet this is not an error: the plug-in gets kPlugOk
    // with a null handle and has to look at the handle to know whether a group exists.
    if (objects.size() < 2)
        return kPlugOk;
    if (!gPlugInDocHost)
        return kPlugErrFailed;
    C3dGroup* group = nullptr;
    // The result code alone is not enough, because the group is used right below; a missing group
    // counts as a failure too.
    if (gPlugInDocHost->GroupObjects(objects, name, group) != kNoErr || !group)
        return kPlugErrFailed;
    C3dObject::SetStateFlags(kHostServicesSelectMark | kHostServicesMadeMark, group, true);
    document.RebuildSpools(false);
    if (out)
        *out = group;
    return kPlugOk;
}

int32_t HostGroupSelection(PluginDoc doc, const char* name, PluginObject* out)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    std::vector<C3dObject*> objects;
    if (!HostServicesSelection(*document, objects))
        return kPlugErrFailed;
    return HostGroupList(*document, objects, name, out);
}

int32_t HostGroupObjects(PluginDoc doc, const PluginObject* list, int32_t count, const char* name, PluginObject* out)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    std::vector<C3dObject*> objects;
    if (!HostServicesListed(*document, list, count, objects))
        return kPlugErrFailed;
    return HostGroupList(*document, objects, name, out);
}

// Shared end of the two ungroup services. Candidates may be a mix of groups and other objects,
// since the selection is passed on unfiltered.
int32_t HostUngroupList(C3dDocument& document, const std::vector<C3dObject*>& candidates)
{
    bool ungrouped = false;
    if (UngroupGroupsAmong(document, candidates, false, ungrouped) != kNoErr)
        return kPlugErrFailed;
    // The refresh is skipped when no candidate was ungrouped, so a call that changed nothing
    // causes no redraw.
    if (ungrouped && gPlugInDocHost)
        gPlugInDocHost->RefreshAfterChange();
    return kPlugOk;
}

int32_t HostUngroupSelection(PluginDoc doc)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    std::vector<C3dObject*> objects;
    if (!HostServicesSelection(*document, objects))
        return kPlugErrFailed;
    return HostUngroupList(*document, objects);
}

int32_t HostUngroupObjects(PluginDoc doc, const PluginObject* list, int32_t count)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    std::vector<C3dObject*> objects;
    if (!HostServicesListed(*document, list, count, objects))
        return kPlugErrFailed;
    return HostUngroupList(*document, objects);
}

// Clears the way for an imported scene: reports how many suns the document already has and removes
// a plane that is its only object apart from suns and cameras. With a camera, a sun and a plane,
// sunCount is 1, others is 1 and the plane is deleted. With one more object others is 2 and
// nothing is deleted.
int32_t HostPrepareSceneImport(PluginDoc doc, int32_t* suns)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    C3dObject* plane = nullptr;
    int32_t others = 0, sunCount = 0;
    {
        // The inner block ends the hold on the object list before the plane is deleted below,
        // because the deletion changes that very list.
        CHostObjectList list(*document);
        if (!list.IsHeld())
            return kPlugErrMemory;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            C3dObject* object = list.At(i);
            if (!object)
                continue;
            // Only sun lights are set apart here. Any other light falls through to the next test
            // and counts among the others, so its presence keeps the plane.
            if (object->FamilyCode() == FourCC("lght") && object->TypeCode() == FourCC("sunl")) {
                ++sunCount;
            } else if (object->FamilyCode() != FourCC("camr")) {
                ++others;
                if (object->FamilyCode() == FourCC("3dob") && object->TypeCode() == FourCC("plne"))
                    plane = object;
            }
        }
    }
    if (suns)
        *suns = sunCount;
    // Both tests are needed: a single sphere also gives others == 1 but leaves plane null, and
    // with two planes plane is set but others is 2.
    if (others == 1 && plane)
        return DeletePlugInObject(*document, plane);
    return kPlugOk;
}


} // namespace

int32_t HostGetVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision)
{
    // Each part is optional; a plug-in passes null for those it does not want.
    if (major)
        *major = int32_t(kPlugInHostVersion[0]);
    if (minor)
        *minor = int32_t(kPlugInHostVersion[1]);
    if (build)
        *build = int32_t(kPlugInHostVersion[2]);
    if (revision)
        *revision = int32_t(kPlugInHostVersion[3]);
    return kPlugOk;
}

// Stands in when no progress procedure is set: it shows nothing and answers kPlugOk.
int32_t DefaultHostShowProgress(const char*, int32_t, int32_t) { return kPlugOk; }

namespace {

// The procedure that really shows progress. The table holds HostShowProgressSettled instead, so
// this can be exchanged without touching a table already filled. It is never null.
PlugInProgressEntry gShownProgress = DefaultHostShowProgress;

// The progress window may draw the document: the look-ups handed to their thread are done first.
int32_t HostShowProgressSettled(const char* text, int32_t done, int32_t total)
{
    SettleTriangleLookUps();
    SettleWaitingFlatNormals();
    return gShownProgress(text, done, total);
}

} // namespace

// Stores the procedure and returns the wrapper to use in its place. There is one stored procedure
// for the whole program, so the latest call decides for every holder of the wrapper; null brings
// back the silent default.
PlugInProgressEntry SettledProgressEntry(PlugInProgressEntry procedure)
{
    gShownProgress = procedure ? procedure : DefaultHostShowProgress;
    return HostShowProgressSettled;
}

// Lets code outside this namespace free a block under the same rule as a plug-in: only an address
// recorded by HostAllocate goes back to the pool.
int32_t DisposePlugInBlock(void* block) { return HostDispose(static_cast<char*>(block)); }

namespace {

// The answer of each slot without a service: it does no work and reports kPlugErrCancelled, so a
// plug-in calling such a slot gets an error code.
int32_t HostUnsupported() { return kPlugErrCancelled; }

int32_t HostPumpMessages()
{
    // Painting may read the document, so the pending look-ups and normals have to be finished
    // before paint messages are handled. This is done even without a host.
    SettleTriangleLookUps();
    SettleWaitingFlatNormals();
    if (gPlugInDocHost)
        gPlugInDocHost->PumpPaintMessages();
    return kPlugOk;
}

// The slot count is taken from the array's own type, so a run of unused slots that changes its
// length in the table needs no change here.
template <size_t N>
void HostServicesFillUnused(PluginUnsupportedProc (&slots)[N])
{
    for (PluginUnsupportedProc& slot : slots)
        slot = HostUnsupported;
}

} // namespace

// Fills a table in three steps: the unused runs and this code's services, then the other families,
// then a sweep over what is left. The sweep recognises an open slot by null, so the table has to
// come in zeroed; leftover values would be taken for services.
void FillHostTable(PluginHostTable& t)
{
    HostServicesFillUnused(t.unused1);
    HostServicesFillUnused(t.unused7);
    HostServicesFillUnused(t.unused19);
    HostServicesFillUnused(t.unused41);
    HostServicesFillUnused(t.unused62);
    HostServicesFillUnused(t.unused76);
    HostServicesFillUnused(t.unused86);
    HostServicesFillUnused(t.unused98);
    HostServicesFillUnused(t.unused124);
    HostServicesFillUnused(t.unused153);
    HostServicesFillUnused(t.unused182);
    HostServicesFillUnused(t.unused215);
    HostServicesFillUnused(t.unused231);
    HostServicesFillUnused(t.unused258);
    HostServicesFillUnused(t.unused284);
    HostServicesFillUnused(t.unused309);
    HostServicesFillUnused(t.unused338);
    t.HostUnsupported = HostUnsupported;

    t.HostGetDocument = HostGetDocument;
    t.HostGetVersion = HostGetVersion;
    t.HostGetAppFolder = HostGetAppFolder;
    t.HostGetDataFolder = HostGetDataFolder;
    t.HostGetPlugInFolder = HostGetPlugInFolder;
    t.HostGetPlugInDataFolder = HostGetPlugInDataFolder;
    t.HostAllocate = HostAllocate;
    t.HostDispose = HostDispose;

    t.HostCountObjects = HostCountObjects;
    t.HostCountObjectsOfType = HostCountObjectsOfType;
    t.HostGetObjectByIndex = HostGetObjectByIndex;
    t.HostFindObjectByName = HostFindObjectByName;
    t.HostGetObjectType = HostGetObjectType;
    t.HostGetMappedObject = HostGetMappedObject;
    t.HostValidateObject = HostValidateObject;
    t.HostCreateObject = HostCreateObject;
    t.HostDuplicateObject = HostDuplicateObject;
    t.HostDeleteObject = HostDeleteObject;
    t.HostDeleteObjectByIndex = HostDeleteObjectByIndex;
    t.HostDeleteObjectByName = HostDeleteObjectByName;
    t.HostSelectObject = HostSelectObject;
    t.HostDeselectObject = HostDeselectObject;
    t.HostGroupSelection = HostGroupSelection;
    t.HostGroupObjects = HostGroupObjects;
    t.HostUngroupSelection = HostUngroupSelection;
    t.HostUngroupObjects = HostUngroupObjects;
    t.HostPrepareSceneImport = HostPrepareSceneImport;

    // The wrapper goes into the table, not the procedure itself, so plug-in progress calls also
    // settle the look-ups first.
    t.HostShowProgress = HostShowProgressSettled;
    t.HostPumpMessages = HostPumpMessages;
    // The families run after the assignments above, so a family that sets the same slot replaces
    // the entry made here, and a later family replaces an earlier one.
    FillCommandServices(t);
    FillFormatServices(t);
    FillValueServices(t);
    FillMeshServices(t);
    FillTerrainServices(t);
    FillSkyServices(t);
    FillImageServices(t);
    // A slot no family filled still answers: never a null entry.
    auto* slots = reinterpret_cast<PluginUnsupportedProc*>(&t);
    // The table is walked as a flat array of procedure pointers. That works only while the struct
    // holds nothing but such pointers and kPluginHostSlots equals their number; a field of another
    // kind or a wrong count would make the loop read or write the wrong memory.
    for (uint32_t i = 0; i < kPluginHostSlots; ++i)
        if (!slots[i])
            slots[i] = HostUnsupported;
}

// The application's services that import plug-ins look up by name when they run (Shift held at
// the start of an import, the message of a file they could read only in part): exported from the
// program's executable, outside the host table.
extern "C" __attribute__((visibility("default"))) int32_t QuarnApplShiftDown()
{
    // C linkage keeps the exported name plain and the visibility attribute keeps it in the
    // executable's symbol table. Import plug-ins find it by that exact name at run time, so
    // renaming it breaks them without any build error.
    return HostKeyHeld(EHostKey::kShift) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void QuarnApplNotifyError(const char* text)
{
    HostNotifyError(text);
}

// The open-file dialog for a plug-in that asks the user for a file it could not find.
extern "C" __attribute__((visibility("default"))) int32_t QuarnApplGetFile(char* path, size_t size, const char* filter,
                                                                         const char* title, const char* defaultName)
{
    // Checked before the dialog opens, so the user is not asked for a file whose path could not be
    // handed back.
    if (!HostFileDialogs() || !path || size == 0)
        return kErrNotFound;
    CFileSp chosen, folder;
    const int32_t err = HostGetFile(chosen, folder, filter, title, defaultName, nullptr);
    if (err != kNoErr)
        return err;
    // At most size bytes are written, closing zero included: with size 8, up to 7 characters. The
    // buffer is written only after a file was chosen.
    std::snprintf(path, size, "%s", chosen.Path());
    return kNoErr;
}
