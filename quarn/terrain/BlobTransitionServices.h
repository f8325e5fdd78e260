#pragma once
// Small services called from other subsystems: the strict overlap test of two axis-aligned
// boxes, the neighbour lists of blob elements and the three images of an element transition.

#include <cstdint>
#include <functional>

#include "fulcrum/core/Rect.h"

class C3dTinyBlob;
class CImage;
class CSpoolSys;

// Boxes are six doubles: minimum corner (x, y, z), then maximum corner (x, y, z). They overlap
// only when they overlap strictly on all three axes: a shared face, edge or corner is not an
// overlap, and a box of zero extent on an axis overlaps nothing. A NaN coordinate never
// separates two boxes.
bool BoxesOverlap(const double (&a)[6], const double (&b)[6]);

// Appends other to blob's neighbour list when their boxes overlap and other is not listed yet;
// true when it was appended. Blob creators call it as (new, new), then (new, candidate) and
// (candidate, new), so every blob lists itself and overlapping blobs list each other.
bool AddOverlappingNeighbour(C3dTinyBlob* blob, C3dTinyBlob* other);

// The images an element transition blends between, with the area they cover.
struct STransitionRecord {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    bool prepared = false;
    CImage* first = nullptr;
    CImage* second = nullptr;
    CImage* third = nullptr;
    bool enabled = false;

    STransitionRecord() = default;
    STransitionRecord(const STransitionRecord&) = delete;
    STransitionRecord& operator=(const STransitionRecord&) = delete;
    ~STransitionRecord() { DestroyImages(); }
    void DestroyImages();
};

// Makes one 32-bit image of the given size, or null.
using TransitionImageMaker = std::function<CImage*(uint32_t width, uint32_t height)>;

// With the record enabled: the record takes the area, its old images are destroyed and three new
// 32-bit images of the area's size are made in the application's spool system. Either all three
// exist afterwards (prepared set, 0) or none (9). A disabled record is left alone (0).
int32_t PrepareTransitionImages(STransitionRecord& record, const CiRect& area);
// The same with images made in env, or by make.
int32_t PrepareTransitionImages(STransitionRecord& record, const CiRect& area, CSpoolSys* env);
int32_t PrepareTransitionImages(STransitionRecord& record, const CiRect& area, const TransitionImageMaker& make);
