// The host services a plug-in calls on a document window's scene: objects, selection, grouping,
// material values, commands and the checks on the handles a plug-in hands back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/ui/UIMessage.h"
#include "platform/SystemInfo.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/tests/PlugInHostFixture.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/RaytraceParm.h"

namespace {

using PlugInObjectServicesTest = PlugInHostTest;

} // namespace

TEST_F(PlugInObjectServicesTest, HandlesThatAreNotTheDocumentsAreRefused)
{
    C3dObject* sphere = CreateWithWindow("sphere");
    ASSERT_NE(sphere, nullptr);
    int32_t type = 0, count = 0;
    // Starts null and stays null through the two refused index calls below, which shows that a
    // refusal leaves the caller's result alone.
    PluginObject out = nullptr;
    // Another document handle, a null one, and an object that is no entity of the document.
    int32_t notAnObject = 0;
    EXPECT_EQ(T().HostCountObjects(&notAnObject, &count), kPlugErrNoDocument);
    EXPECT_EQ(T().HostCountObjects(nullptr, &count), kPlugErrNoDocument);
    EXPECT_EQ(T().HostGetObjectType(Doc(), &notAnObject, &type), kPlugErrNotFound);
    EXPECT_EQ(T().HostValidateObject(Doc(), &notAnObject), kPlugErrNotFound);
    EXPECT_EQ(T().HostDeleteObject(Doc(), &notAnObject), kPlugErrNotFound);
    EXPECT_EQ(T().HostSetMaterialValue(Doc(), &notAnObject, 1, 0), kPlugErrNotFound);
    EXPECT_EQ(T().HostValidateObject(Doc(), sphere), kPlugOk);
    // An index outside the object list answers instead of reading past it.
    const int32_t objects = ObjectCount();
    // The count is itself one past the last index: with 3 objects, 0 to 2 answer, while 3 and -1
    // are refused.
    EXPECT_EQ(T().HostGetObjectByIndex(Doc(), objects, &out), kPlugErrRange);
    EXPECT_EQ(T().HostGetObjectByIndex(Doc(), -1, &out), kPlugErrRange);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(T().HostGetObjectByIndex(Doc(), objects - 1, &out), kPlugOk);
    EXPECT_NE(out, nullptr);
    // The render's indexed objects: 1 to 63, within the table.
    C3dRaytraceParm* parameters = Document().GetRaytraceParm();
    ASSERT_NE(parameters, nullptr);
    int32_t index = 0;
    // The order matters: the sphere first receives an index, then the table is rebuilt from the
    // indexed objects. Without both steps the mapped lookups below would have no entry to rely on.
    ASSERT_EQ(AssignRenderIndex(sphere, *parameters, index), kNoErr);
    ASSERT_EQ(parameters->RebuildIndexedObjects(), kNoErr);
    const int32_t indexed = int32_t(parameters->IndexedObjects().Used());
    ASSERT_GT(indexed, 0);
    EXPECT_EQ(T().HostGetMappedObject(Doc(), indexed, &out), kPlugOk);
    EXPECT_NE(out, nullptr);
    // Mapped objects are numbered from 1, unlike the object list. The last entry is therefore at
    // the count itself, and both 0 and count + 1 fall outside. A bad number and a null result
    // pointer give different codes.
    for (int32_t bad : {0, -1, indexed + 1, 64})
        EXPECT_EQ(T().HostGetMappedObject(Doc(), bad, &out), kPlugErrNullArg) << bad;
    EXPECT_EQ(T().HostGetMappedObject(Doc(), 1, nullptr), kPlugErrNullObject);
    // Memory only goes back when the host gave it out.
    char* block = nullptr;
    ASSERT_EQ(T().HostAllocate(&block, 64), kPlugOk);
    // Byte 63 is the last of the 64 asked for, so a zero here shows that the block is cleared up
    // to its end.
    EXPECT_EQ(block[63], 0);
    char local[8];
    EXPECT_EQ(T().HostDispose(local), kPlugErrNotFound);
    EXPECT_EQ(T().HostDispose(block), kPlugOk);
    // The first call took the block off the host's record, so the same address is now as unknown
    // as the local array and is not freed twice.
    EXPECT_EQ(T().HostDispose(block), kPlugErrNotFound);
    EXPECT_EQ(T().HostAllocate(&block, -1), kPlugErrMemory);
    // The folders fit the caller's buffer or are not written.
    char folder[2] = {'x', 'x'};
    // "Data/" needs six bytes with its terminator and two are offered. The untouched 'x' shows
    // that no shortened path is left behind.
    EXPECT_EQ(T().HostGetDataFolder(folder, sizeof folder), kPlugErrBadSize);
    EXPECT_EQ(folder[0], 'x');
    char data[64];
    EXPECT_EQ(T().HostGetDataFolder(data, sizeof data), kPlugOk);
    EXPECT_STREQ(data, "Data/");
}

