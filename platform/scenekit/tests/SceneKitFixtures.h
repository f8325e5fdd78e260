/*
 * Builds small FBX files in memory as strings, so that a test can save one whole, cut it short or
 * change a byte of it. The text form is one fixed document with the version put in; the binary
 * form is put together record by record by a writer that keeps a stack of the open records. Every
 * Begin needs its End, innermost first, before Finish, because a record's end offset is known only
 * once its children are written. Both fixtures take the version as an argument, so nearly the same
 * bytes serve as an accepted file and as a refused one.
 */
#pragma once
// Fixture files for the scene kit's readers, shared by the kit's tests and the FBX plug-in's.

#include <cstdint>
#include <string>
#include <vector>

// A small FBX 7.4 file in the shape other programs write: a quad of two materials with
// per-corner normals, a Lambert and an unknown shading model, textures on two channels, a
// pivoted node whose mesh has normals by polygon and UVs the same for all, and spot, point and
// directional lights with what assimp does not hand on.
inline std::string SceneKitFbxFixture(int version = 7400)
{
    // The raw text is in two halves so that the version can stand between them. A negative entry
    // in PolygonVertexIndex ends a polygon and holds its last corner as the bitwise complement:
    // 0,1,2,-4 is the quad 0,1,2,3, and 1,4,5,-3 is the quad 1,4,5,2. An "OO" connection names the
    // child first and then the parent, with 0 for the root, so 3001 hangs under 3000; an "OP"
    // connection also names the property it feeds.
    return R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: )" + std::to_string(version) + R"(
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UnitScaleFactor", "double", "Number", "",1
	}
}
Objects:  {
	Geometry: 2000, "Geometry::slab", "Mesh" {
		Vertices: *18 {
			a: 0,0,0,1,0,0,1,1,0,0,1,0,2,0,0,2,1,0
		}
		PolygonVertexIndex: *8 {
			a: 0,1,2,-4,1,4,5,-3
		}
		GeometryVersion: 124
		LayerElementNormal: 0 {
			Version: 101
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			Normals: *6 {
				a: 0,0,1,0,1,0
			}
			NormalsIndex: *8 {
				a: 0,0,0,0,1,1,1,1
			}
		}
		LayerElementUV: 0 {
			Version: 101
			Name: "map1"
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			UV: *4 {
				a: 0,0,1,1
			}
			UVIndex: *8 {
				a: 0,1,1,0,0,1,1,0
			}
		}
		LayerElementMaterial: 0 {
			Version: 101
			MappingInformationType: "ByPolygon"
			ReferenceInformationType: "IndexToDirect"
			Materials: *2 {
				a: 0,1
			}
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementNormal"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementUV"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
		}
	}
	Geometry: 2001, "Geometry::flat", "Mesh" {
		Vertices: *9 {
			a: 0,0,0,1,0,0,0,1,0
		}
		PolygonVertexIndex: *3 {
			a: 0,1,-3
		}
		LayerElementNormal: 0 {
			Version: 101
			MappingInformationType: "ByPolygon"
			ReferenceInformationType: "Direct"
			Normals: *3 {
				a: 0,0,1
			}
		}
		LayerElementUV: 0 {
			Version: 101
			Name: "same"
			MappingInformationType: "AllSame"
			ReferenceInformationType: "Direct"
			UV: *2 {
				a: 0.5,0.5
			}
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementNormal"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementUV"
				TypedIndex: 0
			}
		}
	}
	Model: 3000, "Model::slab", "Mesh" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",1,2,3
			P: "Lcl Rotation", "Lcl Rotation", "", "A",10,20,30
			P: "Lcl Scaling", "Lcl Scaling", "", "A",2,3,4
		}
	}
	Model: 3001, "Model::pivoted", "Mesh" {
		Version: 232
		Properties70:  {
			P: "RotationPivot", "Vector3D", "Vector", "",5,0,0
			P: "RotationOffset", "Vector3D", "Vector", "",0,1,0
			P: "Lcl Rotation", "Lcl Rotation", "", "A",0,0,90
		}
	}
	Material: 4000, "Material::red", "" {
		Version: 102
		ShadingModel: "phong"
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",1,0,0
			P: "DiffuseFactor", "Number", "", "A",0.5
			P: "SpecularColor", "Color", "", "A",0,0,1
			P: "ShininessExponent", "Number", "", "A",30
		}
	}
	Material: 4001, "Material::clay", "" {
		Version: 102
		ShadingModel: "lambert"
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",0,1,0
		}
	}
	Material: 4002, "Material::odd", "" {
		Version: 102
		ShadingModel: "toon"
	}
	Texture: 5000, "Texture::bark", "" {
		Type: "TextureVideoClip"
		FileName: "bark.bmp"
		RelativeFilename: "bark.bmp"
	}
	Texture: 5001, "Texture::dents", "" {
		Type: "TextureVideoClip"
		FileName: "C:\maps\dents.bmp"
		RelativeFilename: "dents.bmp"
	}
	Model: 3100, "Model::spot", "Light" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",0,5,0
		}
	}
	NodeAttribute: 7000, "NodeAttribute::spot", "Light" {
		Properties70:  {
			P: "LightType", "enum", "", "",2
			P: "Color", "Color", "", "A",1,0.5,0.25
			P: "Intensity", "Number", "", "A",200
			P: "InnerAngle", "Number", "", "A",20
			P: "OuterAngle", "Number", "", "A",40
			P: "Cone angle", "Number", "", "A",50
			P: "DecayType", "enum", "", "",2
			P: "CastShadows", "bool", "", "",1
			P: "EnableFarAttenuation", "bool", "", "",1
			P: "FarAttenuationEnd", "Number", "", "A",77
			P: "FileName", "KString", "", "", "gobo.bmp"
		}
		TypeFlags: "Light"
	}
	Model: 3101, "Model::bulb", "Light" {
		Version: 232
	}
	NodeAttribute: 7001, "NodeAttribute::bulb", "Light" {
		Properties70:  {
			P: "LightType", "enum", "", "",0
			P: "Color", "Color", "", "A",0.5,0.5,0.5
			P: "DecayType", "enum", "", "",1
		}
		TypeFlags: "Light"
	}
	Model: 3102, "Model::sun", "Light" {
		Version: 232
	}
	NodeAttribute: 7002, "NodeAttribute::sun", "Light" {
		Properties70:  {
			P: "LightType", "enum", "", "",1
		}
		TypeFlags: "Light"
	}
	Model: 3103, "Model::oldspot", "Light" {
		Version: 232
	}
	NodeAttribute: 7003, "NodeAttribute::oldspot", "Light" {
		Properties70:  {
			P: "LightType", "enum", "", "",2
			P: "Cone angle", "Number", "", "A",70
		}
		TypeFlags: "Light"
	}
}
Connections:  {
	C: "OO",3000,0
	C: "OO",2000,3000
	C: "OO",4000,3000
	C: "OO",4001,3000
	C: "OP",5000,4000, "DiffuseColor"
	C: "OP",5001,4000, "Bump"
	C: "OO",3001,3000
	C: "OO",2001,3001
	C: "OO",4002,3001
	C: "OO",3100,0
	C: "OO",7000,3100
	C: "OO",3101,0
	C: "OO",7001,3101
	C: "OO",3102,0
	C: "OO",7002,3102
	C: "OO",3103,0
	C: "OO",7003,3103
}
)";
}

