#include "quarn/editui/EditPoly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "quarn/controls/EditDialogSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/files/MeshExportLoop.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dDocument.h"

namespace {

CEditPoly* gCurrentEditPoly = nullptr;

int32_t EditPolyHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    // The window's own heartbeat (its elements' procedures) goes on beside the dialog's.
    CHoCanvas::Heartbeat(identity, parms, data);
    auto* dialog = reinterpret_cast<CEditPoly*>(identity);
    // The summary is written again on every heartbeat the dialog takes part in.
    if (!dialog->PreHeartbeatCheck(parms))
        dialog->ShowSummary();
    return kNoErr;
}

C3dTriangleMesh* AsEditPolyMesh(C3dObject* object)
{
    return object && object->TypeCode() == FourCC("tmsh") ? static_cast<C3dTriangleMesh*>(object) : nullptr;
}

bool AddEditPolyMesh(C3dObjectTable& table, C3dObject* mesh)
{
    return table.IndexOf(mesh) >= 0 || table.Grow(mesh, 1);
}

// The other visible meshes of the mesh's parent group, with the dialog's progress installed.
std::vector<C3dObject*> EditPolyNeighbours(C3dTriangleMesh& mesh)
{
    std::vector<C3dObject*> neighbours;
    if (C3dObject* group = mesh.Parent())
        for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
            C3dTriangleMesh* other = AsEditPolyMesh(group->GetChild(i));
            if (other && other != &mesh && other->IsVisible()) {
                other->progressBegin = &CEditPoly::ProgressBeginProc;
                other->progressStep = &CEditPoly::ProgressStepProc;
                neighbours.push_back(other);
            }
        }
    return neighbours;
}

} // namespace

CMeshExportTarget* CEditPoly::sExportTarget = nullptr;

CEditPoly::CEditPoly(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    gCurrentEditPoly = this;
}

CEditPoly::~CEditPoly()
{
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed);
    delete action;
    if (gCurrentEditPoly == this)
        gCurrentEditPoly = nullptr;
}

int32_t CEditPoly::Create(CEditPoly*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

CEditPoly* CEditPoly::Current()
{
    return gCurrentEditPoly;
}

int32_t CEditPoly::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "edit poly");
    if (err != kNoErr)
        return err;
    CElement* found = nullptr;
    if ((err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindSetElementProcs("smooth", &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr)) ||
        (err = FindSetElementProcs("unsmooth", &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr)) ||
        (err = FindGetElementProcs("check solid", found, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr)))
        return err;
    checkElement = dynamic_cast<CImElement*>(found);
    found = nullptr;
    FindGetElementProcs("status text", found, nullptr, nullptr, nullptr);
    statusText = dynamic_cast<CTxElement*>(found);
    if ((err = FindGetElementProcs("slider", sliderElement, &CEditPoly::SliderTrackProc, nullptr, nullptr)))
        return err;
    if (!checkElement || !statusText || !sliderElement)
        return kErrUnexpectedType;
    sliderElement->SetRender(&CEditPoly::SliderFillProc);
    if (!SubscribeEditDialogHeartbeat(this, &EditPolyHeartbeatProc, heartbeatSubscribed))
        return kErrFailedCreation;
    return kNoErr;
}

int32_t CEditPoly::HandleKeyDown(CPlatformData& data)
{
    // Keys count only while this dialog is the modal window on top.
    if (!Visible() || !UICmF() || Modality() != UICmF()->Modality())
        return kNoErr;
    return CUIHostCanvas::HandleKeyDown(data);
}

// ---- Opening ---------------------------------------------------------------------------------

