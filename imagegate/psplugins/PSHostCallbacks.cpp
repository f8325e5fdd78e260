/*
 * Answers the calls an image plug-in makes back into its host: memory, progress, cancelling,
 * properties, colour conversion, preview drawing and error text. CPlugInHandles keeps a table of
 * the blocks it has issued with their sizes, and the buffer suite allocates through it, so blocks
 * a plug-in leaves behind are freed with the table. Progress and cancelling share one owner slot,
 * which a run has to take before its record can receive either and release when it ends. Colours
 * are converted in two steps, from the source space to RGB fractions and from those to the target
 * space. Services that are not offered answer with an error, a null or a zero.
 */
#include "imagegate/psplugins/PSHostCallbacks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/psplugins/PSPluginRecords.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/PixelRows.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/ColorDialogs.h"
#include "platform/Bitmap.h"
#include "platform/GdiDraw.h"

// HostProc raises this for a request it does not recognise, and nothing here lowers it again, so a
// reader has to clear it before the run it wants to judge.
bool gPlugInUnsupportedRequest = false;

bool IsControlKeyDown()
{
    return HostKeyHeld(EHostKey::kControl);
}

bool IsOptionKeyDown()
{
    return HostKeyHeld(EHostKey::kOption);
}

bool IsUserCancelKeyDown()
{
    return HostKeyHeld(EHostKey::kUserCancel);
}

// ---- Handles and buffers ------------------------------------------------------------------------

CPlugInHandles::~CPlugInHandles()
{
    // Frees the blocks the plug-in never disposed of. Map keys are const, so a copy of the handle
    // goes to the free call.
    for (auto& [handle, size] : sizes_) {
        GlobalHandle h = handle;
        GlobalFreeHandle(h);
    }
}

GlobalHandle CPlugInHandles::New(int32_t size)
{
    GlobalHandle handle = nullptr;
    if (size < 0 || GlobalAllocMovable(size, handle) != kNoErr)
        return nullptr;
    // Recording the size can itself run out of memory. The block is then freed at once, because a
    // handle missing from the table could never be resized, disposed of or cleaned up.
    try {
        sizes_[handle] = size;
    } catch (...) {
        GlobalFreeHandle(handle);
        return nullptr;
    }
    return handle;
}

// A null handle, one from elsewhere, or one already disposed of is not in the table and is
// ignored, so the free call sees only blocks issued by New.
void CPlugInHandles::Dispose(GlobalHandle handle)
{
    auto it = handle ? sizes_.find(handle) : sizes_.end();
    if (it == sizes_.end())
        return;
    sizes_.erase(it);
    GlobalFreeHandle(handle);
}

// Gives 0 for a null or unknown handle, the same answer as for an owned block of size zero.
int32_t CPlugInHandles::GetSize(GlobalHandle handle) const
{
    auto it = handle ? sizes_.find(handle) : sizes_.end();
    return it == sizes_.end() ? 0 : it->second;
}

// A refused call and a failed resize both return -1 but differ in effect: a negative size leaves
// the block and its entry intact, while a failed resize ends the handle's life.
int16_t CPlugInHandles::SetSize(GlobalHandle handle, int32_t size)
{
    auto it = handle ? sizes_.find(handle) : sizes_.end();
    if (it == sizes_.end() || size < 0)
        return -1;
    // The old size marks where the new bytes begin, so it is read before the entry is updated:
    // growing 100 to 160 clears bytes 100 to 159.
    const int32_t old = it->second;
    if (GlobalReAllocMovable(size, handle) != kNoErr) {
        sizes_.erase(it); // the block went with the failed resize
        return -1;
    }
    // A grown block is zero-filled like a new one.
    if (size > old)
        std::memset(static_cast<char*>(*handle) + old, 0, size_t(size - old));
    it->second = size;
    return 0;
}

void* CPlugInHandles::Lock(GlobalHandle handle) const
{
    void* address = nullptr;
    if (!Owns(handle) || GlobalLockHandle(handle, address) != kNoErr)
        return nullptr;
    return address;
}

// On failure the caller's handle is set to null as well as -1 being returned; only a null out
// pointer leaves nothing written.
int16_t CPlugInBufferSuite::Allocate(int32_t size, GlobalHandle* out)
{
    if (!out)
        return -1;
    *out = handles_.New(size);
    return *out ? 0 : -1;
}

// ---- Progress and cancelling ----------------------------------------------------------------------

