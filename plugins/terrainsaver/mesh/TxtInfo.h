// The texture description of a mesh: a name, the picture (padded to power-of-two sides when asked),
// the source size and the factors that map source texture coordinates onto the stored picture,
// and the texture settings the file writers store. Shared through refptr.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/Picture.h"

#include <cstdint>

namespace yqk {

class TxtInfo;
class SlotTable;

// Told whenever a texture description changes, and when it goes.
class TxtObserver {
public:
    virtual ~TxtObserver() = default;
    virtual void TextureChanged(TxtInfo* info) = 0;
};

class TxtInfo : public refobj {
public:
    // Clone flags.
    static constexpr int kCloneWithoutPicture = 1;
    static constexpr int kCloneQuietly = 2;

    TxtInfo() = default;
    explicit TxtInfo(const char* name);
    TxtInfo(const TxtInfo&) = delete;
    TxtInfo& operator=(const TxtInfo&) = delete;
    ~TxtInfo() override;

    virtual TxtInfo* Clone(int flags);

    // Stores p (padded when the power-of-two or square flag is set), records its size as the source
    // size, sets the factors and notifies the observer. Takes p over when own is set.
    void SetPicture(Picture* p, bool own);
    void SetObserver(TxtObserver* observer);
    // The source-size top-left part of the stored picture, what the texture writer stores; null
    // without a picture.
    Picture* SourcePicture() const;

    const char* Name() const { return name_.Text(); }
    const Picture* GetPicture() const { return picture_.ptr; }
    TxtObserver* Observer() const { return observer_; }
    int32_t SourceWidth() const { return sourceWidth_; }
    int32_t SourceHeight() const { return sourceHeight_; }

    bool powerOfTwo = true;
    bool square = false;
    int32_t index = -1;    // slot in the owner's texture table
    SlotTable* slotTable = nullptr;  // the texture table it is registered with
    int32_t writeId = -1;  // number of its texture plug in the file being written
    int32_t mipmap = 0;
    int32_t minfilt = 0;
    int32_t magfilt = 0;
    int32_t applymode = 0;
    int32_t wraps = 1;
    int32_t wrapt = 1;
    int32_t quality = 85;  // JPEG quality
    float xfac = 1.0f;
    float yfac = 1.0f;

private:
    void Notify_()
    {
        if (observer_)
            observer_->TextureChanged(this);
    }

    CharArray name_;
    TxtObserver* observer_ = nullptr;
    Holder<Picture> picture_;
    int32_t sourceWidth_ = 0;
    int32_t sourceHeight_ = 0;
};

}  // namespace yqk
