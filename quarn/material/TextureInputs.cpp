/*
 * Carries a sample point into each component's space and turns one component's noise there into a
 * filtered value and a softened gradient. A transform must run first, because it fills the scratch
 * points that the component evaluation then reads and may move. Gradients come from differences
 * between the point and three copies offset by 0.001 along the input axes. The single-thread and
 * thread forms share the same helpers and differ only in the scratch and context set they pass, so
 * a thread number must be a valid slot index and the context must be set before evaluating.
 */
#include "quarn/material/TextureInputs.h"

#include <cmath>

STextureScratch gTextureScratchST;
STextureScratch gTextureScratchMT[kRenderThreadSlots];

namespace {

constexpr double kInputOffsetStep = 0.001;
constexpr double kTurbulenceScale = 0.0002777777778;

inline void InputsApplyMatrix(const double (&m)[3][3], const double* p, double* out)
{
    // The coordinates are copied first, so p and out may be the same array.
    const double x = p[0], y = p[1], z = p[2];
    out[0] = x * m[0][0] + y * m[0][1] + z * m[0][2];
    out[1] = x * m[1][0] + y * m[1][1] + z * m[1][2];
    out[2] = x * m[2][0] + y * m[2][1] + z * m[2][2];
}

// The image of the point moved by 0.001 along axis: v plus 0.001 times the matrix column.
inline void InputsOffsetImage(const double (&m)[3][3], const double* v, int axis, double* out)
{
    // The transform is linear, so adding a scaled column gives the same image as multiplying the
    // moved point again.
    for (int r = 0; r < 3; ++r)
        out[r] = v[r] + kInputOffsetStep * m[r][axis];
}

inline double InputsNoise(const STextureNoiseBinding& b, const double* v)
{
    return b.noise(b.userData, v, b.selector, b.parameter);
}

// Displaces p coordinate by coordinate by the noise at its image v and the turned images.
inline void InputsDisplaceFromImage(const STextureNoiseBinding& b, double* p, const double* v, double amount)
{
    p[0] += amount * InputsNoise(b, v);
    // Turning the image lets one scalar noise give different shifts per coordinate: v = (1, 2, 3)
    // is sampled as (2, 3, 1) for y and (3, 1, 2) for z. v must be separate from p, whose x has
    // already moved here.
    if (b.selector >= 1) {
        const double r1[3] = {v[1], v[2], v[0]};
        p[1] += amount * InputsNoise(b, r1);
        if (b.selector >= 2) {
            const double r2[3] = {v[2], v[0], v[1]};
            p[2] += amount * InputsNoise(b, r2);
        }
    }
}

void InputsTransformPlain(STextureScratch& s, double x, double y, double z, const STextureInputData& data)
{
    const double p[3] = {x, y, z};
    s.input[0] = x, s.input[1] = y, s.input[2] = z;
    const int32_t count = TextureComponentCount(data);
    for (int32_t i = 0; i < count; ++i) {
        const STextureComponentInputs& c = data.components[i];
        InputsApplyMatrix(c.noise.matrix, p, s.points[i]);
        // Offset points are written only where a gradient is wanted; otherwise they keep values
        // from an earlier sample and must not be read.
        if (c.wantGradient)
            for (int axis = 0; axis < 3; ++axis)
                InputsOffsetImage(c.noise.matrix, s.points[i], axis, s.offsetPoints[i][axis]);
    }
}

void InputsDisplaceWithOffsets(STextureScratch& s, const STextureNoiseBinding& b, double amount)
{
    // The offsets have to be taken before s.input is displaced. They are also set before the noise
    // check, because the turbulent transform reads them even when the binding has no noise.
    for (int axis = 0; axis < 3; ++axis)
        for (int r = 0; r < 3; ++r)
            s.inputOffsets[axis][r] = s.input[r] + (r == axis ? kInputOffsetStep : 0.0);
    if (!b.noise)
        return;
    double v[3];
    InputsApplyMatrix(b.matrix, s.input, v);
    double images[3][3];
    for (int axis = 0; axis < 3; ++axis)
        InputsOffsetImage(b.matrix, v, axis, images[axis]);
    InputsDisplaceFromImage(b, s.input, v, amount);
    // Each offset point is moved by the noise at its own image, so the later differences include
    // how the displacement itself varies.
    for (int axis = 0; axis < 3; ++axis)
        InputsDisplaceFromImage(b, s.inputOffsets[axis], images[axis], amount);
}

void InputsTransformTurbulent(STextureScratch& s, double x, double y, double z, const STextureInputData& data)
{
    s.input[0] = x, s.input[1] = y, s.input[2] = z;
    // An amount of 100 becomes a factor of about 0.028 on the noise.
    const double amount = data.displacementAmount * kTurbulenceScale;
    if (data.vectorDisplacement)
        InputsDisplaceWithOffsets(s, data.displacement, amount);
    else
        DisplacePoint(data.displacement, s.input, amount);
    const int32_t count = TextureComponentCount(data);
    for (int32_t i = 0; i < count; ++i) {
        const STextureComponentInputs& c = data.components[i];
        InputsApplyMatrix(c.noise.matrix, s.input, s.points[i]);
        if (!c.wantGradient)
            continue;
        // With vector displacement the offset points were displaced one by one and need a full
        // transform. Otherwise they are rebuilt around the displaced point, and the gradient
        // ignores any change in the displacement.
        for (int axis = 0; axis < 3; ++axis) {
            if (data.vectorDisplacement)
                InputsApplyMatrix(c.noise.matrix, s.inputOffsets[axis], s.offsetPoints[i][axis]);
            else
                InputsOffsetImage(c.noise.matrix, s.points[i], axis, s.offsetPoints[i][axis]);
        }
    }
}

void InputsEvaluateComponent(STextureScratch& s, const STextureContext& context, int32_t index,
                             const STextureComponentInputs& c, STextureComponentResult& result)
{
    STextureComponentResult& slot = s.results[index];
    const double amount = c.displacementAmount * 0.1;
    double* q = s.points[index];
    // This moves the scratch point in place, as the loop below does with the offset points.
    // Evaluating a component again without a new transform would therefore displace it twice.
    if (amount != 0.0)
        DisplacePoint(c.displacement, q, amount);
    const STextureNoiseBinding& b = c.noise;
    // A component without noise still filters 0, so its bias can produce a nonzero value.
    auto filtered = [&](const double* p) { return FilterValue(context, c.filter, b.noise ? InputsNoise(b, p) : 0.0); };
    slot.value = filtered(q);
    if (c.wantGradient) {
        double g[3];
        for (int axis = 0; axis < 3; ++axis) {
            double* o = s.offsetPoints[index][axis];
            if (amount != 0.0)
                DisplacePoint(c.displacement, o, amount);
            // The difference is between filtered values, so the filter's slope shapes the
            // gradient. It is not divided by the 0.001 step.
            g[axis] = filtered(o) - slot.value;
        }
        // The parameter comes from a stored description: its remainder is kept non-negative.
        const int32_t softening = ((b.parameter % 10) + 10) % 10 + 1;
        // Softening lies in 1..10, so it is never a zero divisor: parameters 7 and -3 both give 8.
        SoftNormalize(g, slot.gradient, softening);
    } else {
        slot.gradient[0] = slot.gradient[1] = slot.gradient[2] = 0.0;
    }
    result = slot;
}

} // namespace