namespace {

// The one run that may show progress and be marked as cancelled; null when there is none.
sPSPluginRecord* gPSHostProgressOwner = nullptr;

} // namespace

// The first taker keeps the slot. A run started inside another gets false, as does a second take
// by the same record, so the outer run's progress bar is not replaced.
bool TakePlugInProgress(sPSPluginRecord* record)
{
    if (gPSHostProgressOwner || !record)
        return false;
    gPSHostProgressOwner = record;
    return true;
}

void ReleasePlugInProgress(sPSPluginRecord* record)
{
    // A record that does not hold the slot changes nothing here, so a nested run that failed to
    // take it can still call this without closing the outer bar.
    if (!record || record != gPSHostProgressOwner)
        return;
    if (record->progress)
        CloseProgress(record->progress);
    record->progress = nullptr;
    gPSHostProgressOwner = nullptr;
}

sPSPluginRecord* PlugInProgressOwner()
{
    return gPSHostProgressOwner;
}

// The bar is opened on the first call, not when the slot is taken, so a plug-in that never reports
// progress shows none. The total of that first call sets its range.
void HostProgress(int32_t done, int32_t total)
{
    sPSPluginRecord* owner = gPSHostProgressOwner;
    if (!owner)
        return;
    if (!owner->progress) {
        owner->progress = OpenProgress(total, PlugInDisplayName(*owner));
        if (!owner->progress)
            return;
        owner->progressThreshold = 0.1f;
    }
    if (!owner->progressAllowed || total <= 0)
        return;
    // Updates are thinned to steps of at least a tenth. With a total of 200, a report of 30 gives
    // 0.15 and moves the threshold to about 0.25, so 40 is skipped and 60 gets through.
    const float x = float(done) / float(total);
    if (x >= owner->progressThreshold) {
        ProgressAdvanceTo(owner->progress, PlugInDisplayName(*owner), done);
        owner->progressThreshold = x + 0.1f;
    }
}

// Has the signature of HostProgress, so it can stand in its place where reports are to be ignored.
void HostNoProgress(int32_t, int32_t) {}

uint8_t HostTestAbort()
{
    if (!IsUserCancelKeyDown())
        return 0;
    // The mark on the record outlasts the key press, so the run can still tell it was cancelled
    // after the key is released. Without an owner the plug-in still gets its 1.
    if (gPSHostProgressOwner)
        gPSHostProgressOwner->cancelled = 1;
    return 1;
}

// ---- Properties, resources, services ------------------------------------------------------------

namespace {

constexpr uint32_t kPSHostModeKey = 0x6D6F6465;     // 'mode'
constexpr uint32_t kPSHostChannelsKey = 0x6E756368; // 'nuch'
constexpr uint32_t kPSHostExtensionCode = 0x7A4F4C6B; // 'zOLk'

} // namespace

int16_t HostGetProperty(uint32_t signature, uint32_t key, int32_t, int32_t* simpleValue, void** complexValue,
                        int16_t imageMode)
{
    // Only two keys under the host's own signature are known; for others the outputs are left
    // untouched.
    if (signature != kHostSignature || (key != kPSHostModeKey && key != kPSHostChannelsKey))
        return kPSHostInsufficient;
    // The mode comes from the caller's imageMode, while the channel count is 3 whatever the mode.
    // Both are plain integers, so the complex value is set to null.
    if (simpleValue)
        *simpleValue = key == kPSHostModeKey ? int32_t(imageMode) : 3;
    if (complexValue)
        *complexValue = nullptr;
    return kPSNoErr;
}

int16_t HostSetProperty(uint32_t signature, uint32_t key, int32_t, int32_t, void*)
{
    // The two known keys are accepted but the value is not stored; HostGetProperty goes on
    // answering from its own arguments.
    return signature == kHostSignature && (key == kPSHostModeKey || key == kPSHostChannelsKey) ? kPSNoErr
                                                                                             : kPSHostInsufficient;
}

int16_t HostCountResources(uint32_t)
{
    // Zero agrees with HostGetResource, which returns null, and HostAddResource, which refuses: to
    // the plug-in the resource list is permanently empty.
    return 0;
}

void* HostGetResource(uint32_t, int16_t)
{
    return nullptr;
}

void HostDeleteResource(uint32_t, int16_t) {}

int16_t HostAddResource(uint32_t, void*)
{
    return kPSHostInsufficient;
}

