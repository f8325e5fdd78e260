#pragma once
// CPictureHolder: one picture of the program's picture list, shared by every user (picture
// textures, the sky's moon image) through its own use count. What is here is the least its
// users need: the count, the name and the resource id. The picture itself and the list grow
// this class.

#include <cstdint>

class CPictureHolder {
public:
    static constexpr uint32_t kNameSize = 256;

    virtual ~CPictureHolder() = default;

    void AddUse() { ++users; }
    // One use less; deletes the holder when none is left. Null is allowed.
    static void DropUse(CPictureHolder* holder)
    {
        if (holder && --holder->users <= 0)
            delete holder;
    }

    int32_t users = 1;
    int32_t id = 0;
    char name[kNameSize] = {};
};
