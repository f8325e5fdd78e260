/*
 * Checks how a brush's species share the whole brush between them, from the bare map functions up
 * to the page's control callback. The fixture joins a real chart to a fake page: a test sets the
 * combo item and sliders, calls the callback, then reads shares and the current species back from
 * the chart. The current species is kept apart from the table, so it can exist while the table
 * lacks it. The remaining tests call the map, sector and drag functions directly with shares
 * worked out by hand.
 */
#include "quarn/edit/BrushSpecies.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts redraw requests, so a test can tell a redraw from a silent update of the table.
class CCountingPieChart : public CBrushSpeciesChart {
public:
    int redraws = 0;
    void Redraw() override { ++redraws; }
};

// Records the objects the page is asked to show, in order. Choosing a species to remove it records
// its object as well.
class CBrushPageFake : public CBrushPageModel {
public:
    std::vector<C3dObject*> shown;
    void ShowObject(C3dObject* object) override { shown.push_back(object); }
};

// Objects are only compared, never used.
int brushSpeciesObjects[3];
C3dObject* BrushObject(int i) { return reinterpret_cast<C3dObject*>(&brushSpeciesObjects[i]); }

class BrushSpeciesTest : public ::testing::Test {
protected:
    BrushSpeciesTest()
    {
        page_.pieChart = &chart_;
        // The combo order differs from the name order of the chart: item 1 is beta, while alpha
        // comes first in the table.
        page_.comboNames = {"beta", "alpha", "gamma"};
        page_.comboObjects = {BrushObject(0), BrushObject(1), BrushObject(2)};
    }
    // Chooses combo item i with the share slider at percent.
    void Choose(int32_t i, double percent)
    {
        // Items count from 1 and 0 means none, so item 1 is comboNames[0].
        page_.chosenItem = i;
        page_.sliders.proportion = percent;
        // The callback works as a toggle: a name already in the chart is taken out, another is
        // added with the slider's share.
        EXPECT_EQ(BrushPageControlCallback(page_, kBrushSpeciesCombo), 0);
    }
    // at() throws for a name that is not in the table, so a missing species fails the test instead
    // of reading as 0.
    float Share(const char* name) { return chart_.Species().at(name).proportion; }
    std::string Current()
    {
        SBrushSpecies e;
        return chart_.CurrentSpecies(e).name;
    }

    // Declared before page_, which holds its address, so the chart outlives the page.
    CCountingPieChart chart_;
    CBrushPageFake page_;
};

TEST_F(BrushSpeciesTest, AddingAndRemovingKeepsSharesSummingToOne)
{
    Choose(1, 40);  // beta alone: share 1 whatever the slider
    EXPECT_FLOAT_EQ(Share("beta"), 1.0f);
    Choose(2, 50);
    EXPECT_FLOAT_EQ(Share("alpha"), 0.5f);
    EXPECT_FLOAT_EQ(Share("beta"), 0.5f);
    // The newcomer takes 0.5 and the present shares are multiplied by 1 - 0.5, so 0.5 becomes 0.25
    // for both.
    Choose(3, 50);
    EXPECT_FLOAT_EQ(Share("gamma"), 0.5f);
    EXPECT_FLOAT_EQ(Share("alpha"), 0.25f);
    EXPECT_FLOAT_EQ(Share("beta"), 0.25f);
    EXPECT_EQ(Current(), "gamma");
    // The freed 0.5 is split evenly over the two that stay: 0.25 + 0.25 = 0.5 each.
    Choose(3, 50);  // again: removed, its share goes back
    EXPECT_EQ(chart_.Species().count("gamma"), 0u);
    EXPECT_FLOAT_EQ(Share("alpha"), 0.5f);
    EXPECT_FLOAT_EQ(Share("beta"), 0.5f);
    EXPECT_EQ(Current(), "alpha");  // first by name
    ASSERT_EQ(page_.shown.size(), 4u);
    EXPECT_EQ(page_.shown.back(), BrushObject(2));
    Choose(3, 100);  // full share: the only species
    ASSERT_EQ(chart_.Species().size(), 1u);
    EXPECT_FLOAT_EQ(Share("gamma"), 1.0f);
    Choose(0, 50);  // no item chosen
    EXPECT_EQ(chart_.Species().size(), 1u);
}