void TransformInputsST(double x, double y, double z, const STextureInputData& data)
{
    InputsTransformPlain(gTextureScratchST, x, y, z, data);
}

void TransformInputsMT(double x, double y, double z, const STextureInputData& data, int32_t thread)
{
    InputsTransformPlain(gTextureScratchMT[thread], x, y, z, data);
}

void TransformInputsTurbulentST(double x, double y, double z, const STextureInputData& data)
{
    InputsTransformTurbulent(gTextureScratchST, x, y, z, data);
}

void TransformInputsTurbulentMT(double x, double y, double z, const STextureInputData& data, int32_t thread)
{
    InputsTransformTurbulent(gTextureScratchMT[thread], x, y, z, data);
}

TextureInputTransformST ChooseInputTransformST(const STextureInputData& data)
{
    // Zero, negative and NaN amounts all fail the comparison and select the plain transform. The
    // choice reflects data as it is now, so it must be made again after the displacement settings
    // change.
    return data.displacementOn && data.displacementAmount > 0.0f ? TransformInputsTurbulentST : TransformInputsST;
}

TextureInputTransformMT ChooseInputTransformMT(const STextureInputData& data)
{
    return data.displacementOn && data.displacementAmount > 0.0f ? TransformInputsTurbulentMT : TransformInputsMT;
}

void DisplacePoint(const STextureNoiseBinding& binding, double* point, double amount)
{
    if (!binding.noise)
        return;
    double v[3];
    InputsApplyMatrix(binding.matrix, point, v);
    InputsDisplaceFromImage(binding, point, v, amount);
}

void DisplaceWithOffsetsST(const STextureNoiseBinding& binding, double amount)
{
    InputsDisplaceWithOffsets(gTextureScratchST, binding, amount);
}

void DisplaceWithOffsetsMT(int32_t thread, const STextureNoiseBinding& binding, double amount)
{
    InputsDisplaceWithOffsets(gTextureScratchMT[thread], binding, amount);
}

void EvaluateComponentST(int32_t index, const STextureComponentInputs& component, STextureComponentResult& result)
{
    InputsEvaluateComponent(gTextureScratchST, gTextureContextST, index, component, result);
}

// Here thread comes first and index last, whereas the single-thread form starts with index. Both
// are int32_t, so the compiler won't catch a swap.
void EvaluateComponentMT(int32_t thread, const STextureComponentInputs& component, STextureComponentResult& result,
                         int32_t index)
{
    InputsEvaluateComponent(gTextureScratchMT[thread], gTextureContextMT[thread], index, component, result);
}

void SoftNormalize(const double* v, double* out, int32_t n)
{
    // The added term keeps the length below 1 and damps weak gradients: with n = 2, (1, 0, 0)
    // becomes about (0.894, 0, 0). n must be at least 1.
    const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + 0.5 / n);
    out[0] = v[0] / d;
    out[1] = v[1] / d;
    out[2] = v[2] / d;
}
