// ASCII FBX converted into the binary form: each text value becomes the property kind its place
// asks for, records nest with their offsets and null records, files read through the binary form
// give assimp's scene of the text itself, and damaged text is refused without a fault.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include "platform/scenekit/FbxTextToBinary.h"
#include "platform/scenekit/SceneKitFiles.h"
#include "platform/scenekit/tests/SceneKitFixtures.h"

using namespace scenekit;

namespace {

// One record of the binary form: its name, each property as its kind and its bytes after the
// kind, and its children.
struct SFbxBinaryRecord {
    std::string name;
    // One letter per property, in step with values: kinds[i] says how to read values[i]. A model
    // with an id, a name and a class has "LSS".
    std::string kinds;
    // Strings and raw blocks keep their 4-byte length in front, arrays their 12-byte header, so a
    // reader of these bytes has to step over it.
    std::vector<std::string> values;
    std::vector<SFbxBinaryRecord> children;

    // The first child of that name, or nullptr when there is none. The pointer leads into children
    // and holds only while that vector is left unchanged.
    const SFbxBinaryRecord* Child(const std::string& n) const
    {
        for (const SFbxBinaryRecord& c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
};

// Copies the word out with memcpy because the offsets of the format are not aligned. The bytes are
// taken in the order of the host, which must be little-endian like the file, and at + 4 must not
// pass the end of b.
uint32_t FbxBinaryWord(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Reads the records of [at, end) into out, checking every length and offset against the data;
// false where one does not hold.
bool FbxBinaryRecords(const std::string& b, size_t at, size_t end, std::vector<SFbxBinaryRecord>& out,
                      size_t* stop)
{
    // A record starts with 13 bytes: the offset of its end, its property count, the byte length of
    // its properties, 4 bytes each, and one byte for the length of its name.
    while (at + 13 <= end) {
        const uint32_t recordEnd = FbxBinaryWord(b, at), count = FbxBinaryWord(b, at + 4),
                       length = FbxBinaryWord(b, at + 8);
        // An end offset of zero marks the null record that closes a list. Its position goes back
        // through stop, so that the caller can check what lies there and after it.
        if (recordEnd == 0) {
            *stop = at;
            return true;
        }
        // Through uint8_t, since a plain char may be signed and would turn name lengths above 127
        // into huge sizes.
        const size_t nameLength = uint8_t(b[at + 12]);
        // End offsets count from the start of the data, not from the record, so a nested record is
        // checked against the same b. Passing this test also means recordEnd lies beyond at, which
        // keeps the loop moving forward.
        if (recordEnd > end || at + 13 + nameLength + length > recordEnd)
            return false;
        SFbxBinaryRecord record;
        record.name = b.substr(at + 13, nameLength);
        size_t p = at + 13 + nameLength;
        const size_t propertiesEnd = p + length;
        for (uint32_t i = 0; i < count; ++i) {
            // The kind letter itself needs a byte, so a count larger than the properties present
            // is refused here before the read.
            if (p >= propertiesEnd)
                return false;
            const char kind = b[p++];
            size_t size = 0;
            switch (kind) {
            case 'I': case 'F': size = 4; break;
            case 'L': case 'D': size = 8; break;
            case 'C': size = 1; break;
            case 'Y': size = 2; break;
            // The length word counts only the bytes behind it, so the 4 bytes of the word are
            // added. "Model::m" takes 4 + 8 = 12.
            case 'S': case 'R': size = 4 + FbxBinaryWord(b, p); break;
            // An array has three words in front: element count, encoding and byte length, the last
            // one at p + 8. Six doubles take 12 + 48 = 60 bytes.
            case 'i': case 'l': case 'd': case 'f': case 'b': size = 12 + FbxBinaryWord(b, p + 8); break;
            default: return false;
            }
            if (p + size > propertiesEnd)
                return false;
            record.kinds += kind;
            record.values.push_back(b.substr(p, size));
            p += size;
        }
        // The count and the byte length have to agree: after the last counted property no byte of
        // the stated length may be left over.
        if (p != propertiesEnd)
            return false;
        if (p < recordEnd) {
            // Children, closed by a null record.
            size_t childStop = 0;
            // The child list must stop at a null record that fills exactly the last 13 bytes of
            // its parent. A list that runs up to recordEnd without one reports childStop ==
            // recordEnd and fails the sum.
            if (!FbxBinaryRecords(b, p, recordEnd, record.children, &childStop) || childStop + 13 != recordEnd ||
                b.compare(childStop, 13, std::string(13, '\0')) != 0)
                return false;
        }
        out.push_back(std::move(record));
        at = recordEnd;
    }
    *stop = at;
    // Reached when no null record was met. The records may still fill the range exactly, and stop
    // then equals end, where the callers' own tests for a null record fail.
    return at == end;
}

// Checks the file header and walks the top-level records. The checks are EXPECT ones because a
// function that returns a value cannot use ASSERT, so a damaged file still yields the records read
// before the damage.
std::vector<SFbxBinaryRecord> FbxBinaryParse(const std::vector<char>& data)
{
    const std::string b(data.begin(), data.end());
    std::vector<SFbxBinaryRecord> top;
    size_t stop = 0;
    // The signature holds zero bytes, so its length of 23 is given explicitly; without it the
    // string would end at the first zero. The version word follows at 23 and the records start at
    // 27.
    EXPECT_EQ(b.substr(0, 23), std::string("Kaydara FBX Binary  \0\x1a\0", 23));
    EXPECT_EQ(FbxBinaryWord(b, 23), kFbxBinaryVersion);
    // The range runs to the end of the data, footer included. It is the null record after the last
    // top-level record that stops the walk before the footer is taken for records.
    EXPECT_TRUE(FbxBinaryRecords(b, 27, b.size(), top, &stop));
    // The null record after the last one, then the footer.
    EXPECT_EQ(b.compare(stop, 13, std::string(13, '\0')), 0);
    return top;
}

// Reads one value out of the raw bytes of a property. The index counts elements of T, not bytes,
// and nothing checks it against the size, so T has to match the kind letter of the property.
template <class T>
T FbxBinaryValue(const std::string& bytes, size_t index = 0)
{
    T v{};
    std::memcpy(&v, bytes.data() + index * sizeof(T), sizeof(T));
    return v;
}

// The values of an array property (after its count, encoding and length).
template <class T>
std::vector<T> FbxBinaryArray(const std::string& bytes)
{
    std::vector<T> v(FbxBinaryWord(bytes, 0));
    // Encoding 0 means the values lie there uncompressed, which is what allows the plain copy
    // below and makes the byte length equal to count times element size.
    EXPECT_EQ(FbxBinaryWord(bytes, 4), 0u);
    EXPECT_EQ(FbxBinaryWord(bytes, 8), v.size() * sizeof(T));
    if (!v.empty())
        std::memcpy(v.data(), bytes.data() + 12, v.size() * sizeof(T));
    return v;
}

// Converts a text that is expected to be good, and puts the converter's reason into the test
// output when it is not.
std::vector<char> FbxConverted(const std::string& text)
{
    std::vector<char> out;
    std::string error;
    EXPECT_TRUE(FbxTextToBinary(text.data(), text.size(), out, &error)) << error;
    return out;
}

constexpr const char* kFbxTextKinds = R"(; every kind of value a text holds
FBXHeaderExtension:  {
	FBXVersion: 7400
}
Objects:  {
	Model: 3000, "Model::m", "Mesh" {
		Version: 232
		Shading: Y
		Culling: "CullingOff"
		Big: 5000000000
		Real: -1.5e3, +2
		ModelUVScaling: 1,1
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",1,2.5,3
			P: "Show", "bool", "", "",1
			P: "Start", "KTime", "Time", "",46186158000
		}
		Empty:  {
		}
	}
	Geometry: 2000, "Geometry::g", "Mesh" {
		Vertices: *6 {
			a: 0,1,2,
			   3.25,-4e-2,5
		}
		PolygonVertexIndex: *3 { a: 0,1,-2 }
		Visibility: *2 {
			a: 1,0
		}
		Nothing: *0 {
		}
	}
	AnimationCurve: 9, "AnimCurve::", "" {
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 0,2.5
		}
	}
	Video: 11, "Video::v", "Clip" {
		Content: "QUJD", "REVG"
	}
	Deformer: 12, "Deformer::", "Skin" {
		Link_DeformAcuracy: 50
	}
}
Connections:  {
	C: "OO",3000,0
}
)";

} // namespace

