#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace yqk;

std::string UMFCoordThrown(DuTrans* object)
{
    try {
        UMFOCoordPlug plug;
        plug.Setup(object, 0.1f);
    } catch (const ErrorX& e) {
        return e.What();
    }
    return "";
}

// With coord_bits 10 the longest axis is 1024 steps and gets 11 bits, a shorter one fewer, a flat
// one 1 bit; the corners quantize to 0 and 2^b - 1.
TEST(MeshUMFCoordPlug, TheGridGivesTheLongestAxisOneBitMoreThanCoordBits)
{
    DuTrans mesh;
    mesh.coords.Append({-1.0f, 3.0f, 5.0f});
    mesh.coords.Append({1.0f, 3.5f, 5.0f});
    mesh.coords.Append({0.0f, 3.25f, 5.0f});
    mesh.ComputeBounds(true);
    ASSERT_FLOAT_EQ(UMFCoordStep(mesh.BoundsMin(), mesh.BoundsMax(), 10), 2.0f / 1024);

    UMFOCoordPlug plug;
    plug.Setup(&mesh, UMFCoordStep(mesh.BoundsMin(), mesh.BoundsMax(), 10));
    const UMFQuantizer& q = plug.Quantizer();
    EXPECT_EQ(q.bits[0], 11);
    EXPECT_EQ(q.bits[1], 9);
    EXPECT_EQ(q.bits[2], 1);
    EXPECT_EQ(plug.Grid(0)[0], 0u);
    EXPECT_EQ(plug.Grid(1)[0], 2047u);
    EXPECT_EQ(plug.Grid(0)[1], 0u);
    EXPECT_EQ(plug.Grid(1)[1], 511u);
    EXPECT_EQ(plug.Grid(2)[0], 1024u);
    EXPECT_EQ(plug.Grid(2)[1], 256u);
    EXPECT_EQ(plug.Grid(1)[2], 0u) << "a flat axis is all 0";

    EXPECT_EQ(UMFCoordThrown(nullptr), "no obj");
    DuTrans empty;
    EXPECT_EQ(UMFCoordThrown(&empty), "no vlist");
}

// Both passes over renumbered vertices: the collect pass computes each vertex's values from its
// index in the object, the emit pass writes the box, the widths and the six tables, then codes the
// same values in the same order, which a reader gets back.
TEST(MeshUMFCoordPlug, TheEmitPassCodesWhatTheCollectPassComputedByObjectIndex)
{
    DuTrans mesh;
    mesh.coords.Append({0.0f, 0.0f, 0.0f});
    mesh.coords.Append({4.0f, 2.0f, 1.0f});
    mesh.coords.Append({1.0f, 1.0f, 0.5f});
    mesh.ComputeBounds(true);
    UMFOCoordPlug plug;
    plug.Setup(&mesh, UMFCoordStep(mesh.BoundsMin(), mesh.BoundsMax(), 2));

    // The writer numbers the object's vertices 2, 0, 1 as 0, 1, 2.
    DuVertex v[3] = {};
    for (int i = 0; i < 3; ++i)
        v[i].id = i;
    UMFTriang triang;
    for (int i : {2, 0, 1})
        triang.AssignVertexIndex(&v[i]);
    ASSERT_EQ(v[2].id, 0);

    MemBitStream s;
    s.Reset(BitStream::kWrite);
    const auto pass = [&](bool collect) {
        plug.SetCollectPass(collect);
        plug.Begin(s, triang, UMFHeader{});
        plug.WriteVertex(s, triang, nullptr, &v[0]);
        plug.WriteVertex(s, triang, nullptr, &v[1]);
        plug.WriteVertex(s, triang, &v[0], &v[2]);
    };
    pass(true);
    EXPECT_EQ(s.Position(), 0) << "the collect pass writes nothing";
    pass(false);

    const UMFQuantizer& q = plug.Quantizer();
    s.Reset(BitStream::kRead);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.ReadFloat(), q.min[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.ReadFloat(), q.max[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(int32_t(s.ReadBits(5)), q.bits[i]);
    IntervalSetCoder tables[6];
    for (IntervalSetCoder& t : tables)
        t.ReadHeader(s);
    for (int vertex : {0, 1})
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(uint32_t(tables[3 + i].DecodeValue(s)), plug.Grid(vertex)[i]) << vertex << " " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tables[i].DecodeValue(s), int32_t(plug.Grid(2)[i] - plug.Grid(0)[i])) << i;
    EXPECT_EQ(s.Position(), s.End());
    EXPECT_EQ(plug.Grid(1)[0], q.top[0]);
}

}  // namespace
