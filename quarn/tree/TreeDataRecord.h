#pragma once
// The stored record of a tree's data (C3dTreeData::WriteTreeData and ReadTreeData, whose
// comments say what they answer).

#include <cstdint>

#include "quarn/scene/3dTreeData.h"

bool WriteTreeDataRecord(const C3dTreeData& tree, uint8_t* data, uint32_t size, uint32_t& offset);
int32_t ReadTreeDataRecord(C3dTreeData& tree, const uint8_t* data, uint32_t size, uint32_t& offset, bool swap);