TEST_F(PlugInObjectServicesTest, CreatedObjectsAreSetUpNamedAndAloneSelected)
{
    const int32_t before = ObjectCount();
    PluginObject out = nullptr;
    // An unknown type code is refused with kErrNotFound, not the kPlugErrNotFound that the handle
    // checks return. Neither the result nor the object count changes.
    EXPECT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("abcd")), &out, "x"), kErrNotFound);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ObjectCount(), before);

    auto* sun = dynamic_cast<C3dSunLight*>(CreateWithHost("sunl"));
    ASSERT_NE(sun, nullptr);
    // The expected direction is (-40, 30, -20) made one unit long. The length is the root of 2900,
    // about 53.85, which gives roughly (-0.743, 0.557, -0.371).
    const double n = std::sqrt(40.0 * 40 + 30 * 30 + 20 * 20);
    EXPECT_NEAR(sun->sunVector.x, -40 / n, 1e-12);
    EXPECT_NEAR(sun->sunVector.y, 30 / n, 1e-12);
    EXPECT_NEAR(sun->sunVector.z, -20 / n, 1e-12);
    EXPECT_NEAR(sun->sunDirection.x, -40 / n, 1e-12);
    for (const C3dColor* c : {&sun->discColor, &sun->haloColor})
        EXPECT_TRUE(c->r == 1.0f && c->g == 1.0f && c->b == 1.0f);
    int32_t type = 0;
    EXPECT_EQ(T().HostGetObjectType(Doc(), sun, &type), kPlugOk);
    EXPECT_EQ(uint32_t(type), FourCC("sunl"));

    auto* torus = dynamic_cast<C3dTorus*>(CreateWithHost("toru", "Ring"));
    ASSERT_NE(torus, nullptr);
    EXPECT_DOUBLE_EQ(torus->TubeRadius(), 0.3);
    EXPECT_DOUBLE_EQ(torus->RingRadius(), 1.0);
    // The requested name is a base that gets a number, so a plug-in that looks its object up later
    // must use "Ring 1", not "Ring".
    EXPECT_STREQ(torus->Name(), "Ring 1");
    EXPECT_EQ(ObjectCount(), before + 2);

    // The newest object is the only one selected, with both import marks.
    C3dObjectTable& selection = Document().SelectionTable();
    ASSERT_EQ(selection.Used(), 1u);
    EXPECT_EQ(*selection[0], torus);
    // Comparing the masked value with the whole mask requires both 0x200 and 0x80. A plain nonzero
    // test would pass with one of them missing.
    EXPECT_EQ(torus->StateFlags() & 0x280u, 0x280u);

    // A name is matched exactly: "camera" is searched in the list, "Camera" is the current one.
    PluginObject found = nullptr;
    EXPECT_EQ(T().HostFindObjectByName(Doc(), "Ring 1", &found), kPlugOk);
    EXPECT_EQ(found, torus);
    EXPECT_EQ(T().HostFindObjectByName(Doc(), "camera", &found), kPlugErrNotFound);
    EXPECT_EQ(T().HostFindObjectByName(Doc(), "Camera", &found), kPlugOk);
    EXPECT_EQ(found, Document().CurrentCamera());
    EXPECT_EQ(T().HostDeleteObjectByName(Doc(), "Ring 1"), kPlugOk);
    EXPECT_EQ(ObjectCount(), before + 1);
    // Deleting by name a second time finds nothing, so the name went away together with the
    // object. The sun is what remains above the starting count.
    EXPECT_EQ(T().HostDeleteObjectByName(Doc(), "Ring 1"), kPlugErrNotFound);
}

