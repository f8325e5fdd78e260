#pragma once
// CImLink: the library's reference to the source of one image (a file, a scanner or acquire
// plug-in, or a block of encoded image data in memory). It caches what is known about the
// image so that dialogs and lists can show it without reading pixels, and can be copied,
// flattened into a memory block and written to a portable big-endian record on a CStack.
// Initialize and Terminate start and stop the library as a whole.

#include <cstdint>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FileSp.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"

class CImFile;
class CImImageFile;
class CMemBlock;
template <class T>
class CSpoolDynTable;

// A byte stack. Numbers are pushed big-endian; a pop that asks for more than the stack holds
// answers 2 and takes nothing.
class CStack : public CBaseObject {
public:
    CStack() = default;
    bool IsValid() const { return valid_ != 0; }
    int32_t Size() const { return int32_t(bytes_.size()); }
    const uint8_t* Data() const { return bytes_.data(); }

    [[nodiscard]] int32_t Push(const void* data, int32_t length);
    [[nodiscard]] int32_t Pop(void* data, int32_t length);
    [[nodiscard]] int32_t PushLong(uint32_t value);
    [[nodiscard]] int32_t PopLong(uint32_t& value);
    [[nodiscard]] int32_t PushZeros(int32_t length);
    [[nodiscard]] int32_t Drop(int32_t length);
    // The text and its terminator, zeros up to a multiple of 4, then the length with the
    // terminator on top. Popping answers 2 for a length above 16384, one the stack does not
    // hold or one that does not fit size (the output is then empty).
    [[nodiscard]] int32_t PushText(const char* text);
    [[nodiscard]] int32_t PopText(char* text, int32_t size);

private:
    uint8_t valid_ = 1;
    std::vector<uint8_t> bytes_;
};

enum eOnlineStatus : int32_t {
    eOnlineStatus_Online = 0,
    eOnlineStatus_Offline = 2,
    eOnlineStatus_NotAFile = 3,
};

class CImLink : public CBaseObject {
public:
    enum EAcquireType : int32_t {
        eAcquire_File = 0,
        eAcquire_ScannerMenu = 1,
        eAcquire_PlugInMenu = 2,
        eAcquire_MemoryBlock = 5,
        eAcquire_NotSet = 6,
    };
    static constexpr int32_t kFlattenedSize = 376;

    CImLink();
    CImLink(const CImLink& other);
    CImLink& operator=(const CImLink& other);
    ~CImLink() override = default;

    // A new link to the named file: 1 when link is not null on entry, 9 when it cannot be
    // made; the caller's pointer stays null on failure.
    static int32_t Acquire(CImLink*& link, const CFileSp& spec);
    // A scanner (1) or plug-in (2) link named by text 152/3, or a memory-block link (5) whose
    // path holds the block's address and type and whose name is the type's bytes in memory
    // order and a blank; 15 for other types, 1 for a link not null on entry.
    static int32_t Acquire(CImLink*& link, EAcquireType type, CMemBlock* block, uint32_t blockType);

    // Starts the library: reads its strings from the data file and its path preferences from
    // the application's persistence file (or takes their defaults). Only the first call works;
    // later ones return 0 at once. 0.
    static int32_t Initialize();
    // Searching a link list from its last entry: whether a valid file link has exactly the
    // spec's path (letter case counts); the link with the same path as link, or null.
    static uint8_t LinkExists(CSpoolDynTable<CImLink*>* list, const CFileSp* spec);
    static CImLink* FindSameLink(CSpoolDynTable<CImLink*>* list, CImLink* link);
    // Writes the path preferences and marks the library stopped (the next use starts it
    // again); 0.
    static int32_t Terminate();
    static bool IsStarted();
    // The scanner source manager's selection dialog: 0, or 26 without a manager.
    static int32_t SelectTwainSource();

