/*
 * Serialises glyph outlines and character maps into the two big-endian slots of an outline font
 * resource, adds them to a resource environment, and fills the same in-memory form from a platform
 * font file. Data runs from the file reader through the glyph and map vectors to two byte strings,
 * which a temporary spool block carries into the environment. Both strings are built from the same
 * glyph list in the same order, so the counts in the first describe the tables in the second.
 */
#include "fulcrum/imaging/OutlineFontData.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/OutlineFont.h"
#include "platform/SystemFont.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Shifting puts the high byte first whatever the host's byte order: 0x01020304 is appended as 01
// 02 03 04.
void OutlineFontDataPut32(std::string& out, uint32_t v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// Copies the float's bit pattern instead of converting its value, so 1.0f is written as 3F 80 00
// 00.
void PutF(std::string& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    OutlineFontDataPut32(out, bits);
}

void OutlineFontDataPut16(std::string& out, uint16_t v)
{
    out += char(v >> 8);
    out += char(v);
}

// A block that carries the persistent bytes it is to preserve.
class CFontSlots : public CSubscriber {
public:
    CFontSlots(CSpoolSys* system, const std::string& persistent, const std::string& data)
        : CSubscriber(CSuCreation(system, uint32_t(data.size()))), persistent_(persistent), data_(data)
    {
    }
    ~CFontSlots() override { Retire_(); }

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
    {
        // The cast is unchecked and relies on the block being a CFontSlots.
        auto* self = static_cast<CFontSlots*>(block);
        switch (msg) {
        case kSmPersistentSize:
            *static_cast<uint32_t*>(param) = COutlineFont::kPersistentSize;
            return true;
        case kSmPreservePersistent: {
            auto* out = static_cast<CMemBlock*>(param);
            std::memcpy(out->Get(), self->persistent_.data(), COutlineFont::kPersistentSize);
            return true;
        }
        default:
            return CSpoolMem::StorageP(block, msg, param);
        }
    }
    bool Fill()
    {
        CHolder holder(this, true);
        if (!holder.IsHeld())
            return false;
        // The block was created with data_.size() as its size, so the copy fills it exactly.
        std::memcpy(Get(), data_.data(), data_.size());
        return true;
    }

private:
    std::string persistent_;
    std::string data_;
};

} // namespace

CRect COutlineFontData::Bounds() const
{
    CRect box;
    bool any = false;
    for (const SOutlineGlyph& g : glyphs) {
        for (size_t i = 0; i + 1 < g.xy.size(); i += 2) {
            const float x = g.xy[i], y = g.xy[i + 1];
            // CRect takes top, left, bottom, right, hence y before x. The first point starts the
            // box, so the default rectangle never enters the union: points (2, -5) and (7, 1) give
            // top -5, left 2, bottom 1, right 7.
            box = any ? CRect::Union(box, CRect(y, x, y, x)) : CRect(y, x, y, x);
            any = true;
        }
    }
    return box;
}

uint32_t COutlineFontData::PointCount() const
{
    uint32_t n = 0;
    for (const SOutlineGlyph& g : glyphs)
        n += uint32_t(g.flags.size());
    return n;
}

std::string COutlineFontData::PersistentBytes() const
{
    std::string out = "outf0100";
    OutlineFontDataPut32(out, PointCount());
    OutlineFontDataPut32(out, uint32_t(glyphs.size()));
    const CRect b = Bounds();
    PutF(out, b.top);
    PutF(out, b.left);
    PutF(out, b.bottom);
    PutF(out, b.right);
    OutlineFontDataPut32(out, twoByte ? 1 : 0);
    OutlineFontDataPut32(out, unicode ? 1 : 0);
    // The fields above take 40 bytes; the zero padding supplies the 28 reserved ones.
    out.resize(COutlineFont::kPersistentSize, '\0');
    return out;
}

std::string COutlineFontData::DataBytes() const
{
    std::string out(cmap.begin(), cmap.end());
    out.resize(COutlineFont::kCMapBytes, '\0');
    uint32_t at = 0;
    for (const SOutlineGlyph& g : glyphs) {
        // Locations count points, not bytes: glyphs of 4, 3 and 5 points get 0, 4 and 7.
        OutlineFontDataPut32(out, at);
        at += uint32_t(g.flags.size());
    }
    for (const SOutlineGlyph& g : glyphs)
        PutF(out, g.advance);
    for (const SOutlineGlyph& g : glyphs)
        out.append(g.flags.begin(), g.flags.end());
    for (const SOutlineGlyph& g : glyphs) {
        for (size_t i = 0; i < g.flags.size(); ++i) {
            // A missing coordinate is written as 0, so every flag still has its 8 bytes of point
            // data and the maps that follow stay at the offset computed from the point count.
            PutF(out, 2 * i < g.xy.size() ? g.xy[2 * i] : 0.0f);
            PutF(out, 2 * i + 1 < g.xy.size() ? g.xy[2 * i + 1] : 0.0f);
        }
    }
    if (twoByte)
        for (uint32_t i = 0; i < 0x8000; ++i)
            OutlineFontDataPut16(out, i < twoByteMap.size() ? twoByteMap[i] : 0);
    if (unicode)
        for (uint32_t i = 0; i < 0x10000; ++i)
            OutlineFontDataPut16(out, i < unicodeMap.size() ? unicodeMap[i] : 0);
    return out;
}