TEST_F(PlugInObjectServicesTest, GroupingAndUngroupingPostNoUndoAction)
{
    C3dObject* a = CreateWithWindow("sphere");
    C3dObject* b = CreateWithWindow("cube");
    ASSERT_TRUE(a && b);
    // Read after both objects exist, so that only the grouping and ungrouping calls lie between
    // this pointer and the comparison at the end.
    const CUndoableAction* lastAction = Document().UndoManager().LastAction();

    // Points at itself to begin with, so the null found after the next call must have been written
    // by that call.
    PluginObject group = &group;
    // One object is too few for a group, yet this is no error: the call answers kPlugOk with a
    // null group. A caller has to test the handle as well as the status.
    EXPECT_EQ(T().HostGroupObjects(Doc(), reinterpret_cast<PluginObject*>(&a), 1, "One", &group), kPlugOk);
    EXPECT_EQ(group, nullptr);

    const PluginObject both[] = {a, b};
    ASSERT_EQ(T().HostGroupObjects(Doc(), both, 2, "Pair", &group), kPlugOk);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(a->Parent(), group);
    EXPECT_EQ(static_cast<C3dObject*>(group)->StateFlags() & 0x280u, 0x280u);
    // A list that names something else is refused whole.
    int32_t stranger = 0;
    // The first entry is a valid object and only the second is foreign. The refusal is
    // kPlugErrFailed here, not the kPlugErrNotFound of the single-object services.
    const PluginObject bad[] = {a, &stranger};
    EXPECT_EQ(T().HostGroupObjects(Doc(), bad, 2, "Bad", nullptr), kPlugErrFailed);

    // Ungrouping a group and a mesh dissolves the group and leaves the other object.
    const PluginObject ungroup[] = {group, a};
    ASSERT_EQ(T().HostUngroupObjects(Doc(), ungroup, 2), kPlugOk);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(T().HostValidateObject(Doc(), a), kPlugOk);
    EXPECT_EQ(T().HostValidateObject(Doc(), b), kPlugOk);
    EXPECT_EQ(Document().UndoManager().LastAction(), lastAction);
    // With no group selected nothing happens.
    EXPECT_EQ(T().HostUngroupSelection(Doc()), kPlugOk);
}

// The import preparation removes a ground plane when nothing but cameras is beside it, and reports
// how many suns the scene has. Both outcomes are run: a plane alone, then a plane with a cube and
// a sun.
TEST_F(PlugInObjectServicesTest, PreparingASceneImportDropsOnlyALoneGroundPlane)
{
    // Empty the scene but for its cameras.
    for (int32_t i = ObjectCount() - 1; i >= 0; --i) {
        // Walking down from the last index keeps the walk valid while it deletes: removing entry 4
        // moves none of the entries 0 to 3 still to be visited.
        PluginObject object = nullptr;
        ASSERT_EQ(T().HostGetObjectByIndex(Doc(), i, &object), kPlugOk);
        if (static_cast<C3dObject*>(object)->FamilyCode() != FourCC("camr")) {
            ASSERT_EQ(T().HostDeleteObject(Doc(), object), kPlugOk);
        }
    }
    C3dObject* plane = CreateWithHost("plne");
    // Starts at -1 so that the 0 expected below can only come from the call.
    int32_t suns = -1;
    ASSERT_EQ(T().HostPrepareSceneImport(Doc(), &suns), kPlugOk);
    EXPECT_EQ(suns, 0);
    // The pointer is stale by now. It is handed in only to be looked up, and the test does not
    // read through it.
    EXPECT_EQ(T().HostValidateObject(Doc(), plane), kPlugErrNotFound);

    plane = CreateWithHost("plne");
    C3dObject* cube = CreateWithHost("cube");
    (void)CreateWithHost("sunl");
    ASSERT_EQ(T().HostPrepareSceneImport(Doc(), &suns), kPlugOk);
    EXPECT_EQ(suns, 1);
    EXPECT_EQ(T().HostValidateObject(Doc(), plane), kPlugOk);
    EXPECT_EQ(T().HostValidateObject(Doc(), cube), kPlugOk);
}

