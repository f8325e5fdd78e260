#include <gtest/gtest.h>

#include <vector>

#include "quarn/scene/UndoManager.h"

namespace {
// Records its own deletion by number.
class CCountedAction : public CUndoAction {
public:
    CCountedAction(int n, std::vector<int>& deleted) : n_(n), deleted_(deleted) {}
    ~CCountedAction() override { deleted_.push_back(n_); }
    int n_;
    std::vector<int>& deleted_;
};
}

TEST(UndoManager, SeventeenthPostDropsTheFirstAndNextActionTracksTheRing)
{
    std::vector<int> deleted;
    std::vector<CUndoAction*> posted;
    {
        CUndoManager m;
        EXPECT_EQ(m.NextAction(), nullptr);
        for (int i = 0; i < 16; ++i) {
            posted.push_back(new CCountedAction(i, deleted));
            EXPECT_EQ(m.PostAction(posted.back()), 0);
            EXPECT_EQ(m.LastAction(), posted.back());
            // Until the ring has been full the slot after the last is empty, except that the
            // last slot wraps to slot 0.
            EXPECT_EQ(m.NextAction(), i == 15 ? posted[0] : nullptr) << i;
        }
        EXPECT_EQ(m.LastIndex(), 15);
        EXPECT_TRUE(deleted.empty());

        EXPECT_EQ(m.PostAction(new CCountedAction(16, deleted)), 0);
        EXPECT_EQ(deleted, std::vector<int>{0});
        EXPECT_EQ(m.LastIndex(), 0);
        EXPECT_EQ(m.NextIndex(), 1);
        EXPECT_EQ(m.NextAction(), posted[1]);  // now the oldest action
    }
    EXPECT_EQ(deleted.size(), 17u);  // the ring owns what was posted
}

TEST(UndoManager, ClearHistoryDestroysEveryActionAndStartsOver)
{
    std::vector<int> deleted;
    CUndoManager m;
    for (int i = 0; i < 3; ++i)
        m.PostAction(new CCountedAction(i, deleted));
    m.ClearHistory();
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(m.LastAction(), nullptr);
    EXPECT_EQ(m.NextAction(), nullptr);
    m.PostAction(new CCountedAction(9, deleted));
    EXPECT_NE(m.Slot(0), nullptr);
}