    virtual int32_t SetTwainSpec() { return 1; }
    // Reads the image's information without its pixels: 0, or the reader's error.
    virtual int32_t FileInfo();
    virtual int32_t CopyImageInfoFromImImageFile(CImImageFile& front);
    // After a scaled read: the reader's native size (its size when it has none), resolutions
    // (0 becomes 72), depth and file type; the name from the link's file; linked. 0.
    int32_t CopyReaderInfoToLink(const CImFile& reader);
    virtual bool IsValid() const { return valid_ != 0; }
    virtual bool IsLinked() const { return linked_ != 0; }
    virtual eOnlineStatus OnlineStatus() const { return onlineStatus_; }
    virtual EAcquireType AcquireType() const { return acquireType_; }
    virtual eOnlineStatus DetermineOnlineStatus();
    virtual int32_t SetFileSpec(const CFileSp& spec);
    virtual int32_t SetImageName(const char* name);
    virtual int32_t SetImageName(const CFileSp& spec);
    // The reader's description of the file type in a shared buffer the next call overwrites.
    virtual const char* ImageType();
    virtual void ImageSize(int32_t& width, int32_t& height);
    virtual void ImageDPI(float& horizontal, float& vertical);
    virtual int32_t GetOriginalImageBitdepth();
    virtual bool IsVideo() const;
    virtual const CFileSp& FileSpec() const { return spec_; }
    virtual const char* FileName();
    virtual const char* ImageName() const { return name_; }
    virtual void SetImageDescription(const char* description) { description_ = description; }
    virtual const char* ImageDescription() const { return description_; }

    uint32_t UserData0() const { return userData_[0]; }
    uint32_t UserData1() const { return userData_[1]; }
    uint32_t UserData2() const { return userData_[2]; }
    uint32_t UserData3() const { return userData_[3]; }
    void SetUserData0(uint32_t v) { userData_[0] = v; }
    void SetUserData1(uint32_t v) { userData_[1] = v; }
    void SetUserData2(uint32_t v) { userData_[2] = v; }
    void SetUserData3(uint32_t v) { userData_[3] = v; }
    void SetLinked(uint8_t linked) { linked_ = linked; }
    void SetHorizontalDPI(float dpi) { hdpi_ = dpi; }
    void SetVerticalDPI(float dpi) { vdpi_ = dpi; }
    void SetOriginalImageBitdepth(float depth) { depth_ = int32_t(depth); }
    void SetFileType(uint32_t type) { fileType_ = type; }
    uint32_t FileType() const { return fileType_; }

    // Everything but the valid flag; the destination's description becomes null. 0.
    static int32_t CopyCImLinkAbsoluteData(const CImLink* source, CImLink* destination);
    // A file link as a 376-byte block (null for other links or when it cannot be made). The
    // block holds values only, no addresses, so Expand can trust nothing but its size.
    CMemBlock* Flatten() const;
    // 0; 2 for a block shorter than a flattened link.
    int32_t Expand(const CMemBlock& block);

private:
    friend class CImLink2;

    uint8_t valid_ = 1;
    eOnlineStatus onlineStatus_ = eOnlineStatus_NotAFile;
    uint8_t linked_ = 0;
    uint32_t userData_[4] = {};
    EAcquireType acquireType_ = eAcquire_NotSet;
    uint32_t fileType_ = 0;
    char name_[32] = {};
    const char* description_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float hdpi_ = 0;
    float vdpi_ = 0;
    int32_t depth_ = 0;
    uint8_t flag_ = 1;
    CFileSp spec_;
};

// A new link to the named file (as CImLink::Acquire): 1 when link is not null on entry, 9 when it
// cannot be made; link stays null on failure.
int32_t CreateFileLink(const CFileSp& spec, CImLink*& link);
// The link's file read one row per strip into the queue, fitted into a box of 4 x boxSize (a
// larger image is sampled while it is read, never held whole), then the reader's information
// into the link. 1 for a queue that uses strip transfer. tryPlugIn tells whether a format
// plug-in may still read the file: false only after the user cancelled (24).
int32_t ReadScaledLinkedFile(CImLink* link, CImageQ* queue, int32_t boxSize, bool& tryPlugIn);
// The link's file read through the format plug-in of its extension; the link takes the plug-in's
// resolution and file type and is linked. 0, or the plug-in host's error.
int32_t ReadLinkedFileThroughPlugIn(CImLink* link, CImageQ* queue);

class CImLink2 : public CBaseObject {
public:
    // FileInfo when not linked, then the stored file type; 0.
    static int32_t GetImageTypeCode(CImLink* link, uint32_t& type);
    // The portable big-endian record of a file link (0 without writing for other links); the
    // first failing push's code.
    static int32_t ShowFlatten(const CImLink* link, CStack& stack);
    // Pops that record: the first failing pop's code.
    static int32_t ShowExpand(CImLink* link, CStack& stack);

