/*
 * Builds small scenes of groups and solids, runs MarkBooleanGroups over their table and compares
 * the bits and boxes it leaves behind. SScene owns the groups and members, links them to parents
 * and registers them, while CSolidMember answers questions about closedness and bounds with preset
 * values. Several tests plant wrong bits beforehand, so that a result proves they were rewritten
 * and not merely left alone. Roles and visibility are attributes given at creation, whereas
 * exclusion is an object flag set afterwards.
 */
#include "quarn/scene/BooleanPrep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/Progress.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class BooleanPrepTest : public PooledTest {};

constexpr uint32_t kBooleanPrepPos = C3dObject::kPositiveRole, kBooleanPrepNeg = C3dObject::kNegativeRole,
                   kBooleanPrepInt = C3dObject::kIntersectingRole, kHid = C3dObject::kHidden;
constexpr uint32_t kMember = C3dGroup::kBooleanMember, kBoolGroup = C3dGroup::kBooleanGroup,
                   kWhole = C3dGroup::kAnswersRayTests, kUnb = C3dGroup::kUnbounded,
                   kThrough = kReachedThroughGroup;

// A member that says whether it is a closed solid and whether it is unbounded, with a box.
class CSolidMember : public CTestObject {
public:
    // The attributes bring the role and hidden bits, which are independent of solid and unbounded,
    // so a test can give a positive role to something that is no closed solid.
    CSolidMember(uint32_t attributes, bool solid, bool unbounded) : solid(solid), unbounded(unbounded)
    {
        C3dObject::SetAttributeFlag(attributes, this, true);
    }
    bool solid, unbounded;
    SBoundingBox box{{-1, -1, -1}, {1, 1, 1}};
    bool IsClosed() const override { return solid; }
    bool IsUnbounded() const override { return unbounded; }
    void ExtendBounds(SBoundingBox& b, const C34Matrix& m) const override
    {
        // Mapping two opposite corners bounds the box as long as the matrix keeps its sides
        // parallel to the axes.
        C3dVector p;
        ExtendBoundsByPoint(m.TransformPoint(box.min, p), b);
        ExtendBoundsByPoint(m.TransformPoint(box.max, p), b);
    }
};

// Objects and groups registered in one spool table, torn down together.
struct SScene {
    C3dBaseSpoolTable table;
    // Held by pointer so that the references returned by Group and Member stay good while the
    // vectors grow.
    std::vector<std::unique_ptr<C3dGroup>> groups;
    std::vector<std::unique_ptr<CSolidMember>> members;

    C3dGroup& Group(C3dObject* parent = nullptr, uint32_t attributes = 0)
    {
        groups.push_back(std::make_unique<C3dGroup>());
        C3dGroup& g = *groups.back();
        C3dObject::SetAttributeFlag(attributes, &g, true);
        Register(g, parent);
        return g;
    }
    CSolidMember& Member(C3dObject& parent, uint32_t attributes, bool solid = true, bool unbounded = false)
    {
        members.push_back(std::make_unique<CSolidMember>(attributes, solid, unbounded));
        Register(*members.back(), &parent);
        return *members.back();
    }
    // The order of these calls is the order of the table, which need not follow the hierarchy:
    // with a null parent the object is registered alone and can be linked later.
    void Register(C3dObject& o, C3dObject* parent)
    {
        if (parent) {
            EXPECT_EQ(parent->AddChild(&o), kNoErr);
        }
        CHolder hold(&table, true, true);
        C3dBase* entry = &o;
        EXPECT_TRUE(table.Grow(entry, 1));
    }
    bool Mark(CProgress* progress = nullptr) { return MarkBooleanGroups(table, progress); }
    ~SScene()
    {
        // Members are destroyed before groups, being declared later, so the groups must let go of
        // their children while both still exist.
        for (auto& g : groups)
            g->UnlinkChildren(true);
    }
};

uint32_t Bits(const C3dObject& o, uint32_t mask) { return o.AttributeFlags() & mask; }

