#pragma once
// The document's picture list while a file is read: the list in use is put aside and a new
// empty one takes its place, so that the file's pictures gather apart from the document's. A
// failed read puts the kept list back; a successful one keeps the new list and, for a merge,
// adds the kept list's pictures to it.

#include <cstdint>

#include "quarn/material/PictTexture.h"

// Every entry's navigator deleted and its use of the picture given up; the list is left empty.
void ClearPictureList(CPictTexture::CImageList& list);

// The list in use goes to kept (null when there was none) and a new empty list takes its place;
// 0, or the making's error with the kept list back in place.
[[nodiscard]] int32_t SetPictureListAside(CPictTexture::CImageList*& kept);

// After a failed read: the new list emptied and destroyed, the kept one in use again.
void RestorePictureList(CPictTexture::CImageList* kept);

// After a successful read: textures look their navigators up again in the new list; a merge
// appends the kept entries to it (their pictures and navigators move over), an open empties
// the kept list; the kept list object is destroyed either way. 9 when the merge cannot grow the
// list: the kept entries not taken over are emptied.
[[nodiscard]] int32_t SettlePictureList(CPictTexture::CImageList* kept, bool merge);