TEST(FbxTextToBinary, EachTextValueBecomesThePropertyKindItsPlaceAsks)
{
    const std::vector<SFbxBinaryRecord> top = FbxBinaryParse(FbxConverted(kFbxTextKinds));
    // The header extension, Objects and Connections; the leading comment line of the text makes no
    // record.
    ASSERT_EQ(top.size(), 3u);
    const SFbxBinaryRecord* objects = &top[1];
    ASSERT_EQ(objects->name, "Objects");
    ASSERT_EQ(objects->children.size(), 5u);
    const SFbxBinaryRecord& model = objects->children[0];
    const SFbxBinaryRecord& geometry = objects->children[1];
    const SFbxBinaryRecord& curve = objects->children[2];
    const SFbxBinaryRecord* properties = model.Child("Properties70");
    // These lookups are asserted before the table below, which dereferences properties and would
    // otherwise read through a null pointer.
    ASSERT_TRUE(properties && properties->children.size() == 3);
    ASSERT_TRUE(model.Child("Empty") && geometry.Child("Nothing"));
    // Equal digits get different kinds by place: the 1 in ModelUVScaling and in the translation is
    // a double, the 1 of the "bool" property a 32-bit integer, and the 0 in a connection a 64-bit
    // one. Where the place asks for nothing, the number decides: -1.5e3 is D, +2 is I, and
    // 5000000000 is L because it passes the 32-bit range. The two pieces of Content make one
    // property, not two.
    const std::pair<const SFbxBinaryRecord*, std::string> kinds[] = {
        {&top[0].children[0], "I"},          {&model, "LSS"},
        {model.Child("Version"), "I"},       {model.Child("Shading"), "C"},
        {model.Child("Culling"), "S"},       {model.Child("Big"), "L"},
        {model.Child("Real"), "DI"},         {model.Child("ModelUVScaling"), "DD"},
        {&properties->children[0], "SSSSDDD"}, {&properties->children[1], "SSSSI"},
        {&properties->children[2], "SSSSL"}, {model.Child("Empty"), ""},
        {geometry.Child("Vertices"), "d"},   {geometry.Child("PolygonVertexIndex"), "i"},
        {geometry.Child("Visibility"), "b"}, {geometry.Child("Nothing"), "d"},
        {curve.Child("KeyTime"), "l"},       {curve.Child("KeyValueFloat"), "f"},
        {objects->children[3].Child("Content"), "R"}, {top[2].Child("C"), "SLL"},
        {objects->children[4].Child("Link_DeformAcuracy"), "D"},
    };
    for (const auto& [record, want] : kinds) {
        // Child gives nullptr for a record that was lost, so this has to come before the kinds are
        // read.
        ASSERT_NE(record, nullptr) << want;
        EXPECT_EQ(record->kinds, want) << record->name;
    }
    // The name keeps the "Class::name" order of the text, behind a length word of 8.
    EXPECT_EQ(model.values[1], std::string("\x08\0\0\0Model::m", 12));
    EXPECT_EQ(FbxBinaryValue<int64_t>(model.values[0]), 3000);
    EXPECT_EQ(model.Child("Shading")->values[0], "Y");
    EXPECT_EQ(FbxBinaryValue<int64_t>(model.Child("Big")->values[0]), 5000000000LL);
    EXPECT_EQ(FbxBinaryValue<double>(model.Child("Real")->values[0]), -1500.0);
    EXPECT_EQ(FbxBinaryValue<int32_t>(model.Child("Real")->values[1]), 2);
    // Index 5 is the y value: four strings come first, then x at 4.
    EXPECT_EQ(FbxBinaryValue<double>(properties->children[0].values[5]), 2.5);
    EXPECT_EQ(FbxBinaryValue<int64_t>(properties->children[2].values[4]), 46186158000LL);
    EXPECT_EQ(FbxBinaryArray<double>(geometry.Child("Vertices")->values[0]),
              (std::vector<double>{0, 1, 2, 3.25, -4e-2, 5}));
    // The minus sign closes a polygon: the last index is stored as its bitwise complement, so -2
    // stands for vertex 1 and has to arrive as a signed value.
    EXPECT_EQ(FbxBinaryArray<int32_t>(geometry.Child("PolygonVertexIndex")->values[0]), (std::vector<int32_t>{0, 1, -2}));
    EXPECT_EQ(FbxBinaryArray<char>(geometry.Child("Visibility")->values[0]), (std::vector<char>{1, 0}));
    // Even a *0 array keeps its 12-byte header, with a count and a byte length of zero.
    EXPECT_TRUE(FbxBinaryArray<double>(geometry.Child("Nothing")->values[0]).empty());
    EXPECT_EQ(FbxBinaryArray<int64_t>(curve.Child("KeyTime")->values[0]), (std::vector<int64_t>{0, 46186158000LL}));
    EXPECT_EQ(FbxBinaryArray<float>(curve.Child("KeyValueFloat")->values[0]), (std::vector<float>{0, 2.5f}));
    // The pieces of embedded content decoded into one raw block.
    EXPECT_EQ(objects->children[3].Child("Content")->values[0], std::string("\x06\0\0\0ABCDEF", 10));
}

