// Near pairs: vertices of separate pieces within the pair distance are paired while the
// contractor starts; with every near pair wanted, close vertices of one piece pair too; a distance
// of 0 pairs only coincident vertices.

#include <gtest/gtest.h>

#include "plugins/terrainsaver/mesh/ContractionRecorder.h"
#include "plugins/terrainsaver/mesh/NearPairGrid.h"
#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

using namespace yqk;

namespace {

IMESH NearPairMesh_(const std::vector<std::array<float, 3>>& vertices, const std::vector<std::array<uint32_t, 3>>& faces)
{
    IMESH m;
    m.vertices = vertices;
    m.faces = faces;
    m.numVertices = uint32_t(vertices.size());
    m.numFaces = uint32_t(faces.size());
    return m;
}

size_t NearPairCount_(const VertexPairContractor& c)
{
    size_t ends = 0;
    for (const auto& v : c.Vertices())
        ends += v->pairs.size();
    return ends / 2;
}

bool NearPaired_(const VertexPairContractor& c, uint32_t a, uint32_t b)
{
    for (Pair* p : c.Vertices()[a]->pairs)
        if (p->Other(*c.Vertices()[a]).index == b)
            return true;
    return false;
}

MRMOptions NearPairOptions_(float distance, int32_t all)
{
    MRMOptions o;
    o.mask = MRMOptions::kPairDistance | MRMOptions::kAllNearPairs;
    o.pairDistance = distance;
    o.allNearPairs = all;
    return o;
}

} // namespace

TEST(NearPairGrid, SeparatePiecesPairAcrossTheGapAndOnePieceOnlyWhenAllAreWanted)
{
    // A quad of two triangles (its diagonal 0-3 is no edge) and a triangle 0.05 above it.
    const IMESH m = NearPairMesh_({{0, 0, 0}, {0.05f, 0, 0}, {0, 0.05f, 0}, {0.05f, 0.05f, 0},
                                   {0, 0, 0.05f}, {0.05f, 0, 0.05f}, {0, 0.05f, 0.05f}},
                                  {{0, 1, 2}, {1, 3, 2}, {4, 5, 6}});
    struct Case {
        const char* name;
        float distance;
        int32_t all;
        size_t pairs;
        bool diagonal;
    };
    // Edges: 5 in the quad and 3 in the triangle. Across the gap each of the quad's 4 vertices
    // meets the triangle's 3 within 0.1 except 3 with 4 (about 0.087, inside) - all 12.
    for (const Case& c : {Case{"no near pairs", -1.0f, 0, 8, false}, Case{"separate pieces", 0.1f, 0, 20, false},
                          Case{"every near pair", 0.1f, 1, 21, true}}) {
        QEVertexPairContractor contractor(m);
        const MRMOptions o = NearPairOptions_(c.distance, c.all);
        contractor.Init(&o);
        EXPECT_EQ(NearPairCount_(contractor), c.pairs) << c.name;
        EXPECT_EQ(NearPaired_(contractor, 0, 3), c.diagonal) << c.name;
        EXPECT_EQ(NearPaired_(contractor, 0, 4), c.distance > 0) << c.name;
        // The pairs without faces contract like the others, down to one vertex per piece left.
        contractor.Run();
        EXPECT_EQ(contractor.Contractions(), c.distance > 0 ? 6 : 5) << c.name;
    }
}

TEST(NearPairGrid, ADistanceOfZeroPairsOnlyCoincidentVertices)
{
    // Two triangles meeting at one point, kept apart as separate vertices 2 and 3.
    const IMESH m = NearPairMesh_({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}},
                                  {{0, 1, 2}, {3, 4, 5}});
    QEVertexPairContractor contractor(m);
    const MRMOptions o = NearPairOptions_(0.0f, 0);
    contractor.Init(&o);
    EXPECT_EQ(NearPairCount_(contractor), 7u);
    EXPECT_TRUE(NearPaired_(contractor, 2, 3));
    NearPairGrid grid(contractor, 0.0f, false);
    EXPECT_EQ(grid.PieceLabel(0), grid.PieceLabel(5)) << "the near pair joins the two pieces into one";
}
