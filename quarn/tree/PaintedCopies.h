#pragma once
// The object painter's copies: each stroke point takes one source among the painter's entries
// by weight, copies it (or instances a mesh or a tree), scales it by a random factor between
// the entry's two scale values and turns it about the vertical by a random angle between its two
// angles. A copied tree grows its own tree from the source's parameters.

#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"

class C3dBaseSys;
class C3dObject;

// One source of the painter's list.
struct SPainterEntry {
    float scale1 = 1.0f;
    float scale2 = 1.0f;
    float angle1 = 0.0f;  // radians about the y axis
    float angle2 = 0.0f;
    float weight = 0.0f;
    C3dObject* source = nullptr;
};

// The painter's sources as they were collected from a group: each object with its world origin
// and its place in the table, and the two counts the painter keeps of them.
struct SPainterSource {
    C3dObject* object = nullptr;
    C3dVector origin;
    int32_t index = 0;
};
struct SPainterSources {
    std::vector<SPainterSource> table;
    int32_t sourceCount = 0;
    int32_t entryCount = 0;
};

// Collects the group's children of the group's own object table: a child group is entered, any
// other child is recorded with its world origin, appended to the painter's list (as an entry of
// weight 1, scale 1 and no turn, until the painter sets them) and counted. False when memory runs out.
bool CollectPainterSources(SPainterSources& record, C3dObject* group, std::vector<SPainterEntry>& list);
// The entry that a draw u in [0, 1) chooses: the first at which u is at most the running sum of
// the weights; -1 when the weights end below u.
int32_t ChoosePainterEntry(const std::vector<SPainterEntry>& entries, float u);
// A copy of the entry's source in the database: an instance of a mesh, a mesh instance, a tree
// or a tree instance when instance is set, else a duplicate (of an instance's master); a copied
// tree is grown again from its source's parameters. The copy alone is named "Copy of " and the
// source's name. Null when a step fails (nothing is left behind).
C3dObject* CopyPainterEntryObject(bool instance, const SPainterEntry& entry, C3dBaseSys* database);
// One painted copy: an entry drawn by weight from the framework's random generator, copied,
// scaled and turned by further draws, and recorded in made. Null when no entry is drawn or the
// copy fails.
C3dObject* MakePaintedCopy(const std::vector<SPainterEntry>& entries, bool instance, C3dBaseSys* database,
                           std::vector<C3dObject*>& made);
