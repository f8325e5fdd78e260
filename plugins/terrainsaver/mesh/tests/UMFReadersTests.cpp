/*
 * Writes mesh data to bit streams with the writer plugs, reads it back with the readers that the
 * matching factories make, and compares what arrives with what was sent. Begin comes first on a
 * reader, then ReadVertex or ReadFace in the order in which the writer was called, since the bits
 * are taken in sequence. A full read must stop exactly at the end of its stream, while shortened
 * streams and damaged blocks must end in an ErrorX. Where a reader fills the same object that was
 * written, the old values are saved and overwritten first, so that leftovers cannot pass for data
 * that was read.
 */
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"
#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"
#include "plugins/terrainsaver/mesh/UMFCreasePlugs.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFObjectPlugs.h"
#include "plugins/terrainsaver/mesh/UMFReaders.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"
#include "plugins/terrainsaver/mesh/tests/MultiResGrid.h"
#include "plugins/terrainsaver/mesh/tests/UMFPlugPasses.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace yqk;

class UMFReadersTest : public MeshLogTest {};

// The readers a factory makes for an object, by directory name; they go with the map.
struct UMFReadersOf {
    std::vector<std::pair<std::string, UMFIPlug*>> list;
    // The factory is a temporary that is needed only during this call. It fills the list with raw
    // pointers, which this struct then owns and deletes; a copy of the struct would delete them a
    // second time, so it must not be copied.
    explicit UMFReadersOf(UMFPlugFactory&& factory, DuTrans* object) { factory.CreateReaders(list, object); }
    ~UMFReadersOf()
    {
        for (auto& r : list)
            delete r.second;
    }
    UMFIPlug& operator[](const std::string& name)
    {
        for (auto& r : list)
            if (r.first == name)
                return *r.second;
        // This is not an ErrorX, so the handlers below do not catch it: a misspelt name fails the
        // test and is not counted as a refused read.
        throw std::runtime_error("no reader " + name);
    }
};

// Every vertex in list order, the first without parent and each later one under the one before.
void UMFReadersVisit(DuTriang& t, const std::function<void(DuVertex* parent, DuVertex* v)>& visit)
{
    // Writing and reading both walk through here, which gives each vertex the same parent on both
    // sides.
    DuVertex* parent = nullptr;
    for (DuVertex* v = t.Vertices(); v; v = v->next) {
        visit(parent, v);
        parent = v;
    }
}

