/*
 * Runs two modal dialogs that turn a tree or a group of metaballs into meshes. An opener hands
 * over the object through Prepare, which also puts the starting choices back. The shared message
 * handler lets the slider dialog treat a message first, then hides the canvas and calls the
 * derived RunExport unless the run was cancelled. Check boxes keep their state in the index of
 * their image list, so the export reads its choices straight from the elements.
 */
#include "quarn/palettes/ExportDialogs.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/pluginhost/PlugInExports.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/tree/3dTree.h"
#include "quarn/controls/ValuePopup.h"

namespace {

constexpr char kExportMetaballsLayout[] = "export metaballs";
constexpr char kExportTreeLayout[] = "export tree";
constexpr int32_t kExportSliderIdentity = 5;

CExportMetaballs* gExportMetaballs = nullptr;
CExportTree* gExportTree = nullptr;

} // namespace


// Any nonzero state becomes image 1. The picture is redrawn only if the image list accepts the
// index; a null element, or one without images, is left alone.
void SetCheckBoxState(bool redraw, CElement* element, int32_t state)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->IxImage())
        return;
    const uint32_t index = state ? 1u : 0u;
    if (image->IxImage()->SetIndex(index) == kNoErr)
        CUIHostCanvas::SetImage(image, index, redraw);
}

// An element that is null or has no images reads as 0, so an unbound box counts as cleared.
int32_t GetCheckBoxState(const CElement* element)
{
    const auto* image = dynamic_cast<const CImElement*>(element);
    return image && image->IxImage() ? int32_t(image->IxImage()->Index()) : 0;
}

int32_t ToggleCheckBoxProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    // The state changes before the notification goes out, because CExportTree::DispatchUIMessage
    // reads the new state to set its overlays.
    SetCheckBoxState(true, element, GetCheckBoxState(element) ? 0 : 1);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

// ---- The common dialog ------------------------------------------------------------------------

int32_t CExportDialogBase::SetupCommon_(CResourceEnv& env)
{
    // With this range ResolutionFactor runs from 0.01 to 1.0.
    if (int32_t err = SetupSliderDialog_(env, 1.0f, 100.0f))
        return err;
    slider.SetControlID(kExportSliderIdentity);
    return kNoErr;
}

int32_t CExportDialogBase::DispatchUIMessage(CUIMessage* message)
{
    if (!Visible())
        return kNoErr;
    // The group must be this dialog's layout, so an "ok" from another layout starts no export.
    const bool ok = message && message->MsgType() == CUIMessage::kUIMsgNotify && message->GroupEqual(layout_) &&
                    (message->NameEqual("ok") || message->NameEqual("cancel"));
    const int32_t answer = CSliderDialog::DispatchUIMessage(message);
    if (!ok)
        return answer;
    // The dialog leaves the screen before the export starts, and RunExport's code replaces the
    // slider dialog's answer.
    Hide();
    return cancelled ? kNoErr : RunExport();
}

int32_t CExportDialogBase::HandleButtonDown(CPlatformData& data)
{
    if (CTextEditPopup* popup = CTextEditPopup::Global(); popup && popup->IsVisible())
        popup->Close(false);
    return CUIHostCanvas::HandleButtonDown(data);
}

// ---- Metaballs --------------------------------------------------------------------------------

CExportMetaballs::CExportMetaballs(CUICmFunction* function, CResourceEnv* env)
    : CExportDialogBase(function, env, kExportMetaballsLayout)
{
    // The newest dialog is the one Current answers. The destructor clears the pointer only while
    // it still names its own dialog, so deleting an older one leaves a newer one registered.
    gExportMetaballs = this;
}

CExportMetaballs::~CExportMetaballs()
{
    if (gExportMetaballs == this)
        gExportMetaballs = nullptr;
}

CExportMetaballs* CExportMetaballs::Current() { return gExportMetaballs; }

int32_t CExportMetaballs::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupCommon_(*env))
        return err;
    ResetChoices();
    return kNoErr;
}