// A binary FBX file (32-bit record offsets, as before 7.5): nodes of typed properties, each
// record's end as an absolute offset, nested records closed by a null record.
class CSceneKitBinaryFbx {
public:
    explicit CSceneKitBinaryFbx(uint32_t version)
    {
        // The NULs are added as single characters, because a string made from a literal would end
        // at the first one. The 20 characters of text and these three bytes make 23, so the
        // version stands at offset 23 and the first record begins at 27.
        out_ = std::string("Kaydara FBX Binary  ") + '\0' + '\x1a' + '\0';
        Put32(version);
    }
    // A node opened with its properties (already in their typed form), then its children.
    void Begin(const std::string& name, const std::string& properties = "", uint32_t count = 0)
    {
        // A record starts with its end offset, so its start is also the place that End has to fill
        // in.
        opened_.push_back(out_.size());
        Put32(0); // end offset, set by End
        // The count is the caller's figure and has to match the number of typed values joined in
        // the properties.
        Put32(count);
        Put32(uint32_t(properties.size()));
        // The name's length takes one byte, so a name can have at most 255 characters.
        out_ += char(name.size());
        out_ += name;
        out_ += properties;
        children_.push_back(false);
    }
    void End()
    {
        // A null record is a record head with every field zero: 4 + 4 + 4 + 1 = 13 bytes. It lies
        // inside the record it closes, so it has to be added before the end is taken.
        if (children_.back())
            out_.append(13, '\0');
        const size_t at = opened_.back();
        const uint32_t end = uint32_t(out_.size());
        // Lowest byte first: an end of 300, which is 0x012C, is stored as 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            out_[at + size_t(i)] = char(end >> (8 * i) & 0xff);
        opened_.pop_back();
        children_.pop_back();
        // After the pops the back entry is the parent, which now has a child and will need a null
        // record. A top-level record has no parent here; Finish closes that level.
        if (!children_.empty())
            children_.back() = true;
    }
    std::string Finish()
    {
        // The closing record goes into the buffer itself, so Finish is for one call, after the
        // last End.
        out_.append(13, '\0');
        return out_;
    }