TEST_F(BrushSpeciesTest, RemovingTheLastLeavesTheDefaultAndSlidersDoNothing)
{
    Choose(1, 30);
    // The second choice of the same item removes beta, the only species.
    Choose(1, 30);
    EXPECT_TRUE(chart_.Species().empty());
    SBrushSpecies current;
    chart_.CurrentSpecies(current);
    EXPECT_EQ(current.name, "");
    // With an empty table the current species is the default entry: no name, no object, a share of
    // one third.
    EXPECT_FLOAT_EQ(current.element.proportion, 0.33333334f);
    EXPECT_EQ(current.element.object, nullptr);
    page_.sliders.scaleFirst = 300;
    EXPECT_EQ(BrushPageControlCallback(page_, kBrushScaleSlider), 0);
    chart_.CurrentSpecies(current);
    // The scale keeps its default of 1.2 although the slider says 300, since there is no species
    // to change.
    EXPECT_FLOAT_EQ(current.element.scaleA, 1.2f);
    EXPECT_TRUE(chart_.Species().empty());
}

TEST_F(BrushSpeciesTest, ZeroShareIsCurrentButNotInserted)
{
    Choose(1, 60);
    // Alpha becomes current with share 0 without entering the table, so beta keeps the whole
    // brush.
    Choose(2, 0);
    EXPECT_EQ(chart_.Species().count("alpha"), 0u);
    EXPECT_EQ(Current(), "alpha");
    // The current species with a share slider moved to 0 leaves the chart but stays current.
    Choose(3, 50);
    page_.sliders.proportion = 0;
    EXPECT_EQ(BrushPageControlCallback(page_, kBrushProportionSlider), 0);
    EXPECT_EQ(chart_.Species().count("gamma"), 0u);
    // Gamma held 0.5 and beta 0.5; removing gamma gives its half back to beta.
    EXPECT_FLOAT_EQ(Share("beta"), 1.0f);
    EXPECT_EQ(Current(), "gamma");
}

TEST_F(BrushSpeciesTest, SmallShareChangeReplacesWithoutRedraw)
{
    Choose(1, 50);
    Choose(2, 30);
    // Taken after both additions, so the checks below see just the slider's own redraws.
    const int redraws = chart_.redraws;
    // A change from 0.3 to 0.3005 is stored in the table but is too small to redraw the chart.
    page_.sliders.proportion = 30.05;
    EXPECT_EQ(BrushPageControlCallback(page_, kBrushProportionSlider), 0);
    EXPECT_EQ(chart_.redraws, redraws);
    EXPECT_NEAR(Share("alpha"), 0.3005f, 1e-6);
    // From 0.3005 to 0.6 is a large enough step, which costs exactly one redraw.
    page_.sliders.proportion = 60;
    EXPECT_EQ(BrushPageControlCallback(page_, kBrushProportionSlider), 0);
    EXPECT_EQ(chart_.redraws, redraws + 1);
}

TEST_F(BrushSpeciesTest, SlidersRoundTripThroughUnits)
{
    // Scales and the share are percentages and rotations are degrees, so 150 becomes 1.5 and 90
    // becomes half of pi; the seed passes through unscaled.
    SBrushSliders sliders{150, 50, 90, 180, 7, 25};
    SBrushSpecies entry;
    DefaultBrushSpecies(entry);
    BrushSpeciesFromSliders(entry, sliders);
    EXPECT_FLOAT_EQ(entry.element.scaleA, 1.5f);
    EXPECT_FLOAT_EQ(entry.element.scaleB, 0.5f);
    EXPECT_FLOAT_EQ(entry.element.rotationA, float(3.141592653589793 / 2));
    EXPECT_FLOAT_EQ(entry.element.rotationB, float(3.141592653589793));
    EXPECT_FLOAT_EQ(entry.element.seed, 7.0f);
    EXPECT_FLOAT_EQ(entry.element.proportion, 0.25f);
    // The pie chart reporting shows the current species on the sliders.
    page_.sliders = sliders;
    Choose(2, 50);
    // Clearing the sliders first proves that the values found afterwards come from the chart.
    page_.sliders = SBrushSliders();
    EXPECT_EQ(BrushPageControlCallback(page_, kBrushPieChart), 0);
    // Alone in the table alpha has share 1, yet the slider shows 50: the current species keeps the
    // share it was asked for.
    EXPECT_NEAR(page_.sliders.proportion, 50, 1e-4);
    EXPECT_NEAR(page_.sliders.scaleFirst, 150, 1e-4);  // the slider values it was added with
    EXPECT_EQ(page_.shown.back(), BrushObject(1));
}

}  // namespace

