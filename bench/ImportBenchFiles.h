/*
 * Builds the text of an OBJ or a DXF file in memory, both over the same sine-by-cosine heights.
 * The OBJ text shares its vertices through indices, while the DXF text repeats the coordinates in
 * each face. The argument differs in meaning: it counts vertices along an edge for OBJ and cells
 * for DXF, so 3 gives 8 triangles in the one and 18 in the other.
 */
#pragma once
// The generated files the import benchmarks read: OBJ and DXF grids of triangles.

#include <cmath>
#include <cstdio>
#include <string>

// A grid of side x side vertices with texture coordinates and normals, two triangles a cell, as a
// modeller exports it.
inline std::string ObjBenchFile(int side)
{
    std::string s = "# generated grid\nmtllib grid.mtl\no grid\n";
    // A rough size per vertex, only to spare regrowth; the string still grows when the text is
    // longer.
    s.reserve(size_t(side) * size_t(side) * 160);
    char line[256];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", x * 0.01, std::sin(x * 0.1) * std::cos(y * 0.1),
                          y * 0.01);
            s += line;
        }
    // Positions, texture coordinates and normals are listed in one row order, so a single number
    // serves for all three in a face.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof(line), "vt %.6f %.6f\n", double(x) / side, double(y) / side);
            s += line;
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof(line), "vn %.4f %.4f %.4f\n", 0.1 * std::cos(x * 0.1), 0.99, 0.1 * std::sin(y * 0.1));
            s += line;
        }
    s += "usemtl ground\ns 1\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            // OBJ counts from 1. With side 3, cell (1, 0) gives a = 2, b = 3, c = 5, d = 6: faces
            // 2 3 6 and 2 6 5.
            const unsigned a = unsigned(y * side + x + 1), b = a + 1, c = a + unsigned(side), d = c + 1;
            std::snprintf(line, sizeof(line), "f %u/%u/%u %u/%u/%u %u/%u/%u\nf %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, a, b, b,
                          b, d, d, d, a, a, a, d, d, d, c, c, c);
            s += line;
        }
    return s;
}

// A grid of side x side cells, two 3DFACE triangles each.
inline std::string DxfBenchFile(int side)
{
    std::string out = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
                      "  0\nSECTION\n  2\nENTITIES\n";
    char text[512];
    unsigned handle = 0x100;
    auto face = [&](double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2, double z2) {
        // A 3DFACE has four corners, so the third point is written twice to make a triangle. The
        // handle is hexadecimal and rises with each face (100, 101, ...), which keeps it unique.
        std::snprintf(text, sizeof(text),
                      "  0\n3DFACE\n  5\n%X\n  8\n0\n 10\n%.6f\n 20\n%.6f\n 30\n%.6f\n 11\n%.6f\n 21\n%.6f\n 31\n%.6f\n"
                      " 12\n%.6f\n 22\n%.6f\n 32\n%.6f\n 13\n%.6f\n 23\n%.6f\n 33\n%.6f\n",
                      handle++, x0, y0, z0, x1, y1, z1, x2, y2, z2, x2, y2, z2);
        out += text;
    };
    auto h = [](int x, int y) { return std::sin(x * 0.1) * std::cos(y * 0.1); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            face(x, y, h(x, y), x + 1, y, h(x + 1, y), x + 1, y + 1, h(x + 1, y + 1));
            face(x, y, h(x, y), x + 1, y + 1, h(x + 1, y + 1), x, y + 1, h(x, y + 1));
        }
    out += "  0\nENDSEC\n  0\nEOF\n";
    return out;
}
