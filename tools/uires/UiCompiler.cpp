// The resource compiler: identities, checks and records of a source, written through the
// framework's resource environment.

#include "tools/uires/UiCompiler.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImRecord.h"
#include "fulcrum/imaging/OutlineFont.h"
#include "fulcrum/imaging/OutlineFontData.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/DiElement.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/ElemRecord.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/PnElement.h"
#include "fulcrum/ui/Positioner.h"
#include "fulcrum/ui/ResRecord.h"
#include "fulcrum/ui/TxElement.h"
#include "tools/uires/UiArt.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace uires {

// Gives out the next identity that is neither reserved nor given out yet. With next_ at 5 and both
// 5 and 6 taken it returns 7 and leaves next_ at 8.
int32_t CIdentities::Next()
{
    while (std::find(taken_.begin(), taken_.end(), next_) != taken_.end())
        ++next_;
    taken_.push_back(next_);
    return next_++;
}

namespace {

constexpr const char* kImageType = "ImageIV32ARGB";
constexpr const char* kFontType = "OutlineFont";
// PrepareElement compares these bits of an element with its parent's; the 0x10037 required of a
// layout's root contains them.
constexpr uint32_t kEventBits = 0x37;   // button, key, pointer, heartbeat, custom

// A plain record ready to store.
struct SUiRecord {
    std::string type;
    int32_t id = 0;
    std::string name;
    std::vector<uint8_t> data;
};

// Takes the length from the array's type, so the full fixed size of a record is stored.
template <size_t N>
std::vector<uint8_t> RecordBytes(const uint8_t (&bytes)[N])
{
    return std::vector<uint8_t>(bytes, bytes + N);
}

// Most significant byte first: 0x11223344 is appended as 11 22 33 44, whatever the host's byte
// order.
void AppendBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// 24 bytes: the tag, the characters "0100", then 16 zero bytes. Entries start right after it, and
// ImageListLength subtracts the same 24 when it counts them.
std::vector<uint8_t> ListHeader(const char* tag)
{
    std::vector<uint8_t> out(24, 0);
    std::memcpy(out.data(), tag, 4);
    std::memcpy(out.data() + 4, "0100", 4);
    return out;
}

// The loop variable is unsigned because a plain char may be signed, and bytes from 0x80 up would
// then be negative and pass the test.
void CheckAscii(const SSrcLoc& loc, const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            throw CUiError(loc, "\"" + text + "\": resource texts are plain ASCII");
}

// The first character ends up in the top byte: "ABCD" gives 0x41424344. The casts to uint8_t
// prevent sign extension from disturbing the higher bytes.
int32_t FourCharCode(const SSrcLoc& loc, const std::string& code)
{
    if (code.size() != 4)
        throw CUiError(loc, "the code \"" + code + "\" is not four characters");
    return int32_t(uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                   uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]));
}

// One type's records in the file: names and identities, each unique.
struct SUiTypeTable {
    std::map<std::string, int32_t> byName;
    std::set<int32_t> ids;
    CIdentities next;
};

// Turns a parsed source into a resource file in two phases. Prepare checks the source, gives
// identities and builds the records, pictures and fonts in memory; Write then stores them. Errors
// in the source thus mostly appear before the output is touched. Write must follow one call of
// Prepare, since it reads what Prepare collected.
class CUiWriter {
public:
    // Keeps a reference and a plain pointer, so the source and the application's file must outlive
    // the writer. A null global means that references can be met by this source alone.
    CUiWriter(const SSource& src, CResourceEnv* global) : src_(src), global_(global) {}

    void Prepare();
    void Write(const std::string& output);

private:
    // Creates an empty table at the first use of a type, so no type has to be set up beforehand.
    SUiTypeTable& Table(const std::string& type) { return tables_[type]; }
    void Register(const std::string& type, SNamed& item, const char* what);
    void ReserveIds(const std::string& type, const std::vector<SNamed*>& items);
    // Whether the resource exists here or, when it may, in the application's file.
    bool Exists(const std::string& type, const std::string& name, bool canBeGlobal);
    void Need(const SSrcLoc& loc, const std::string& type, const std::string& name, bool canBeGlobal,
              const char* what);
    uint32_t ImageListLength(const std::string& name);

    void PrepareLists();
    void PrepareStyles();
    void PrepareMenus();
    void PrepareLayout(SLayoutSrc& layout);
    void PrepareElement(SElementSrc& e, const SElementSrc* parent, uint32_t layers, bool root);
    void KindRecord(const SElementSrc& e, const SParseContext& ctx, uint32_t layers);
    void CheckRequire(const SRequireSrc& req);
    void CheckGroup(const SRequireSrc& req, const SElementSrc& e, const std::string& path);

    const SSource& src_;
    // The working copy of the source: identities and image element sizes are filled in here. The
    // pointers in styles_, images_ and fonts_ lead into its vectors, which must not grow or be
    // replaced after Prepare has started filling those.
    SSource work_;
    CResourceEnv* global_;
    std::map<std::string, SUiTypeTable> tables_;
    // Width and height of the images of this source, by name; images of the application's file are
    // not in it.
    std::map<std::string, std::pair<uint32_t, uint32_t>> imageSizes_;
    std::map<std::string, const SStyleSrc*> styles_;
    // In the order of storing, which is also part of making the same file from the same source.
    std::vector<SUiRecord> records_;
    std::vector<std::pair<const SImageSrc*, SPixels>> images_;
    std::vector<std::pair<const SFontSrc*, COutlineFontData>> fonts_;
};

// Enters an item into its type's table, numbering it when the source gives no identity. Given
// identities were reserved, so a number from Next does not meet one, and a duplicate means that
// the source gave the same identity twice.
void CUiWriter::Register(const std::string& type, SNamed& item, const char* what)
{
    SUiTypeTable& t = Table(type);
    CheckLength(item.loc, std::string(what) + " name", item.name, 32);
    if (!item.idGiven)
        item.id = t.next.Next();
    if (!t.ids.insert(item.id).second)
        throw CUiError(item.loc, std::string("duplicate identity ") + std::to_string(item.id) + " of " + what);
    // The name is mapped to its identity for later lookups, such as a panel's style; an empty name
    // is skipped, so many items may go without one.
    if (!item.name.empty() && !t.byName.emplace(item.name, item.id).second)
        throw CUiError(item.loc, std::string("duplicate name \"") + item.name + "\" of " + what);
}

// Must run over a type's whole list before its first Register. Otherwise an early item without an
// identity could be given the number that a later item asks for.
void CUiWriter::ReserveIds(const std::string& type, const std::vector<SNamed*>& items)
{
    for (const SNamed* item : items)
        if (item->idGiven)
            Table(type).next.Reserve(item->id);
}

