// The shared small services: the 2-D editing view's handle hit test and drag record, the
// name-text table, the render title's text and the desktop opener's refusal of no file.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/controls/SharedServices.h"

// Handles are hit in list order (an overlap goes to the first); a point on none gives -1 and a
// null record. A drag begins with its handles on the list's places, its end at its start and
// its delta the base less the offset; resetting the offset puts the current value at the
// start less the offset.
TEST(SharedServices, HandlesAreHitInListOrderAndTheDragRecordStartsFromItsBase)
{
    S2dEditView view;
    view.handles = {{C2iVector(0, 0), CiRect(0, 0, 10, 10)}, {C2iVector(0, 0), CiRect(5, 5, 15, 15)}};
    view.handleList = {C2iVector(3, 4), C2iVector(8, 9)};
    const struct {
        C2iVector point;
        int32_t index;
    } cases[] = {{C2iVector(2, 2), 0}, {C2iVector(7, 7), 0}, {C2iVector(12, 12), 1}, {C2iVector(20, 2), -1}};
    for (const auto& c : cases) {
        const S2dViewHandle* hit = reinterpret_cast<const S2dViewHandle*>(&view);
        EXPECT_EQ(HitHandle(view, c.point, &hit), c.index) << c.point.x << "," << c.point.y;
        EXPECT_EQ(hit, c.index < 0 ? nullptr : &view.handles[size_t(c.index)]);
    }
    view.drag.start = C2iVector(10, 20);
    view.drag.offset = C2iVector(1, 2);
    view.drag.base = C2iVector(5, 5);
    BeginHandleDrag(view);
    EXPECT_EQ(view.handles[1].position.x, 8);
    EXPECT_EQ(view.drag.end.y, 20);
    EXPECT_EQ(view.drag.delta.x, 4);
    EXPECT_EQ(view.drag.delta.y, 3);
    EXPECT_TRUE(view.imageWritable);
    ResetDragOffset(view);
    EXPECT_EQ(view.drag.current.x, 9);
    EXPECT_EQ(view.drag.current.y, 18);
}

TEST(SharedServices, NamesAndTextsAreCutToTheirFieldsAndTheTitleNamesThePass)
{
    std::vector<SNameTextEntry> table;
    const std::string longName(40, 'n'), longText(300, 't');
    ASSERT_EQ(AddNameTextEntry(table, longName.c_str(), longText.c_str()), kNoErr);
    ASSERT_EQ(AddNameTextEntry(table, "a", nullptr), kNoErr);
    EXPECT_EQ(std::strlen(table[0].name), 31u);
    EXPECT_EQ(std::strlen(table[0].text), 255u);
    EXPECT_STREQ(table[1].text, "");
    EXPECT_EQ(RenderProgressTitleText("Scene", 42, false), "Scene - 42%");
    EXPECT_EQ(RenderProgressTitleText("Scene", 7, true), "Scene - 7% (AntiAliasing)");
    EXPECT_EQ(OpenWithShell(""), kErrNotFound);
    EXPECT_EQ(OpenWithShell(nullptr), kErrNotFound);
}