namespace {

// The triangle mesh 20 of the files below.
constexpr const char* kFbxTextTriangle = R"(	Geometry: 20, "Geometry::tri", "Mesh" {
		Vertices: *9 {
			a: 0,0,0,1,0,0,0,1,0
		}
		PolygonVertexIndex: *3 {
			a: 0,1,-3
		}
	}
)";

// An animated node with two keys on x, and an embedded picture, in the shape other programs write.
const std::string kFbxTextAnimated = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UnitScaleFactor", "double", "Number", "",1
		P: "TimeSpanStop", "KTime", "Time", "",46186158000
	}
}
Objects:  {
)" + std::string(kFbxTextTriangle) + R"(	Model: 30, "Model::mover", "Mesh" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",0,0,0
			P: "Lcl Scaling", "Lcl Scaling", "", "A",1,1,1
		}
		Shading: Y
		Culling: "CullingOff"
	}
	Material: 40, "Material::skin", "" {
		Version: 102
		ShadingModel: "phong"
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",0.25,0.5,1
			P: "Shininess", "double", "Number", "",20
		}
	}
	Texture: 50, "Texture::pic", "" {
		Type: "TextureVideoClip"
		FileName: "pic.png"
		RelativeFilename: "pic.png"
		ModelUVTranslation: 0,0
		ModelUVScaling: 2,3
		Cropping: 0,0,0,0
	}
	Video: 60, "Video::pic", "Clip" {
		Type: "Clip"
		Filename: "pic.png"
		RelativeFilename: "pic.png"
		Content: "iVBORw0KGgoAAAANSUhEUgAA", "AAEAAAABCAYAAAAfFcSJAAAA"
	}
	AnimationStack: 70, "AnimStack::take", "" {
		Properties70:  {
			P: "LocalStop", "KTime", "Time", "",46186158000
		}
	}
	AnimationLayer: 71, "AnimLayer::base", "" {
	}
	AnimationCurveNode: 72, "AnimCurveNode::T", "" {
		Properties70:  {
			P: "d|X", "Number", "", "A",0
			P: "d|Y", "Number", "", "A",0
			P: "d|Z", "Number", "", "A",0
		}
	}
	AnimationCurve: 73, "AnimCurve::", "" {
		Default: 0
		KeyVer: 4009
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 0,2.5
		}
		KeyAttrFlags: *1 {
			a: 24840
		}
		KeyAttrDataFloat: *4 {
			a: 0,0,255790911,0
		}
		KeyAttrRefCount: *1 {
			a: 2
		}
	}
}
Connections:  {
	C: "OO",30,0
	C: "OO",20,30
	C: "OO",40,30
	C: "OP",50,40, "DiffuseColor"
	C: "OO",60,50
	C: "OO",71,70
	C: "OO",72,71
	C: "OP",72,30, "Lcl Translation"
	C: "OP",73,72, "d|X"
}
)";

