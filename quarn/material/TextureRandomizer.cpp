/*
 * Builds a random texture description from draws on the shared CRandom generator. Small helpers
 * turn one 32-bit draw into an index, a fraction or an angle; RandomizeTextureComponent fills one
 * component with them, and RandomizeTexture runs it for the components in use before choosing
 * blends and output colour. The order of draws is part of the result: adding, dropping or moving
 * one changes the fields drawn after it for the same generator state. Some draws are conditional,
 * so the number used differs between textures.
 */
#include "quarn/material/TextureRandomizer.h"

#include "fulcrum/core/Random.h"
#include "quarn/material/3dTexture.h"

namespace {

uint32_t TextureRandomizerDraw()
{
    return CRandom::uint32_(CRandom::gs);
}

// (R AND 4095) mod n.
int32_t TextureRandomizerMod(int32_t n)
{
    // n must not be 0. The spread is nearly even: for n = 7, 0 comes from 586 of the 4096 values
    // and 1-6 from 585 each.
    return int32_t((TextureRandomizerDraw() & 4095u) % uint32_t(n));
}

// The low 16 bits as a signed number over 65534, plus 0.5: just below 0 to 1.
float TextureRandomizerV()
{
    // The ends are -32768 / 65534 + 0.5, about -0.000015, and 32767 / 65534 + 0.5, exactly 1. A
    // cast to an integer truncates the tiny negative to 0.
    return float(int16_t(TextureRandomizerDraw() & 0xFFFFu)) / 65534.0f + 0.5f;
}

// The same over 65535.
float TextureRandomizerU()
{
    return float(int16_t(TextureRandomizerDraw() & 0xFFFFu)) / 65535.0f + 0.5f;
}

float TextureRandomizerAngle()
{
    return TextureRandomizerV() * 360.0f - 180.0f;
}

// Type 1-48, dimension 0-2, octaves 0-2, mode 1-7, drawn in this order.
int32_t TextureRandomizerNoiseWord()
{
    const int32_t type = TextureRandomizerMod(48) + 1;
    const int32_t dimension = TextureRandomizerMod(3);
    const int32_t octaves = TextureRandomizerMod(3);
    const int32_t mode = TextureRandomizerMod(7) + 1;
    // The low part is at most 2 + 4 * 48 = 194, so it never carries into the part above 256. Type
    // 5, dimension 2, octaves 1 and mode 3 give 2 + 20 + 256 * 31 = 7958.
    return dimension + 4 * type + 256 * (octaves + 10 * mode);
}

} // namespace

void RandomizeTextureComponent(STextureComponent& c)
{
    c.outputKinds = TextureRandomizerMod(7) + 1;
    if (TextureRandomizerU() <= 0.75f)
        c.outputKinds &= ~kTextureOutputGradient;
    // Clearing the gradient can leave no kind at all, so colour stands in.
    if (c.outputKinds == 0)
        c.outputKinds = kTextureOutputColour;

    c.filter.type = int32_t(TextureRandomizerV() * 12.0f);
    if (TextureRandomizerU() <= 0.4f)
        c.filter.type = 0;
    c.filter.steps = TextureRandomizerMod(7) + 2;
    c.filter.gain = TextureRandomizerV() * 1.5f + 0.5f;
    c.filter.bias = 1.0f - c.filter.gain;
    if (c.filter.type == 1)
        c.filter.bias = 0.0f;
    // Only the gain is redrawn, to 3-20; the bias keeps the value derived from the first gain,
    // between -1 and 0.5.
    if (c.filter.type == 3)
        c.filter.gain = TextureRandomizerV() * 17.0f + 3.0f;

    c.noise.code = TextureRandomizerNoiseWord();
    c.noise.angle1 = TextureRandomizerAngle();
    c.noise.angle2 = TextureRandomizerAngle();
    c.noise.frequency[0] = TextureRandomizerV() * 599.0f + 1.0f;
    c.noise.frequency[1] = c.noise.frequency[0] + TextureRandomizerV() * 200.0f - 100.0f;
    c.noise.frequency[2] = c.noise.frequency[0] + TextureRandomizerV() * 200.0f - 100.0f;

    // About one component in five gets a phase. The angles and frequencies below are drawn either
    // way.
    if (TextureRandomizerU() <= 0.2f) {
        c.phase.code = TextureRandomizerNoiseWord();
        c.phase.amount = float(TextureRandomizerMod(101));
    } else {
        c.phase.code = 0;
        c.phase.amount = 0.0f;
    }
    c.phase.angle1 = TextureRandomizerAngle();
    c.phase.angle2 = TextureRandomizerAngle();
    c.phase.frequency[0] = TextureRandomizerV() * 399.0f + 1.0f;
    c.phase.frequency[1] = c.phase.frequency[0] + TextureRandomizerV() * 200.0f - 100.0f;
    c.phase.frequency[2] = c.phase.frequency[0] + TextureRandomizerV() * 200.0f - 100.0f;

    // Drawn even without colour output. With colour, 0, 9 and 10 all become 6, so 6 comes from
    // four of the 17 values.
    int32_t mode = TextureRandomizerMod(17);
    if (mode == 9 || mode == 10)
        mode = 6;
    if (!(c.outputKinds & kTextureOutputColour))
        mode = 0;
    else if (mode == 0)
        mode = 6;
    c.colour.mode = mode;
    c.colour.space = TextureRandomizerU() <= 0.2f ? 64 : 0;
    for (CImVector& colour : c.colour.colors) {
        colour.SetR(uint8_t(TextureRandomizerDraw() & 255u));
        colour.SetG(uint8_t(TextureRandomizerDraw() & 255u));
        colour.SetB(uint8_t(TextureRandomizerDraw() & 255u));
    }
}

void RandomizeTexture(C3dTexture* texture)
{
    if (!texture)
        return;
    STextureDescription& d = texture->data;
    d.componentCount = TextureRandomizerMod(3) + 1;
    RandomizeTextureComponent(d.components[0]);
    // Gathers the union of the components' kinds. Components beyond the count keep their earlier
    // contents and add nothing.
    d.wantedOutputs = d.components[0].outputKinds;
    if (d.componentCount > 1) {
        RandomizeTextureComponent(d.components[1]);
        d.wantedOutputs |= d.components[1].outputKinds;
    }
    if (d.componentCount == 3) {
        RandomizeTextureComponent(d.components[2]);
        d.wantedOutputs |= d.components[2].outputKinds;
    }
    d.outputKinds = d.wantedOutputs;
    d.blendAB = int32_t(TextureRandomizerV() * 16.0f);
    d.blendBC = int32_t(TextureRandomizerV() * 16.0f);

    // About three in four textures with colour stop here and keep their old output colours.
    // Without colour the second draw is skipped and a mode of 1-16 is always set, which adds
    // colour to the wanted outputs but not to outputKinds.
    if ((d.outputKinds & kTextureOutputColour) && TextureRandomizerU() > 0.25f) {
        d.outputColour.mode = 0;
        return;
    }
    d.wantedOutputs |= kTextureOutputColour;
    d.outputColour.mode = int32_t(TextureRandomizerDraw() & 15u) + 1;
    d.outputColour.space = 0;
    for (CImVector& colour : d.outputColour.colors) {
        colour.SetR(uint8_t(TextureRandomizerV() * 255.0f));
        colour.SetG(uint8_t(TextureRandomizerV() * 255.0f));
        colour.SetB(uint8_t(TextureRandomizerV() * 255.0f));
    }
}
