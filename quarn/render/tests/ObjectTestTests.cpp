/*
 * Runs a scripted object through TestObjectST and TestObjectMT and checks which rays reach its
 * intersection test. MakeRay builds a ray of a given kind on either path; the entry point filters
 * it by the object's flags, family, lock and selection before asking the object. CScriptedTarget
 * answers as told and counts the calls, so a refusal can be told from a miss. A miss stores the
 * ray's identity in the object's mailbox, and a later test of the same ray is then skipped. For
 * that reason the tests make a new ray whenever the object has to be asked again.
 */
#include "quarn/scene/ObjectTest.h"

#include <gtest/gtest.h>

#include "quarn/scene/RaySetup.h"
#include "quarn/render/tests/RenderFixtures.h"

namespace {

class ObjectTestTest : public PooledTest {};

// An object whose answers are set by the test; its ray test counts its calls and, like a real
// object, writes the ray into its mailbox when the ray misses.
class CScriptedTarget : public CTestObject {
public:
    uint32_t family = FourCC("3dob");
    bool visible = true, pickable = true, locked = false, hits = true, trajectoryHit = false;
    int tests = 0;

    uint32_t FamilyCode() const override { return family; }
    bool IsVisible() const override { return visible; }
    bool IsPickable() const override { return pickable; }
    bool IsLocked(bool) const override { return locked; }
    bool HitTestTrajectory(SRay& ray) override
    {
        // Names the object but leaves the hit distance alone, unlike the ordinary hit in Test_.
        if (trajectoryHit)
            ray.hitObject = this;
        return trajectoryHit;
    }
    bool IntersectNearest(SRay& ray) override { return Test_(ray, false); }
    bool IntersectNearestMT(SRay& ray) override { return Test_(ray, true); }

private:
    bool Test_(SRay& ray, bool perThread)
    {
        // Counted before the outcome is decided, so hits and misses both count and a zero means
        // the object was never asked.
        ++tests;
        if (hits) {
            ray.hitObject = this;
            ray.hitDistance = 2.0;
            return true;
        }
        // The mailbox written must be the one the calling path reads: MailboxHitST and
        // MailboxHitMT look at separate records. A hit writes neither.
        if (perThread)
            CacheBoundsMissPerThread(ray);
        else
            CacheBoundsMiss(ray);
        return false;
    }
};

enum ERayKind { kPrimary, kShadow, kPick, kLightVolume, kShadowLightVolume };

SRay MakeRay(ERayKind kind, bool perThread)
{
    SRay ray;
    const C3dColor white(1, 1, 1);
    if (perThread)
        InitRayMT(C3dVector(), C3dVector(0, 0, 1), ray, nullptr, white, white, {0, 100}, nullptr, nullptr, -1, 2);
    else
        InitRayST(C3dVector(), C3dVector(0, 0, 1), ray, nullptr, white, white, {0, 100}, nullptr, nullptr, -1);
    // Set after the ray is initialised, so the initialiser cannot overwrite them.
    // kShadowLightVolume raises two flags at once, the other kinds one or none.
    ray.shadow = kind == kShadow || kind == kShadowLightVolume;
    ray.pick = kind == kPick;
    ray.lightVolume = kind == kLightVolume || kind == kShadowLightVolume;
    return ray;
}

const uint32_t kLight = FourCC("lght");

}  // namespace

TEST_F(ObjectTestTest, EachKindOfRaySeesOnlyTheObjectsMeantForIt)
{
    // A family of 0 keeps the target's default. The rows show that 0x1 and 0x400000 hide an object
    // from rendering but not from picking, while 0x2 and 0x8000000 stop picks. A primary ray needs
    // 0x200 to see a light. A light-volume ray needs 0x200000 in the state word, and that counts
    // just on the thread path; on the single-thread path the same light is refused.
    struct Case {
        const char* name;
        ERayKind kind;
        bool perThread;
        uint32_t family, attributes, secondWord;
        bool expected;
    } cases[] = {
        {"plain object", kPrimary, false, 0, 0, 0, true},
        {"hidden 0x1", kPrimary, false, 0, 0x1, 0, false},
        {"hidden 0x400000", kPrimary, true, 0, 0x400000, 0, false},
        {"shadow ray, visible light", kShadow, false, kLight, 0x200, 0, false},
        {"primary ray, light not flagged visible", kPrimary, false, kLight, 0, 0, false},
        {"primary ray, visible light", kPrimary, false, kLight, 0x200, 0, true},
        {"pick ray, visible light", kPick, false, kLight, 0, 0, true},
        {"pick ray, render-hidden object", kPick, false, 0, 0x400001, 0, true},
        {"pick ray, 0x2", kPick, false, 0, 0x2, 0, false},
        {"pick ray, 0x8000000", kPick, true, 0, 0x8000000, 0, false},
        {"light-volume ray, volume light", kLightVolume, true, kLight, 0, 0x200000, true},
        {"light-volume ray, plain light", kLightVolume, true, kLight, 0, 0, false},
        {"light-volume ray, hidden object", kLightVolume, true, 0, 0x1, 0, false},
        {"light-volume shadow ray, visible light", kShadowLightVolume, true, kLight, 0x200, 0x200000, false},
        {"primary ray on the thread path, volume light", kPrimary, true, kLight, 0, 0x200000, false},
        {"single-thread light-volume ray, volume light", kLightVolume, false, kLight, 0, 0x200000, false},
    };
    for (const Case& c : cases) {
        CScriptedTarget o;
        if (c.family)
            o.family = c.family;
        C3dObject::SetAttributeFlag(c.attributes, &o, true);
        C3dObject::SetStateFlags(c.secondWord, &o, true);
        SRay ray = MakeRay(c.kind, c.perThread);
        const bool hit = c.perThread ? TestObjectMT(&o, ray) : TestObjectST(&o, ray);
        EXPECT_EQ(hit, c.expected) << c.name;
        // The target is set to hit, so a false result has to come from the filter, and the count
        // confirms it.
        EXPECT_EQ(o.tests, c.expected ? 1 : 0) << c.name << ": a refused object is not asked";
    }
}

