#pragma once
// Block preset files: the tree object files (".vto"), tree shape presets (".tps") and leaf
// presets (".lps"). A file is a 216-byte header (size, version, flags, a 200-byte name and a
// reserved word) and a counted list of typed blocks; every block carries its id, a size, its
// payload and a short text. All values pass the preset stream, so they are big-endian.
//
// Readers skip what they do not know: header bytes beyond 216, block bytes beyond the payload
// and text, and whole blocks of an unknown id (by their size). Stream failures arrive as the
// preset errors of the step that failed.

#include <cstdint>
#include <list>
#include <vector>

#include "quarn/files/PresetStream.h"
#include "quarn/math/3dVector.h"

class CPresetBase {
public:
    static constexpr int32_t kHeaderSize = 216;
    static constexpr uint32_t kNameSize = 200;

    CPresetBase() = default;
    virtual ~CPresetBase();
    CPresetBase(const CPresetBase&) = delete;
    CPresetBase& operator=(const CPresetBase&) = delete;

    bool ClearHeader();
    bool IsValid() const { return true; }
    // Zeroes the name, then copies the text (at most 199 characters); null leaves it empty.
    bool SetName(const char* text);
    // Copies the name with its terminator into a buffer of 200 bytes.
    bool GetName(char* out) const;
    void SetVersion(const int32_t* v) { version_ = *v; }
    int32_t GetVersion() const { return version_; }
    void SetFlags(const int32_t* f) { flags_ = *f; }
    int32_t GetFlags() const { return flags_; }
    int32_t HeaderSize() const { return kHeaderSize; }
    int32_t DefaultHeaderSize() const { return kHeaderSize; }
    int32_t StoredHeaderSize() const { return headerSize_; }
    // Retains the new stream, then releases the old one.
    void SetStream(IPStream* stream);
    IPStream* Stream() const { return stream_; }
    bool PrepareHeader();
    // False without a stream; else true or a preset error.
    bool WriteHeader();
    // False without a stream or for a stored size below the bytes read (216); skips the bytes
    // of a longer header.
    bool ReadHeader();
    bool SkipUnused(int32_t declared, int32_t consumed);
    // Reads and drops n bytes, at most 16000 a read.
    void SkipBytes(uint32_t n);

protected:
    int32_t headerSize_ = 0;
    int32_t version_ = 0;
    int32_t flags_ = 0;
    char name_[kNameSize] = {};
    int32_t reserved_ = 0;
    IPStream* stream_ = nullptr;
};

class CBlockBase {
public:
    static constexpr int32_t kTextCapacity = 30;

    CBlockBase() = default;
    virtual ~CBlockBase() = default;
    virtual int32_t Id() const { return 0; }
    // The id, the size, the payload and the text.
    virtual bool Write(IPStream& stream);
    // After the id: the size, the payload, the text when the size leaves room for it, then the
    // bytes of the size not read.
    virtual bool Read(IPStream& stream);
    virtual void ComputeSize() { size_ = 0; }
    int32_t Size() const { return size_; }
    // A new block of the same kind with a copy of the payload (not the text); null when memory
    // is short. The settings blocks answer a new base block.
    virtual CBlockBase* New() const;
    // False for null or a text longer than 29 characters.
    bool SetText(const char* text);
    const char* Text() const { return text_; }
    void ClearText();
    int32_t TextSize() const;
    int32_t TextCapacity() const { return kTextCapacity; }
    uint32_t WriteText(IPStream& stream) const;
    uint32_t ReadText(IPStream& stream);
    bool SkipRest(IPStream& stream, int32_t declared, int32_t consumed);
    bool Skip(IPStream& stream, uint32_t n);

protected:
    // The framing around the payload: id, size, payload, text, and on reading the skip.
    bool WriteFramed_(IPStream& stream);
    bool ReadFramed_(IPStream& stream, bool unsignedTextTest);
    virtual void WritePayload_(IPStream&) {}
    // The bytes consumed; false when the payload cannot be held (the rest is left unread).
    virtual bool ReadPayload_(IPStream&, [[maybe_unused]] int32_t& consumed)
    {
        return true;
    }

    int32_t size_ = 0;
    char text_[kTextCapacity] = {};
};

class CBlocksPreset : public CPresetBase {
public:
    CBlocksPreset() = default;
    ~CBlocksPreset() override { Clear(); }

    // Appends and takes ownership; false for null.
    bool AddBlock(CBlockBase* block);
    uint32_t BlockCount() const { return uint32_t(blocks_.size()); }
    bool FirstBlock(CBlockBase*& out) const;
    // Unlinks the first block without deleting it.
    bool PopFirst();
    bool Clear();
    // False when the list is empty or there is no stream.
    bool Write();
    // Reads the whole file: false without a stream or for a header below 216 bytes; preset
    // errors for a damaged file (the blocks read before the damage stay in the list).
    bool Read();
    // A new empty block of the id (1 mesh, 2 material, 3 spline, 4 leaf material, 5 trunk
    // material, 6 and 7 tree settings); null for another id or when memory is short.
    static CBlockBase* MakeBlock(int32_t id);

private:
    std::list<CBlockBase*> blocks_;
};

// ---- The seven block kinds --------------------------------------------------------------------

// Tree settings: fields 1-18 (version 1, id 6), then the tree's size (version 2, id 7).
class CTreeSettingsBlock : public CBlockBase {
public:
    int32_t Id() const override { return 6; }
    bool Write(IPStream& stream) override { return WriteFramed_(stream); }
    bool Read(IPStream& stream) override { return ReadFramed_(stream, true); }
    void ComputeSize() override { size_ = 116 + TextSize() + 4; }

