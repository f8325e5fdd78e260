#pragma once
// C3dGradient: a colour gradient as two tables of pivots, colour pivots and alpha pivots, each
// with a position in [0, 1] and a midpoint, kept sorted by position after every insertion.
// Procedural textures, light gels, the gradient editor and gradient import create, fill and
// store gradients; evaluating a gradient at a position is its users' business.
//
// The record is the entity header followed by the gradient block (the writer's byte order):
//   0  int32  version, 1
//   4  int32  first setting
//   8  int32  second setting
//  12  int32  n, colour pivot count
//  16  int32  m, alpha pivot count
//  20  32 zero bytes
//  52 + 28 i       colour pivot: red, green, blue, position, midpoint (floats), 8 zero bytes
//  52 + 28 n + 20 j alpha pivot: alpha, position, midpoint (floats), 8 zero bytes

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/math/3dColor.h"
#include "quarn/scene/3dBase.h"

class C3dGradient : public C3dBase {
public:
    struct SGradientColorEntry {
        float red = 0.0f;
        float green = 0.0f;
        float blue = 0.0f;
        float position = 0.0f;
        float midpoint = 0.5f;
    };
    struct SGradientAlphaEntry {
        float alpha = 0.0f;
        float position = 0.0f;
        float midpoint = 0.5f;
    };
    using CColorTable = CDynTable<SGradientColorEntry>;
    using CAlphaTable = CDynTable<SGradientAlphaEntry>;

    static constexpr uint32_t kBlockHeaderSize = 52;
    static constexpr uint32_t kColorEntrySize = 28;
    static constexpr uint32_t kAlphaEntrySize = 20;
    static constexpr int32_t kVersion = 1;

    // Named "Gradient", both tables empty (each growing by 32 entries), settings 0. The
    // default pivots come with SetDefaults.
    C3dGradient();
    ~C3dGradient() override;

    bool IsValid() const override;
    uint32_t FamilyCode() const override;
    uint32_t TypeCode() const override;
    bool IsFamily(uint32_t code) const override;
    const char* ResourceTypeName() const override { return "C3dBaseGradient"; }
    // Settings 0; colour white at 0 and black at 1; alpha 1 at 0 and at 1; midpoints 0.5.
    void SetDefaults() override;
    uint32_t PersistentSize() const override;
    // Reads the header and the block (swapped when the header's order word is not 1) and
    // replaces both tables by the stored pivots: 8 when the counts are negative or the block is
    // shorter than they need, 9 when a table cannot grow (the pivots added before stay).
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The header (its error unchanged), then the block; 21 when the space is too small.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;

    // Pivot operations: 0, 9 when a table cannot grow, 6 when a pivot to remove is absent.
    // Every insertion sorts its table again by position.
    [[nodiscard]] int32_t AddAlphaPivot(float alpha, float position, float midpoint);
    // The colour's red, green and blue bytes become 0..1.
    [[nodiscard]] int32_t AddColorPivot(CImVector colour, float position, float midpoint);
    [[nodiscard]] int32_t AddAlphaEntry(const SGradientAlphaEntry& entry);
    [[nodiscard]] int32_t AddColorEntry(const SGradientColorEntry& entry);
    // Removes the first pivot equal to entry in every byte.
    [[nodiscard]] int32_t RemoveAlphaEntry(const SGradientAlphaEntry& entry);
    [[nodiscard]] int32_t RemoveColorEntry(const SGradientColorEntry& entry);
    // As the additions; at is the index of the first pivot equal to entry after sorting (1 when
    // none is found again).
    [[nodiscard]] int32_t InsertAlphaEntry(const SGradientAlphaEntry& entry, uint32_t& at);
    [[nodiscard]] int32_t InsertColorEntry(const SGradientColorEntry& entry, uint32_t& at);
    // Pivot i takes the entry and the table is sorted again; at as above. 6 for no pivot i.
    [[nodiscard]] int32_t ReplaceAlphaPivot(uint32_t i, const SGradientAlphaEntry& entry, uint32_t& at);
    [[nodiscard]] int32_t ReplaceColorPivot(uint32_t i, const SGradientColorEntry& entry, uint32_t& at);
    // Removes pivot i; 6 for no pivot i.
    [[nodiscard]] int32_t RemoveAlphaPivotAt(uint32_t i);
    [[nodiscard]] int32_t RemoveColorPivotAt(uint32_t i);
    // True when the table is empty afterwards.
    bool ClearColorPivots();
    bool ClearAlphaPivots();
    // Adds every pivot of the other gradient's table; stops at the first error.
    [[nodiscard]] int32_t CopyAlphaPivots(const C3dGradient& from);
    [[nodiscard]] int32_t CopyColorPivots(const C3dGradient& from);
    // Replaces the colour pivots by the colours, evenly spaced from 0 to 1 (a single colour
    // at 0), midpoints 0.5. An empty table changes nothing.
    [[nodiscard]] int32_t SetColorsFromTable(const CDynTable<C3dColor>& colours);

