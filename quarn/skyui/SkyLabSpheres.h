#pragma once
// The sky lab's sphere widgets: a direction shown as a lit ball drawn in software into the
// element's image and turned like a trackball by dragging on it. The sun globe, the celestial
// sphere and the HDRI sphere are drawn with the fixed-point globe of the sky palette's sun
// control, each with its own inset and colour ramps; the moon phase sphere uses the same
// geometry for a darkness overlay over the moon picture.
//
//   widget             element                direction            plane, depth   near side  inset
//   sun globe          "sun light control"    sun direction        x z, y         y >= 0     8
//   celestial sphere   "celestial control"    star orientation     x z, y         y >= 0     5.33333333
//   HDRI sphere        "Hdri control"         HDRI direction       x z, y         y >= 0     8
//   moon phase sphere  "moon phase control"   moon phase direction x y, z         z <= 0     5.33333333

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/skyui/SkyLab.h"

// The widget's element name.
const char* SkyLabSphereElementName(ESkyLabSphere widget);
// The direction the widget shows and turns (three doubles in the lab).
double* SkyLabSphereDirection(CSkyLab& lab, ESkyLabSphere widget);

// The globe state and ramps of one widget from its element (the moon phase sphere's alpha
// table); 6 when the element is missing, 16 when it is narrower than 2 pixels.
int32_t SkyLabInitSphere(CSkyLab& lab, ESkyLabSphere widget);
// The sun globe's ramps from the edited sun colour (each channel first limited to 32..232).
void SkyLabSunSphereRamps(CSkyLab& lab);
// Draws the sun globe, the celestial sphere or the HDRI sphere into its element's image; 15
// when the element has no image.
int32_t SkyLabDrawSphere(CSkyLab& lab, ESkyLabSphere widget, bool refresh);
// The moon phase alpha table from the phase hardness s: T[255 - i] = trunc(i^a / 256^(a - 1))
// x 2^24 with a = 11 - s / 10.
void SkyLabBuildPhaseTable(CSkyLab& lab);
// The moon picture (picture 1 of "moon image" with the moon picture switch on, else 0), darkened
// by the phase overlay unless the moon phase is off; the overlay's alpha is scaled by
// trunc((100 - earth-shine) x 2.55). 15 without the element's image or the picture.
int32_t SkyLabDrawMoonPhase(CSkyLab& lab, bool refresh);

// The light's position on a globe of radius R with the given inset, for the direction's two plane
// components (a, b) and its depth h: the fixed-point light vector (1024 = 1), the depth term
// negated on the far side.
void SkyLabSphereLight(const SDirectionBall& globe, double inset, double a, double b, bool farSide, int32_t& lightA,
                       int32_t& lightB, int32_t& lightDepth);
// Turns a widget's direction by one drag step of (dx, dy) pixels; across the rim it passes to
// the far side. The sun globe also sets the sun / moon indicator.
void SkyLabTrackballStep(ESkyLabSphere widget, double direction[3], double dx, double dy);
// The drag loop: 1 when the press (element coordinates) lies outside the ball, else 0 after the
// button is released.
int32_t SkyLabTrackSphere(CSkyLab& lab, ESkyLabSphere widget, const C2iVector& press);
