// Reading a resource source: YAML into the model of UiModel.h. Unknown keys and kinds are
// failures, so that a misspelt field never passes silently as its default.

#include "tools/uires/UiModel.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace uires {



// Turns the YAML text of a source into an SSource and throws CUiError at the first failure.
// ParseSource drives it: it loads the document, then the template libraries, then the resources,
// menus, layouts and requirements, in an order that later steps depend on. An SParseContext
// travels with the nodes and carries the file for error positions and the template parameters for
// "${...}", so expanding a template means reading its nodes under a new context. SElementParser
// does that expansion by recursion, and the value readers at the top turn single nodes into
// checked numbers, texts and flags.
SSrcLoc LocOf(const SParseContext& ctx, const YAML::Node& node)
{
    return SSrcLoc{ctx.file, node.Mark().is_null() ? 0 : node.Mark().line + 1};
}

[[noreturn]] void Fail(const SParseContext& ctx, const YAML::Node& node, const std::string& reason)
{
    throw CUiError(LocOf(ctx, node), reason);
}

// "${key}" in a text becomes the template parameter's value.
std::string Substitute(const SParseContext& ctx, const YAML::Node& node, std::string text)
{
    // One pass from left to right. With w = "10", "a${w}b" gives at = 1, end = 4 and key "w"; the
    // four characters are replaced, the text becomes "a10b" and at moves on to 3.
    size_t at = 0;
    while ((at = text.find("${", at)) != std::string::npos) {
        const size_t end = text.find('}', at);
        if (end == std::string::npos)
            Fail(ctx, node, "unterminated parameter in \"" + text + "\"");
        const std::string key = text.substr(at + 2, end - at - 2);
        const auto found = ctx.params.find(key);
        if (found == ctx.params.end())
            Fail(ctx, node, "unknown template parameter \"" + key + "\"");
        text.replace(at, end - at + 1, found->second);
        // Continues behind the inserted value, so a "${" inside a parameter's value is not
        // expanded again and a value that contains its own key cannot loop.
        at += found->second.size();
    }
    return text;
}

std::string Text(const SParseContext& ctx, const YAML::Node& node)
{
    // A field left empty ("name:") is a null node, not a scalar, and fails here; an empty text has
    // to be written as "".
    if (!node.IsScalar())
        Fail(ctx, node, "a text is expected here");
    return Substitute(ctx, node, node.Scalar());
}

