#pragma once
// Saving a scene document: the document's objects, sky, lights and settings records are written
// as a version-6 scene data file (".vl7"). The file is written beside the target under a
// temporary name, flushed to the disk and only then renamed over the target, so that a save that
// fails at any point (a full disk, a folder that cannot be written, a write cut short) leaves the
// previous file as it was.
//
// What the shell calls: SaveSceneDocument for Save, Save As, the save-changes question and a
// copy for the render nodes (keep-name); WriteSceneDocument when the path is already chosen.

#include <cstdint>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "quarn/scene/3dBaseSys.h"

class C3dDocument;
class C3dEntityStore;
class CDocWindow;
class CQuarn3dDocument;
class CResourceEnv;

// Ids of the scene's lists in a version-6 file and in a composite file.
constexpr int32_t kVl6RootListId = 100;
constexpr int32_t kVl6TrackListId = 400;
constexpr int32_t kCompositeTrackListId = 1;

// The name the save dialog proposes for a document of that title: trailing decimal digits are
// counted up by one ("Terrain 12" gives "Terrain 13.vl7"), then ".vl7" is appended.
std::string ProposedSceneFileName(const char* title);
// The path a scene is saved under: when the file name (after the last '/') has a dot, everything
// from its last dot on becomes ".vl7", else ".vl7" is appended. "" when the result would not fit
// a file spec.
std::string SceneFilePath(const char* path);

// Writes every entity of the database: the sky, the sun and the HDRI image record as entries of
// their own (the HDRI light is made again when the scene is opened and is not written), the
// other objects through the root object list with their children, then the track-target list.
// Every entity gets an id unique within the write first (its own where free). In a version-6
// file, whose entries of every type share one id space, the fixed ids of the lists and settings
// and the entities' ids are held for their own types before anything is written, so that no
// key record or child list takes one, and an entry of one type never replaces another's.
// 0, 9 out of memory, 7 when ids clash all the same, or the first writing error.
int32_t SaveSceneObjects(CResourceEnv* env, C3dBaseSys* database);
// The list of objects that track another ({family, type, id} of both), written only when it has
// an entry (id 400 in a version-6 file, else 1). 0, 9 without memory, or the write's error.
int32_t WriteTrackTargetList(C3dEntityStore& store, C3dBaseSys::CTrackObjRefList& list, const C3dBaseSys& database,
                             bool vl6);
// Fills the document's settings record from the document (render words and options, the clock,
// the options, the version mark) and writes it as "quarndocset" (id 200 in a version-6 file).
// windowByte is the document window's option byte, timePaletteScale the time palette's scale.
int32_t WriteDocSettings(CResourceEnv* env, C3dDocument& document, uint8_t windowByte, float timePaletteScale);
// Writes the family table (25 colours and names) as "quarnfamset" (id 300 in a version-6 file).
int32_t WriteFamilySettings(CResourceEnv* env, CQuarn3dDocument& document);

// Writes the whole document into the file at target (which is replaced only once the new file
// is complete and on the disk). The undo history is cleared first. 0, or the error: then the
// previous file at target is untouched and no temporary file stays behind.
int32_t WriteSceneDocument(CQuarn3dDocument& document, const CFileSp& target, uint8_t windowByte = 0);

// The save command of the document window. saveAs asks for a name even when the document has
// one; without it the name is asked only for a document that has no file yet, whose file is not
// a version-6 scene file, or that was converted from an older file. keepName writes the file
// without making it the document's. The dialog starts in the folder of the last save (the
// persistence file's slot 1) and remembers the chosen one (1 when that cannot be saved). On
// success without keepName the document takes the path and title, its changed flags are
// cleared. 0, the dialog's code (24 cancelled), or the write's error.
int32_t SaveSceneDocument(CDocWindow& window, bool saveAs, bool keepName);
// The application window's caption: the application's name, " - " and the document's name.
void SetMainWindowCaption(const char* name);
