/*
 * Carries out the create and convert commands on one document window: it makes objects, gives them
 * material, name and position, and picks material presets from a file. A creation runs through
 * CreateObject, then NameNewObject where a name is wanted, then ObjectCreated, which selects the
 * object and keys it in animation mode; the undo step is recorded outside, from that selection.
 * The running name numbers live in the host, which the window makes at first use and keeps. The
 * conversion steps read the state RunningConversion gives and have a fallback for when it gives
 * none.
 */
#include "quarn/shell/DocWindowCommandHost.h"

#include <memory>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "quarn/edit/ConvertAction.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/shell/Preferences.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectConversion.h"
#include "quarn/tree/TreePresetNames.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/shell/DocWindow.h"

namespace {

// A new material holding the values of the given one; null without memory.
C3dAnimBase* DocHostMaterialCopy(C3dAnimBase* material)
{
    if (gConversionServices.copyMaterial)
        return gConversionServices.copyMaterial(material);
    C3dMaterial* copy = CreateMaterial();
    if (copy)
        material->CopyValuesTo(copy);  // a failed copy keeps the default values
    return copy;
}

} // namespace

// Scans the text once to find the conversion, then joins the text before it, the formatted number
// and the text after it. With "Cube %03ld" and 7 the scan sets at to 5 and end to 10, the
// conversion becomes "%03lu" and the name is "Cube 007".
std::string FormatObjectName(const char* format, uint32_t number)
{
    // The one integer conversion the text may hold: '%', flags, width, a length of h, l or ll,
    // then d, i or u. "%%" stands for itself.
    const std::string text = format ? format : "";
    size_t at = std::string::npos, end = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // Steps over both signs, so that the second one of a pair is not taken for the start of a
        // conversion.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0", text[j]))
            ++j;
        // The loop stops after two digits: in "%100d" the last 0 then stands where the letter is
        // expected, and the text is kept as written.
        for (const size_t width = j; j < text.size() && j - width < 2 && text[j] >= '0' && text[j] <= '9';)
            ++j;
        while (j < text.size() && (text[j] == 'l' || text[j] == 'h') && j - i < 12)
            ++j;
        // With at already set this is a second conversion. snprintf gets one number below, so a
        // second conversion would read an argument that was not passed.
        if (at != std::string::npos || j >= text.size() || !std::strchr("diu", text[j]))
            return text + " " + std::to_string(number);  // not a single number: kept as written
        at = i;
        end = j + 1;
    }
    // Makes one "%" of each pair. The pieces it gets hold no single "%", because the scan has
    // already returned for such texts.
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
    // The length letters go and "lu" takes their place, so the format fits the unsigned long
    // passed below whatever length the text asked for.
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

// out stays null until the object is in the database, so after an error the caller has nothing to
// delete. Adding comes last because no later step can fail and have to take the object out again.
int32_t CDocWindowCommandHost::CreateObject(C3dObject*& out, CCreatorCallback callback, int32_t materialMode)
{
    out = nullptr;
    C3dObject* object = callback ? callback() : nullptr;
    if (!object)
        return kErrOutOfMemory;
    // Whatever fails from here deletes the object: it never enters the scene.
    auto fail = [&](int32_t code) {
        delete object;
        return code;
    };
    if (!object->IsValid())
        return fail(kErrFailedCreation);
    object->SetDefaults();
    C3dMaterial* material = CreateMaterial();
    if (!material)
        return fail(kErrOutOfMemory);
    object->SetMaterial(material);
    // Mode 2 always, mode 1 unless new objects get default materials: a copy of the current one.
    auto* current = dynamic_cast<C3dMaterial*>(CurrentMaterial());
    // In other modes, or when the current material is not a C3dMaterial, the object keeps the
    // plain material from CreateMaterial.
    if (current && (materialMode == 2 || (materialMode == 1 && !DefaultMaterialPreference())))
        if (const int32_t err = material->CopyFrom(*current))
            return fail(err);
    // A light gets a second material, which stays at its defaults whatever the mode.
    if (object->FamilyCode() == FourCC("lght")) {
        C3dMaterial* gel = CreateMaterial();
        if (!gel)
            return fail(kErrOutOfMemory);
        object->SetLightMaterial(gel);
    }
    if (int32_t err = AddToBaseSystem(Database(), object))
        return fail(err);
    out = object;
    return kNoErr;
}

