#pragma once
// Models imported and exported through the program's plug-ins, judged against assimp's reading
// of the same files: the parts of a model (one per mesh instance) with their triangle counts,
// bounds, handedness and winding, compared up to the one scale and offset an import fits.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"

using RoundTripTriangle = std::array<std::array<double, 3>, 3>;

// One part of a model in the files' space (y up, right-handed).
struct SRoundTripPart {
    size_t triangles = 0;
    // Its triangles, corner by corner.
    std::vector<RoundTripTriangle> corners;
    std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    // The mean of the part's corners as fractions of its bounds: a mirror image moves it.
    std::array<double, 3> spot{};
    // The sign of the outward flux of the faces' normals from the part's centre: +1 when the
    // triangles wind outwards (counter-clockwise from outside), -1 when turned inside out.
    int winding = 0;
    // Of the corners with normals, the share that agrees with its face's winding; -1 without.
    double normalsAgreeing = -1;
    bool uvs = false;
    // The diffuse colour's hue: the colour over its largest component (0, 0, 0 for black).
    std::array<double, 3> hue{};
};

inline std::array<double, 3> RoundTripHue(double r, double g, double b)
{
    const double peak = std::max({r, g, b});
    return peak > 1e-6 ? std::array<double, 3>{r / peak, g / peak, b / peak} : std::array<double, 3>{};
}