bool CUiWriter::Exists(const std::string& type, const std::string& name, bool canBeGlobal)
{
    // This source comes first, so a resource here satisfies the reference even without an
    // application's file.
    if (Table(type).byName.count(name))
        return true;
    if (!canBeGlobal || !global_)
        return false;
    CResRef ref(type.c_str(), name.c_str());
    return global_->NameToIdentity(ref);
}

// The length is checked before the lookup because these names are later copied into fixed-size
// fields, where a longer one would be cut and refer to something else.
void CUiWriter::Need(const SSrcLoc& loc, const std::string& type, const std::string& name, bool canBeGlobal,
                     const char* what)
{
    CheckLength(loc, what, name, 32);
    if (!Exists(type, name, canBeGlobal))
        throw CUiError(loc, std::string("reference to a missing ") + what + " \"" + name + "\"" +
                                (canBeGlobal ? " (neither in this file nor in the application's file)" : ""));
}

// The number of images in a list of this source or else of the application's file. A missing list,
// or a record shorter than its header, counts as 0, which CheckRequire treats as too short for a
// button.
uint32_t CUiWriter::ImageListLength(const std::string& name)
{
    for (const SImageListSrc& l : work_.imageLists)
        if (l.name == name)
            return uint32_t(l.images.size());
    std::vector<uint8_t> bytes;
    if (global_ && ReadResRecord(*global_, "ixim", 0, name.c_str(), bytes) == kNoErr && bytes.size() >= 24)
        return uint32_t((bytes.size() - 24) / SIxImRecord::kSize);
    return 0;
}

// The order follows the references: fonts and images come first, lists and styles name them,
// layouts name lists and styles, and the requirements look at the finished result. Moving a step
// ahead of what it refers to would report resources as missing.
void CUiWriter::Prepare()
{
    work_ = src_;
    // Identities the source gives are taken before any is numbered.
    auto named = [](auto& items) {
        std::vector<SNamed*> out;
        for (auto& item : items)
            out.push_back(&item);
        return out;
    };
    // Menus have no line here because PrepareMenus demands an identity from each of them, which
    // leaves nothing to number.
    ReserveIds(kFontType, named(work_.fonts));
    ReserveIds(kImageType, named(work_.images));
    ReserveIds("ixtx", named(work_.texts));
    ReserveIds("ixco", named(work_.colors));
    ReserveIds("ixim", named(work_.imageLists));
    ReserveIds("fost", named(work_.styles));
    for (SFontSrc& f : work_.fonts) {
        Register(kFontType, f, "font");
        COutlineFontData data;
        std::string error;
        if (OutlineFontFromFile(f.ttf, 256, data, error) != kNoErr)
            throw CUiError(f.loc, "cannot read the font " + f.ttf + ": " + error);
        // A font with no glyphs, too many glyphs or an empty bounding box is refused here, not
        // stored as a font that draws nothing.
        const CRect bounds = data.Bounds();
        if (data.glyphs.empty() || data.glyphs.size() > COutlineFont::kMaxGlyphs || bounds.bottom <= bounds.top ||
            bounds.right <= bounds.left)
            throw CUiError(f.loc, "the font " + f.ttf + " has no usable outlines");
        fonts_.emplace_back(&f, std::move(data));
    }
    for (SImageSrc& i : work_.images) {
        Register(kImageType, i, "image");
        // Art of an image resource is read with no template parameters; the context mainly
        // supplies the file for error messages.
        const SParseContext ctx{i.loc.file, {}};
        SPixels pixels = i.png.empty() ? DrawArt(ctx, i.art) : ReadPng(i.png, i.loc);
        // Recorded before the pixels are moved away in the next step. PrepareElement uses it to
        // size image elements, so images must be handled before layouts.
        imageSizes_[i.name] = {pixels.width, pixels.height};
        images_.emplace_back(&i, std::move(pixels));
    }
    PrepareLists();
    PrepareStyles();
    PrepareMenus();
    for (SLayoutSrc& l : work_.layouts)
        PrepareLayout(l);
    for (const SRequireSrc& r : work_.required)
        CheckRequire(r);
}

void CUiWriter::PrepareLists()
{
    for (STextListSrc& l : work_.texts) {
        Register("ixtx", l, "text list");
        std::vector<uint8_t> data = ListHeader("ixtx");
        for (const std::string& text : l.items) {
            CheckAscii(l.loc, text);
            if (text.size() > 0xFFFF)
                throw CUiError(l.loc, "a text of the list is longer than 65535 bytes");
            // A big-endian 16-bit length precedes the text, hence the limit of 65535. With the
            // terminators below, "ab" takes 2 + 2 + 2 = 6 bytes and "abc" takes 2 + 3 + 1 = 6.
            data.push_back(uint8_t(text.size() >> 8));
            data.push_back(uint8_t(text.size()));
            data.insert(data.end(), text.begin(), text.end());
            // One terminator, and a second after an even-length text: entries start even.
            data.push_back(0);
            if (text.size() % 2 == 0)
                data.push_back(0);
        }
        if (data.size() == 25 || data.size() == 26)
            throw CUiError(l.loc, "a text list may not be 25 or 26 bytes long");
        records_.push_back({"ixtx", l.id, l.name, std::move(data)});
    }
    for (SColorListSrc& l : work_.colors) {
        Register("ixco", l, "colour list");
        std::vector<uint8_t> data = ListHeader("ixco");
        // A colour takes four bytes, so entry i starts at byte 24 + 4i.
        for (uint32_t c : l.items)
            AppendBE32(data, c);
        records_.push_back({"ixco", l.id, l.name, std::move(data)});
    }
    for (SImageListSrc& l : work_.imageLists)
        Register("ixim", l, "image list");
    for (SImageListSrc& l : work_.imageLists) {
        std::vector<uint8_t> data = ListHeader("ixim");
        for (const std::string& image : l.images) {
            // The images of a list may also be in the application's file.
            Need(l.loc, kImageType, image, true, "image");
            SIxImRecord r;
            // strncpy fills the rest of the field with zero bytes, so the record holds nothing
            // left over from memory.
            std::strncpy(r.name, image.c_str(), SIxImRecord::kNameSize);
            r.flags = SIxImRecord::kNamesImage | SIxImRecord::kByName | SIxImRecord::kShared;
            uint8_t raw[SIxImRecord::kSize];
            r.Write(raw);
            data.insert(data.end(), raw, raw + sizeof raw);
        }
        records_.push_back({"ixim", l.id, l.name, std::move(data)});
    }
}

