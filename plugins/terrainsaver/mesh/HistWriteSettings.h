// The options of one mesh-file write.
#pragma once

#include "plugins/terrainsaver/mesh/Plugs.h"

#include <cfloat>
#include <cstdint>

namespace yqk {

struct HistWriteSettings {
    bool norms = false;        // vertex normals
    bool coords = true;        // vertex coordinates
    bool txt_coords = true;    // texture coordinates
    bool colors = true;        // the per-vertex colour list
    bool vcolor = true;        // vertex colours stored in the mesh
    bool fcolor = true;        // per-face colours
    bool reserved0 = true;
    bool hist_flag = false;    // flag 4 of the history chunk writer
    bool compr1 = false;       // history chunk: compression version 1.0
    bool old_format = false;   // the old layout: a count and one history body per object
    bool xform = true;         // the object transform when it is not the identity
    bool props = true;         // history chunk: the property table
    bool txtid = true;         // the object's texture and its id
    bool mtxt = true;          // the texture coordinate set
    bool txt = true;           // history chunk: texture descriptions in place of ids
    bool objmat = true;        // the object material
    bool crease_normals = true;
    bool compr2 = true;        // history chunk: compression version 2.0
    bool crease_txt = true;
    bool textures_last = false;  // texture plugs after all object plugs
    bool stretch = true;       // parallel interleave by progress
    bool reserved1 = true;
    bool obj_bounds = false;   // history chunk: each object's own bounds
    bool disp = true;          // display settings
    bool c24 = true;           // colours as 24-bit values
    bool force_umf = false;    // every object as a "umf" plug
    bool bbox_valid = false;   // box already holds the bounds of all objects
    bool vrn_root = true;      // root "vrn" (else "yqk")
    bool reserved2 = false;
    uint8_t statistics = 0;    // coding statistics of the compressed channels
    bool reserved3 = true;
    bool umf_option = true;    // option bit of the compressed-mesh writer
    bool reserved4 = true;
    bool bsph = true;          // a bounding-sphere plug ("vrn" root only)
    bool bbox = true;          // a bounds plug ("vrn" root only)
    int32_t tex_bits = 8;
    int32_t grain = 256;       // interleave grain, bytes
    int32_t coord_bits = 10;   // step = largest extent / 2^coord_bits
    int32_t normal_bits = 14;
    int32_t color_bits = 5;
    int32_t jpeg_quality = 85;
    float crease_angle = 60.0f;
    int32_t crease_mode = 0;
    bool keep_texture_quality = true;
    int32_t parallel = 50;     // interleave the object plugs when above 1
    float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    PlugList prefix_plugs;     // before the bounds ("vrn")
    PlugList middle_plugs;     // after the object and texture plugs; deleted once written
    PlugList suffix_plugs;     // after the object group ("vrn")
};

}  // namespace yqk