inline SRoundTripPart RoundTripPartOf(const std::vector<RoundTripTriangle>& triangles)
{
    SRoundTripPart part;
    part.triangles = triangles.size();
    part.corners = triangles;
    std::array<double, 3> sum{};
    for (const RoundTripTriangle& t : triangles)
        for (const auto& p : t)
            for (int i = 0; i < 3; ++i) {
                part.lo[size_t(i)] = std::min(part.lo[size_t(i)], p[size_t(i)]);
                part.hi[size_t(i)] = std::max(part.hi[size_t(i)], p[size_t(i)]);
                sum[size_t(i)] += p[size_t(i)];
            }
    const double corners = 3.0 * double(std::max<size_t>(triangles.size(), 1));
    std::array<double, 3> centre{};
    for (size_t i = 0; i < 3; ++i) {
        centre[i] = sum[i] / corners;
        const double extent = part.hi[i] - part.lo[i];
        part.spot[i] = extent > 0 ? (centre[i] - part.lo[i]) / extent : 0.5;
    }
    double flux = 0;
    for (const RoundTripTriangle& t : triangles) {
        const std::array<double, 3> u{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
        const std::array<double, 3> v{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
        const std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (size_t i = 0; i < 3; ++i)
            flux += n[i] * ((t[0][i] + t[1][i] + t[2][i]) / 3.0 - centre[i]);
    }
    part.winding = flux > 0 ? 1 : flux < 0 ? -1 : 0;
    return part;
}

// The file's settings' axes as assimp leaves them for FBX files (COLLADA files it turns itself).
inline aiMatrix4x4 RoundTripFbxAxes(const aiScene& scene)
{
    int32_t up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    if (!scene.mMetaData || !scene.mMetaData->Get("UpAxis", up))
        return aiMatrix4x4();
    (void)scene.mMetaData->Get("UpAxisSign", upSign);
    (void)scene.mMetaData->Get("FrontAxis", front);
    (void)scene.mMetaData->Get("FrontAxisSign", frontSign);
    (void)scene.mMetaData->Get("CoordAxis", coord);
    (void)scene.mMetaData->Get("CoordAxisSign", coordSign);
    aiMatrix4x4 m;
    for (unsigned c = 0; c < 3; ++c)
        m[0][c] = m[1][c] = m[2][c] = 0;
    m[0][unsigned(coord)] = coordSign < 0 ? -1.0f : 1.0f;
    m[1][unsigned(up)] = upSign < 0 ? -1.0f : 1.0f;
    m[2][unsigned(front)] = frontSign < 0 ? -1.0f : 1.0f;
    return m;
}

inline void RoundTripWalk(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                          std::vector<SRoundTripPart>& parts)
{
    const aiMatrix4x4 global = parent * node.mTransformation;
    aiMatrix3x3 normalMatrix(global);
    normalMatrix.Inverse().Transpose();
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
        std::vector<RoundTripTriangle> triangles;
        size_t normals = 0, agreeing = 0;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            RoundTripTriangle t;
            aiVector3D p[3];
            for (unsigned k = 0; k < 3; ++k) {
                p[k] = global * mesh.mVertices[face.mIndices[k]];
                t[k] = {p[k].x, p[k].y, p[k].z};
            }
            triangles.push_back(t);
            if (mesh.HasNormals()) {
                const aiVector3D n = (p[1] - p[0]) ^ (p[2] - p[0]);
                for (unsigned k = 0; k < 3; ++k) {
                    ++normals;
                    agreeing += (normalMatrix * mesh.mNormals[face.mIndices[k]]) * n > 0;
                }
            }
        }
        SRoundTripPart part = RoundTripPartOf(triangles);
        part.normalsAgreeing = normals ? double(agreeing) / double(normals) : -1;
        part.uvs = mesh.HasTextureCoords(0);
        aiColor3D diffuse;
        if (mesh.mMaterialIndex < scene.mNumMaterials &&
            scene.mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
            part.hue = RoundTripHue(diffuse.r, diffuse.g, diffuse.b);
        parts.push_back(part);
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        RoundTripWalk(scene, *node.mChildren[c], global, parts);
}

// assimp's reading of a file: every mesh of every node, in world coordinates; empty when it
// reads nothing.
inline std::vector<SRoundTripPart> AssimpRoundTripParts(const std::string& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    std::vector<SRoundTripPart> parts;
    if (!scene || !scene->mRootNode)
        return parts;
    const auto ends = [&path](const char* extension) {
        return path.size() > 4 && path.compare(path.size() - 4, 4, extension) == 0;
    };
    // An FBX file's axes as it states them; a DXF drawing in its own coordinates (whatever turn
    // assimp gives its root).
    aiMatrix4x4 start;
    if (ends(".fbx"))
        start = RoundTripFbxAxes(*scene);
    else if (ends(".dxf"))
        start = aiMatrix4x4(scene->mRootNode->mTransformation).Inverse();
    RoundTripWalk(*scene, *scene->mRootNode, start, parts);
    return parts;
}

// How a file's space becomes the document's: mirrored in x (OBJ, FBX, COLLADA), in z (3DMF, and
// assimp's reading of a LightWave object) or with y and z changing places (DXF drawings, z up).
// Each is a mirror; the document's faces are wound the other way round from the files' ((c - a)
// x (b - a) is their outside), so the corners keep their order through it.
enum class ERoundTripSpace { kMirroredX, kMirroredZ, kSwappedYZ };

// The parts as one: all their triangles in one part (for readers that group a file's faces
// differently), without a colour.
inline SRoundTripPart RoundTripWhole(const std::vector<SRoundTripPart>& parts)
{
    std::vector<RoundTripTriangle> all;
    for (const SRoundTripPart& p : parts)
        all.insert(all.end(), p.corners.begin(), p.corners.end());
    return RoundTripPartOf(all);
}

// A document mesh in the files' space: its world corners taken back through the mirror. Its
// winding is the document's own: the flux of the faces' normals (as the mesh computes them)
// from its centre, which no mirror changes.
inline SRoundTripPart DocumentRoundTripPart(C3dTriangleMesh& mesh, ERoundTripSpace space = ERoundTripSpace::kMirroredX)
{
    std::vector<RoundTripTriangle> triangles;
    std::vector<C3dVector> normals;
    const C34Matrix& world = mesh.GetWorldMatrix();
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        const SMeshFace& face = *mesh.GetFace(f);
        RoundTripTriangle t;
        for (int k = 0; k < 3; ++k) {
            C3dVector w;
            world.TransformPoint(*mesh.GetVertex(uint32_t(face.vertex[k])), w);
            t[size_t(k)] = space == ERoundTripSpace::kMirroredX   ? std::array<double, 3>{-w.x, w.y, w.z}
                           : space == ERoundTripSpace::kMirroredZ ? std::array<double, 3>{w.x, w.y, -w.z}
                                                                  : std::array<double, 3>{w.x, w.z, w.y};
        }
        triangles.push_back(t);
        C3dVector n;
        mesh.GetInverseWorldMatrix().TransposeTransformVector(n, face.faceNormal);
        normals.push_back(space == ERoundTripSpace::kMirroredX   ? C3dVector(-n.x, n.y, n.z)
                          : space == ERoundTripSpace::kMirroredZ ? C3dVector(n.x, n.y, -n.z)
                                                                 : C3dVector(n.x, n.z, n.y));
    }
    SRoundTripPart part = RoundTripPartOf(triangles);
    std::array<double, 3> centre{};
    for (size_t i = 0; i < 3; ++i)
        centre[i] = part.lo[i] + part.spot[i] * (part.hi[i] - part.lo[i]);
    double flux = 0;
    for (size_t f = 0; f < triangles.size(); ++f) {
        const RoundTripTriangle& t = triangles[f];
        const double n[3] = {normals[f].x, normals[f].y, normals[f].z};
        for (size_t i = 0; i < 3; ++i)
            flux += n[i] * ((t[0][i] + t[1][i] + t[2][i]) / 3.0 - centre[i]);
    }
    part.winding = flux > 0 ? 1 : flux < 0 ? -1 : 0;
    part.uvs = mesh.UVCount() > 0;
    if (const auto* material = dynamic_cast<C3dMaterial*>(mesh.Material())) {
        const C3dColor& c = material->ColorChannel(kMatDiffuseC).constantA;
        part.hue = RoundTripHue(c.r, c.g, c.b);
    }
    return part;
}

// Compares the parts of a model with assimp's (or an earlier) reading: the same number of parts,
// each found in the other at the place one common scale and offset put it, with its triangles,
// bounds, mirror sense and winding.
inline void ExpectSameRoundTripParts(const std::vector<SRoundTripPart>& expected, const std::vector<SRoundTripPart>& got,
                                     const std::string& label)
{
    SCOPED_TRACE(label);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_FALSE(expected.empty());
    const auto overall = [](const std::vector<SRoundTripPart>& parts, std::array<double, 3>& lo,
                            std::array<double, 3>& hi) {
        lo = {1e300, 1e300, 1e300}, hi = {-1e300, -1e300, -1e300};
        for (const SRoundTripPart& p : parts)
            for (size_t i = 0; i < 3; ++i)
                lo[i] = std::min(lo[i], p.lo[i]), hi[i] = std::max(hi[i], p.hi[i]);
        return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    };
    std::array<double, 3> elo, ehi, glo, ghi;
    const double eExtent = overall(expected, elo, ehi), gExtent = overall(got, glo, ghi);
    ASSERT_GT(eExtent, 0);
    const double scale = gExtent / eExtent;
    const double tolerance = 2e-3 * gExtent;
    std::vector<bool> taken(got.size(), false);
    for (size_t e = 0; e < expected.size(); ++e) {
        SCOPED_TRACE("part " + std::to_string(e));
        std::array<double, 3> lo, hi;
        for (size_t i = 0; i < 3; ++i) {
            lo[i] = glo[i] + scale * (expected[e].lo[i] - elo[i]);
            hi[i] = glo[i] + scale * (expected[e].hi[i] - elo[i]);
        }
        size_t best = got.size();
        double bestDistance = 1e300;
        for (size_t g = 0; g < got.size(); ++g) {
            double d = 0;
            for (size_t i = 0; i < 3; ++i)
                d = std::max({d, std::fabs(got[g].lo[i] - lo[i]), std::fabs(got[g].hi[i] - hi[i])});
            if (!taken[g] && d < bestDistance)
                best = g, bestDistance = d;
        }
        ASSERT_LT(best, got.size());
        EXPECT_LT(bestDistance, tolerance) << "no part where the file puts it";
        taken[best] = true;
        const SRoundTripPart& g = got[best];
        EXPECT_EQ(g.triangles, expected[e].triangles);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(g.spot[i], expected[e].spot[i], 0.02) << "axis " << i << ": a mirror image";
        EXPECT_EQ(g.winding, expected[e].winding) << "triangles turned inside out";
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(g.hue[i], expected[e].hue[i], 0.02) << "diffuse colour " << i;
    }
}

// A chiral tetrahedron (no mirror symmetry: its edges along x, y and z are 1, 2 and 3 long),
// wound counter-clockwise seen from outside.
constexpr double kRoundTripTetra[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
constexpr int kRoundTripTetraFaces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// An OBJ model of three groups, each of its own material and placed apart at its own size, with
// texture coordinates but no picture; its material library is RoundTripMtl.
inline std::string RoundTripObj()
{
    std::string s = "# three parts\nmtllib parts.mtl\no parts\n";
    const struct {
        const char* group;
        const char* material;
        double scale, x, y, z;
    } parts[] = {{"left", "red", 1, -30, 0, 0}, {"top", "green", 2, 0, 10, 20}, {"right", "blue", 3, 40, -5, 0}};
    int base = 1;
    for (const auto& p : parts) {
        for (const auto& v : kRoundTripTetra)
            s += "v " + std::to_string(p.x + p.scale * v[0]) + " " + std::to_string(p.y + p.scale * v[1]) + " " +
                 std::to_string(p.z + p.scale * v[2]) + "\n";
        for (int i = 0; i < 4; ++i)
            s += "vt " + std::to_string(0.25 * i) + " " + std::to_string(1.0 - 0.2 * i) + "\n";
        s += std::string("g ") + p.group + "\nusemtl " + p.material + "\n";
        for (const auto& f : kRoundTripTetraFaces) {
            s += "f";
            for (int k : f)
                s += " " + std::to_string(base + k) + "/" + std::to_string(base + k);
            s += "\n";
        }
        base += 4;
    }
    return s;
}

inline std::string RoundTripMtl()
{
    return "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\nnewmtl blue\nKd 0 0 1\n";
}

// A DXF drawing (z up): the tetrahedron as a block of four faces, inserted at three offsets on
// layers of their own. (assimp scales an insert's point with the block and leaves its turn out,
// so scaled and turned inserts cannot be judged by it.)
inline std::string RoundTripDxf()
{
    const auto pair = [](int code, const std::string& value) { return std::to_string(code) + "\n" + value + "\n"; };
    std::string s = pair(0, "SECTION") + pair(2, "BLOCKS") + pair(0, "BLOCK") + pair(8, "0") + pair(2, "TETRA") +
                    pair(70, "0") + pair(10, "0") + pair(20, "0") + pair(30, "0");
    for (const auto& f : kRoundTripTetraFaces) {
        s += pair(0, "3DFACE") + pair(8, "0");
        for (int k = 0; k < 4; ++k)
            for (int axis = 0; axis < 3; ++axis)
                s += pair(10 + 10 * axis + k, std::to_string(kRoundTripTetra[f[std::min(k, 2)]][axis]));
    }
    s += pair(0, "ENDBLK") + pair(0, "ENDSEC") + pair(0, "SECTION") + pair(2, "ENTITIES");
    const struct {
        const char* layer;
        double x, y, z, scale, angle;
    } inserts[] = {{"A", 0, 0, 0, 1, 0}, {"B", 10, 0, 0, 1, 0}, {"C", 0, 6, 1, 1, 0}};
    for (const auto& i : inserts)
        s += pair(0, "INSERT") + pair(8, i.layer) + pair(2, "TETRA") + pair(10, std::to_string(i.x)) +
             pair(20, std::to_string(i.y)) + pair(30, std::to_string(i.z)) + pair(41, std::to_string(i.scale)) +
             pair(42, std::to_string(i.scale)) + pair(43, std::to_string(i.scale)) + pair(50, std::to_string(i.angle));
    return s + pair(0, "ENDSEC") + pair(0, "EOF");
}

// The tetrahedron as a text 3DMF file of four triangles, and as an OBJ file of the same faces
// for assimp (which reads neither 3DMF nor VRML 1.0).
inline std::string RoundTrip3dmf()
{
    std::string s = "3DMetafile ( 1 6 Normal toc> )\n";
    for (const auto& f : kRoundTripTetraFaces) {
        s += "Triangle (";
        for (int k : f)
            for (double c : kRoundTripTetra[k])
                s += " " + std::to_string(c);
        s += " )\n";
    }
    return s;
}

// The tetrahedron as a VRML 1.0 face set (no shape hints: counter-clockwise faces).
inline std::string RoundTripVrml()
{
    std::string s = "#VRML V1.0 ascii\nSeparator {\n Coordinate3 { point [";
    for (const auto& v : kRoundTripTetra)
        s += " " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + ",";
    s += " ] }\n IndexedFaceSet { coordIndex [";
    const char* comma = "";
    for (const auto& f : kRoundTripTetraFaces) {
        s += comma + (" " + std::to_string(f[0]) + ", " + std::to_string(f[1]) + ", " + std::to_string(f[2]) + ", -1");
        comma = ",";
    }
    return s + " ] }\n}\n";
}

inline std::string RoundTripTetraObj()
{
    std::string s;
    for (const auto& v : kRoundTripTetra)
        s += "v " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
    for (const auto& f : kRoundTripTetraFaces)
        s += "f " + std::to_string(f[0] + 1) + " " + std::to_string(f[1] + 1) + " " + std::to_string(f[2] + 1) + "\n";
    return s;
}

// A COLLADA scene in centimetres with z up: the tetrahedron instanced three times, under a
// scaled parent, a turned child of it, and a leaf under a node without geometry.
inline std::string RoundTripDae()
{
    std::string positions;
    for (const auto& v : kRoundTripTetra)
        for (double c : v)
            positions += std::to_string(c) + " ";
    std::string indices;
    for (const auto& f : kRoundTripTetraFaces)
        for (int k : f)
            indices += std::to_string(k) + " ";
    const std::string instance = R"(<instance_geometry url="#tetra"><bind_material><technique_common>)"
                                 R"(<instance_material symbol="paint" target="#red-material"/>)"
                                 R"(</technique_common></bind_material></instance_geometry>)";
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="centimeter" meter="0.01"/><up_axis>Z_UP</up_axis></asset>
  <library_effects><effect id="red-effect"><profile_COMMON><technique sid="common"><lambert>
    <diffuse><color>1 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect></library_effects>
  <library_materials><material id="red-material" name="red"><instance_effect url="#red-effect"/></material></library_materials>
  <library_geometries><geometry id="tetra" name="tetra"><mesh>
    <source id="tetra-positions"><float_array id="tetra-positions-array" count="12">)" +
           positions + R"(</float_array>
      <technique_common><accessor source="#tetra-positions-array" count="4" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="tetra-vertices"><input semantic="POSITION" source="#tetra-positions"/></vertices>
    <triangles material="paint" count="4"><input semantic="VERTEX" source="#tetra-vertices" offset="0"/><p>)" +
           indices + R"(</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene" name="scene">
    <node id="base" name="base"><translate>10 0 0</translate><scale>2 2 2</scale>)" +
           instance + R"(
      <node id="child" name="child"><translate>0 0 20</translate><rotate>0 0 1 90</rotate>)" +
           instance + R"(</node>
    </node>
    <node id="holder" name="holder"><translate>-30 5 0</translate><scale>0.5 0.5 0.5</scale>
      <node id="leaf" name="leaf"><translate>0 0 8</translate>)" +
           instance + R"(</node>
    </node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
}

