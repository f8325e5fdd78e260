/*
 * Holds the plug-in's display texts by number and leaves the look-up to LoadPlugInString.
 */
#include "plugins/objloader/ObjLoaderStrings.h"

#include "plugins/common/ImportPlugInFrame.h"

namespace {

// Callers pass these numbers as literals, so a text must keep its number.
const SPlugInString kObjStrings[] = {
    {1, "Wavefront OBJ Files (*.obj)"},
    {2, ".obj"},
    {3, "Wavefront OBJ Import"},
    {4, "OBJ File"},
    {5, "Opening file"},
    {6, "Reading file"},
    {7, "Converting objects"},
    {8, "Cannot find %s\nPlease locate this file..."},
    {9, "Find %s"},
};

} // namespace

bool LoadObjString(int32_t number, char* dst, size_t size)
{
    return LoadPlugInString(kObjStrings, sizeof(kObjStrings) / sizeof(kObjStrings[0]), number, dst, size);
}
