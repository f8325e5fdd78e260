#include "quarn/shell/DocWindowCommandHost.h"

#include <memory>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectConversion.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindow.h"

namespace {

// A new material holding the values of the given one; null without memory.
C3dAnimBase* DocHostMaterialCopy(C3dAnimBase* material)
{
    if (gConversionServices.copyMaterial)
        return gConversionServices.copyMaterial(material);
    C3dMaterial* copy = CreateMaterial();
    if (copy)
        (void)material->CopyValuesTo(copy);  // a failed copy keeps the default values
    return copy;
}

} // namespace

std::string FormatObjectName(const char* format, uint32_t number)
{
    // The one integer conversion the text may hold: '%', flags, width, a length of h, l or ll,
    // then d, i or u. "%%" stands for itself.
    const std::string text = format ? format : "";
    size_t at = std::string::npos, end = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0", text[j]))
            ++j;
        for (const size_t width = j; j < text.size() && j - width < 2 && text[j] >= '0' && text[j] <= '9';)
            ++j;
        while (j < text.size() && (text[j] == 'l' || text[j] == 'h') && j - i < 12)
            ++j;
        if (at != std::string::npos || j >= text.size() || !std::strchr("diu", text[j]))
            return text + " " + std::to_string(number);  // not a single number: kept as written
        at = i;
        end = j + 1;
    }
    auto literal = [](const std::string& part) {
        std::string out;
        for (size_t i = 0; i < part.size(); ++i) {
            out += part[i];
            if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '%')
                ++i;
        }
        return out;
    };
    if (at == std::string::npos)
        return literal(text) + " " + std::to_string(number);
    // The conversion itself, with its flags and width, on a plain unsigned number.
    std::string spec = text.substr(at, end - at - 1);
    while (!spec.empty() && (spec.back() == 'l' || spec.back() == 'h'))
        spec.pop_back();
    char digits[64];
    std::snprintf(digits, sizeof digits, (spec + "lu").c_str(), static_cast<unsigned long>(number));
    std::string name = literal(text.substr(0, at)) + digits + literal(text.substr(end));
    if (name.size() > kObjectNameLimit)
        name.resize(kObjectNameLimit);
    return name;
}

C3dBaseSys* CDocWindowCommandHost::Database() { return window_.Document().Database(); }

C3dDocument* CDocWindowCommandHost::Document() { return &window_.Document(); }

int32_t CDocWindowCommandHost::CreateObject(C3dObject*& out, CCreatorCallback callback, int32_t materialMode)
{
    out = nullptr;
    C3dObject* object = callback ? callback() : nullptr;
    if (!object)
        return kErrOutOfMemory;
    if (!object->IsValid()) {
        delete object;
        return kErrFailedCreation;
    }
    if (materialMode == 2 || materialMode == 1) {
        C3dAnimBase* current = CurrentMaterial();
        const bool copies = current && (materialMode == 2 || !DefaultMaterialPreference());
        C3dAnimBase* material = copies ? DocHostMaterialCopy(current) : CreateMaterial();
        if (!material) {
            delete object;
            return kErrOutOfMemory;
        }
        object->SetMaterial(material);
    }
    if (int32_t err = AddToBaseSystem(Database(), object)) {
        delete object;
        return err;
    }
    out = object;
    return kNoErr;
}

