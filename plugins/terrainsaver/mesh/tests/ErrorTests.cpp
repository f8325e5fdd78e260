/*
 * Proves only that Errors.h compiles and links; its one test always passes.
 */
#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

TEST(MeshErrors, Placeholder) { EXPECT_TRUE(true); }