void CExportMetaballs::ResetChoices() { slider.SetValue(45.0f, Visible()); }

CObjectExportPlugins* CExportMetaballs::sPlugins = nullptr;

int32_t CExportMetaballs::RunExport()
{
    // Without a stored object nothing is exported and the answer is still kNoErr. A slider at 45
    // passes a factor of 0.45.
    return object_ ? ExportMetaballsAsMesh(object_, float(ResolutionFactor()), sPlugins) : kNoErr;
}

int32_t CreateExportMetaballsDialog(CExportMetaballs*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

// ---- Trees ------------------------------------------------------------------------------------

CExportTree::CExportTree(CUICmFunction* function, CResourceEnv* env)
    : CExportDialogBase(function, env, kExportTreeLayout)
{
    gExportTree = this;
}

CExportTree::~CExportTree()
{
    if (gExportTree == this)
        gExportTree = nullptr;
}

CExportTree* CExportTree::Current() { return gExportTree; }

int32_t CExportTree::Create(CExportTree*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

int32_t CExportTree::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupCommon_(*env))
        return err;
    int32_t err = FindGetElementProcs("export trunk", exportTrunk_, &ToggleCheckBoxProc, nullptr, nullptr);
    if (!err)
        err = FindGetElementProcs("export leaves", exportLeaves_, &ToggleCheckBoxProc, nullptr, nullptr);
    // The order matters: DispatchUIMessage uses entries 0 and 2 for the trunk box and entry 1 for
    // the leaves box.
    const char* const disablers[] = {"tree disabler", "leaves disabler", "trunk resolution disabler"};
    for (int i = 0; i < 3 && !err; ++i)
        err = FindGetElementProcs(disablers[i], disablers_[i], nullptr, nullptr, nullptr);
    if (err)
        return err;
    for (CElement* d : disablers_)
        if (auto* cover = dynamic_cast<CCoElement*>(d))
            cover->SetOpacity(0.0f, false);
    ResetChoices();
    return kNoErr;
}

int32_t CExportTree::DispatchUIMessage(CUIMessage* message)
{
    if (Visible() && message && message->MsgType() == CUIMessage::kUIMsgNotify && message->GroupEqual(layout_)) {
        // Answered before the base class sees it, so the modal run goes on until at least one part
        // is chosen.
        if (message->NameEqual("ok") && !ExportTrunk() && !ExportLeaves())
            return kNoErr;
        const auto cover = [](CElement* element, bool shown) {
            if (auto* c = dynamic_cast<CCoElement*>(element))
                c->SetOpacity(shown ? 1.0f : 0.0f, true);
        };
        if (message->NameEqual("export trunk")) {
            // The trunk box drives two overlays, its own and the one over the resolution. The
            // slider's value still goes to the export when the trunk is off.
            cover(disablers_[0], !ExportTrunk());
            cover(disablers_[2], !ExportTrunk());
            return kNoErr;
        }
        if (message->NameEqual("export leaves")) {
            cover(disablers_[1], !ExportLeaves());
            return kNoErr;
        }
    }
    return CExportDialogBase::DispatchUIMessage(message);
}

// A stored object that is not a C3dTree, or no document window, ends with kNoErr and no export.
// With the starting choices the factor is 0.8 and both flags are true.
int32_t CExportTree::RunExport()
{
    auto* tree = dynamic_cast<C3dTree*>(object_);
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!tree || !window)
        return kNoErr;
    return ExportTreeAsMeshes(window->CommandHost(), tree, float(ResolutionFactor()), ExportTrunk(), ExportLeaves());
}

void CExportTree::ResetChoices()
{
    slider.SetValue(80.0f, Visible());
    // On a hidden dialog Visible() is false, so the boxes change their index without a redraw.
    SetCheckBoxState(Visible(), exportTrunk_, 1);
    SetCheckBoxState(Visible(), exportLeaves_, 1);
}
