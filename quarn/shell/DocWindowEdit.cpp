// The document window's edit command: the editor that fits the first selected object.

#include "quarn/shell/DocWindow.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/editui/EditPoly.h"
#include "quarn/editui/EditTori.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/tree/3dTree.h"
#include "quarn/treeui/TreeLab.h"

namespace {

// The mesh editor on the document's selection: set up on first use, filled with the selected
// meshes and made modal when that succeeded.
int32_t DocWindowEditMeshes(C3dObjectTable& selection)
{
    CEditPoly* editor = CEditPoly::Current();
    if (!editor || !editor->IsValid())
        return kNoErr;
    if (!editor->IsSetup())
        if (const int32_t err = editor->Setup(); err != kNoErr)
            return err;
    if (const int32_t err = editor->OpenForSelection(selection); err != kNoErr)
        return err;
    OpenEditDialogModal(*editor);
    return kStatusHandled;
}

} // namespace

int32_t CDocWindow::EditSelection()
{
    C3dObjectTable& selection = document_.SelectionTable();
    C3dObject* object = selection.Used() > 0 ? *selection[0] : nullptr;
    if (!object)
        return kErrGeneric;
    if (object->FamilyCode() == FourCC("lght")) {
        // The request carries the window's document: the editor edits this window's selection.
        CUIMessage message(CUIMessage::kUIMsgNotify, "edit light", nullptr, "doc window", CUIMessage::kMsgLocal);
        message.SetPar0(reinterpret_cast<intptr_t>(static_cast<C3dDocument*>(&document_)));
        if (UICmF())
            UICmF()->SendUIMessage(&message);
        return kStatusHandled;
    }
    if (object->FamilyCode() != FourCC("3dob"))
        return kNoErr;
    uint32_t type = object->TypeCode();
    // A group of nothing but triangle meshes is edited as a mesh.
    if (type == FourCC("grou") && C3dGroup::AllMembersAre(object, FourCC("3dob"), FourCC("tmsh")))
        type = FourCC("tmsh");
    if (type == FourCC("hfld") || type == FourCC("symh")) {
        CTerrainEditor* editor = CTerrainEditor::Current();
        if (!editor || !editor->IsValid())
            return kNoErr;
        const int32_t err = editor->EditTerrain(&document_, object);
        return err == kNoErr || err == kStatusHandled ? kStatusHandled : err;
    }
    if (type == FourCC("tmsh"))
        return DocWindowEditMeshes(selection);
    if (type == FourCC("toru")) {
        CEditTori* editor = CEditTori::Current();
        if (!editor || !editor->IsValid())
            return kNoErr;
        const int32_t err = editor->OpenForDocument(&document_);
        return err == kNoErr ? kStatusHandled : err;
    }
    // A tree instance is edited through its master tree.
    if (type == FourCC("trin"))
        object = object->InstanceMaster();
    if (auto* tree = dynamic_cast<C3dTree*>(object); tree && (type == FourCC("tree") || type == FourCC("trin"))) {
        CTreeLab* lab = CTreeLab::Current();
        if (!lab || !lab->IsValid())
            return kNoErr;
        const int32_t err = lab->OpenForTree(&document_, tree);
        return err == kNoErr ? kStatusHandled : err;
    }
    return kNoErr;
}