int32_t CollectSelectedMeshes(CEditPoly& editor, const C3dObjectTable& selection)
{
    editor.meshes.RemoveAll();
    editor.firstName[0] = 0;
    for (uint32_t i = 0; i < selection.Used(); ++i) {
        C3dObject* object = *selection[i];
        if (!object || !(object->Flags() & C3dObject::kSelected))
            continue;
        const bool mesh = AsEditPolyMesh(object) != nullptr;
        const bool group = object->TypeCode() == FourCC("grou");
        if (!mesh && !group)
            continue;
        if (!editor.firstName[0] && object->Name())
            std::snprintf(editor.firstName, sizeof editor.firstName, "%s", object->Name());
        if (mesh && !AddEditPolyMesh(editor.meshes, object))
            return kErrOutOfMemory;
        if (group) {
            C3dObjectTable members;
            if (C3dObject::CollectSubObjects(object, FourCC("3dob"), FourCC("tmsh"), members, false) != kNoErr)
                return kErrOutOfMemory;
            for (uint32_t k = 0; k < members.Used(); ++k)
                if (!AddEditPolyMesh(editor.meshes, *members[k]))
                    return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

int32_t CEditPoly::OpenForSelection(const C3dObjectTable& selection)
{
    if (const int32_t err = CollectSelectedMeshes(*this, selection))
        return err;
    return Refresh(true);
}

int32_t CEditPoly::Refresh(bool)
{
    delete action;
    action = new (std::nothrow) CMeshAction;
    changed = false;
    solidState = kSolidNone;
    meshCount = 0;
    faceTotal = 0;
    initialStates.clear();
    bool common = true;
    double commonAngle = 0.0;
    for (uint32_t i = 0; i < meshes.Used(); ++i) {
        C3dObject* object = *meshes[i];
        C3dTriangleMesh* mesh = AsEditPolyMesh(object);
        if (mesh) {
            const uint8_t solid = C3dObject::IsSolid(*mesh) ? kSolidAll : kSolidNone;
            if (meshCount == 0) {
                solidState = solid;
                commonAngle = mesh->SmoothingAngle();
            } else {
                if (solidState != solid)
                    solidState = kSolidMixed;
                if (mesh->SmoothingAngle() != commonAngle)
                    common = false;
            }
            ++meshCount;
            faceTotal += mesh->FaceCount();
        }
        initialStates.push_back(object ? CurrentMeshState(*object) : MeshData{});
    }
    if (meshCount > 0 && common)
        angle = int32_t(std::clamp(commonAngle, 0.0, double(kMaxAngle)) + 0.5);
    if (sliderElement)
        sliderElement->Invalidated(false);
    ShowSolidState_();
    ShowSummary();
    return kNoErr;
}

// ---- The status line -------------------------------------------------------------------------

const char* CEditPoly::StatusText_(uint32_t index) const
{
    static char text[128];
    text[0] = 0;
    if (ResEnv()) {
        CIxText list(*ResEnv(), "status text", index);
        if (list.Result() == kNoErr && list.Text())
            std::snprintf(text, sizeof text, "%s", list.Text());
    }
    return text;
}

void CEditPoly::SetStatusLine_(const char* text)
{
    std::snprintf(statusLine_, sizeof statusLine_, "%s", text);
    if (statusText)
        SetTxLocalString(statusText, statusLine_, true, -1);
}

void CEditPoly::ShowSummary()
{
    char count[96] = {}, faces[96] = {}, line[256];
    if (meshCount > 1)
        std::snprintf(count, sizeof count, StatusText_(kTextMeshCount), long(meshCount));
    std::snprintf(faces, sizeof faces, StatusText_(kTextFaceTotal), long(faceTotal));
    std::snprintf(line, sizeof line, "%s%s", count, faces);
    SetStatusLine_(line);
}

void CEditPoly::ShowStatus(uint32_t text)
{
    SetStatusLine_(StatusText_(text));
}

void CEditPoly::ShowProgress()
{
    char number[96] = {}, rest[96] = {}, line[256];
    if (meshCount > 1)
        std::snprintf(number, sizeof number, StatusText_(kTextMeshNumber), long(meshNumber));
    std::snprintf(rest, sizeof rest, StatusText_(kTextPhase), long(phase), long(percent));
    std::snprintf(line, sizeof line, "%s%s%%", number, rest);
    SetStatusLine_(line);
}

void CEditPoly::ShowSliderStatus()
{
    char line[96];
    std::snprintf(line, sizeof line, StatusText_(kTextSlider), long(angle));
    SetStatusLine_(line);
}

void CEditPoly::ShowSolidState_()
{
    if (!checkElement)
        return;
    if (solidState == kSolidNone) {
        checkElement->SetImOpacity(0.0f, true);
        return;
    }
    SetImage(checkElement, uint32_t(solidState == kSolidAll ? 0 : 1), true);
    checkElement->SetImOpacity(1.0f, true);
}

// ---- Progress --------------------------------------------------------------------------------

void CEditPoly::ProgressBeginProc(C3dTriangleMesh*, uint32_t total, int32_t kind)
{
    CEditPoly* dialog = Current();
    if (!dialog)
        return;
    dialog->phase = kind;
    dialog->percent = 0;
    dialog->steps = 0;
    dialog->stepTotal = total;
    dialog->stepsPerReport = uint32_t(std::trunc(double(total) / 100.0 + 0.5));
    dialog->nextReport = dialog->stepsPerReport;
}

void CEditPoly::ProgressStepProc(C3dTriangleMesh*, uint32_t, uint32_t)
{
    CEditPoly* dialog = Current();
    if (!dialog)
        return;
    if (++dialog->steps < dialog->nextReport)
        return;
    dialog->nextReport += dialog->stepsPerReport;
    CUIMessage update(CUIMessage::kUIMsgNotify, "update status", "edit poly", "", CUIMessage::kMsgLocal);
    dialog->DispatchUIMessage(&update);
}

// ---- Commands --------------------------------------------------------------------------------

int32_t CEditPoly::Smooth(bool smooth)
{
    changed = true;
    lastSmoothing = smooth ? 1 : 0;
    meshNumber = 0;
    ShowStatus(kTextPreparing);
    reportProgress = !OptionHeld();
    for (uint32_t i = 0; i < meshes.Used(); ++i) {
        C3dTriangleMesh* mesh = AsEditPolyMesh(*meshes[i]);
        if (!mesh)
            continue;
        mesh->SetPreviewStale(1);
        mesh->progressBegin = &CEditPoly::ProgressBeginProc;
        mesh->progressStep = &CEditPoly::ProgressStepProc;
        ++meshNumber;
        if (smooth && angle != 0) {
            std::vector<C3dObject*> neighbours = EditPolyNeighbours(*mesh);
            mesh->SetSmoothingAngle(angle);
            mesh->RecomputeFlatNormals(reportProgress);
            mesh->SmoothNormals(neighbours.empty() ? nullptr : &neighbours, reportProgress);
            mesh->SetSmoothingAll(true);
        } else {
            mesh->RecomputeFlatNormals(reportProgress);
            mesh->SetSmoothingAll(false);
        }
    }
    ShowStatus(kTextDone);
    return kNoErr;
}

void CEditPoly::ToggleSolid()
{
    changed = true;
    solidState = solidState == kSolidAll ? kSolidNone : kSolidAll;
    ShowSolidState_();
}

int32_t CEditPoly::Close()
{
    EndModal();
    Hide();
    C3dTriangleMesh* last = nullptr;
    if (solidState != kSolidMixed)
        for (uint32_t i = 0; i < meshes.Used(); ++i) {
            C3dTriangleMesh* mesh = AsEditPolyMesh(*meshes[i]);
            if (!mesh)
                continue;
            C3dObject::SetAttributeFlag(C3dObject::kSolid, mesh, solidState == kSolidAll);
            last = mesh;
            if (action) {
                const MeshData now{angle, uint8_t(solidState == kSolidAll), 1, lastSmoothing};
                action->Record(mesh, now, i < initialStates.size() ? initialStates[i] : MeshData{});
            }
        }
    if (changed && action && action->Count() > 0 && document) {
        document->UndoManager().PostAction(action);
        action = nullptr;
        if (last)
            last->SetPreviewStale(1);
    }
    delete action;
    action = nullptr;
    TellEditDialogObjectsChanged(false);
    return kNoErr;
}

int32_t CEditPoly::ExportMeshes()
{
    if (!sExportTarget)
        return kErrNotFound;
    std::vector<C3dTriangleMesh*> list;
    for (uint32_t i = 0; i < meshes.Used(); ++i)
        if (C3dTriangleMesh* mesh = AsEditPolyMesh(*meshes[i]))
            list.push_back(mesh);
    return ExportMeshesThroughPlugIn(list, *sExportTarget);
}

// ---- Messages --------------------------------------------------------------------------------

int32_t CEditPoly::DispatchUIMessage(CUIMessage* message)
{
    const char* name = message ? message->IDName() : nullptr;
    if (!name)
        return CUIHostCanvas::DispatchUIMessage(message);
    const int32_t kind = message->MsgType();
    if (kind == CUIMessage::kUIMsgTrack && std::strcmp(name, "slider") == 0) {
        angle = std::clamp(message->Par2(), 0, kMaxAngle);
        ShowSliderStatus();
        return kStatusHandled;
    }
    if (kind != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    if (std::strcmp(name, "edit poly") == 0) {
        OpenEditDialogModal(*this);
        return kStatusHandled;
    }
    if (!Visible())
        return CUIHostCanvas::DispatchUIMessage(message);
    if (std::strcmp(name, "update status") == 0) {
        if (!reportProgress)
            return kStatusHandled;
        percent = stepTotal ? int32_t(uint64_t(steps) * 100 / stepTotal) : 0;
        ShowProgress();
        return kStatusHandled;
    }
    if (std::strcmp(name, "smooth") == 0 || std::strcmp(name, "unsmooth") == 0) {
        Smooth(name[0] == 's');
        return kStatusHandled;
    }
    if (std::strcmp(name, "check solid") == 0) {
        ToggleSolid();
        return kStatusHandled;
    }
    if (std::strcmp(name, "ok") == 0) {
        Close();
        return kStatusHandled;
    }
    if (std::strcmp(name, "MeshExport") == 0) {
        const int32_t err = ExportMeshes();
        return err != kNoErr ? err : kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// ---- The slider ------------------------------------------------------------------------------

int32_t CEditPoly::SliderTrackProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CEditPoly* dialog = Current();
    if (!dialog || !element)
        return kNoErr;
    hit = element;
    const int32_t height = std::max(1, element->Location().Height());
    C2iVector last = dialog->PointerLocation(), now;
    auto send = [&](int32_t value) {
        CUIMessage step(CUIMessage::kUIMsgTrack, "slider", "edit poly", "", CUIMessage::kMsgLocal);
        step.SetPar2(value);
        dialog->DispatchUIMessage(&step);
    };
    while (dialog->TrackPointer(now)) {
        // Upward motion raises the value; a move too small to change it is added to the next.
        const int32_t step = int32_t(std::trunc(double(now.y - last.y) * kMaxAngle / height));
        if (step == 0)
            continue;
        last = now;
        const int32_t value = std::clamp(dialog->angle - step, 0, kMaxAngle);
        send(value);
        element->Invalidated(false);
    }
    send(dialog->angle);
    return kNoErr;
}

int32_t CEditPoly::SliderFillProc(CElement* element, uint32_t layer, CImage* image)
{
    CEditPoly* dialog = Current();
    if (!dialog || !image || layer != 0)
        return kNoErr;
    const CiRect location = element->LocalLocation();
    const int32_t filled = int32_t(std::lround(double(location.Height()) * dialog->angle / kMaxAngle));
    CiRect fill = location;
    fill.top = location.bottom - filled;
    const CiRect area = CiRect::Intersection(fill, image->LogicalActiveArea());
    if (area.Empty())
        return kNoErr;
    CiRect whole = image->TotalArea();
    CImNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const C2iVector origin = image->LogicalOrigin();
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            *nav.AtAbs(x - origin.x, y - origin.y) = CImVector(kSliderFill);
    return kNoErr;
}

// ---- Hooks -----------------------------------------------------------------------------------

bool CEditPoly::OptionHeld() const
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->OptionDown();
}

C2iVector CEditPoly::PointerLocation() const
{
    return EditDialogPointer();
}

bool CEditPoly::TrackPointer(C2iVector& out)
{
    return EditDialogTrackPointer(out);
}
