// The document window's command dispatcher: every button, chiclet and palette entry that acts on
// the scene ends as a kind-1 message whose element name, sender class and group choose the
// command. The create palette's names make their objects here, each creation recorded as one
// undo action for exactly what the command selected.

#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MenuCommandStates.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/LightCommands.h"

const char* const CDocWindow::kChicletNames[kChicletCount] = {
    "mat chiclet",  "attr chiclet",   "edit chiclet",        "group chiclet",        "ungroup chiclet",
    "family chiclet", "land up chiclet", "land down chiclet", "target chiclet",       "link chiclet",
    "conboolmesh chiclet", "conmetaballs chiclet", "instlab chiclet"};

namespace {

// Message kinds the window itself looks at.
constexpr int32_t kDocCommandKind = 1;
constexpr int32_t kDocStatusKind = 5;
constexpr int32_t kDocIgnoredKind = 6;

enum EDocChiclet : int32_t { kAttrChiclet = 1, kEditChiclet = 2, kGroupChiclet = 3 };

bool DocCommandIs(const char* text, const char* expected) { return text && std::strcmp(text, expected) == 0; }

// The modifier keys as the dispatcher read them when the message came: the light commands ask
// for Shift through this host.
class CDocLightKeys : public CLightCommandHost {
public:
    explicit CDocLightKeys(bool shift) : shift_(shift) {}
    bool ShiftKeyDown() override { return shift_; }

private:
    bool shift_;
};

// The create command of an element name, with the variant the palette chose (the planes) and
// the keys read at dispatch: 0 and made = true
// when the name is one of them (the command's code in result), made = false for another name.
int32_t DocRunCreateCommand(CDocWindowCommandHost& host, const char* name, intptr_t variant, bool control, bool shift,
                            bool& made)
{
    made = true;
    if (const SCreatePaletteEntry* entry = FindCreatePaletteEntry(name, control, shift))
        return RunCreatePaletteCommand(host, *entry);
    if (IsPlaneCommand(name))
        return CreatePlaneCommand(host, name, variant != 0, shift);
    if (DocCommandIs(name, "stone"))
        return CreateStoneCommand(host);
    if (DocCommandIs(name, "terrain"))
        return CreateTerrainCommand(host);
    if (const SLightCommandEntry* light = FindLightCommand(name)) {
        CDocLightKeys keys(shift);
        return RunLightCommand(host, keys, *light);
    }
    made = false;
    return kNoErr;
}

} // namespace

int32_t CDocWindow::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    switch (message->MsgType()) {
    case kDocCommandKind:
        if (const int32_t result = DispatchCommand(message))
            return result;
        break;
    case kDocStatusKind:
        statusLinesCurrent_ = 0;
        return kNoErr;
    case kDocIgnoredKind:
        return kNoErr;
    default:
        break;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CDocWindow::DispatchCommand(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const char* name = message->IDName();
    const char* sender = message->IDClass();
    const char* group = message->IDGroup();
    // The keys are read once: every command below sees them as they were when the message came.
    CAppl* appl = CAppl::appl_;
    const bool control = appl && appl->ControlDown();
    const bool option = appl && appl->OptionDown();
    const bool shift = appl && appl->ShiftDown();

    if (DocCommandIs(sender, "CUIHostCanvas") && DocCommandIs(name, "ModalityChanged")) {
        // A dialog opened or closed: the menu commands show what can be done now.
        if (menuBar_)
            (void)UpdateMenuCommandStates(this, *menuBar_);
        return kStatusHandled;
    }
    if (const int32_t handled = DispatchRenderMessage(message))
        return handled;

    auto shown = [this](int32_t index) { return chiclets_[index] && chiclets_[index]->Visible(); };
    if (DocCommandIs(group, "doc image")) {
        if (DocCommandIs(name, "attr chiclet") && shown(kAttrChiclet)) {
            C3dObject* first = nullptr;
            for (uint32_t i = 0; i < document_.ObjectTable().Used() && !first; ++i) {
                auto* object = dynamic_cast<C3dObject*>(*document_.ObjectTable()[i]);
                if (object && object->IsValid() && (object->Flags() & C3dObject::kSelected))
                    first = object;
            }
            message->SetIDName(first && first->FamilyCode() == FourCC("camr") ? "edit camera" : "edit objattrs");
            return HoElement() ? HoElement()->Notification(*message, HoElement()) : kNoErr;
        }
        if (DocCommandIs(name, "edit chiclet") && (shown(kEditChiclet) || DocCommandIs(sender, "CDocWindow"))) {
            (void)EditSelection();
            return kStatusHandled;
        }
        if (DocCommandIs(name, "group chiclet") && shown(kGroupChiclet)) {
            const int32_t code = GroupSelectionCommand(CommandHost(), nullptr, nullptr, true);
            return code != kNoErr ? code : int32_t(kStatusHandled);
        }
        if (DocCommandIs(name, "patch render")) {
            const int32_t x = message->XY0().x;
            if ((displayFlags_ & kDocStateImage) && (x == 0 || x == 1)) {
                renderRequest_ |= 0x1;
                if (x == 0) {
                    renderRequest_ |= 0x4;
                    document_.GetRaytraceParm()->ResetProgress();
                } else if (document_.GetRaytraceParm()->progress[C3dRaytraceParm::kSavedBlockSize] == -1) {
                    platform::MessageBeep(0);
                }
            }
            return kStatusHandled;
        }
    }

    // The create commands, whatever the group.
    bool made = false;
    const int32_t code = DocRunCreateCommand(CommandHost(), name, message->Par0(), control, shift, made);
    if (!made)
        return kNoErr;
    if (code != kNoErr) {
        // A failed creation is told here; the caller sees nothing to report.
        if (appl)
            appl->Tell(code);
        return kNoErr;
    }
    // One undo action for exactly what the command selected: the new object with its children.
    auto* action = new (std::nothrow) CCreateAction(document_.Database());
    if (!action)
        return kErrOutOfMemory;
    if (!action->IsValid()) {
        delete action;
        return kErrOutOfMemory;
    }
    std::vector<C3dObject*> selected;
    if (CommandHost().SelectedObjects(selected) != kNoErr) {
        delete action;
        return kErrOutOfMemory;
    }
    for (C3dObject* object : selected)
        if (!action->AddObject(object, true)) {
            delete action;
            return kErrOutOfMemory;
        }
    if (const int32_t err = CommandHost().PostAction(action))
        return err;
    if (DocCommandIs(name, "terrain") && option && UICmF()) {
        const CUIMessage edit(CUIMessage::kUIMsgNotify, "edit chiclet", "CDocWindow", "doc image",
                              CUIMessage::kMsgGlobal);
        (void)UICmF()->PostMessageA(edit);
    }
    return kStatusHandled;
}
