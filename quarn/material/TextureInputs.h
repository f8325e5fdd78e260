#pragma once
// The first half of a procedural texture evaluation: the input transforms that carry the sample
// point into each component's space (optionally displaced by noise first), and the value and
// gradient of one component's noise. Every step has a single-thread form, whose scratch is one
// global set (only for the single-thread render path and the user-interface thread), and a
// thread form that works in the calling render thread's slot. Nothing allocates.

#include <cstdint>

#include "quarn/material/TextureFilter.h"
#include "quarn/scene/Ray.h"

// The noise of a binding: user data, point of three doubles, dimension selector, parameter.
using TextureNoiseFunction = double (*)(void* userData, const double* p, int32_t selector, int32_t parameter);

// A noise function with its input matrix: row r gives coordinate r of the transformed point.
struct STextureNoiseBinding {
    double matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    void* userData = nullptr;
    TextureNoiseFunction noise = nullptr;  // none: the binding neither displaces nor evaluates
    int32_t parameter = 0;                 // for a component also the gradient softening
    int32_t selector = 2;                  // 0, 1 or 2: one, two or three coordinates
};

// What the evaluation reads of one component.
struct STextureComponentInputs {
    int32_t wantGradient = 0;
    float displacementAmount = 0.0f;  // x 0.1 before use
    STextureFilter filter;
    STextureNoiseBinding noise;
    STextureNoiseBinding displacement;
};

// What the evaluation reads of a description.
struct STextureInputData {
    int32_t componentCount = 1;       // 1..3; other counts evaluate A alone, resp. all three
    int32_t displacementOn = 0;
    float displacementAmount = 0.0f;  // texture-wide, x 0.0002777777778 before use
    STextureNoiseBinding displacement;
    int32_t vectorDisplacement = 0;   // set when any component wants a gradient
    STextureComponentInputs components[3];
};

struct STextureComponentResult {
    double value = 0.0;
    double gradient[3] = {};
};

// Evaluation scratch: one set for the single-thread path and one per render thread.
struct STextureScratch {
    double input[3];
    double points[3][3];          // per component: its transformed point
    double offsetPoints[3][3][3]; // per component: images of the input moved 0.001 along x, y, z
    double inputOffsets[3][3];    // the input's three offset points during texture-wide displacement
    STextureComponentResult results[3];
};

extern STextureScratch gTextureScratchST;
extern STextureScratch gTextureScratchMT[kRenderThreadSlots];

// The component count an evaluation uses: 1..3.
inline int32_t TextureComponentCount(const STextureInputData& data)
{
    return data.componentCount < 1 ? 1 : (data.componentCount > 3 ? 3 : data.componentCount);
}

void TransformInputsST(double x, double y, double z, const STextureInputData& data);
void TransformInputsMT(double x, double y, double z, const STextureInputData& data, int32_t thread);
void TransformInputsTurbulentST(double x, double y, double z, const STextureInputData& data);
void TransformInputsTurbulentMT(double x, double y, double z, const STextureInputData& data, int32_t thread);
// The input transform a prepared texture stores: turbulent when displacement is on with an
// amount above 0, single-thread below 2 processors.
using TextureInputTransformST = void (*)(double, double, double, const STextureInputData&);
using TextureInputTransformMT = void (*)(double, double, double, const STextureInputData&, int32_t);
TextureInputTransformST ChooseInputTransformST(const STextureInputData& data);
TextureInputTransformMT ChooseInputTransformMT(const STextureInputData& data);

// Moves point by amount times the binding's noise: x always, y from selector 1, z from 2.
void DisplacePoint(const STextureNoiseBinding& binding, double* point, double amount);
// Moves the scratch's input point and its three offset points the same way.
void DisplaceWithOffsetsST(const STextureNoiseBinding& binding, double amount);
void DisplaceWithOffsetsMT(int32_t thread, const STextureNoiseBinding& binding, double amount);

// Value and gradient of component index (0..2) from the scratch; also stored in the scratch.
void EvaluateComponentST(int32_t index, const STextureComponentInputs& component, STextureComponentResult& result);
void EvaluateComponentMT(int32_t thread, const STextureComponentInputs& component, STextureComponentResult& result,
                         int32_t index);

// out = v / sqrt(|v|^2 + 0.5 / n); a zero vector gives zero.
void SoftNormalize(const double* v, double* out, int32_t n);