int16_t HostImageService()
{
    return kPSMemFull;
}

int16_t HostChannelPort()
{
    return kPSHostInsufficient;
}

int32_t HostAcquireSuite(const char*, int32_t, const void** suite)
{
    // The pointer is cleared so that a plug-in looking only at it, and not at the result, finds
    // null instead of an old value.
    if (suite)
        *suite = nullptr;
    return kPSHostInsufficient;
}

int32_t HostReleaseSuite(const char*, int32_t)
{
    return 0;
}

uint8_t HostIsEqual(const char*, const char*)
{
    return 0;
}

// These blocks come from the C heap and are not entered in CPlugInHandles: the plug-in must give
// them back through HostFreeBlock. Failure shows as a null block, since the result is 0 either
// way.
int32_t HostAllocateBlock(int32_t size, void** block)
{
    if (block)
        *block = size >= 0 ? std::malloc(size_t(size)) : nullptr;
    return 0;
}

int32_t HostFreeBlock(void* block)
{
    std::free(block);
    return 0;
}

int32_t HostReallocateBlock(void* block, int32_t size, void** out)
{
    // A negative size does not reach realloc, so the old block stays valid and the plug-in
    // receives null. The same holds when realloc runs out of memory.
    void* grown = size >= 0 ? std::realloc(block, size_t(size)) : nullptr;
    if (out)
        *out = grown;
    return 0;
}

int32_t HostUndefined()
{
    return 0;
}

int32_t HostSpace(int32_t rows, int32_t columns, int32_t planes)
{
    // Adds a margin of 4 to rows and columns and counts at least 4 planes: 100 by 200 with 3
    // planes gives 104 * 204 * 4 = 84864. The 64-bit product lets a result too large for the
    // return type be noticed: 30000 by 30000 comes to about 3.6 billion and answers -1.
    const int64_t space = (int64_t(rows) + 4) * (int64_t(columns) + 4) * (planes > 4 ? planes : 4);
    return space > 0 && space <= INT32_MAX ? int32_t(space) : -1;
}

void HostProc(int16_t selector, int32_t* data)
{
    // The first 32 bits of the data decide whether it is an extension record, so the cast is made
    // only after they match.
    if (data && uint32_t(*data) == kPSHostExtensionCode) {
        HandleAppExtensionRequest(selector, reinterpret_cast<SAppExtensionRecord*>(data));
        return;
    }
    gPlugInUnsupportedRequest = true;
}

namespace {

// Colour spaces of the colour services, and their components as bytes (hue 0-255 for 0-360
// degrees).
enum : int16_t {
    kPSSpaceRGB = 0,
    kPSSpaceHSB = 1,
    kPSSpaceCMYK = 2,
    kPSSpaceLab = 3,
    kPSSpaceGrey = 4,
    kPSSpaceHSL = 5,
    kPSSpaceXYZ = 6
};

// Lab and XYZ against the D65 white of sRGB; the bytes hold L 0-100 as 0-255, a and b offset by
// 128, X, Y and Z as fractions of the white's.
constexpr double kPSWhite[3] = {0.95047, 1.0, 1.08883};

// PSHostLinear and PSHostGamma are the two directions of the sRGB curve. Their limits belong
// together, as 0.04045 / 12.92 is about 0.00313, so a value returns through the branch it came
// from.
double PSHostLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double PSHostGamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

void PSHostRgbToXyz(const double rgb[3], double xyz[3])
{
    const double r = PSHostLinear(rgb[0]), g = PSHostLinear(rgb[1]), b = PSHostLinear(rgb[2]);
    // Each row adds up to the matching entry of kPSWhite, so RGB white divided by the white point
    // gives 1, 1, 1, and in Lab the bytes 255, 128, 128. Change the matrix and the white together.
    xyz[0] = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    xyz[1] = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    xyz[2] = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
}

void PSHostXyzToRgb(const double xyz[3], double rgb[3])
{
    const double x = xyz[0], y = xyz[1], z = xyz[2];
    // Colours outside the RGB range can give negative amounts, which become 0 here. Amounts above
    // 1 pass on, and PSHostFromRgb limits its results at the end.
    rgb[0] = PSHostGamma(std::max(0.0, 3.2404542 * x - 1.5371385 * y - 0.4985314 * z));
    rgb[1] = PSHostGamma(std::max(0.0, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z));
    rgb[2] = PSHostGamma(std::max(0.0, 0.0556434 * x - 0.2040259 * y + 1.0572252 * z));
}

double PSHostLabF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }
// Tests the cube of f against the limit PSHostLabF uses on t, so both directions change from the
// cube to the straight part at the same point.
double PSHostLabInverse(double f) { return f * f * f > 216.0 / 24389 ? f * f * f : (116 * f - 16) * 27 / 24389; }

