// Tables of contents, the labels of the text form and the resolution of references of the
// 3DMF reader.

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/mf3dloader/MfReader.h"
#include "plugins/mf3dloader/MfStreamInternal.h"

namespace {

// File references followed one inside another, at most.
constexpr int kMfMaxFileReferences = 8;
// Reference streams open one inside another, and references resolved one after another with no
// other object read between them, at most: a reference that names itself, or a group that
// refers to itself, would otherwise be read without end.
constexpr int kMfMaxOpenReferences = 32;
// The count is kept on the outermost stream, so opening a nested stream does not restart it.
// Counting from zero, the 64th reference in a row still resolves and the 65th is refused.
constexpr int kMfMaxReferencesInARow = 64;

// Compares without regard to case. The casts matter because std::tolower is undefined for negative
// char values, which bytes above 127 may be.
bool MfSameLabel(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Folds case the same way as MfSameLabel, so that labels differing only in case share one map key.
std::string MfLowerLabel(const std::string& label)
{
    std::string lower = label;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Entries are appended in table order, and later steps rely on that order when a number or label
// occurs twice. Across several tables the largest reference seed and the smallest type seed are
// kept.
void MfAddTocEntries(MfStream& s, const MfTocObject& toc)
{
    MfShared& shared = *s.shared;
    for (const MfTocEntry& entry : toc.entries)
        shared.references.push_back({int32_t(entry.number), entry.position.offset, entry.position.label});
    if (toc.referenceSeed > shared.referenceSeed)
        shared.referenceSeed = toc.referenceSeed;
    if (toc.typeSeed < shared.typeSeed)
        shared.typeSeed = toc.typeSeed;
}

// Reads the table of contents at the position; 12004 when the object there is not one.
int32_t MfReadTocAt(MfStream& s, uint64_t position, std::unique_ptr<MfObject>& toc)
{
    if (int32_t r = MfSeek(s, position))
        return r;
    MfDropBuffer(s);
    // The jump leaves whatever containers or groups were open, so the depths start again from zero
    // before the object is read.
    s.containerDepth = s.groupDepth = 0;
    int32_t r = MfReadRawObject(s, toc);
    // Running out of objects is a normal end elsewhere, but here a table was promised at this
    // position, so it becomes a parse error.
    if (r == kMfNoMoreObjects)
        return kMfUnableToParse;
    if (r)
        return r;
    return toc && toc->type == MfCode("toc ") ? 0 : kMfUnableToParse;
}

// ---- The text scan ------------------------------------------------------------------------------

struct MfScanner {
    // Held by reference: the string must outlive the scanner and stay unchanged while it runs.
    const std::string& text;
    size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    // Gives 0 at the end of the text, so callers can compare with a parenthesis without a bounds
    // check of their own.
    char Peek() const { return pos < text.size() ? text[pos] : 0; }

    void SkipSpace()
    {
        while (pos < text.size()) {
            if (text[pos] == '#') {
                while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(text[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
    }

    // Characters up to white space or a parenthesis; 12007 past 1023.
    int32_t Token(std::string& token)
    {
        token.clear();
        // The stopping character is not consumed. The token is therefore empty when the scan
        // already stands on a parenthesis, which callers must check for.
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '(' &&
               text[pos] != ')' && text[pos] != '#') {
            if (token.size() == 1023)
                return kMfIllegalName;
            token.push_back(text[pos++]);
        }
        return 0;
    }

    // From just after "(" to just after the matching ")".
    int32_t SkipBody()
    {
        // The opening parenthesis is already consumed, hence 1. For "1 (2) )" the depth goes 1, 2,
        // 1, 0 and the scan stops after the last character.
        int depth = 1;
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '#') {
                while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
                    ++pos;
            } else if (c == '"') {
                // Parentheses and "#" inside a quoted string do not count. A backslash skips the
                // character after it too, so an escaped quote does not end the string; that step
                // can pass the end of the text, which is why the test below uses >=.
                while (pos < text.size() && text[pos] != '"')
                    pos += text[pos] == '\\' ? 2 : 1;
                if (pos >= text.size())
                    return kMfUnableToParse;
                ++pos;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return 0;
            }
        }
        return kMfUnableToParse;
    }
};

} // namespace

// ---- Binary tables ------------------------------------------------------------------------------

int32_t MfBuildBinaryTables(MfStream& s)
{
    MfShared& shared = *s.shared;
    std::unique_ptr<MfObject> first;
    if (int32_t r = MfReadRawObject(s, first))
        return r == kMfNoMoreObjects ? kMfUnableToParse : r;
    if (!first || first->type != MfCode("3DMF"))
        return kMfUnableToParse;
    // The cast relies on the type check just above. The header gives the first table and each
    // table gives the next; offset 0 ends the chain, so a file without a table skips the loop.
    uint64_t position = static_cast<MfHeaderObject*>(first.get())->tocPosition.offset;
    first.reset();
    // A chain of tables that comes back to one already read would never end.
    std::set<uint64_t> seen;
    while (position != 0) {
        if (!seen.insert(position).second)
            return kMfUnableToParse;
        std::unique_ptr<MfObject> toc;
        if (int32_t r = MfReadTocAt(s, position, toc))
            return r;
        const auto& table = static_cast<const MfTocObject&>(*toc);
        MfAddTocEntries(s, table);
        position = table.next.offset;
    }
    // emplace keeps the first value for a key, so when a number or an offset is listed twice, the
    // entry read earlier wins.
    for (const MfReferenceEntry& entry : shared.references) {
        shared.numberAtOffset.emplace(entry.offset, entry.number);
        shared.positionOfNumber.emplace(uint32_t(entry.number), entry.offset);
    }
    MfDropBuffer(s);
    // Reading the tables moved the stream about, so it goes back to the start and the header will
    // be read again as the first object.
    return MfSeek(s, 0);
}

// ---- Text tables --------------------------------------------------------------------------------

int32_t MfBuildTextTables(MfStream& s)
{
    // Works in two passes: a light scan of the whole text notes where objects and labels stand,
    // then the tables found are read by the normal object reader and matched to those labels. The
    // inner block releases the text before the second pass.
    MfShared& shared = *s.shared;
    std::vector<uint64_t> tocs;
    {
        std::string text(size_t(shared.length), '\0');
        if (int32_t r = MfSeek(s, 0))
            return r;
        size_t got = 0;
        bool atEnd = false;
        if (!text.empty())
            if (int32_t r = shared.io.read(shared.io.context, text.data(), text.size(), &got, &atEnd))
                return r;
        MfScanner scan{text};
        // Only the bodies of containers are entered, so objects inside them get items of their
        // own; every other body is skipped whole.
        int containers = 0;
        for (;;) {
            scan.SkipSpace();
            if (scan.AtEnd())
                break;
            // Other bodies consume their own closing parenthesis in SkipBody, so one met here can
            // only close a container.
            if (scan.Peek() == ')') {
                if (containers == 0)
                    return kMfUnableToParse;
                --containers;
                ++scan.pos;
                continue;
            }
            // The position is taken before any label is read. For "cube: Box (1 1 1)" at offset 40
            // the item holds 40, the label "cube" and, until a table entry matches, the number -1;
            // an object without a label keeps 0.
            MfLabelItem item{scan.pos, 0, {}};
            std::string token;
            if (int32_t r = scan.Token(token))
                return r;
            while (!token.empty() && token.back() == ':') {
                // The number is tested as well because a lone ":" leaves the label empty but has
                // already set -1, and a second label after it must still be refused.
                if (!item.label.empty() || item.number != 0)
                    return kMfTooManyLabels;
                item.label = token.substr(0, token.size() - 1);
                item.number = -1;
                scan.SkipSpace();
                if (int32_t r = scan.Token(token))
                    return r;
            }
            while (scan.pos < text.size() && std::isspace(static_cast<unsigned char>(text[scan.pos])))
                ++scan.pos;
            if (token.empty() || scan.Peek() != '(')
                return kMfIllegalName;
            // SkipBody expects to start just past the opening parenthesis.
            ++scan.pos;
            if (MfSameLabel(token, "TableOfContents")) {
                tocs.push_back(item.position);
                if (int32_t r = scan.SkipBody())
                    return r;
            } else if (MfSameLabel(token, "Container")) {
                ++containers;
            } else if (int32_t r = scan.SkipBody()) {
                return r;
            }
            shared.items.push_back(std::move(item));
        }
        if (shared.items.empty())
            return kMfNoObjectsFound;
        if (containers != 0)
            return kMfUnableToParse;
        // An end mark at the file length. It is added after the check for an empty list, so it
        // cannot hide a file without objects, and its empty label and zero number make the loops
        // below pass over it.
        shared.items.push_back({shared.length, 0, {}});
    }
    for (const uint64_t position : tocs) {
        std::unique_ptr<MfObject> toc;
        if (int32_t r = MfReadTocAt(s, position, toc))
            return r;
        MfAddTocEntries(s, static_cast<const MfTocObject&>(*toc));
    }
    // Each label takes the first entry of its name (without regard to case) not taken yet.
    std::unordered_map<std::string, std::vector<size_t>> entriesByLabel;
    for (size_t i = 0; i < shared.references.size(); ++i)
        entriesByLabel[MfLowerLabel(shared.references[i].label)].push_back(i);
    // Counts the entries used up per label. If the table lists "Wheel" as 3 and then 7, the first
    // object labelled "wheel" gets 3, the second 7, and a third stays at -1.
    std::unordered_map<std::string, size_t> taken;
    for (MfLabelItem& item : shared.items) {
        if (item.label.empty())
            continue;
        item.number = -1;
        const std::string key = MfLowerLabel(item.label);
        const auto it = entriesByLabel.find(key);
        if (it == entriesByLabel.end())
            continue;
        size_t& next = taken[key];
        if (next < it->second.size()) {
            MfReferenceEntry& entry = shared.references[it->second[next++]];
            entry.matched = true;
            item.number = entry.number;
        }
    }
    // Numbers 0 and -1 mean no label or no matching entry and are left out. The position comes
    // from the label found in the scan, not from the offset in the table.
    for (const MfLabelItem& item : shared.items)
        if (item.number > 0)
            shared.positionOfNumber.emplace(uint32_t(item.number), item.position);
    for (const MfReferenceEntry& entry : shared.references)
        shared.labelOfNumber.emplace(entry.number, entry.label);
    MfDropBuffer(s);
    s.containerDepth = s.groupDepth = 0;
    // The list holds at least one object and the end mark here, so front() is valid; it lies past
    // any leading white space and comments.
    return MfSeek(s, shared.items.front().position);
}

// ---- References ---------------------------------------------------------------------------------

namespace {

// Where the object of a reference number starts; false when no table names it.
bool MfFindReference(const MfShared& shared, uint32_t number, uint64_t& position)
{
    const auto it = shared.positionOfNumber.find(number);
    if (it == shared.positionOfNumber.end())
        return false;
    position = it->second;
    return true;
}

std::string MfReferencedPath(const MfShared& from, const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    // A relative path names a file beside the referring one.
    const size_t slash = from.path.rfind('/');
    // With the referring file at "models/car.3dmf", "wheel.3dmf" becomes "models/wheel.3dmf".
    // Without a slash in the referring path, the name is used as it stands.
    return slash == std::string::npos ? path : from.path.substr(0, slash + 1) + path;
}

} // namespace

// Opens a child stream at the referenced object and hangs it on the innermost open stream. With a
// storage object the child reads another file; without one it shares the file of its parent.
// MfCloseReferenceStream undoes the link.
int32_t MfResolveReference(MfStream* s, const MfObject* reference, const MfObject* storage)
{
    if (!s || !reference)
        return kMfInvalidParameter;
    if (reference->type != MfCode("rfrn"))
        return kMfNotReference;
    MfStream* r = s;
    int open = 0;
    while (r->child) {
        r = r->child;
        ++open;
    }
    const uint32_t number = static_cast<const MfReferenceObject*>(reference)->number;
    // Number 0 stands for a whole file, which makes sense only when a storage object names one.
    if (number == 0 && !storage)
        return kMfIllegalReferenceId;
    MfStream* root = s;
    while (root->parent)
        root = root->parent;
    if (open >= kMfMaxOpenReferences || ++root->referencesInARow > kMfMaxReferencesInARow)
        return kMfTooManyStorage;
    try {
        MfStream* child = nullptr;
        uint64_t position = 0;
        if (storage) {
            if (storage->type != MfCode("unix") && storage->type != MfCode("alis") && storage->type != MfCode("strc"))
                return kMfWrongObjectType;
            // The path is taken relative to the file of the innermost stream, which may differ
            // from that of the stream passed in.
            const std::string path =
                MfReferencedPath(*r->shared, static_cast<const MfStringObject*>(storage)->text);
            if (r->fileDepth >= kMfMaxFileReferences)
                return kMfTooManyStorage;
            // A file that refers to itself, or to a file that refers back, would never end.
            struct stat info {};
            // Device and inode are compared rather than paths, so a different spelling or a link
            // to the same file is still recognised. When stat fails the check is skipped and
            // MfOpenFile decides; an inode of 0 in a stream never matches.
            if (::stat(path.c_str(), &info) == 0)
                for (const MfStream* up = r; up; up = up->parent)
                    if (up->shared->inode != 0 && up->shared->device == uint64_t(info.st_dev) &&
                        up->shared->inode == uint64_t(info.st_ino))
                        return kMfTooManyStorage;
            if (int32_t rc = MfOpenFile(path.c_str(), &child))
                return rc;
            child->fileDepth = r->fileDepth + 1;
            // A number is looked up in the tables of the file just opened, not in those of the
            // referring one. For number 0 the child stays where opening left it.
            if (number != 0) {
                if (!MfFindReference(*child->shared, number, position)) {
                    MfClose(child);
                    return kMfReferenceNotFound;
                }
            } else if (int32_t rc = MfTell(*child, position)) {
                MfClose(child);
                return rc;
            }
        } else {
            if (!MfFindReference(*r->shared, number, position))
                return kMfReferenceNotFound;
            child = new MfStream;
            child->shared = r->shared;
            child->ownsFile = false;
            child->fileDepth = r->fileDepth;
            // Both streams read through the same shared file, so the place of the parent must be
            // saved before the seek below moves it.
            if (int32_t rc = MfTell(*r, child->parentPosition)) {
                delete child;
                return rc;
            }
        }
        if (int32_t rc = MfSeek(*child, position)) {
            if (child->ownsFile) {
                MfClose(child);
            } else {
                (void)MfSeek(*r, child->parentPosition);
                delete child;
            }
            return rc;
        }
        child->referenceNesting = number != 0 ? 1 : 2;
        child->parent = r;
        // Linked last, so that a failure above leaves the chain of streams as it was.
        r->child = child;
        return 0;
    } catch (const std::bad_alloc&) {
        return kMfOutOfMemory;
    }
}

// Closes everything below the given stream, innermost first, so that each position is restored in
// turn and the parent ends at its own place. Errors do not stop the work: every child is still
// released and the first error is returned. With nothing open it returns 0.
int32_t MfCloseReferenceStream(MfStream* parent)
{
    MfStream* child = parent ? parent->child : nullptr;
    if (!child)
        return 0;
    int32_t result = 0;
    if (child->child)
        result = MfCloseReferenceStream(child);
    // Copied now because the child is gone by the time it is tested.
    const int nesting = child->referenceNesting;
    parent->child = nullptr;
    child->parent = nullptr;
    if (child->ownsFile) {
        if (int32_t r = MfClose(child); r && !result)
            result = r;
    } else {
        if (int32_t r = MfSeek(*parent, child->parentPosition); r && !result)
            result = r;
        delete child;
    }
    // Opening sets 1 or 2, so 3 or more means groups were left open in the child. An earlier error
    // takes precedence.
    if (nesting >= 3 && !result)
        result = kMfNotEnoughEndGroups;
    return result;
}
