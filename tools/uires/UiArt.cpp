// PNG input and output, and the shapes of drawn art.

#include "tools/uires/UiArt.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace uires {

// Reads in two steps: the first call fetches the header and so the size, the second converts the
// pixels to four bytes each whatever form the file stores. Both libpng failures and unusable sizes
// end in a CUiError.
SPixels ReadPng(const std::string& path, const SSrcLoc& loc)
{
    png_image image;
    // libpng's simplified interface needs the structure zeroed and its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw CUiError(loc, "cannot read the PNG file " + path + ": " + image.message);
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer from it.
    image.format = PNG_FORMAT_ARGB;
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        // Between the two read calls libpng still holds its state, so leaving here must free it; a
        // failing read call frees it by itself.
        png_image_free(&image);
        throw CUiError(loc, "the PNG file " + path + " has no usable size");
    }
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        throw CUiError(loc, "cannot read the PNG file " + path + ": " + image.message);
    SPixels out{image.width, image.height, std::vector<uint32_t>(size_t(image.width) * image.height)};
    for (size_t i = 0; i < out.argb.size(); ++i) {
        const uint8_t* p = &bytes[i * 4];
        // The bytes come as alpha, red, green, blue: 80 FF 00 00 becomes 0x80FF0000, on a host of
        // either byte order.
        out.argb[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    return out;
}

// The reverse of ReadPng's packing. The argb vector must hold width x height pixels, because the
// row stride of 0 passed to libpng means rows without gaps.
bool WritePng(const std::string& path, const SPixels& pixels)
{
    std::vector<uint8_t> bytes(pixels.argb.size() * 4);
    for (size_t i = 0; i < pixels.argb.size(); ++i) {
        const uint32_t v = pixels.argb[i];
        bytes[i * 4] = uint8_t(v >> 24), bytes[i * 4 + 1] = uint8_t(v >> 16), bytes[i * 4 + 2] = uint8_t(v >> 8),
        bytes[i * 4 + 3] = uint8_t(v);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = pixels.width;
    image.height = pixels.height;
    image.format = PNG_FORMAT_ARGB;
    return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

namespace {

// Antialiasing: each pixel is sampled on a 4 x 4 grid.
constexpr int kArtSamples = 4;

// Mixes the four channels, alpha included, one by one. t must lie in 0 to 1, or a channel could
// leave its 8 bits and spill into its neighbour. From 0 to 255 at t = 0.5 gives 127.5, rounded to
// 128.
uint32_t LerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// Paints colour over the pixel with the given coverage (straight alpha).
void BlendOver(uint32_t& dst, uint32_t colour, float coverage)
{
    // White at half coverage over a transparent pixel: sa = 0.5, da = 0, oa = 0.5. Alpha becomes
    // 128, and each colour channel is 255 x 0.5 / 0.5 = 255, so the edge stays white and does not
    // darken.
    const float sa = float(colour >> 24) / 255.0f * coverage;
    // Also keeps the division by oa below away from zero, since oa is at least sa.
    if (sa <= 0)
        return;
    const float da = float(dst >> 24) / 255.0f;
    const float oa = sa + da * (1 - sa);
    uint32_t out = uint32_t(std::lround(oa * 255)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const float sc = float((colour >> shift) & 0xFF), dc = float((dst >> shift) & 0xFF);
        out |= uint32_t(std::lround((sc * sa + dc * da * (1 - sa)) / oa)) << shift;
    }
    dst = out;
}

// Moves the point to the nearest place of the rectangle inset by r and compares the distance with
// r, which matters in the corners alone.
bool InRoundRect(float x, float y, float w, float h, float r)
{
    if (x < 0 || y < 0 || x > w || y > h)
        return false;
    // Limited to half the shorter side so that the clamp ranges stay in order. A negative radius,
    // which the border test passes when the border is wider than the radius, leaves the corners
    // square.
    r = std::min({r, w / 2, h / 2});
    const float cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InEllipse(float x, float y, float w, float h)
{
    // The inner ellipse of a wide border can shrink to nothing; then no sample is inside it and
    // the whole shape is border.
    if (w <= 0 || h <= 0)
        return false;
    const float dx = (x - w / 2) / (w / 2), dy = (y - h / 2) / (h / 2);
    return dx * dx + dy * dy <= 1;
}

// p holds three x, y pairs. The sign of side tells on which side of an edge the point lies; it is
// inside when no two signs differ, so either winding works and points on an edge count.
bool InTriangle(float x, float y, const float (&p)[6])
{
    const auto side = [&](int a, int b) {
        return (p[b] - p[a]) * (y - p[a + 1]) - (p[b + 1] - p[a + 1]) * (x - p[a]);
    };
    const float d1 = side(0, 2), d2 = side(2, 4), d3 = side(4, 0);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// The number test returns is used directly as an index into PaintLayer's counts array, so it must
// stay in 0 to 2.
struct SArtShape {
    // Which colour the sample at (x, y) of the box takes: 0 none, 1 fill, 2 border.
    std::function<int(float x, float y)> test;
    uint32_t fill = 0xFFFFFFFF, fill2 = 0, border = 0;
    bool gradient = false;
};

uint32_t ColourOr(const SParseContext& ctx, const YAML::Node& node, const char* key, uint32_t otherwise)
{
    return node[key] ? Unsigned(ctx, node[key]) : otherwise;
}

// Paints one shape over what is already in out. "size" is accepted as a key because DrawArt passes
// the whole art node here when it has a single shape.
void PaintLayer(const SParseContext& ctx, const YAML::Node& layer, SPixels& out)
{
    OnlyKeys(ctx, layer, {"shape", "box", "size", "fill", "fill2", "border", "width", "radius", "dir", "from", "to"});
    int32_t box[4] = {0, 0, int32_t(out.width), int32_t(out.height)};
    if (layer["box"])
        Array(ctx, layer["box"], box, Int32);
    if (!layer["shape"])
        Fail(ctx, layer, "art needs a shape");
    const std::string shape = Text(ctx, layer["shape"]);
    if (box[2] < 0 || box[3] < 0 || box[2] > 4096 || box[3] > 4096 || std::abs(box[0]) > 4096 || std::abs(box[1]) > 4096)
        Fail(ctx, layer["box"], "a shape's box must lie within 4096 pixels of the picture");
    // The box's rows and columns that fall inside the picture.
    const std::pair<int32_t, int32_t> rows{std::max(0, -box[1]), std::min(box[3], int32_t(out.height) - box[1])};
    // With a box at x = -5, 20 wide, in a picture 16 wide, the columns run from 5 up to but not
    // including 20, which are picture columns 0 to 14. A box wholly outside gives an empty range.
    const std::pair<int32_t, int32_t> cols{std::max(0, -box[0]), std::min(box[2], int32_t(out.width) - box[0])};
    // Shapes use the full box, not the clipped part, so a shape cut off by the picture's edge
    // keeps its form.
    const float w = float(box[2]), h = float(box[3]);
    const float width = layer["width"] ? Float(ctx, layer["width"]) : 1.0f;
    const float radius = layer["radius"] ? Float(ctx, layer["radius"]) : 0.0f;
    const std::string dir = layer["dir"] ? Text(ctx, layer["dir"]) : "down";
    SArtShape s;
    s.fill = ColourOr(ctx, layer, "fill", 0xFFFFFFFF);
    s.gradient = bool(layer["fill2"]);
    s.fill2 = ColourOr(ctx, layer, "fill2", s.fill);
    const bool hasBorder = bool(layer["border"]);
    s.border = ColourOr(ctx, layer, "border", 0);
    if (shape == "rect") {
        s.test = [=](float x, float y) {
            if (!InRoundRect(x, y, w, h, radius))
                return 0;
            // The border is what lies in the outer shape but not in the same shape moved in by
            // width on each side.
            if (hasBorder && !InRoundRect(x - width, y - width, w - 2 * width, h - 2 * width, radius - width))
                return 2;
            return 1;
        };
    } else if (shape == "ellipse") {
        s.test = [=](float x, float y) {
            if (!InEllipse(x, y, w, h))
                return 0;
            if (hasBorder && !InEllipse(x - width, y - width, w - 2 * width, h - 2 * width))
                return 2;
            return 1;
        };
    } else if (shape == "arrow") {
        // Base and tip touch the box: the base spans one full side and the tip is in the middle of
        // the opposite one. The lambda copies the array, because p ends with this branch while the
        // test is called after it.
        float p[6];
        if (dir == "up")
            p[0] = w / 2, p[1] = 0, p[2] = w, p[3] = h, p[4] = 0, p[5] = h;
        else if (dir == "down")
            p[0] = 0, p[1] = 0, p[2] = w, p[3] = 0, p[4] = w / 2, p[5] = h;
        else if (dir == "left")
            p[0] = 0, p[1] = h / 2, p[2] = w, p[3] = 0, p[4] = w, p[5] = h;
        else if (dir == "right")
            p[0] = 0, p[1] = 0, p[2] = w, p[3] = h / 2, p[4] = 0, p[5] = h;
        else
            Fail(ctx, layer["dir"], "an arrow points up, down, left or right");
        s.test = [=](float x, float y) { return InTriangle(x, y, p) ? 1 : 0; };
    } else if (shape == "cross") {
        s.test = [=](float x, float y) {
            return x >= 0 && y >= 0 && x <= w && y <= h &&
                           (std::fabs(x - w / 2) <= width / 2 || std::fabs(y - h / 2) <= width / 2)
                       ? 1
                       : 0;
        };
    } else if (shape == "bar") {
        s.test = [=](float x, float y) { return x >= 0 && y >= 0 && x <= w && y <= h ? 1 : 0; };
    } else if (shape == "gradient") {
        // A gradient replaces the pixels, their alpha included, instead of blending over them, so
        // it returns before the sampling below. Colours are taken at pixel centres.
        const uint32_t from = ColourOr(ctx, layer, "from", 0xFFFFFFFF), to = ColourOr(ctx, layer, "to", 0xFF000000);
        for (int32_t y = rows.first; y < rows.second; ++y)
            for (int32_t x = cols.first; x < cols.second; ++x) {
                const int32_t px = box[0] + x, py = box[1] + y;
                const float along = dir == "down" ? (y + 0.5f) / h : dir == "up" ? 1 - (y + 0.5f) / h
                                  : dir == "right" ? (x + 0.5f) / w : 1 - (x + 0.5f) / w;
                out.argb[size_t(py) * out.width + px] = LerpColour(from, to, along);
            }
        return;
    } else {
        Fail(ctx, layer["shape"], "unknown art shape \"" + shape + "\"");
    }
    // Sixteen samples per pixel, at 1/8, 3/8, 5/8 and 7/8 in each direction. With 12 in the fill
    // and 4 in the border the fill is blended at 0.75 and then the border at 0.25 over it.
    for (int32_t y = rows.first; y < rows.second; ++y)
        for (int32_t x = cols.first; x < cols.second; ++x) {
            const int32_t px = box[0] + x, py = box[1] + y;
            int counts[3] = {};
            for (int sy = 0; sy < kArtSamples; ++sy)
                for (int sx = 0; sx < kArtSamples; ++sx)
                    ++counts[s.test(x + (sx + 0.5f) / kArtSamples, y + (sy + 0.5f) / kArtSamples)];
            const float total = kArtSamples * kArtSamples;
            // The gradient follows the row within the box, so moving the box does not change its
            // colours.
            const uint32_t fill = s.gradient ? LerpColour(s.fill, s.fill2, (y + 0.5f) / h) : s.fill;
            uint32_t& dst = out.argb[size_t(py) * out.width + px];
            BlendOver(dst, fill, float(counts[1]) / total);
            BlendOver(dst, s.border, float(counts[2]) / total);
        }
}

} // namespace

// Starts from a fully transparent picture and checks its size before allocating it.
SPixels DrawArt(const SParseContext& ctx, const YAML::Node& art)
{
    if (!art.IsMap() || !art["size"])
        Fail(ctx, art, "art needs a size");
    int32_t size[2];
    Array(ctx, art["size"], size, Int32);
    if (size[0] <= 0 || size[1] <= 0 || size[0] > 4096 || size[1] > 4096)
        Fail(ctx, art["size"], "art must be between 1 and 4096 pixels wide and high");
    SPixels out{uint32_t(size[0]), uint32_t(size[1]), std::vector<uint32_t>(size_t(size[0]) * size[1], 0)};
    if (art["layers"]) {
        // With a layer list the shape's own keys belong in the layers; one left beside "layers" is
        // refused, not ignored. Later layers cover earlier ones.
        OnlyKeys(ctx, art, {"size", "layers"});
        if (!art["layers"].IsSequence())
            Fail(ctx, art["layers"], "layers is a list of shapes");
        for (const auto& layer : art["layers"])
            PaintLayer(ctx, layer, out);
    } else {
        PaintLayer(ctx, art, out);
    }
    return out;
}

} // namespace uires