TEST_F(BooleanPrepTest, AGroupCombinesOnlyWhenAVisiblePositiveSolidQualifies)
{
    // expectMember speaks of the result, not of the member's own fitness: a visible negative solid
    // still gets false when its group has no qualifying positive solid, as in the row with the
    // hidden positive one.
    struct Spec {
        uint32_t attributes;
        bool solid;
        bool expectMember;
    };
    struct Case {
        const char* name;
        std::vector<Spec> members;
        bool excluded;
        bool expectBooleanGroup;
    } cases[] = {
        {"a positive solid", {{kBooleanPrepPos, true, true}}, false, true},
        {"positive, negative and intersecting solids", {{kBooleanPrepPos, true, true}, {kBooleanPrepNeg, true, true}, {kBooleanPrepInt, true, true}}, false, true},
        {"negative members only", {{kBooleanPrepNeg, true, false}, {kBooleanPrepNeg, true, false}}, false, false},
        {"negative and intersecting only", {{kBooleanPrepNeg, true, false}, {kBooleanPrepInt, true, false}}, false, false},
        {"the positive one is hidden", {{kBooleanPrepPos | kHid, true, false}, {kBooleanPrepNeg, true, false}}, false, false},
        {"the positive one is no solid", {{kBooleanPrepPos, false, false}, {kBooleanPrepNeg, true, false}}, false, false},
        {"members without a role stay out", {{kBooleanPrepPos, true, true}, {0, true, false}, {kBooleanPrepNeg, false, false}}, false, true},
        {"a hidden negative stays out", {{kBooleanPrepPos, true, true}, {kBooleanPrepNeg | kHid, true, false}}, false, true},
        {"the group is excluded", {{kBooleanPrepPos, true, false}, {kBooleanPrepNeg, true, false}}, true, false},
        {"an empty group", {}, false, false},
    };
    for (const Case& c : cases) {
        SScene scene;
        C3dGroup& g = scene.Group();
        // Bits left over from an earlier preparation must not survive it.
        C3dObject::SetAttributeFlag(kBoolGroup | kMember | kWhole, &g, true);
        // Exclusion overrides the members: this row has a positive solid, yet neither the group
        // nor its members may end up marked.
        if (c.excluded)
            C3dObject::SetObjectFlags(kExcludedFromBoolean, &g, true);
        // Members start with a stale member bit as well, so a false expectMember requires the pass
        // to clear it.
        for (const Spec& s : c.members)
            scene.Member(g, s.attributes | kMember, s.solid);
        ASSERT_TRUE(scene.Mark()) << c.name;
        EXPECT_EQ(Bits(g, kBoolGroup) != 0, c.expectBooleanGroup) << c.name;
        EXPECT_EQ(Bits(g, kMember), 0u) << c.name << ": the top group is nobody's member";
        // A top-level boolean group is tested as a whole; an ordinary one only through its parts.
        EXPECT_EQ(Bits(g, kWhole | kThrough), c.expectBooleanGroup ? kWhole : kThrough) << c.name;
        // scene.members was filled in the order of c.members, so one index serves both. The
        // through bit has to agree with the member bit: a solid that is combined is reached
        // through its group, while the others are tested directly.
        for (size_t i = 0; i < c.members.size(); ++i) {
            const CSolidMember& m = *scene.members[i];
            EXPECT_EQ(Bits(m, kMember) != 0, c.members[i].expectMember) << c.name << " member " << i;
            EXPECT_EQ(Bits(m, kThrough) != 0, c.members[i].expectMember) << c.name << " member " << i;
        }
    }
}

