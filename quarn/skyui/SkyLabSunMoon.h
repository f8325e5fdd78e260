#pragma once
// The sun and moon page of the sky lab: the sun's azimuth and altitude, the sun / moon
// indicator, the moon phase angles, the refresh of the page's control groups, the cursor of its
// items and controls under the pointer, and the washed-out look of inactive items.
//
// Azimuth 0 points along +z and 90 along +x; the altitude is the angle above the horizon.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CImage;
class CSkyLab;

// From the sun direction: the snapshot's azimuth (kept for a vertical sun) and the shown one,
// rounded to 0.1.
void SkyLabComputeAzimuth(CSkyLab& lab);
void SkyLabComputeAltitude(CSkyLab& lab);
// With recompute both of the above; then the shown angles go into "azimuth text" and
// "altitude text".
void SkyLabShowSunAngles(CSkyLab& lab, bool recompute, bool refresh);
// Turns the sun to the azimuth, keeping its height: (sin a r, y, cos a r), r = sqrt(1 - y²).
void SkyLabSetAzimuth(CSkyLab& lab, float degrees);
// The compass angle of the horizontal part (x, z) in degrees; false, degrees untouched, when the
// direction is vertical.
bool SkyLabHorizontalAngle(double x, double z, double& degrees);
// Turns d (y up) to the azimuth, keeping its height, and normalises it.
void SkyLabTurnToAzimuth(double d[3], float degrees);
// The sun-above-horizon byte, and image 0 (sun) or 1 (moon) of "sun / moon".
void SkyLabSetSunIndicator(CSkyLab& lab, bool above, bool refresh);
// The moon phase angle and tilt (degrees) from the moon phase direction, and the inverse.
void SkyLabComputeMoonPhaseAngles(CSkyLab& lab);
void SkyLabMoonPhaseDirection(const CSkyLab& lab, double out[3]);

// The calendar clock in seconds.
int64_t CurrentCalendarTime();
// A random night sky's seed from the clock: the low 32 bits made positive (0 stays 0).
int32_t SkyLabRandomStarSeed(int64_t seconds);

// Group refreshes: checks, labels, sliders and items of one group from the edited settings.
void SkyLabRefreshStars(CSkyLab& lab, bool refresh);
void SkyLabRefreshComets(CSkyLab& lab, bool refresh);
void SkyLabRefreshCelestial(CSkyLab& lab, bool refresh);
void SkyLabRefreshMoonPhase(CSkyLab& lab, bool refresh);
void SkyLabRefreshShadow(CSkyLab& lab, bool refresh);
void SkyLabRefreshVisible(CSkyLab& lab, bool refresh);
void SkyLabRefreshIllusion(CSkyLab& lab, bool refresh);
void SkyLabRefreshRings(CSkyLab& lab, bool refresh);

// Pointer-over procedure of the lab's items and controls: 26 while the pointer (element
// coordinates) is inside an active element, setting the cursor of its user datum 1 once on
// entry; 0 elsewhere, restoring the default cursor when the element is left.
int32_t SkyLabHoverProc(CElement* element, const C2iVector& point);
// The element the pointer is over, shared by every element bound to the procedure.
CElement* SkyLabHoverElement();
// Forgets the element when it is the one the pointer is over (an element going away).
void SkyLabForgetHover(const CElement* element);

// Every pixel of the image's active area, channel by channel and alpha included, becomes half
// its value plus 127; 9 when the image cannot be walked.
int32_t SkyLabWashOutImage(CImage* image);
// After-draw procedure of the items: washes out what an inactive element drew (the active area
// of the image it drew into); 0, or 9 when the image cannot be walked.
int32_t SkyLabWashOutInactive(CElement* element, uint32_t layer, CImage* image);
