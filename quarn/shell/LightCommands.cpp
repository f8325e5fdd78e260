/*
 * Turns a command's element name into a new light in the scene. The name picks a row of a constant
 * table, and that row drives one shared sequence: create through the host, set defaults, apply the
 * row's own settings, attach a gradient if asked, then size, place and name the light. Separate
 * functions let the user choose a gradient file, remember the folder in the persistent settings
 * and build one gradient from the file. The functions at the end bypass the table and the host's
 * placing and naming, and make a light with defaults directly in a database.
 */
#include "quarn/shell/LightCommands.h"

#include <cstring>
#include <memory>
#include <vector>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/UICmFunction.h"
#include "quarn/files/PhotoshopGradients.h"
#include "quarn/light/GradientLookup.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Gradient.h"
#include "quarn/scene/EntityCreator.h"

namespace {

constexpr int32_t kLightFamilyEntry = 3;
// The main flag bits every new light but the radial one takes and drops.
constexpr uint32_t kNewLightFlagsSet = 0x4000000 | 0x10000000;
constexpr uint32_t kNewLightFlagsCleared = 0x2000000 | 0x8000000;
constexpr double kNewLightGradientRange = 10.0;

// Each light type gives this template its own function, so the address in a table row also
// identifies the type; RunLightCommand compares it to recognise the radial light.
template <class T>
C3dObject* NewLightObject()
{
    return NewValidEntity<T>();
}

// The caller's pointer is written on both paths: null with the error code, or the light once its
// defaults are set.
template <class T>
int32_t CreateLightEntity(C3dObject*& out, C3dBaseSys* database)
{
    T* light = nullptr;
    if (int32_t err = NewEntityInDatabase(light, database)) {
        out = nullptr;
        return err;
    }
    light->SetDefaults();
    out = light;
    return kNoErr;
}

// The cast is unchecked, as in the other prepare functions, so a table row must pair each of them
// with a callback that creates a matching type.
void PrepareNoRoundFalloff(C3dObject* o) { static_cast<C3dRoundBeamLight*>(o)->falloff = 0.0; }

void PrepareNoSquareFalloff(C3dObject* o)
{
    auto* light = static_cast<C3dSquareBeamLight*>(o);
    light->falloffX = light->falloffY = 0.0f;
}

template <uint32_t Shape>
void PrepareParallelBeam(C3dObject* o)
{
    static_cast<C3dParallelLight*>(o)->shape = Shape;
}

// The layout is already stored when SetShape runs.
template <uint32_t Volume, uint32_t Layout>
void PrepareCluster(C3dObject* o)
{
    auto* cluster = static_cast<C3dClusterLight*>(o);
    cluster->layout = Layout;
    cluster->SetShape(Volume);
}

// Rows may share a callback and a name number and differ only in the prepare function: both dome
// rows create a C3dClusterLight with 27, and PrepareCluster then makes one "sphr" and the other
// "cube". The spotlight row alone has false in the fourth column, so Shift has no effect there.
const SLightCommandEntry kLightCommands[] = {
    {"radial light", &NewLightObject<C3dSphereLight>, 17, true, nullptr},
    {"spotlight", &NewLightObject<C3dConeLight>, 18, false, &PrepareNoRoundFalloff},
    {"square spotlight", &NewLightObject<C3dPyramidLight>, 19, true, &PrepareNoSquareFalloff},
    {"parallel light", &NewLightObject<C3dCubeLight>, 16, true, &PrepareNoSquareFalloff},
    {"round parallel light", &NewLightObject<C3dCylinderLight>, 20, true, &PrepareNoRoundFalloff},
    {"distant light", &NewLightObject<C3dDistantLight>, 24, true, nullptr},
    {"parallel light round", &NewLightObject<C3dParallelLight>, 25, true, &PrepareParallelBeam<FourCC("roun")>},
    {"parallel light square", &NewLightObject<C3dParallelLight>, 25, true, &PrepareParallelBeam<FourCC("sqre")>},
    {"dome light sphere", &NewLightObject<C3dClusterLight>, 27, true, &PrepareCluster<FourCC("sphr"), FourCC("dome")>},
    {"dome light cube", &NewLightObject<C3dClusterLight>, 27, true, &PrepareCluster<FourCC("cube"), FourCC("dome")>},
    {"fill light sphere", &NewLightObject<C3dClusterLight>, 29, true, &PrepareCluster<FourCC("sphr"), FourCC("3dfl")>},
    {"fill light cube", &NewLightObject<C3dClusterLight>, 29, true, &PrepareCluster<FourCC("cube"), FourCC("3dfl")>},
};

}  // namespace

const SLightCommandEntry* FindLightCommand(const char* element)
{
    if (!element)
        return nullptr;
    // The match is exact, including case and spaces. The returned pointer refers to the constant
    // table, so it stays valid and must not be freed.
    for (const SLightCommandEntry& e : kLightCommands)
        if (std::strcmp(element, e.element) == 0)
            return &e;
    return nullptr;
}

