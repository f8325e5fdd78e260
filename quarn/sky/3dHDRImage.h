#pragma once
// C3dHDRImage: the high-dynamic-range picture that surrounds the scene. The sky owns one; the
// miss shading shows it behind the scene and in reflections, and the image lighting takes its
// light from the light samples extracted from it. Pixels are shared-exponent colours, shared
// between copies; an 8-bit tone-mapped picture can stand in for them in the background.
//
// Stored record, after the 264-byte entity header, in the writer's byte order (the whole
// record's first word other than 1: every field below and every pixel float is swapped):
//   0    int32     version, written 3
//   4    uint32    flag word
//   8    double    quality, 0-1
//   16   double    intensity
//   24   double    effect
//   32   int32     width in pixels
//   36   int32     height in rows
//   40   double    radius
//   48   uint8     falloff mode: 0 none, 1 linear, 2 squared
//   49   3 bytes   padding
//   52   double[3] orientation angles x, y, z in radians
//   76   float     saturation
//   80   float     background depth of field
//   84   float     shadow intensity
//   88   uint8     cast shadows
//   89   3 bytes   padding
//   92   int32     resource id of the object names ("Exclude obj"), 0 none
//   96   int32     exclude mode (the low byte is kept)
//   100  float     shadow softness
//   104  float     transparency
//   108  float     specularity
//   112  32 bytes  reserved, zero
//   144  width x height pixels, rows from the top, each four floats: the red, green and blue
//        mantissa bytes and the exponent byte as numbers 0-255
// Version 1 has a 40-byte header (offsets 0-39; radius 10, the rest defaults); version 2 a
// 128-byte header with the fields up to offset 67 except the third angle (0). A record that
// does not end where its pixels end loses its object-name link.

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/sky/ObjectNameSet.h"

class CImage;
class CImNavigator;

// One pixel: red, green and blue mantissas, then the shared exponent (0: black).
struct C3dHDRIColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t e = 0;
};

class C3dHDRImage : public C3dAnimBase {
public:
    static constexpr uint32_t kDefaultFlags = 0x1c4;
    static constexpr uint32_t kResetFlags = 0x44;
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kHeaderSize = 144;
    static constexpr uint32_t kPixelSize = 16;

    enum : uint32_t {
        kRenderImage = 0x2,      // takes part in rendering at all
        kBackgroundImage = 0x4,  // rays that leave the scene see it
        kLightFromInside = 0x8,
        kToneMapped = 0x10,      // the tone-mapped picture stands in for the pixels
        kCompatSpecularity = 0x20,
        kNoIntensity = 0x40,     // decoding leaves the intensity out
        kSecondaryRays = 0x80,   // secondary rays that leave the scene take its colour
        kNoPictureSecondary = 0x100,
    };

    using CPixels = std::vector<C3dHDRIColor>;

    C3dHDRImage();
    ~C3dHDRImage() override;

