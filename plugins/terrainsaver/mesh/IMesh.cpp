#include "plugins/terrainsaver/mesh/IMesh.h"

namespace yqk {

IMESH CopyIMesh(const IMESH& mesh)
{
    IMESH copy = mesh;
    copy.meshName = IMESH().meshName;
    return copy;
}

}  // namespace yqk
