// Texture2 and Texture2Transform: a picture from a file or from the node's own pixels, laid on
// through the host with the texture transform's mapping.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <unistd.h>

#include "plugins/common/MissingFileLocator.h"
#include "plugins/common/DecomposeMatrix.h"
#include "plugins/vrmlloader/VrmlConverter.h"

namespace {

// The pixels of the node, converted into the record's picture (0xAARRGGBB) by component count;
// a picture the host handed back with fewer pixels takes only as many.
void TextureConvertPixels(const SVrmlTexture2& node, PluginImageRecord& picture, PluginImageRecord* alpha)
{
    // The smaller of the two pixel counts keeps the loops inside both buffers, and a record
    // without pixels gives 0. The product is taken in 64 bits so that large sizes do not overflow
    // an int.
    auto count = [&](const PluginImageRecord& r) {
        const int64_t have = r.pixels && r.width > 0 && r.height > 0 ? int64_t(r.width) * r.height : 0;
        return size_t(std::min<int64_t>(have, int64_t(node.pixels.size())));
    };
    const size_t n = count(picture);
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that the right shifts below bring in zeros even when the top bit of the
        // word is set.
        const uint32_t word = uint32_t(node.pixels[i]);
        uint32_t& out = picture.pixels[i];
        switch (node.components) {
        // One byte is spread over all four channels, alpha included: 0x80 becomes 0x80808080.
        case 1: out = (word & 0xFF) * 0x01010101u; break;
        // The high byte is the intensity and the low byte the alpha, which goes to the second
        // picture: 0xC040 gives 0xC0C0C0C0 here and 0x40404040 there.
        case 2: out = ((word >> 8) & 0xFF) * 0x01010101u; break;
        case 3: out = word | 0xFF000000u; break;
        // Alpha moves from the lowest byte to the highest: 0xFF800040 becomes 0x40FF8000.
        case 4: out = (word >> 8) | (word << 24); break;
        default: break;
        }
    }
    if (alpha) {
        const size_t m = count(*alpha);
        for (size_t i = 0; i < m; ++i)
            alpha->pixels[i] = (uint32_t(node.pixels[i]) & 0xFF) * 0x01010101u;
    }
}

int32_t TextureFromImage(PluginObject object, VrmlPropertyState& state, const PluginTextureMapping& mapping)
{
    const SVrmlTexture2& node = *state.texture;
    const PluginHostTable* host = state.host;
    const char* name = node.name.empty() ? nullptr : node.name.c_str();
    // Creates a picture of the node's size and locks it; the pixels may be written only after both
    // calls succeed.
    auto make = [&](PluginImageRecord& record, const char* pictureName) {
        std::memset(&record, 0, sizeof(record));
        record.width = node.width;
        record.height = node.height;
        if (const int32_t result = host->HostNewImage(state.doc, pictureName, &record))
            return result;
        return host->HostLockImage(state.doc, &record);
    };
    PluginImageRecord& picture = state.images[0];
    if (const int32_t result = make(picture, name))
        return result;
    const bool twoComponents = node.components == 2;
    // The alpha picture goes without the name: the host would hand back the intensity picture
    // of that name, and the alpha would overwrite it.
    if (twoComponents)
        if (const int32_t result = make(state.images[1], nullptr))
            return result;
    TextureConvertPixels(node, picture, twoComponents ? &state.images[1] : nullptr);
    // A copy, because each picture is applied with its own channel word.
    PluginTextureMapping apply = mapping;
    auto applyWith = [&](PluginImageRecord& record, uint32_t channels) {
        apply.channels = channels;
        return host->HostApplyImage(state.doc, object, &record, &apply);
    };
    // With two components the alpha picture is applied first and the intensity picture second,
    // whose result is returned. Other component counts apply nothing.
    switch (node.components) {
    case 1: return applyWith(picture, 0x10000004);
    case 2:
        applyWith(state.images[1], 0x20000040);
        return applyWith(picture, 0x10000008);
    case 3: return applyWith(picture, 0x10000008);
    case 4: return applyWith(picture, 0x10000048);
    default: return 0;
    }
}

} // namespace