    // ---- Loading ----
    using ProgressProc = int32_t (*)(FSSpec* spec, void* data);
    // Reads the link's image into an empty queue: 15 for a queue that holds an image or an
    // invalid link. A missing file is looked for and asked for once; the user giving up gives 0
    // and no image. Without keepImage the image is freed again (the link keeps its information).
    static int32_t LoadImageCommon(CImLink* link, CImageQ* queue, ProgressProc progress, void* progressData,
                                   uint8_t keepImage);
    // The link's image as an object of the kind into image, which must be null (15 otherwise);
    // bitsPerChannel (when given) receives the reader's value.
    static int32_t LoadImage_IntoType_FromCImLink(CImLink* link, eImageIs_What kind, void*& image,
                                                  uint32_t* bitsPerChannel);
    // The thumbnail of a file link into the queue: the cached one when it meets what is needed
    // (online, unchanged, within 5 pixels of size; the findings go to unchanged and sizeFits
    // when given); otherwise, with make, the image read, scaled to fit size x size, stored and
    // answered. 0 when the queue holds the thumbnail; 1 for another kind of link or a miss.
    static int32_t LoadThumbnailImage(CImLink* link, CImageQ* image, int32_t size, uint8_t needOnline,
                                      uint8_t needUnchanged, uint8_t needSize, uint8_t* unchanged, uint8_t* sizeFits,
                                      uint8_t make);
    // The same into an object of the kind (a failure leaves a caller's image the caller's).
    static int32_t LoadThumbnailImage_IntoType_FromCImLink(CImLink* link, eImageIs_What kind, void*& image,
                                                           int32_t size, uint8_t needOnline, uint8_t needUnchanged,
                                                           uint8_t needSize, uint8_t* unchanged, uint8_t* sizeFits,
                                                           uint8_t make);
    static int32_t LoadThumbnailImage_IntoType_FromCFileSp(const CFileSp* file, eImageIs_What kind, void*& image,
                                                           int32_t size, uint8_t needOnline, uint8_t needUnchanged,
                                                           uint8_t needSize, uint8_t* unchanged, uint8_t* sizeFits,
                                                           uint8_t make);
    // The same for a file; an empty spec asks for one with the open dialog (24 on cancel), and a
    // failed read asks once more. The spec names the file finally used.
    static int32_t LoadImage_IntoType_FromCFileSp(CFileSp* spec, eImageIs_What kind, void*& image);

    // ---- Saving ----
    // Writes the image to dest (or, with showDialog, where the user says) through the library's
    // save request. An existing dest is replaced only after the new image was written in full.
    static int32_t SaveImage_FromType_IntoCFileSp(const CFileSp* dest, eImageIs_What kind, void* image,
                                                  uint32_t bitDepth, float hdpi, float vdpi, CFileSp* defaultPlace,
                                                  uint8_t usePlugInPopup, SaveImageCallback beforeSave,
                                                  SaveImageCallback afterSave, uint32_t fileType, int32_t compression,
                                                  const char* extension, uint8_t showDialog);
    static int32_t SaveImageCommon(CImLink* link, CImageQ* queue, uint32_t bitDepth, float hdpi, float vdpi,
                                   uint8_t usePlugInPopup, SaveImageCallback beforeSave, SaveImageCallback afterSave,
                                   uint32_t fileType, int32_t compression, const char* extension, uint8_t showDialog);
    // As SaveImage_FromType_IntoCFileSp with the caller's link (its name and resolution are the
    // defaults) and no destination.
    static int32_t SaveImage_FromType_ViaCImLink(CImLink* link, eImageIs_What kind, void* image, uint32_t bitDepth,
                                                 float hdpi, float vdpi, uint8_t usePlugInPopup,
                                                 SaveImageCallback beforeSave, SaveImageCallback afterSave,
                                                 uint32_t fileType, int32_t compression, const char* extension,
                                                 uint8_t showDialog);
    // SaveImageCommon, then (after a save without the plug-in popup that named a file) a new
    // linked file link of the file written into newLink, with the old link's data and the
    // non-zero resolutions and depth asked; 9 when it cannot be made. newLink is null otherwise.
    static int32_t SaveImageWithLinkCommon(CImLink* link, CImageQ* queue, CImLink*& newLink, uint32_t bitDepth,
                                           float hdpi, float vdpi, uint8_t usePlugInPopup,
                                           SaveImageCallback beforeSave, SaveImageCallback afterSave,
                                           uint32_t fileType, int32_t compression, const char* extension,
                                           uint8_t showDialog);
    static int32_t SaveImageWithLinkCore(CImLink* link, CImageQ* queue, CImLink*& newLink, uint32_t bitDepth,
                                         float hdpi, float vdpi, uint8_t usePlugInPopup, SaveImageCallback beforeSave,
                                         SaveImageCallback afterSave, uint32_t fileType, int32_t compression,
                                         const char* extension, uint8_t showDialog);
};