// A triangle skinned to one bone, with a blend shape channel on it (which assimp reads but hands
// on no shape for).
const std::string kFbxTextSkinned = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXVersion: 7400
}
Objects:  {
)" + std::string(kFbxTextTriangle) + R"(	Geometry: 21, "Geometry::bulge", "Shape" {
		Indexes: *1 {
			a: 2
		}
		Vertices: *3 {
			a: 0,0,1
		}
	}
	Model: 30, "Model::skin", "Mesh" {
		Version: 232
	}
	Model: 31, "Model::bone", "LimbNode" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",0,1,0
		}
	}
	NodeAttribute: 32, "NodeAttribute::bone", "LimbNode" {
		TypeFlags: "Skeleton"
	}
	Deformer: 40, "Deformer::", "Skin" {
		Version: 101
		Link_DeformAcuracy: 50
	}
	Deformer: 41, "SubDeformer::", "Cluster" {
		Version: 100
		Indexes: *3 {
			a: 0,1,2
		}
		Weights: *3 {
			a: 1,0.5,0.25
		}
		Transform: *16 {
			a: 1,0,0,0,0,1,0,0,0,0,1,0,0,-1,0,1
		}
		TransformLink: *16 {
			a: 1,0,0,0,0,1,0,0,0,0,1,0,0,1,0,1
		}
	}
	Deformer: 42, "Deformer::morph", "BlendShape" {
		Version: 100
	}
	Deformer: 43, "SubDeformer::bulge", "BlendShapeChannel" {
		Version: 100
		DeformPercent: 0
		FullWeights: *1 {
			a: 100
		}
	}
}
Connections:  {
	C: "OO",30,0
	C: "OO",31,0
	C: "OO",32,31
	C: "OO",20,30
	C: "OO",40,20
	C: "OO",41,40
	C: "OO",31,41
	C: "OO",42,20
	C: "OO",43,42
	C: "OO",21,43
}
)";

