#pragma once
// The peer the import benchmarks compare with: assimp reading a file, triangulated as the
// importers' output is.

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <string>

// The triangles assimp reads from the file; -1 when it reads nothing.
inline long long AssimpPeerTriangles(const std::string& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    long long n = 0;
    for (unsigned i = 0; scene && i < scene->mNumMeshes; ++i)
        n += scene->mMeshes[i]->mNumFaces;
    return scene ? n : -1;
}