int32_t RunLightCommand(CCreateCommandHost& host, CLightCommandHost& lightHost, const SLightCommandEntry& entry)
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, entry.callback, 1))
        return err;
    auto* light = static_cast<C3dLight*>(object);
    C3dLight::SetDefaults(light);
    // Runs after SetDefaults so that the defaults cannot overwrite the row's values, such as a
    // falloff of 0.
    if (entry.prepare)
        entry.prepare(light);
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, light, true);
    C3dObject::SetAttributeFlag(C3dLight::kUseGel, light, false);
    if (entry.callback != &NewLightObject<C3dSphereLight>) {
        // The masks, 0x0A000000 cleared and 0x14000000 set, share no bit, so neither call undoes
        // the other.
        C3dObject::SetObjectFlags(kNewLightFlagsCleared, light, false);
        C3dObject::SetObjectFlags(kNewLightFlagsSet, light, true);
    }
    // The result is not used: when the user cancels or the load fails, the command goes on and
    // creates the light without this gradient.
    if (entry.gradientWithShift && lightHost.ShiftKeyDown())
        LoadGelGradientForNewLight(*light, lightHost);
    host.FitObjectToBox(C3dVector(2, 2, 2), light);
    BakeObjectSize(light);
    // Passed in as the starting value, so (0, 3, 0) stands if the host leaves it unchanged.
    C3dVector position(0, 3, 0);
    host.GetNewObjectPosition(position);
    host.PlaceAtWorldPosition(light, position, false, false);
    light->SetFamily(kLightFamilyEntry);
    host.NameNewObject(entry.nameTemplate, light);
    return host.ObjectCreated(light);
}

int32_t LoadGelGradientForNewLight(C3dLight& light, CLightCommandHost& lightHost)
{
    C3dGradient* gradient = nullptr;
    const int32_t answer = lightHost.PickGradientFile(gradient);
    // Success without a gradient is reported as kErrInvalidFormat. On either failure the light has
    // not been touched yet.
    if (answer != kNoErr || !gradient)
        return answer != kNoErr ? answer : int32_t(kErrInvalidFormat);
    // The light takes ownership of the picked gradient here, so it must not be freed afterwards.
    light.SetDistanceGradient(std::unique_ptr<C3dGradient>(gradient));
    light.gradientRange = kNewLightGradientRange;
    light.gradientOffset = 0.0;
    C3dObject::SetAttributeFlag(C3dLight::kUsesDistanceGradient, &light, true);
    return kNoErr;
}

int32_t ChooseGradientFile(const char* filter, CUICmFunction* commands, CFileSp& chosen)
{
    if (!HostFileDialogs())
        return kErrGeneric;
    CPersisFile persis;
    // Without loaded settings the dialog gets an empty folder spec.
    CFileSp folder = persis.Loaded() ? persis.Slot(CPersisFile::kGelGradient) : CFileSp();
    if (commands)
        commands->IncreaseModality();
    CCursor::SetCursor(CCursor::kArrow);
    const int32_t answer = HostGetFile(chosen, folder, filter, nullptr, nullptr, nullptr);
    // Lowered before the answer is checked, so that a cancelled or failed dialog also leaves the
    // modality count balanced.
    if (commands)
        commands->DecreaseModality();
    if (answer)
        return answer;
    // Reached only after a file was chosen. If the folder cannot be stored or saved, the result is
    // kErrGeneric although chosen was passed to a successful dialog.
    return persis.SetSlot(CPersisFile::kGelGradient, folder) && persis.Save() ? kNoErr : kErrGeneric;
}

int32_t PickGelGradientFile(C3dGradient*& out, CUICmFunction* commands)
{
    // Label and pattern alternate, each ended by a zero; the literal's own closing zero follows
    // the last one and ends the list.
    static constexpr char kGradientFilter[] = "PS Gradients (*.grd)\0*.grd\0All Files\0*.*\0";
    out = nullptr;
    CFileSp chosen;
    if (int32_t err = ChooseGradientFile(kGradientFilter, commands, chosen))
        return err;
    std::vector<C3dGradient*> table;
    if (int32_t err = ReadPhotoshopGradients(table, chosen))
        return err;
    // A file of no gradient gives the light none, rather than the first of an empty table.
    if (table.empty())
        return kErrInvalidFormat;
    C3dGradient* gradient = NewGradient();
    if (!gradient) {
        FreeGradientTable(table);
        return kErrOutOfMemory;
    }
    // Only the file's first gradient is used. It has to be read before the table is freed, and the
    // result is a separate object that outlives the table.
    SetGelGradient(*gradient, *table.front());
    FreeGradientTable(table);
    out = gradient;
    return kNoErr;
}

int32_t CreateLightCommand(CCreateCommandHost& host, CLightCommandHost& lightHost, const char* element)
{
    const SLightCommandEntry* entry = FindLightCommand(element);
    // A null or unknown name gives kErrGeneric before the host is asked for anything.
    return entry ? RunLightCommand(host, lightHost, *entry) : kErrGeneric;
}

int32_t CreateCylinderLight(C3dObject*& out, C3dBaseSys* database)
{
    return CreateLightEntity<C3dCylinderLight>(out, database);
}

int32_t CreateCubeLight(C3dObject*& out, C3dBaseSys* database) { return CreateLightEntity<C3dCubeLight>(out, database); }
int32_t CreateConeLight(C3dObject*& out, C3dBaseSys* database) { return CreateLightEntity<C3dConeLight>(out, database); }
int32_t CreateSphereLight(C3dObject*& out, C3dBaseSys* database)
{
    return CreateLightEntity<C3dSphereLight>(out, database);
}
int32_t CreatePyramidLight(C3dObject*& out, C3dBaseSys* database)
{
    return CreateLightEntity<C3dPyramidLight>(out, database);
}

// No row of kLightCommands creates this type, so CreateLightCommand cannot produce it.
int32_t CreateHDRILight(C3dObject*& out, C3dBaseSys* database) { return CreateLightEntity<C3dHDRILight>(out, database); }
