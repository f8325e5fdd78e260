#pragma once
// The document's default picture: image resource 128 of the document window's resource file,
// loaded into the picture list with the alpha of the list's first picture inverted. Start-up, a
// new document and the material editors call it.

#include <cstdint>

class CResourceEnv;
class CSpoolSys;

constexpr int32_t kDefaultPictureResource = 128;

// 0; the resource's error when it is missing, 6 without a picture list, 9 when the picture
// cannot be made.
int32_t LoadDefaultPicture(CResourceEnv& env, CSpoolSys* spool);