// Walks both trees in step. Names and mesh indices must match exactly, transformations within
// 1e-6. The counts are asserted before the loops because b is indexed with the counts of a.
void FbxExpectSameNodes(const aiNode* a, const aiNode* b)
{
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->mName.C_Str(), b->mName.C_Str());
    EXPECT_TRUE(a->mTransformation.Equal(b->mTransformation, 1e-6f)) << a->mName.C_Str();
    ASSERT_EQ(a->mNumMeshes, b->mNumMeshes) << a->mName.C_Str();
    for (unsigned i = 0; i < a->mNumMeshes; ++i)
        EXPECT_EQ(a->mMeshes[i], b->mMeshes[i]);
    ASSERT_EQ(a->mNumChildren, b->mNumChildren) << a->mName.C_Str();
    for (unsigned i = 0; i < a->mNumChildren; ++i)
        FbxExpectSameNodes(a->mChildren[i], b->mChildren[i]);
}

// Compares n values exactly, where both arrays may be absent but not just one of them. Only one n
// is passed, so the caller has to assert equal counts beforehand.
template <class T>
void FbxExpectSameValues(const T* a, const T* b, unsigned n, const char* what)
{
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    // The test of a skips the loop when both arrays are null, such as the normals of a mesh that
    // has none.
    for (unsigned i = 0; a && i < n; ++i)
        EXPECT_EQ(a[i], b[i]) << what << " " << i;
}

