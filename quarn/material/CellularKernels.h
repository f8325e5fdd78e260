#pragma once
// Cellular noise: feature points scattered one to three per unit cell of a 1024-periodic
// lattice, and the k-nearest searches over them. Distances stay squared.
//
// The tables are built once per process (BuildCellularTables, seed 1) and read-only after.
// Records 1024..2047 repeat 0..1023 and the searches use records 0..255 only (the low 8 bits
// of a CellHash entry).

#include <cstdint>

struct SCellRecord {
    uint8_t count;    // feature points in the cell, 1..3
    float points[9];  // 3D: point j at 3j..3j+2; 2D: point j at 2j, 2j+1; unused floats 0
};

inline constexpr uint32_t kCellTableSize = 2048;

extern int32_t CellHash[kCellTableSize];
extern SCellRecord CellPoints1[kCellTableSize];
extern SCellRecord CellPoints2[kCellTableSize];
extern SCellRecord CellPoints3[kCellTableSize];

// Fills the tables from a generator seeded with 1; also restarts the C library generator at 1.
void BuildCellularTables();

// The k (1..4) nearest feature points of CellPoints3, nearest first: squared distances, ids
// ((record + point) mod 256) and offsets from the point to the feature.
void CellularSearch3D(const float* point, uint8_t k, float* distances, uint8_t* ids, float* dx,
                      float* dy, float* dz);
void CellularSearch2D(const float* point, uint8_t k, float* distances, uint8_t* ids, float* dx,
                      float* dy);
// The same searches giving the squared distances only.
void CellularDistances3D(const float* point, uint8_t k, float* distances);
void CellularDistances2D(const float* point, uint8_t k, float* distances);
// The two smallest squared distances to the single points of CellPoints1, smaller first.
void CellularPairSearch2D(const float* point, float* distances);
