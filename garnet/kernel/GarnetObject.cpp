#include "garnet/kernel/GarnetObject.h"

#include "garnet/kernel/GarnetGeometry.h"

void CGarnetObject::UpdateGeometryAttribute()
{
    const eGeometryType type = booleanAttribute_ == 2 || booleanAttribute_ == 3 ? kGarnetWireframeGeometry
                                                                                : kGarnetStyledGeometry;
    for (CGarnetGeometry* geometry : geometries_)
        if (geometry)
            geometry->SetGeometryType(type);
}
