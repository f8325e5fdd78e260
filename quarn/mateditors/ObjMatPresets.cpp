/*
 * Turns the add-preset texts and the preview picture into library resources, and looks after the
 * open library file and the grid's scroller. SetAddPresetTexts has to run before
 * StorePreviewAndDescription, which builds the description from the texts kept here.
 * CompactLibrary ends the ownership that SetLibraryFile took over. UpdateScroller decides whether
 * the scroller shows and leaves the thumb's place to PlaceScrollerThumb.
 */
#include "quarn/mateditors/ObjMatPresets.h"

#include <algorithm>
#include <utility>

#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "quarn/mateditors/PresetWindowPieces.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/scene/ResourceEntityStore.h"

void CObjMatPresets::SetAddPresetTexts(const char* name, const char* text)
{
    // A std::string must not be assigned a null pointer, so null is kept as an empty text.
    addName_ = name ? name : "";
    addText_ = text ? text : "";
}

const char* CObjMatPresets::ProtectedPresetName() const
{
    return kind_ == kMaterialPresets ? ReservedMaterialPresetName(libraryPath_, presetFileNames_) : nullptr;
}

// Returns before the shown texts change when env, scratch_ or the kind's preview type is missing.
// A picture that cannot be copied does not stop the description, which is stored under the same id
// with its own type.
int32_t CObjMatPresets::StorePreviewAndDescription(int32_t id, CResourceEnv* env)
{
    const char* previewType = PresetPreviewType(kind_);
    const char* descriptionType = PresetDescriptionType(kind_);
    if (!env || !scratch_ || !previewType)
        return 0;

    if (preview_) {
        CImParms own;
        CImage picture(CImCreation(scratch_, preview_->UnitsPerRow(), preview_->TotalRows()), own);
        if (picture.IsValid() && picture.CopyIVs(preview_)) {
            CImResRef ref(id, false);
            ref.SetType(previewType);
            const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
            (void)CResourceEnv::AddResource(env, &picture, parms, true);
        }
    }

    CPresetDescription description;
    description.SetName(addName_.c_str());
    description.SetText(addText_.c_str());
    description.MakeUniqueName(ProtectedPresetName());
    uint8_t record[kPresetDescriptionSize];
    description.Encode(record);
    CResourceEntityStore store(env, scratch_);
    store.WriteResEntry(CResRef(descriptionType, id), record, kPresetDescriptionSize);

    // Read back from the description, not from addName_, because MakeUniqueName may have changed
    // the name.
    nameText_ = description.Name();
    descriptionText_ = description.Text();
    return 0;
}

void CObjMatPresets::SetLibraryFile(std::unique_ptr<CQuarnDataFile5> library)
{
    libraryFile_ = std::move(library);
}

int32_t CObjMatPresets::CompactLibrary(bool controlAndAltHeld)
{
    if (!libraryFile_)
        return kNoErr;
    libraryFile_->Close();
    int32_t error = kNoErr;
    if (controlAndAltHeld && !IsLibraryReadOnly(libraryFile_.get())) {
        CCursor::SetCursor(CCursor::kWait);
        error = libraryFile_->Rebuild(nullptr, 0);
        CCursor::SetCursor(CCursor::kArrow);
    }
    // Reached after a failed rebuild too, so LibraryFile() is null from here on.
    libraryFile_.reset();
    return error;
}

void CObjMatPresets::UpdateScroller()
{
    if (!scroller_)
        return;
    // The longer table counts: 50 presets hide the scroller, 51 show it. The local already hides
    // the member inside its own initializer, hence this->.
    const int32_t presets = int32_t(std::max(entries_.size(), this->presets.size()));
    // The arrows and the thumb stand beside the track: they show and hide with it.
    const bool shown = presets > kGridPresets;
    for (CElement* part : {scrollArrows_[0], scrollArrows_[1], thumb_})
        if (part)
            part->SetShown(shown, true);
    if (!shown) {
        scroller_->Hide(true);
        return;
    }
    PlaceScrollerThumb();
    scroller_->Show(true);
}

void CObjMatPresets::PlaceScrollerThumb()
{
    if (!thumb_)
        return;
    const int32_t presets = int32_t(std::max(entries_.size(), this->presets.size()));
    const SPresetScroller layout = LayoutPresetScroller(presets, scrollPosition_);
    const CiRect at = thumb_->Location();
    // Only top and bottom follow the layout; the thumb keeps its left and right edges.
    thumb_->SetLocation(CiRect(layout.thumbTop, at.left, layout.thumbTop + layout.thumbHeight, at.right), false);
}
