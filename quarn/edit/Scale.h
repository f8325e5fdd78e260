#pragma once
// CScale: resizes each object by per-axis factors about a point that stays fixed: the face,
// edge or corner opposite the dragged handle, the dragged handle itself, or the object's origin,
// along world, object or camera axes. Every application starts again from the object's starting
// transform. Each object's size stays between 0.00001 and 10000 units (flat discs and squares
// skip those limits), and its final scale parts within +-0.000001 .. +-10000. Cameras are left
// alone.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/edit/EditKeys.h"
#include "quarn/edit/Manipulation.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

class C3dObjectTable;

class CScale : public CManipulation {
public:
    // Mode bits.
    enum : uint32_t {
        kReady = 0x1,
        kUniformHandle = 0x2,
        kUniformKeys = 0x4,
        kPivotAtHandle = 0x8,
        kOriginHandle = 0x10,
        kOriginKeys = 0x20,
        kKeepX = 0x80,
        kKeepY = 0x100,
        kKeepZ = 0x200,
        kCallerKeepX = 0x400,
        kCallerKeepY = 0x800,
        kCallerKeepZ = 0x1000,
    };
    enum : int32_t { kWorldSpace = 0, kObjectSpace = 1, kCameraSpace = 2 };
    // Handle types: the faces (0-5: min x, max x, min y, max y, min z, max z), the corners (6-13)
    // and the whole object (14).
    static constexpr int32_t kHandleTypes = 15;
    static constexpr double kMinSize = 0.00001;
    static constexpr double kMaxSize = 10000.0;
    static constexpr double kMinScalePart = 0.000001;

    // One object's points (in its frame coordinates) and limits.
    struct SScaleInfo {
        C3dVector fixedPoint;
        C3dVector handlePoint;
        double minFactor[3] = {0, 0, 0};
        double minUniform = 0.0;
        double maxFactor[3] = {0, 0, 0};
        double maxUniform = 0.0;
    };

    CScale() { mode = kReady; }
    ~CScale() override = default;

    // Records, per object of the table (the same objects in the same order as the manipulation's
    // table), the limits from its world bounds and the fixed and handle points of the handle
    // type, in the space's box (camera space with the given inverse camera matrix, else world).
    // 0, 9 when a record cannot be added, 16 for a handle type outside 0 to 14.
    int32_t Setup(const C3dObjectTable& objects, int32_t handleType, int32_t scaleSpace, const C34Matrix* cameraMatrix);
    // 9 unless ready and with a record for the entry; 0 for a camera; else the scale, and in
    // animation mode the position key unless it pivots about the origin now and before.
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;

    uint32_t mode = 0;
    int32_t space = kWorldSpace;
    bool previousAboutOrigin = true;
    C3dVector pivot;
    C3dVector factors{1.0, 1.0, 1.0};
    CDynTable<SScaleInfo> records{CDynParms(0, 32)};
    C34Matrix spaceMatrix;
    CEditKeySource keySource = &SEditKeys::FromApplication;
};
