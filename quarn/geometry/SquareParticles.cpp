/*
 * Moves a table of particles from one time to the next, in place. ParticleStep compares the new
 * time with the table's last one and either resets the table or simulates one step. A reset
 * particle waits with a negative age and not alive; once its age reaches zero it is respawned
 * alive, and it then moves until its lifetime, height zero or a near standstill respawns it.
 * Starts draw from the table's own generator, so the order of the draws is part of the result.
 */
#include "quarn/geometry/SquareParticles.h"

#include <cmath>

namespace {

double ParticleDot_(const C3dVector& a, const C3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

C3dVector ParticleScaled_(const C3dVector& v, double k) { return C3dVector(v.x * k, v.y * k, v.z * k); }

// A wanted count out of range makes no particles rather than a table of billions.
uint32_t ParticleWanted_(const ParticleTable& table) { return table.wantedCount > 0 ? uint32_t(table.wantedCount) : 0u; }

void ParticleRespawn_(ParticleTable& table, particle& p, const C34Matrix& m)
{
    ParticleSpawn(table, p, m, 0.0f);
    p.velocity = ParticleScaled_(p.velocity, table.speedFactor);
    // Has to follow the spawn, which clears the flag.
    p.alive = 1;
}

} // namespace

// The wanted count already holds its initialiser, 500, when this body runs. The zeroed particles
// have lifetime 0 at age 0, so the first simulated step respawns them.
CDynTableEx<particle>::CDynTableEx() : CDynTable<particle>(CDynParms(0, 32))
{
    valid_ = Grow(particle(), uint32_t(wantedCount));
}

int32_t CDynTableEx<particle>::NextRandom()
{
    // The product is unsigned so that it wraps; seed 1 gives 1103527590, whose bits 16 to 30 make
    // 16838.
    randomState_ = randomState_ * 1103515245u + 12345u;
    return int32_t((randomState_ >> 16) & 0x7fff);
}

void ParticleSpawn(ParticleTable& table, particle& p, const C34Matrix& m, float age)
{
    // Each draw has its own statement, since C++ does not fix the order in which call arguments
    // are evaluated.
    const float x = table.RandomSigned();
    const float z = table.RandomSigned();
    m.TransformPoint(C3dVector(x, 0.1, z), p.position);
    const float vx = table.RandomSigned();
    const float vy = table.RandomUnit();
    const float vz = table.RandomSigned();
    m.TransformVector(C3dVector(0.25 * vx * 0.4, (0.2 * vy + 0.8) * 0.4, 0.25 * vz * 0.4), p.velocity);
    p.age = age;
    p.alive = 0;
    p.lifetime = 8.0f * table.RandomUnit() + 1.0f;
}

void ParticleReset(ParticleTable& table, const C34Matrix& m)
{
    const uint32_t wanted = ParticleWanted_(table);
    if (table.Used() != wanted) {
        table.RemoveAll();
        table.Grow(particle(), wanted);
        return;
    }
    for (uint32_t i = 0; i < table.Used(); ++i) {
        particle& p = *table[i];
        const float delay = -2.0f * table.RandomUnit();
        ParticleSpawn(table, p, m, delay);
        p.velocity = ParticleScaled_(p.velocity, table.speedFactor);
    }
}

void ParticleSimulate(ParticleTable& table, float dt, const C34Matrix& m, IParticleCollider* collider)
{
    const double maxSpeed = table.maxSpeed;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        particle& p = *table[i];
        if (p.lifetime <= p.age || p.position.y <= 0.0 || ParticleDot_(p.velocity, p.velocity) < 0.001) {
            ParticleRespawn_(table, p, m);
            p.age += dt;
        } else if (p.age < 0.0f) {
            p.age += dt;
        } else if (p.alive) {
            p.velocity = p.velocity + ParticleScaled_(table.gravity, dt);
            double speed2 = ParticleDot_(p.velocity, p.velocity);
            if (speed2 > maxSpeed * maxSpeed) {
                p.velocity = ParticleScaled_(p.velocity, maxSpeed / std::sqrt(speed2));
                speed2 = maxSpeed * maxSpeed;
            }
            const double speed = std::sqrt(speed2);
            double h = 0.0;
            C3dVector n;
            if (collider && speed > 0.0001) {
                const C3dVector d = ParticleScaled_(p.velocity, 1.0 / speed);
                if (collider->Trace(p.position, d, speed, h, n)) {
                    // With speed 0.5 and a hit at 0.3, the particle goes 0.3 to the surface and
                    // 0.2 along the reflection; the floor of 0.0001 moves it off the surface even
                    // when the hit ends the step.
                    const double rest = std::fmax(speed - h, 0.0001);
                    C3dVector reflected = d - ParticleScaled_(n, 2.0 * ParticleDot_(d, n));
                    p.position = p.position + ParticleScaled_(d, h) + ParticleScaled_(reflected, rest);
                    const double length = std::sqrt(ParticleDot_(reflected, reflected));
                    if (length > 0.0)
                        reflected = ParticleScaled_(reflected, 1.0 / length);
                    p.velocity = ParticleScaled_(reflected, 0.7 * speed);
                    continue;  // the age stays for this step
                }
            }
            // Velocity is a length per step, so dt scales gravity and age but not this move.
            p.position = p.position + p.velocity;
            p.age += dt;
        } else {
            ParticleRespawn_(table, p, m);
        }
    }
}

void ParticleStep(ParticleTable& table, const C34Matrix& m, float t, IParticleCollider* collider)
{
    if (t == 0.0f) {
        ParticleReset(table, m);
        return;
    }
    if (t == table.lastTime)
        return;
    const float dt = t - table.lastTime;
    if (dt > 0.0f)
        ParticleSimulate(table, dt, m, collider);
    else
        ParticleReset(table, m);
    table.lastTime = t;
}