    uint32_t FamilyCode() const override { return FourCC("HDRI"); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("HDRI"); }
    const char* ResourceTypeName() const override { return "C3dHDRImage"; }
    uint32_t ChannelCount() const override { return 0; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // The base's reset of the animation data, then ResetValues.
    void SetDefaults() override;
    // 408 + 16 x width x height (saturated at the largest 32-bit size).
    uint32_t PersistentSize() const override;
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The base's load, then the object names (a failure there is not reported) and the
    // tone-mapped picture.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The object names under a free id, the scene file's HDRI mark, then the base's entry.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // Removes nothing.
    int32_t RemoveResEntries(C3dEntityStore&, int32_t) override { return 0; }

    // Settings back to their defaults; saturation, depth of field, shadows, the light samples,
    // the prepared marks and the object-name id stay.
    void ResetValues();
    // 0 when both are the same image, 1 without a source. The copy shares the source's pixels
    // and picture; its lighting-prepared mark is cleared; light samples and the object-name id
    // are not copied.
    static int32_t CopyValues(C3dHDRImage* destination, const C3dHDRImage* source);
    bool HasPixels() const { return pixels != nullptr; }
    // Pixels a lookup may read: width x height when the array holds them, else 0.
    uint64_t UsablePixelCount() const;
    bool TestFlags(uint32_t bits) const { return (flags & bits) != 0; }
    // The light samples were prepared, with exactly that quality flag.
    bool IsLightingPrepared(uint8_t qualityFlag) const { return lightingPrepared && preparedWithQuality == qualityFlag; }
    // Slider 0-100 to radius: 0.1 below 5, 0.1-1 up to 50, 1-10 up to 100; and back.
    void SetRadiusFromSlider(double v);
    double RadiusSliderValue() const;
    // Red, green and blue of one pixel: mantissa x 2^(exponent - 136), exponents above 136 taken
    // as 136, times the intensity unless flag 0x40 is set; exponent 0 is black.
    void DecodePixel(const C3dHDRIColor& pixel, double& red, double& green, double& blue) const;
    // The colour seen in a world direction (any length), turned by the program-wide HDRI
    // orientation first: a square image is an angular map, any other a longitude-latitude map
    // with its pole on +y. Bilinear between the four nearest pixels, or the tone-mapped
    // picture's with usePicture; saturate mixes toward grey by the saturation. Black for a
    // direction along the turned z axis and for an image without usable pixels.
    void LookupDirection(const C3dVector& direction, C3dColor& out, bool saturate, bool usePicture) const;
    // Channels of the tone-mapped picture's pixel / 255; nothing without a picture or outside it.
    void PicturePixel(int32_t column, int32_t row, double& red, double& green, double& blue) const;
    // The same, true when it was read; false (nothing written) without a picture or outside it.
    bool ReadPixel8(int32_t x, int32_t y, double& red, double& green, double& blue) const;
    // The diffuse weight of light sample index (times the image's intensity) and its specular
    // weight; false, out untouched, for an index the weight arrays do not have.
    bool LightDiffuseWeight(int32_t index, double& out) const;
    bool LightSpecularWeight(int32_t index, double& out) const;
    // The unit direction that a pixel shows, in the image's own frame (pole on +z).
    C3dVector PixelDirection(int32_t column, int32_t row) const;
    // Reduces the dense light samples to one sample per region of a median cut of depth - 1
    // passes on a one-degree grid, with energies and specular energies.
    void ExtractLightSamples(double depth);

    // The image's own projection: 0 (light probe) when square, 1 (longitude-latitude) when
    // twice as wide as high, else -1.
    int32_t OwnProjection() const;
    // The output size of projection type 0-4: false with the image's own size when the type
    // is its own projection; true with the sizes untouched for other types.
    bool ProjectionSize(int32_t type, int32_t& outWidth, int32_t& outHeight) const;
    // One output row of the projection, four bytes a pixel (shared-exponent form) into row
    // (rowBytes long). false when the caller is to take the image's own row: the type is the
    // image's own, row is null or too short, or rowIndex is outside the output; true without
    // writing for a type above 4.
    bool ProjectRow(int32_t type, uint8_t* row, uint32_t rowBytes, int32_t rowIndex) const;
    // The output pixel is black by the layout: a corner cell of a cross or strip, or outside
    // the disc of a light probe.
    bool IsOutsideLayout(int32_t type, int32_t column, int32_t row) const;

    // Builds the tone-mapped picture (flag 0x10) anew from the pixels; false when it could
    // not be made. progress may be null.
    bool ToneMap(int32_t (*progress)(const char* text, int32_t done, int32_t total));
    // The pixels convolved with a Phong lobe of the exponent; no effect without pixels. 0, or
    // the non-zero answer of the progress report that cancelled it (the image unchanged).
    int32_t ConvolvePhong(float exponent);
    // The same at the given working size.
    int32_t ConvolvePhongAt(float exponent, int32_t workWidth, int32_t workHeight);
    // A 512 x 512 bilinear copy of the source's pixels: 0; 26 without source pixels; 9 when
    // the pixels cannot be had (destination size and intensity 0).
    static int32_t MakePreviewCopy(const C3dHDRImage& source, C3dHDRImage& destination);
    // An 8-bit version of the image (channels of 1 or more white) into pixels of
    // width x height, resampled bilinearly; false when the image has no usable pixels.
    bool MakeThumbnail(std::vector<CImVector>& out, uint32_t width, uint32_t height) const;

    // Gives up the pixels (width and height become 0), or the picture and its navigator.
    void ReleasePixels();
    void ReleasePicture();

    uint32_t flags = kDefaultFlags;
    int32_t width = 0;
    int32_t height = 0;
    double effect = 1.0;
    double intensity = 0.0;
    double quality = 0.5;
    std::shared_ptr<CPixels> pixels;
    uint8_t lightingPrepared = 0;
    // Set when a sky render filled the pixels completely; not stored, not copied.
    uint8_t renderedFromSky = 0;
    uint8_t preparedWithQuality = 0;
    std::vector<C3dVector> lightDirections;
    std::vector<C3dColor> lightColors;
    std::vector<double> lightEnergies;
    std::vector<double> specularEnergies;
    int32_t lightSampleCount = 0;
    double orientation[3] = {0.0, 1.5707963267948966, 0.0};
    double radius = 1.0;
    uint8_t falloffMode = 0;
    float saturation = 1.0f;
    float backgroundDof = 1.0f;
    // How the sky lies over the image in the background: -1 adds it, else its blend factor.
    float skyBlend = -1.0f;
    uint8_t castShadows = 1;
    float shadowIntensity = 1.0f;
    float shadowSoftness = 0.0f;
    float transparency = 0.0f;
    float specularity = 1.0f;
    CObjectNameSet objectNames;
    uint8_t excludeMode = 1;
    int32_t objectNameId = 0;
    std::shared_ptr<CImage> picture;
    std::shared_ptr<CImNavigator> pictureNavigator;
};

// The program-wide orientation of the HDRI image: rows r0-r2 turn a world direction into the
// image's frame. The lighting preparation sets it before a render; identity until then.
// A copy of the image's shared pointer to its pixels (the shared count raised atomically), so
// that a reader keeps them while the image may drop them.
inline std::shared_ptr<C3dHDRImage::CPixels> GetHdriPixels(const C3dHDRImage& image)
{
    return image.pixels;
}

struct SHdriOrientation {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
SHdriOrientation& HdriOrientation();

// The cell of the light-sample grid (180 rows of polar angle from +y, 360 columns of azimuth,
// one degree each) that a direction falls in, rounded to the nearer degree with wrapping; false
// for a direction that is not a number.
bool LightSampleGridCell(const C3dVector& direction, int32_t& row, int32_t& column);

// A region of the light-sample grid in cells: rows top to bottom, columns left to right.
using CLightRegionList = std::vector<CRect>;
// One median-cut pass: each region wider or taller than one cell is cut where its energy
// (grid of 180 rows x 360 columns) is halved, across its longer side.
void SplitLightRegions(CLightRegionList& regions, const double* energyGrid);

// The point of a cube face (0 +z, 1 -z, 2 -x, 3 +x, 4 +y, 5 -y) at face coordinates s, t in
// [0, 1], normalised.
void CubeFaceDirection(int32_t face, float s, float t, C3dVector& out);
// The shared-exponent form of a colour: mantissas of the largest channel's exponent and that
// exponent + 128; black is (0, 0, 0, 128).
C3dHDRIColor EncodeHDRIColor(float red, float green, float blue);

struct SFloatColorBuffer;
// The size the Phong convolution works at: 128 x 128 for a square image, else 256 x 128.
void PhongWorkingSize(int32_t width, int32_t height, int32_t& workWidth, int32_t& workHeight);
// The lobe-weighted average colour around the normal of the buffer (at the image's size),
// each pixel seen in its direction; black when no pixel faces the normal.
void PhongLobeAverage(const C3dHDRImage& image, C3dColor& out, const C3dVector& normal,
                      const SFloatColorBuffer& buffer, float exponent);
// A bilinear resampling of the source into out (allocated at the new size); false when out
// could not be allocated.
bool ResampleFloatImage(const SFloatColorBuffer& source, SFloatColorBuffer& out, int32_t width, int32_t height);

// Allocates an image with its defaults; null when it cannot be had or is not valid.
C3dHDRImage* CreateHDRImage();

std::ostream& operator<<(std::ostream& os, const C3dHDRImage& image);