int64_t Integer(const SParseContext& ctx, const YAML::Node& node)
{
    const std::string text = Text(ctx, node);
    try {
        size_t used = 0;
        // Base 0 picks the base from the prefix: "0x1F" is 31, "31" is 31, but a leading zero
        // means octal, so "010" is 8.
        const long long value = std::stoll(text, &used, 0);
        // stoll stops at the first character it cannot use, so "12px" would pass as 12 without
        // this test. Empty or overflowing text makes it throw instead; both ways end in the Fail
        // below.
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    Fail(ctx, node, "\"" + text + "\" is not an integer");
}

int32_t Int32(const SParseContext& ctx, const YAML::Node& node)
{
    const int64_t value = Integer(ctx, node);
    // The value comes in 64 bits so that the range can be tested before narrowing. 0xFF202020 is
    // 4280295456: too large here, though Unsigned accepts it. A word with all bits set is written
    // -1 here.
    if (value < INT32_MIN || value > INT32_MAX)
        Fail(ctx, node, "number out of range");
    return int32_t(value);
}

uint32_t Unsigned(const SParseContext& ctx, const YAML::Node& node)
{
    const int64_t value = Integer(ctx, node);
    // Negative numbers are refused rather than wrapped, so -1 does not become 0xFFFFFFFF.
    if (value < 0 || value > int64_t(UINT32_MAX))
        Fail(ctx, node, "number out of range");
    return uint32_t(value);
}

float Float(const SParseContext& ctx, const YAML::Node& node)
{
    const std::string text = Text(ctx, node);
    try {
        size_t used = 0;
        const float value = std::stof(text, &used);
        // As in Integer, trailing characters are a failure: "1.5x" is refused, not read as 1.5.
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    Fail(ctx, node, "\"" + text + "\" is not a number");
}

bool Bool(const SParseContext& ctx, const YAML::Node& node)
{
    const std::string text = Text(ctx, node);
    // The comparison is exact: "True", "on" or "1" are failures.
    if (text == "true" || text == "yes")
        return true;
    if (text == "false" || text == "no")
        return false;
    Fail(ctx, node, "\"" + text + "\" is not true or false");
}

// Fails on a key of the map that is not among the known ones.
void OnlyKeys(const SParseContext& ctx, const YAML::Node& map, std::initializer_list<const char*> known)
{
    // An empty YAML document is a null node, so an empty source or library is refused here as
    // well.
    if (!map.IsMap())
        Fail(ctx, map, "a map is expected here");
    for (const auto& entry : map) {
        const std::string key = entry.first.Scalar();
        bool ok = false;
        for (const char* k : known)
            ok = ok || key == k;
        if (!ok)
            Fail(ctx, entry.first, "unknown field \"" + key + "\"");
    }
}

namespace {

// The templates of every library a source names: name -> (library file, node).
struct STemplate {
    // Kept beside the node because a template is expanded long after its library was loaded, and
    // failures inside it must name the library, not the source that uses it.
    std::string file;
    YAML::Node node;
};
using TemplateMap = std::map<std::string, STemplate>;

// Fills the part shared by the named records. idGiven tells an explicit "id: 0" from no id at all,
// which the value of id alone cannot. An empty name counts as none, so such an item needs an id.
void ReadNamed(const SParseContext& ctx, const YAML::Node& node, SNamed& out)
{
    out.loc = LocOf(ctx, node);
    if (node["name"])
        out.name = Text(ctx, node["name"]);
    if (node["id"]) {
        out.id = Int32(ctx, node["id"]);
        out.idGiven = true;
    }
    if (out.name.empty() && !out.idGiven)
        Fail(ctx, node, "a name or an id is needed");
}

// Calls read for the items in source order. A missing key gives an undefined node and means an
// empty list, but a key written with nothing after it is a defined null node and fails as not
// being a list.
template <class Read>
void ForEach(const SParseContext& ctx, const YAML::Node& list, Read read)
{
    if (!list)
        return;
    if (!list.IsSequence())
        Fail(ctx, list, "a list is expected here");
    for (const auto& item : list)
        read(item);
}

std::string Relative(const std::string& base, const std::string& path)
{
    // Absolute and empty paths pass unchanged. Others are taken from the folder of base, not from
    // the working directory: base "ui/main.yaml" with "../fonts/a.ttf" gives "fonts/a.ttf". The
    // normalising is done on the text alone, without looking at the disk.
    if (path.empty() || path[0] == '/')
        return path;
    return (std::filesystem::path(base).parent_path() / path).lexically_normal().string();
}

// Parse compares an element's keys with these; the key that matches is the kind and its value the
// name, as in {imel: logo}. A kind added here also belongs in the message Parse gives when none
// matches.
const char* const kKinds[] = {"elem", "imel", "txel", "coel", "diel", "Pnel", "Bnel"};

// Keys every element may have; the kind's own keys are checked by the writer.
const std::set<std::string> kElementKeys = {"box",  "at",    "size",    "visible", "active",   "wanted",
                                            "flags", "options", "priority", "user", "class", "group",
                                            "children", "use", "name", "with", "resource", "positioning"};

// Builds element trees by recursion: ParseInto sends a node either to UseSiblings, which may add
// several elements, or to Parse, which returns one and calls Use for a template. It holds
// references, so the template map and the list behind them must outlive it, and the map must be
// filled before the first call.
struct SElementParser {
    const TemplateMap& templates;
    std::vector<std::string>& inputs;

    // The element of the node, or the siblings of a template that makes several.
    void ParseInto(const SParseContext& ctx, const YAML::Node& node, int depth, std::vector<SElementSrc>& out)
    {
        // IsMap comes first because subscripting a scalar node throws yaml-cpp's own exception; a
        // node that is no map goes on to Parse, which reports it with its line.
        if (node.IsMap() && node["use"]) {
            // An unknown template name is not reported here: the node falls through to Parse and
            // Use, which fails with the name.
            const auto found = templates.find(Text(ctx, node["use"]));
            if (found != templates.end() && found->second.node["elements"]) {
                UseSiblings(ctx, node, depth, found->second, out);
                return;
            }
        }
        out.push_back(Parse(ctx, node, depth));
    }

    // A template of several elements: each keeps its own name, moved by the use's "at".
    void UseSiblings(const SParseContext& ctx, const YAML::Node& node, int depth, const STemplate& tmpl,
                     std::vector<SElementSrc>& out)
    {
        // Fields such as size or visible have no single element to apply to here, so they are
        // refused rather than dropped.
        for (const auto& entry : node) {
            const std::string key = entry.first.Scalar();
            if (key != "use" && key != "at" && key != "with" && key != "name")
                Fail(ctx, entry.first, "a template of several elements takes only name, at and with, not \"" + key + "\"");
        }
        // From here on nodes are read as part of the library: positions name its file and "${...}"
        // sees this template's parameters.
        SParseContext inner{tmpl.file, Params(ctx, node, tmpl)};
        // The use's name, when it has one, names the elements through "${name}".
        if (node["name"])
            inner.params["name"] = Text(ctx, node["name"]);
        // Without "at" the elements stay where the template puts them.
        int32_t at[2] = {0, 0};
        if (node["at"])
            Array(ctx, node["at"], at, Int32);
        if (!tmpl.node["elements"].IsSequence())
            Fail(inner, tmpl.node["elements"], "elements is a list");
        for (const auto& item : tmpl.node["elements"]) {
            // A list of its own for each item, because an item may itself use a template of
            // several elements; the shift below must reach exactly the elements this item made.
            std::vector<SElementSrc> made;
            ParseInto(inner, item, depth + 1, made);
            for (SElementSrc& e : made) {
                // With at [100, 20] an element at [10, 5] lands at [110, 25]. Nested uses add up
                // their shifts. Children are not touched, since their boxes are relative to the
                // parent that moves.
                e.box[0] += at[0];
                e.box[1] += at[1];
                out.push_back(std::move(e));
            }
        }
    }

    // The template's parameter defaults, replaced by the use's "with".
    std::map<std::string, std::string> Params(const SParseContext& ctx, const YAML::Node& node, const STemplate& tmpl)
    {
        // Starts empty: an enclosing template's parameters are not inherited. A use hands one on
        // explicitly, as in with: {w: "${w}"}, which works because the value is expanded in the
        // context of the use.
        std::map<std::string, std::string> params;
        const SParseContext libCtx{tmpl.file, {}};
        if (tmpl.node["params"]) {
            if (!tmpl.node["params"].IsMap())
                Fail(libCtx, tmpl.node["params"], "params is a map of defaults");
            for (const auto& p : tmpl.node["params"])
                params[p.first.Scalar()] = Text(ctx, p.second);
        }
        if (node["with"]) {
            if (!node["with"].IsMap())
                Fail(ctx, node["with"], "with is a map of template parameters");
            for (const auto& p : node["with"]) {
                // The defaults also declare which parameters exist, so a misspelt name under
                // "with" is a failure instead of a value without effect.
                if (!params.count(p.first.Scalar()))
                    Fail(ctx, p.first, "the template has no parameter \"" + p.first.Scalar() + "\"");
                params[p.first.Scalar()] = Text(ctx, p.second);
            }
        }
        return params;
    }

    SElementSrc Parse(const SParseContext& ctx, const YAML::Node& node, int depth)
    {
        // The depth grows by one for a child and by one for a template expansion. Children of a
        // layout start at 1. A template whose single element uses itself comes back here through
        // Use, one deeper each time, and stops at 33.
        if (depth > 32)
            Fail(ctx, node, "elements nest too deeply (a template that uses itself?)");
        if (!node.IsMap())
            Fail(ctx, node, "an element is a map such as {imel: name, box: [x, y, w, h]}");
        // Comes before the search for a kind, because a use has none: the kind comes from the
        // template's element.
        if (node["use"])
            return Use(ctx, node, depth);
        SElementSrc e;
        e.loc = LocOf(ctx, node);
        // The kind's own fields remain unread YAML in e.node, possibly with "${...}" in them.
        // Whoever reads them later needs these parameters and nodeFile to expand them and to
        // report positions.
        e.params = ctx.params;
        // Goes through all keys instead of stopping at the first kind, so that {imel: a, txel: b}
        // is found to be ambiguous.
        for (const auto& entry : node) {
            const std::string key = entry.first.Scalar();
            for (const char* kind : kKinds)
                if (key == kind) {
                    if (!e.kind.empty())
                        Fail(ctx, entry.first, "an element has one kind, not both " + e.kind + " and " + key);
                    e.kind = key;
                    e.name = Text(ctx, entry.second);
                }
        }
        // A misspelt kind ends here too, since a key that is no kind is passed over by the loop
        // above.
        if (e.kind.empty())
            Fail(ctx, node, "unknown element kind: an element needs one of elem, imel, txel, coel, diel, Pnel, "
                            "Bnel or use");
        e.node = node;
        e.nodeFile = ctx.file;
        ReadCommon(ctx, node, e);
        // Goes through ParseInto, not Parse, so that one child entry may turn into several
        // siblings.
        ForEach(ctx, node["children"], [&](const YAML::Node& child) { ParseInto(ctx, child, depth + 1, e.children); });
        return e;
    }

    // Changes just the fields whose keys are present and leaves the rest of e as it is. Use relies
    // on this: it calls this a second time on a finished element to lay the use's fields over the
    // template's.
    void ReadCommon(const SParseContext& ctx, const YAML::Node& node, SElementSrc& e)
    {
        if (node["box"]) {
            int32_t box[4];
            Array(ctx, node["box"], box, Int32);
            e.box = {box[0], box[1], box[2], box[3]};
            e.hasBox = true;
        }
        // Read after "box", so "at" and "size" each replace their half of it: box [0, 0, 50, 20]
        // with at [5, 5] gives [5, 5, 50, 20].
        if (node["at"]) {
            int32_t at[2];
            Array(ctx, node["at"], at, Int32);
            e.box[0] = at[0], e.box[1] = at[1];
            e.hasBox = true;
        }
        if (node["size"]) {
            int32_t size[2];
            Array(ctx, node["size"], size, Int32);
            e.box[2] = size[0], e.box[3] = size[1];
            e.hasBox = true;
        }
        if (node["visible"] && !Bool(ctx, node["visible"]))
            e.flags &= ~0x1u;
        if (node["active"] && !Bool(ctx, node["active"]))
            e.flags &= ~0x2u;
        // Adds bits, unlike "wanted" and "options", which replace the value. Starting from 0x3,
        // active: false leaves 0x1, and flags: 0x10 then gives 0x11.
        if (node["flags"])
            e.flags |= Unsigned(ctx, node["flags"]);
        if (node["wanted"])
            e.wanted = Unsigned(ctx, node["wanted"]);
        if (node["options"])
            e.options = Unsigned(ctx, node["options"]);
        if (node["priority"])
            e.relativePriority = Int32(ctx, node["priority"]);
        if (node["positioning"]) {
            const YAML::Node& p = node["positioning"];
            if (!p.IsSequence() || p.size() != 2)
                Fail(ctx, p, "positioning is a list of 2 numbers");
            e.positioning[0] = Float(ctx, p[0]), e.positioning[1] = Float(ctx, p[1]);
        }
        if (node["resource"])
            e.resource = Bool(ctx, node["resource"]);
        // A shorter list leaves the remaining words as they were: [7] laid over a template's [1,
        // 2] gives 7, 2, 0, 0.
        if (node["user"]) {
            if (!node["user"].IsSequence() || node["user"].size() > 4)
                Fail(ctx, node["user"], "user data is a list of at most 4 numbers");
            for (size_t i = 0; i < node["user"].size(); ++i)
                e.user[i] = Int32(ctx, node["user"][i]);
        }
        if (node["class"])
            e.cls = Text(ctx, node["class"]);
        if (node["group"])
            e.group = Text(ctx, node["group"]);
    }

    // A template's element tree, named and placed by the use.
    SElementSrc Use(const SParseContext& ctx, const YAML::Node& node, int depth)
    {
        const std::string name = Text(ctx, node["use"]);
        const auto found = templates.find(name);
        if (found == templates.end())
            Fail(ctx, node, "unknown template \"" + name + "\"");
        const YAML::Node& tmpl = found->second.node;
        // "with" is expanded in the context of the use, the template's element in the new one.
        SParseContext inner{found->second.file, Params(ctx, node, found->second)};
        if (!node["name"])
            Fail(ctx, node, "a template's use needs a name");
        // Set after Params, so the use's name wins over a default that is also called "name".
        // Nodes inside the template can build their own names from "${name}".
        inner.params["name"] = Text(ctx, node["name"]);
        // Reached when a template's single element uses a template of several elements: that way
        // leads through Parse, which has to return exactly one element.
        if (!tmpl["element"])
            Fail(inner, tmpl, "template \"" + name + "\" has no element");
        // Kind, children and the raw node come from the template. Name and position are then
        // replaced by those of the use, so a failure reported for this element points at the use;
        // its children keep their positions in the library.
        SElementSrc e = Parse(inner, tmpl["element"], depth + 1);
        e.name = inner.params["name"];
        e.loc = LocOf(ctx, node);
        // The use's own placement and flags win over the template's.
        const bool hadBox = e.hasBox;
        // Example: a template box of [0, 0, 80, 24] used with at [10, 40] ends as [10, 40, 80,
        // 24]; the size survives unless the use gives "size" or "box".
        const auto templateBox = e.box;
        e.hasBox = false;
        ReadCommon(ctx, node, e);
        if (!node["size"] && !node["box"] && hadBox)
            e.box[2] = templateBox[2], e.box[3] = templateBox[3];
        // The element has a box when either the template or the use gave one.
        e.hasBox = e.hasBox || hadBox;
        // Kinds are not among kElementKeys, so a node with both "use" and, say, "imel" is refused
        // here.
        for (const auto& entry : node) {
            const std::string key = entry.first.Scalar();
            if (!kElementKeys.count(key))
                Fail(ctx, entry.first, "unknown field \"" + key + "\" for a template's use");
        }
        return e;
    }
};

// Declared ahead because LoadTemplates reads the styles of a library with the same function as the
// source's own.
void ReadStyles(const SParseContext& ctx, const YAML::Node& list, SSource& src);

// Loads the libraries in the order listed. Templates go into one map shared by them, styles into
// libraryStyles, so that the caller can decide later which of them the source overrides.
void LoadTemplates(const SParseContext& ctx, const YAML::Node& list, TemplateMap& out, std::vector<std::string>& inputs,
                   const std::string& sourcePath, SSource& libraryStyles)
{
    ForEach(ctx, list, [&](const YAML::Node& item) {
        const std::string path = Relative(sourcePath, Text(ctx, item));
        YAML::Node library;
        try {
            // BadFile derives from YAML::Exception and must be caught first. A file that cannot be
            // opened is reported at the line that names it, bad YAML at the position inside the
            // library; yaml-cpp counts lines from 0, hence the + 1.
            library = YAML::LoadFile(path);
        } catch (const YAML::BadFile&) {
            Fail(ctx, item, "cannot read template library " + path);
        } catch (const YAML::Exception& e) {
            throw CUiError(SSrcLoc{path, e.mark.line + 1}, e.msg);
        }
        inputs.push_back(path);
        const SParseContext libCtx{path, {}};
        OnlyKeys(libCtx, library, {"templates", "styles"});
        ReadStyles(libCtx, library["styles"], libraryStyles);
        if (!library["templates"].IsMap())
            Fail(libCtx, library, "a template library holds a map named templates");
        for (const auto& t : library["templates"]) {
            OnlyKeys(libCtx, t.second, {"params", "element", "elements", "doc"});
            // Equal means both or neither are present; exactly one has to be. ParseInto chooses
            // between UseSiblings and Use by it.
            if (bool(t.second["element"]) == bool(t.second["elements"]))
                Fail(libCtx, t.second, "a template has either one element or a list of elements");
            // emplace leaves an existing entry alone and returns false. Names are shared across
            // libraries, so the same name in two of them fails, as does listing a library twice.
            if (!out.emplace(t.first.Scalar(), STemplate{path, t.second}).second)
                Fail(libCtx, t.first, "template \"" + t.first.Scalar() + "\" is defined twice");
        }
    });
}

void ReadMenus(const SParseContext& ctx, const YAML::Node& list, SSource& src)
{
    ForEach(ctx, list, [&](const YAML::Node& m) {
        OnlyKeys(ctx, m, {"id", "name", "title", "popup", "bar", "independent", "items"});
        SMenuSrc menu;
        ReadNamed(ctx, m, menu);
        if (m["title"])
            menu.title = Text(ctx, m["title"]);
        if (m["popup"] && Bool(ctx, m["popup"]))
            menu.flags |= 0x01;
        if (m["bar"])
            menu.bar = Bool(ctx, m["bar"]);
        if (m["independent"] && Bool(ctx, m["independent"]))
            menu.flags |= 0x04;
        ForEach(ctx, m["items"], [&](const YAML::Node& i) {
            OnlyKeys(ctx, i, {"code", "text", "key", "ctrl", "alt", "shift", "check", "disabled", "separator"});
            SMenuItemSrc item;
            item.loc = LocOf(ctx, i);
            // The return leaves just this item's lambda; the loop goes on with the next. A
            // separator keeps an empty code, and its other fields are not read.
            if (i["separator"] && Bool(ctx, i["separator"])) {
                item.flags = 0x1;
                menu.items.push_back(item);
                return;
            }
            if (!i["code"])
                Fail(ctx, i, "a menu item needs a four-character code");
            item.code = Text(ctx, i["code"]);
            item.text = i["text"] ? Text(ctx, i["text"]) : item.code;
            if (i["key"]) {
                const std::string key = Text(ctx, i["key"]);
                // Counts bytes, so a character that takes more than one byte in UTF-8 is refused
                // as well.
                if (key.size() != 1)
                    Fail(ctx, i["key"], "a shortcut key is one character");
                item.key = key[0];
                item.flags |= 0x10;
            }
            // The bits are independent and add to the key's 0x10: key: s with ctrl: true gives
            // 0x30.
            const std::pair<const char*, int32_t> bits[] = {
                {"ctrl", 0x20}, {"alt", 0x40}, {"shift", 0x100}, {"check", 0x4}, {"disabled", 0x2}};
            for (const auto& [key, bit] : bits)
                if (i[key] && Bool(ctx, i[key]))
                    item.flags |= bit;
            menu.items.push_back(item);
        });
        src.menus.push_back(menu);
    });
}

// An element below the root that names no group takes its parent's, the layout's at the top.
void GiveGroup(std::vector<SElementSrc>& elements, const std::string& group)
{
    // The group is settled before descending, so it passes down through levels that name none.
    // With a layout group "main", a child without one gets "main"; below a child that names
    // "side", the elements without one get "side".
    for (SElementSrc& e : elements) {
        if (e.group.empty())
            e.group = group;
        GiveGroup(e.children, e.group);
    }
}

void ReadLayouts(const SParseContext& ctx, const YAML::Node& list, SSource& src, SElementParser& parser)
{
    ForEach(ctx, list, [&](const YAML::Node& l) {
        OnlyKeys(ctx, l, {"name", "size", "place", "layers", "fill", "show", "children", "wanted", "user", "group"});
        SLayoutSrc layout;
        layout.loc = LocOf(ctx, l);
        if (!l["name"] || !l["size"])
            Fail(ctx, l, "a layout needs a name and a size");
        SElementSrc& root = layout.root;
        root.loc = layout.loc;
        root.kind = "elem";
        root.name = Text(ctx, l["name"]);
        int32_t size[2];
        Array(ctx, l["size"], size, Int32);
        root.box = {0, 0, size[0], size[1]};
        root.hasBox = true;
        // Set for the root alone; elements below it start with options 0 and take a value from
        // their own "options".
        root.options = 0xF;
        // The root draws the window: its offscreen image is what the canvas shows.
        root.flags |= 0x4;
        if (l["wanted"])
            root.wanted = Unsigned(ctx, l["wanted"]);
        if (l["user"])
            for (size_t i = 0; i < l["user"].size() && i < 4; ++i)
                root.user[i] = Int32(ctx, l["user"][i]);
        if (l["place"]) {
            const YAML::Node& p = l["place"];
            // IsScalar guards Text, which would fail on a pair. A word other than "centre" goes to
            // Array and fails there as not being a list of 2 numbers.
            if (p.IsScalar() && Text(ctx, p) == "centre") {
                layout.place = 0x400 | 0x800;
            } else {
                Array(ctx, p, layout.at, Int32);
                // Clears the centring bits, so that "at" is the position: place: [100, 50] gives
                // place 0 and at 100, 50.
                layout.place = 0;
            }
        }
        if (l["layers"])
            layout.layers = Unsigned(ctx, l["layers"]);
        if (l["fill"])
            layout.fill = Unsigned(ctx, l["fill"]);
        if (l["show"])
            layout.show = Bool(ctx, l["show"]);
        ForEach(ctx, l["children"], [&](const YAML::Node& c) { parser.ParseInto(ctx, c, 1, root.children); });
        // The window's group: an element that names no group takes its parent's, so that the
        // messages of its elements reach the window (or the part of it a group names).
        // A layout without a group still hands the group an element names to what lies below it.
        if (l["group"])
            root.group = Text(ctx, l["group"]);
        // Has to follow the parsing of the children: by now the templates are expanded, so
        // elements that came from a library get the group too.
        GiveGroup(root.children, root.group);
        src.layouts.push_back(std::move(layout));
    });
}

void ReadStyles(const SParseContext& ctx, const YAML::Node& list, SSource& src)
{
    ForEach(ctx, list, [&](const YAML::Node& n) {
        OnlyKeys(ctx, n, {"name", "id", "font", "size", "color", "justify", "spacing", "leading", "wrap", "outline"});
        SStyleSrc style;
        // Fields the style leaves out keep the defaults of SStyleSrc; a name or id and a font are
        // the ones it must give.
        ReadNamed(ctx, n, style);
        if (!n["font"])
            Fail(ctx, n, "a style needs a font");
        style.font = Text(ctx, n["font"]);
        if (n["size"])
            style.size = Float(ctx, n["size"]);
        if (n["color"])
            style.color = Unsigned(ctx, n["color"]);
        if (n["justify"])
            Array(ctx, n["justify"], style.justify, Float);
        if (n["spacing"])
            style.spacing = Float(ctx, n["spacing"]);
        if (n["leading"])
            style.leading = Float(ctx, n["leading"]);
        if (n["wrap"])
            style.wrap = Unsigned(ctx, n["wrap"]);
        if (n["outline"] && Bool(ctx, n["outline"]))
            style.flags |= 0x1;
        src.styles.push_back(style);
    });
}

// Needs src.path to be set already, since font and image paths are resolved against it. The files
// are not opened here, just listed in src.inputs, so a missing one goes unnoticed at this stage.
void ReadResources(const SParseContext& ctx, const YAML::Node& doc, SSource& src)
{
    ForEach(ctx, doc["fonts"], [&](const YAML::Node& n) {
        OnlyKeys(ctx, n, {"name", "id", "ttf"});
        SFontSrc font;
        ReadNamed(ctx, n, font);
        if (!n["ttf"])
            Fail(ctx, n, "a font needs a ttf file");
        font.ttf = Relative(src.path, Text(ctx, n["ttf"]));
        src.inputs.push_back(font.ttf);
        src.fonts.push_back(font);
    });
    ForEach(ctx, doc["images"], [&](const YAML::Node& n) {
        OnlyKeys(ctx, n, {"name", "id", "png", "art", "hotspot"});
        SImageSrc image;
        ReadNamed(ctx, n, image);
        if (n["png"]) {
            image.png = Relative(src.path, Text(ctx, n["png"]));
            src.inputs.push_back(image.png);
        } else if (n["art"]) {
            // Stored unread: the shape's parameters are not checked here.
            image.art = n["art"];
        } else {
            Fail(ctx, n, "an image needs a png file or art");
        }
        if (n["hotspot"]) {
            Array(ctx, n["hotspot"], image.hotspot, Int32);
            // Tells a hot spot at [0, 0] from none.
            image.hasHotspot = true;
        }
        src.images.push_back(image);
    });
    ForEach(ctx, doc["texts"], [&](const YAML::Node& n) {
        OnlyKeys(ctx, n, {"name", "id", "items"});
        STextListSrc list;
        ReadNamed(ctx, n, list);
        ForEach(ctx, n["items"], [&](const YAML::Node& i) { list.items.push_back(Text(ctx, i)); });
        src.texts.push_back(list);
    });
    // Help texts: a list named like the element, entry 0 the title, entry 1 the description,
    // each led by two digits giving its point size.
    ForEach(ctx, doc["help"], [&](const YAML::Node& n) {
        // "id" is not accepted here, so ReadNamed in effect demands a name.
        OnlyKeys(ctx, n, {"name", "title", "text"});
        STextListSrc list;
        ReadNamed(ctx, n, list);
        if (!n["title"] || !n["text"])
            Fail(ctx, n, "a help text needs a title and a text");
        // A title "Save" is stored as "12Save". The list joins the ordinary text lists and cannot
        // be told from them afterwards.
        list.items = {"12" + Text(ctx, n["title"]), "10" + Text(ctx, n["text"])};
        src.texts.push_back(list);
    });
    ForEach(ctx, doc["colors"], [&](const YAML::Node& n) {
        OnlyKeys(ctx, n, {"name", "id", "items"});
        SColorListSrc list;
        ReadNamed(ctx, n, list);
        // Unsigned, because a colour with a high alpha such as 0xFF202020 does not fit an int32_t.
        ForEach(ctx, n["items"], [&](const YAML::Node& i) { list.items.push_back(Unsigned(ctx, i)); });
        src.colors.push_back(list);
    });
    ForEach(ctx, doc["imagelists"], [&](const YAML::Node& n) {
        OnlyKeys(ctx, n, {"name", "id", "items"});
        SImageListSrc list;
        ReadNamed(ctx, n, list);
        ForEach(ctx, n["items"], [&](const YAML::Node& i) { list.images.push_back(Text(ctx, i)); });
        src.imageLists.push_back(list);
    });
    ReadStyles(ctx, doc["styles"], src);
}

} // namespace

void CheckLength(const SSrcLoc& loc, const std::string& what, const std::string& text, size_t width)
{
    // The width counts the terminator, so a field of 32 takes 31 characters and a text of exactly
    // 32 fails. The size is in bytes, so a UTF-8 character may count more than once.
    if (text.size() >= width)
        throw CUiError(loc, what + " \"" + text + "\" has " + std::to_string(text.size()) + " characters; at most " +
                                std::to_string(width - 1) + " fit");
}

SSource ParseSource(const std::string& path)
{
    YAML::Node doc;
    try {
        doc = YAML::LoadFile(path);
    } catch (const YAML::BadFile&) {
        throw CUiError(SSrcLoc{path, 0}, "cannot read the source");
    } catch (const YAML::Exception& e) {
        throw CUiError(SSrcLoc{path, e.mark.line + 1}, e.msg);
    }
    SSource src;
    src.path = path;
    src.inputs.push_back(path);
    // No parameters are in force at the top, so a "${...}" read as a text of the source itself,
    // outside a use's template, fails as unknown.
    const SParseContext ctx{path, {}};
    OnlyKeys(ctx, doc, {"file", "templates", "fonts", "images", "texts", "help", "colors", "imagelists", "styles",
                        "menus", "layouts", "require"});
    if (!doc["file"])
        Fail(ctx, doc, "the source must say which file it makes (file: name.dat)");
    src.file = Text(ctx, doc["file"]);
    // The cast matters: isupper is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char c : src.file)
        if (std::isupper(static_cast<unsigned char>(c)))
            Fail(ctx, doc["file"], "resource file names are lower case: \"" + src.file + "\"");
    TemplateMap templates;
    // Held apart until the source's own styles are read, since those win. The merge below compares
    // with the growing list, so when two libraries share a style name, the one listed first is
    // kept.
    SSource libraryStyles;
    // Must come before the layouts, whose elements look their templates up in this map.
    LoadTemplates(ctx, doc["templates"], templates, src.inputs, path, libraryStyles);
    ReadResources(ctx, doc, src);
    // A library's text styles join every file that uses it, unless the file has its own of
    // the same name.
    for (SStyleSrc& style : libraryStyles.styles)
        if (std::none_of(src.styles.begin(), src.styles.end(), [&](const SStyleSrc& s) { return s.name == style.name; }))
            src.styles.push_back(style);
    ReadMenus(ctx, doc["menus"], src);
    SElementParser parser{templates, src.inputs};
    ReadLayouts(ctx, doc["layouts"], src, parser);
    // Requirements are just collected here, not tested. An entry takes one of four forms: a menu,
    // a list, a map with a path, or a bare text that is the path itself.
    ForEach(ctx, doc["require"], [&](const YAML::Node& r) {
        SRequireSrc req;
        req.loc = LocOf(ctx, r);
        if (r.IsMap() && r["menu"]) {
            OnlyKeys(ctx, r, {"menu", "items", "codes"});
            // "any": the codes may be in any menu of the file.
            req.menu = r["menu"].IsScalar() && r["menu"].Scalar() == "any" ? -1 : Int32(ctx, r["menu"]);
            if (r["items"])
                req.minItems = Unsigned(ctx, r["items"]);
            ForEach(ctx, r["codes"], [&](const YAML::Node& c) { req.codes.push_back(Text(ctx, c)); });
        } else if (r.IsMap() && (r["text"] || r["imagelist"] || r["colorlist"])) {
            OnlyKeys(ctx, r, {"text", "imagelist", "colorlist"});
            const char* key = r["text"] ? "text" : r["imagelist"] ? "imagelist" : "colorlist";
            // imagelist: icons becomes listType "ixim" and list "icons".
            req.listType = r["text"] ? "ixtx" : r["imagelist"] ? "ixim" : "ixco";
            req.list = Text(ctx, r[key]);
        } else if (r.IsMap()) {
            OnlyKeys(ctx, r, {"path", "kind", "group", "except"});
            if (!r["path"])
                Fail(ctx, r, "a requirement names a path, a menu or a list");
            req.path = Text(ctx, r["path"]);
            if (r["kind"])
                req.kind = Text(ctx, r["kind"]);
            if (r["group"])
                req.group = Text(ctx, r["group"]);
            ForEach(ctx, r["except"], [&](const YAML::Node& e) { req.groupExcept.push_back(Text(ctx, e)); });
        } else {
            // The bare form. An entry that is neither map nor text, such as a nested list, fails
            // in Text.
            req.path = Text(ctx, r);
        }
        src.required.push_back(req);
    });
    return src;
}

} // namespace uires
