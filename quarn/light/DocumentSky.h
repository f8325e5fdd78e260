#pragma once
// Finding and rebuilding a document's sky when the document is opened: its root objects, then
// its sky, sun light and HDRI image entries.

#include <cstdint>

class C3dBaseSys;
class C3dEntityStore;
class C3dSky;
class C3dSunLight;

// A new sky with its defaults; null when it cannot be made or is not valid.
C3dSky* NewSky();

// A new sun light with its defaults; null when it cannot be made or is not valid.
C3dSunLight* NewSunLight();
// A free-standing sun light with its defaults into out (null on failure), belonging to no
// object database: the caller deletes it. 0, 9 when it cannot be made, 13 when it is not valid.
int32_t CreateDefaultSunLight(C3dSunLight** out);

// Which of a document's sky entries could not be read: the database still receives the entity,
// with its defaults, so that the document opens.
enum : uint32_t {
    kDocumentSkyUnread = 0x1,
    kDocumentSunUnread = 0x2,
    kDocumentHdriUnread = 0x4,
};

// Shows a progress level with the application's "progress load" text; 9 (the store's answer)
// when the store cannot read entries at all. Modes 0 and 1 first rebuild the root objects (the list of id rootListId in older files).
// Then a version-6 file gives its sky, sun light and HDRI image entries (each added to the
// database, with its defaults when its entry could not be read; unread collects which) and the
// answer is the last addition's; an older file gives its first "C3dBaseSky" and "C3dSunLight"
// entries, and the first failure is answered. 9 without a database.
int32_t LoadDocumentSky(C3dEntityStore& store, C3dBaseSys* database, int32_t mode, int32_t rootListId = 0,
                        uint32_t* unread = nullptr);