// Starts from the identity each time, so a later node replaces the earlier mapping instead of
// adding to it. With center (0.5, 0.5), scale 2 and no rotation or translation, row 3 goes from
// (0.5, 0.5) to (1, 1) and back to (0.5, 0.5).
void VrmlVisitTexture2Transform(const SVrmlTexture2Transform& node, VrmlPropertyState& state)
{
    VrmlMatrix& t = state.textureTransform;
    const VrmlMatrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    std::memcpy(t, identity, sizeof(identity));
    t[3][0] += node.translation[0] + node.center[0];
    t[3][1] += node.translation[1] + node.center[1];
    const double c = std::cos(node.rotation), s = std::sin(node.rotation);
    for (auto& row : t) {
        // Both old values are saved first, since the second result needs x after row[0] has been
        // overwritten.
        const double x = row[0], y = row[1];
        row[0] = x * c - y * s;
        row[1] = x * s + y * c;
    }
    for (auto& row : t) {
        row[0] *= node.scaleFactor[0];
        row[1] *= node.scaleFactor[1];
    }
    // Subtracted last, so this part of the center is neither rotated nor scaled.
    t[3][0] -= node.center[0];
    t[3][1] -= node.center[1];
}

int32_t VrmlApplyTexture(PluginObject object, VrmlPropertyState& state)
{
    const SVrmlTexture2* texture = state.texture;
    if (!texture)
        return 0;
    const PluginHostTable* host = state.host;
    SDecomposedMatrix parts{};
    DecomposeMatrix(state.textureTransform, parts);
    PluginTextureMapping mapping{};
    mapping.mapping[0] = 2;
    // One flag covers both directions: 0x20 is set when either of them repeats, and only clamping
    // in both leaves it out.
    mapping.mapping[1] = 2 | (texture->wrapS == kWrapRepeat || texture->wrapT == kWrapRepeat ? 0x20 : 0);
    for (int i = 0; i < 3; ++i) {
        mapping.rotation[i] = parts.rotation[i];
        mapping.transform[3 + i] = parts.translation[i];
    }
    const double* s = parts.scale;
    // With texture coordinates the scale is inverted, so a texture scale of 1 and a scale of 2
    // give 0.5. The thresholds prevent division by nearly zero; if one axis fails, all three take
    // the plain scale and 0x40 stays unset.
    if (state.textureCoordinates && std::fabs(s[0]) > 0.0001 && std::fabs(s[1]) > 0.0001 && std::fabs(s[2]) > 0.0001) {
        mapping.transform[0] = state.textureScale[0] / s[0];
        mapping.transform[1] = state.textureScale[1] / s[1];
        mapping.transform[2] = 1 / s[2];
        mapping.mapping[1] |= 0x40;
    } else {
        for (int i = 0; i < 3; ++i)
            mapping.transform[i] = s[i];
    }

    if (!texture->filename.empty()) {
        // A relative name is found beside the VRML file when a file of that name is there, else
        // as written (from the current folder); a drive-letter path by its bare name beside it.
        std::string path = texture->filename;
        // Only a readable file beside the model replaces the written path; absolute paths are not
        // looked up there.
        if (path[0] != '/' && state.folder && *state.folder) {
            const std::string beside = PictureBesideModel(state.folder, path);
            if (access(beside.c_str(), R_OK) == 0)
                path = beside;
        }
        PluginImageRecord& picture = state.images[0];
        const int32_t loaded = host->HostLoadImage(state.doc, path.c_str(), &picture);
        // A cancelled load is no error: the object stays without a texture and the conversion goes
        // on.
        if (loaded == kPlugErrCancelled)
            return 0;
        if (loaded)
            return loaded;
        if (const int32_t result = host->HostLockImage(state.doc, &picture))
            return result;
        if (picture.pixels && picture.width > 0 && picture.height > 0) {
            const size_t n = size_t(picture.width) * size_t(picture.height);
            // A top byte of zero in every pixel is taken to mean the picture has no alpha, and all
            // pixels are made opaque. A single nonzero top byte keeps the alpha as loaded. This
            // matters because the channel word below is the one used for four-component pictures.
            bool alpha = false;
            for (size_t i = 0; i < n && !alpha; ++i)
                alpha = picture.pixels[i] > 0xFFFFFFu;
            if (!alpha)
                for (size_t i = 0; i < n; ++i)
                    picture.pixels[i] |= 0xFF000000u;
        }
        mapping.channels = 0x10000048;
        state.lastError = host->HostApplyImage(state.doc, object, &picture, &mapping);
        return 0;
    }
    // The node's own pixels are used only when it names no file; with neither, the object keeps
    // just its material.
    if (!texture->pixels.empty() && texture->width != 0 && texture->height != 0)
        return TextureFromImage(object, state, mapping);
    return 0;
}