// The number counts uses of the template and does not look at the names already in the scene. A
// list that cannot be read is no error, but an index beyond the end of a readable list is.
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
    // The map entry and the strings may both allocate; their exception stops here and becomes a
    // result code.
    try {
        // A template not used before starts at 0 and is raised before formatting, so "Cube %ld"
        // gives "Cube 1" first and "Cube 2" next.
        uint32_t& counter = nameCounters_[templateIndex];
        const std::string name = FormatObjectName(text, ++counter);
        object->SetName(name.c_str());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

bool CDocWindowCommandHost::GetNewObjectPosition(C3dVector& point)
{
    if (PrefWord(kPrefObjectsInView) == 0)
        return false;
    // In front of the camera the view looks through: the scene camera when it is the one, else
    // the director.
    C3dDocument& document = window_.Document();
    C3dObject* scene = document.StandardCamera(0);
    C3dObject* camera = scene && document.CurrentCamera() == scene ? scene : document.StandardCamera(7);
    if (!camera)
        return false;
    // Row 3 is the camera's position and row 2 its Z axis. A camera at (0, 0, -20) with unturned
    // axes gives about (0, 0, -8.69). The axis is used at its own length, so a scaled matrix
    // changes the distance.
    const C34Matrix& world = camera->GetWorldMatrix();
    point = C3dVector(world.m[3][0] + world.m[2][0] * kInViewDistance, world.m[3][1] + world.m[2][1] * kInViewDistance,
                      world.m[3][2] + world.m[2][2] * kInViewDistance);
    return true;
}

// With a null object the window is still marked and redrawn, but the selection stays and no key is
// set.
int32_t CDocWindowCommandHost::ObjectCreated(C3dObject* object)
{
    window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
    C3dDocument& document = window_.Document();
    // The code is kept for the return; an error in it does not stop the selection, the redraw or
    // the key.
    const int32_t modified = document.Modified();
    if (object) {
        // The new object alone is selected: the creation's undo records exactly the selection.
        SelectObject(document.Selection(), object, true);
    }
    window_.InvalidateViews(true, true);
    window_.NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, false);
    if (object && document.AutoKey()) {
        // The key comes first: when it fails, the duration is not extended and no new key is
        // announced.
        const double t = document.CurrentKeyTime();
        uint8_t changed = 0;
        if (const int32_t err = object->SetKeyAtTime(&t, &changed, -1))
            return err;
        document.Clock().ExtendDurationToCurrent();
        window_.NotifyKeyAdded();
    }
    return modified;
}

int32_t CDocWindowCommandHost::MarkModified(int32_t reason)
{
    const int32_t result = window_.Document().SetModified(reason);
    window_.NotifyObjectInfoChanged(reason, false);
    return result;
}

bool CDocWindowCommandHost::ControlKeyDown() { return CAppl::appl_ && CAppl::appl_->ControlDown(); }

bool CDocWindowCommandHost::OptionKeyDown() { return CAppl::appl_ && CAppl::appl_->OptionDown(); }

int32_t CDocWindowCommandHost::ChooseTreeObjectFile(bool save, CFileSp& out)
{
    auto* platform = dynamic_cast<CPlatform*>(CAppl::appl_);
    if (!platform)
        return kStatusCancelled;
    // A label and a pattern, each closed by a zero; the literal's own end adds the empty string
    // that closes the list.
    static constexpr char kTreeObjectFilter[] = "Tree Objects (*.vto)\0*.vto\0";
    CFileSp folder;
    FindTreePresetFolder(folder);
    CUICmFunction* commands = window_.UICmF();
    // Modality is raised while the file dialog is up and must be lowered once afterwards, so no
    // return may come between the two calls.
    if (commands)
        commands->IncreaseModality();
    bool replaces = false;
    const int32_t answer = save ? platform->PutFile(out, replaces, folder, kTreeObjectFilter, nullptr, "Tree.vto")
                                : platform->GetFile(out, folder, kTreeObjectFilter, nullptr, nullptr, nullptr);
    if (commands)
        commands->DecreaseModality();
    return answer;
}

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

// The window's current material changes only when a preset was loaded; the default material given
// otherwise leaves it as it was.
int32_t CDocWindowCommandHost::MakeRandomPresetMaterial(C3dAnimBase*& out, int32_t presetEntry)
{
    out = nullptr;
    C3dMaterial* material = LoadRandomPresetMaterial(presetEntry);
    if (!material) {
        // A preset file that cannot be read gives a default material.
        material = CreateMaterial();
        if (!material)
            return kErrOutOfMemory;
    } else if (auto* current = dynamic_cast<C3dMaterial*>(CurrentMaterial())) {
        current->CopyFrom(*material);
    }
    out = material;
    return kNoErr;
}