TEST_F(BooleanPrepTest, SubGroupsJoinAsSolidsWhateverTheirPlaceInTheTable)
{
    // Both table orders must give the same bits. Whether the outer group qualifies depends on the
    // sub-group, so the pass cannot simply settle groups in table order.
    for (bool subGroupFirst : {false, true}) {
        SScene scene;
        C3dGroup* sub = nullptr;
        C3dGroup* outer = nullptr;
        if (subGroupFirst) {
            // Registered before its parent: the parent is added to the table afterwards.
            sub = &scene.Group(nullptr, kBooleanPrepPos);
            outer = &scene.Group();
            ASSERT_EQ(outer->AddChild(sub), kNoErr);
        } else {
            outer = &scene.Group();
            sub = &scene.Group(outer, kBooleanPrepPos);
        }
        // This solid makes the sub-group combine. The sub-group's own positive role then lets it
        // stand as the positive solid of the outer group, which cut, being negative, cannot
        // supply.
        CSolidMember& inner = scene.Member(*sub, kBooleanPrepPos);
        CSolidMember& cut = scene.Member(*outer, kBooleanPrepNeg);
        ASSERT_TRUE(scene.Mark());
        const std::string order = subGroupFirst ? "sub-group first" : "outer group first";
        EXPECT_EQ(Bits(*outer, kBoolGroup | kMember | kWhole | kThrough), kBoolGroup | kWhole) << order;
        // The sub-group is a member of the outer one: reached through it, not tested alone.
        EXPECT_EQ(Bits(*sub, kBoolGroup | kMember | kWhole | kThrough), kBoolGroup | kMember | kThrough) << order;
        EXPECT_EQ(Bits(inner, kMember | kThrough), kMember | kThrough) << order;
        EXPECT_EQ(Bits(cut, kMember | kThrough), kMember | kThrough) << order;
        EXPECT_TRUE(IsBooleanMember(sub));
    }
}

TEST_F(BooleanPrepTest, ASubGroupWithoutAPositiveSolidIsNoSolid)
{
    struct Case {
        const char* name;
        uint32_t innerRole;
        bool subExcluded;
    } cases[] = {
        {"negative only inside", kBooleanPrepNeg, false},
        {"the sub-group is excluded", kBooleanPrepPos, true},
    };
    for (const Case& c : cases) {
        SScene scene;
        C3dGroup& outer = scene.Group();
        C3dGroup& sub = scene.Group(&outer, kBooleanPrepPos);
        if (c.subExcluded)
            C3dObject::SetObjectFlags(kExcludedFromBoolean, &sub, true);
        // In the excluded case the inner member is positive and would qualify the sub-group, so
        // exclusion alone is what keeps it from being a solid.
        CSolidMember& inner = scene.Member(sub, c.innerRole);
        scene.Member(outer, kBooleanPrepNeg);
        ASSERT_TRUE(scene.Mark()) << c.name;
        // The sub-group has a positive role in both cases, so the role by itself does not make a
        // member.
        EXPECT_FALSE(IsBooleanMember(&sub)) << c.name;
        EXPECT_EQ(Bits(sub, kBoolGroup | kMember), 0u) << c.name;
        EXPECT_EQ(Bits(outer, kBoolGroup), 0u) << c.name << ": its only positive member is no solid";
        EXPECT_EQ(Bits(inner, kMember), 0u) << c.name;
        // Neither group combines anything: both are only reached through their parts.
        EXPECT_EQ(Bits(outer, kWhole | kThrough), kThrough) << c.name;
        EXPECT_EQ(Bits(sub, kWhole | kThrough), kThrough) << c.name;
    }
}

TEST_F(BooleanPrepTest, AGroupIsUnboundedWhenAVisibleMemberIsAtAnyDepth)
{
    struct Case {
        const char* name;
        bool direct;       // the unbounded member sits in the group itself, else in a sub-group
        uint32_t hidden;   // kHid on the member, or on the sub-group holding it
        bool onSubGroup;
        bool expected;
    } cases[] = {
        {"a direct member", true, 0, false, true},
        {"a hidden direct member", true, kHid, false, false},
        {"a member of a sub-group", false, 0, false, true},
        {"a hidden member of a sub-group", false, kHid, false, false},
        {"a member of a hidden sub-group", false, kHid, true, false},
    };
    for (const Case& c : cases) {
        SScene scene;
        C3dGroup& g = scene.Group();
        C3dObject::SetAttributeFlag(kUnb, &g, !c.expected);  // a stale answer to overwrite
        // A bounded solid sits in the group in all cases, so one unbounded member must be enough.
        // It has no role, which keeps the group from turning boolean.
        scene.Member(g, 0, true, false);
        C3dObject* holder = &g;
        // With onSubGroup the hidden bit goes to the sub-group and the member itself stays
        // visible, so the search must not look inside hidden groups.
        if (!c.direct)
            holder = &scene.Group(&g, c.onSubGroup ? c.hidden : 0);
        // Not a boolean member at all: the answer is about every visible member.
        scene.Member(*holder, c.onSubGroup ? 0 : c.hidden, false, true);
        ASSERT_TRUE(scene.Mark()) << c.name;
        EXPECT_EQ(Bits(g, kUnb) != 0, c.expected) << c.name;
        EXPECT_EQ(g.IsUnbounded(), c.expected) << c.name;
        EXPECT_EQ(Bits(g, kBoolGroup), 0u) << c.name << ": being unbounded does not make it boolean";
    }
}

