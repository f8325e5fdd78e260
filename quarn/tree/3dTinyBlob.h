#pragma once
// C3dTinyBlob: one element of a blob object. Besides its own field data it keeps its bounding
// box (minimum corner x, y, z then maximum corner x, y, z) and the list of the blobs whose boxes
// overlap its own, itself included.

#include <cstdint>

#include "fulcrum/core/DynTable.h"

class C3dTinyBlob {
public:
    double box[6] = {0, 0, 0, 0, 0, 0};

    uint32_t NeighbourCount() const { return neighbours_.Used(); }
    C3dTinyBlob* Neighbour(uint32_t i) const { return *neighbours_[i]; }
    bool HasNeighbour(const C3dTinyBlob* other) const
    {
        for (uint32_t i = 0; i < neighbours_.Used(); ++i)
            if (*neighbours_[i] == other)
                return true;
        return false;
    }
    bool AppendNeighbour(C3dTinyBlob* other) { return neighbours_.Grow(other, 1); }

private:
    CDynTable<C3dTinyBlob*> neighbours_{CDynParms(0, 8)};
};