    const CColorTable& ColorPivots() const { return colors_; }
    const CAlphaTable& AlphaPivots() const { return alphas_; }
    uint32_t ColorCount() const { return colors_.Used(); }
    uint32_t AlphaCount() const { return alphas_.Used(); }
    const SGradientColorEntry& ColorPivot(uint32_t i) const { return *colors_.GetEntry(i); }
    const SGradientAlphaEntry& AlphaPivot(uint32_t i) const { return *alphas_.GetEntry(i); }
    // The block's size for the current tables.
    uint32_t BlockSize() const;

    // Look-ups (defined with the lights, which colour their light by distance through them).
    // Positions and arithmetic are single precision. The colour at position x between the
    // pivots (outside them the end colour); with fewer than two pivots the colour is left. 0.
    int32_t InterpolateColour(float x, C3dColor& colour) const;
    // The colour at position a moved by offset b after the repeat and wrap bits of the colour
    // flag word. 0.
    int32_t ColourAt(float a, float b, C3dColor& colour) const;
    // The alpha at t without wrapping; fewer than two pivots leave it.
    void InterpolateAlpha(float t, float& alpha) const;
    // The alpha at t moved by offset after the bits of the alpha flag word; no pivot leaves it.
    void AlphaAt(float t, float offset, float& alpha) const;

    // Bits of the two flag words (the settings: colour pivots, then alpha pivots).
    enum : int32_t {
        kWrapOffset = 0x1,  // an offset that leaves the pivot range comes in at the other end
        kRepeat = 0x2,      // positions outside the pivot range repeat the range
    };
    int32_t firstSetting = 0;   // flag word of the colour pivots
    int32_t secondSetting = 0;  // flag word of the alpha pivots

private:
    CColorTable colors_;
    CAlphaTable alphas_;
};

// A new gradient with its defaults; null when it cannot be made.
C3dGradient* NewGradient();

// Entry operations over a gradient; pixels are 0xAARRGGBB, their colour bytes taken as / 255.
// The colours replace the colour entries, evenly spaced (one colour at 0), midpoints 0.5; the
// alpha entries stay; no pixels change nothing. 9 out of memory.
[[nodiscard]] int32_t SetGradientFromPixels(C3dGradient& gradient, const uint32_t* pixels, uint32_t count);
// Every colour entry of source, then every alpha entry, added to destination; the first error.
[[nodiscard]] int32_t AppendGradientEntries(C3dGradient& destination, const C3dGradient& source);
// Removes the entry equal in all its values; 6 when there is none.
[[nodiscard]] int32_t RemoveGradientAlphaEntry(C3dGradient& gradient, float opacity, float position, float midpoint);
[[nodiscard]] int32_t RemoveGradientColorEntryPixel(C3dGradient& gradient, uint32_t pixel, float position,
                                                    float midpoint);
[[nodiscard]] int32_t RemoveGradientColorEntry(C3dGradient& gradient, const C3dColor& colour, float position,
                                               float midpoint);