int32_t CDocWindowCommandHost::NameNewObject(int32_t templateIndex, C3dObject* object)
{
    if (!object || templateIndex < 0)
        return kErrGeneric;
    // Without the list the object keeps its name.
    if (!window_.ResEnv())
        return kNoErr;
    CIxText names(*window_.ResEnv(), "object names", 0);
    if (names.Result() != kNoErr || !names.IsValid())
        return kNoErr;
    if (uint32_t(templateIndex) >= names.Entries())
        return kErrGeneric;
    const char* text = names.Text(uint32_t(templateIndex));
    if (!text || std::strcmp(text, CIxText::kInvalidText) == 0)
        return kErrGeneric;
    try {
        uint32_t& counter = nameCounters_[templateIndex];
        const std::string name = FormatObjectName(text, ++counter);
        object->SetName(name.c_str());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

bool CDocWindowCommandHost::GetNewObjectPosition(C3dVector&) { return false; }

int32_t CDocWindowCommandHost::ObjectCreated(C3dObject* object)
{
    C3dDocument& document = window_.Document();
    (void)document.Modified();
    if (object) {
        // The new object alone is selected: the creation's undo records exactly the selection.
        (void)SelectObject(document.Selection(), object, true);
        if (document.AutoKey()) {
            const double t = document.CurrentKeyTime();
            uint8_t changed = 0;
            (void)object->SetKeyAtTime(&t, &changed, -1);
            if (changed)
                (void)window_.NotifyKeyAdded();
        }
    }
    window_.SceneChanged();
    return window_.NotifyObjectInfoChanged(CDocWindow::kInfoSelection, false);
}

int32_t CDocWindowCommandHost::MarkModified(int32_t reason)
{
    const int32_t result = window_.Document().RebuildSpools(true);
    (void)window_.NotifyObjectInfoChanged(reason, false);
    return result;
}

bool CDocWindowCommandHost::ControlKeyDown() { return CAppl::appl_ && CAppl::appl_->ControlDown(); }

bool CDocWindowCommandHost::OptionKeyDown() { return CAppl::appl_ && CAppl::appl_->OptionDown(); }

void CDocWindowCommandHost::SetBusyPointer(bool on)
{
    if (!CAppl::appl_)
        return;
    if (on)
        CAppl::appl_->SetPointerBusy();
    else
        CAppl::appl_->SetPointerReady();
}

C3dAnimBase* CDocWindowCommandHost::CurrentMaterial() { return dynamic_cast<C3dAnimBase*>(window_.CurrentMaterial()); }

int32_t CDocWindowCommandHost::MakeRandomPresetMaterial(C3dAnimBase*& out, int32_t)
{
    out = CreateMaterial();
    return out ? kNoErr : kErrOutOfMemory;
}

bool CDocWindowCommandHost::AnimationMode() { return window_.Document().AutoKey(); }

void CDocWindowCommandHost::ExtendDurationToCurrent() { window_.Document().Clock().ExtendDurationToCurrent(); }

int32_t CDocWindowCommandHost::CreateDefaultSun() { return window_.Document().CreateDefaultSun(); }

void CDocWindowCommandHost::FitObjectToBox(const C3dVector& size, C3dObject* object) { object->FitObjectToBox(size); }

void CDocWindowCommandHost::ReapplyPlacement(const C3dVector& rotation, C3dObject* object)
{
    object->ReapplyPlacement(rotation);
}

int32_t CDocWindowCommandHost::PlaceAtWorldPosition(C3dObject* object, const C3dVector& point, bool keepOrigin,
                                                    bool shiftKeys)
{
    return object->PlaceAtWorldPosition(point, keepOrigin, shiftKeys);
}

int32_t CDocWindowCommandHost::ConvertObjectInto(C3dObject* oldObject, C3dObject* newObject)
{
    return ::ConvertObjectInto(oldObject, newObject);
}

int32_t CDocWindowCommandHost::ReplaceConvertedObject(C3dObject*, C3dObject*) { return kErrNotImplemented; }

void CDocWindowCommandHost::InvalidateViews() { window_.SceneChanged(); }

void CDocWindowCommandHost::NotifyObjectInfoChanged(int32_t reason)
{
    (void)window_.NotifyObjectInfoChanged(reason, false);
}

void CDocWindowCommandHost::MarkWindowChanged()
{
    window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
}

CDocWindowCommandHost& CDocWindow::CommandHost()
{
    if (!commandHost_)
        commandHost_ = std::make_unique<CDocWindowCommandHost>(*this);
    return *commandHost_;
}