TEST_F(BrushSpeciesTest, AnAddedShareShrinksThePresentOnesAndRefusedAddsChangeNothing)
{
    auto entry = [](const char* name, float share) {
        SBrushSpecies e;
        e.name = name;
        e.element.proportion = share;
        return e;
    };
    struct SCase {
        SBrushSpecies added;
        std::map<std::string, float> expected;
    };
    // Each case starts from a and b at 0.5. Adding c with 0.25 leaves them 0.5 x 0.75 = 0.375
    // each, a share above 1 counts as 1 and drives the others out, and a known name or a share of
    // 0 or less is refused.
    const SCase cases[] = {
        {entry("c", 0.25f), {{"a", 0.375f}, {"b", 0.375f}, {"c", 0.25f}}},
        {entry("c", 1.0f), {{"c", 1.0f}}},
        {entry("c", 3.0f), {{"c", 1.0f}}},
        {entry("a", 0.25f), {{"a", 0.5f}, {"b", 0.5f}}},   // a name already there
        {entry("c", 0.0f), {{"a", 0.5f}, {"b", 0.5f}}},    // no share
        {entry("c", -0.5f), {{"a", 0.5f}, {"b", 0.5f}}},
    };
    for (const SCase& c : cases) {
        BrushSpeciesMap map{{"a", {}}, {"b", {}}};
        map["a"].proportion = map["b"].proportion = 0.5f;
        AddBrushSpecies(map, c.added);
        std::map<std::string, float> got;
        for (const auto& [name, e] : map)
            got[name] = e.proportion;
        // The sizes must match first, because got[name] below would create an entry of 0 for a
        // missing name.
        ASSERT_EQ(got.size(), c.expected.size()) << c.added.name << " " << c.added.element.proportion;
        for (const auto& [name, share] : c.expected)
            EXPECT_FLOAT_EQ(got[name], share) << c.added.name << " " << c.added.element.proportion << " " << name;
    }
    BrushSpeciesMap empty;
    AddBrushSpecies(empty, entry("x", 0.2f));
    EXPECT_FLOAT_EQ(empty.at("x").proportion, 1.0f) << "alone it takes the whole brush";
}

TEST_F(BrushSpeciesTest, ASingleObjectBrushIsOneSpeciesNamedZeroAndRangesCanBeErased)
{
    BrushSpeciesMap map{{"a", {}}, {"b", {}}, {"c", {}}};
    EXPECT_EQ(FindBrushSpecies(map, "b")->first, "b");
    EXPECT_EQ(FindBrushSpecies(map, "z"), map.end());
    // The range is half open: a and b go, while c, where it ends, stays.
    EraseBrushSpecies(map, map.begin(), FindBrushSpecies(map, "c"));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "c");
    EraseBrushSpecies(map, map.begin(), map.end());
    EXPECT_TRUE(map.empty());

    map = {{"a", {}}, {"b", {}}};
    // Both old species are dropped; the one left has neutral scales, no rotation and the whole
    // brush.
    ResetBrushToObject(map, BrushObject(2));
    ASSERT_EQ(map.size(), 1u);
    const Instancing::CPieElement& e = map.at("0");
    EXPECT_EQ(e.object, BrushObject(2));
    EXPECT_FLOAT_EQ(e.scaleA, 1.0f);
    EXPECT_FLOAT_EQ(e.scaleB, 1.0f);
    EXPECT_FLOAT_EQ(e.rotationA, 0.0f);
    EXPECT_FLOAT_EQ(e.rotationB, 0.0f);
    EXPECT_FLOAT_EQ(e.proportion, 1.0f);
    DestroyOrderedSet(map);
    EXPECT_TRUE(map.empty());
}

