#include "quarn/shell/DocWindow.h"

#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "garnet/kernel/GarnetCamera.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/material/TextureOps.h"
#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/sky/3dSky.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/MenuItemStates.h"
#include "quarn/view/PreviewOverlays.h"

CDocWindow* CDocWindow::sDocWindow = nullptr;

namespace {

constexpr CCanvas::EStyle kDocWindowStyle = 0x80000000;

// The sky of the program's document, for the lights that follow its atmosphere.
C3dSky* DocWindowSky()
{
    CDocWindow* window = CDocWindow::sDocWindow;
    return window ? static_cast<C3dSky*>(window->Document().Sky()) : nullptr;
}
// The application's message kinds beside the framework's notification.
constexpr int32_t kObjectInfoMessage = 3;
// The menu command the first change after a save enables, and the key that sends object
// information during drags while held.
constexpr uint32_t kSaveMenuCode = kMenuStateSavable;
constexpr int32_t kDocWindowKeyF5 = 116;
constexpr const char* kPatchImagesName = "patch render";

} // namespace

CDocWindow::CDocWindow(CUICmFunction* commands, CResourceEnv* env) : CUIHostCanvas(commands, env, kDocWindowStyle)
{
    previewSkyDome_ = std::make_unique<CPreviewSkyDome>();
    previewSkyView = previewSkyDome_.get();
    // A window laid out from its file badges the patch marquee with the file's "patch render"
    // images; one whose file lacks them is not valid. A window made without a file has none.
    if (env) {
        patchImages_ = std::make_unique<CIxImage>(*env, kPatchImagesName, 0);
        if (patchImages_->Result() != kNoErr || patchImages_->Entries() == 0)
            return;
    }
    renderOptions_ = kDefaultRenderOptions;
    document_.SetOptimizerCode(FourCC("grid"));
    valid_ = 1;
}

int32_t CDocWindow::RefreshLinkedTimePalette() { return RefreshTimePalette(this); }

C3dDocument& CDocWindow::LinkedDocument() { return document_; }

CDocWindow::~CDocWindow()
{
    if (sDocWindow == this)
        sDocWindow = nullptr;
    if (sDocWindowLink == this)
        sDocWindowLink = nullptr;
    if (CVertexHandle::sAxisKeys == axisKeys_)
        CVertexHandle::sAxisKeys = nullptr;
    if (heartbeatSubscribed_ && CAppl::Appl())
        CAppl::Appl()->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    // The manipulation objects leave the document's handle manager before the document goes.
    currentManipulator_ = nullptr;
    boundsManipulation_.reset();
    rotationManipulation_.reset();
    if (CFramedHandle::sSurface.window == this)
        CFramedHandle::sSurface = SHandleHighlightSurface{};
    SetViewImage(nullptr);
    if (viewElement_ && imageView_ && viewElement_->Image() == imageView_.get())
        viewElement_->SetImage(nullptr, false, false, false, false, false);
    Hold_(currentEntity_, nullptr);
    Hold_(currentMaterial_, nullptr);
    // The members follow in reverse order: the timers, the object table, then the document
    // with its database and everything in it; the canvas goes last.
}

void CDocWindow::Hold_(C3dBase*& slot, C3dBase* entity)
{
    if (entity == slot)
        return;
    if (entity)
        entity->Reference();
    C3dBase* old = slot;
    slot = entity;
    if (old && old->Unreference())
        delete old;
}

namespace {

// Main flags that solo mode sets on the objects it hides.
constexpr uint32_t kSoloHidden = 0x10; // hidden by solo mode
constexpr uint32_t kDocWindowSetAside = 0x4;    // not pickable
// What a hidden object had before.
constexpr uint32_t kSavedHidden = 0x1000;
constexpr uint32_t kSavedSetAside = 0x10;

C3dObject* DocWindowObjectAt(C3dObjectSpoolTable& table, uint32_t i) { return dynamic_cast<C3dObject*>(*table[i]); }

} // namespace