// The same scene as an ASCII FBX file with z up and a unit scale: one geometry shared by three
// models, a turned child of a scaled parent and a leaf under a null.
inline std::string RoundTripFbx()
{
    std::string positions, indices;
    for (const auto& v : kRoundTripTetra)
        for (double c : v)
            positions += (positions.empty() ? "" : ",") + std::to_string(c);
    for (const auto& f : kRoundTripTetraFaces)
        for (int k = 0; k < 3; ++k)
            indices += (indices.empty() ? "" : ",") + std::to_string(k == 2 ? -f[k] - 1 : f[k]);
    const auto model = [](int id, const char* name, const char* kind, const char* properties) {
        return "\tModel: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + kind +
               "\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n" + properties + "\t\t}\n\t}\n";
    };
    return std::string(R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",2
		P: "UpAxisSign", "int", "Integer", "",1
		P: "FrontAxis", "int", "Integer", "",1
		P: "FrontAxisSign", "int", "Integer", "",-1
		P: "CoordAxis", "int", "Integer", "",0
		P: "CoordAxisSign", "int", "Integer", "",1
		P: "UnitScaleFactor", "double", "Number", "",2.54
	}
}
Objects:  {
	Geometry: 2000, "Geometry::tetra", "Mesh" {
		Vertices: *12 {
			a: )") + positions + R"(
		}
		PolygonVertexIndex: *12 {
			a: )" + indices + R"(
		}
		GeometryVersion: 124
		LayerElementMaterial: 0 {
			Version: 101
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: *1 {
				a: 0
			}
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
		}
	}
)" + model(3000, "base", "Mesh",
                 "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",10,0,0\n"
                 "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",2,2,2\n") +
           model(3001, "child", "Mesh",
                 "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,20\n"
                 "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,0,90\n") +
           model(3002, "holder", "Null",
                 "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",-30,5,0\n"
                 "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",0.5,0.5,0.5\n") +
           model(3003, "leaf", "Mesh", "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,8\n") +
           R"(	Material: 4000, "Material::red", "" {
		Version: 102
		ShadingModel: "lambert"
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",1,0,0
		}
	}
}
Connections:  {
	C: "OO",3000,0
	C: "OO",2000,3000
	C: "OO",4000,3000
	C: "OO",3001,3000
	C: "OO",2000,3001
	C: "OO",4000,3001
	C: "OO",3002,0
	C: "OO",3003,3002
	C: "OO",2000,3003
	C: "OO",4000,3003
}
)";
}
