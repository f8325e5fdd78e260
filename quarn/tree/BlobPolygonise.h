#pragma once
// Metaballs made into triangles by marching cubes over a materializer's grid: every interior
// grid point is sampled (the outer layer stays outside, so the surface is closed within the
// box), and each cube cut by the level 0.5 gives triangles whose corners lie on the cut edges,
// with normals from the field's gradient (central differences, pointing away from the blobs).
//
// Two materializers supply the field: a connected group of metaballs, and the wood elements
// listed in the point's cell of a tree's element grid.

#include <cstdint>
#include <vector>

#include "quarn/material/Materializer.h"

class C3dBlob;
class C3dTreeData;

// The tables of the cube cases. The edge table gives the twelve-bit mask of the edges a case
// cuts; a triangle row lists up to five triangles as edge triples, ended by -1. Corners and edges
// are numbered as the polygoniser's cube (corner c is bit c of a case).
const uint16_t* MarchingCubesEdgeTable();
const int8_t (*MarchingCubesTriangleTable())[16];

// A grid point's fields in the cell record: the gradient (three floats), the value (a float)
// and the inside flag (value > 0.5).
struct SMaterializerSample {
    float gradient[3];
    float value;
    bool inside;
};
SMaterializerSample SampleOf(const SMaterializerCell& cell);
void SetSample(SMaterializerCell& cell, const SMaterializerSample& sample);

// The point on the edge from a to b where the field is 0.5 (positions and gradients taken
// linearly), with the mean of the two values.
SMaterializerCell InterpolateEdge(const SMaterializerCell& a, const SMaterializerCell& b);
// The values, inside flags and gradients of every interior grid point.
void SampleGrid(C3dMaterializer& m);
// The gradients of every interior grid point from its neighbours' values.
void SampleGradients(C3dMaterializer& m);
// Empties the output tables and fills the vertex and normal tables from the sampled grid:
// three vertices and three normals per triangle, none shared. Nothing without a grid.
void ExtractSurface(C3dMaterializer& m);
// SampleGrid, then ExtractSurface.
void Polygonise(C3dMaterializer& m);

// The summed field of a connected group of metaballs (the list is filled by the caller; the
// blobs are not owned).
class C3dBlobMaterializer : public C3dMaterializer {
public:
    C3dBlobMaterializer() = default;
    C3dBlobMaterializer(const C3dVector& minimum, const C3dVector& maximum, int32_t resolution)
        : C3dMaterializer(minimum, maximum, resolution)
    {
    }
    double FieldAt(const SMaterializerCell& cell) override;
    // Samples the field blob by blob (each over its own box only), then polygonises.
    int32_t Materialize() override;

    std::vector<C3dBlob*> blobs;

private:
    void SampleBlobFields();
};

// The summed field of the wood elements listed in the point's cell of a tree data's grid; the
// materializer's box stands for the grid's box. The tree data is not owned.
class C3dTinyBlobMaterializer : public C3dMaterializer {
public:
    C3dTinyBlobMaterializer() = default;
    C3dTinyBlobMaterializer(int32_t resolution, const C3dTreeData* data, const C3dVector& minimum,
                            const C3dVector& maximum)
        : C3dMaterializer(minimum, maximum, resolution), data_(data)
    {
    }
    double FieldAt(const SMaterializerCell& cell) override;
    int32_t Materialize() override;

    // Set when every element is known to be a wood element; else other elements are skipped.
    bool allWood = false;

private:
    const C3dTreeData* data_ = nullptr;
};