int32_t CDocWindow::HideUnselected(bool refresh)
{
    {
        C3dObjectSpoolTable& table = document_.ObjectTable();
        CHolder holder(&table);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        objectsHidden_ = 1;
        for (uint32_t i = 0; i < table.Used(); ++i) {
            C3dObject* o = DocWindowObjectAt(table, i);
            if (!o || o->FamilyCode() == FourCC("camr") || o->IsSelectedInGroup() ||
                (o->Flags() & C3dObject::kSelected))
                continue;
            // An object hidden already keeps what it had before the first hiding.
            if (!soloSaved_.count(o)) {
                uint32_t saved = 0;
                if (C3dObject::TestAttributeFlag(o, C3dObject::kHidden))
                    saved |= kSavedHidden;
                if (o->Flags() & kDocWindowSetAside)
                    saved |= kSavedSetAside;
                soloSaved_[o] = saved;
            }
            C3dObject::SetObjectFlags(kSoloHidden | kDocWindowSetAside, o, true);
            C3dObject::SetAttributeFlag(C3dObject::kHidden, o, true);
        }
    }
    if (refresh)
        NotifyObjectInfoChanged(kInfoTransform, false);
    document_.Selection().typeSelector.Restart();
    return kNoErr;
}

int32_t CDocWindow::ShowHidden(bool refresh)
{
    {
        C3dObjectSpoolTable& table = document_.ObjectTable();
        CHolder holder(&table);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < table.Used(); ++i) {
            C3dObject* o = DocWindowObjectAt(table, i);
            if (!o || !(o->Flags() & kSoloHidden))
                continue;
            const auto it = soloSaved_.find(o);
            const uint32_t saved = it == soloSaved_.end() ? 0 : it->second;
            C3dObject::SetAttributeFlag(C3dObject::kHidden, o, (saved & kSavedHidden) != 0);
            C3dObject::SetObjectFlags(kDocWindowSetAside, o, (saved & kSavedSetAside) != 0);
            C3dObject::SetObjectFlags(kSoloHidden, o, false);
        }
        soloSaved_.clear();
        objectsHidden_ = 0;
    }
    if (refresh)
        NotifyObjectInfoChanged(kInfoTransform, false);
    document_.Selection().typeSelector.Restart();
    return kNoErr;
}

void InstallDocumentServices()
{
    InstallDocumentSkyServices();
    InstallDocumentLightMakers();
    InstallLightShadingServices();
    InstallBaseTextureOps();
}

int32_t CDocWindow::SetupDialog(CResourceEnv* env)
{
    // The document's sky, sun and lights, the shading of lights and misses, and the counted
    // textures of materials come from these services: a document without them renders no sky
    // and frees a material's texture as soon as it is applied.
    InstallDocumentServices();
    // Whatever the engine's start throws leaves a window that cannot be used.
    try {
        if (!document_.EngineInit())
            return kErrGeneric;
    } catch (...) {
        return kErrGeneric;
    }
    // The program's window is laid out from its file; a window made without one has no layout.
    if (!env)
        return kNoErr;
    if (const int32_t err = SetupFromRes(*env, kLayoutName))
        return err;
    // Without its key commands the window works with none held: no axis keys.
    ReadKeyCommands(*env, keyCommands_);
    for (uint32_t i = 0; i < CDragTranslation::kAxisKeyCount; ++i) {
        axisKeys_[i].valid = keyCommands_.Entry(int32_t(i)) != nullptr;
        axisKeys_[i].key = uint32_t(keyCommands_.KeyCode(int32_t(i)));
    }
    CVertexHandle::sAxisKeys = axisKeys_;
    return kNoErr;
}

bool CDocWindow::KeyCommandHeld(int32_t n) const
{
    const int32_t key = keyCommands_.KeyCode(n);
    return key != 0 && CAppl::Appl() && keyCommands_.MatchModifiers(n, nullptr) && CAppl::Appl()->IsKeyDown(uint32_t(key));
}

int32_t CDocWindow::NotifySelectionChanged(int32_t reason, bool clearProgress)
{
    if (clearProgress)
        renderProgress_ = 0;
    document_.GetRaytraceParm()->ResetProgress();
    renderRequest_ |= kObjectInfoChanged;
    // The status lines show the change at the next heartbeat.
    statusLinesCurrent_ = 0;
    CUIMessage message(CUIMessage::EUIMsgType(kObjectInfoMessage), "objinfochanged", nullptr, "control palette",
                       CUIMessage::kMsgLocal);
    message.SetPar0(reason);
    return UICmF() ? UICmF()->SendUIMessage(&message) : kNoErr;
}

