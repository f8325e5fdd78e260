#pragma once
// The material pass of a group: a material given to a group reaches every member that is not
// hidden, through sub-groups at any depth. The editor previews use it when their target object
// takes a new material.

#include <cstdint>

class C3dAnimBase;
class C3dObject;

// Every child of group without the hidden attribute (0x4) takes material, and child groups
// ('grou') pass it on to their own children; a hidden child and everything below it is left
// alone. The group itself is not changed. 0, also for a null group or one without children.
int32_t ApplyMaterialToGroupMembers(C3dObject* group, C3dAnimBase* material);
