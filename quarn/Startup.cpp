// Installs, before main, what the lower floors take from the higher ones through their service
// tables (scene/FloorServices.h): the base entity types' creators and the tree data's leaf mesh
// sets, elements and record, the optimizer kinds and the document's own tree and grid, a
// sample's constants from a material, the picture list a scene file is read into, the noise
// tables, the sky's link to the scene's lights (sky/SkySunLink.h) and the splash screen as
// the palette manager's about box. Every program that links the floors compiles this file in
// (quarnlib's own source), so the floor libraries need not link upwards.

#include "quarn/app/Splashscreen.h"
#include "quarn/light/SunSkyLink.h"
#include "quarn/material/MaterialServices.h"
#include "quarn/render/Optimizers.h"
#include "quarn/tree/TreeServices.h"

namespace {

const bool kQuarnFloorServicesInstalled = [] {
    InstallTreeServices();
    InstallOptimizers();
    InstallDocumentOptimizers();
    InstallMaterialServices();
    InstallSkySunLink();
    InstallAboutBox();
    return true;
}();

}  // namespace
