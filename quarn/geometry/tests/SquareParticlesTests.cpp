#include <gtest/gtest.h>

#include <cmath>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/SquareParticles.h"

namespace {

class SquareParticlesTest : public PooledTest {
protected:
    SquareParticlesTest() { table_.SeedRandom(7); }
    ParticleTable table_;
    C34Matrix emitter_;
};

double ParticleLength(const C3dVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A wall every ray meets at the given distance, facing back along the ray.
class CWallCollider : public IParticleCollider {
public:
    explicit CWallCollider(double at) : at_(at) {}
    bool Trace(const C3dVector&, const C3dVector& direction, double maxDistance, double& distance,
               C3dVector& normal) override
    {
        if (at_ > maxDistance)
            return false;
        distance = at_;
        normal.Set(-direction.x, -direction.y, -direction.z);
        return true;
    }

private:
    double at_;
};

// One alive particle at (0, 5, 0) moving with v.
void OneFlyingParticle(ParticleTable& table, const C3dVector& v)
{
    (void)table.RemoveAll();
    particle p;
    p.position.Set(0, 5, 0);
    p.velocity = v;
    p.age = 1.0f;
    p.lifetime = 8.0f;
    p.alive = 1;
    ASSERT_TRUE(table.Append(p));
}

} // namespace

TEST_F(SquareParticlesTest, StepsFollowTheTime)
{
    ASSERT_TRUE(table_.IsValid());
    EXPECT_EQ(table_.Used(), 500u);

    table_.lastTime = 3.0f;
    ParticleStep(table_, emitter_, 0.0f, nullptr);  // resets, keeps the last time
    EXPECT_EQ(table_.lastTime, 3.0f);
    // The reset put every particle on a birth delay of up to 2 seconds, on the emitter.
    for (uint32_t i = 0; i < table_.Used(); ++i) {
        const particle& p = *table_[i];
        ASSERT_LE(p.age, 0.0f);
        ASSERT_GE(p.age, -2.0f);
        ASSERT_EQ(p.position.y, 0.1);
        ASSERT_LE(std::fabs(p.position.x), 1.0);
    }

    ParticleStep(table_, emitter_, 4.0f, nullptr);
    EXPECT_EQ(table_.lastTime, 4.0f);
    const particle before = *table_[0];
    ParticleStep(table_, emitter_, 4.0f, nullptr);  // the same time again: nothing
    EXPECT_EQ(table_[0]->position.y, before.position.y);
    EXPECT_EQ(table_[0]->age, before.age);

    table_.wantedCount = 12;
    ParticleStep(table_, emitter_, 2.0f, nullptr);  // back in time: a reset to the new count
    ASSERT_EQ(table_.Used(), 12u);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(table_[i]->alive, 0);
    EXPECT_EQ(table_.lastTime, 2.0f);
}

TEST_F(SquareParticlesTest, AParticleBelowTheGroundIsRebornOnTheEmitter)
{
    OneFlyingParticle(table_, C3dVector(0, 0.5, 0));
    table_[0]->position.y = -0.2;
    ParticleSimulate(table_, 0.5f, emitter_, nullptr);
    EXPECT_EQ(table_[0]->position.y, 0.1);
    EXPECT_EQ(table_[0]->alive, 1);
    EXPECT_EQ(table_[0]->age, 0.5f);
}

TEST_F(SquareParticlesTest, SpeedIsCappedAtTheMaximum)
{
    OneFlyingParticle(table_, C3dVector(3, 0, 4));
    table_.gravity.Set(0, 0, 0);
    table_.maxSpeed = 2.0f;
    ParticleSimulate(table_, 0.1f, emitter_, nullptr);
    EXPECT_NEAR(ParticleLength(table_[0]->velocity), 2.0, 1e-12);
    EXPECT_NEAR(table_[0]->position.x, 1.2, 1e-12);
    EXPECT_FLOAT_EQ(table_[0]->age, 1.1f);
}

TEST_F(SquareParticlesTest, ABounceKeepsSevenTenthsOfTheSpeedAndTheAge)
{
    OneFlyingParticle(table_, C3dVector(0.8, 0, 0));
    table_.gravity.Set(0, 0, 0);
    CWallCollider wall(0.5);
    ParticleSimulate(table_, 0.1f, emitter_, &wall);
    const particle& p = *table_[0];
    EXPECT_NEAR(ParticleLength(p.velocity), 0.56, 1e-12);
    EXPECT_LT(p.velocity.x, 0.0);
    // To the wall and back by the remaining 0.3.
    EXPECT_NEAR(p.position.x, 0.2, 1e-12);
    EXPECT_EQ(p.age, 1.0f);
}