void CUiWriter::PrepareStyles()
{
    for (SStyleSrc& s : work_.styles) {
        Register("fost", s, "style");
        Need(s.loc, kFontType, s.font, true, "font");
        SFoStyleRecord r;
        // The font is found by its name, as the flags below say, so no identity is stored.
        r.fontIdentity = 0;
        std::strncpy(r.fontName, s.font.c_str(), SFoStyleRecord::kNameSize);
        // The first and the last entry of the 2 x 2 part get the same value: the size scales both
        // directions equally.
        r.transform[0] = s.size;
        r.transform[3] = s.size;
        r.color = s.color;
        r.justification[0] = s.justify[0];
        r.justification[1] = s.justify[1];
        r.spacing = s.spacing;
        r.leading = s.leading;
        r.wrapWidth = s.wrap;
        // The source's own flags are kept; the two font flags are added because a style always
        // refers to a font here, and by name.
        r.flags = s.flags | SFoStyleRecord::kHasFont | SFoStyleRecord::kFontByName;
        uint8_t bytes[SFoStyleRecord::kSize];
        SFoStyleRecord::Write(r, bytes);
        records_.push_back({"fost", s.id, s.name, RecordBytes(bytes)});
        // KindRecord reads the justification from here when it places the text of an element.
        styles_[s.name] = &s;
    }
}

// Checks the menus and registers them but builds no records; StoreMenu makes them later from the
// same work_.menus.
void CUiWriter::PrepareMenus()
{
    for (SMenuSrc& m : work_.menus) {
        if (!m.idGiven)
            throw CUiError(m.loc, "a menu needs its id: menus are looked up by identity");
        Register("menu", m, "menu");
        CheckLength(m.loc, "menu title", m.title, CMenu::kNameSize);
        CheckAscii(m.loc, m.title);
        // Flag 0x01 marks a popup. Together with the next check this lets through exactly the
        // menus that are either a popup or a bar menu.
        if ((m.flags & 0x01) == 0 && !m.bar)
            throw CUiError(m.loc, "menu " + std::to_string(m.id) + " must say popup: true or bar: true");
        if ((m.flags & 0x01) && m.bar)
            throw CUiError(m.loc, "menu " + std::to_string(m.id) + " cannot be both a popup and a bar menu");
        std::set<std::string> codes;
        for (const SMenuItemSrc& i : m.items) {
            // Flag 0x1 of an item marks a separator, which has neither a code nor a text to check.
            if (i.flags & 0x1)
                continue;
            // Called for its check of the length; the value is computed again in StoreMenu.
            FourCharCode(i.loc, i.code);
            // Codes must differ within one menu; the set is new for each menu, so two menus may
            // share a code.
            if (!codes.insert(i.code).second)
                throw CUiError(i.loc, "duplicate code '" + i.code + "' in menu " + std::to_string(m.id));
            CheckLength(i.loc, "menu item text", i.text, CMenuItem::kNameSize);
            CheckAscii(i.loc, i.text);
        }
    }
}

// Fails unless the box lies inside the parent's.
void CheckInside(const SElementSrc& e, const SElementSrc& parent)
{
    // The box is x, y, width, height relative to the parent, so the parent's own position plays no
    // part. In a parent 100 wide, x = 80 with width 20 just fits and x = 81 fails.
    const auto& b = e.box;
    if (b[0] < 0 || b[1] < 0 || b[0] + b[2] > parent.box[2] || b[1] + b[3] > parent.box[3])
        throw CUiError(e.loc, "\"" + e.name + "\" at (" + std::to_string(b[0]) + ", " + std::to_string(b[1]) +
                                  ") size " + std::to_string(b[2]) + " x " + std::to_string(b[3]) +
                                  " lies outside its parent \"" + parent.name + "\" (" + std::to_string(parent.box[2]) +
                                  " x " + std::to_string(parent.box[3]) + ")");
}

// Checks a layout and makes its records: those of the element tree, then a canvas and the canvas's
// host under one shared identity and name.
void CUiWriter::PrepareLayout(SLayoutSrc& layout)
{
    SElementSrc& root = layout.root;
    CheckLength(layout.loc, "layout name", root.name, 32);
    // Both records carry the layout's name, so it is claimed for both types. Only the presence of
    // the name matters, hence the 0.
    for (const char* type : {"canv", "hoca"})
        if (!Table(type).byName.emplace(root.name, 0).second)
            throw CUiError(layout.loc, "duplicate layout \"" + root.name + "\"");
    if (layout.layers == 0 || layout.layers > 16)
        throw CUiError(layout.loc, "a layout has 1 to 16 layers");
    // An element may want only events that its parent wants too, so a root that wants all of them
    // leaves its descendants free to choose.
    if ((root.wanted & 0x10037) != 0x10037)
        throw CUiError(layout.loc, "the root of \"" + root.name + "\" must want at least 0x10037");
    // Must come before the host record is built, because this call gives the root the identity
    // that the record stores.
    PrepareElement(root, nullptr, layout.layers, true);

    SCanvasRecord canv;
    // A layout with a placement value starts at 0, 0 and passes that value on as the canvas flags;
    // otherwise the given position counts.
    const int32_t x = layout.place ? 0 : layout.at[0], y = layout.place ? 0 : layout.at[1];
    // Top, left, bottom, right: a root of 300 x 200 at x = 100, y = 50 gives (50, 100, 250, 400).
    canv.location = CiRect(y, x, y + root.box[3], x + root.box[2]);
    canv.flags = layout.place;
    canv.scale = C2Vector(1, 1);
    canv.color = layout.fill;
    canv.options = SCanvasRecord::kApplyColor | (layout.show ? SCanvasRecord::kShow : 0);
    uint8_t canvBytes[SCanvasRecord::kSize];
    canv.Write(canvBytes);
    // Numbered from the canvas table and used for the host as well, which ties the two records
    // together.
    const int32_t canvId = Table("canv").next.Next();
    records_.push_back({"canv", canvId, root.name, RecordBytes(canvBytes)});

    SHoCanvasRecord hoca;
    // The root is stored by identity and by name, and kRootByName is set; PrepareElement files a
    // root's record under its name for this.
    hoca.rootId = uint32_t(root.id);
    std::strncpy(hoca.rootName, root.name.c_str(), SHoCanvasRecord::kNameSize);
    hoca.rootLayers = layout.layers;
    hoca.flags = SHoCanvasRecord::kRootFromRes | SHoCanvasRecord::kRootByName | SHoCanvasRecord::kRootOwnRef;
    uint8_t hocaBytes[SHoCanvasRecord::kSize];
    hoca.Write(hocaBytes);
    records_.push_back({"hoca", canvId, root.name, RecordBytes(hocaBytes)});
}