TEST_F(PlugInObjectServicesTest, MaterialValuesTakeTheirIntegerForms)
{
    C3dObject* sphere = CreateWithWindow("sphere");
    ASSERT_NE(sphere, nullptr);
    auto* material = dynamic_cast<C3dMaterial*>(sphere->Material());
    ASSERT_NE(material, nullptr);

    // Value 17 works the other way round from its bit: writing 0 sets flag 0x80, and writing 5
    // clears it. Reading gives 0 while the bit is set.
    ASSERT_EQ(T().HostSetMaterialValue(Doc(), sphere, 17, 0), kPlugOk);
    EXPECT_NE(material->Flags() & 0x80u, 0u);
    int32_t value = -1;
    ASSERT_EQ(T().HostGetMaterialValue(Doc(), sphere, 17, &value), kPlugOk);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(T().HostSetMaterialValue(Doc(), sphere, 17, 5), kPlugOk);
    EXPECT_EQ(material->Flags() & 0x80u, 0u);

    // The colour is packed as red, green, blue from the high byte down: 0xFF gives 1.0, 0x80 gives
    // 128/255 or about 0.50196, and 0x00 gives 0.
    ASSERT_EQ(T().HostSetMaterialValue(Doc(), sphere, 2, 0xFF8000), kPlugOk);
    const C3dColor& ambient = material->ColorChannel(kMatAmbientC).constantA;
    EXPECT_NEAR(ambient.r, 1.0, 1e-6);
    EXPECT_NEAR(ambient.g, 0.50196, 1e-5);
    EXPECT_NEAR(ambient.b, 0.0, 1e-6);
    ASSERT_EQ(T().HostGetMaterialValue(Doc(), sphere, 2, &value), kPlugOk);
    EXPECT_EQ(value, 0xFF8000);

    // Levels go in as L/255 and come back truncated.
    ASSERT_EQ(T().HostSetMaterialValue(Doc(), sphere, 3, 200), kPlugOk);
    // 200 is stored as about 0.78431. Because the way back truncates, a product only slightly
    // below 200 would read as 199, so this checks the rounding as well as the storage.
    ASSERT_EQ(T().HostGetMaterialValue(Doc(), sphere, 3, &value), kPlugOk);
    EXPECT_EQ(value, 200);

    // Writing channel 2 sets the diffuse colour; reading numbers the channels 1, 4, 6, 8.
    const double rgb[3] = {255, 0, 51};
    ASSERT_EQ(T().HostSetMaterialColor(Doc(), sphere, 2, rgb), kPlugOk);
    double out[3] = {-1, -1, -1};
    // Number 2 means different channels for writing and reading, so the colour just written comes
    // back under 4. The sum of zero also shows that the three -1 entries were overwritten;
    // untouched they would add up to -3.
    ASSERT_EQ(T().HostGetMaterialColor(Doc(), sphere, 2, out), kPlugOk);
    EXPECT_EQ(out[0] + out[1] + out[2], 0.0);
    ASSERT_EQ(T().HostGetMaterialColor(Doc(), sphere, 4, out), kPlugOk);
    EXPECT_NEAR(out[0], 255, 1e-3);
    EXPECT_NEAR(out[2], 51, 1e-3);

    // A mesh has no clip values.
    C3dObject* mesh = CreateWithHost("tmsh");
    EXPECT_EQ(T().HostSetObjectValue(Doc(), mesh, 1, 0.5f), kPlugErrWrongType);
}

