#pragma once
// Taking the image resource an element shows, and letting it go again: the image and
// transformable image kinds take theirs the same way.

#include <cstdint>

class CImage;
class CResourceEnv;

namespace elkind {

// The image resource of that identity or name in env: a use of the shared image when shared
// is set, else a private copy when privateCopy is set, else a new image of its own. 0 or the
// subscription's code. When the image taken is current (the same shared image again), the
// use just taken is given back and image is none.
[[nodiscard]] int32_t SubscribeImage(CResourceEnv& env, int32_t identity, bool shared, bool privateCopy,
                                     const CImage* current, CImage*& image);
[[nodiscard]] int32_t SubscribeImage(CResourceEnv& env, const char* name, bool shared, bool privateCopy,
                                     const CImage* current, CImage*& image);
// Lets go of an image an element took: a shared one is released, any other deleted.
void ReleaseImage(CImage*& image, bool shared);

} // namespace elkind