// The keys each kind takes besides the element's own.
const std::map<std::string, std::vector<const char*>> kKindKeys = {
    {"elem", {}},
    {"imel", {"image", "list", "index", "layer", "origin", "opacity", "tile", "fit", "alpha", "hittest", "blank"}},
    {"txel", {"text", "list", "index", "style", "layer", "origin", "opacity", "resize", "buffer"}},
    {"coel", {"fill", "colors", "index", "layer", "opacity"}},
    {"diel", {"image", "list", "index", "layer", "opacity", "rotation", "scaling", "gamma", "pivot"}},
    {"Pnel", {"layer", "frame", "body", "radius", "border", "titlebar", "title", "style", "shadowlayer",
              "shadowoffset", "shadowradius", "shadowopacity"}},
    {"Bnel", {"layer", "bevelwidth", "borderwidth", "shadowlayer", "shadowoffsetX", "shadowoffsetY", "shadowradius",
              "shadowopacity", "buttontitle", "fontsize", "coloresid", "fontname"}},
};
// KindRecord uses this list too: for a button it leaves out these keys and writes the remaining
// ones as settings. A key shared by the kinds therefore has to be listed here.
const char* const kCommonKeys[] = {"box",   "at",      "size",     "visible", "active", "wanted",   "flags", "options",
                                   "priority", "user", "class", "group", "children", "use", "name", "with", "pos", "resource", "positioning"};

// Checks one element, gives it an identity, handles its children and then appends its records. An
// identity is taken on the way down, but the records are added on the way back up, since the child
// set needs the children's identities. The order of the records in the file follows from this.
void CUiWriter::PrepareElement(SElementSrc& e, const SElementSrc* parent, uint32_t layers, bool root)
{
    CheckLength(e.loc, "element name", e.name, 32);
    // An element's node may come from another file than the one it is used in; messages then point
    // to that file, and the parameters of that use apply.
    const SParseContext ctx{e.nodeFile.empty() ? e.loc.file : e.nodeFile, e.params};
    if (e.node) {
        // at() throws for a kind without an entry, so a new kind needs a line in kKindKeys, even
        // an empty one like that of "elem".
        const auto& kindKeys = kKindKeys.at(e.kind);
        for (const auto& entry : e.node) {
            const std::string key = entry.first.Scalar();
            // The kind is itself a key of the node, so it counts as known.
            const bool known = key == e.kind || std::count(std::begin(kCommonKeys), std::end(kCommonKeys), key) ||
                               std::find_if(kindKeys.begin(), kindKeys.end(),
                                            [&](const char* k) { return key == k; }) != kindKeys.end();
            if (!known)
                Fail(ctx, entry.first, "unknown field \"" + key + "\" for a " + e.kind + " element");
        }
    }
    // rfind with position 0 is a test for the prefix "Pnel ", including its space.
    if (e.name.rfind("Pnel ", 0) == 0 && e.kind != "Pnel")
        throw CUiError(e.loc, "\"" + e.name + "\" is named as a panel and must be a Pnel element");
    if (e.flags & SElemRecord::kHasProcList)
        throw CUiError(e.loc, "element flag 0x10000 (procedure list) is not available: no code fragments");
    // An image element without a size takes its image's.
    if (e.box[2] == 0 && e.box[3] == 0 && e.kind == "imel" && e.node && e.node["image"]) {
        // Works for images of this source alone. For one from the application's file the size
        // stays 0 and the next check asks for a box.
        const auto found = imageSizes_.find(Text(ctx, e.node["image"]));
        if (found != imageSizes_.end())
            e.box[2] = int32_t(found->second.first), e.box[3] = int32_t(found->second.second);
    }
    if (e.box[2] <= 0 || e.box[3] <= 0)
        throw CUiError(e.loc, "\"" + e.name + "\" needs a size (box: [x, y, w, h])");
    if (parent) {
        CheckInside(e, *parent);
        // The event bits that the child wants and the parent does not: a child with 0x07 under a
        // parent with 0x03 leaves 0x04. Bits outside kEventBits are not compared.
        const uint32_t extra = e.wanted & kEventBits & ~parent->wanted;
        if (extra)
            throw CUiError(e.loc, "\"" + e.name + "\" wants events (0x" + [&] {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%X", extra);
                return std::string(hex);
            }() + ") that its parent \"" + parent->name + "\" does not pass on");
    }
    if (e.relativePriority < 16)
        throw CUiError(e.loc, "\"" + e.name + "\" has a priority below 16 and would draw behind its parent");
    // Taken before the children are visited, so a parent's identity is lower than those of its
    // descendants.
    e.id = Table("elem").next.Next();
    Table("elem").ids.insert(e.id);
    // Only roots and elements marked as a resource can be looked up by name, so only their names
    // must be unique; others may repeat.
    if ((root || e.resource) && !Table("elem").byName.emplace(e.name, e.id).second)
        throw CUiError(e.loc, "duplicate named element \"" + e.name + "\"");
    // The children must be complete before the set below is written, because it stores their
    // identities.
    for (SElementSrc& child : e.children)
        PrepareElement(child, &e, layers, false);

    // The record's fields are filled from the checked source; the flags for a child set and a
    // positioner are added further down, once those records exist.
    SElemRecord r;
    std::strncpy(r.name, e.name.c_str(), SElemRecord::kNameSize - 1);
    CheckLength(e.loc, "class", e.cls, 32);
    CheckLength(e.loc, "group", e.group, 32);
    std::strncpy(r.cls, e.cls.c_str(), SElemRecord::kNameSize - 1);
    std::strncpy(r.group, e.group.c_str(), SElemRecord::kNameSize - 1);
    std::copy(std::begin(e.user), std::end(e.user), r.userData);
    // From x, y, width, height to top, left, bottom, right: the box [10, 20, 30, 40] becomes 20,
    // 10, 60, 40.
    r.location[0] = e.box[1];
    r.location[1] = e.box[0];
    r.location[2] = e.box[1] + e.box[3];
    r.location[3] = e.box[0] + e.box[2];
    r.options = e.options;
    r.positioning[0] = e.positioning[0], r.positioning[1] = e.positioning[1];
    r.scaling[0] = r.scaling[1] = 1;
    r.relativePriority = e.relativePriority;
    r.wanted = e.wanted;
    r.flags = e.flags;
    if (!e.children.empty()) {
        SElemSetRecord set;
        for (size_t i = 0; i < e.children.size(); ++i) {
            SElemSetRecord::SMember m;
            std::strncpy(m.type, e.children[i].kind.c_str(), SElemSetRecord::kTypeSize);
            m.identity = e.children[i].id;
            // The first child gets 16, the second 17 and so on, in source order. Starting at 16
            // keeps them at or above the limit checked earlier, below which an element would draw
            // behind its parent.
            m.priority = int32_t(16 + i);
            set.members.push_back(m);
        }
        // The set has its own numbering and no name; the element finds it through setId, and the
        // flag says that it has one.
        const int32_t setId = Table("eset").next.Next();
        records_.push_back({"eset", setId, "", SElemSetRecord::Write(set)});
        r.setId = setId;
        r.flags |= SElemRecord::kHasSet;
    }
    if (e.node && e.node["pos"]) {
        // A positioner filed under the element's own identity places it in its parent.
        const YAML::Node& pos = e.node["pos"];
        OnlyKeys(ctx, pos, {"dpos", "spos", "dsize", "ssize", "align", "fix"});
        SPositionerRecord p;
        const std::pair<const char*, float*> pairs[] = {
            {"dpos", p.dPos}, {"spos", p.sPos}, {"dsize", p.dSize}, {"ssize", p.sSize}, {"align", p.align}};
        // Keys that are not given keep the defaults of SPositionerRecord. Values are read into a
        // local pair first because Array needs an array, not a pointer.
        for (const auto& [key, field] : pairs)
            if (pos[key]) {
                float values[2];
                Array(ctx, pos[key], values, Float);
                field[0] = values[0], field[1] = values[1];
            }
        // The positioner holds the position when one is given and the size when one is
        // given; the other follows the element's own box.
        using P = SPositionerRecord;
        const uint32_t holds = (pos["dpos"] || pos["spos"] ? P::kFixXPos | P::kFixYPos : 0) |
                               (pos["dsize"] || pos["ssize"] ? P::kFixXSize | P::kFixYSize : 0);
        // An explicit "fix" replaces the derived bits instead of adding to them. With "dsize"
        // alone and no "fix", the two size bits are set and the position bits are not.
        p.flags = pos["fix"] ? Unsigned(ctx, pos["fix"]) : holds;
        uint8_t posBytes[SPositionerRecord::kSize];
        SPositionerRecord::Write(p, posBytes);
        records_.push_back({"posi", e.id, "", RecordBytes(posBytes)});
        r.flags |= SElemRecord::kHasPositioner | SElemRecord::kPositionerOwnRecord;
    }
    uint8_t bytes[SElemRecord::kSize];
    SElemRecord::Write(r, bytes);
    // Other elements are stored without a resource name and are reached by identity through their
    // parent's set; their name is still inside the record.
    records_.push_back({"elem", e.id, root || e.resource ? e.name : std::string(), RecordBytes(bytes)});
    // A plain element has no further data, so its element record is enough.
    if (e.kind != "elem")
        KindRecord(e, ctx, layers);
}