TEST_F(BooleanPrepTest, BooleanBoundsAreComputedAfreshFromTheMembersThatAddVolume)
{
    SScene scene;
    C3dGroup& g = scene.Group();
    CSolidMember& solid = scene.Member(g, kBooleanPrepPos);
    CSolidMember& cut = scene.Member(g, kBooleanPrepNeg);
    // Far larger than the solid, so a world box that counted it would show 50 rather than 1.
    cut.box = SBoundingBox{{-50, -50, -50}, {50, 50, 50}};
    ASSERT_TRUE(scene.Mark());
    ASSERT_TRUE(g.WorldBoundsValid());
    EXPECT_NEAR(g.WorldBounds().max.x, 1.0, 0.01);
    EXPECT_LT(g.WorldBounds().max.x, 50.0) << "a negative member adds no volume";

    // The member grows without telling the group; the next preparation sees it.
    solid.box = SBoundingBox{{-1, -1, -1}, {5, 1, 1}};
    // Marks just the member's own world bounds as stale. The group still holds a box ending at
    // about 1, so reaching 5 shows that the pass computes it again.
    C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale, &solid, true);
    ASSERT_TRUE(scene.Mark());
    EXPECT_NEAR(g.WorldBounds().max.x, 5.0, 0.02);
    // The local box of the box tests is filled here too, so render threads only read it.
    ASSERT_TRUE(g.LocalBoundsValid());
    // The two boxes of the group disagree here: the world box ends at 5 with the positive solid,
    // the local one at 50 because the negative member is counted.
    EXPECT_NEAR(g.LocalBounds().max.x, 50.0, 0.001) << "every visible member counts in the local box";
}

TEST_F(BooleanPrepTest, PlainObjectsOutsideBooleanGroupsAreTestedDirectly)
{
    SScene scene;
    C3dGroup& g = scene.Group();
    CSolidMember& loose = scene.Member(g, 0);
    // Both bits are wrong for an object that belongs to no boolean group. The pass must clear them
    // here, inside an ordinary group, and below on an object without a parent.
    C3dObject::SetAttributeFlag(kThrough | kMember, &loose, true);
    CTestObject alone("sphr");
    C3dObject::SetAttributeFlag(kThrough | kMember, &alone, true);
    scene.Register(alone, nullptr);
    ASSERT_TRUE(scene.Mark());
    EXPECT_EQ(Bits(loose, kThrough | kMember), 0u);
    EXPECT_EQ(Bits(alone, kThrough | kMember), 0u);
    EXPECT_FALSE(IsBooleanMember(&alone)) << "no role bit";
}

TEST_F(BooleanPrepTest, TheProgressAdvancesOncePerObject)
{
    SScene scene;
    C3dGroup& g = scene.Group();
    scene.Member(g, kBooleanPrepPos);
    scene.Member(g, kBooleanPrepNeg);
    CProgress progress(10, nullptr, 0);
    ASSERT_TRUE(scene.Mark(&progress));
    // One group and two members make three steps, so the group counts as an object like its
    // members.
    EXPECT_EQ(progress.CompletedSteps(), 3u);
    EXPECT_TRUE(scene.Mark()) << "no progress is fine too";
}

} // namespace
