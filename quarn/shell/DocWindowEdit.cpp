// The document window's edit command: the editor that fits the first selected object.

#include "quarn/shell/DocWindow.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/scene/3dObject.h"
#include "quarn/terrain/editor/TerrainEditor.h"

int32_t CDocWindow::EditSelection()
{
    C3dObjectTable& selection = document_.SelectionTable();
    C3dObject* object = selection.Used() > 0 ? *selection[0] : nullptr;
    if (!object)
        return kErrGeneric;
    if (object->FamilyCode() == FourCC("lght")) {
        CUIMessage message(CUIMessage::kUIMsgNotify, "edit light", nullptr, "doc window", CUIMessage::kMsgLocal);
        if (UICmF())
            (void)UICmF()->SendUIMessage(&message);
        return kStatusHandled;
    }
    if (object->FamilyCode() != FourCC("3dob"))
        return kNoErr;
    const uint32_t type = object->TypeCode();
    if (type == FourCC("hfld") || type == FourCC("symh")) {
        CTerrainEditor* editor = CTerrainEditor::Current();
        if (!editor || !editor->IsValid())
            return kNoErr;
        const int32_t err = editor->EditTerrain(&document_, object);
        return err == kNoErr || err == kStatusHandled ? kStatusHandled : err;
    }
    return kNoErr;
}