// Finds the file through the list entry, settles on a resource id and loads a new material from
// it. A failure on the way gives null. The random id is drawn even for an entry with a named
// preset, so that it stands when the name is not found.
C3dMaterial* CDocWindowCommandHost::LoadRandomPresetMaterial(int32_t presetEntry)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !window_.ResEnv() || presetEntry < 0)
        return nullptr;
    std::string name;
    {
        CIxTextLocal files(*window_.ResEnv(), CDocWindow::kPresetNameList, 0);
        if (!files.IsValid() || uint32_t(presetEntry) >= files.Entries() || !files.Text(uint32_t(presetEntry)))
            return nullptr;
        // Copied, because the list that supplies the text ends with this block.
        name = files.Text(uint32_t(presetEntry));
    }
    CFileSp spec;
    if (name.empty() || appl->ResolveApplRelative(name.c_str(), spec) != kNoErr)
        return nullptr;
    CFile probe(spec);
    if (probe.Exists() != kNoErr)
        return nullptr;
    // Opened for reading only. It must live until Load is done, since the store below is built on
    // it.
    auto env = std::make_unique<CResourceEnv>(spec, CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess,
                                              true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    if (!env->IsValid())
        return nullptr;
    CResTypeTable* table = nullptr;
    CLinkIdTable* links = nullptr;
    if (!env->GetResTypeTable(PresetResourceType(kMaterialPresets), table, links) || !table)
        return nullptr;
    int32_t id = 0;
    {
        CHolder hold(table);
        if (!hold.IsValid() || table->Used() == 0)
            return nullptr;
        const uint32_t count = table->Used();
        // Scales a 32-bit word to 0 up to count - 1: with 10 entries 0x80000000 gives 5 and the
        // largest word gives 9. The product needs 64 bits. An empty table was turned away above,
        // as it has no valid index.
        const uint32_t pick = uint32_t((uint64_t(RandomWord()) * count) >> 32);
        id = table->GetEntry(pick)->Identity();
    }
    // An entry whose list names one preset ("Terranean", ...) takes that one when its file
    // holds it; the others, and a file without it, a random one.
    if (const char* named = MaterialPresetName(presetEntry)) {
        const char* type = PresetResourceType(kMaterialPresets);
        std::vector<int32_t> ids;
        // The answer is a position among the ids of this type, not an id, so it is checked against
        // the list; on a miss id keeps the random pick.
        const int32_t index = FindPresetByName(env.get(), appl->SpoolEnv(), type, named);
        if (index >= 0 && ResourceIdsOfType(env.get(), type, ids) == kNoErr && size_t(index) < ids.size())
            id = ids[size_t(index)];
    }
    C3dMaterial* material = CreateMaterial();
    if (!material)
        return nullptr;
    CResourceEntityStore store(env.get(), appl->SpoolEnv());
    if (material->Load(store, id) != kNoErr) {
        delete material;
        return nullptr;
    }
    return material;
}

// The seed is one for the whole program, not one per window. Seeding at each call would start
// calls within the same millisecond from the same state.
uint32_t CDocWindowCommandHost::RandomWord()
{
    if (randomWord)
        return randomWord();
    // The framework's generator, seeded from the clock once.
    static CRndSeed seed{uint32_t(CTimer::MilliSeconds())};
    return CRandom::uint32_(seed);
}

bool CDocWindowCommandHost::AnimationMode() { return window_.Document().AutoKey(); }

void CDocWindowCommandHost::ExtendDurationToCurrent() { window_.Document().Clock().ExtendDurationToCurrent(); }

int32_t CDocWindowCommandHost::CreateDefaultSun() { return window_.Document().CreateDefaultSun(); }

// This and the two placement calls below go straight to the object, so it must not be null.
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

// Creates with material mode 1 through the window's host. The object is in the database
// afterwards, but not yet named, selected or recorded for undo.
int32_t CreateObjectForHost(CCreateCommandHost::CCreatorCallback creator, C3dObject*& out, CDocWindow& window)
{
    return window.CommandHost().CreateObject(out, creator, 1);
}

C3dBaseSys* CDocWindowCommandHost::ConvertDatabase()
{
    const SConvertPaletteState* running = RunningConversion();
    return running ? running->convertDatabase : nullptr;
}

void CDocWindowCommandHost::CopyPlacementForConversion(C3dObject* oldObject, C3dObject* newObject)
{
    const SConvertPaletteState* running = RunningConversion();
    (void)::CopyPlacementForConversion(oldObject, newObject, running ? running->placement != 0 : !OptionKeyDown());
}

// The free function is handed the new object first, the reverse of the order here.
void CDocWindowCommandHost::AdjustConvertedLightMaterial(C3dObject* oldObject, C3dObject* newObject)
{
    ::AdjustConvertedLightMaterial(newObject, oldObject);
}

// The pending action is lent and stays with the running conversion; null is passed when none is
// running.
int32_t CDocWindowCommandHost::ReplaceConvertedObject(C3dObject* oldObject, C3dObject* newObject)
{
    SConvertPaletteState* running = RunningConversion();
    return ::ReplaceConvertedObject(running ? running->pending.get() : nullptr, Document(), oldObject, newObject);
}

void CDocWindowCommandHost::InvalidateViews() { window_.SceneChanged(); }

void CDocWindowCommandHost::NotifyObjectInfoChanged(int32_t reason)
{
    window_.NotifyObjectInfoChanged(reason, false);
}

void CDocWindowCommandHost::MarkWindowChanged()
{
    window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
}

// One host serves the window from its first use, so name numbers run on from command to command.
// It holds a reference to the window and must not outlive it.
CDocWindowCommandHost& CDocWindow::CommandHost()
{
    if (!commandHost_)
        commandHost_ = std::make_unique<CDocWindowCommandHost>(*this);
    return *commandHost_;
}
