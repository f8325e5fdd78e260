/*
 * Holds vertex values recorded before a change and exchanges them with the present ones.
 * RecordVertex appends one entry for each call; Undo goes through the entries in that order, opens
 * an accessor on each vertex and swaps, then brings dependent objects and the document's time up
 * to date. Because a swap leaves the replaced value in the entry, Redo can be the same call.
 */
#include "quarn/edit/TrajectoryAction.h"

#include <algorithm>
#include <utility>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

int32_t CTrajectoryAction::RecordVertex(const C3dVertexID& id, C3dObject* object, const C3dLocation& value,
                                        uint8_t wholeLocation)
{
    SUndoData entry;
    entry.object = object;
    entry.id = id;
    entry.wholeLocation = wholeLocation;
    if (wholeLocation == 1)
        entry.location = value;
    else
        entry.position = value.position;
    try {
        // push_back may throw; the entries recorded earlier then stay as they were.
        entries_.push_back(entry);
    } catch (...) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CTrajectoryAction::Undo()
{
    C3dDocument* document = C3dDocument::sCurrentDocument;
    const bool animating = document && document->AnimationMode();
    const double t = document ? document->CurrentKeyTime() : 0.0;
    std::vector<C3dObject*> changed;
    for (SUndoData& entry : entries_) {
        C3dVertexAccessor access(entry.object, 1, entry.id);
        if (!access.IsValid())
            return kErrGeneric;
        if (entry.wholeLocation == 1) {
            // The vertex's address is that of its whole location (the position comes first).
            std::swap(*reinterpret_cast<C3dLocation*>(access.Value()), entry.location);
            if (animating) {
                uint8_t keyed = 0;
                if (int32_t err = entry.object->SetKeyAtTime(&t, &keyed, int32_t(C3dPath::kVertexChannel)))
                    return err;
            } else if (std::find(changed.begin(), changed.end(), entry.object) == changed.end()) {
                // Each object is listed once, so a path with five recorded vertices has its
                // followers updated once.
                if (!TryAllocatingChange([&] { changed.push_back(entry.object); }))
                    return kErrOutOfMemory;
            }
        } else {
            std::swap(*access.Value(), entry.position);
        }
        if (int32_t err = access.EndAccess())
            return err;
    }
    // Runs after the last swap, so that followers are placed from the restored vertices; the list
    // is empty while animating.
    for (C3dObject* object : changed) {
        if (auto* path = dynamic_cast<C3dPath*>(object))
            if (int32_t err = C3dPath::UpdateFollowers(path))
                return err;
        C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale, object, true);
    }
    return document ? document->SetTime(t, true) : kNoErr;
}