TEST_F(PlugInObjectServicesTest, AttributesReadAndWriteTheObjectsPlacementAndLinks)
{
    C3dObject* sphere = CreateWithWindow("sphere");
    C3dObject* cube = CreateWithWindow("cube");
    ASSERT_TRUE(sphere && cube);
    const float where[3] = {4.0f, 5.0f, 6.0f};
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), sphere, 14, where), kPlugOk);
    float back[12] = {};
    ASSERT_EQ(T().HostGetObjectAttributes(Doc(), sphere, 14, back), kPlugOk);
    EXPECT_NEAR(back[0], 4.0f, 1e-4);
    EXPECT_NEAR(back[2], 6.0f, 1e-4);
    // The object handles of selectors 7 and 17 travel in the data words, checked like any handle.
    float link[2] = {};
    // The bytes of the pointer are copied, since converting an address to float would lose it. Two
    // floats are eight bytes, exactly the room a 64-bit pointer needs.
    std::memcpy(link, &cube, sizeof cube);
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), sphere, 7, link), kPlugOk);
    EXPECT_EQ(sphere->Parent(), cube);
    int32_t stranger = 0;
    int32_t* strangerAddress = &stranger;
    std::memcpy(link, &strangerAddress, sizeof strangerAddress);
    EXPECT_EQ(T().HostSetObjectAttributes(Doc(), sphere, 7, link), kPlugErrNotFound);
    // The refused link must leave the earlier parent in place, so the handle is checked before the
    // old link is given up.
    EXPECT_EQ(sphere->Parent(), cube);
    // Selectors that cannot be read for this object answer kPlugErrNullArg, while a null buffer
    // with a valid selector answers kPlugErrWrongType. The names of the codes do not tell the two
    // cases apart.
    for (int32_t selector : {2, 17, 18, 24, 25, 31, 32, -1})
        EXPECT_EQ(T().HostGetObjectAttributes(Doc(), sphere, selector, back), kPlugErrNullArg) << selector;
    EXPECT_EQ(T().HostGetObjectAttributes(Doc(), sphere, 0, nullptr), kPlugErrWrongType);

    // Values of lights and cameras go in and come back; other objects have none.
    C3dObject* light = CreateWithHost("sphl");
    C3dObject* camera = static_cast<C3dObject*>(Document().CurrentCamera());
    struct SValue {
        C3dObject* object;
        int32_t selector;
        int32_t count;
    };
    // Each row names an object, a selector and how many floats are compared. Selector 4 uses 13:
    // scale in 0 to 2, shear in 3 to 5, a quaternion in 6 to 9 and the location in 10 to 12.
    const SValue values[] = {{light, 21, 1}, {light, 22, 3}, {light, 23, 1}, {camera, 19, 1},
                             {camera, 20, 1}, {sphere, 4, 13}};
    for (const SValue& v : values) {
        // The inputs are distinct multiples of 0.125, which floats hold exactly, so two swapped
        // entries would show up as a mismatch.
        float in[13], out[13] = {};
        for (int i = 0; i < 13; ++i)
            in[i] = 0.125f * float(i + 1);
        // Left alone, entries 6 to 9 would run from 0.875 to 1.25, which is no unit rotation and
        // could not be expected back unchanged.
        if (v.selector == 4)
            in[6] = in[7] = in[8] = 0.0f, in[9] = 1.0f;  // a unit quaternion
        ASSERT_EQ(T().HostSetObjectAttributes(Doc(), v.object, v.selector, in), kPlugOk) << v.selector;
        ASSERT_EQ(T().HostGetObjectAttributes(Doc(), v.object, v.selector, out), kPlugOk) << v.selector;
        for (int i = 0; i < v.count; ++i)
            EXPECT_NEAR(out[i], in[i], 1e-5) << v.selector << "[" << i << "]";
    }
    // These selectors exist but belong to another kind of object, which gives kPlugErrWrongType
    // instead of the kPlugErrNullArg seen above.
    EXPECT_EQ(T().HostGetObjectAttributes(Doc(), sphere, 21, back), kPlugErrWrongType);
    EXPECT_EQ(T().HostSetObjectAttributes(Doc(), sphere, 19, back), kPlugErrWrongType);
    EXPECT_EQ(T().HostGetObjectAttributes(Doc(), light, 29, back), kPlugErrWrongType);
}

