#pragma once
// The document side of importing objects through the object import plug-ins (".vlo") and of
// exporting a mesh group's ready-made meshes through the object export plug-ins: after an
// import the marks the plug-in host left on the new objects become selection, keys and the
// active view.

#include <cstdint>

class C3dDocument;
class C3dObject;
class CFileSp;
class CObjectExportPlugins;

// What an import needs of the document window and the plug-in host.
class CObjectImportHost {
public:
    virtual ~CObjectImportHost() = default;
    virtual C3dDocument* Document() = 0;
    // The window's drawing-suspended bit.
    virtual bool DrawingSuspended() = 0;
    virtual void SetDrawingSuspended(bool on) = 0;
    // The plug-ins of the extension from the plug-in folder: 0 or the loader's error.
    virtual int32_t LoadPlugIns(const char* extension) = 0;
    virtual void UnloadPlugIns() = 0;
    // Runs the import of the file: 0, 24 when cancelled in the plug-in's dialog, or its error.
    virtual int32_t RunImport(const CFileSp& file) = 0;
    // The application's message queue worked off, then the host's clean-up after an import.
    virtual void FlushMessages() = 0;
    virtual void CleanUpAfterImport() = 0;
    // The control palette shows the view (0 the director, else standard camera index + 1).
    virtual void SwitchControlPaletteView(int32_t view) = 0;
    virtual void NotifyKeyAdded() = 0;
    virtual void ExtendDurationToCurrent() = 0;
    virtual void SetBusyPointer(bool on) = 0;
    // Prepares every object of the database for rendering under a progress of the text: 0 or
    // the first error.
    virtual int32_t PrepareObjects(const char* progressText) = 0;
    // Redraws the window and its views, flags it changed and refreshes the palettes.
    virtual void RefreshAfterImport() = 0;
    // The window's import byte.
    virtual void ClearImportByte() = 0;
    // Text n of the text list, or null.
    virtual const char* ListText(const char* list, int32_t n) = 0;
};

// State-word marks the host leaves on objects an import made.
enum : uint32_t {
    kImportSelectMark = 0x80,
    kImportKeysMark = 0x100,
    kImportMadeMark = 0x200,
};
// Attribute bit an imported object keeps; camera main flag: make this the active view.
constexpr uint32_t kImportedObject = 0x800000;
constexpr uint32_t kImportActiveView = 0x20000000;

// Imports the file and integrates what came: 24 at once when cancelled (the scene unchanged),
// else the import's code, or the preparation's when the import gave none.
int32_t ImportObjectFile(const CFileSp& file, CObjectImportHost& host);

// Mesh-group marks of the state word: the group keeps exportable meshes, its child group holding
// them, or a single mesh child used instead.
enum : uint32_t {
    kMeshGroupKeepsMeshes = 0x100000,
    kMeshGroupHolder = 0x80000,
    kMeshGroupSingleMesh = 0x40000,
};

// Exports the meshes a mesh group keeps, in one run; 0 when the object is not such a group.
int32_t ExportMeshGroup(C3dObject* group, CObjectExportPlugins& plugins);
