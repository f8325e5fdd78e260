#pragma once
// The fractal engine's noise bases: named routines mapping a point to about [-1, 1], kept in
// two process-wide tables of 31 slots (2D and 3D points) that every CBasisTable object shares.
//
// Slots: 0 lattice noise, 1 gradient noise, 2 gradient slice (3D: 0), 3 warped gradient noise,
// 4 warped lattice noise, 5..30 cellular distances, their inverses, differences and ids.
// Fractal functions copy the evaluator of their slot when they are built, so they never read
// the tables while evaluating.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>
#include <memory>

// Reads x, y (and z for a 3D basis) of the point; callers always pass three floats.
using BasisEvaluator = float (*)(const float* point);

inline constexpr int32_t kBasisSlots = 31;

class CBasisFunction : public CBaseObject {
public:
    // A record without a name: index -1, number 0, no evaluator.
    CBasisFunction() = default;
    CBasisFunction(const char* name, int32_t index, float number, BasisEvaluator evaluator);
    ~CBasisFunction() override;

    CBasisFunction(const CBasisFunction&) = delete;
    CBasisFunction& operator=(const CBasisFunction&) = delete;

    int32_t index = -1;
    std::unique_ptr<char[]> name;  // private copy; empty in a record without a name
    float number = 0.0f;           // 3 for the warped bases, 2 for the others; not read
    BasisEvaluator evaluator = nullptr;
};

extern CBasisFunction* BasisTable2D[kBasisSlots];
extern CBasisFunction* BasisTable3D[kBasisSlots];

// Fills every slot of a table; a record that cannot be allocated leaves its slot empty.
void BuildBasisTable2D();
void BuildBasisTable3D();

// The evaluator of a 2D slot, or a basis that is 0 everywhere for a slot outside 0..30 or an
// empty one, so that a caller never jumps through an empty slot.
BasisEvaluator BasisEvaluator2D(int32_t slot);

// Keeps the two basis tables built. The first object builds them; destroying any object empties
// them. While other basis-table objects are still alive they are built again at once, so that
// no live object sees empty slots.
class CBasisTable : public CBasisFunction {
public:
    CBasisTable();
    ~CBasisTable() override;

    static bool Built();
    static int32_t LiveCount();
};
