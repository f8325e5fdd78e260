#pragma once
// The host's services to plug-ins, the entries of the host callback table: the document and
// its objects, folders, memory, material values, meshes, height fields, progress, paths and the
// sky. They reach the program's document window through CPlugInDocHost; the document handle a
// plug-in receives is that host.
//
// Every handle a plug-in hands back is checked before use: a document handle must be the
// current one (10007 otherwise), an object handle an entity of the document's database (10023
// otherwise), a memory block one the host gave out.

#include <cstdint>
#include <string>
#include <vector>

#include "quarn/files/PluginAbi.h"

class C3dAnimBase;
class C3dBaseSys;
class C3dCImage;
class C3dDocument;
class CImage;
class CPictTexture;
class C3dGroup;
class C3dObject;
class CUICmFunction;

// What the host services need of the program's document window.
class CPlugInDocHost {
public:
    virtual ~CPlugInDocHost() = default;
    virtual C3dDocument* Document() = 0;
    // The window's command function, which plug-in commands join.
    virtual CUICmFunction* Commands() = 0;
    // Names the object by its type from the "object names" list.
    virtual int32_t NameObjectByType(C3dObject* object) = 0;
    // Groups the objects (at least two) into a new group named from name (by type when null),
    // without an undo action: 0 with the group, or the grouping's failure.
    virtual int32_t GroupObjects(const std::vector<C3dObject*>& objects, const char* name, C3dGroup*& out) = 0;
    // The views marked for redrawing, the window modified and the palettes told (reason 2).
    virtual void RefreshAfterChange() = 0;
    // The time palette and the views after keys were added.
    virtual void RefreshAfterKeys() = 0;
    virtual void PumpPaintMessages() = 0;
    // Draws the document's scene as the window's views do, through its current camera, into the
    // image (cleared first); mode is the drawing's mode. 0, 9 when the image cannot be walked,
    // or the view set-up's failure.
    virtual int32_t DrawInto(CImage* image, int32_t mode) = 0;
    // The material new meshes copy; null for none.
    virtual C3dAnimBase* DefaultMaterial() = 0;
    // The data folder, the plug-in folder and the plug-in data folder.
    virtual std::string DataFolder() = 0;
    virtual std::string PlugInFolder() = 0;
    virtual std::string PlugInDataFolder() = 0;
};

// The host of the plug-in calls, or null when no document is open; a command sets it for its
// plug-in set (the program's document window by default).
CPlugInDocHost* PlugInDocHost();
void SetPlugInDocHost(CPlugInDocHost* host);

// Fills every slot: the services, and HostUnsupported where there is none.
void FillHostTable(PluginHostTable& table);
// HostShowProgress outside imports and exports: 0.
int32_t DefaultHostShowProgress(const char* text, int32_t done, int32_t total);
// The table's HostShowProgress for a procedure (null: the default): it first has the look-ups
// of the mesh being filled done (the progress may draw the document).
using PlugInProgressEntry = int32_t (*)(const char* text, int32_t done, int32_t total);
PlugInProgressEntry SettledProgressEntry(PlugInProgressEntry procedure);

// The checks every entry makes: the current document (null when the handle is not it), an
// object of its database (null when not).
C3dDocument* PlugInDocument(PluginDoc doc);
// The same without waiting for the look-ups handed to their thread (for the mesh services that
// touch neither the normals and texture coordinates nor the faces' indices into them).
C3dDocument* PlugInDocumentUnsettled(PluginDoc doc);
bool IsPlugInObject(C3dDocument& document, const C3dObject* object);

// The meshes HostCreateObject made since the last HostBeginMeshImport, at most 10000.
constexpr size_t kMeshImportLimit = 10000;
std::vector<C3dObject*>& MeshImportList();
// Ends the mesh import a plug-in began and did not end: the meshes it finished get the face
// tables they waited for. Nothing when no import is open.
void CloseMeshImport();
// Works out the flat normals of the meshes the plug-in finished during its import that wait for
// the import's end: called before any host service, so that whatever it does meets them. The
// mark is checked in line (every triangle's services pass here).
extern bool gFlatNormalsPending;
void WorkOutWaitingFlatNormals();
inline void SettleWaitingFlatNormals()
{
    if (gFlatNormalsPending)
        WorkOutWaitingFlatNormals();
}
// Drops the mesh handle the mesh services took as checked during an import: called wherever an
// object may leave the document while a plug-in runs.
void ForgetCheckedMesh();

// The host's build: 7, 1, the build, 74.
int32_t HostGetVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision);

// A picture texture showing a document picture (its use raised), named after it, with a
// provisional id of the database no other entity holds. Not put into any material: the caller
// does that. 0, or 9 with out null.
int32_t AddPictTexture(C3dCImage* picture, C3dBaseSys* database, CPictTexture*& out);

// The pictures the user was asked for and did not give, during one import: each is asked for
// once. An import starts with none.
void ForgetDeclinedPictures();

// Gives back a block of HostAllocate (a plug-in's, handed to the host): 0, or 10023 for any other
// address, which is left alone.
int32_t DisposePlugInBlock(void* block);
