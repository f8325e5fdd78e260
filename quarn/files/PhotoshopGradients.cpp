#include "quarn/files/PhotoshopGradients.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/Gradient.h"

namespace {

constexpr int32_t kGrdFileNotFound = -43;
constexpr int32_t kGrdCannotRead = -36;
constexpr int32_t kGrdReadFailed = 220;
constexpr uint16_t kGrdVersion = 3;
constexpr uint32_t kGrdColourStop = 20;
constexpr uint32_t kGrdAlphaStop = 10;
constexpr uint32_t kGrdTail = 6;

// A cursor over the file's bytes that answers false instead of reading past the end.
class CGrdCursor {
public:
    CGrdCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Has(size_t n) const { return n <= size_ - at_; }
    bool Skip(size_t n)
    {
        if (!Has(n))
            return false;
        at_ += n;
        return true;
    }
    bool U16(uint32_t& v)
    {
        if (!Has(2))
            return false;
        v = uint32_t(data_[at_]) << 8 | data_[at_ + 1];
        at_ += 2;
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint32_t high = 0, low = 0;
        if (!Has(4) || !U16(high) || !U16(low))
            return false;
        v = high << 16 | low;
        return true;
    }
    bool U8(uint32_t& v)
    {
        if (!Has(1))
            return false;
        v = data_[at_++];
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

struct SGrdFile {
    std::FILE* file = nullptr;
    ~SGrdFile()
    {
        if (file)
            std::fclose(file);
    }
};

int32_t ReadGrdGradient(CGrdCursor& in, C3dGradient& gradient)
{
    uint32_t nameLength = 0, colours = 0, alphas = 0;
    if (!in.U8(nameLength) || !in.Skip(nameLength) || !in.U16(colours))
        return kErrInvalidFormat;
    // The stops must lie inside the file before any is added.
    if (!in.Has(size_t(colours) * kGrdColourStop))
        return kErrInvalidFormat;
    gradient.ClearColorPivots();
    gradient.ClearAlphaPivots();
    for (uint32_t i = 0; i < colours; ++i) {
        uint32_t location = 0, midpoint = 0, model = 0, c1 = 0, c2 = 0, c3 = 0;
        (void)(in.U32(location) && in.U32(midpoint) && in.U16(model) && in.U16(c1) && in.U16(c2) && in.U16(c3) &&
               in.Skip(4));
        C3dGradient::SGradientColorEntry entry;
        float rgb[3];
        PhotoshopStopColour(model, c1, c2, c3, rgb);
        entry.red = rgb[0];
        entry.green = rgb[1];
        entry.blue = rgb[2];
        entry.position = float(location / 4096.0);
        entry.midpoint = float(midpoint / 100.0);
        if (int32_t err = gradient.AddColorEntry(entry))
            return err;
    }
    if (!in.U16(alphas) || !in.Has(size_t(alphas) * kGrdAlphaStop))
        return kErrInvalidFormat;
    for (uint32_t i = 0; i < alphas; ++i) {
        uint32_t location = 0, midpoint = 0, opacity = 0;
        (void)(in.U32(location) && in.U32(midpoint) && in.U16(opacity));
        C3dGradient::SGradientAlphaEntry entry;
        entry.alpha = float(opacity / 255.0);
        entry.position = float(location / 4096.0);
        entry.midpoint = float(midpoint / 100.0);
        if (int32_t err = gradient.AddAlphaEntry(entry))
            return err;
    }
    return in.Skip(kGrdTail) ? kNoErr : kErrInvalidFormat;
}

} // namespace

void PhotoshopStopColour(uint32_t model, uint32_t c1, uint32_t c2, uint32_t c3, float (&rgb)[3])
{
    if (model == 0) {
        rgb[0] = float(c1 / 65535.0);
        rgb[1] = float(c2 / 65535.0);
        rgb[2] = float(c3 / 65535.0);
        return;
    }
    if (model != 1) {
        rgb[0] = rgb[1] = rgb[2] = 1.0f;
        return;
    }
    // Hue in sixths of the circle, saturation and brightness.
    const double h = std::fmod(c1 / 65535.0 * 360.0, 360.0) / 60.0;
    const double s = c2 / 65535.0, v = c3 / 65535.0;
    const int sector = int(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int k = 0; k < 3; ++k)
        rgb[k] = float(table[sector][k]);
}

void FreeGradientTable(std::vector<C3dGradient*>& table)
{
    for (C3dGradient* g : table)
        delete g;
    table.clear();
}

int32_t ReadPhotoshopGradients(std::vector<C3dGradient*>& table, const CFileSp& file)
{
    FreeGradientTable(table);
    SGrdFile f;
    f.file = std::fopen(file.Path(), "rb");
    if (!f.file)
        return kGrdFileNotFound;
    char signature[4];
    if (std::fread(signature, 1, 4, f.file) != 4)
        return kGrdCannotRead;
    if (std::memcmp(signature, "8BGR", 4) != 0)
        return kErrInvalidFormat;
    if (std::fseek(f.file, 0, SEEK_END) != 0)
        return kGrdReadFailed;
    const long end = std::ftell(f.file);
    if (end < 4 || std::fseek(f.file, 0, SEEK_SET) != 0)
        return kGrdReadFailed;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(end)]);
    if (!bytes)
        return kErrOutOfMemory;
    if (std::fread(bytes.get(), 1, size_t(end), f.file) != size_t(end))
        return kGrdReadFailed;

    CGrdCursor in(bytes.get(), size_t(end));
    uint32_t version = 0, count = 0;
    if (!in.Skip(4) || !in.U16(version) || version != kGrdVersion || !in.U16(count))
        return kErrInvalidFormat;
    try {
        table.reserve(count);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        C3dGradient* gradient = new (std::nothrow) C3dGradient;
        if (!gradient) {
            FreeGradientTable(table);
            return kErrOutOfMemory;
        }
        table.push_back(gradient);
        if (int32_t err = ReadGrdGradient(in, *gradient)) {
            FreeGradientTable(table);
            return err;
        }
    }
    return kNoErr;
}
