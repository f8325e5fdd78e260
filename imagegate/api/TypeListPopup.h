#pragma once
// A pop-up menu at the pointer for picking the file type of a save: one entry per writable
// format, formats with save options carrying a submenu of them, and optionally entries of the
// caller's own above them. The choice is then the format's description, extension and type,
// with the chosen option as its compression.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "imagegate/psplugins/PSHostPopup.h"

class CFileSp;
class CImage;

class CImLink_TypeListPopup : public CBaseObject {
public:
    static constexpr int32_t kListSize = 1024;
    static constexpr int32_t kMenuTextSize = 128;

    explicit CImLink_TypeListPopup(uint8_t forReading);
    ~CImLink_TypeListPopup() override = default;

    // Rebuilds the format registry and the popup list (a reader list without the video pair,
    // or a writer list): 0; 1 when the list came out empty.
    int32_t Initialize(uint8_t forReading);
    // extraItems: NUL-terminated texts ended by an empty one, "-" a separator; null for none.
    // 0 when something was chosen, 26 when not.
    int32_t DoTypeListPopup(const char* extraItems);

    uint8_t IsValid() const { return valid_; }
    int32_t SelectedItemInsertedByApp_ID() const { return chosenItem_; }
    uint8_t SelectedItemWasInsertedByApp() const { return chosenItem_ < 0; }
    const char* GetSelectedMenuItemStringPtr() const { return menuText_; }
    uint32_t Compression() const { return compression_; }
    uint32_t FileType() const { return GetFileType(chosenItem_); }
    const char* Descriptor() const { return GetFileTypeDescriptor(chosenItem_); }
    uint8_t Extension(char* out) const { return GetFileTypeExtension(chosenItem_, out); }
    // Saves the image as the chosen type (the .bmp pair for a caller's entry): the save's
    // result; 1 for a type without a writer.
    int32_t SaveImage(const CFileSp* file, CFileSp* folder, CImage* image);

    // Lookups over the popup list by pair number (from 1).
    static const char* GetFileTypeDescriptor(int32_t pair);
    static uint32_t GetFileType(int32_t pair);
    static uint8_t GetFileTypeExtension(int32_t pair, char* out);
    // The registry writer of the pair and the name of its option: true when it has one.
    static uint8_t GetSaveSubtype(int32_t pair, int32_t option, char* name, int32_t& writer);

protected:
    int32_t GetTypeListChoice(sPopupMenuSpec* spec, int32_t& item, uint32_t& compression);
    // The menu at the pointer: 0 with the chosen item and the menu it is in, 26 for none.
    int32_t PopUpInteraction(PopupMenuHandle menu, int32_t& entry, PopupMenuHandle& chosenMenu);
    int32_t HandleAction(PopupMenuHandle menu, PopupMenuHandle chosenMenu, int32_t entry, int32_t& item,
                         uint32_t& compression);

private:
    uint8_t valid_ = 1;
    int32_t chosenItem_ = -1;
    uint32_t compression_ = 0;
    char menuText_[kMenuTextSize] = {};
};