// An element the program makes copies of by name has its name on its kind record too.
std::string UiCompilerKindName(const SElementSrc& e)
{
    return e.resource ? e.name : std::string();
}

// Builds the second record of an element, filed under the kind as its type and under the same
// identity as the element record. Lists and styles must have been prepared, because names are
// resolved here and a style's values are read.
void CUiWriter::KindRecord(const SElementSrc& e, const SParseContext& ctx, uint32_t layers)
{
    const YAML::Node& n = e.node;
    // Reads a layer number, 0 when absent, and checks it against the layout: with 3 layers 0, 1
    // and 2 are valid. The default passes because PrepareLayout requires at least one layer.
    auto layer = [&](const char* key) {
        const uint32_t value = n[key] ? Unsigned(ctx, n[key]) : 0;
        if (value >= layers)
            Fail(ctx, n[key], std::string(key) + " " + std::to_string(value) + " is not below the layout's " +
                                  std::to_string(layers) + " layers");
        return value;
    };
    auto text = [&](const char* key) { return n[key] ? Text(ctx, n[key]) : std::string(); };
    auto number = [&](const char* key, float otherwise) { return n[key] ? Float(ctx, n[key]) : otherwise; };
    // A flag that is absent counts as false, the same as one set to false.
    auto flag = [&](const char* key) { return n[key] && Bool(ctx, n[key]); };
    const uint32_t index = n["index"] ? Unsigned(ctx, n["index"]) : 0;

    if (e.kind == "imel") {
        SImElementRecord r;
        r.flags = SImElementRecord::kUseAlpha;
        // Alpha is on unless the source turns it off. The assignment clears the flags as a whole,
        // so it has to stand before the ones that are added below.
        if (n["alpha"] && !Bool(ctx, n["alpha"]))
            r.flags = 0;
        if (n["image"]) {
            r.imageName = text("image");
            // An image may come from this file or the application's; the message points at the
            // reference itself.
            Need(LocOf(ctx, n["image"]), kImageType, r.imageName, true, "image");
            r.flags |= SImElementRecord::kHasImage | SImElementRecord::kImageByName | SImElementRecord::kImageShared;
        }
        if (n["list"]) {
            r.ixImageName = text("list");
            Need(LocOf(ctx, n["list"]), "ixim", r.ixImageName, true, "image list");
            r.ixImageIndex = index;
            r.flags |= SImElementRecord::kHasIxImage | SImElementRecord::kIxImageByName |
                       SImElementRecord::kImageFromIxImage;
        }
        if (flag("blank"))
            r.flags |= SImElementRecord::kBlankImage;
        if (n["list"] && (n["image"] || flag("blank")))
            throw CUiError(e.loc, "the image element \"" + e.name + "\" shows an image or a list, not both");
        // The element gives back its share of the image, or its blank image, when it goes; a
        // list's images stay the list's.
        if (!n["list"] && (n["image"] || flag("blank")))
            r.flags |= SImElementRecord::kAutoDestroy;
        if (flag("tile"))
            r.flags |= SImElementRecord::kAutoTile;
        // "fit" acts on both directions at once; the source has no key for one alone.
        if (flag("fit"))
            r.flags |= SImElementRecord::kFitH | SImElementRecord::kFitV;
        if (n["origin"])
            Array(ctx, n["origin"], r.lorg, Int32);
        r.imageLayer = layer("layer");
        r.pieces.opacity = number("opacity", 1);
        // Stored in one byte; without the key it is 0.
        r.opacityTest = uint8_t(n["hittest"] ? Unsigned(ctx, n["hittest"]) : 0);
        uint8_t bytes[SImElementRecord::kSize];
        SImElementRecord::Write(r, bytes);
        records_.push_back({"imel", e.id, UiCompilerKindName(e), RecordBytes(bytes)});
    } else if (e.kind == "txel") {
        STxElementRecord r;
        // A text given directly is held in the record, while one from a list is stored as the
        // list's name and an index.
        if (n["text"]) {
            r.string = text("text");
            CheckLength(LocOf(ctx, n["text"]), "text", r.string, STxElementRecord::kStringSize);
            CheckAscii(LocOf(ctx, n["text"]), r.string);
            r.flags |= STxElementRecord::kHasString;
        }
        if (n["list"]) {
            r.textName = text("list");
            Need(LocOf(ctx, n["list"]), "ixtx", r.textName, true, "text list");
            r.textIndex = index;
            r.flags |= STxElementRecord::kHasText | STxElementRecord::kTextByName;
        }
        // Without a style the text starts at the left and is centred vertically.
        float justify[2] = {0, 0.5f};
        if (n["style"]) {
            r.styleName = text("style");
            // A style must be in this source, not in the application's file, because its
            // justification is read from styles_ just below, and at() would throw for a name that
            // is not there.
            Need(LocOf(ctx, n["style"]), "fost", r.styleName, false, "style");
            r.flags |= STxElementRecord::kHasStyle | STxElementRecord::kStyleByName;
            justify[0] = styles_.at(r.styleName)->justify[0];
            justify[1] = styles_.at(r.styleName)->justify[1];
        } else if ((e.flags & SElemRecord::kVisible) && (n["text"] || n["list"])) {
            throw CUiError(e.loc, "the text element \"" + e.name + "\" shows a text and needs a style");
        }
        // The text box sits at the element's point of the style's justification.
        r.lorg[0] = justify[0] * float(e.box[2]);
        r.lorg[1] = justify[1] * float(e.box[3]);
        if (n["origin"])
            Array(ctx, n["origin"], r.lorg, Float);
        if (flag("resize"))
            r.flags |= STxElementRecord::kResize;
        r.bufferSize = n["buffer"] ? Unsigned(ctx, n["buffer"]) : 0;
        r.textLayer = layer("layer");
        r.pieces.opacity = number("opacity", 1);
        uint8_t bytes[STxElementRecord::kSize];
        STxElementRecord::Write(r, bytes);
        records_.push_back({"txel", e.id, UiCompilerKindName(e), RecordBytes(bytes)});
    } else if (e.kind == "coel") {
        SCoElementRecord r;
        r.flags = SCoElementRecord::kSolidFill;
        // Opaque black when no fill is given. With a colour list this value is still stored, but
        // the flags set below tell the element to take its colour from the list.
        r.fillColor = n["fill"] ? Unsigned(ctx, n["fill"]) : 0xFF000000;
        if (n["colors"]) {
            r.ixColorName = text("colors");
            Need(LocOf(ctx, n["colors"]), "ixco", r.ixColorName, true, "colour list");
            r.ixColorIndex = index;
            r.flags |= SCoElementRecord::kHasIxColor | SCoElementRecord::kIxColorByName |
                       SCoElementRecord::kFillFromIxColor;
        }
        r.fillLayer = layer("layer");
        r.pieces.opacity = number("opacity", 1);
        uint8_t bytes[SCoElementRecord::kSize];
        SCoElementRecord::Write(r, bytes);
        records_.push_back({"coel", e.id, UiCompilerKindName(e), RecordBytes(bytes)});
    } else if (e.kind == "diel") {
        SDiElementRecord r;
        if (n["list"] && n["image"])
            throw CUiError(e.loc, "the image element \"" + e.name + "\" shows an image or a list, not both");
        // The element gives up the image it holds; the list branch below leaves out kAutoDestroy,
        // since those images belong to the list.
        if (n["image"]) {
            r.imageName = text("image");
            Need(LocOf(ctx, n["image"]), kImageType, r.imageName, true, "image");
            r.flags |= SDiElementRecord::kHasImage | SDiElementRecord::kByName | SDiElementRecord::kImageShared |
                       SDiElementRecord::kAutoDestroy;
        }
        if (n["list"]) {
            r.ixImageName = text("list");
            Need(LocOf(ctx, n["list"]), "ixim", r.ixImageName, true, "image list");
            r.ixImageIndex = index;
            r.flags |= SDiElementRecord::kHasIxImage | SDiElementRecord::kByName | SDiElementRecord::kImageFromIxImage;
        }
        r.imageLayer = layer("layer");
        r.opacity = number("opacity", 1);
        r.gamma = number("gamma", 1);
        r.scaling = number("scaling", 1);
        r.rotation = number("rotation", 0);
        // The pivot is a fraction of the size, by default the centre.
        r.pivotRel[0] = r.pivotRel[1] = 0.5f;
        if (n["pivot"])
            Array(ctx, n["pivot"], r.pivotRel, Float);
        uint8_t bytes[SDiElementRecord::kSize];
        SDiElementRecord::Write(r, bytes);
        records_.push_back({"diel", e.id, UiCompilerKindName(e), RecordBytes(bytes)});
    } else if (e.kind == "Pnel") {
        SPnElementRecord r;
        r.panelLayer = layer("layer");
        // The values here and below are a panel's look when the source sets nothing: radius 4, a
        // border of 1, no title bar and a shadow with opacity 0.
        r.frameColor = n["frame"] ? Unsigned(ctx, n["frame"]) : 0xFF4A4E57;
        r.bodyColor = n["body"] ? Unsigned(ctx, n["body"]) : 0xFF33363C;
        r.radius = number("radius", 4);
        r.border = n["border"] ? Unsigned(ctx, n["border"]) : 1;
        r.shadowLayer = layer("shadowlayer");
        if (n["shadowoffset"])
            Array(ctx, n["shadowoffset"], r.shadowOffset, Int32);
        r.shadowRadius = n["shadowradius"] ? Int32(ctx, n["shadowradius"]) : 0;
        r.shadowOpacity = number("shadowopacity", 0);
        r.titleHeight = n["titlebar"] ? Unsigned(ctx, n["titlebar"]) : 0;
        r.title = text("title");
        CheckLength(e.loc, "panel title", r.title, SPnElementRecord::kTitleSize);
        CheckAscii(e.loc, r.title);
        if (n["style"]) {
            const std::string style = text("style");
            Need(LocOf(ctx, n["style"]), "fost", style, false, "style");
            // Stored as an identity, unlike the style of a text element, which is stored by name.
            // The Need above limits the style to this file, so at() finds it.
            r.styleIdentity = Table("fost").byName.at(style);
        }
        uint8_t bytes[SPnElementRecord::kSize];
        SPnElementRecord::Write(r, bytes);
        records_.push_back({"Pnel", e.id, UiCompilerKindName(e), RecordBytes(bytes)});
    } else if (e.kind == "Bnel") {
        // "name=value" lines separated by carriage returns, ending with a terminator.
        std::string lines;
        // Settings keep the source's order. "bevelwidth: 2" followed by "fontsize: 12" gives
        // "bevelwidth=2", a carriage return, "fontsize=12" and a zero byte.
        for (const auto& entry : n) {
            const std::string key = entry.first.Scalar();
            if (key == "Bnel" || std::count(std::begin(kCommonKeys), std::end(kCommonKeys), key))
                continue;
            // The separator goes before each setting but the first, so none is left at the end.
            if (!lines.empty())
                lines += '\r';
            lines += key + "=" + Text(ctx, entry.second);
        }
        if (lines.empty())
            throw CUiError(e.loc, "the button element \"" + e.name + "\" needs at least one setting");
        CheckAscii(e.loc, lines);
        std::vector<uint8_t> data(lines.begin(), lines.end());
        data.push_back(0);
        records_.push_back({"Bnel", e.id, UiCompilerKindName(e), std::move(data)});
    }
}

