#pragma once
// The shadow rays of a packet of camera hits, traced together before the hits are shaded.
//
// For each light, the shadow rays the light loop would cast from the packet's hits (one ray to
// the light, no random draw: a hard shadow towards a point, spot, parallel, distant or sun light)
// go through the scene's structure as one packet. The render thread then offers the answers to
// its shadow tests while it shades the hits in order: a shadow test that casts a ray equal in
// every input to one of them (origin, direction, limits, medium, parent, light) takes its searched
// record instead of searching. The search reads nothing but the ray and writes nothing any later
// ray reads, so each pixel is bit for bit what the single rays give; a test whose ray differs
// (a texture moved the hit, a hint or a cached blocker is in play) searches as before.

#include <cstdint>

#include "quarn/scene/Ray.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/scene/RenderStatistics.h"

class C3dLight;
class C3dRaytraceParm;

struct SShadowAnswers {
    // Lights beyond the first eight of the render's light table are searched one ray at a time.
    static constexpr uint32_t kMostLights = 8;

    // What a shadow test compares with the ray it is about to cast.
    struct SKey {
        C3dVector origin;
        C3dVector direction;
        double nearLimit = 0.0;
        double farLimit = 0.0;
        C3dObject* mediumObject = nullptr;
        C3dObject* mediumPart = nullptr;
    };
    struct SAnswer {
        SKey key;
        SRay ray;                  // searched; its counts went into counts
        SRenderStatistics counts;  // added to the render's when the answer is taken
        uint8_t ready = 0;
    };

    const SRay* owners[SRayPacket::kLanes] = {};  // the camera ray of each lane
    uint32_t lanes = 0;                           // lanes 0 .. lanes - 1 are offered
    uint32_t lights = 0;                          // of lights 0 .. lights - 1
    SAnswer answers[SRayPacket::kLanes][kMostLights];
};

// Traces the shadow rays of the packet's camera hits light by light, each light's rays as one
// packet through the render's structure, into answers; the camera rays stay as they are.
void TraceShadowPacketsMT(C3dRaytraceParm& parameters, const SRayPacket& cameraRays, SShadowAnswers& answers);
// The answers the calling thread's shadow tests may take from now on (null: none); the previous
// offer is answered.
SShadowAnswers* OfferShadowAnswersMT(SShadowAnswers* answers);
// Whether render threads trace their camera hits' shadow rays in packets (on by default);
// answers the setting before. For comparisons and measurements.
bool UseShadowRayPackets(bool on);
