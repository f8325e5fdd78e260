/*
 * Checks that an accessor gets its vertex from the object, ends the access exactly once, by
 * EndAccess or by its destructor, and stays unusable when the object refuses or gives no address.
 * CVertexOwner counts releases and keeps the last flag, so the tests see each access from the
 * owner's side.
 */
#include "quarn/geometry/VertexAccessor.h"

#include <gtest/gtest.h>

#include "quarn/math/3dLocation.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// An object with three editable vertices of kind 2 that records how accesses end.
class CVertexOwner : public CTestObject {
public:
    C3dLocation points[3];
    int releases = 0;
    bool lastFlag = false;

    int32_t AcquireVertex(const SVertexRequest& request, SVertexAnswer& out) override
    {
        // The request's mode holds the ID's kind, not the access mode given to the accessor. Other
        // kinds and indexes outside 0 to 2 go to the base class.
        if (request.mode != 2 || request.index < 0 || request.index > 2)
            return CTestObject::AcquireVertex(request, out);
        out = SVertexAnswer{1, this, request.mode, request.index, &points[request.index]};
        return 0;
    }
    int32_t ReleaseVertex(const SVertexRequest& request, bool flag) override
    {
        if (request.mode != 2)
            return CTestObject::ReleaseVertex(request, flag);
        ++releases;
        lastFlag = flag;
        return 0;
    }
};

} // namespace

TEST(VertexAccessor, TheObjectFillsTheAccessorAndTheAccessEndsOnce)
{
    CVertexOwner owner;
    {
        C3dVertexAccessor access(&owner, 1, C3dVertexID(2, 1));
        ASSERT_TRUE(access.IsValid());
        EXPECT_EQ(access.Object(), &owner);
        EXPECT_EQ(access.Value(), &owner.points[1].position);
        access.Value()->x = 4;
        EXPECT_EQ(access.EndAccess(), 0);
        EXPECT_EQ(owner.releases, 1);
        EXPECT_TRUE(owner.lastFlag);  // a non-zero mode marks the vertex changed
        EXPECT_FALSE(access.IsValid());
    }
    EXPECT_EQ(owner.releases, 1);  // ended already: the destructor releases nothing
    EXPECT_EQ(owner.points[1].position.x, 4);
    {
        // Mode 0 and no EndAccess: the destructor makes the second release, with a false flag.
        C3dVertexAccessor access(&owner, 0, C3dVertexID(2, 0));
        ASSERT_TRUE(access.IsValid());
    }
    EXPECT_EQ(owner.releases, 2);
    EXPECT_FALSE(owner.lastFlag);
}

TEST(VertexAccessor, RefusedOrValuelessAccessesAreNotUsable)
{
    CVertexOwner owner;
    struct SCase {
        const char* name;
        C3dObject* object;
        int32_t kind, index;
        uint8_t state;
    };
    // In the last case the state is 1 although the access is unusable, so State alone does not
    // tell that there is an address.
    for (const SCase& c : {SCase{"no object", nullptr, 2, 0, 0}, SCase{"unknown kind", &owner, 7, 0, 0},
                           SCase{"key without a trajectory", &owner, 1, 0, 0},
                           SCase{"the object itself: no vertex address", &owner, 0, 0, 1}}) {
        C3dVertexAccessor access(c.object, 1, C3dVertexID(c.kind, c.index));
        EXPECT_FALSE(access.IsValid()) << c.name;
        EXPECT_EQ(access.State(), c.state) << c.name;
    }
    EXPECT_EQ(owner.releases, 0);
}
