// The creator table of the object database: which class makes the entity of a (family, type)
// pair when a scene is read or a command creates an object. The database asks it through the
// scene floor's services, where InstallTreeServices (TreeServices.h) puts it.

#include "quarn/tree/3dBaseSysCreators.h"

#include "fulcrum/core/FcTypes.h"
#include "quarn/geometry/3dCircle.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/3dPlane.h"
#include "quarn/geometry/3dPyramid.h"
#include "quarn/geometry/3dSlab.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dSquare.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/3dTreeInstance.h"

namespace {
// Maps a pair of four-character codes to the function that makes the matching entity.
// BaseCreatorForType scans the constant table from the top and hands back a function pointer, so
// the lookup itself constructs nothing and changes no state.
struct SCreatorEntry_ {
    uint32_t family;
    uint32_t type;
    // Every row stores an instance of the NewEntity template, so its signature must stay
    // convertible to CCreator.
    C3dBaseSys::CCreator creator;
};

// Rows are not in sorted order, so the lookup cannot become a binary search as they stand. Keep
// each pair unique: a second row with the same pair would never be reached. Note that "trin" makes
// a tree instance, while "tmin" makes a triangle mesh instance.
const SCreatorEntry_ kBaseCreators_[] = {
    {FourCC("3dob"), FourCC("blob"), &NewEntity<C3dBlob>},
    {FourCC("3dob"), FourCC("circ"), &NewEntity<C3dCircle>},
    {FourCC("3dob"), FourCC("cone"), &NewEntity<C3dCone>},
    {FourCC("3dob"), FourCC("cube"), &NewEntity<C3dCube>},
    {FourCC("3dob"), FourCC("cylr"), &NewEntity<C3dCylinder>},
    {FourCC("3dob"), FourCC("grou"), &NewEntity<C3dGroup>},
    {FourCC("3dob"), FourCC("path"), &NewEntity<C3dPath>},
    {FourCC("3dob"), FourCC("plne"), &NewEntity<C3dPlane>},
    {FourCC("3dob"), FourCC("pyra"), &NewEntity<C3dPyramid>},
    {FourCC("3dob"), FourCC("slab"), &NewEntity<C3dSlab>},
    {FourCC("3dob"), FourCC("sphr"), &NewEntity<C3dSphere>},
    {FourCC("3dob"), FourCC("sqre"), &NewEntity<C3dSquare>},
    {FourCC("3dob"), FourCC("tmsh"), &NewEntity<C3dTriangleMesh>},
    {FourCC("3dob"), FourCC("tmin"), &NewEntity<C3dTriangleMeshInstance>},
    {FourCC("3dob"), FourCC("trin"), &NewEntity<C3dTreeInstance>},
    {FourCC("3dob"), FourCC("toru"), &NewEntity<C3dTorus>},
    {FourCC("3dob"), FourCC("tree"), &NewEntity<C3dTree>},
};
} // namespace

C3dBaseSys::CCreator BaseCreatorForType(uint32_t family, uint32_t type)
{
    // Both codes must match: ("3dob", "tmin") passes thirteen rows and returns from the
    // fourteenth.
    for (const SCreatorEntry_& e : kBaseCreators_)
        if (e.family == family && e.type == type)
            return e.creator;
    // Any family other than "3dob" ends here, so callers must test for null before calling the
    // result.
    return nullptr;
}