// A plain range test, which works because the space numbers run without gaps from RGB to XYZ. A
// space added outside that range would be refused.
bool PSHostCanConvert(int16_t space)
{
    return space >= kPSSpaceRGB && space <= kPSSpaceXYZ;
}

// Hue (0-1), saturation, value into red, green, blue (0-1).
void PSHostHsvToRgb(double h, double s, double v, double rgb[3])
{
    // The remainder brings hue 1.0, which byte 255 yields, back to sector 0, so the table index
    // stays within 0 to 5. Byte 85 is a third of the circle: sector 2, which at full saturation
    // and value gives pure green.
    const double sector = std::fmod(h * 6.0, 6.0);
    const int i = int(sector);
    const double f = sector - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int k = 0; k < 3; ++k)
        rgb[k] = table[i][k];
}

double PSHostHue(double r, double g, double b, double max, double delta)
{
    // Greys have no hue, and returning 0 avoids dividing by a zero delta.
    if (delta <= 0)
        return 0;
    // The largest component picks the third of the circle, and the other two give the offset in
    // it. Red 1, green 0, blue 0.5 gives -0.5, or -0.083 after the division by 6, which wraps to
    // 0.917.
    double h = max == r ? (g - b) / delta : max == g ? 2 + (b - r) / delta : 4 + (r - g) / delta;
    h /= 6;
    return h < 0 ? h + 1 : h;
}

// Into RGB bytes from the space, and out of them.
void PSHostToRgb(int16_t space, const int16_t* in, double rgb[3])
{
    // Only the low byte of each component counts, so -1 reads as 255 and 256 as 0.
    const double a = (in[0] & 0xFF) / 255.0, b = (in[1] & 0xFF) / 255.0, c = (in[2] & 0xFF) / 255.0;
    switch (space) {
    case kPSSpaceHSB:
        PSHostHsvToRgb(a, b, c, rgb);
        return;
    case kPSSpaceHSL: {
        // Turns lightness and its saturation into value and HSV saturation so that one routine
        // serves both spaces. Lightness 0.25 at full saturation gives value 0.5 and saturation 1.
        // Black has value 0 and skips the division.
        const double v = c <= 0.5 ? c * (1 + b) : c + b - c * b;
        const double s = v > 0 ? 2 * (v - c) / v : 0;
        PSHostHsvToRgb(a, s, v, rgb);
        return;
    }
    case kPSSpaceCMYK:
        rgb[0] = 1 - a, rgb[1] = 1 - b, rgb[2] = 1 - c;
        return;
    case kPSSpaceGrey:
        rgb[0] = rgb[1] = rgb[2] = a;
        return;
    case kPSSpaceLab: {
        const double L = a * 100, A = (in[1] & 0xFF) - 128.0, B = (in[2] & 0xFF) - 128.0;
        const double fy = (L + 16) / 116, fx = fy + A / 500, fz = fy - B / 200;
        const double xyz[3] = {kPSWhite[0] * PSHostLabInverse(fx), kPSWhite[1] * PSHostLabInverse(fy),
                               kPSWhite[2] * PSHostLabInverse(fz)};
        PSHostXyzToRgb(xyz, rgb);
        return;
    }
    case kPSSpaceXYZ: {
        const double xyz[3] = {a * kPSWhite[0], b * kPSWhite[1], c * kPSWhite[2]};
        PSHostXyzToRgb(xyz, rgb);
        return;
    }
    default:
        // Reached for RGB, since PSHostConvertColour has already turned away numbers outside the
        // range.
        rgb[0] = a, rgb[1] = b, rgb[2] = c;
        return;
    }
}

