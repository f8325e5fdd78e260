#pragma once
// SMeshPieceArray: the tessellated pieces of a boolean group's conversion to a mesh, one
// SMeshBuilder per piece, with the points and second values gathered out of the shared lists
// of the tessellation.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/scene/MeshBuilder.h"

struct SMeshPieceArray {
    std::unique_ptr<SMeshBuilder[]> pieces;
    uint32_t count = 0;
    std::unique_ptr<uint8_t[]> extra;  // a second block released with the pieces
    uint32_t extraCount = 0;

    void Release()
    {
        pieces.reset();
        count = 0;
        extra.reset();
        extraCount = 0;
    }
};

// Rebuilds the array from the tessellation pieces: each piece copied, its point list replaced
// by the shared points its point indexes name, and, when it has one second index per point,
// its second list by the shared values those name. 0; 9 when the records cannot be made; 2 when
// an index lies outside its shared list. On failure the array is left empty.
int32_t GatherMeshPieces(SMeshPieceArray& array, const std::vector<C3dVector>& points,
                         const std::vector<C3dVector>& values, const std::vector<SMeshBuilder>& pieces);
