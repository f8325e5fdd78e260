#pragma once
// The objects that cross the link to the figure-posing program, for the program's document
// window: the selection sent one object at a time (tessellated, with a copy of its material and
// its texture maps as JPEG files in the temporary folder), and the objects received turned into
// triangle meshes with materials and picture textures, collected apart until the announced
// number has arrived, then moved into the document. An object sent again with the same number
// is an animation frame of its meshes.

#include <cstdint>
#include <string>
#include <vector>

#include "quarn/files/BridgeRecords.h"
#include "quarn/files/PosewrightBridge.h"
#include "quarn/shell/PosewrightStart.h"

class C3dBaseSys;
class C3dColor;
class C3dHeightField;
class C3dDocument;
class C3dMaterial;
class C3dObject;
class C3dTriangleMesh;
class C3dCImage;
class CDocWindow;
class CImage;
struct SHitPoint;
struct SSurfaceSample;

// The import scene's own object database, where received objects wait: made through the document
// (capacity 100) on first use and kept by the bridge; null when it cannot be made.
C3dBaseSys* GetObjectDatabase(PosewrightBridge& bridge, C3dDocument* document);

class CPosewrightTransfers : public CPosewrightHost {
public:
    static constexpr int32_t kSendDetail = 32;
    static constexpr int32_t kBakeSide = 256;
    static constexpr int32_t kReceivedFamily = 20;

    // window may be null (no document: nothing is sent or received).
    CPosewrightTransfers(PosewrightBridge& bridge, CDocWindow* window);

    // ---- The link's host ----------------------------------------------------------------------
    void SetPointerBusy(bool busy) override;
    void NotifyError(const char* text) override;
    double AnimationTime() override;
    void CollectSelection(std::vector<C3dObject*>& queue) override;
    bool SendObject(C3dObject* object) override;
    void ReceiveObject() override;
    bool PeerRunning() override { return starter_.IsPosewrightRunning(); }
    int32_t StartPeer(int32_t installChoice) override;
    void EndStartedPeer() override { starter_.EndPosewright(); }
    CPosewrightStarter& Starter() { return starter_; }

    // ---- Sending ------------------------------------------------------------------------------
    // Whether an object of the selection goes to the other program.
    static bool IsEligible(const C3dObject* object);
    // The four records of the object into the cursor (material: the record of its material's
    // copy); the bytes written.
    uint32_t WriteObjectRecords(CBridgeCursor& cursor, C3dObject* object, const std::vector<C3dVector>& points,
                                const std::vector<std::array<double, 2>>& uvs, const CBridgeData::CTriangleGroup& triangles,
                                const CBridgeData::CMaterialChunk& material);
    // The map pair of kind 0-3 (diffuse, ambient, opacity, bump): 0, 1 when the channel has no
    // texture (or the picture is missing), else the image library's error.
    int32_t WriteMapFile(C3dObject* object, int32_t kind, C3dMaterial& material, BridgeString& name, BridgeString& path);
    // The four map pairs of a terrain, from its own channel pictures (C3dHeightField::
    // SaveMaterialMaps): each name with the path of its file, or an empty path when the terrain
    // has no picture for it. 0, 10002 when a picture cannot be held, or the image library's error.
    static int32_t WriteTerrainMapPairs(C3dHeightField& terrain, CBridgeData::CMapPairs& maps);
    // The colour a map's colour code (0 diffuse, 1 ambient, 5 opacity, 11 bump; others black)
    // writes for a baked sample, each component a multiple of 1/255.
    static C3dColor ChannelColor(const SHitPoint& hit, int32_t code, const SSurfaceSample& sample);
    // The folder the map files go to, ending in '/'.
    static std::string TemporaryFolder();

    // ---- Receiving ----------------------------------------------------------------------------
    // The three records at the cursor into meshes: the bytes read, or a negative code (-9 out of
    // memory, -2 a record the map cannot hold or an index past its table).
    int32_t ImportObject(CBridgeCursor& cursor);
    void FinishReceiving();
    // A new triangle mesh of the group's triangles over the positions, normals and texture
    // coordinates they use (each once), its bounds and geometry built: 0, 13 when no mesh can be
    // made, 9 out of memory, or the geometry's error (mesh null).
    int32_t BuildMeshFromGroup(C3dTriangleMesh*& mesh, const std::vector<C3dVector>& positions,
                               const std::vector<C3dVector>& normals, const std::vector<std::array<double, 2>>& texCoords,
                               const CBridgeData::CTriangleGroup& group);
    // Two or more received objects become the children of a new group of the receiving
    // database (family 0), named name, its origin at the centre of their world bounds: 0 (also
    // for fewer objects), or the group's creation error.
    int32_t GroupReceivedObjects(const std::vector<C3dObject*>& objects, const char* name);
    // The picture of the name from the document's list, or read from the path (alpha from red);
    // null when it cannot be had (outOfMemory set when its conversion ran out).
    C3dCImage* LoadBridgePicture(const char* name, const char* path, bool& outOfMemory);
    int32_t ApplyBridgeMap(C3dMaterial& material, const CBridgeData::SReceivedMaterial& record, int32_t kind);

private:
    C3dDocument* Document_() const;

    PosewrightBridge& bridge_;
    CDocWindow* window_;
    CPosewrightStarter starter_;
};