// assimp's scene of the text against its scene of the converted binary form: every node,
// mesh, material property, light, animation key and embedded texture alike.
void FbxExpectSameScenes(const aiScene* a, const aiScene* b)
{
    ASSERT_TRUE(a && b);
    // A failed ASSERT inside a helper leaves only that helper, so the comparison goes on with the
    // meshes even when the trees differ.
    FbxExpectSameNodes(a->mRootNode, b->mRootNode);
    ASSERT_EQ(a->mNumMeshes, b->mNumMeshes);
    for (unsigned m = 0; m < a->mNumMeshes; ++m) {
        const aiMesh& x = *a->mMeshes[m];
        const aiMesh& y = *b->mMeshes[m];
        EXPECT_STREQ(x.mName.C_Str(), y.mName.C_Str());
        // This equality is what makes the shared count valid for vertices, normals, texture
        // coordinates and shapes below.
        ASSERT_EQ(x.mNumVertices, y.mNumVertices);
        EXPECT_EQ(x.mMaterialIndex, y.mMaterialIndex);
        FbxExpectSameValues(x.mVertices, y.mVertices, x.mNumVertices, "vertex");
        FbxExpectSameValues(x.mNormals, y.mNormals, x.mNumVertices, "normal");
        FbxExpectSameValues(x.mTextureCoords[0], y.mTextureCoords[0], x.mNumVertices, "uv");
        ASSERT_EQ(x.mNumBones, y.mNumBones);
        for (unsigned n = 0; n < x.mNumBones; ++n) {
            const aiBone& u = *x.mBones[n];
            const aiBone& v = *y.mBones[n];
            EXPECT_STREQ(u.mName.C_Str(), v.mName.C_Str());
            EXPECT_TRUE(u.mOffsetMatrix.Equal(v.mOffsetMatrix, 1e-6f));
            ASSERT_EQ(u.mNumWeights, v.mNumWeights);
            for (unsigned w = 0; w < u.mNumWeights; ++w) {
                EXPECT_EQ(u.mWeights[w].mVertexId, v.mWeights[w].mVertexId);
                EXPECT_EQ(u.mWeights[w].mWeight, v.mWeights[w].mWeight);
            }
        }
        ASSERT_EQ(x.mNumAnimMeshes, y.mNumAnimMeshes);
        for (unsigned n = 0; n < x.mNumAnimMeshes; ++n) {
            EXPECT_EQ(x.mAnimMeshes[n]->mWeight, y.mAnimMeshes[n]->mWeight);
            FbxExpectSameValues(x.mAnimMeshes[n]->mVertices, y.mAnimMeshes[n]->mVertices, x.mNumVertices, "shape");
        }
        ASSERT_EQ(x.mNumFaces, y.mNumFaces);
        for (unsigned f = 0; f < x.mNumFaces; ++f) {
            ASSERT_EQ(x.mFaces[f].mNumIndices, y.mFaces[f].mNumIndices);
            // The indices are compared in order, so a face that starts at another corner counts as
            // a difference.
            FbxExpectSameValues(x.mFaces[f].mIndices, y.mFaces[f].mIndices, x.mFaces[f].mNumIndices, "face");
        }
    }
    ASSERT_EQ(a->mNumMaterials, b->mNumMaterials);
    for (unsigned m = 0; m < a->mNumMaterials; ++m) {
        const aiMaterial& x = *a->mMaterials[m];
        const aiMaterial& y = *b->mMaterials[m];
        ASSERT_EQ(x.mNumProperties, y.mNumProperties);
        // Properties are matched by position, so both scenes must hold them in the same order. The
        // length is asserted first because memcmp reads that many bytes from both sides.
        for (unsigned p = 0; p < x.mNumProperties; ++p) {
            const aiMaterialProperty& u = *x.mProperties[p];
            const aiMaterialProperty& v = *y.mProperties[p];
            EXPECT_STREQ(u.mKey.C_Str(), v.mKey.C_Str());
            ASSERT_EQ(u.mDataLength, v.mDataLength) << u.mKey.C_Str();
            EXPECT_EQ(std::memcmp(u.mData, v.mData, u.mDataLength), 0) << u.mKey.C_Str();
        }
    }
    ASSERT_EQ(a->mNumLights, b->mNumLights);
    for (unsigned l = 0; l < a->mNumLights; ++l) {
        const aiLight& x = *a->mLights[l];
        const aiLight& y = *b->mLights[l];
        EXPECT_STREQ(x.mName.C_Str(), y.mName.C_Str());
        EXPECT_EQ(x.mType, y.mType);
        EXPECT_EQ(x.mColorDiffuse, y.mColorDiffuse);
        EXPECT_EQ(x.mAngleOuterCone, y.mAngleOuterCone);
        EXPECT_EQ(x.mAttenuationLinear, y.mAttenuationLinear);
    }
    ASSERT_EQ(a->mNumAnimations, b->mNumAnimations);
    for (unsigned n = 0; n < a->mNumAnimations; ++n) {
        const aiAnimation& x = *a->mAnimations[n];
        const aiAnimation& y = *b->mAnimations[n];
        EXPECT_EQ(x.mDuration, y.mDuration);
        ASSERT_EQ(x.mNumChannels, y.mNumChannels);
        for (unsigned c = 0; c < x.mNumChannels; ++c) {
            const aiNodeAnim& u = *x.mChannels[c];
            const aiNodeAnim& v = *y.mChannels[c];
            EXPECT_STREQ(u.mNodeName.C_Str(), v.mNodeName.C_Str());
            // Position keys are the ones the animated text carries: its curve hangs on "d|X" of a
            // "Lcl Translation".
            ASSERT_EQ(u.mNumPositionKeys, v.mNumPositionKeys);
            for (unsigned k = 0; k < u.mNumPositionKeys; ++k) {
                EXPECT_EQ(u.mPositionKeys[k].mTime, v.mPositionKeys[k].mTime);
                EXPECT_EQ(u.mPositionKeys[k].mValue, v.mPositionKeys[k].mValue);
            }
        }
    }
    ASSERT_EQ(a->mNumTextures, b->mNumTextures);
    for (unsigned t = 0; t < a->mNumTextures; ++t) {
        // For an embedded picture still in its file format, assimp stores the size in bytes in
        // mWidth, so mWidth is the length to compare.
        ASSERT_EQ(a->mTextures[t]->mWidth, b->mTextures[t]->mWidth);
        EXPECT_EQ(std::memcmp(a->mTextures[t]->pcData, b->mTextures[t]->pcData, a->mTextures[t]->mWidth), 0);
    }
}

