#pragma once
// The species of the object-painting brush: each names a scene object and carries its scale and
// rotation ranges, random seed and share of the brush. The shares of the species in a map sum
// to 1 as long as every change goes through the operations here. Also the pie chart's species
// state and the brush page's reaction to its controls.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class C3dObject;

namespace Instancing {

// The settings of one species: ranges as factors and radians, the seed slider's value as it
// stands, the share 0 .. 1 and the painted object (not owned).
struct CPieElement {
    float scaleA = 1.2f;
    float scaleB = 0.8f;
    float rotationA = 0.1f;
    float rotationB = 0.0f;
    float seed = 0.0f;
    float proportion = 1.0f / 3.0f;
    C3dObject* object = nullptr;
};

}  // namespace Instancing

struct SBrushSpecies {
    std::string name;
    Instancing::CPieElement element;
};

// Ordered by byte-wise comparison of the names.
using BrushSpeciesMap = std::map<std::string, Instancing::CPieElement>;

// An empty name and the initial values.
SBrushSpecies& DefaultBrushSpecies(SBrushSpecies& entry);

// Inserts the entry, making room by shrinking every present share q by q x p. Nothing for a
// share of 0 or less or a name already present; a share of 1 or more empties the map first and is taken as 1; into an
// empty map the share is 1.
void AddBrushSpecies(BrushSpeciesMap& map, const SBrushSpecies& entry);
// Erases the species, sharing its share out equally among the others.
void RemoveBrushSpecies(BrushSpeciesMap& map, const std::string& name);
// The species of that name, or the map's end when there is none.
BrushSpeciesMap::iterator FindBrushSpecies(BrushSpeciesMap& map, const std::string& name);
// Removes the species from first up to last.
void EraseBrushSpecies(BrushSpeciesMap& map, BrushSpeciesMap::iterator first, BrushSpeciesMap::iterator last);
// Both remove every species and give the map's storage back.
void DestroyOrderedSet(BrushSpeciesMap& map);
void ReleaseOrderedSet(BrushSpeciesMap& map);
// The single-object brush: one species named "0" with scales 1 and 1, rotations 0 and 0,
// share 1 and the object.
void ResetBrushToObject(BrushSpeciesMap& map, C3dObject* object);
// Removes the species of the entry's name, then adds the entry.
void ReplaceBrushSpecies(BrushSpeciesMap& map, const SBrushSpecies& entry);
// Adds the species when its name is absent (true), else removes it (false).
bool ToggleBrushSpecies(BrushSpeciesMap& map, const SBrushSpecies& entry);

// The pie chart's fraction of the turn at point (px, py) of a w x h picture: with x = px x 2 / w
// - 1 and y = py x 2 / h - 1, the angle from the +x axis towards +y (acos(x / r) for y > 0, else
// acos(-x / r) + pi) over 2 pi. The centre itself gives 0.
double PieChartFraction(int32_t px, int32_t py, int32_t w, int32_t h);
// The first species, in the map's order, at which the running sum of shares reaches the
// fraction; the map's end when none does.
BrushSpeciesMap::const_iterator FindSectorAt(const BrushSpeciesMap& map, double fraction);
// That species' place from 1, or 0 when none.
uint32_t SectorIndexAt(const BrushSpeciesMap& map, double fraction);

// The species state of the brush page's pie chart (the chart control adds the drawing and the
// pointer): the share table and the species the sliders show, the one picked last.
class CBrushSpeciesChart {
public:
    virtual ~CBrushSpeciesChart() = default;

    BrushSpeciesMap& Species() { return species_; }
    typename BrushSpeciesMap::const_iterator FirstSpecies() const { return species_.begin(); }
    SBrushSpecies& CurrentSpecies(SBrushSpecies& entry) const { return entry = current_; }

