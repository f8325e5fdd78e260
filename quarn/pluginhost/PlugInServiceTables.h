#pragma once
// Internal to the plug-in host: each family of host services fills its slots of the table, and
// the object helpers they share.

#include <cstdint>
#include <vector>

#include "quarn/files/PluginAbi.h"

class C3dDocument;
class C3dObject;

void FillCommandServices(PluginHostTable& table);
void FillFormatServices(PluginHostTable& table);
void FillValueServices(PluginHostTable& table);
void FillMeshServices(PluginHostTable& table);
void FillTerrainServices(PluginHostTable& table);
void FillSkyServices(PluginHostTable& table);
void FillImageServices(PluginHostTable& table);

// Index of the director among the document's standard cameras.
constexpr uint32_t kDirectorCameraIndex = 7;

// The host's type of an object: cameras 1000 plus their slot (1017 in none), lights by shape
// ('conl', 'cubl', 'cyll', 'pyrl', 'sphl', 'sunl', 0 for others), others their type code.
uint32_t PlugInObjectType(C3dDocument& document, C3dObject* object);
// A new object of the host type, set up for it and added to the document; 6 (the framework's
// not found, answered to the plug-in as it is) for a type the host does not make (nothing
// added), 9 out of memory.
int32_t CreatePlugInObject(C3dDocument& document, uint32_t type, C3dObject*& out);
// Deletes an object of the document (subtree and group dissolution): 0; 10023 when it is not
// in the object list.
int32_t DeletePlugInObject(C3dDocument& document, C3dObject* object);
// The object of the document behind a handle, or null with the answer in code: 10008 null,
// 10023 not an entity of the document, 10021 not of the wanted family/type (0: any).
C3dObject* PlugInTarget(C3dDocument& document, PluginObject handle, uint32_t family, uint32_t type, int32_t& code);

class CImage;
// The pixels of a picture handle of the document's picture list, or null for any other handle.
CImage* PlugInPictureImage(const void* picture);
