#pragma once
// Walks over the resources of one entity type in a resource file, the byte order and one value of
// the older material record, and lists of named images. Used when documents of older versions are
// merged and when image lists are built.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/scene/3dBaseSys.h"

class CImage;
class CImNavigator;
class CResourceEnv;
class CSubscriber;

// The resource type names of the stored entity kinds, by type index.
constexpr int32_t kEntityResourceTypeCount = 26;
extern const char* const kEntityResourceTypes[kEntityResourceTypeCount];

// Hands every resource of one type to Visit, bound to a block of its file.
class CResourceWalker {
public:
    explicit CResourceWalker(CResourceEnv* file) : file_(file) {}
    virtual ~CResourceWalker() = default;

    // 0 to go on, an error code to stop the walk.
    virtual int32_t Visit(CSubscriber& block, int32_t typeIndex, int32_t id, void* extra) = 0;

    CResourceEnv* File() const { return file_; }

private:
    CResourceEnv* file_;
};

// Visits every resource of the type at typeIndex in table order; 0, or the first error. An index
// outside the table is refused with 16.
int32_t WalkResourcesOfType(CResourceWalker& walker, int32_t typeIndex);

// Loads every stored entity of the resource type (the sky and sun records of an opened scene):
// each made by the creator, loaded from its entry and added to the database. 0, also when the
// file has no entry of the type; the framework error of a type table that cannot be held; 13
// when no block of the file can be made; 9 when the creator makes nothing valid; the load's
// or the database's error (the entity then deleted). Entities loaded before a failure stay.
int32_t LoadResourceEntries(C3dBaseSys::CCreator creator, C3dBaseSys* database, CResourceEnv* environment,
                            const char* typeName);

// The older material record as stored (224 bytes).
constexpr uint32_t kOldMaterialRecordSize = 224;
// Swaps every field of the record in place.
void SwapOldMaterialRecord(uint8_t* record);
// Values of the older format that are not 0 and lie below 0.5 become value x 0.4 + 0.3 (so
// 0 .. 0.5 is spread to 0.3 .. 0.5); 0 and larger values stay.
double UpgradeOldMaterialValue(double value);

// An image held through a navigator, with its name.
struct SNamedImage {
    static constexpr uint32_t kNameSize = 256;
    std::unique_ptr<CImNavigator> navigator;
    char name[kNameSize] = {};

    SNamedImage();
    ~SNamedImage();
    SNamedImage(SNamedImage&&) noexcept;
    SNamedImage& operator=(SNamedImage&&) noexcept;
};
using CNamedImageList = std::vector<SNamedImage>;

// Appends the image under the name, cut to 255 characters; false when the image cannot be held
// or the list cannot grow.
bool AddNamedImage(CNamedImageList& list, CImage* image, const char* name);