int32_t CDocWindow::NotifyObjectInfoChanged(int32_t reason, bool clearProgress)
{
    if ((uint32_t(reason) & 0xFFFFu) == uint32_t(kInfoSelection))
        return NotifySelectionChanged(reason, clearProgress);
    changedSinceRender_ = 1;
    const int32_t answer = NotifySelectionChanged(reason, clearProgress);
    documentFlags_ |= kDocumentChanged;
    // The first change after a save offers the save again.
    if (menuLink_ && savePending_) {
        savePending_ = 0;
        EnableMenuItemInList(menuLink_, kSaveMenuCode, true);
        return kNoErr;
    }
    return answer;
}

bool CDocWindow::ShouldUpdateObjectInfo() const
{
    return (documentFlags_ & kObjectInfoDuringDrags) || (CAppl::appl_ && CAppl::appl_->IsKeyDown(kDocWindowKeyF5));
}

int32_t CDocWindow::SceneChanged(CDocWindow* window)
{
    if (!window)
        return kErrInvalidParameter;
    uint8_t changed = 0;
    const int32_t result = C3dDocument::EvaluateAtCurrentTime(&window->document_, &changed);
    window->document_.GetRaytraceParm()->ResetProgress();
    window->renderRequest_ |= kObjectInfoChanged;
    window->documentFlags_ |= kDocumentChanged;
    window->sceneChanged_ = 1;
    window->changedSinceRender_ = 1;
    if (CUICmFunction* commands = window->UICmF()) {
        CUIMessage refresh(CUIMessage::kUIMsgNotify, "refresh palette", nullptr, "sky&fog palette",
                           CUIMessage::kMsgLocal);
        commands->SendUIMessage(&refresh);
    }
    return result;
}

int32_t CDocWindow::NotifyKeyAdded()
{
    CUIMessage message(CUIMessage::kUIMsgNotify, "added key", nullptr, "time palette", CUIMessage::kMsgLocal);
    return UICmF() ? UICmF()->SendUIMessage(&message) : kNoErr;
}

int32_t CDocWindow::EvaluateScene(CDocWindow* window, uint8_t* changed)
{
    return C3dDocument::EvaluateAtCurrentTime(&window->document_, changed);
}

int32_t CreateDocWindow(CDocWindow*& out, CUICmFunction* commands, CResourceEnv* env)
{
    out = nullptr;
    CDocWindow* window = nullptr;
    try {
        window = new CDocWindow(commands, env);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (!window->IsValid()) {
        delete window;
        return kErrFailedCreation;
    }
    if (const int32_t code = window->Setup()) {
        delete window;
        return code;
    }
    CDocWindow::sDocWindow = out = window;
    CDocWindowLink::sDocWindowLink = window;
    // Undone and redone sky changes apply through the window's palette from now on, and the
    // lights that follow the atmosphere read the window's sky.
    InstallSkyChangeServices();
    gLightDocumentSky = &DocWindowSky;
    // The material composer copies into the window's current material and marks the OpenGL
    // preview for drawing.
    CMaterialComposer::sDocumentHooks.currentMaterial = [] {
        return CDocWindow::sDocWindow ? dynamic_cast<C3dMaterial*>(CDocWindow::sDocWindow->CurrentMaterial()) : nullptr;
    };
    CMaterialComposer::sDocumentHooks.sharedClipboard = [] {
        return CDocWindow::sDocWindow ? dynamic_cast<C3dMaterial*>(CDocWindow::sDocWindow->CurrentEntity()) : nullptr;
    };
    CMaterialComposer::sDocumentHooks.keepSharedClipboard = [](C3dMaterial* copy) {
        if (CDocWindow::sDocWindow)
            CDocWindow::sDocWindow->SetCurrentEntity(copy);
        else
            delete copy;
    };
    CMaterialComposer::sDocumentHooks.setRedrawFlag = [](uint32_t bits) {
        if (CDocWindow::sDocWindow)
            CDocWindow::sDocWindow->SetRedrawFlags(CDocWindow::sDocWindow->RedrawFlags() | bits);
    };
    // An object preset added to the scene goes where new objects go, and the window shows it.
    CObjMatPresets::sSceneHooks.newObjectPosition = [](C3dVector& point) {
        return CDocWindow::sDocWindow && CDocWindow::sDocWindow->CommandHost().GetNewObjectPosition(point);
    };
    CObjMatPresets::sSceneHooks.currentMaterial = [] {
        return CDocWindow::sDocWindow ? dynamic_cast<C3dMaterial*>(CDocWindow::sDocWindow->CurrentMaterial()) : nullptr;
    };
    CObjMatPresets::sSceneHooks.materialApplied = [] {
        if (CDocWindow* doc = CDocWindow::sDocWindow) {
            doc->NotifyObjectInfoChanged(0xffff, true);
            if (doc->IsPreviewScreenVisible())
                doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawScene);
        }
    };
    CObjMatPresets::sSceneHooks.objectsAdded = [] {
        if (CDocWindow* doc = CDocWindow::sDocWindow) {
            doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kDocumentChanged);
            doc->NotifyObjectInfoChanged(1, true);
            doc->InvalidateViews(false, true);
        }
    };
    return kNoErr;
}

