// Drawings as drawing programs of the 2000 format write them: handles and owner handles on every
// record, subclass markers, reactor groups, tables the reader does not use, *Model_Space blocks,
// light-weight polylines, CLASSES and OBJECTS sections.

#include <gtest/gtest.h>

#include <string>

#include "plugins/dxfloader/tests/DxfFixtures.h"

namespace {

// The sections come in the order HEADER, CLASSES, TABLES, BLOCKS, ENTITIES, OBJECTS. Handles tie
// the records together: the *Model_Space record is 1F, and the top-level entities name 1F as their
// owner in group 330. The Roof face, the GABLE insert and the polyface mesh are expected to give
// one mesh each. The light-weight polyline and the MTEXT must add none, so the mesh count in the
// test breaks if either starts to draw.
std::string DxfRealFile2000()
{
    DxfText t;
    // With CR LF line ends, a carriage return left on a value would spoil names such as "Roof" and
    // "GABLE".
    t.eol = "\r\n";
    t.Begin("HEADER")(9, "$ACADVER")(1, "AC1015")(9, "$HANDSEED")(5, "FFFF")(9, "$EXTMIN").Point(10, 0, 0, 0);
    t(9, "$EXTMAX").Point(10, 10, 10, 0)(9, "$LTSCALE")(40, 1.0).End();
    t.Begin("CLASSES")(0, "CLASS")(1, "ACDBDICTIONARYWDFLT")(2, "AcDbDictionaryWithDefault")(3, "ObjectDBX Classes");
    t(90, "0")(280, "0")(281, "0").End();
    t.Begin("TABLES");
    t(0, "TABLE")(2, "VPORT")(5, "8")(330, "0")(100, "AcDbSymbolTable")(70, "1");
    t(0, "VPORT")(5, "29")(330, "8")(100, "AcDbSymbolTableRecord")(100, "AcDbViewportTableRecord")(2, "*Active");
    t(70, "0").Point(10, 0, 0, 0)(0, "ENDTAB");
    t(0, "TABLE")(2, "LTYPE")(5, "5")(330, "0")(100, "AcDbSymbolTable")(70, "1");
    t(0, "LTYPE")(5, "14")(330, "5")(100, "AcDbSymbolTableRecord")(100, "AcDbLinetypeTableRecord")(2, "Continuous");
    t(70, "0")(3, "Solid line")(72, "65")(73, "0")(40, 0.0)(0, "ENDTAB");
    t(0, "TABLE")(2, "LAYER")(5, "2")(330, "0")(100, "AcDbSymbolTable")(70, "2");
    t(0, "LAYER")(5, "10")(330, "2")(100, "AcDbSymbolTableRecord")(100, "AcDbLayerTableRecord")(2, "0")(70, "0");
    t(62, "7")(6, "Continuous")(370, "-3")(390, "F");
    // Roof has colour number 1, red. The roof face takes it by layer, the gable through its
    // INSERT.
    t(0, "LAYER")(5, "40")(330, "2")(100, "AcDbSymbolTableRecord")(100, "AcDbLayerTableRecord")(2, "Roof")(70, "0");
    t(62, "1")(6, "Continuous")(370, "-3")(390, "F")(0, "ENDTAB");
    t(0, "TABLE")(2, "STYLE")(5, "3")(330, "0")(100, "AcDbSymbolTable")(70, "1");
    t(0, "STYLE")(5, "11")(330, "3")(100, "AcDbSymbolTableRecord")(100, "AcDbTextStyleTableRecord")(2, "Standard");
    t(70, "0")(40, 0.0)(41, 1.0)(50, 0.0)(71, "0")(42, 2.5)(3, "txt")(4, "")(0, "ENDTAB");
    t(0, "TABLE")(2, "BLOCK_RECORD")(5, "1")(330, "0")(100, "AcDbSymbolTable")(70, "1");
    t(0, "BLOCK_RECORD")(5, "1F")(330, "1")(100, "AcDbSymbolTableRecord")(100, "AcDbBlockTableRecord");
    t(2, "*Model_Space")(0, "ENDTAB").End();
    t.Begin("BLOCKS");
    t(0, "BLOCK")(5, "20")(330, "1F")(100, "AcDbEntity")(8, "0")(100, "AcDbBlockBegin")(2, "*Model_Space")(70, "0");
    t.Point(10, 0, 0, 0)(3, "*Model_Space")(1, "");
    t(0, "ENDBLK")(5, "21")(330, "1F")(100, "AcDbEntity")(8, "0")(100, "AcDbBlockEnd");
    t(0, "BLOCK")(5, "50")(330, "4F")(100, "AcDbEntity")(8, "Roof")(100, "AcDbBlockBegin")(2, "GABLE")(70, "0");
    t.Point(10, 1, 0, 0)(3, "GABLE")(1, "");
    // Colour 0 means by block, so the face takes the colour of the INSERT and not the white of its
    // own layer "0".
    t(0, "3DFACE")(5, "51")(330, "4F")(100, "AcDbEntity")(8, "0")(62, "0")(100, "AcDbFace");
    // The third and fourth corners coincide, which is how a 3DFACE holds a triangle. It gives one
    // triangle, where the four distinct corners of the roof face give two.
    t.Point(10, 1, 0, 0).Point(11, 3, 0, 0).Point(12, 2, 0, 1).Point(13, 2, 0, 1);
    t(0, "ENDBLK")(5, "52")(330, "4F")(100, "AcDbEntity")(8, "Roof")(100, "AcDbBlockEnd").End();
    t.Begin("ENTITIES");
    t(0, "3DFACE")(5, "60")(330, "1F")(100, "AcDbEntity")(8, "Roof")(100, "AcDbFace");
    t.Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 1, 1, 0).Point(13, 0, 1, 0);
    // Closed, with three vertices as repeated 10/20 pairs and no 30. It has neither thickness nor
    // width, hence no surface to import.
    t(0, "LWPOLYLINE")(5, "61")(330, "1F")(100, "AcDbEntity")(8, "0")(100, "AcDbPolyline")(90, "3")(70, "1");
    t(43, 0.0)(10, 0.0)(20, 0.0)(10, 5.0)(20, 0.0)(10, 5.0)(20, 5.0);
    // The 330 between the 102 braces is a reactor's handle, not a second owner. The layer and
    // block name follow the group and must still be read.
    t(0, "INSERT")(5, "62")(330, "1F")(102, "{ACAD_REACTORS")(330, "70")(102, "}")(100, "AcDbEntity")(8, "Roof");
    t(100, "AcDbBlockReference")(2, "GABLE").Point(10, 10, 0, 0)(41, 1.0)(42, 1.0)(43, 1.0);
    t(0, "POLYLINE")(5, "63")(330, "1F")(100, "AcDbEntity")(8, "0")(100, "AcDbPolyFaceMesh")(66, "1");
    t.Point(10, 0, 0, 0)(70, "64")(71, "3")(72, "1");
    // Flag 192 is 128 + 64, a polyface vertex that holds a position. The height z = 5 lets the
    // test recognise this mesh.
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}})
        t(0, "VERTEX")(5, "64")(330, "63")(100, "AcDbEntity")(8, "0")(100, "AcDbVertex")(100, "AcDbPolyFaceMeshVertex")
            .Point(10, x, y, 5)(70, "192");
    // Flag 128 without 64 marks a face record: its point is a dummy, and 71 to 73 are vertex
    // numbers counted from 1. Without a 74 the face is a triangle.
    t(0, "VERTEX")(5, "67")(330, "63")(100, "AcDbEntity")(8, "0")(100, "AcDbFaceRecord").Point(10, 0, 0, 0);
    t(70, "128")(71, "1")(72, "2")(73, "3");
    t(0, "SEQEND")(5, "68")(330, "63")(100, "AcDbEntity")(8, "0");
    t(0, "MTEXT")(5, "69")(330, "1F")(100, "AcDbEntity")(8, "0")(100, "AcDbMText").Point(10, 0, 0, 0)(1, "note");
    t.End();
    t.Begin("OBJECTS")(0, "DICTIONARY")(5, "C")(330, "0")(100, "AcDbDictionary")(3, "ACAD_GROUP")(350, "D").End();
    t.Eof();
    return t.text;
}