// Reads every cut of a plug's bits (every third length short of the whole): each must end in the
// reader's or the stream's error, never in a read past the end.
void UMFReadersCutEverywhere(const MemBitStream& full, const std::function<void(BitStream&)>& read)
{
    // Lengths are in bits and start at 0, so the empty stream must fail too; for 10 bits the cuts
    // would be 0, 3, 6 and 9. This works only for readers that use the whole stream up to its last
    // bit, because a cut within unread bits would go unnoticed. Exceptions other than ErrorX leave
    // the loop and fail the test.
    for (int32_t cut = 0; cut < full.End(); cut += 3) {
        MemBitStream part;
        part.Reset(BitStream::kWrite);
        part.Put(full.Data(), 0, cut);
        part.Reset(BitStream::kRead);
        bool failed = false;
        try {
            read(part);
        } catch (const ErrorX&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << "cut at " << cut << " of " << full.End();
    }
}

// Three plugs write one mesh into three streams. Positions and texture coordinates are read into a
// separate object, face colours into the original one, whose face records hold them.
TEST_F(UMFReadersTest, PositionsTextureCoordinatesAndFaceColoursReadBackAsWritten)
{
    auto object = MultiResGrid_(4, MultiResTexturing_::Colours);
    auto* texture = new TxtInfo("ground");
    texture->SetPicture(new Picture(128, 128, 0, 3), true);
    // The stream carries this id for the texture. The object that is read into has no texture of
    // its own, so the 6 expected below can come only from the bits.
    texture->writeId = 6;
    object->SetTxtInfo(texture);
    // One texture coordinate for each position, as both are looked up by the same vertex number
    // below. Index 5, for example, gets u 0.25 and v 0.1.
    for (int32_t i = 0; i < object->coords.count; ++i)
        object->txtCoords.Append({0.25f * float(i % 4), 0.1f * float(i / 4)});
    DuTriang& t = *object->Triang();
    UMFTriang triang;
    triang.Attach(&t, false);
    HistWriteSettings settings;

    UMFOCoordPlug coords;
    // The step worked out from the bounds and coord_bits sets how coarse the stored positions are;
    // the tolerances below follow from it.
    coords.Setup(object.get(), UMFCoordStep(object->BoundsMin(), object->BoundsMax(), settings.coord_bits));
    UMFOTxtPlug txt;
    txt.Setup(object.get(), settings.tex_bits);
    UMFOFaceColorPlug faces;
    faces.SetObject(object.get());
    MemBitStream out[3];
    // The lambda runs twice, once for the collect pass and once for the emit pass, so it has to
    // make the same calls in the same order each time.
    UMFPlugTwoPasses(coords, triang, out[0], [&](BitStream& s) {
        UMFReadersVisit(t, [&](DuVertex* p, DuVertex* v) { coords.WriteVertex(s, triang, p, v); });
    });
    UMFPlugTwoPasses(txt, triang, out[1], [&](BitStream& s) {
        UMFReadersVisit(t, [&](DuVertex* p, DuVertex* v) { txt.WriteVertex(s, triang, p, v); });
    });
    UMFPlugTwoPasses(faces, triang, out[2], [&](BitStream& s) {
        for (DuFace* f = t.Faces(); f; f = f->next)
            faces.WriteFace(s, triang, f);
    });

    const std::vector<Float3> positions(object->coords.begin(), object->coords.end());
    std::vector<uint32_t> colours;
    for (DuFace* f = t.Faces(); f; f = f->next) {
        // The reader writes to these same face records. Each colour is saved and then zeroed, so
        // that a match afterwards shows that the value came from the stream.
        colours.push_back(*RecordArea<uint32_t>(f, object->faceColorOffset));
        *RecordArea<uint32_t>(f, object->faceColorOffset) = 0;
    }
    DuTrans read;
    read.faceColorOffset = object->faceColorOffset;
    UMFHeader header;
    UMFReadersOf coordReaders(UMFCoordFactory(), &read), txtReaders(UMFTxtFactory(), &read);
    UMFReadersOf faceReaders(UMFFaceColorFactory(), object.get());
    EXPECT_STREQ(coordReaders["c"].Description(), "Coordinate Plugin");
    EXPECT_STREQ(faceReaders["fc"].Description(), "Face Color Plugin");
    // Begin takes the header part of each stream and must come before the first vertex or face.
    // The texture id is known from then on.
    coordReaders["c"].Begin(out[0], triang, header);
    txtReaders["t"].Begin(out[1], triang, header);
    EXPECT_EQ(static_cast<UMFITxtPlug&>(txtReaders["t"]).TextureWriteId(), 6);
    // Each reader has a stream of its own, so the two can take turns without disturbing each
    // other.
    UMFReadersVisit(t, [&](DuVertex* p, DuVertex* v) {
        coordReaders["c"].ReadVertex(out[0], triang, p, v);
        txtReaders["t"].ReadVertex(out[1], triang, p, v);
    });
    faceReaders["fc"].Begin(out[2], triang, header);
    for (DuFace* f = t.Faces(); f; f = f->next)
        faceReaders["fc"].ReadFace(out[2], triang, f);
    for (MemBitStream& s : out)
        EXPECT_EQ(s.Position(), s.End()) << "each reader takes exactly its plug's bits";

    // Rounding to the nearest step is off by at most half a step, and inverse holds the step size
    // of each axis. The extra 1e-5 leaves room for float error.
    const UMFQuantizer& q = coords.Quantizer();
    for (size_t i = 0; i + 1 < positions.size(); ++i) {  // the grid's last vertex is unused
        const auto at = int32_t(i);
        EXPECT_NEAR(read.coords[at].x, positions[i].x, q.inverse[0] / 2 + 1e-5f) << i;
        EXPECT_NEAR(read.coords[at].y, positions[i].y, q.inverse[1] / 2 + 1e-5f) << i;
        EXPECT_NEAR(read.coords[at].z, positions[i].z, q.inverse[2] / 2 + 1e-5f) << i;
        EXPECT_NEAR(read.txtCoords[at].u, object->txtCoords[at].u, 1e-3f) << i;
        EXPECT_NEAR(read.txtCoords[at].v, object->txtCoords[at].v, 1e-3f) << i;
    }
    size_t k = 0;
    // Only the low 24 bits of a colour are compared, as the top byte does not come back. This
    // check has to stand before the cut reads of the colour stream, which write to the same face
    // records again.
    for (DuFace* f = t.Faces(); f; f = f->next)
        EXPECT_EQ(*RecordArea<uint32_t>(f, object->faceColorOffset), colours[k++] & 0xFFFFFF);

    UMFReadersCutEverywhere(out[1], [&](BitStream& part) {
        DuTrans into;
        UMFReadersOf cut(UMFTxtFactory(), &into);
        cut["t"].Begin(part, triang, header);
        UMFReadersVisit(t, [&](DuVertex* p, DuVertex* v) { cut["t"].ReadVertex(part, triang, p, v); });
    });
    UMFReadersCutEverywhere(out[2], [&](BitStream& part) {
        UMFReadersOf cut(UMFFaceColorFactory(), object.get());
        cut["fc"].Begin(part, triang, header);
        for (DuFace* f = t.Faces(); f; f = f->next)
            cut["fc"].ReadFace(part, triang, f);
    });
}

// Only header blocks are involved here: their content is written and read within Begin, so no
// vertex or face is visited.
TEST_F(UMFReadersTest, ObjectHeadersAndQualityCurvesReadBackAndSkipWhatTheyDoNotKnow)
{
    auto object = MultiResGrid_(3, MultiResTexturing_::None);
    ConvertToUMF(object.get());
    // The history is tied to the triangulation passed in, and the code below fetches it again
    // through History() to give it the quality curve.
    new UMFHistory(object->Triang(), true, true);
    MaterialParams material;
    // The mask tells which fields the record holds: here colours 0 and 1 and the exponent, which
    // at 90 fits its 7 bits.
    material.mask = 0x3 | MaterialParams::kExponentPresent;
    material.colors[0] = 0x123456;
    material.colors[1] = 0xABCDEF;
    material.exponent = 90;
    object->SetMaterial(new MaterialParams(material));
    XForm xf;
    xf.scale = 3.0f;
    xf.qz = 0.5f;
    xf.ty = -2.0f;
    object->SetXForm(xf);
    object->SetProperty("author", "quarn");
    object->SetProperty("kind", "terrain");
    object->SetFlags(object->Flags() | 0x20000);
    auto* curve = new QualityCurve;
    curve->errors.Append(3.0f);
    curve->levels.Append(12);
    curve->params[0] = 5;
    curve->params[1] = 7;
    static_cast<UMFHistory*>(object->Triang()->History())->SetQualityCurve(curve, false);

    HistWriteSettings settings;
    UMFPlugList plugs;
    // Both factories append to one list, so the curve's plug ends up behind the object's own
    // plugs.
    UMFPerObjectFactory().CreateWriters(plugs, settings, object.get());
    UMFQualCurveFactory().CreateWriters(plugs, settings, object.get());
    UMFTriang triang;
    triang.Attach(object->Triang(), false);
    MemBitStream out;
    out.Reset(BitStream::kWrite);
    UMFHeader header;
    // The list goes straight to the emit pass, as these blocks need nothing gathered from earlier
    // calls.
    plugs.SetCollectPass(false);
    plugs.Begin(out, triang, header);
    out.Reset(BitStream::kRead);

    auto other = MultiResGrid_(3, MultiResTexturing_::None);
    ConvertToUMF(other.get());
    auto* otherHistory = new UMFHistory(other->Triang(), true, true);
    // These readers belong to a second object that has none of the values set above, so whatever
    // it holds afterwards was read from the stream.
    UMFReadersOf perObject(UMFPerObjectFactory(), other.get()), curves(UMFQualCurveFactory(), other.get());
    std::vector<std::string> names;
    // The blocks lie back to back in one stream, so the readers must run in the order of the
    // writers. One that took too many or too few bits would leave the next at the wrong place.
    for (size_t i = 0; i < plugs.Size(); ++i) {
        names.push_back(plugs[i].name);
        UMFIPlug& reader = plugs[i].name == "qc2" ? curves["qc2"] : perObject[plugs[i].name];
        try {
            reader.Begin(out, triang, header);
        } catch (const ErrorX& error) {
            FAIL() << plugs[i].name << ": " << error.What();
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ds", "m", "xf", "vp", "qc2"}));
    EXPECT_EQ(out.Position(), out.End());
    ASSERT_NE(other->Material(), nullptr);
    EXPECT_EQ(other->Material()->colors[0], 0x123456u);
    EXPECT_EQ(other->Material()->colors[1], 0xABCDEFu);
    EXPECT_EQ(other->Material()->exponent, 90);
    EXPECT_EQ(other->GetXForm().scale, 3.0f);
    EXPECT_EQ(other->GetXForm().qz, 0.5f);
    EXPECT_EQ(other->GetXForm().ty, -2.0f);
    ASSERT_NE(other->Properties(), nullptr);
    EXPECT_EQ(other->Properties()->Count(), 2);
    EXPECT_NE(other->Flags() & 0x20000, 0u);
    ASSERT_NE(otherHistory->GetQualityCurve(), nullptr);
    EXPECT_EQ(otherHistory->GetQualityCurve()->errors[0], 3.0f);
    EXPECT_EQ(otherHistory->GetQualityCurve()->levels[0], 12);
    EXPECT_EQ(otherHistory->GetQualityCurve()->params[1], 7);

    // The older curve block: no integers; the first values squared, both integers 96. A block
    // longer than its body is skipped to its end.
    MemBitStream body, old;
    // The body holds a count of 1, one error of 1.5, one level of 4, and then 17 bits for which
    // the reader has no field.
    body.Reset(BitStream::kWrite);
    body.WriteInt(1);
    body.WriteFloat(1.5f);
    body.Write32(4);
    body.WriteBits(0x1ABCD, 17);
    old.Reset(BitStream::kWrite);
    // The length counts the 17 extra bits too, which lets the reader find the end of the block.
    // The 321 behind it is a marker that reads back correctly only from that exact place.
    old.WriteInt(body.Position());
    old.Put(body.Data(), 0, body.Position());
    old.WriteInt(321);
    old.Reset(BitStream::kRead);
    curves["qc"].Begin(old, triang, header);
    EXPECT_EQ(old.ReadInt(), 321) << "what the reader does not know is skipped";
    // 1.5 squared is 2.25, which takes the place of the 3.0 that came from the "qc2" block. The 96
    // stands in because this block has no integers to read.
    EXPECT_EQ(otherHistory->GetQualityCurve()->errors[0], 2.25f);
    EXPECT_EQ(otherHistory->GetQualityCurve()->params[0], 96);
}

TEST_F(UMFReadersTest, DamagedBlocksAnswerTheReadersErrorsAndNeverReadPastTheStream)
{
    auto object = MultiResGrid_(3, MultiResTexturing_::None);
    UMFTriang triang;
    UMFHeader header;
    struct Case {
        const char* name;
        std::function<void(BitStream&)> write;
        const char* reader;
        const char* error;
    };
    // The first block claims 5000 bits with nothing behind them. The second has all 256 bits of
    // its floats in the stream but gives its length as 8, so it is not enough for a body to end
    // within the stream: it must also end within its block. The third gives a count of 2^30 pairs,
    // far more than a block of 40 bits can hold.
    const Case cases[] = {
        {"a block longer than the stream", [](BitStream& s) { s.WriteInt(5000); }, "xf", "bad bitstream length"},
        {"a body longer than its block", [](BitStream& s) { s.WriteInt(8); for (int i = 0; i < 8; ++i) s.WriteFloat(1.0f); },
         "xf", "bad bitstream length"},
        {"an absurd property count", [](BitStream& s) { s.WriteInt(40); s.WriteInt(1 << 30); s.WriteBits(0, 8); }, "vp",
         "bad bitstream length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        c.write(s);
        s.Reset(BitStream::kRead);
        // Each case gets new readers, so no state from a refused block reaches the next one. The
        // triang stays unattached, as these blocks need no mesh.
        UMFReadersOf readers(UMFPerObjectFactory(), object.get());
        try {
            readers[c.reader].Begin(s, triang, header);
            ADD_FAILURE() << "a damaged block must be refused";
        } catch (const ErrorX& error) {
            EXPECT_STREQ(error.What(), c.error);
        }
    }

    // A coordinate plug's bits cut at every length: an error, never a read past the end.
    auto grid = MultiResGrid_(3, MultiResTexturing_::None);
    DuTriang& t = *grid->Triang();
    UMFTriang bound;
    bound.Attach(&t, false);
    UMFOCoordPlug coords;
    // The step is given directly here. The values read are not compared; only the refusal of each
    // short stream counts.
    coords.Setup(grid.get(), 0.01f);
    MemBitStream full;
    UMFPlugTwoPasses(coords, bound, full, [&](BitStream& s) {
        UMFReadersVisit(t, [&](DuVertex* p, DuVertex* v) { coords.WriteVertex(s, bound, p, v); });
    });
    UMFReadersCutEverywhere(full, [&](BitStream& part) {
        // A new target for each cut, so that coordinates from an earlier, longer or shorter read
        // play no part.
        DuTrans into;
        UMFReadersOf readers(UMFCoordFactory(), &into);
        readers["c"].Begin(part, bound, header);
        UMFReadersVisit(t, [&](DuVertex* p, DuVertex* v) { readers["c"].ReadVertex(part, bound, p, v); });
    });
}

// Both halves read back into the object that was written, so the values to compare with are copied
// out beforehand.
TEST_F(UMFReadersTest, CornerTexturesAndExplicitNormalsReadBackIntoTheObjectsFaces)
{
    // Crease textures: rows, each face's row, and its corners' coordinates.
    auto object = MultiResGrid_(3, MultiResTexturing_::CreaseMaterial);
    DuCreaseMat& mat = *object->CreaseMat();
    // Setting the count to 0 drops the grid's own coordinates and leaves exactly four, the corners
    // of the unit square.
    mat.coords.count = 0;
    for (const Float2 t : {Float2{0, 0}, Float2{1, 0}, Float2{0, 1}, Float2{1, 1}})
        mat.coords.Append(t);
    mat.slots[0].texture->SetPicture(new Picture(64, 64, 0, 3), true);
    mat.slots[0].texture->writeId = 3;
    std::vector<DuFace*> faces;
    for (DuFace* f = object->Triang()->Faces(); f; f = f->next)
        faces.push_back(f);
    // The corners run through the four coordinates in turn: face 0 gets 0, 1, 2, face 1 gets 3, 0,
    // 1 and face 2 gets 2, 3, 0. The remainder keeps each index below 4.
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            mat.CoordIndices(faces[i])[k] = int32_t((i * 3 + size_t(k)) % 4);
    UMFTriang triang;
    triang.Attach(object->Triang(), false);
    UMFOCreaseTxtPlug writer;
    writer.Setup(object.get(), 8);
    MemBitStream out;
    UMFPlugTwoPasses(writer, triang, out, [&](BitStream& s) {
        for (DuFace* f : faces)
            writer.WriteFace(s, triang, f);
    });
    std::vector<std::array<float, 7>> expected;
    for (DuFace* f : faces) {
        // Element 0 is the face's row, followed by u and v for each corner, so corner 2 fills
        // elements 5 and 6. Coordinates are taken only for row 0; for a face on another row the
        // six values stay 0.
        std::array<float, 7> e{float(*mat.SlotIndex(f))};
        for (int k = 0; k < 3 && *mat.SlotIndex(f) == 0; ++k) {
            e[size_t(1 + 2 * k)] = mat.coords[mat.CoordIndices(f)[k]].u;
            e[size_t(2 + 2 * k)] = mat.coords[mat.CoordIndices(f)[k]].v;
        }
        // Once saved, the face's row is set to -1, so that the right row has to come from the
        // stream.
        expected.push_back(e);
        *mat.SlotIndex(f) = -1;
    }
    UMFReadersOf readers(UMFCreaseTxtFactory(), object.get());
    EXPECT_STREQ(readers["T"].Description(), "Multiple Material Plugin");
    UMFHeader header;
    readers["T"].Begin(out, triang, header);
    for (DuFace* f : faces)
        readers["T"].ReadFace(out, triang, f);
    EXPECT_EQ(out.Position(), out.End());
    // One id for each row: the writeId 3 given to row 0 above, and -1 for the second row.
    EXPECT_EQ(static_cast<UMFICreaseTxtPlug&>(readers["T"]).TextureIds(), (std::vector<int32_t>{3, -1}));
    // The list held four entries before the read as well, so a count of 4 also shows that the
    // reader did not add its coordinates behind the old ones.
    EXPECT_EQ(mat.coords.count, 4) << "each coordinate comes once per row";
    UMFReadersCutEverywhere(out, [&](BitStream& part) {
        UMFReadersOf cut(UMFCreaseTxtFactory(), object.get());
        cut["T"].Begin(part, triang, header);
        for (DuFace* f : faces)
            cut["T"].ReadFace(part, triang, f);
    });
    // The cut reads went into this same object. The comparison therefore also checks that reads
    // broken off partway leave the rows and coordinates of all faces as expected.
    for (size_t i = 0; i < faces.size(); ++i) {
        std::array<float, 7> got{float(*mat.SlotIndex(faces[i]))};
        for (int k = 0; k < 3 && *mat.SlotIndex(faces[i]) == 0; ++k) {
            got[size_t(1 + 2 * k)] = mat.coords[mat.CoordIndices(faces[i])[k]].u;
            got[size_t(2 + 2 * k)] = mat.coords[mat.CoordIndices(faces[i])[k]].v;
        }
        EXPECT_EQ(got, expected[i]) << "face " << i;
    }

    // Explicit normals of a terrain's finest level, corner by corner.
    auto source = MultiResGrid_(6, MultiResTexturing_::None);
    // The caller owns the mesh that is returned, hence the unique_ptr.
    std::unique_ptr<DuTrans> built(BuildMultiResMesh(*source, [](int32_t) {}, 0));
    DuCreaseNorm* normals = built->CreaseNorms();
    ASSERT_NE(normals, nullptr);
    // With this flag off the plug writes the normals themselves; the check of Mode() below
    // confirms that the stream says so.
    normals->SetCreaseAngleFlag(false);
    UMFTriang bound;
    bound.Attach(built->Triang(), false);
    UMFOCreaseNormPlug plug;
    plug.SetObject(built.get());
    MemBitStream normalBits;
    UMFPlugTwoPasses(plug, bound, normalBits, [&](BitStream& s) {
        for (DuFace* f = built->Triang()->Faces(); f; f = f->next)
            plug.WriteFace(s, bound, f);
    });
    // The normals are saved in face order, three corners to a face, so corner 1 of the third face
    // is entry 7. Setting the indices to -1 and the count to 0 then leaves nothing that the reader
    // could match without reading.
    std::vector<std::array<float, 3>> before;
    for (DuFace* f = built->Triang()->Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k) {
            const Float3& n = normals->normals[normals->NormalIndices(f)[k]];
            before.push_back({n.x, n.y, n.z});
            normals->NormalIndices(f)[k] = -1;
        }
    normals->normals.count = 0;
    UMFReadersOf normalReaders(UMFCreaseNormFactory(), built.get());
    normalReaders["aN"].Begin(normalBits, bound, header);
    EXPECT_EQ(static_cast<UMFICreaseNormPlug&>(normalReaders["aN"]).Mode(), UMFOCreaseNormPlug::kModeExplicit);
    for (DuFace* f = built->Triang()->Faces(); f; f = f->next)
        normalReaders["aN"].ReadFace(normalBits, bound, f);
    EXPECT_EQ(normalBits.Position(), normalBits.End());
    UMFReadersCutEverywhere(normalBits, [&](BitStream& part) {
        UMFReadersOf cut(UMFCreaseNormFactory(), built.get());
        cut["aN"].Begin(part, bound, header);
        for (DuFace* f = built->Triang()->Faces(); f; f = f->next)
            cut["aN"].ReadFace(part, bound, f);
    });
    // k walks through the saved normals in the order in which they were stored. The comparison is
    // exact, with no tolerance as for positions, and it comes after the cut reads, which filled
    // the same lists again.
    size_t k = 0;
    for (DuFace* f = built->Triang()->Faces(); f; f = f->next)
        for (int c = 0; c < 3; ++c, ++k) {
            const Float3& n = normals->normals[normals->NormalIndices(f)[c]];
            EXPECT_EQ((std::array<float, 3>{n.x, n.y, n.z}), before[k]);
        }

    // A mode a reader does not know.
    MemBitStream unknown;
    // The mode takes the first four bits, and 15 is the highest value they can hold. With nothing
    // behind it, the reader must refuse the mode before it reads on, or the error would be a
    // different one. The reader is the one already used above, so Begin has to work on it a second
    // time.
    unknown.Reset(BitStream::kWrite);
    unknown.WriteBits(15, 4);
    unknown.Reset(BitStream::kRead);
    try {
        normalReaders["aN"].Begin(unknown, bound, header);
        ADD_FAILURE() << "mode 15 must be refused";
    } catch (const ErrorX& error) {
        EXPECT_STREQ(error.What(), "Unknown type of normals");
    }
}

}  // namespace
