/*
 * Keeps the settings in one static block and gives typed access to it by byte offset. The
 * accessors all go through one bounds-checked copy in each direction: a float travels as the bits
 * of a word, and a word as four bytes. Loading lays the defaults down first and then copies a
 * persisted block over them, so the record is complete whichever way loading ends.
 */
#include "quarn/shell/Preferences.h"

#include <cstring>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"

namespace {

uint8_t gPreferences[kPreferencesSize];

void PreferencesPut(uint32_t offset, const void* value, uint32_t size)
{
    // The size is compared with the room left, because offset + size could wrap around. With 3656
    // bytes, a word at 3652 fits, while one at 3654 has only 2 bytes left and is dropped whole.
    if (offset <= kPreferencesSize && size <= kPreferencesSize - offset)
        std::memcpy(gPreferences + offset, value, size);
}

void PreferencesGet(uint32_t offset, void* value, uint32_t size)
{
    // Cleared first, so a read outside the record gives zero rather than leftover stack bytes.
    std::memset(value, 0, size);
    if (offset <= kPreferencesSize && size <= kPreferencesSize - offset)
        std::memcpy(value, gPreferences + offset, size);
}

} // namespace

uint8_t* PreferencesRecord()
{
    // Writes through this pointer skip the bounds check, so callers must stay within
    // kPreferencesSize.
    return gPreferences;
}

int32_t PrefWord(uint32_t offset)
{
    uint8_t b[4];
    PreferencesGet(offset, b, 4);
    // Assembled byte by byte, so the stored order does not depend on the processor. Each byte is
    // widened to unsigned before its shift, which keeps the top byte out of the sign bit of an
    // int.
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void SetPrefWord(uint32_t offset, int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    PreferencesPut(offset, b, 4);
}

float PrefFloat(uint32_t offset)
{
    const uint32_t bits = uint32_t(PrefWord(offset));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void SetPrefFloat(uint32_t offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    SetPrefWord(offset, int32_t(bits));
}

uint8_t PrefByte(uint32_t offset)
{
    uint8_t b = 0;
    PreferencesGet(offset, &b, 1);
    return b;
}

void SetPrefByte(uint32_t offset, uint8_t value)
{
    PreferencesPut(offset, &value, 1);
}

void SetDefaultPreferences()
{
    std::memset(gPreferences, 0, sizeof gPreferences);
    SetPrefWord(kPrefRestoreState, 1);
    SetPrefWord(kPrefImageWithScene, 1);
    // Control palette.
    SetPrefByte(0x012, 1);
    // Display palette: the grey of the view's background has red, green and blue 202.
    SetPrefByte(0x02D, 1);
    SetPrefByte(0x02F, 1);
    SetPrefWord(0x030, 100);
    // 202 in each of the three bytes: 202 * 65536 + 202 * 256 + 202 = 13290186.
    SetPrefWord(0x034, 13290186);
    SetPrefWord(0x038, 50);
    SetPrefWord(0x03C, 4);
    SetPrefWord(0x040, 4);
    SetPrefWord(0x044, 5);
    // Time palette.
    SetPrefByte(0x087, 1);
    SetPrefWord(kPrefDefaultTexture, 1);
    // Terrain editor.
    SetPrefWord(0x4FC, 2);
    SetPrefWord(0x500, 2);
    SetPrefFloat(0x504, 0.5f);
    SetPrefFloat(0x508, 2.5f);
    SetPrefFloat(0x50C, 0.6f);
    SetPrefFloat(0x510, 0.5f);
    SetPrefWord(0x518, 6);
    // Network rendering.
    SetPrefByte(0x51C, 1);
    SetPrefByte(0x51E, 1);
}

int32_t ReadPreferences(bool reset, uint8_t* read)
{
    // Without reset the record is left as it stands and read is not written.
    if (!reset)
        return kNoErr;
    SetDefaultPreferences();
    if (!HostPresent())
        return kNoErr;
    CMemBlock* stored = nullptr;
    const int32_t code = HostReadPersisted(kPreferencesAtom, kPreferencesAtom, stored);
    // Takes ownership before the checks, so the block is freed on each return below.
    std::unique_ptr<CMemBlock> owned(stored);
    // A record of another size was written by another build: the defaults stay.
    if (code != kNoErr || !stored || stored->Size() != kPreferencesSize || !stored->Get())
        return kNoErr;
    std::memcpy(gPreferences, stored->Get(), kPreferencesSize);
    if (read)
        *read = 1;
    return kNoErr;
}

int32_t WritePreferences()
{
    // Without a host the answer is 0, the same as for a failed store.
    if (!HostPresent())
        return 0;
    CMemBlock block(kPreferencesSize, CMemPool::Data(), false);
    if (!block.IsValid() || !block.Get())
        return kErrOutOfMemory;
    std::memcpy(block.Get(), gPreferences, kPreferencesSize);
    return HostWritePersisted(kPreferencesAtom, kPreferencesAtom, block) == kNoErr ? 1 : 0;
}