void PSHostFromRgb(int16_t space, const double rgb[3], int16_t* out)
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
    // Starts as plain RGB with a zero fourth component, so the RGB case needs no code of its own
    // and a space with three components writes 0 to the fourth.
    double v[4] = {r, g, b, 0};
    switch (space) {
    case kPSSpaceHSB:
        v[0] = PSHostHue(r, g, b, max, delta), v[1] = max > 0 ? delta / max : 0, v[2] = max;
        break;
    case kPSSpaceHSL: {
        const double l = (max + min) / 2;
        v[0] = PSHostHue(r, g, b, max, delta);
        // The test for delta covers black and white too, where one of the two divisors would be
        // zero.
        v[1] = delta <= 0 ? 0 : l <= 0.5 ? delta / (max + min) : delta / (2 - max - min);
        v[2] = l;
        break;
    }
    case kPSSpaceCMYK:
        v[0] = 1 - r, v[1] = 1 - g, v[2] = 1 - b, v[3] = 1;
        break;
    case kPSSpaceGrey:
        // The weights add up to 1, so white stays 255; pure red becomes 76.
        v[0] = 0.299 * r + 0.587 * g + 0.114 * b, v[1] = v[2] = 0;
        break;
    case kPSSpaceLab: {
        double xyz[3];
        PSHostRgbToXyz(rgb, xyz);
        const double fx = PSHostLabF(xyz[0] / kPSWhite[0]), fy = PSHostLabF(xyz[1] / kPSWhite[1]),
                     fz = PSHostLabF(xyz[2] / kPSWhite[2]);
        // The exact reverse of the byte layout read in PSHostToRgb: L over 100, a and b moved up
        // by 128, so a neutral grey stores 128 in both.
        v[0] = (116 * fy - 16) / 100;
        v[1] = (500 * (fx - fy) + 128) / 255;
        v[2] = (200 * (fy - fz) + 128) / 255;
        break;
    }
    case kPSSpaceXYZ: {
        double xyz[3];
        PSHostRgbToXyz(rgb, xyz);
        for (int k = 0; k < 3; ++k)
            v[k] = xyz[k] / kPSWhite[k];
        break;
    }
    default:
        break;
    }
    // Clamping before the conversion keeps a colour the target cannot hold at 0 or 255 instead of
    // wrapping in the byte.
    for (int i = 0; i < 4; ++i)
        out[i] = int16_t(std::lround(std::clamp(v[i], 0.0, 1.0) * 255.0));
}

// Spaces other than RGB, HSB, CMYK, grey and HSL are not offered: the colour stays.
void PSHostConvertColour(int16_t from, int16_t to, int16_t* c)
{
    if (!PSHostCanConvert(from) || !PSHostCanConvert(to))
        return;
    double rgb[3];
    // The same array is input and output, so the colour has to be complete in rgb before
    // PSHostFromRgb begins to overwrite it.
    PSHostToRgb(from, c, rgb);
    PSHostFromRgb(to, rgb, c);
}

} // namespace

int16_t HostColorServices(SPlugInColorServices* record)
{
    if (!record)
        return kPSNoErr;
    int16_t* c = record->components;
    switch (record->selector) {
    case 1: // convert
        // Equal spaces skip the trip through RGB, which would round the components and replace the
        // fourth.
        if (record->sourceSpace == record->resultSpace)
            break;
        PSHostConvertColour(record->sourceSpace, record->resultSpace, c);
        break;
    case 2: // sample point
        // No image is sampled: the answer is 255 in each component for whatever point is asked.
        c[0] = c[1] = c[2] = c[3] = 255;
        break;
    case 3: // special colour
        if (record->specialColor == 0)
            c[0] = c[1] = c[2] = c[3] = 255;
        else if (record->specialColor == 1)
            c[0] = c[1] = c[2] = c[3] = 0;
        break;
    case 0: { // choose: the system's chooser, from the first three components as red, green, blue
        // The chooser's own colours stay from one choice to the next.
        static uint32_t customColours[16] = {};
        platform::ColorDialogRequest request;
        // Packs red into the lowest byte: 255, 128, 0 becomes 0x0080FF. The uint8_t casts stop a
        // negative component from spreading its sign bits over its neighbours. If the user
        // cancels, the components keep their values.
        request.color = uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16;
        request.customColors = customColours;
        request.fullOpen = true;
        if (platform::ChooseColor(request) == platform::ColorDialogAnswer::Chosen) {
            c[0] = int16_t(request.color & 0xFF);
            c[1] = int16_t((request.color >> 8) & 0xFF);
            c[2] = int16_t((request.color >> 16) & 0xFF);
        }
        break;
    }
    default:
        break;
    }
    return kPSNoErr;
}