// Each written selector marks the animation channels it changed for the next automatic key and
// tells the object; the light's intensity is written to both of its intensities, the sun keeps
// two further colours, a roll turns the camera's origin, a material constant changes nothing else.
TEST_F(PlugInObjectServicesTest, WrittenAttributesMarkTheirChannelsAndTellTheObject)
{
    C3dObject* light = CreateWithHost("sphl");
    auto* sun = dynamic_cast<C3dSunLight*>(Document().SunLight());
    auto* camera = static_cast<C3dCamera*>(Document().CurrentCamera());
    C3dObject* sphere = CreateWithWindow("sphere");
    ASSERT_TRUE(light && sun && camera && sphere);
    struct SCase {
        C3dObject* object;
        int32_t selector;
        uint32_t channels;
        bool told;
    };
    // Selectors 0, 1 and 31 mark 0x7C, which is the 0x3C of selectors 3 and 4 plus 0x40. Bit 0x100
    // appears for the camera's 19 and also within the light's 0x8100, so a mask has to be read
    // together with the kind of object.
    const SCase cases[] = {{sphere, 0, 0x7C, true},  {sphere, 1, 0x7C, true},    {sphere, 3, 0x3C, true},
                           {sphere, 4, 0x3C, true},  {camera, 19, 0x100, true},  {camera, 20, 0x200, true},
                           {light, 21, 0x8100, true}, {light, 22, 0x80, true},    {light, 23, 0x800, true},
                           {light, 24, 0x800, true}, {light, 25, 0x400, true},   {sun, 26, 0x40000, true},
                           {sun, 27, 0x10000, true}, {sun, 28, 0x20000, true},   {sphere, 31, 0x7C, true},
                           {sphere, 30, 0, false},   {sphere, 6, 0, false},      {sphere, 12, 0, false},
                           {sphere, 32, 0, false}};
    for (const SCase& c : cases) {
        // Nine entries of an identity matrix, then a location; the remaining entries are zero.
        float in[23] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.25f, 0.125f};
        if (c.selector == 1 || c.selector == 4) {
            // Components: a unit scale, no shear, the identity rotation, a location.
            const float parts[13] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
            std::memcpy(in, parts, sizeof parts);
        }
        // Selector 24 takes its first word as an integer. The bits of 1.0f would read as
        // 1065353216, so the word is cleared to give a real mode.
        if (c.selector == 24)
            std::memset(in, 0, 4);  // mode 0
        // Several rows share one object. Without this reset the marks of an earlier row would
        // still be there and the exact comparison would fail.
        c.object->SetPendingKeyFlags(0);
        const uint32_t serial = C3dObject::NextSerial();
        ASSERT_EQ(T().HostSetObjectAttributes(Doc(), c.object, c.selector, in), kPlugOk) << c.selector;
        EXPECT_EQ(c.object->PendingKeyFlags(), c.channels) << c.selector;
        // The extra 1 allows for the first reading using up a number itself. With 100 read before,
        // 101 means nothing happened in between, and 102 or more means the object was told.
        EXPECT_EQ(C3dObject::NextSerial() > serial + 1, c.told) << c.selector;
    }
    // 21 wrote both intensities; the sun's colours read back; a material-less object is no error.
    auto* lamp = static_cast<C3dLight*>(light);
    float value[3] = {2.5f, 0, 0};
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), light, 21, value), kPlugOk);
    EXPECT_DOUBLE_EQ(lamp->intensity, 2.5);
    EXPECT_DOUBLE_EQ(lamp->specularIntensity, 2.5);
    const float halo[3] = {0.25f, 0.5f, 0.75f};
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), sun, 28, halo), kPlugOk);
    float back[3] = {};
    ASSERT_EQ(T().HostGetObjectAttributes(Doc(), sun, 28, back), kPlugOk);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], halo[i], 1e-6);
    EXPECT_EQ(T().HostSetObjectAttributes(Doc(), light, 28, halo), kPlugErrWrongType) << "only the sun has them";
    // The roll turns the origin matrix about Z.
    value[0] = float(M_PI / 2);
    // A quarter turn about Z carries the X axis onto the Y axis. The absolute value below leaves
    // the direction of the turn open.
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), camera, 19, value), kPlugOk);
    C3dVector x;
    camera->GetTransform().originMatrix.TransformVector(C3dVector(1, 0, 0), x);
    EXPECT_NEAR(std::fabs(x.y), 1.0, 1e-6);
    // A camera's main matrix written through selector 3 gives it the pitch and yaw it shows.
    const double pitch = 0.3, yaw = -2.2;
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const float turned[12] = {float(cy),      0.0f,         float(-sy),     float(sp * sy), float(cp), float(sp * cy),
                              float(cp * sy), float(-sp),   float(cp * cy), 1.0f,           2.0f,      3.0f};
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), camera, 3, turned), kPlugOk);
    EXPECT_NEAR(camera->pitch, pitch, 1e-6);
    EXPECT_NEAR(camera->yaw, yaw, 1e-6);
    // Mode 2 of selector 24 keeps the bits.
    C3dObject::SetAttributeFlag(0x400, light, true);
    int32_t mode = 2;
    // The integer travels in the float buffer bit for bit. The flag was set just before, so there
    // is a bit that this mode could have lost.
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), light, 24, reinterpret_cast<const float*>(&mode)), kPlugOk);
    EXPECT_TRUE(light->AttributeFlags() & 0x400);
}