// The element of a layout at the path "layout|child|...", or null.
const SElementSrc* FindPath(const std::vector<SLayoutSrc>& layouts, const std::string& path)
{
    // "main|bar|ok" is split into three names: the layout, a child of its root, and a child of
    // that.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = path.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(path.substr(start, bar - start));
    parts.push_back(path.substr(start));
    const SElementSrc* at = nullptr;
    // Layout names are unique by now, so at most one root matches.
    for (const SLayoutSrc& l : layouts)
        if (l.root.name == parts[0])
            at = &l.root;
    // Stops with null at the first name that is not found. Sibling names may repeat, and then the
    // first one in source order is taken.
    for (size_t i = 1; at && i < parts.size(); ++i) {
        const SElementSrc* next = nullptr;
        for (const SElementSrc& c : at->children)
            if (c.name == parts[i] && !next)
                next = &c;
        at = next;
    }
    return at;
}

// The window's code answers only the messages of its group: an element below the path without
// it would be dead to clicks.
void CUiWriter::CheckGroup(const SRequireSrc& req, const SElementSrc& e, const std::string& path)
{
    // Checks the descendants; the element at the path itself may have another group. An excepted
    // element is skipped with everything below it, since the recursion comes after the test.
    for (const SElementSrc& c : e.children) {
        const std::string at = path + "|" + c.name;
        if (std::find(req.groupExcept.begin(), req.groupExcept.end(), at) != req.groupExcept.end())
            continue;
        if (c.group != req.group)
            throw CUiError(c.loc, "element \"" + at + "\" has the group \"" + c.group + "\", not \"" + req.group + "\"");
        CheckGroup(req, c, at);
    }
}