    int32_t minBranchesPerSegment = 0;
    int32_t maxBranchesPerSegment = 0;
    int32_t minSegments = 0;
    int32_t maxSegments = 0;
    int32_t leavesPerTwig = 0;
    double minBranchAngle = 0.0;
    double maxBranchAngle = 0.0;
    double branchStartWidth = 0.0;
    double branchEndWidth = 0.0;
    double minBranchingWidth = 0.0;
    double maxBranchingWidth = 0.0;
    double randomness = 0.0;
    double segmentDistribution = 0.0;
    double leafSize = 0.0;
    int32_t leafFormation = 0;
    double rotation = 0.0;
    double gravity = 0.0;
    int32_t reserved = 0;

protected:
    void WritePayload_(IPStream& stream) override;
    bool ReadPayload_(IPStream& stream, int32_t& consumed) override;
};

class CTreeSettingsBlock_v2 : public CTreeSettingsBlock {
public:
    int32_t Id() const override { return 7; }
    void ComputeSize() override { size_ = 140 + TextSize() + 4; }

    C3dVector treeSize;

protected:
    void WritePayload_(IPStream& stream) override;
    bool ReadPayload_(IPStream& stream, int32_t& consumed) override;
};

// A material as the bytes of a resource file holding it.
class CMatBlock : public CBlockBase {
public:
    int32_t Id() const override { return 2; }
    bool Write(IPStream& stream) override { return WriteFramed_(stream); }
    bool Read(IPStream& stream) override { return ReadFramed_(stream, true); }
    void ComputeSize() override { size_ = int32_t(data_.size()) + 4 + TextSize() + 4; }
    CBlockBase* New() const override;

    bool SetData(const char* bytes, uint32_t n);
    bool AllocateData(uint32_t n);
    bool CopyData(char* buffer, uint32_t capacity) const;
    uint32_t DataLength() const { return uint32_t(data_.size()); }
    const char* Data() const { return data_.data(); }
    bool FreeData();

protected:
    void WritePayload_(IPStream& stream) override;
    bool ReadPayload_(IPStream& stream, int32_t& consumed) override;
    std::vector<char> data_;
};

class CLeafMatBlock : public CMatBlock {
public:
    int32_t Id() const override { return 4; }
    CBlockBase* New() const override;
};

class CTrunkMatBlock : public CMatBlock {
public:
    int32_t Id() const override { return 5; }
    CBlockBase* New() const override;
};

class CSplineBlock : public CBlockBase {
public:
    int32_t Id() const override { return 3; }
    bool Write(IPStream& stream) override { return WriteFramed_(stream); }
    bool Read(IPStream& stream) override { return ReadFramed_(stream, false); }
    void ComputeSize() override { size_ = 24 * int32_t(points_.size()) + 4 + TextSize() + 4; }
    CBlockBase* New() const override;

    bool AddPoint(double x, double y, double z);
    uint32_t PointCount() const { return uint32_t(points_.size()); }
    bool FirstPoint(double& x, double& y, double& z) const;
    bool PopFirstPoint();

protected:
    void WritePayload_(IPStream& stream) override;
    bool ReadPayload_(IPStream& stream, int32_t& consumed) override;
    std::list<C3dVector> points_;
};

// An indexed polygon mesh: vertices, normals, texture coordinates, and faces of c corners
// with c vertex, normal and texture-coordinate indices each.
class CMeshBlock : public CBlockBase {
public:
    struct SFace {
        int32_t corners = 0;
        std::list<int32_t> vertices, normals, texCoords;
    };

    ~CMeshBlock() override;
    int32_t Id() const override { return 1; }
    bool Write(IPStream& stream) override { return WriteFramed_(stream); }
    bool Read(IPStream& stream) override { return ReadFramed_(stream, false); }
    // Counts the size field itself.
    void ComputeSize() override;
    CBlockBase* New() const override;

    bool AddVertex(double x, double y, double z);
    bool AddNormal(double x, double y, double z);
    bool AddTexCoord(double u, double v);
    bool BeginFace();
    bool SetFaceCornerCount(int32_t c);
    bool AddFaceVertex(int32_t i);
    bool AddFaceNormal(int32_t i);
    bool AddFaceTexCoord(int32_t i);
    bool EndFace();

    uint32_t VertexCount() const { return uint32_t(vertices_.size()); }
    uint32_t NormalCount() const { return uint32_t(normals_.size()); }
    uint32_t TexCoordCount() const { return uint32_t(texCoords_.size()); }
    uint32_t FaceCount() const { return uint32_t(faces_.size()); }
    bool FirstVertex(double& x, double& y, double& z) const;
    bool FirstNormal(double& x, double& y, double& z) const;
    bool FirstTexCoord(double& u, double& v) const;
    bool PopVertex();
    bool PopNormal();
    bool PopTexCoord();
    // Frees the current face and makes the first listed face current; false when none is left.
    bool NextFace();
    // Unlinks the first face; it stays current until the next NextFace.
    bool PopFace();
    int32_t FaceCornerCount() const { return current_ ? current_->corners : 0; }
    bool FirstFaceVertex(int32_t& i) const;
    bool FirstFaceNormal(int32_t& i) const;
    bool FirstFaceTexCoord(int32_t& i) const;
    bool PopFaceVertex();
    bool PopFaceNormal();
    bool PopFaceTexCoord();
    void ClearFaces();

    int32_t reserved = 0;

protected:
    void WritePayload_(IPStream& stream) override;
    bool ReadPayload_(IPStream& stream, int32_t& consumed) override;

private:
    std::list<C3dVector> vertices_, normals_;
    std::list<std::pair<double, double>> texCoords_;
    std::list<SFace*> faces_;
    SFace* current_ = nullptr;
    bool currentListed_ = false;  // the current face is still in the list
};
