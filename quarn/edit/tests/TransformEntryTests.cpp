#include "quarn/edit/TransformEntry.h"

#include <gtest/gtest.h>

// A used entry set back: its parts and its matrix both stand for the identity, so that building
// the matrix from the parts or taking the matrix apart gives the other.
TEST(TransformEntry, AnInitialisedEntryIsTheIdentityInPartsAndMatrix)
{
    STransformEntry entry;
    entry.object = 12;
    entry.flags = 0x20;
    entry.components.Position.position = C3dVector(1.0, 2.0, 3.0);
    entry.components.Rotation.x = 0.6;
    entry.components.Rotation.w = 0.8;
    entry.components.Scale = C3dVector(0.0, 0.0, 0.0);
    entry.components.ShearZY = 0.5;
    entry.matrix.m[3][1] = 7.0;
    entry.matrix.m[0][0] = 2.0;

    InitTransformEntry(entry);
    EXPECT_EQ(entry.object, 0);
    EXPECT_EQ(entry.flags, 0);
    EXPECT_TRUE(entry.matrix == C34Matrix::Identity());
    STransformComponents taken;
    entry.matrix.Decompose(taken);
    const STransformComponents& parts = entry.components;
    EXPECT_EQ(parts.Position.position.x, taken.Position.position.x);
    EXPECT_EQ(parts.Position.position.y, taken.Position.position.y);
    EXPECT_EQ(parts.Position.position.z, taken.Position.position.z);
    EXPECT_EQ(parts.Scale.x, 1.0);
    EXPECT_NEAR(taken.Scale.x, parts.Scale.x, 1e-12);
    EXPECT_NEAR(taken.Scale.y, parts.Scale.y, 1e-12);
    EXPECT_NEAR(taken.Scale.z, parts.Scale.z, 1e-12);
    EXPECT_EQ(parts.Rotation.w, 1.0);
    EXPECT_EQ(parts.Rotation.x, 0.0);
    EXPECT_EQ(parts.ShearYX + parts.ShearZX + parts.ShearZY, 0.0);
}
