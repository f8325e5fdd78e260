// Small operations of the progressive history builder: material conversion from the plain mesh
// record and the face corners that recorded changes name once faces have been turned.
#pragma once

#include "plugins/terrainsaver/mesh/ContractionList.h"
#include "plugins/terrainsaver/mesh/IMesh.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"

#include <cstdint>
#include <vector>

namespace yqk {

// Each component x 255, truncated and clamped to 0..255; red in the low byte, then green, blue.
uint32_t PackColorRGB(float red, float green, float blue);

// Ambient, diffuse and specular packed, shininess x 12.8 clamped to 0..128; all four marked present.
void MaterialToProps(const IMeshMaterial& material, MaterialParams& props);

// Copies every field the source marks present into the target and marks it there.
void MergeMaterialProps(MaterialParams& target, const MaterialParams& source);

// Three lines of the material's colours on the diagnostic stream.
void PrintMaterialColors(const IMeshMaterial& material);

// The corner of the change's face that a vertex (normal, texture) change names, after the face was
// turned by its rotation byte (the corner its kept vertex sat at). False for a change of another
// kind or a face the rotation table lacks.
bool CornerOfVertexChange(const CornerChange& change, const std::vector<uint8_t>& faceRotation, int32_t& corner);
bool CornerOfNormalChange(const CornerChange& change, const std::vector<uint8_t>& faceRotation, int32_t& corner);
bool CornerOfTexChange(const CornerChange& change, const std::vector<uint8_t>& faceRotation, int32_t& corner);

}  // namespace yqk
