#pragma once
// The clouds, atmosphere and HDRI pages of the sky lab: the wind dials of the two cloud layers,
// the complexity and turbulence steps of a cloud texture, the cloud colour swatches, the refresh
// of the control groups of pages 2 and 3, the HDRI orientation's angles and the three HDRI
// option menus.
//
// A noise code is read as: bits 0-1 flags, bits 2-7 the noise kind (0: no noise), and above bit
// 8 a number whose last decimal digit is the octave count (0 to 8).

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/material/TextureDescription.h"

class CElement;
class CSkyLab;

// ---- Wind dials ----
// The angle of a unit pointer offset (u, w) from the dial's centre, screen y downward: 0 to the
// right, counter-clockwise up to 360.
float SkyLabWindDialAngle(double u, double w);
// Puts the knob of the layer's dial at the dial's centre + (trunc(20.5 cos a), trunc(-20.5 sin a)).
void SkyLabPlaceWindKnob(CSkyLab& lab, float degrees, bool upperLayer);
// The drag loop of a dial; 0.
int32_t SkyLabTrackWindDial(CSkyLab& lab, const C2iVector& press, bool upperLayer);

// ---- Cloud texture steps ----
// Doubles (up) or halves the three frequencies while moving the octave digit within 0..8; a
// record without a noise kind is never changed.
void SkyLabStepComplexity(STextureNoiseFields& noise, bool up);
// The amount up or down by 20 (never below 0); up on a distortion without noise first gives it
// noise kind 6 (code 26 with the number above bit 8 kept), angle 1 = 0 and frequencies of 60;
// down on a distortion to exactly 0 clears the kind.
void SkyLabStepTurbulence(STextureDisplaceFields& record, bool up, bool isDistortion);
// The noise code and the last five floats of a phase record into a noise-shaped record (toNoise)
// or back.
void SkyLabCopyNoiseFields(STextureNoiseFields& noise, STextureDisplaceFields& phase, bool toNoise);
// The complexity and turbulence buttons of a layer (0 upper, 1 lower) applied to its texture:
// every component in use and the distortion, then the texture marked changed.
void SkyLabStepLayerComplexity(CSkyLab& lab, int32_t layer, bool up);
void SkyLabStepLayerTurbulence(CSkyLab& lab, int32_t layer, bool up);

// ---- Cloud colours ----
// Colour 0, 1 or 2 of the texture's output colour block; another index changes nothing.
void SkyLabSetCloudColor(CImVector colour, STextureDescription& texture, int32_t which);
// The three swatches "cloud color %d stratus" (layer 0) or "... cumulus" (layer 1) from the
// texture's output colours.
void SkyLabShowCloudColors(CSkyLab& lab, int32_t layer, const STextureDescription& texture);
// The colour as the swatch's user datum 0 and fill colour, its image filled; 15 without image.
int32_t SkyLabPaintColorSwatch(CImVector colour, CElement* swatch, bool refresh);

// Before the lab's edits go to the sky: the moon phase angles when the sphere was dragged, and
// the pending cloud preview resets.
void SkyLabBeforeApply(CSkyLab& lab);

// ---- Group refreshes of pages 2 and 3 ----
void SkyLabRefreshClouds(CSkyLab& lab, bool refresh);
void SkyLabRefreshRainbows(CSkyLab& lab, bool refresh);
void SkyLabRefreshVolumetric(CSkyLab& lab, bool refresh);
void SkyLabRefreshBlend(CSkyLab& lab, bool refresh);
void SkyLabRefreshFog(CSkyLab& lab, bool refresh);
void SkyLabRefreshHaze(CSkyLab& lab, bool refresh);
void SkyLabRefreshPerspective(CSkyLab& lab, bool refresh);

// ---- HDRI orientation ----
void SkyLabComputeHdriX(CSkyLab& lab);
void SkyLabComputeHdriY(CSkyLab& lab);
void SkyLabShowHdriAngles(CSkyLab& lab, bool recompute, bool refresh);
void SkyLabSetHdriX(CSkyLab& lab, float degrees);
void SkyLabSetHdriZ(CSkyLab& lab, float degrees);
void SkyLabStoreHdriZ(CSkyLab& lab);
// The rotate mode of the HDRI sphere: the direction turned about the vertical by half a degree
// per pixel of the drag, in the sense of the drag around the centre (pointer relative to it).
void SkyLabRotateHdri(CSkyLab& lab, const C2iVector& drag, const C2iVector& pointer);

// ---- Menus ----
// The check marks and the choice of each menu on its word.
bool SkyLabBlendModeChecked(int32_t blendMode, int32_t code);
void SkyLabBlendModeChoose(int32_t& blendMode, int32_t code);
bool SkyLabLabFlagChecked(int32_t labFlags, int32_t code);
void SkyLabLabFlagChoose(int32_t& labFlags, int32_t code);
// Menus 1300, 1301 and 1302 at the pointer: the framework's error of the menu resource, 0 when
// there is no menu or after a choice, 24 when nothing was chosen.
int32_t SkyLabBlendModeMenu(CSkyLab& lab, const C2iVector& where);
int32_t SkyLabIntensityModeMenu(CSkyLab& lab, const C2iVector& where);
int32_t SkyLabEffectModeMenu(CSkyLab& lab, const C2iVector& where);

// Sets (on) or clears the mask in a flag word.
void SetFlagBits(uint32_t mask, uint32_t& flags, bool on);
