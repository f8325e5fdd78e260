/*
 * Checks how an input point is turned into the points at which noise components are sampled, and
 * how their values and gradients are formed. The transforms write to shared scratch, one global
 * for the ST forms and one entry per thread index for the MT forms, and the component evaluators
 * then work from that scratch. A transform therefore has to run before its evaluation, on the same
 * thread index. Spy noises with predictable answers make the expected coordinates computable by
 * hand, and the last test runs real noise types through both forms and wants identical results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "quarn/material/NoiseTypes.h"
#include "quarn/material/TextureInputs.h"
#include "quarn/material/CellularKernels.h"
#include "quarn/material/GradientKernels.h"

namespace {

// A noise that records every point it is asked for and answers its x coordinate.
struct SNoiseSpy {
    std::vector<std::vector<double>> points;
    // The negative default is the marker for "no constant", so a spy cannot be told to answer a
    // negative constant.
    double constant = -1.0;  // >= 0: answer this instead
};

double SpyNoise(void* userData, const double* p, int32_t, int32_t)
{
    auto* spy = static_cast<SNoiseSpy*>(userData);
    // The coordinates are copied at the moment of the call, so the record keeps its values when
    // the caller moves the point in place afterwards.
    spy->points.push_back({p[0], p[1], p[2]});
    return spy->constant >= 0.0 ? spy->constant : p[0];
}

// Binds a numbered noise type: the user data is the function.
double TypeNoise(void* userData, const double* p, int32_t selector, int32_t)
{
    // The function pointer travels as a void pointer and must be cast back to exactly
    // NoiseFunction, the type it had before; calling it through another type would be undefined.
    return reinterpret_cast<NoiseFunction>(userData)(p, selector);
}

// The binding keeps a bare pointer to the spy, so the spy must outlive it. The matrix is left at
// its default, which the tests below count on being the identity.
STextureNoiseBinding SpyBinding(SNoiseSpy& spy, int32_t selector)
{
    STextureNoiseBinding b;
    b.noise = SpyNoise;
    b.userData = &spy;
    b.selector = selector;
    return b;
}

TEST(TextureInputs, PlainTransformFillsOnlyTheUsedComponents)
{
    STextureInputData data;
    data.componentCount = 1;
    data.components[0].wantGradient = 1;
    // With input (1, 2, 3) the rows give 1 + 4 + 9 = 14, then 2, then -1 + 0 + 6 = 5.
    const double m[3][3] = {{1, 2, 3}, {0, 1, 0}, {-1, 0, 2}};
    std::memcpy(data.components[0].noise.matrix, m, sizeof m);
    // A marker in the second component's slot: with a count of 1 the transform must leave it
    // alone.
    gTextureScratchST.points[1][0] = 77.0;
    TransformInputsST(1.0, 2.0, 3.0, data);
    EXPECT_EQ(gTextureScratchST.points[0][0], 14.0);
    EXPECT_EQ(gTextureScratchST.points[0][1], 2.0);
    EXPECT_EQ(gTextureScratchST.points[0][2], 5.0);
    // The image of the input moved by 0.001 along y: plus 0.001 times the matrix's second column.
    EXPECT_DOUBLE_EQ(gTextureScratchST.offsetPoints[0][1][0], 14.002);
    EXPECT_DOUBLE_EQ(gTextureScratchST.offsetPoints[0][1][1], 2.001);
    EXPECT_DOUBLE_EQ(gTextureScratchST.offsetPoints[0][1][2], 5.0);
    EXPECT_EQ(gTextureScratchST.points[1][0], 77.0);

    // A count of 0 from a damaged description still evaluates component A alone.
    data.componentCount = 0;
    TransformInputsMT(1.0, 0.0, 0.0, data, 3);
    EXPECT_EQ(gTextureScratchMT[3].points[0][0], 1.0);
    EXPECT_EQ(TextureComponentCount(data), 1);
    data.componentCount = 9;
    EXPECT_EQ(TextureComponentCount(data), 3);
}

// The spy answers the first coordinate it is given. With amount 0.5, x becomes 1 + 0.5 * 1 = 1.5,
// y becomes 2 + 0.5 * 2 = 3 and z becomes 3 + 0.5 * 3 = 4.5. Selector 0 moves x alone, 1 adds y
// and 2 adds z.
TEST(TextureInputs, DisplacementMovesOneCoordinatePerSelectorStep)
{
    for (int32_t selector : {0, 1, 2}) {
        SNoiseSpy spy;
        const STextureNoiseBinding b = SpyBinding(spy, selector);
        double p[3] = {1.0, 2.0, 3.0};
        DisplacePoint(b, p, 0.5);
        ASSERT_EQ(spy.points.size(), size_t(selector + 1));
        // The noise reads the image (x, y, z), then (y, z, x), then (z, x, y), all taken before
        // any coordinate moves.
        EXPECT_EQ(spy.points[0], (std::vector<double>{1.0, 2.0, 3.0}));
        EXPECT_EQ(p[0], 1.5);
        EXPECT_EQ(p[1], selector >= 1 ? 3.0 : 2.0);
        EXPECT_EQ(p[2], selector >= 2 ? 4.5 : 3.0);
        if (selector == 2) {
            EXPECT_EQ(spy.points[2], (std::vector<double>{3.0, 1.0, 2.0}));
        }
    }
}

TEST(TextureInputs, DisplacementWithOffsetsMovesFourPoints)
{
    SNoiseSpy spy;
    STextureNoiseBinding b = SpyBinding(spy, 2);
    b.matrix[0][0] = 2.0;
    // Just the input is set here; the three offset points expected below are made by the call
    // itself, 0.001 away from the input along each axis.
    gTextureScratchST.input[0] = 1.0, gTextureScratchST.input[1] = 0.0, gTextureScratchST.input[2] = 0.0;
    DisplaceWithOffsetsST(b, 1.0);
    // Four points, the input and its three offsets, with three displacement steps each for
    // selector 2.
    EXPECT_EQ(spy.points.size(), 12u);
    // Input: x moves by its image's x (2); the x offset point's image is 2 + 0.002.
    EXPECT_DOUBLE_EQ(gTextureScratchST.input[0], 3.0);
    EXPECT_DOUBLE_EQ(gTextureScratchST.inputOffsets[0][0], 1.001 + 2.002);
    // The y offset point's turned image (0.001, 0, 2) moves its y by 0.001.
    EXPECT_DOUBLE_EQ(gTextureScratchST.inputOffsets[1][1], 0.001 + 0.001);
    EXPECT_DOUBLE_EQ(gTextureScratchST.inputOffsets[1][0], 1.0 + 2.0);
}

TEST(TextureInputs, TurbulentTransformScalesTheAmountAndChoosesItsForm)
{
    SNoiseSpy spy;
    spy.constant = 1.0;
    STextureInputData data;
    data.displacementOn = 1;
    data.displacementAmount = 3600.0f;
    data.displacement = SpyBinding(spy, 0);
    EXPECT_EQ(ChooseInputTransformST(data), TransformInputsTurbulentST);
    EXPECT_EQ(ChooseInputTransformMT(data), TransformInputsTurbulentMT);
    TransformInputsTurbulentMT(1.0, 2.0, 3.0, data, 5);
    // 3600 times the factor is just over 1 and the noise answers 1, so x goes from 1 to about 2.
    // The single noise call below shows that the offset points are not displaced in this setup.
    EXPECT_NEAR(gTextureScratchMT[5].points[0][0], 1.0 + 3600.0 * 0.0002777777778, 1e-12);
    EXPECT_EQ(gTextureScratchMT[5].points[0][1], 2.0);
    EXPECT_EQ(spy.points.size(), 1u);
    // Either a zero amount or a cleared switch is enough to select the plain transform; the two
    // conditions are tried separately.
    data.displacementAmount = 0.0f;
    EXPECT_EQ(ChooseInputTransformST(data), TransformInputsST);
    data.displacementAmount = 1.0f;
    data.displacementOn = 0;
    EXPECT_EQ(ChooseInputTransformMT(data), TransformInputsMT);
}

TEST(TextureInputs, ComponentValueAndGradient)
{
    SNoiseSpy displacement, flat;
    flat.constant = 0.25;
    STextureComponentInputs c;
    c.wantGradient = 1;
    c.displacement = SpyBinding(displacement, 2);
    c.noise = SpyBinding(flat, 2);
    STextureInputData data;
    // This is a copy. The transform reads the component inside data while the evaluation reads c,
    // so later changes to c matter to the transform only once they are copied again.
    data.components[0] = c;
    TransformInputsST(0.5, 0.5, 0.5, data);
    STextureComponentResult r;
    EvaluateComponentST(0, c, r);
    EXPECT_TRUE(displacement.points.empty()) << "amount 0 displaces nothing";
    // One read for the value and three at the offset points for the differences; equal answers
    // give a zero gradient.
    EXPECT_EQ(flat.points.size(), 4u);
    EXPECT_EQ(r.value, 0.25);
    EXPECT_EQ(r.gradient[0], 0.0);
    EXPECT_EQ(r.gradient[1], 0.0);
    EXPECT_EQ(r.gradient[2], 0.0);

    // Noise = x through the identity: the x difference is 0.001, softened by n = 7 % 10 + 1.
    SNoiseSpy linear;
    c.noise = SpyBinding(linear, 2);
    c.noise.parameter = 17;
    data.components[0] = c;
    TransformInputsST(0.5, 0.5, 0.5, data);
    EvaluateComponentST(0, c, r);
    EXPECT_EQ(r.value, 0.5);
    // The parameter 17 gives n = 17 % 10 + 1 = 8, so the divisor is sqrt(0.000001 + 0.0625), about
    // 0.25, and the gradient comes out near 0.004 instead of 1.
    EXPECT_NEAR(r.gradient[0], 0.001 / std::sqrt(1e-6 + 0.5 / 8), 1e-12);
    EXPECT_NEAR(r.gradient[1], 0.0, 1e-15);
    EXPECT_EQ(gTextureScratchST.results[0].value, 0.5);

    // A negative parameter from a damaged description still softens by a positive count.
    c.noise.parameter = -1;
    TransformInputsST(0.5, 0.5, 0.5, data);
    EvaluateComponentST(0, c, r);
    EXPECT_TRUE(std::isfinite(r.gradient[0]));

    // A displacement amount moves the point before the noise reads it: 0.1 x amount x noise.
    SNoiseSpy shift;
    shift.constant = 1.0;
    c.wantGradient = 0;
    c.displacementAmount = 2.0f;
    c.displacement = SpyBinding(shift, 0);
    TransformInputsST(0.5, 0.5, 0.5, data);
    EvaluateComponentST(0, c, r);
    // The shift is 0.1 * 2 * 1 = 0.2, so the x noise reads 0.5 + 0.2. Without a wanted gradient
    // one displacement call is enough.
    EXPECT_NEAR(r.value, 0.7, 1e-7);
    EXPECT_EQ(shift.points.size(), 1u);
}

TEST(TextureInputs, SoftNormalizeOfZeroIsZero)
{
    const double zero[3] = {0, 0, 0};
    double out[3] = {9, 9, 9};
    // The softening term 0.5 / n keeps the root above zero, so a zero vector gives 0 and not NaN.
    // For (3, 0, 4) and n = 2 the root is taken of 25 + 0.25.
    SoftNormalize(zero, out, 1);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 0.0);
    const double v[3] = {3, 0, 4};
    SoftNormalize(v, out, 2);
    EXPECT_DOUBLE_EQ(out[2], 4.0 / std::sqrt(25.25));
}

TEST(TextureInputs, SingleAndThreadFormsAgree)
{
    ResetNoiseState();
    BuildCellularTables();
    BuildGradientTables();
    gTextureContextST = {0.3, 0.6, 0.2, 0.5f};
    // Both forms must start from the same context, and index 6 has to be the thread passed to the
    // MT calls below.
    gTextureContextMT[6] = gTextureContextST;
    for (int32_t type : {2, 6, 9, 10, 17, 21, 23, 28, 33, 46}) {
        for (int32_t selector : {0, 1, 2}) {
            STextureInputData data;
            data.componentCount = 2;
            data.displacementOn = 1;
            data.displacementAmount = 500.0f;
            data.vectorDisplacement = 1;
            data.displacement.noise = TypeNoise;
            data.displacement.userData = reinterpret_cast<void*>(NoiseTypeFunction(6));
            for (int i = 0; i < 2; ++i) {
                STextureComponentInputs& c = data.components[i];
                c.wantGradient = i == 0;
                c.displacementAmount = 0.5f;
                c.filter = {7, 0, 1.0f, 0.0f};
                c.noise.noise = c.displacement.noise = TypeNoise;
                c.noise.userData = reinterpret_cast<void*>(NoiseTypeFunction(type));
                c.displacement.userData = reinterpret_cast<void*>(NoiseTypeFunction(9));
                c.noise.selector = selector;
                // The two components get different matrices, 0.3 and 0.6, so reading the wrong
                // component's points would change the result.
                c.noise.matrix[0][1] = 0.3 * (i + 1);
            }
            TransformInputsTurbulentST(1.7, -2.3, 4.1, data);
            TransformInputsTurbulentMT(1.7, -2.3, 4.1, data, 6);
            for (int i = 0; i < 2; ++i) {
                STextureComponentResult st, mt;
                EvaluateComponentST(i, data.components[i], st);
                // The argument order differs between the forms: ST takes the component index
                // first, MT takes the thread first and the component index last.
                EvaluateComponentMT(6, data.components[i], mt, i);
                // Compared for exact equality, since both forms are expected to carry out the same
                // arithmetic.
                EXPECT_EQ(st.value, mt.value) << type << " " << selector;
                EXPECT_EQ(st.gradient[0], mt.gradient[0]) << type << " " << selector;
                EXPECT_EQ(st.gradient[2], mt.gradient[2]) << type << " " << selector;
            }
        }
    }
}

} // namespace