// Selector 31 on a group places every member by the matrix and puts them back into the same group
// under its name; on any other object it is selector 0.
TEST_F(PlugInObjectServicesTest, TheGroupPlacementSelectorRegroupsTheMembers)
{
    C3dObject* a = CreateWithWindow("sphere");
    C3dObject* b = CreateWithWindow("cube");
    ASSERT_TRUE(a && b);
    const PluginObject both[] = {a, b};
    PluginObject made = nullptr;
    ASSERT_EQ(T().HostGroupObjects(Doc(), both, 2, "Pair", &made), kPlugOk);
    auto* group = static_cast<C3dObject*>(made);
    ASSERT_NE(group, nullptr);
    // A copy, because comparing the group's name with a pointer to its own storage would prove
    // nothing.
    const std::string name = group->Name();
    const float shifted[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 0};
    ASSERT_EQ(T().HostSetObjectAttributes(Doc(), group, 31, shifted), kPlugOk);
    EXPECT_EQ(a->Parent(), group);
    EXPECT_EQ(b->Parent(), group);
    EXPECT_EQ(group->Name(), name);
    // Exactly two children means that the regrouping neither lost a member nor added one twice.
    EXPECT_EQ(group->CountChildren(false), 2u);
    EXPECT_EQ(group->PendingKeyFlags() & 0x7C, 0x7Cu);
    EXPECT_EQ(Document().Database()->FindByName(name.c_str()), group) << "no second group";
}

// ---- Commands -------------------------------------------------------------------------------

namespace {

// The handlers are plain functions without a context argument, so they record their calls here: 1
// for the "OK" handler, 2 for the general one. The list has to be cleared before each message
// whose calls are checked.
std::vector<int> gObjectServicesCalls;

int32_t ObjectServicesOkHandler(const PluginMessageRecord*)
{
    gObjectServicesCalls.push_back(1);
    return kPlugErrWrongType;  // counts as success: the walk goes on
}

int32_t ObjectServicesAnyHandler(const PluginMessageRecord* message)
{
    gObjectServicesCalls.push_back(2);
    // kPlugNotHandled is the answer that ends the walk, and the sender then gets kStatusHandled.
    // With kPlugOk the walk goes on and the sender gets kNoErr.
    return std::strcmp(message->text, "stop") == 0 ? kPlugNotHandled : kPlugOk;
}

} // namespace

