// Writes every contraction of the vertex-pair contractor down as a record on its own copy of the
// mesh: which vertex went into which, which faces vanished, and every corner whose vertex, texture
// coordinate or normal changed. Finish renumbers vertices, faces, normals and texture coordinates
// into progressive order, so that record j is the split that introduces vertex j.
#pragma once

#include "plugins/terrainsaver/mesh/ContractionList.h"
#include "plugins/terrainsaver/mesh/IMesh.h"
#include "plugins/terrainsaver/mesh/NormalDirectionIndex.h"
#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

#include <map>

namespace yqk {

class ContractionRecorder {
public:
    // The normal update of one contraction looks at no more faces than this.
    static constexpr size_t kNormalFaces = 200;

    explicit ContractionRecorder(const IMESH& mesh);

    // A final vertex of a piece is recorded with itself as both vertices and no faces. Throws
    // ErrorX when a record would need more than 65535 faces or changes.
    void Record(Vertex& kept, Vertex& removed, const FaceSet& pairFaces, const FaceSet& movedFaces);
    void Finish();
    // The mesh in progressive order and its records; both stay the recorder's.
    void GetResult(IMESH*& mesh, ContractionList*& list);

    // Renumber the copy's normals (texture coordinates) in the order the records first use them
    // (see ReorderNormals, ReorderTexCoords); run by Finish.
    void reOrderNormals();
    void reOrderTexCoords();

private:
    struct NormalEntry_ {
        uint32_t face = 0;
        std::array<float, 3> normal = {0, 0, 0};
        int32_t smoothingGroup = 0;
        bool done = false;
    };

    void RecordVertexCorners(ContractionRecord& r, Vertex& kept, Vertex& removed, const FaceSet& moved);
    void RecordTexCoords(ContractionRecord& r, Vertex& kept, Vertex& removed, const FaceSet& pairFaces, const FaceSet& moved);
    void RecordNormals(ContractionRecord& r, Vertex& kept, const std::vector<ContractionFace*>& around);
    void SetCornerNormal(ContractionRecord& r, uint32_t face, uint32_t vertex, int32_t normal);
    std::array<float, 3> FaceNormal(uint32_t face) const;

    uint32_t verticesRecorded_ = 0;
    uint32_t facesRecorded_ = 0;
    // The recording order of each vertex (face) by its index; the first recording of an index
    // keeps its place.
    class RecordingOrder_ {
    public:
        static constexpr uint32_t kUnrecorded = 0xFFFFFFFFu;
        explicit RecordingOrder_(size_t count) : rank_(count, kUnrecorded) {}
        // Throws ErrorX for an index beyond the mesh's.
        void Note(uint32_t index, uint32_t rank);
        // f(index, rank) for every recorded index, in index order.
        template <class F>
        void ForEach(F&& f) const
        {
            for (size_t i = 0; i < rank_.size(); ++i)
                if (rank_[i] != kUnrecorded)
                    f(uint32_t(i), rank_[i]);
        }

    private:
        std::vector<uint32_t> rank_;
    };
    RecordingOrder_ vertexOrder_;
    RecordingOrder_ faceOrder_;
    std::vector<ContractionRecord> records_;  // filled from the last slot down
    int64_t nextSlot_ = 0;
    std::map<uint32_t, int32_t> removedCorner_;  // corner of the removed vertex per moved face
    ContractionList list_;
    IMESH copy_;
    std::vector<NormalEntry_> normalScratch_;
    std::vector<ContractionFace*> keptFaces_;  // scratch lists of Record
    std::vector<ContractionFace*> around_;
    NormalDirectionIndex normalIndex_;
};

}  // namespace yqk