// Meshes are checked by index, so the order in which they reach the host is part of what is
// tested.
TEST(DxfRealFile, A2000DrawingImportsItsFacesBlocksAndMeshes)
{
    DxfTempFolder folder;
    SRecordingHost host;
    ASSERT_EQ(DxfImportText(host, folder, DxfRealFile2000()), 0);
    // The roof face (two triangles, red), the gable inserted from its block (one triangle; by block
    // on layer "0" of a block on layer "Roof": red as well), and the polyface (white on "0").
    ASSERT_EQ(host.meshes.size(), 3u);
    EXPECT_EQ(host.meshes[0].name, "Roof_0");
    EXPECT_EQ(host.Value(0, 4), 0xFF0000);
    EXPECT_EQ(host.meshes[0].triangles.size(), 2u);
    // The name follows the face's own layer "0", although the colour comes from Roof.
    EXPECT_EQ(host.meshes[1].name, "0_0");
    EXPECT_EQ(host.Value(1, 4), 0xFF0000);
    ASSERT_EQ(host.meshes[1].triangles.size(), 1u);
    // The gable's base point (1, 0, 0) lands on the insertion point (10, 0, 0).
    EXPECT_EQ(host.meshes[1].triangles[0].corners[0], 10.0f);
    EXPECT_EQ(host.meshes[2].triangles.size(), 1u);
    EXPECT_EQ(host.Value(2, 4), 0xFFFFFF);
    EXPECT_EQ(host.meshes[2].triangles[0].corners[1], 5.0f); // drawing z is the host's second axis
    EXPECT_EQ(host.calls.back(), "end DXF Group 1");
}

} // namespace