// The pie chart's geometry: fractions turn from the right edge downwards; the sector of a
// fraction is the first whose running sum reaches it.
TEST(BrushPieChart, FractionsAndSectorsFollowTheRunningSumOfShares)
{
    // The centre of the 100 x 100 chart is (50, 50) and y grows downwards, so the bottom point is
    // a quarter turn.
    const struct {
        int32_t x, y;
        double fraction;
    } points[] = {{100, 50, 0.0}, {50, 100, 0.25}, {0, 50, 0.5}, {50, 0, 0.75}};
    // The remainder by 1 lets the right edge come back as either 0 or a full turn.
    for (const auto& p : points)
        EXPECT_NEAR(std::fmod(PieChartFraction(p.x, p.y, 100, 100), 1.0), p.fraction, 1e-3) << p.x << "," << p.y;
    BrushSpeciesMap map;
    map["a"].proportion = 0.5f;
    map["b"].proportion = 0.25f;
    map["c"].proportion = 0.25f;
    // The running sums are 0.5, 0.75 and 1. A fraction equal to a sum still belongs to that
    // sector, so 0.5 gives 1 and 0.51 gives 2; index 0 means none and goes with map.end().
    const struct {
        double fraction;
        uint32_t index;
    } sectors[] = {{0.0, 1}, {0.5, 1}, {0.51, 2}, {0.75, 2}, {0.9, 3}, {1.0, 3}, {1.5, 0}};
    for (const auto& s : sectors) {
        EXPECT_EQ(SectorIndexAt(map, s.fraction), s.index) << s.fraction;
        EXPECT_EQ(FindSectorAt(map, s.fraction) == map.end(), s.index == 0) << s.fraction;
    }
    EXPECT_EQ(SectorIndexAt(BrushSpeciesMap(), 0.2), 0u);
}

// A drag up of 50 pixels on a share of 0.25 gives 0.3, the others making room; dragging it down
// to 0 takes it out and spreads its share over the others.
TEST_F(BrushSpeciesTest, DraggingASectorChangesItsShareAndZeroTakesItOut)
{
    // Each addition shrinks the earlier shares: a falls from 1 to 2/3 to 0.5, b from 1/3 to 0.25,
    // and c enters at 0.25.
    for (const auto& [name, share] : {std::pair{"a", 1.0f}, std::pair{"b", 1.0f / 3.0f}, std::pair{"c", 0.25f}}) {
        SBrushSpecies s;
        s.name = name;
        s.element.proportion = share;
        AddBrushSpecies(chart_.Species(), s);
    }
    // The first two sectors end at 0.75, so 0.9 falls into c.
    ASSERT_TRUE(chart_.PickSectorAt(0.9));
    EXPECT_EQ(Current(), "c");
    const float start = chart_.Current().element.proportion;
    ASSERT_NEAR(start, 0.25f, 1e-6f);
    // Counting restarts here so that redraws from the pick are left out.
    chart_.redraws = 0;
    EXPECT_TRUE(chart_.DragCurrentShare(-50, start));
    EXPECT_NEAR(Share("c"), 0.3f, 1e-5f);
    EXPECT_NEAR(Share("a") + Share("b") + Share("c"), 1.0f, 1e-5f);
    // Its old share spread evenly (0.625, 0.375), then every other share times 0.7.
    EXPECT_NEAR(Share("a"), 0.4375f, 1e-5f);
    EXPECT_NEAR(Share("b"), 0.2625f, 1e-5f);
    EXPECT_EQ(chart_.redraws, 1);
    // A distance of 0 is refused even though c now has 0.3 and start is still 0.25.
    EXPECT_FALSE(chart_.DragCurrentShare(0, start)) << "no move, nothing";
    // The drag is measured from start, not from the present share: 50 pixels were worth 0.05, so
    // 300 take 0.3 from 0.25 and the result stops at 0.
    EXPECT_TRUE(chart_.DragCurrentShare(300, start)) << "down to 0";
    EXPECT_EQ(chart_.Species().count("c"), 0u) << "share 0 leaves the table";
    EXPECT_NEAR(Share("a") + Share("b"), 1.0f, 1e-5f);
}