int16_t HostDisplayPixels(const PSPixelMap* source, const PSRect32* rect, int32_t row, int32_t column,
                          void* context)
{
    constexpr int16_t kRgbMode = 3;
    // Returns 1 for a request it cannot draw, which a pixel step other than 3 or 4 bytes also gets
    // further down. An empty overlap or missing pixels counts as success with nothing drawn.
    if (!source || !rect || source->imageMode != kRgbMode)
        return 1;
    // Only the part of the rectangle that the source holds is read.
    const PSRect32& b = source->bounds;
    const int32_t top = std::max(rect->top, b.top), left = std::max(rect->left, b.left);
    const int32_t bottom = std::min(rect->bottom, b.bottom), right = std::min(rect->right, b.right);
    const int32_t width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0 || !source->baseAddr)
        return kPSNoErr;
    // A column step of 0 is read as 3, packed pixels.
    const int32_t columnBytes = source->colBytes == 0 ? 3 : source->colBytes;
    if (columnBytes != 3 && columnBytes != 4)
        return 1;
    const auto* base = static_cast<const uint8_t*>(source->baseAddr);
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        return kPSMemFull;
    }
    for (int32_t y = 0; y < height; ++y) {
        // The source address counts from the bounds, not from zero: with bounds starting at row 10
        // and a clipped top of 15, reading begins at row 5. Widening to ptrdiff_t first keeps the
        // row product out of 32-bit arithmetic on 64-bit builds.
        const uint8_t* from = base + ptrdiff_t(top - b.top + y) * source->rowBytes + ptrdiff_t(left - b.left) * columnBytes;
        uint8_t* to = pixels.data() + size_t(y) * size_t(width) * 4;
        if (columnBytes == 3)
            Bgr24RowTo32(width, from, to);
        else
            std::memcpy(to, from, size_t(width) * 4);
    }
    BITMAPINFOHEADER header;
    header.biWidth = width;
    // A negative height marks the bitmap as top-down, matching the order in which the rows were
    // copied; a positive one would draw it upside down.
    header.biHeight = -height;
    header.biBitCount = 32;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 2808;
    if (context)
        platform::StretchDIBits(static_cast<HDC>(context), column, row, width, height, 0, 0, width, height,
                                pixels.data(), header);
    return kPSNoErr;
}

// ---- Error report ---------------------------------------------------------------------------------

bool PlugInErrorMessage(int16_t code, const uint8_t* errorString, char* text, int32_t size)
{
    // Code 1 and a cancel by the user are not failures to report, so they yield false and leave
    // the text buffer alone.
    if (code == 1 || code == kPSUserCanceled || !text || size <= 0)
        return false;
    static const struct {
        int16_t code;
        const char* text;
    } kTexts[] = {
        {kPSInvalidSamplePoint, "Invalid sample point"},
        {kPSUnsupportedColumnStep, "This host does not support colBytes other than 1"},
        {kPSPropertyUndefined, "A requested property could not be found"},
        {kPSHostInsufficient, "Requires services not provided by this host"},
        {kPSUnsupportedMode, "Unsupported image mode"},
        {kPSBadParameters, "Bad parameters"},
        {kPSNilHandle, "Null handle error"},
        {kPSMemFull, "Out of memory"},
        {-36, "File I/O error"},
        {-34, "Disk full"},
        {-23, "File open error"},
        {-20, "File write error"},
        {-19, "File read error"},
    };
    char detail[300];
    // The detail is first the plug-in's own Pascal string or the bare number, and the table then
    // replaces it when the code is listed. So -34 starts as "Error code -34" and ends as "Disk
    // full", while an unlisted code keeps its number.
    if (code == kPSErrorString)
        PStringToText(errorString ? errorString : reinterpret_cast<const uint8_t*>(""), detail, sizeof detail);
    else
        std::snprintf(detail, sizeof detail, "Error code %d", int(code));
    for (const auto& t : kTexts)
        if (t.code == code)
            CopyText(t.text, detail, sizeof detail);
    // The message in 300 characters, cut to the caller's buffer.
    char message[300];
    CopyText("Problem invoking Photoshop plug-in: ", message, sizeof message);
    AppendText(detail, message, sizeof message);
    CopyText(message, text, size);
    return true;
}

void ReportPlugInError(int16_t code, const uint8_t* errorString)
{
    char message[300];
    // A false answer means there is nothing to tell the user, and message has not been filled in,
    // so it must not be shown.
    if (PlugInErrorMessage(code, errorString, message, sizeof message))
        NotifyError(message);
}