// Checks one demand, tried in a fixed order: a code in some menu (-1), a given menu, a list, then
// an element. Each of the first three returns, so fields meant for a later form are ignored.
void CUiWriter::CheckRequire(const SRequireSrc& req)
{
    const auto hasCode = [](const SMenuSrc& m, const std::string& code) {
        return std::any_of(m.items.begin(), m.items.end(), [&](const SMenuItemSrc& i) { return i.code == code; });
    };
    if (req.menu == -1) {
        // The codes may be spread over several menus; each must be in at least one.
        for (const std::string& code : req.codes)
            if (std::none_of(work_.menus.begin(), work_.menus.end(), [&](const SMenuSrc& m) { return hasCode(m, code); }))
                throw CUiError(req.loc, "no menu has the item '" + code + "'");
        return;
    }
    if (req.menu) {
        const SMenuSrc* menu = nullptr;
        for (const SMenuSrc& m : work_.menus)
            if (m.id == req.menu)
                menu = &m;
        if (!menu)
            throw CUiError(req.loc, "required menu " + std::to_string(req.menu) + " is missing");
        // Separators count as items here.
        if (menu->items.size() < req.minItems)
            throw CUiError(req.loc, "menu " + std::to_string(req.menu) + " needs at least " +
                                        std::to_string(req.minItems) + " items");
        for (const std::string& code : req.codes)
            if (!hasCode(*menu, code))
                throw CUiError(req.loc, "menu " + std::to_string(req.menu) + " lacks the item '" + code + "'");
        return;
    }
    if (!req.list.empty()) {
        // The application's file does not count: the list must be in this source.
        if (!Exists(req.listType, req.list, false))
            throw CUiError(req.loc, "required " + req.listType + " \"" + req.list + "\" is missing");
        return;
    }
    const SElementSrc* e = FindPath(work_.layouts, req.path);
    if (!e)
        throw CUiError(req.loc, "required element \"" + req.path + "\" is missing at that place");
    // Done before the kind is looked at, so a requirement can ask for a group without naming a
    // kind.
    if (!req.group.empty())
        CheckGroup(req, *e, req.path);
    if (req.kind.empty())
        return;
    // "button" is not an element kind but a short name for an active image element with a list of
    // two or more images. The list may be in the application's file, which ImageListLength reads
    // as well.
    if (req.kind == "button") {
        const SParseContext ctx{e->nodeFile, e->params};
        if (e->kind != "imel" || !(e->flags & SElemRecord::kActive) || !e->node["list"] ||
            ImageListLength(Text(ctx, e->node["list"])) < 2)
            throw CUiError(req.loc, "\"" + req.path + "\" must be an active image element with a list of at least "
                                    "2 images (a button)");
    } else if (e->kind != req.kind) {
        throw CUiError(req.loc, "\"" + req.path + "\" must be a " + req.kind + " element, not " + e->kind);
    }
}

// A block of the scratch environment holding bytes, stored as a resource.
void AddRaw(CResourceEnv& env, const SUiRecord& record)
{
    CSuParms scratchParms;
    CSubscriber block(CSuCreation(HostScratchSpool(), uint32_t(record.data.size())), scratchParms);
    {
        // The block is held just for the copy; the braces end the hold before the block is handed
        // to AddResource.
        CHolder holder(&block, true);
        if (!holder.IsHeld())
            throw CUiError(SSrcLoc{}, "out of memory");
        // Skipped for an empty record, which leaves nothing to copy.
        if (!record.data.empty())
            std::memcpy(block.Get(), record.data.data(), record.data.size());
    }
    CResRef ref(record.type.c_str(), record.id);
    if (!record.name.empty())
        ref.SetName(record.name.c_str());
    if (const int32_t error = CResourceEnv::AddResource(&env, &block, CSuParms(false, ref), false))
        throw CUiError(SSrcLoc{}, "cannot store " + record.type + " " + std::to_string(record.id) + " (code " +
                                      std::to_string(error) + ")");
}

