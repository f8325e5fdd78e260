#pragma once
// C3dAerialPerspective: the sky's red, green and blue aerial perspective scattering. What is
// here is the least the sky's lifetime needs: an owned object. Its tables and the scattering
// along rays grow this class.

class C3dAerialPerspective {
public:
    virtual ~C3dAerialPerspective() = default;
};
