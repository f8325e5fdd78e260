/*
 * Divides an object-painting brush among species and links that table to the brush page. Adding
 * scales the present shares down and removing spreads the freed share evenly; replacing and
 * toggling are built from these two, so the same balancing applies to them. A slider or combo
 * event turns slider values into an entry and hands it to the chart, which changes its table
 * through these functions. Picking turns a point into a fraction of the turn, and a running sum of
 * shares in name order finds the species.
 */
#include "quarn/edit/BrushSpecies.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double kBrushTwoPi = 6.283185307179586;

}  // namespace

SBrushSpecies& DefaultBrushSpecies(SBrushSpecies& entry)
{
    entry.name.clear();
    entry.element = Instancing::CPieElement();
    return entry;
}

void AddBrushSpecies(BrushSpeciesMap& map, const SBrushSpecies& entry)
{
    float p = entry.element.proportion;
    // Written as a negation so that a NaN share is refused too. A duplicate name is refused before
    // the clearing below, so a share of 1 under a present name leaves the map alone.
    if (!(p > 0) || map.count(entry.name) != 0)
        return;
    if (p >= 1) {
        map.clear();
        p = 1;
    }
    if (map.empty()) {
        p = 1;
    } else {
        // Each share keeps 1 - p of itself, which frees p in all: 0.5 and 0.5 with p = 0.2 become
        // 0.4 and 0.4.
        for (auto& species : map)
            species.second.proportion -= species.second.proportion * p;
    }
    Instancing::CPieElement element = entry.element;
    element.proportion = p;
    map[entry.name] = element;
}

BrushSpeciesMap::iterator FindBrushSpecies(BrushSpeciesMap& map, const std::string& name)
{
    return map.find(name);
}

void EraseBrushSpecies(BrushSpeciesMap& map, BrushSpeciesMap::iterator first, BrushSpeciesMap::iterator last)
{
    if (first == map.begin() && last == map.end())
        map.clear();
    else
        map.erase(first, last);
}

void DestroyOrderedSet(BrushSpeciesMap& map)
{
    BrushSpeciesMap().swap(map);
}

void ReleaseOrderedSet(BrushSpeciesMap& map)
{
    DestroyOrderedSet(map);
}

void ResetBrushToObject(BrushSpeciesMap& map, C3dObject* object)
{
    BrushSpeciesMap single;
    SBrushSpecies entry;
    entry.name = "0";
    entry.element.scaleA = entry.element.scaleB = 1.0f;
    entry.element.rotationA = entry.element.rotationB = 0.0f;
    entry.element.proportion = 1.0f;
    entry.element.object = object;
    AddBrushSpecies(single, entry);
    map = single;
}

void RemoveBrushSpecies(BrushSpeciesMap& map, const std::string& name)
{
    const auto found = map.find(name);
    if (found == map.end())
        return;
    const size_t n = map.size();
    if (n == 1) {
        map.clear();
        return;
    }
    // Read before the erase, which invalidates the iterator. Removing 0.2 from 0.5, 0.3 and 0.2
    // adds 0.1 to both others, giving 0.6 and 0.4.
    const float share = found->second.proportion / float(n - 1);
    map.erase(found);
    for (auto& species : map)
        species.second.proportion += share;
}

void ReplaceBrushSpecies(BrushSpeciesMap& map, const SBrushSpecies& entry)
{
    // Removal comes first because adding refuses a present name. The others can shift even when
    // the share is unchanged: 0.5, 0.3 and 0.2 with the last replaced at 0.2 end as 0.48, 0.32 and
    // 0.2.
    RemoveBrushSpecies(map, entry.name);
    AddBrushSpecies(map, entry);
}

bool ToggleBrushSpecies(BrushSpeciesMap& map, const SBrushSpecies& entry)
{
    if (map.find(entry.name) == map.end()) {
        AddBrushSpecies(map, entry);
        return true;
    }
    RemoveBrushSpecies(map, entry.name);
    return false;
}

void BrushSpeciesFromSliders(SBrushSpecies& entry, const SBrushSliders& sliders)
{
    Instancing::CPieElement& e = entry.element;
    e.scaleA = float(sliders.scaleFirst / 100);
    e.scaleB = float(sliders.scaleSecond / 100);
    e.rotationA = float(sliders.rotationFirst * kBrushTwoPi / 360);
    e.rotationB = float(sliders.rotationSecond * kBrushTwoPi / 360);
    e.seed = float(sliders.seed);
    e.proportion = float(sliders.proportion / 100);
}