    // Toggles the entry; the current species becomes the entry after an addition (also one
    // that inserted nothing), else the first remaining species or the default one. Redraws.
    bool ToggleSpecies(const SBrushSpecies& entry)
    {
        const bool added = ToggleBrushSpecies(species_, entry);
        if (added) {
            current_ = entry;
        } else if (!species_.empty()) {
            current_.name = species_.begin()->first;
            current_.element = species_.begin()->second;
        } else {
            DefaultBrushSpecies(current_);
        }
        Redraw();
        return added;
    }
    // Replaces the species of the entry's name and makes the entry current; redraws only when
    // the share moved by more than 0.001.
    void UpdateCurrentSpecies(const SBrushSpecies& entry)
    {
        const float delta = entry.element.proportion - current_.element.proportion;
        const bool changed = (delta < 0 ? -delta : delta) > 0.001f;
        ReplaceBrushSpecies(species_, entry);
        if (changed)
            Redraw();
        current_ = entry;
    }
    // The species of that name becomes the current one (nothing for a name not in the map).
    void SetCurrentSpecies(const std::string& name)
    {
        const auto found = species_.find(name);
        if (found == species_.end())
            return;
        current_.name = found->first;
        current_.element = found->second;
        Redraw();
    }
    // The share table's own operations: the species leaves, its share spread over the others
    // (the last one leaves an empty table); the species of that name gets the values, the others'
    // shares making room (a share of 0 or less leaves it out).
    void RemoveShare(const std::string& name) { RemoveBrushSpecies(species_, name); }
    void SetShare(const std::string& name, const Instancing::CPieElement& values)
    {
        ReplaceBrushSpecies(species_, SBrushSpecies{name, values});
    }
    // The species whose sector holds the fraction becomes current; whether there was one.
    bool PickSectorAt(double fraction)
    {
        const auto found = FindSectorAt(species_, fraction);
        if (found == species_.end())
            return false;
        current_.name = found->first;
        current_.element = found->second;
        return true;
    }
    // One step of a vertical drag on the chart: dy pixels down lower the current species' share
    // by dy / 1000 (within 0 .. 1) and the table takes it (a share of 0 takes it out); redrawn
    // when the share is more than 0.001 from startShare. Whether it was redrawn.
    bool DragCurrentShare(int32_t dy, float startShare)
    {
        if (dy == 0)
            return false;
        float share = current_.element.proportion - float(dy) * 0.001f;
        share = share < 0.0f ? 0.0f : share > 1.0f ? 1.0f : share;
        current_.element.proportion = share;
        SetShare(current_.name, current_.element);
        const float moved = share - startShare;
        if ((moved < 0 ? -moved : moved) <= 0.001f)
            return false;
        Redraw();
        return true;
    }
    SBrushSpecies& Current() { return current_; }
    // The chart drawn again after its table changed; nothing here.
    virtual void Redraw() {}

private:
    BrushSpeciesMap species_;
    SBrushSpecies current_ = DefaultCurrent_();
    static SBrushSpecies DefaultCurrent_()
    {
        SBrushSpecies entry;
        return DefaultBrushSpecies(entry);
    }
};


// The values of the brush page's sliders: scale and share in percent, rotation in degrees.
struct SBrushSliders {
    double scaleFirst = 0;
    double scaleSecond = 0;
    double rotationFirst = 0;
    double rotationSecond = 0;
    double seed = 0;
    double proportion = 0;
};

void BrushSpeciesFromSliders(SBrushSpecies& entry, const SBrushSliders& sliders);
void BrushSpeciesToSliders(const SBrushSpecies& entry, SBrushSliders& sliders);

// The species whose sector of the pie chart holds the angle (radians, 0 at the top, clockwise):
// the sectors follow the map's order with their shares of the turn. The map's end when empty.
BrushSpeciesMap::const_iterator BrushSpeciesAtAngle(const BrushSpeciesMap& map, double angle);

// Control identities of the brush page.
enum EBrushPageControl : int32_t {
    kBrushScaleSlider = 200,
    kBrushRotationSlider = 201,
    kBrushSeedSlider = 202,
    kBrushProportionSlider = 203,
    kBrushPieChart = 204,
    kBrushSpeciesCombo = 205,
};

// What the page's control callback works on: its sliders, pie chart and species combo (item
// names with their objects; chosenItem 1-based, 0 for none) and the showing of an object in the
// page's preview.
class CBrushPageModel {
public:
    virtual ~CBrushPageModel() = default;
    SBrushSliders sliders;
    CBrushSpeciesChart* pieChart = nullptr;
    std::vector<std::string> comboNames;
    std::vector<C3dObject*> comboObjects;
    int32_t chosenItem = 0;
    virtual void ShowObject(C3dObject*) {}
};

// The callback of the six controls: the sliders (whose values the page model already holds)
// change the current species when it has an object, the pie chart sets the sliders from the
// current species, the combo toggles the chosen object's species. 0.
int32_t BrushPageControlCallback(CBrushPageModel& page, int32_t identity);
