#pragma once
// The breathing highlight the create and edit palettes share: the element under the pointer is
// the hovered one; each pulse step shows a copy of its normal picture (image 0) with its
// highlight picture blended in by the pulse level, which walks 0 .. 256 in steps of 20 and turns
// at both ends. Each palette keeps a state of its own.

#include <cstdint>

#include "fulcrum/core/Timer.h"
#include "fulcrum/core/Vector.h"

class CElement;

struct SPaletteHover {
    CElement* element = nullptr;
    CTimer hover, pulse;
    int32_t level = 255, step = -20;
    void ResetPulse()
    {
        level = 255;
        step = -20;
    }
    // Whether a hover of more than 60 ticks is due its next pulse (2 ticks after the last).
    bool PulseDue() const { return hover.DeltaTicks() > 60 && pulse.DeltaTicks() > 2; }
};

// One pulse step: image index blended into a copy of image 0 by the level (after the step);
// nothing without an image list, its image 0 or a copy.
void PalettePulse(SPaletteHover& hover, CElement* element, uint32_t index);
// Entry n of the element's picture list shown, a pulse's copy shown before let go.
void PaletteShowImage(CElement* element, uint32_t index, bool redraw);
// The element drawn with its own picture again (a pulse's copy let go).
void PaletteRestore(CElement* element);
// The same for every element below the root (before the palette goes).
void PaletteRestoreAll(CElement* root);
// A new element hovered: the previous one drawn as it is, the hover timer restarted.
void PaletteEnter(SPaletteHover& hover, CElement* element);
// The hovered element left: drawn as it is and forgotten.
void PaletteLeave(SPaletteHover& hover, CElement* element);

// The tab labels' pointer: entering draws the label half visible once (its opacity stays 0); 0.
int32_t PaletteTabTextPointer(SPaletteHover& hover, CElement* element, const C2iVector& point);
// The plopups' pointer: entering draws the element half visible once; 26 while over it.
int32_t PalettePlopupPointer(SPaletteHover& hover, CElement* element, const C2iVector& point);
// The plopups' press: drawn half visible while the message naming it goes; its answer.
int32_t PalettePlopupButton(CElement* element, CElement*& hit);
