#pragma once
// imGt: the image library's operations as the program calls them (all static, no data).

#include <cstdint>

// Callers build the file references (CFileSp) they pass, so the full type comes with the calls.
#include "fulcrum/core/FileSp.h"

class CImage;

class imGt {
public:
    // Starts the library once, at start-up: stores the data file's path when given, reads the
    // library's strings from it, enables filter plug-ins, takes the host's own strings from the
    // application's "imagegate strings" list (defaults without it) and installs the paint pump.
    // Always 0.
    static int32_t Initialize(const char* dataFilePath);
    // Stops the library at shutdown; 0.
    static int32_t Terminate();
    // The host's language changed; 0.
    static int32_t SetLanguage(uint32_t language);

    // Lets the user choose a picture file in the open dialog (starting in startPlace's folder
    // when given) and reads it. A null image receives a new one; an existing one takes the
    // new contents. bitsPerChannel receives 8, or 16 for 16-bit files (a 16-bit grey picture
    // keeps its high byte in red, green and blue and its low byte in alpha); chosen receives
    // the file read; isVideo, when given, is set to 0. 0; 24 when the user cancelled; 2 for a
    // file this library cannot read or a damaged one; -43 when it cannot be opened; 9 when
    // memory fails. The caller's image and chosen are unchanged on every failure.
    static int32_t Get(CImage*& image, CFileSp& chosen, uint32_t* bitsPerChannel, CFileSp* startPlace,
                       uint8_t* isVideo);

    // Writes the image's active area as a 24-bit picture in the format dest's extension names
    // (".jpg" or ".jpeg": JPEG), through the save dialog when showDialog is set (starting at
    // defaultPlace's folder when given), else straight to dest. An existing file is replaced
    // only once the new one is complete. 0; 24 when the user cancelled; 2 when no writer
    // exists for the extension; 16 without an image; 9 when the image cannot be held; the
    // file's error when it cannot be written. Through the dialog, dest receives the chosen file.
    static int32_t Put(CImage* image, CFileSp& dest, CFileSp* defaultPlace, uint8_t showDialog);
    // Put with an empty destination through the save dialog.
    static int32_t Put(CImage* image, CFileSp* defaultPlace);

    // Reads the file into a new image through the library's own formats. An empty spec asks
    // with the open dialog; a missing file is asked for once, and giving up gives 0 and no
    // image. The spec receives the file read.
    static int32_t LoadImageA(CFileSp* spec, CImage*& image);
    // Writes a 32-bit request straight to dest in the format of the extension (or dest's own),
    // never through the dialog; an existing file is replaced only once the new one is written.
    static int32_t SaveImage(const CFileSp* dest, CImage* image, const char* extension, int32_t compression,
                             CFileSp* defaultPlace);
    // Reads a link's image into a new image (image must be null).
    static int32_t LoadImageLink(void* link, CImage*& image, uint32_t* bitsPerChannel);

    // The file's thumbnail, at most maxSize pixels on its longer side: the cached one when it
    // fits, otherwise read from the file, scaled and stored in the cache. A null image receives
    // a new one; a failure leaves the caller's image as it was.
    static int32_t LoadThumbNail(const CFileSp* spec, CImage*& image, uint32_t maxSize);
    // The same for an image link (a CImLink).
    static int32_t LoadThumbNailLink(void* link, CImage*& image, uint32_t maxSize);
};

extern "C" {
// imGt::Get into *image with no start place.
int32_t ImageGateGet(CImage** image);
// imGt::Put of the image through the save dialog.
int32_t ImageGatePut(CImage* image);
}
