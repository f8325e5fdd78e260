#pragma once
// C3dRaytraceParm: the render parameters of a document. They point at the document's object,
// light and flagged-light tables, its environment parameters and view grid, and hold the
// progressive-render state, the render option words, the acceleration structure in use and the
// table of objects by their stored index.

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/ObjectStack.h"
#include "quarn/scene/ObjectTable.h"

class C3dBaseSpoolTable;
class CAbstractOptimizer;

// Environment parameters of a render: the flag word of the environment options.
struct C3dEnvParm {
    uint32_t flags = 0;
};

// The view grid settings a render takes from the current camera.
struct C3dViewgrid {
    double spacing = 0.0;
};

// The processor count, at most 8.
uint32_t GetProcessorCount();
// How many render threads a render starts unless told otherwise; never 0.
extern uint32_t gDefaultRenderThreadCount;

class C3dRaytraceParm {
public:
    static constexpr uint32_t kProgressWords = 8;
    static constexpr uint32_t kOptionWords = 5;
    static constexpr uint32_t kIndexedSlots = 63;
    static constexpr uint32_t kThreadStacks = 8;

    C3dRaytraceParm() { ResetConstructionValues(); }
    C3dRaytraceParm(const C3dRaytraceParm&) = delete;
    C3dRaytraceParm& operator=(const C3dRaytraceParm&) = delete;

    // The first progressive word becomes 16, the next seven 0.
    void ResetProgress();
    // Radius, tolerance and the words around them, and the closing word and byte, as built.
    void ResetConstructionValues();
    void SetTables(C3dBaseSpoolTable* objects, C3dBaseSpoolTable* lights, C3dBaseSpoolTable* flaggedLights);
    void SetEnvironment(C3dEnvParm* env, C3dViewgrid* grid);
    // Gives every object of the object table to the optimizer and builds it; false when the
    // table cannot be held or a step fails. True without an optimizer: nothing to build.
    bool RebuildOptimizer();
    // Fills the indexed-object table: the first object of each stored index 1..63, in index
    // order. 0, or 9 out of memory or when the object table cannot be held.
    int32_t RebuildIndexedObjects();

    C3dBaseSpoolTable* ObjectTable() const { return objectTable_; }
    C3dBaseSpoolTable* LightTable() const { return lightTable_; }
    C3dBaseSpoolTable* FlaggedLightTable() const { return flaggedLightTable_; }
    C3dEnvParm* EnvParm() const { return envParm_; }
    C3dViewgrid* Viewgrid() const { return viewGrid_; }
    CAbstractOptimizer* Optimizer() const { return optimizer_; }
    void SetOptimizer(CAbstractOptimizer* optimizer) { optimizer_ = optimizer; }
    const C3dObjectTable& IndexedObjects() const { return indexedObjects_; }

    int32_t progress[kProgressWords] = {};
    uint32_t optionWords[kOptionWords] = {};
    int32_t wordBeforeRadius = 0;
    double radius = 0.0;
    double tolerance = 0.0;
    int32_t wordAfterTolerance = 0;
    int32_t closingWord = 0;
    uint8_t closingByte = 0;

    C34Matrix cameraInverse;  // world to camera
    SBoundingBox worldBounds;  // of the objects handed to the render
    SBoundingBox cameraBounds; // the same in camera space
    // Per render thread: the objects a ray from the camera starts inside, as the tracer found
    // them, and the stack brought up to date for the ray being traced.
    C3dObjectStack startStacks[kThreadStacks];
    C3dObjectStack workingStacks[kThreadStacks];

private:
    C3dBaseSpoolTable* objectTable_ = nullptr;
    C3dBaseSpoolTable* lightTable_ = nullptr;
    C3dBaseSpoolTable* flaggedLightTable_ = nullptr;
    C3dEnvParm* envParm_ = nullptr;
    C3dViewgrid* viewGrid_ = nullptr;
    CAbstractOptimizer* optimizer_ = nullptr;
    C3dObjectTable indexedObjects_;
};
