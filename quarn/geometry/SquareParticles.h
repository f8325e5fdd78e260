#pragma once
// The particle system of a square in particle mode: particles are born on the square (the
// emitter), fly up, fall under gravity, bounce off the scene and are reborn when they die. The
// square's time evaluation steps the simulation to the document time; its ray tests render each
// live particle as a small sphere.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

struct particle {
    C3dVector position;  // world space
    C3dVector velocity;  // the displacement applied per step
    float age = 0.0f;    // negative while waiting to be born
    float lifetime = 0.0f;
    uint8_t alive = 0;   // 1 once born
};

template <class T>
class CDynTableEx;

// The particle table and the system's parameters.
template <>
class CDynTableEx<particle> : public CDynTable<particle> {
public:
    static constexpr int32_t kInitialCount = 500;

    // The wanted count of zeroed particles; IsValid is false when they cannot be made.
    CDynTableEx();
    bool IsValid() const { return valid_; }

    bool Append(const particle& p) { return Grow(p, 1); }
    // More than the count removes all; the rest move down.
    void RemoveFirst(uint32_t n) { Remove(0, n); }

    // 0..32767 from the table's own generator, so that a simulation repeats from its seed.
    int32_t NextRandom();
    void SeedRandom(uint32_t seed) { randomState_ = seed; }
    // r01 = random / 32767, rs = 2 r01 - 1.
    float RandomUnit() { return float(NextRandom()) / 32767.0f; }
    float RandomSigned() { return float(2.0 * (double(NextRandom()) / 32767.0) - 1.0); }

    float lastTime = 0.0f;
    int32_t wantedCount = kInitialCount;
    C3dVector gravity{0.0, -0.5, 0.0};
    float speedFactor = 1.0f;
    float maxSpeed = 1.0f;

private:
    uint32_t randomState_ = 1;
    bool valid_ = false;
};
using ParticleTable = CDynTableEx<particle>;

// What the particles bounce off: the scene's nearest hit along a ray from origin along the unit
// direction within 0.0001 .. maxDistance, with the hit's shading normal. A simulation without one
// lets the particles fly through everything.
class IParticleCollider {
public:
    virtual ~IParticleCollider() = default;
    virtual bool Trace(const C3dVector& origin, const C3dVector& direction, double maxDistance, double& distance,
                       C3dVector& normal) = 0;
};

// A new start: position (rs, 0.1, rs) through m, velocity (0.1 rs, 0.4 (0.2 r01 + 0.8), 0.1 rs)
// through m as a direction, the age given, not alive, lifetime 8 r01 + 1.
void ParticleSpawn(ParticleTable& table, particle& p, const C34Matrix& m, float age);
// Another wanted count remakes the table with that many zeroed particles; else every particle
// starts again after a random delay of up to 2 seconds.
void ParticleReset(ParticleTable& table, const C34Matrix& m);
// One step of dt seconds.
void ParticleSimulate(ParticleTable& table, float dt, const C34Matrix& m, IParticleCollider* collider);
// To the time t: 0 resets (the last time kept), the last time does nothing, an earlier time
// resets and a later one simulates the interval as one step; then the last time is t.
void ParticleStep(ParticleTable& table, const C34Matrix& m, float t, IParticleCollider* collider);