// The process id in the name keeps test processes that run at the same time apart. The stream is a
// temporary, closed at the end of its statement, so the contents are on disk before the path is
// returned. A second call with the same name overwrites the file, and the caller removes it.
std::string FbxTextTempFile(const std::string& name, const std::string& contents)
{
    const std::string path = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

} // namespace

TEST(FbxTextToBinary, FilesReadThroughTheBinaryFormGiveAssimpsSceneOfTheText)
{
    // A scene of our own writer with an embedded picture, beside the hand-written files.
    Scene scene;
    scene.settings["Export|AdvOptGrp|Fbx|EMBEDDED"] = true;
    Node* node = scene.Make<Node>("plank");
    scene.root->children.push_back(node);
    auto* mesh = scene.Make<Mesh>();
    mesh->controlPoints = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0.5, 1}};
    // The order 0, 1, 3, 2 goes round the outline of the four points; 0, 1, 2, 3 would cross over
    // itself.
    mesh->polygons = {{0, 1, 3, 2}};
    mesh->layers.resize(1);
    node->attribute = mesh;
    node->attributeType = kAttributeMesh;
    auto* material = scene.Make<SurfacePhong>("wood");
    material->Set("DiffuseColor", {0.4, 0.6, 0.2});
    node->materials.push_back(material);
    auto* texture = scene.Make<Texture>("grain");
    // Eight plain bytes rather than a real picture; the check on the "written" scene below expects
    // exactly these bytes back.
    texture->fileName = FbxTextTempFile("grain.bmp", "BM-grain");
    material->sources["DiffuseColor"] = texture;
    // Created empty just to get a path, which the writer then fills. The "written" round of the
    // loop builds the same name and so uses the same file again.
    const std::string written = FbxTextTempFile("written.fbx", "");
    ASSERT_TRUE(WriteSceneFile(written, "fbx", scene));
    std::ifstream in(written, std::ios::binary);
    // Taken into memory before the loop, which overwrites and then removes this very file.
    const std::string ours((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Spelling out the pair type in the first entry lets the other braced entries convert to it.
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"fixture", SceneKitFbxFixture()},
                                     {"animated", kFbxTextAnimated}, {"skinned", kFbxTextSkinned},
                                     {"written", ours}}) {
        SCOPED_TRACE(name);
        const std::string path = FbxTextTempFile(name + ".fbx", text);
        // An importer owns the scene it read and frees it on its next read, so two are needed to
        // have both scenes alive for the comparison.
        Assimp::Importer direct, converted;
        // With pivots preserved, assimp splits the transformation of a node over several helper
        // nodes. Both importers get the same setting, since the node trees could not match
        // otherwise.
        direct.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        converted.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        std::vector<char> binary;
        std::string error;
        ASSERT_TRUE(FbxTextFileToBinary(path, binary, &error)) << error;
        // No post-processing flags, so the comparison sees the scenes as the FBX reader made them.
        const aiScene* a = direct.ReadFile(path, 0);
        // Data in memory has no file name to tell its format, so the extension goes along as a
        // hint.
        const aiScene* b = converted.ReadFileFromMemory(binary.data(), binary.size(), 0, "fbx");
        ASSERT_TRUE(a && b) << direct.GetErrorString() << converted.GetErrorString();
        FbxExpectSameScenes(a, b);
        // Two scenes that both lost their animation would still compare equal, so the expected
        // content is also checked by number, here and for the skin and the picture.
        if (name == "animated")
            EXPECT_EQ(b->mNumAnimations, 1u);
        if (name == "skinned") {
            ASSERT_EQ(b->mNumMeshes, 1u);
            ASSERT_EQ(b->mMeshes[0]->mNumBones, 1u);
            // The cluster lists vertices 0, 1 and 2 with weights 1, 0.5 and 0.25, which makes
            // three weights on the single bone.
            EXPECT_EQ(b->mMeshes[0]->mBones[0]->mNumWeights, 3u);
        }
        if (name == "written") {
            ASSERT_EQ(b->mNumTextures, 1u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->mTextures[0]->pcData), b->mTextures[0]->mWidth),
                      "BM-grain");
        }
        std::filesystem::remove(path);
    }
    // The last round of the loop has already removed this path; remove reports a missing file by
    // returning false and does not throw.
    std::filesystem::remove(written);
    std::filesystem::remove(texture->fileName);
}

