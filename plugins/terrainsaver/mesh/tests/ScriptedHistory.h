/*
 * Stands in for a real history with plain fields: a test sets them, hands the object to code that
 * takes a yqk::VirtHistory, and reads them back to see what was requested. No mesh is touched, so
 * a level change leaves the face and vertex counts alone.
 */
#pragma once
// A history double for the mesh library's tests: the counts and levels it reports, of the
// history type given.

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>

class ScriptedHistory : public yqk::VirtHistory {
public:
    int faces = 10, vertices = 8, level = 3, maxLevel = 5;
    bool keepsNormals = false;
    // The range getters give minimum, current value and maximum in that order, and the limits
    // repeat the constants of the single getters; change both together.
    void GetFaceRange(int& a, int& b, int& c) override { a = 2, b = faces, c = 20; }
    int SetFaceCount(int n) override { return faces = n; }
    int GetMinFaces() override { return 2; }
    int GetFaceCount() override { return faces; }
    int GetMaxFaces() override { return 20; }
    void GetVertexRange(int& a, int& b, int& c) override { a = 3, b = vertices, c = 12; }
    int SetVertexCount(int n) override { return vertices = n; }
    int GetMinVertices() override { return 3; }
    int GetVertexCount() override { return vertices; }
    int GetMaxVertices() override { return 12; }
    void GetLevelRange(int& a, int& b, int& c) override { a = 0, b = level, c = maxLevel; }
    // The level is clamped to 0..maxLevel and the value kept is returned: with maxLevel 5, 9 gives
    // 5 and -1 gives 0. The two count setters store their argument unclamped.
    int SetLevel(int n) override { return level = n < 0 ? 0 : n > maxLevel ? maxLevel : n; }
    int GetMinLevel() override { return 0; }
    int GetLevel() override { return level; }
    int GetMaxLevel() override { return maxLevel; }
    void DiscardFinerLevels() override {}
    void DiscardCoarserLevels() override {}
    uint32_t type = yqk::FourCharCode("hist");
    uint32_t HistoryType() override { return type; }
    bool KeepsNormals() override { return keepsNormals; }
    yqk::VirtHistoryCopier* CreateCopier() override { return nullptr; }
    void ListSplitFaces(yqk::DynArray<yqk::DuFace*>&) override {}
    yqk::DuFace* HiddenFaceList() override { return nullptr; }
    void ListSplitVertices(yqk::DynArray<yqk::DuVertex*>&) override {}
    yqk::DuVertex* HiddenVertexList() override { return nullptr; }
    void DropAttributeData(int, int) override {}
};