    // A single value is a type letter followed by its bytes, so an Int takes five bytes and a Long
    // or Double nine.
    static std::string Int(int32_t v) { return "I" + Bytes(&v, 4); }
    static std::string Long(int64_t v) { return "L" + Bytes(&v, 8); }
    static std::string Double(double v) { return "D" + Bytes(&v, 8); }
    // The length stands in front and no NUL closes the text, so a text may hold NULs itself, as
    // the object names below do.
    static std::string Text(const std::string& s)
    {
        const auto n = uint32_t(s.size());
        return "S" + Bytes(&n, 4) + s;
    }
    static std::string Doubles(const std::vector<double>& v) { return Array('d', v.data(), v.size(), 8); }
    static std::string Ints(const std::vector<int32_t>& v) { return Array('i', v.data(), v.size(), 4); }

private:
    // Takes the bytes as they lie in memory; on a little-endian machine that is the same order End
    // writes by shifting.
    static std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
    static std::string Array(char type, const void* data, size_t n, size_t size)
    {
        // The head is the number of values, the encoding and the length in bytes. Encoding 0 means
        // plain, uncompressed values, so nine doubles give 9, 0, 72.
        const uint32_t head[3] = {uint32_t(n), 0, uint32_t(n * size)};
        return std::string(1, type) + Bytes(head, sizeof head) + Bytes(data, n * size);
    }
    void Put32(uint32_t v) { out_ += Bytes(&v, 4); }

    std::string out_;
    // This stack and the next grow and shrink together, with one entry for each open record and
    // the innermost at the back.
    std::vector<size_t> opened_;
    std::vector<bool> children_;
};

// A triangle node "tri" moved by (4, 5, 6), as binary FBX of the version.
inline std::string SceneKitBinaryFbxFixture(uint32_t version = 7400)
{
    using B = CSceneKitBinaryFbx;
    // The same number goes into the file's head and into the FBXVersion record, so the two agree.
    B file(version);
    file.Begin("FBXHeaderExtension");
    file.Begin("FBXHeaderVersion", B::Int(1003), 1);
    file.End();
    file.Begin("FBXVersion", B::Int(int32_t(version)), 1);
    file.End();
    file.End();
    file.Begin("Objects");
    // An object's name in a binary file is its own name, the bytes 0 and 1, then its class: 1 + 2
    // + 8 = 11 here. Without the explicit length the string would end at the NUL.
    file.Begin("Geometry", B::Long(100) + B::Text(std::string("g\0\1Geometry", 11)) + B::Text("Mesh"), 3);
    file.Begin("Vertices", B::Doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}), 1);
    file.End();
    file.Begin("PolygonVertexIndex", B::Ints({0, 1, -3}), 1);
    file.End();
    file.End();
    file.Begin("Model", B::Long(200) + B::Text(std::string("tri\0\1Model", 10)) + B::Text("Mesh"), 3);
    file.Begin("Version", B::Int(232), 1);
    file.End();
    file.Begin("Properties70");
    // Four texts and three doubles make the count of 7.
    file.Begin("P",
               B::Text("Lcl Translation") + B::Text("Lcl Translation") + B::Text("") + B::Text("A") + B::Double(4) +
                   B::Double(5) + B::Double(6),
               7);
    file.End();
    file.End();
    file.End();
    file.End();
    file.Begin("Connections");
    // Child before parent, as in the text form: model 200 goes under the root 0, then geometry 100
    // under the model.
    file.Begin("C", B::Text("OO") + B::Long(200) + B::Long(0), 3);
    file.End();
    file.Begin("C", B::Text("OO") + B::Long(100) + B::Long(200), 3);
    file.End();
    file.End();
    return file.Finish();
}