int32_t RefreshTimePalette(CUIHostCanvas* window)
{
    if (!window || !window->UICmF())
        return kNoErr;
    CUIMessage message(CUIMessage::kUIMsgNotify, "refresh palette", nullptr, "time palette", CUIMessage::kMsgLocal);
    return window->UICmF()->SendUIMessage(&message);
}

uint32_t AddKeysSelectionBits(const C3dObject& object)
{
    uint32_t bits = object.FollowsPath() ? 0x2u : 0x4u;
    const uint32_t family = object.FamilyCode(), type = object.TypeCode();
    bits |= family == FourCC("camr") ? 0x3F80u : 0x8u;
    if (family == FourCC("lght")) {
        bits |= 0x8180u;
        if (type == FourCC("cone") || type == FourCC("cyln"))
            bits |= 0x10000u;
        else if (type == FourCC("cube") || type == FourCC("pyrm"))
            bits |= 0x30000u;
    }
    if (type == FourCC("toru"))
        bits |= 0x180u;
    else if (type == FourCC("path") || type == FourCC("tmsh"))
        bits |= 0x80u;
    return bits | 0x70u;
}

int32_t AddKeysAtCurrentTime(CDocWindow* window)
{
    C3dDocument* document = window ? &window->Document() : nullptr;
    if (!document)
        return kStatusHandled;
    w3dCAnimManager& clock = document->Clock();
    const double t = clock.AnimationTime();
    clock.ExtendDurationToCurrent();
    RefreshTimePalette(window);
    C3dObjectTable* list = document->Selection().list;
    uint8_t changed = 0;
    if (list && list->Used()) {
        for (uint32_t i = 0; i < list->Used(); ++i) {
            C3dObject* object = *(*list)[i];
            if (!object || !object->IsValid())
                continue;
            object->SetPendingKeyFlags(object->PendingKeyFlags() | AddKeysSelectionBits(*object));
            if (int32_t err = object->AutoRecordKeys(&t, &changed, 1, 1))
                return err;
        }
    } else {
        // The sky's key on every channel, then the environment's two channel ranges.
        if (C3dAnimBase* sky = document->Sky()) {
            sky->SetKeyAtTime(&t, &changed, -1);
            sky->SetKeysInRange(&t, &changed, 0, 62);
        }
        if (C3dAnimBase* sun = document->SunLight())
            sun->SetKeysInRange(&t, &changed, 16, 18);
    }
    window->InvalidateViews(false, true);
    RefreshTimePalette(window);
    return kStatusHandled;
}

int32_t CDocWindow::SoloModeCommand(bool on) { return ::SetSoloMode(CTimePalette::sTimePalette, on, true); }

int32_t SetSoloMode(CTimePalette* palette, bool on, bool refresh)
{
    if (!palette)
        return kErrInvalidParameter;
    CImElement* button = palette->SoloButton();
    if (button)
        button->SetImOpacity(on ? 1.0f : 0.0f, true);
    palette->SetSoloModeOn(on);
    CDocWindow* window = CDocWindow::sDocWindow;
    const int32_t result = !window ? 1 : on ? window->HideUnselected(refresh) : window->ShowHidden(refresh);
    if (button)
        button->CustomMsg(CCFEntryParms(3, on ? 1 : 0));
    return result;
}