void StoreImage(CResourceEnv& env, const SImageSrc& src, const SPixels& pixels)
{
    CImParms own;
    CImage image(CImCreation(HostScratchSpool(), pixels.width, pixels.height), own);
    {
        CHolder holder(&image, true);
        if (!holder.IsHeld())
            throw CUiError(src.loc, "out of memory for the image");
        // Copied in one piece, which relies on the image having rows of exactly width pixels
        // without padding.
        std::memcpy(static_cast<void*>(image.Get()), pixels.argb.data(), pixels.argb.size() * 4);
    }
    CImResRef ref(src.id, false);
    ref.SetName(src.name.c_str());
    const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
    if (const int32_t error = CResourceEnv::AddResource(&env, &image, parms, false))
        throw CUiError(src.loc, "cannot store the image (code " + std::to_string(error) + ")");
    // The hot spot lives in the two user values of the resource entry, not in the image, so it can
    // be set only after AddResource has made that entry.
    if (src.hasHotspot && !(env.SetResEntryUser0(ref, src.hotspot[0]) && env.SetResEntryUser1(ref, src.hotspot[1])))
        throw CUiError(src.loc, "cannot store the cursor's hot spot");
}

// Builds the menu item by item in scratch space and stores it under the identity from the source,
// which PrepareMenus has already checked.
void StoreMenu(CResourceEnv& env, const SMenuSrc& src)
{
    CMenu menu{CMenuCreation(HostScratchSpool())};
    menu.SetName(src.title.c_str());
    menu.SetIdentity(src.id);
    menu.SetFlags(src.flags);
    menu.SetTextColor(0);
    menu.SetBkColor(-1);
    for (const SMenuItemSrc& i : src.items) {
        const bool separator = (i.flags & 0x1) != 0;
        // A separator gets no text and the code 0. The cast to unsigned char is needed because
        // toupper is undefined for negative values other than EOF.
        const CMenuItem item(separator ? nullptr : i.text.c_str(), separator ? 0 : FourCharCode(i.loc, i.code),
                             i.flags, char(std::toupper(static_cast<unsigned char>(i.key))));
        if (!menu.AppendItem(item))
            throw CUiError(i.loc, "cannot add the menu item");
    }
    CMenuResRef ref(src.id, false);
    if (!src.name.empty())
        ref.SetName(src.name.c_str());
    if (const int32_t error =
            CResourceEnv::AddResource(&env, &menu, CMenuParms(false, ref, CSmRef(), &CMenu::StorageP), false))
        throw CUiError(src.loc, "cannot store the menu (code " + std::to_string(error) + ")");
}

// Builds the file under a temporary name beside the output and renames it at the end, so an
// incomplete file does not appear under the final name. Fonts, images, menus and records go in, in
// this fixed order.
void CUiWriter::Write(const std::string& output)
{
    const std::string part = output + ".part";
    // A part file left by an interrupted run would otherwise be opened with its old entries;
    // remove does nothing when there is none.
    std::filesystem::remove(part);
    {
        // Lives in this block only: the environment must be closed before the file is opened again
        // below for compacting.
        auto env = std::make_unique<CResourceEnv>(
            CFileSp(part.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
            CResourceEnv::DefType(), nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, false);
        if (!env->IsValid())
            throw CUiError(SSrcLoc{output, 0}, "cannot create the file (code " + std::to_string(env->ResResult()) + ")");
        for (const auto& [font, data] : fonts_) {
            CResRef ref(kFontType, font->id);
            ref.SetName(font->name.c_str());
            if (const int32_t error = AddOutlineFont(*env, ref, data))
                throw CUiError(font->loc, "cannot store the font (code " + std::to_string(error) + ")");
        }
        for (const auto& [image, pixels] : images_)
            StoreImage(*env, *image, pixels);
        for (const SMenuSrc& m : work_.menus)
            StoreMenu(*env, m);
        for (const SUiRecord& r : records_)
            AddRaw(*env, r);
    }
    // One block per entry, in slot order, with no free space: the same source always makes
    // the same bytes.
    CQuarnDataFile5 file{CFileSp(part.c_str())};
    // Works on the part file, so a failure here leaves an existing output as it was.
    if (const int32_t error = file.Rebuild(nullptr, 0))
        throw CUiError(SSrcLoc{output, 0}, "cannot compact the file (code " + std::to_string(error) + ")");
    // Both names are in the same folder, so this is a plain rename that replaces an older output.
    std::filesystem::rename(part, output);
}

} // namespace

// Runs the whole job: parse, open the application's file if one is named, prepare, write, and list
// the inputs. Failures leave as exceptions.
void Compile(const SCompileOptions& options)
{
    const SSource src = ParseSource(options.source);
    const std::string wanted = std::filesystem::path(options.output).filename().string();
    // Compares the file name without its folder, so the build may put the output anywhere.
    if (wanted != src.file)
        throw CUiError(SSrcLoc{options.source, 1},
                       "the source makes \"" + src.file + "\" but the build asks for \"" + wanted + "\"");
    std::unique_ptr<CResourceEnv> global;
    // Opened for reading, and used just to resolve names and count list images.
    if (!options.global.empty()) {
        global = std::make_unique<CResourceEnv>(
            CFileSp(options.global.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
            CResourceEnv::DefType(), nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, true);
        if (!global->IsValid())
            throw CUiError(SSrcLoc{options.global, 0}, "cannot open the application's resource file");
    }
    CUiWriter writer(src, global.get());
    // Outside the try block because it writes no file, so there is nothing to remove when it
    // fails.
    writer.Prepare();
    try {
        writer.Write(options.output);
    } catch (...) {
        // The error code version of remove does not throw, so the original exception is the one
        // passed on.
        std::error_code ignored;
        std::filesystem::remove(options.output + ".part", ignored);
        throw;
    }
    // Written after the output has succeeded, as a make rule: the output, a colon, then one
    // absolute input path per continued line. A build tool can then rerun the compiler when an
    // input changes.
    if (!options.depfile.empty()) {
        std::ofstream dep(options.depfile);
        dep << options.output << ":";
        for (const std::string& input : src.inputs)
            dep << " \\\n  " << std::filesystem::absolute(input).string();
        dep << "\n";
    }
}

} // namespace uires
