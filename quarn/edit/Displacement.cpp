/*
 * Jitters the objects of a table in two phases. Prepare stores for each entry its current
 * transform parts and a random target, and ApplyToAll then runs once per drag step, reading the
 * record with the same index as the table entry. Position and scale build up inside the record
 * from step to step, while rotation is worked out afresh from the unchanged starting rotation. A
 * table that has grown since Prepare is refused until the records are drawn again.
 */
#include "quarn/edit/Displacement.h"

#include <cmath>
#include <numbers>

#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr double kDisplacementPi = std::numbers::pi;

} // namespace

double CDisplacement::RandomUnit()
{
    return double(CRandom::dice_(32768u, CRandom::globalseed_())) / 32767.0;
}

int32_t CDisplacement::Prepare()
{
    amount = 1.0;
    rotationAmount = 0.0f;
    records.RemoveAll();
    if (!table)
        return kNoErr;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        SRandomRecord record;
        // An entry without an object still gets a record, because ApplyToAll pairs records and
        // entries by index.
        if (C3dObject* object = (*table)[i]->object) {
            C3dObjectTransform& tb = object->GetTransform();
            tb.MainMatrixToParts();
            record.start = tb.mainComponents;
        }
        STransformComponents& r = record.random;
        r.Init();
        // The factor lies between 0.95 and 1.05, the same on all three axes, so proportions are
        // kept.
        const double factor = 0.95 + 0.1 * RandomUnit();
        r.Scale = C3dVector(factor, factor, factor);
        const double m1 = 2.0 * RandomUnit(), m2 = 2.0 * RandomUnit(), m3 = 2.0 * RandomUnit();
        C3dVector& offset = r.Position.position;
        // Each part is a centred draw times a second draw of 0 to 2, so it stays within -1 to 1
        // and small offsets are commoner: draws of 0.9 and 0.8 give 0.4 * 1.6 = 0.64, or 1.28 for
        // y with upwardOnly.
        offset.x = (RandomUnit() - 0.5) * m3;
        offset.y = (RandomUnit() - 0.5) * m2;
        offset.z = (RandomUnit() - 0.5) * m1;
        if (upwardOnly)
            offset.y = 2.0 * std::fabs(offset.y);
        const double a = CRandom::real_(CRandom::globalseed_());
        const double b = CRandom::real_(CRandom::globalseed_());
        const double c = CRandom::real_(CRandom::globalseed_());
        // ring and a make the axis (cos * ring, sin * ring, a) one unit long, so the quaternion
        // built with the half angle pi * c has unit length too.
        const double ring = std::sqrt(1.0 - a * a), s = std::sin(kDisplacementPi * c);
        r.Rotation.w = std::cos(kDisplacementPi * c);
        r.Rotation.x = s * std::cos(2.0 * kDisplacementPi * b) * ring;
        r.Rotation.y = s * std::sin(2.0 * kDisplacementPi * b) * ring;
        r.Rotation.z = s * a;
        if (!records.Grow(record, 1))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CDisplacement::ApplyToObject(C3dObject*, SOrigObjInfo*)
{
    return 1;
}

int32_t CDisplacement::ApplyToAll(bool)
{
    if (!table || records.Used() < table->Used())
        return kErrNotFound;
    const double s = amount * 0.1;
    const double t = double(rotationAmount) * 0.01;
    for (currentIndex = 0; uint32_t(currentIndex) < table->Used(); ++currentIndex) {
        C3dObject* object = (*table)[uint32_t(currentIndex)]->object;
        if (!object || object->IsLocked(false))
            continue;
        SRandomRecord& record = *records[uint32_t(currentIndex)];
        STransformComponents& start = record.start;
        const STransformComponents& random = record.random;
        C3dObjectTransform& tb = object->GetTransform();
        uint32_t channels = kPositionChannel;
        if (!scaleOff) {
            const double* f = &random.Scale.x;
            double* scale = &start.Scale.x;
            for (int k = 0; k < 3; ++k) {
                const double factor = f[k] == 0.0 ? 1.0 : f[k];
                // The factor is applied once per step whatever the size of amount, and dividing on
                // a negative step takes back an earlier positive one. A zero factor counts as 1,
                // so the division is always defined.
                scale[k] = amount >= 0.0 ? scale[k] * factor : scale[k] / factor;
            }
            channels |= kScaleChannel;
        }
        if (!rotationOff) {
            tb.mainComponents.Rotation.Slerp(t, start.Rotation, random.Rotation, 0.0f);
            channels |= kOrientChannel;
        }
        C3dVector& at = start.Position.position;
        const C3dVector& offset = random.Position.position;
        // The move is written into the record, so the next step goes on from here. An amount of 10
        // gives s = 1, which adds the whole random offset.
        at.x += s * offset.x;
        at.z += s * offset.z;
        if (!keepHeight)
            at.y += s * offset.y;
        tb.mainComponents.Position = start.Position;
        tb.mainComponents.Scale = start.Scale;
        tb.mainComponents.ShearYX = start.ShearYX;
        tb.mainComponents.ShearZX = start.ShearZX;
        tb.mainComponents.ShearZY = start.ShearZY;
        tb.MainPartsToMatrix();
        object->SetPendingKeyFlags(object->PendingKeyFlags() | channels);
        object->MarkDirty();
        if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
            material->SetPreviewStale(1);
        object->SetPreviewStale(1);
        object->NotifyChanged(C3dObject::NextSerial(), 6);
    }
    return kNoErr;
}