void BrushSpeciesToSliders(const SBrushSpecies& entry, SBrushSliders& sliders)
{
    const Instancing::CPieElement& e = entry.element;
    sliders.scaleFirst = double(e.scaleA) * 100;
    sliders.scaleSecond = double(e.scaleB) * 100;
    sliders.rotationFirst = double(e.rotationA) * 360 / kBrushTwoPi;
    sliders.rotationSecond = double(e.rotationB) * 360 / kBrushTwoPi;
    sliders.seed = e.seed;
    sliders.proportion = double(e.proportion) * 100;
}

int32_t BrushPageControlCallback(CBrushPageModel& page, int32_t identity)
{
    if (!page.pieChart)
        return 0;
    CBrushSpeciesChart& chart = *page.pieChart;
    const SBrushSliders& s = page.sliders;
    SBrushSpecies entry;
    switch (identity) {
    case kBrushScaleSlider:
    case kBrushRotationSlider:
    case kBrushSeedSlider:
    case kBrushProportionSlider: {
        // Starting from the current species and overwriting just the moved slider's fields keeps
        // the other values as they were.
        chart.CurrentSpecies(entry);
        Instancing::CPieElement& e = entry.element;
        if (identity == kBrushScaleSlider) {
            e.scaleA = float(s.scaleFirst / 100);
            e.scaleB = float(s.scaleSecond / 100);
        } else if (identity == kBrushRotationSlider) {
            e.rotationA = float(s.rotationFirst * kBrushTwoPi / 360);
            e.rotationB = float(s.rotationSecond * kBrushTwoPi / 360);
        } else if (identity == kBrushSeedSlider) {
            e.seed = float(s.seed);
        } else {
            e.proportion = float(s.proportion / 100);
        }
        // An entry without an object is dropped, so moving a slider while the default species is
        // current adds nothing to the table.
        if (e.object)
            chart.UpdateCurrentSpecies(entry);
        break;
    }
    case kBrushPieChart:
        chart.CurrentSpecies(entry);
        BrushSpeciesToSliders(entry, page.sliders);
        page.ShowObject(entry.element.object);
        break;
    case kBrushSpeciesCombo: {
        const int32_t i = page.chosenItem;
        if (i <= 0 || size_t(i) > page.comboNames.size())
            break;
        // Item numbers count from 1, so item 3 reads index 2. The object list may be shorter than
        // the names, which leaves the object null.
        DefaultBrushSpecies(entry);
        entry.name = page.comboNames[size_t(i) - 1];
        entry.element.object = size_t(i) <= page.comboObjects.size() ? page.comboObjects[size_t(i) - 1] : nullptr;
        BrushSpeciesFromSliders(entry, page.sliders);
        chart.ToggleSpecies(entry);
        page.ShowObject(entry.element.object);
        break;
    }
    default:
        break;
    }
    return 0;
}

double PieChartFraction(int32_t px, int32_t py, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return 0.0;
    const double x = double(px) * 2.0 / double(w) - 1.0, y = double(py) * 2.0 / double(h) - 1.0;
    const double r = std::sqrt(x * x + y * y);
    if (!(r > 0.0))
        return 0.0;
    // The first branch covers angles between 0 and pi, the second pi to 2 pi. In a 400 x 400
    // picture, point (200, 400) gives x = 0, y = 1 and so 0.25; a point exactly on the +x axis
    // takes the second branch and gives 1, not 0.
    const double angle = y > 0.0 ? std::acos(x / r) : std::acos(-x / r) + kBrushTwoPi / 2.0;
    return angle / kBrushTwoPi;
}

BrushSpeciesMap::const_iterator FindSectorAt(const BrushSpeciesMap& map, double fraction)
{
    double sum = 0.0;
    for (auto it = map.begin(); it != map.end(); ++it) {
        sum += double(it->second.proportion);
        // A fraction on a boundary belongs to the earlier sector: with shares 0.5 and 0.5, 0.5
        // picks the first.
        if (sum >= fraction)
            return it;
    }
    return map.end();
}

uint32_t SectorIndexAt(const BrushSpeciesMap& map, double fraction)
{
    const auto found = FindSectorAt(map, fraction);
    return found == map.end() ? 0u : uint32_t(std::distance(map.begin(), found)) + 1u;
}

BrushSpeciesMap::const_iterator BrushSpeciesAtAngle(const BrushSpeciesMap& map, double angle)
{
    if (map.empty())
        return map.end();
    // fmod keeps the sign of its argument, so -pi / 2 is lifted by a full turn to 3 pi / 2.
    double turn = std::fmod(angle, kBrushTwoPi);
    if (turn < 0)
        turn += kBrushTwoPi;
    double sum = 0;
    for (auto it = map.begin(); it != map.end(); ++it) {
        sum += double(it->second.proportion) * kBrushTwoPi;
        if (turn < sum)
            return it;
    }
    // Rounding can leave the sum just short of a full turn; the last species then takes the
    // remainder.
    return std::prev(map.end());
}