TEST(FbxTextToBinary, DamagedTextIsRefusedWithItsReasonAndLine)
{
    const std::string head = "FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n";
    std::string deep = head;
    // None of the 200 nodes is closed either, so the expected reason also shows that the depth is
    // refused before the end of the text is reached.
    for (int i = 0; i < 200; ++i)
        deep += "N: {\n";
    // Each damaged text with a part of the message it must give. Of the two counts too large,
    // 99999999999 does not fit 32 bits at all, while 1073741824 does, but as 8-byte values it
    // needs 2^33 bytes, more than the 32-bit length word can hold. The index 3000000000 passes the
    // signed limit of 2147483647, and a name of 300 characters cannot be stated in the single
    // length byte of a record.
    const std::pair<std::string, std::string> cases[] = {
        {head + "\tVertices: *6 {\n\t\ta: 0,1,2", "an array cut short (line 6)"},
        {head + "\tVertices: *6 {\n\t\ta: 0,1,2\n\t}\n}\n", "fewer values than its count"},
        {head + "\tVertices: *2 {\n\t\ta: 0,1,2\n\t}\n}\n", "more values than its count"},
        {head + "\tVertices: *99999999999 {\n\t\ta: 0\n\t}\n}\n", "an array count too large"},
        {head + "\tVertices: *1073741824 {\n\t\ta: 0\n\t}\n}\n", "an array count too large"},
        {head + "\tVertices: *x2 {\n\t\ta: 0\n\t}\n}\n", "an array count that is not a number"},
        {head + "\tVertices: *3 4\n}\n", "an array without its values"},
        {head + "\tVertices: *3 {\n\t\ta: 0,zero,1\n\t}\n}\n", "an array value that is not a number"},
        {head + "\tPolygonVertexIndex: *2 {\n\t\ta: 0,1.5\n\t}\n}\n", "an array value that is not an integer"},
        {head + "\tPolygonVertexIndex: *1 {\n\t\ta: 3000000000\n\t}\n}\n", "too large for its kind"},
        {head + "\tModel: 1, \"Model::m\", \"Mesh\" {\n", "a node without its closing brace"},
        {head + "}\n}\n", "a closing brace without its opening one (line 6)"},
        {head + "\tModel: 1, \"Model::m\n}\n", "a text without its closing quote"},
        {"\"stray\"\n" + head + "}\n", "a value outside any node"},
        {head + "\tP: \"n\", \"int\", \"\", \"\",9999999999\n}\n", "an integer too large for its kind"},
        {"FBXHeaderExtension:  {\n\tFBXVersion: 74x\n}\n", "a value that is not a number"},
        {head + "\tModel: 1x\n}\n", "a value that is not an integer"},
        {head + "\tContent: \"QU*D\"\n}\n", "embedded content that is not base64"},
        {head + "\t: 1\n}\n", "a key without a name"},
        {head + "\t" + std::string(300, 'k') + ": 1\n}\n", "a node name longer than 255 characters"},
        {deep, "nodes nested too deeply"},
    };
    for (const auto& [text, reason] : cases) {
        // Starts with a byte in it, so that the check for an empty result shows the converter
        // clears its output on failure and does not merely leave it alone.
        std::vector<char> out{'x'};
        std::string error;
        EXPECT_FALSE(FbxTextToBinary(text.data(), text.size(), out, &error)) << reason;
        // Searched for as a part of the message, so a case can leave out the line number and give
        // just the reason.
        EXPECT_NE(error.find(reason), std::string::npos) << error << " / " << reason;
        EXPECT_TRUE(out.empty());
        // The importer answers the reader's failure.
        const std::string path = FbxTextTempFile("damaged.fbx", text);
        // A fresh scene for each case, so nothing from an earlier read can affect the result.
        Scene scene;
        EXPECT_FALSE(ReadSceneFile(path, scene)) << reason;
        std::filesystem::remove(path);
    }
}