int32_t AddOutlineFont(CResourceEnv& env, const CResRef& ref, const COutlineFontData& font)
{
    return AddOutlineFontBytes(env, ref, font.PersistentBytes(), font.DataBytes());
}

int32_t AddOutlineFontBytes(CResourceEnv& env, const CResRef& ref, const std::string& persistent,
                            const std::string& data)
{
    CSpoolSys* scratch = HostScratchSpool();
    // StorageP copies exactly kPersistentSize bytes out of this string, so a shorter one would be
    // read past its end.
    if (!scratch || persistent.size() != COutlineFont::kPersistentSize)
        return kErrInvalidParameter;
    CFontSlots slots(scratch, persistent, data);
    CSuParms own(false, CResRef(), CSmRef(), &CFontSlots::StorageP, &CSpoolSys::SSCFProc,
                 CSuParms::kDefaultPriority);
    // The order matters: the block is filled only once it is valid and subscribed, and a failure
    // at any step ends here.
    if (!slots.IsValid() || !slots.Subscribe(own) || !slots.Fill())
        return kErrOutOfMemory;
    slots.SetAutoPreserve(true);
    CResRef typed(ref);
    // Whatever type the caller's reference carries is replaced, on a copy.
    typed.SetType(kCOutlineFontResType);
    return CResourceEnv::AddResource(&env, &slots,
                                     CSuParms(false, typed, CSmRef(), &CFontSlots::StorageP,
                                              &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority),
                                     true);
}

namespace {

// The Unicode code of each Mac Roman code, the encoding of the framework's byte texts.
std::array<uint16_t, 256> MacRomanToUnicodeTable_()
{
    std::array<uint16_t, 256> table{};
    // Code 0 would be an empty string, so its entry keeps the initial 0.
    for (uint32_t code = 1; code < 256; ++code) {
        const char in[2] = {char(code), 0};
        char16_t out[2] = {};
        CIntlSupport::ReEncodeString(reinterpret_cast<char*>(out), sizeof out, CIntlSupport::kUTF16, in,
                                     CIntlSupport::kMacRoman);
        // A code that converts to nothing stands for itself. Mac Roman 0x80, for example, becomes
        // 0x00C4.
        table[code] = out[0] ? uint16_t(out[0]) : uint16_t(code);
    }
    return table;
}

} // namespace

int32_t SystemOutlineFont(COutlineFontData& font, std::string& error)
{
    return OutlineFontFromFile(platform::FindSystemFontFile(), COutlineFont::kMaxGlyphs, font, error);
}

int32_t OutlineFontFromFile(const std::string& path, uint32_t maxGlyphs, COutlineFontData& font, std::string& error)
{
    const std::array<uint16_t, 256> macRoman = MacRomanToUnicodeTable_();
    platform::SSystemFont system;
    // The caller's limit can only lower kMaxGlyphs. On failure the function returns before font is
    // touched.
    if (!platform::ReadSystemFont(path, std::min(maxGlyphs, COutlineFont::kMaxGlyphs), system, error,
                                  macRoman.data()))
        return kErrFileNotFound;
    // Clears maps and flags left from earlier use, so twoByte is false and no old two-byte map
    // survives.
    font = COutlineFontData();
    font.glyphs.reserve(system.glyphs.size());
    for (platform::SFontGlyph& g : system.glyphs)
        font.glyphs.push_back(SOutlineGlyph{std::move(g.flags), std::move(g.xy), g.advance});
    font.unicode = true;
    font.unicodeMap = std::move(system.unicodeMap);
    // 8-bit codes are Mac Roman: each takes the glyph of its Unicode character.
    for (uint32_t code = 0; code < 256; ++code)
        font.cmap[code] = uint8_t(std::min<uint32_t>(font.unicodeMap[code ? macRoman[code] : 0], 255));
    return kNoErr;
}