TEST_F(ObjectTestTest, PickRaysHonourLocksVisibilityAndTheSelectionTheyAskFor)
{
    // Each row that expects false changes as little as possible from an accepted one, so that a
    // failure points at a single rule. The target would hit in all of them.
    struct Case {
        const char* name;
        bool locked, includeLocked, visible, pickable, selected, selectedOnly, unselectedOnly;
        bool expected;
    } cases[] = {
        {"plain", false, false, true, true, false, false, false, true},
        {"locked", true, false, true, true, false, false, false, false},
        {"locked, locked included", true, true, true, true, false, false, false, true},
        {"invisible", false, false, false, true, false, false, false, false},
        {"not pickable", false, false, true, false, false, false, false, false},
        {"selected only, not selected", false, false, true, true, false, true, false, false},
        {"selected only, selected", false, false, true, true, true, true, false, true},
        {"unselected only, selected", false, false, true, true, true, false, true, false},
    };
    for (bool perThread : {false, true}) {
        for (const Case& c : cases) {
            // Made anew for each row and path, so neither a mailbox entry nor a pick mark carries
            // over.
            CScriptedTarget o;
            o.locked = c.locked;
            o.visible = c.visible;
            o.pickable = c.pickable;
            C3dObject::SetObjectFlags(C3dObject::kSelected, &o, c.selected);
            SRay ray = MakeRay(kPick, perThread);
            ray.includeLocked = c.includeLocked;
            ray.selectedOnly = c.selectedOnly;
            ray.unselectedOnly = c.unselectedOnly;
            EXPECT_EQ(perThread ? TestObjectMT(&o, ray) : TestObjectST(&o, ray), c.expected) << c.name;
        }
    }
}

TEST_F(ObjectTestTest, OnlyPickRaysFallBackToTheTrajectoryAndMarkThePick)
{
    CScriptedTarget o;
    o.hits = false;
    o.trajectoryHit = true;
    SRay render = MakeRay(kPrimary, false);
    // The trajectory would answer yes here, so false shows that it is not consulted for a render
    // ray.
    EXPECT_FALSE(TestObjectST(&o, render));

    // Needs its own identity: the render ray's miss is already in the mailbox.
    SRay pick = MakeRay(kPick, false);
    EXPECT_TRUE(TestObjectST(&o, pick));
    EXPECT_EQ(o.PickResult(), 1);
    EXPECT_EQ(pick.hitObject, &o);
    // The mailbox now holds the pick ray: the object's own test is skipped, the trajectory is not.
    EXPECT_TRUE(MailboxHitST(&o, pick));
    const int testsBefore = o.tests;
    EXPECT_TRUE(TestObjectST(&o, pick));
    // The result is still true though the object was not asked again, so the answer came from the
    // trajectory.
    EXPECT_EQ(o.tests, testsBefore);

    o.hits = true;  // a later pick that hits the object itself clears the mark
    // With the earlier pick ray the mailbox would skip the object's own test, and the change to
    // hits would go unnoticed.
    SRay next = MakeRay(kPick, false);
    EXPECT_TRUE(TestObjectST(&o, next));
    EXPECT_EQ(o.PickResult(), 0);
}

TEST_F(ObjectTestTest, AnObjectIsTestedOncePerRayIdentityOnEachPath)
{
    CScriptedTarget o;
    o.hits = false;
    SRay st = MakeRay(kPrimary, false);
    SRay mt = MakeRay(kPrimary, true);
    // Six calls that alternate between the paths, so an entry of one path must survive a write by
    // the other. Just the first pass reaches the object.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(TestObjectST(&o, st));
        EXPECT_FALSE(TestObjectMT(&o, mt));
    }
    EXPECT_EQ(o.tests, 2) << "one test for the single-thread ray, one for the thread's ray";
    SRay other = MakeRay(kPrimary, true);
    other.threadIndex = 5;  // same identity words, another thread's mailbox
    // The identity is copied from mt so that the thread index is the one thing that can make the
    // mailbox lookup fail.
    other.id = mt.id;
    other.serial = mt.serial;
    EXPECT_FALSE(MailboxHitMT(&o, other));
    EXPECT_FALSE(TestObjectMT(&o, other));
    SRay fresh = MakeRay(kPrimary, false);
    EXPECT_FALSE(TestObjectST(&o, fresh));
    // The two from the loop, one for the other thread's ray and one for the fresh single-thread
    // ray.
    EXPECT_EQ(o.tests, 4);
}
