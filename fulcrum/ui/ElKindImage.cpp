#include "fulcrum/ui/ElKindImage.h"

#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"

namespace elkind {

namespace {

template <class KeyT>
int32_t Subscribe(CResourceEnv& env, KeyT key, bool shared, bool privateCopy, const CImage* current, CImage*& image)
{
    const CImResRef ref(key, true);
    const CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    const CImCreation creation(&env, 0, 0);
    image = nullptr;
    int32_t error;
    if (shared)
        error = SubscribeShared<CImage>(image, creation, parms);
    else if (privateCopy)
        error = SubscribePrivate<CImage>(image, creation, parms);
    else
        error = SubscribeNew<CImage>(creation, image, parms);
    if (error) {
        image = nullptr;
        return error;
    }
    if (image && image == current)
        ReleaseImage(image, shared);
    return 0;
}

} // namespace

int32_t SubscribeImage(CResourceEnv& env, int32_t identity, bool shared, bool privateCopy, const CImage* current,
                       CImage*& image)
{
    return Subscribe(env, identity, shared, privateCopy, current, image);
}

int32_t SubscribeImage(CResourceEnv& env, const char* name, bool shared, bool privateCopy, const CImage* current,
                       CImage*& image)
{
    return Subscribe(env, name, shared, privateCopy, current, image);
}

void ReleaseImage(CImage*& image, bool shared)
{
    if (shared)
        UnsubscribeShared<CImage>(image);
    else
        delete image;
    image = nullptr;
}

} // namespace elkind
