#pragma once
// A canvas showing one image placed at an origin of the canvas: repainting blits the image and
// erases the rest. The image is set directly, read from a resource environment, or described
// by an 'imca' record that SetupFromRes reads after the canvas's own 'canv' record.

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/SpoolMem.h"

#include <cstdint>
#include <string>

class CImage;
class CResourceEnv;

// The 'imca' record: 72 bytes, big-endian: tag, version "0100", 16 bytes not read, the image's
// identity and 32-byte name, the image origin and the flags.
struct SImCanvasRecord {
    static constexpr size_t kSize = 72;
    static constexpr uint32_t kTag = 0x696D6361;     // 'imca'
    static constexpr uint32_t kVersion = 0x30313030; // "0100"
    enum : uint32_t {
        kShowsImage = 0x01,
        kByName = 0x02,
        kShared = 0x04,
        kPrivate = 0x08,
        kOwnsImage = 0x10,
        kCanvasRef = 0x20, // the image resource has the canvas's own identity or name
    };
    // Offsets of the fields.
    static constexpr size_t kIdentityAt = 24, kNameAt = 28, kOriginXAt = 60, kOriginYAt = 64, kFlagsAt = 68;

    // Checks a block of the record and swaps its numbers in place; false with code 2 on the
    // block for another size, tag or version.
    static bool StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);
};

inline constexpr const char* kCImCanvasResType = "imca";

class CImCanvas : public CCanvas {
public:
    CImCanvas(const CiRect& desktop, bool visible, EStyle style, const CImVector* background, int32_t priority);
    ~CImCanvas() override;

    // Shows image (nothing changes when it is the image shown already). The old image is
    // released when releaseOld is set; repaint paints at once (1 when that fails), else the
    // canvas is invalidated.
    int32_t SetImage(CImage* image, bool shared, bool releaseOld, bool repaint);
    // The image resource of env by identity or name: shared, a private copy or subscribed.
    int32_t SetImage(CResourceEnv& env, int32_t identity, bool shared, bool makePrivate, bool releaseOld,
                     bool repaint);
    int32_t SetImage(CResourceEnv& env, const char* name, bool shared, bool makePrivate, bool releaseOld,
                     bool repaint);
    int32_t SetImLogicalOrigin(const C2iVector& origin, bool repaint);

    CImage* Image() const { return image_; }
    const C2iVector& ImOrigin() const { return origin_; }
    bool OwnsImage() const { return ownsImage_; }
    bool ImageShared() const { return shared_; }

    // Copies the image into the destination's logical active area and fills the rest of it
    // with the background colour.
    virtual int32_t RasterizeOnto(CImage* dest);
    bool Repaint(const CiRect* rect) override;

    // The canvas's 'canv' record, then its 'imca' record when it has one.
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name) override;
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    static int32_t CreateFromRes(CImCanvas*& out, CResourceEnv& env, int32_t identity);
    static int32_t CreateFromRes(CImCanvas*& out, CResourceEnv& env, const char* name);

protected:
    CImCanvas() = default;
    void ResetImage(bool release);

private:
    int32_t SetImage_(CResourceEnv& env, int32_t identity, const char* name, bool shared, bool makePrivate,
                      bool releaseOld, bool repaint);
    static int32_t CreateFromRes_(CImCanvas*& out, CResourceEnv& env, int32_t identity, const char* name);

    CImage* image_ = nullptr;
    C2iVector origin_{0, 0};
    bool ownsImage_ = true;
    bool shared_ = false;
    // The identity and name the canvas was set up with.
    int32_t resIdentity_ = 0;
    std::string resName_;
    bool resByName_ = false;
};
