#pragma once
// After a scene is opened: the figure-posing program's scene that lies beside it (same name,
// extension ".tvn") is remembered for the window, and when the scene holds frame-animated
// meshes received from that program and the program can be reached, the marked objects are
// deleted and the program is asked to load its scene, which sends them again.

#include <cstdint>
#include <string>

class C3dDocument;
class CDocWindow;
class SSelectionRecordHolder;
struct SSelectionRecord;

// The ".tvn" path beside the document's file when such a file exists, else empty: the
// extension from the last '.' after the last '/' is replaced, or ".tvn" appended.
std::string FindPeerScene(const std::string& documentPath);
// The window's remembered scene of the other program (empty: none) and whether it was looked up.
std::string& PeerScenePath(CDocWindow& window);
bool PeerSceneLookedUp(CDocWindow& window);
void RememberPeerScene(CDocWindow& window, const std::string& documentPath);

// The earliest first key of the document's frame-animated meshes (1e18 when there is none);
// false when there is none or the object table cannot be held.
bool EarliestBridgeMeshKeyTime(C3dDocument& document, float& earliest);
// Selects the pickable objects marked 0x4000 in their state flags, cameras and objects with
// attribute bit 0 left out: 9 when the table cannot be held.
int32_t SelectBridgeObjects(C3dDocument& document, SSelectionRecord& selection);
// SelectBridgeObjects on the window's selection, the views redrawn, and the object information
// refreshed when an update is pending: SelectBridgeObjects' answer.
int32_t SelectBridgeObjectsAndRefresh(CDocWindow& window);
// The re-link: 0 always.
int32_t RelinkPosewrightScene(CDocWindow& window);
// Both ways of opening end with this: the re-link at the earliest mesh key, the time kept.
void RelinkAfterOpen(CDocWindow& window);
