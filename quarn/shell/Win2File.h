#pragma once
// CWin2File: the reader of ".vlc" scene files. Such a file is a resource composite file that
// keeps each scene object as one resource of a type named after its class, in a record of its
// own layout: big-endian words, while the matrices, the mesh vertices and normals and some camera
// values are little-endian doubles taken as stored. The document's reading drives it type by
// type (C3dDocument::ImportWin2File); its materials come through the objects that name them.
//
// Common object record (at least 748 bytes): the name (zero-terminated) at 0; main flags 136,
// attribute flags 140, a spare word 144, the material's resource id 148; the origin matrix at
// 344 and the main matrix at 636 (12 doubles each); the family index 736 and a family word 740;
// then the part of the type (see Win2File.cpp).

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/LoadedGroups.h"

class CTexturePictureReader;

class CBaseTexture;
class C3dMaterial;
class C3dObject;
class CResourceEnv;
class CSpoolSys;

// The resource type of a type index of the layout (0-27); null outside.
const char* Win2TypeName(uint32_t index);
// The type index of a current family and type code; -1 for none.
int32_t Win2TypeIndex(uint32_t family, uint32_t type);

class CWin2File : public CWin2Reader {
public:
    static constexpr uint32_t kCommonRecordSize = 748;
    static constexpr int32_t kMostTerrainSide = 2048;
    static constexpr uint32_t kMostGroupMembers = 500;
    // Groups inside groups deeper than this are not read (a file's groups may name each other).
    static constexpr int32_t kMostGroupDepth = 64;

    // database: where the entities go (null: nowhere, they are handed back only); scratch: where
    // the resources are loaded (null: the application's spool system).
    CWin2File(CResourceEnv* env, bool merge, C3dBaseSys* database, int32_t option, CSpoolSys* scratch = nullptr);
    ~CWin2File() override;
    CWin2File(const CWin2File&) = delete;
    CWin2File& operator=(const CWin2File&) = delete;

    // ---- What the document's reading asks ----------------------------------------------------
    int32_t Begin() override;
    std::vector<SWin2PendingGroup>& PendingGroups() override { return pending_; }
    // Every resource of the type, in the order of the file's table, through ReadObject; the
    // first error.
    int32_t ReadResourcesOfType(uint32_t typeIndex) override;
    // The first "C3dBaseSky" resource's name; 6 when the file has none.
    int32_t ReadSky(C3dAnimBase* sky) override;
    bool ReadDocSettings(SWin2DocSizes& out) override;

    // ---- Records --------------------------------------------------------------------------------
    // The entity of one object resource (data, size bytes): created, converted, given the
    // resource id and, with out, handed back. Types without a record of their own (12-16 and
    // above 24) make nothing and answer 0.
    virtual int32_t ReadObject(const uint8_t* data, uint32_t size, uint32_t typeIndex, int32_t id, C3dObject** out);
    // Name, flags, family, matrices and the material of the common record: 2 when it is shorter
    // than 748 bytes.
    virtual int32_t ReadCommonRecord(C3dObject* object, const uint8_t* data, uint32_t size);
    // The creator's entity with a default material, added to the database (when there is one),
    // then its common record. 9 when the creator gives nothing or no material can be made.
    int32_t CreateObject(C3dObject*& out, C3dBaseSys::CCreator creator, const uint8_t* data, uint32_t size);
    // The members a group's record names, read from their resources (last of the type first) and
    // linked under the group; groups among them read their own members. The first error.
    int32_t ReadGroupMembers(C3dObject* group);
    // The "C3dBaseMaterial" resource of the id converted into material: 0 also when the file has
    // no such resource; else the framework's code.
    int32_t ReadMaterial(int32_t id, C3dMaterial* material);
    // A texture of the kind ('vltx' procedural, 'pctx' picture) from its resource: 6 for another
    // kind or a missing resource, 9 when it cannot be made.
    int32_t ReadTexture(CBaseTexture*& out, uint32_t kind, int32_t id);

    // The file read, where its entities go and where its resources are loaded (none owned).
    CResourceEnv* Env() const { return env_; }
    C3dBaseSys* Database() const { return database_; }
    CSpoolSys* Scratch() const { return scratch_; }
    // The group member lists of the groups read (by the group's entity).
    const std::vector<SWin2PendingMember>* MembersOf(const C3dObject* group) const;

private:
    int32_t ReadResource_(const char* type, int32_t id, std::vector<uint8_t>& out) const;
    int32_t ReadGroupMembers_(C3dObject* group, int32_t depth);

    CResourceEnv* env_;
    bool merge_;
    C3dBaseSys* database_;
    int32_t option_;
    CSpoolSys* scratch_;
    std::vector<SWin2PendingGroup> pending_;
    // Reads the pictures of the file's picture textures; made at the first one.
    std::unique_ptr<CTexturePictureReader> pictures_;
};

// The older material record converted into the material (the textures it names read through
// the reader): 0, or the first texture's error.
int32_t ConvertOlderMaterial(CWin2File& reader, const uint8_t* data, uint32_t size, C3dMaterial& material);

// Makes the program's reader of ".vlc" files the one the document uses.
void InstallWin2FileReader();