TEST_F(PlugInObjectServicesTest, CommandsRunTheMostSpecificRegistrationFirstAndStopWhenHandled)
{
    CFileSp spec;
    ASSERT_EQ(spec.Set((platform::ProgramFolder() + "PlugInFixtures/good/fixture_importer.vlo").c_str()), kNoErr);
    auto* plugin = new CVLPlugin(spec);
    // Loading comes first because commands are accepted only for a plug-in the host knows; the
    // foreign pointer further down is turned away with kPlugErrNotLoaded.
    ASSERT_EQ(LoadPlugIn(plugin), kNoErr);
    gObjectServicesCalls.clear();

    // A record without a text receives messages of any text, while the next one receives only
    // "OK".
    const PluginCommandRecord any = {0, nullptr, nullptr, nullptr, ObjectServicesAnyHandler};
    const PluginCommandRecord ok = {0, "OK", nullptr, nullptr, ObjectServicesOkHandler};
    ASSERT_EQ(T().HostAddCommand(plugin, &any), kPlugOk);
    ASSERT_EQ(T().HostAddCommand(plugin, &ok), kPlugOk);
    ASSERT_EQ(T().HostAddCommand(plugin, &ok), kPlugOk);
    // Adding the same record again succeeds but is not stored twice, so one message cannot run a
    // handler two times.
    EXPECT_EQ(plugin->registrations.size(), 2u);
    int32_t notPlugin = 0;
    EXPECT_EQ(T().HostAddCommand(reinterpret_cast<CVLPlugin*>(&notPlugin), &ok), kPlugErrNotLoaded);

    CUIMessage okMessage(CUIMessage::kUIMsgNotify, "OK", "", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(commands_->SendUIMessage(&okMessage), kNoErr);
    // The "OK" handler runs first although it was added last: the closer match decides, not the
    // order of registration.
    EXPECT_EQ(gObjectServicesCalls, (std::vector<int>{1, 2}));
    gObjectServicesCalls.clear();
    CUIMessage stop(CUIMessage::kUIMsgNotify, "stop", "", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(commands_->SendUIMessage(&stop), kStatusHandled);
    EXPECT_EQ(gObjectServicesCalls, (std::vector<int>{2}));

    // Removing one registration keeps the other working.
    ASSERT_EQ(T().HostRemoveCommand(plugin, &ok), kPlugOk);
    gObjectServicesCalls.clear();
    EXPECT_EQ(commands_->SendUIMessage(&okMessage), kNoErr);
    EXPECT_EQ(gObjectServicesCalls, (std::vector<int>{2}));

    // The plug-in's own message, and the modality it raises around its dialog.
    const PluginMessageRecord sent = {0, 0, "stop", nullptr, nullptr, {}, 0, {}};
    gObjectServicesCalls.clear();
    // The handler answers kPlugNotHandled to "stop", yet the plug-in sees kPlugOk, so the
    // handler's answer is not passed back through this service.
    EXPECT_EQ(T().HostSendCommandMessage(plugin, &sent), kPlugOk);
    EXPECT_EQ(gObjectServicesCalls, (std::vector<int>{2}));
    int32_t modality = -1;
    ASSERT_EQ(T().HostIncreaseModality(), kPlugOk);
    ASSERT_EQ(T().HostGetModality(&modality), kPlugOk);
    EXPECT_EQ(modality, 1);
    // Balances the increase above, so the count does not stay raised for the rest of the test.
    ASSERT_EQ(T().HostDecreaseModality(), kPlugOk);

    // Unloaded, the plug-in hears nothing more.
    ASSERT_EQ(UnloadPlugIn(plugin), kNoErr);
    gObjectServicesCalls.clear();
    // The same message gave kStatusHandled before; kNoErr now shows that no handler is left to
    // stop it.
    EXPECT_EQ(commands_->SendUIMessage(&stop), kNoErr);
    EXPECT_TRUE(gObjectServicesCalls.empty());
}
