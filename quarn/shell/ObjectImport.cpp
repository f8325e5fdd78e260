/*
 * Imports a file in two phases: a plug-in run that leaves mark bits in the objects' state words,
 * and an integration pass that reads and clears those bits. Only a cancelled run skips the second
 * phase; a run that ends in an error still goes through it. The tables are rebuilt before the
 * marks are read, and the selection list is emptied and rebuilt last, after the selected flags are
 * set. Mesh export stands apart: it gathers meshes from one group and hands the list on.
 */
#include "quarn/shell/ObjectImport.h"

#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/files/ObjectExport.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

namespace {

// Index of the "director" among the standard cameras.
constexpr uint32_t kImportDirectorIndex = 7;

int32_t ImportThroughPlugIns(const CFileSp& file, CObjectImportHost& host)
{
    // The caller's drawing state is saved here and put back on the failure path too. Unloading
    // also runs when loading failed, but flushing and clean-up follow only a run that took place.
    const bool suspended = host.DrawingSuspended();
    host.SetDrawingSuspended(false);
    int32_t result = host.LoadPlugIns(".vlo");
    if (!result) {
        result = host.RunImport(file);
        host.FlushMessages();
        host.CleanUpAfterImport();
    }
    host.UnloadPlugIns();
    host.SetDrawingSuspended(suspended);
    return result;
}

// Selection and keys from the marks; true when keys were recorded.
bool ApplyImportMarks(C3dDocument& document, C3dObjectSpoolTable& table)
{
    bool keyed = false;
    double time = document.Clock().CurrentTime();
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*table.Item_(i));
        if (!object)
            continue;
        C3dObject::SetObjectFlags(C3dObject::kSelected, object, false);
        // A copy of the state word taken before the clearing below, so removing one mark cannot
        // hide the next. The selected flag was dropped just above, which leaves only freshly
        // imported top-level objects selected.
        const uint32_t state = object->StateFlags();
        if (state & kImportMadeMark) {
            C3dObject::SetStateFlags(kImportMadeMark, object, false);
            C3dObject::SetAttributeFlag(kImportedObject, object, true);
        }
        if (state & kImportSelectMark) {
            C3dObject::SetStateFlags(kImportSelectMark, object, false);
            if (!object->Parent())
                C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
        }
        if (state & kImportKeysMark) {
            C3dObject::SetStateFlags(kImportKeysMark, object, false);
            // The mark is cleared even with automatic keys off, so it cannot cause a key at a
            // later import.
            if (document.AutoKey()) {
                uint8_t changed = 0;
                object->RecordKeys(&time, &changed, false);
                keyed = true;
            }
        }
    }
    return keyed;
}

} // namespace

int32_t ImportObjectFile(const CFileSp& file, CObjectImportHost& host)
{
    C3dDocument* document = host.Document();
    if (!document)
        return kErrInvalidParameter;
    int32_t result = ImportThroughPlugIns(file, host);
    if (result == kStatusCancelled)
        return result;

    // The import added objects: the document's tables must list them before the marks are read.
    document->RebuildSpools(false);
    {
        C3dObjectSpoolTable& table = document->ObjectTable();
        CHolder holder(&table);
        if (holder.IsHeld() && ApplyImportMarks(*document, table)) {
            host.NotifyKeyAdded();
            host.ExtendDurationToCurrent();
        }
    }

    for (uint32_t i = 0; i < C3dDocument::kNamedCameras; ++i) {
        C3dObject* camera = document->StandardCamera(i);
        if (!camera || !(camera->Flags() & kImportActiveView))
            continue;
        C3dObject::SetObjectFlags(kImportActiveView, camera, false);
        // Standard camera 7 gives view 0, camera 2 gives view 3.
        host.SwitchControlPaletteView(i == kImportDirectorIndex ? 0 : int32_t(i) + 1);
    }

    host.SetBusyPointer(true);
    const char* text = host.ListText("progress reset load", 1);
    // Preparation runs even after a failed import, but its code is returned only when the import
    // itself gave 0.
    const int32_t prepared = host.PrepareObjects(text ? text : "Preparing Objects");
    if (!result)
        result = prepared;
    host.SetBusyPointer(false);

    host.RefreshAfterImport();
    document->RebuildSpools(true);
    if (C3dObjectTable* list = document->Selection().list)
        list->RemoveAll();
    RebuildSelection(document->Selection());
    host.ClearImportByte();
    return result;
}

int32_t ExportMeshGroup(C3dObject* group, CObjectExportPlugins& plugins)
{
    if (!dynamic_cast<C3dGroup*>(group) || !(group->StateFlags() & kMeshGroupKeepsMeshes))
        return kNoErr;
    std::vector<C3dTriangleMesh*> meshes;
    // The walk stops at the first source of meshes: a holder group supplies its direct mesh
    // children, or a marked single mesh stands alone. Whichever child comes first wins.
    for (uint32_t i = 0; i < group->CountChildren(false) && meshes.empty(); ++i) {
        C3dObject* child = group->GetChild(i);
        if (dynamic_cast<C3dGroup*>(child) && (child->StateFlags() & kMeshGroupHolder)) {
            for (uint32_t k = 0; k < child->CountChildren(false); ++k)
                if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(child->GetChild(k)))
                    meshes.push_back(mesh);
            break;
        }
        if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(child); mesh && (child->StateFlags() & kMeshGroupSingleMesh))
            meshes.push_back(mesh);
    }
    return ExportMeshListThroughPlugIn(meshes, plugins, nullptr);
}
