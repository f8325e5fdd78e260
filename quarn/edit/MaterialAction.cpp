#include "quarn/edit/MaterialAction.h"

#include "quarn/scene/3dAnimBase.h"

CMaterialAction::~CMaterialAction()
{
    delete furtherMaterial;
    furtherMaterial = nullptr;
    for (uint32_t i = 0; i < materials.Used(); ++i)
        delete *materials[i];
    (void)materials.RemoveAll();
}
