/*
 * Checks that SetArguments replaces the whole stored list, and that PaintAppWindow answers 0 on a
 * newly made app.
 */
#include <gtest/gtest.h>

#include "quarn/app/QuarnApp.h"

TEST(QuarnApp, ArgumentsReplaceTheListInOrder)
{
    CQuarnApp app;
    const char* first[] = {"quarn", "-open", "scene.qrn"};
    ASSERT_EQ(app.SetArguments(3, first), 0);
    EXPECT_EQ(app.Arguments(), (CStringList{"quarn", "-open", "scene.qrn"}));

    // A null entry is kept as an empty string, so the count still matches.
    const char* second[] = {"other", nullptr};
    ASSERT_EQ(app.SetArguments(2, second), 0);
    EXPECT_EQ(app.Arguments(), (CStringList{"other", ""})) << "the old arguments are cleared first";

    // A negative count or a null array leaves an empty list and is no error.
    ASSERT_EQ(app.SetArguments(-1, second), 0);
    EXPECT_TRUE(app.Arguments().empty());
    ASSERT_EQ(app.SetArguments(2, nullptr), 0);
    EXPECT_TRUE(app.Arguments().empty());
}

TEST(QuarnApp, WithoutAnApplicationWindowThePaintCannotBegin)
{
    CQuarnApp app;
    EXPECT_EQ(app.PaintAppWindow(), 0);
}
