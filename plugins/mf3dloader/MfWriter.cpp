/*
 * Serialises records into w.bytes in two stages: MfWriteFields lays a record's fields out in a
 * separate string through the MfOut primitives, then MfWrap puts the type head around the finished
 * string, since the binary head states the data size before the data. Containers are handled
 * apart, because their content arrives in later MfWriteObject calls: the open stack remembers each
 * one, and its 'endc' closes the innermost. Records must therefore be passed in file order to the
 * same MfWriter, whose form has to stay unchanged from the first record to the last.
 */
#include "plugins/mf3dloader/MfWriter.h"

#include <cstdio>
#include <cstring>

#include "plugins/mf3dloader/MfStreamInternal.h"

// Index: primitives; fields by record; objects.

namespace {

// ---- Primitives ---------------------------------------------------------------------------------

struct MfOut {
    // The primitives consult only w.form and append to s, so a record can be measured, or given
    // up, before w.bytes changes.
    MfWriter& w;
    std::string& s; // the object's data being written

    bool Text() const { return w.form == kMfText; }
    // Separates text tokens. Nothing is added at the start of s or after a blank, line end or
    // opening parenthesis, so data starts without a leading space and MfWrap can supply its own.
    void Space()
    {
        if (!s.empty() && s.back() != ' ' && s.back() != '\n' && s.back() != '(')
            s += ' ';
    }
    // Shifts bytes out one by one, so the result does not depend on the byte order of the machine.
    // 0x00000102 becomes 00 00 01 02 in the big-endian form and 02 01 00 00 in the little-endian
    // one.
    void Word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            const int shift = w.form == kMfBinaryBig ? 24 - 8 * i : 8 * i;
            s += char((v >> shift) & 0xFF);
        }
    }
    void Token(const std::string& t)
    {
        Space();
        s += t;
    }
    void U16(uint16_t v)
    {
        if (Text())
            return Token(std::to_string(v));
        s += char(w.form == kMfBinaryBig ? v >> 8 : v & 0xFF);
        s += char(w.form == kMfBinaryBig ? v & 0xFF : v >> 8);
    }
    void U32(uint32_t v) { Text() ? Token(std::to_string(v)) : Word(v); }
    void I32(int32_t v) { Text() ? Token(std::to_string(v)) : Word(uint32_t(v)); }
    // Nine significant digits are enough for a 32-bit float to be read back as the same value. The
    // binary forms copy the bit pattern, with no conversion at all.
    void F32(float f)
    {
        if (Text()) {
            char text[32];
            std::snprintf(text, sizeof(text), "%.9g", double(f));
            return Token(text);
        }
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        Word(u);
    }
    void Point(const MfPoint3& p) { F32(p.x), F32(p.y), F32(p.z); }
    // Alignment is counted from the start of s, which holds one object's data, not from the start
    // of the file. "abcd" with its terminator is 5 bytes and grows to 8; "abc" is already 4 and
    // gets nothing.
    void Pad()
    {
        while (s.size() % 4)
            s += '\0';
    }
    void String(const std::string& v)
    {
        if (!Text()) {
            s += v;
            s += '\0';
            return Pad();
        }
        std::string quoted = "\"";
        for (const char c : v) {
            const char* escape = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '"' ? "\\\"" : c == '\\' ? "\\\\" : nullptr;
            if (escape)
                quoted += escape;
            else
                quoted += c;
        }
        Token(quoted + "\"");
    }
    // In text the bytes become hexadecimal tokens of at most 32 bytes each: 40 bytes give one
    // token of 64 digits and one of 16. Empty input gives no token.
    void Raw(const std::vector<uint8_t>& bytes)
    {
        if (!Text()) {
            s.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return Pad();
        }
        static const char digits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < bytes.size(); i += 32) {
            std::string token = "0x";
            for (size_t j = i; j < bytes.size() && j < i + 32; ++j)
                token += digits[bytes[j] >> 4], token += digits[bytes[j] & 15];
            Token(token);
        }
    }
    // In text a flags table joins with " | " the names whose bits are all set in v, and its zero
    // name is taken only when v is 0. A plain table stops at its first match. With no match the
    // number itself is written.
    void Enum(const MfEnumTable& table, uint32_t v)
    {
        if (!Text())
            return Word(v);
        std::string names;
        for (int i = 0; i < table.count; ++i) {
            const uint32_t value = table.names[i].value;
            const bool take = table.flags ? (value != 0 && (v & value) == value) || (v == 0 && value == 0) : value == v;
            if (take && !(names.size() && !table.flags)) {
                names += names.empty() ? "" : " | ";
                names += table.names[i].name;
            }
        }
        Token(names.empty() ? std::to_string(v) : names);
    }
    void TypeCode(int32_t code)
    {
        if (!Text())
            return Word(uint32_t(code));
        const MfObjectType* row = MfFindTypeByCode(code);
        Token(row ? row->name : std::to_string(code));
    }
    // Binary positions are 64-bit offsets written as two words, the high one first in the
    // big-endian form. Text has no offsets, so the label followed by ">" stands in, with "none>"
    // for an empty label.
    void Position(const MfPosition& p)
    {
        if (!Text()) {
            const uint32_t high = uint32_t(p.offset >> 32), low = uint32_t(p.offset);
            w.form == kMfBinaryBig ? (Word(high), Word(low)) : (Word(low), Word(high));
            return;
        }
        Token((p.label.empty() ? std::string("none") : p.label) + ">");
    }
    // Each letter of fields consumes one value, and writing stops at the end of the shorter of the
    // two; a null fields string writes nothing. Letters outside the lower-case set pick an enum
    // table by distance from 'A', so 'J' is kMfEnumTables[9].
    void Fields(const char* fields, const std::vector<MfValue>& values)
    {
        size_t i = 0;
        for (const char* f = fields; f && *f && i < values.size(); ++f, ++i) {
            switch (*f) {
            case 'f': F32(values[i].f); break;
            case 'i': I32(values[i].i); break;
            case 'u': U32(values[i].u); break;
            case 'h': U16(uint16_t(values[i].u)); break;
            case 'b': Enum(kMfBooleanEnum, values[i].u); break;
            default: Enum(kMfEnumTables[*f - 'A'], values[i].u); break;
            }
        }
    }
};

// Declared ahead because the two functions call each other: a begin-group record contains whole
// objects, each with fields of its own.
int32_t MfWriteFields(MfWriter& w, const MfObject& o, std::string& data);

void MfWriteNested(MfWriter& w, const MfObject& o, std::string& into, int depth);

// ---- Fields by record ---------------------------------------------------------------------------

int32_t MfWriteFields(MfWriter& w, const MfObject& o, std::string& data)
{
    // The object's class selects the layout and the type code settles variants within it. Both
    // failing returns come before anything is appended, so data is unchanged on failure.
    MfOut out{w, data};
    const int32_t t = o.type;
    if (auto* q = dynamic_cast<const MfQuadricObject*>(&o)) {
        if (q->data) {
            // Disks and ellipses are flat and have no orientation vector. That makes 9 floats for
            // them, 12 for the other quadrics and 13 for 'tors' with its ratio.
            if (t != MfCode("disk") && t != MfCode("elps"))
                out.Point(q->data->orientation);
            out.Point(q->data->majorRadius), out.Point(q->data->minorRadius), out.Point(q->data->origin);
            if (t == MfCode("tors"))
                out.F32(q->data->ratio);
        }
    } else if (auto* p = dynamic_cast<const MfPointsObject*>(&o)) {
        // Only these two types vary in length and need a count. The others go without one, as a
        // triangle does with its 9 floats.
        if (t == MfCode("plyg") || t == MfCode("plyl"))
            out.U32(uint32_t(p->points.size()));
        for (const auto& point : p->points)
            out.Point(point);
    } else if (auto* g = dynamic_cast<const MfGeneralPolygonObject*>(&o)) {
        out.U32(uint32_t(g->contours.size()));
        for (const auto& c : g->contours) {
            out.U32(uint32_t(c.size()));
            for (const auto& point : c)
                out.Point(point);
        }
    } else if (auto* tg = dynamic_cast<const MfTriGridObject*>(&o)) {
        out.U32(tg->rows), out.U32(tg->columns);
        for (const auto& point : tg->points)
            out.Point(point);
    } else if (auto* m = dynamic_cast<const MfMeshObject*>(&o)) {
        out.U32(uint32_t(m->vertices.size()));
        for (const auto& point : m->vertices)
            out.Point(point);
        out.U32(m->faceCount), out.U32(m->contourCount);
        for (const MfMeshFace& f : m->faces) {
            // The count goes out signed as stored, so the number of indices that follow is asked
            // of Corners rather than taken from f.count.
            out.I32(f.count);
            for (uint32_t i = 0; i < MfMeshObject::Corners(f); ++i)
                out.U32(m->IndicesOf(f)[i]);
        }
    } else if (auto* c = dynamic_cast<const MfNurbCurveObject*>(&o)) {
        out.U32(c->order), out.U32(uint32_t(c->points.size()));
        for (const auto& point : c->points) {
            out.F32(point.x), out.F32(point.y);
            // Points of 'nrbc' take four floats, x y z w; the other curve type takes three, x y w.
            if (t == MfCode("nrbc"))
                out.F32(point.z);
            out.F32(point.w);
        }
        for (float k : c->knots)
            out.F32(k);
    } else if (auto* np = dynamic_cast<const MfNurbPatchObject*>(&o)) {
        out.U32(np->uOrder), out.U32(np->vOrder), out.U32(np->rows), out.U32(np->columns);
        for (const auto& point : np->points)
            out.F32(point.x), out.F32(point.y), out.F32(point.z), out.F32(point.w);
        for (float k : np->uKnots)
            out.F32(k);
        for (float k : np->vKnots)
            out.F32(k);
    } else if (auto* mk = dynamic_cast<const MfMarkerObject*>(&o)) {
        out.Point(mk->location);
        out.U32(mk->width), out.U32(mk->height), out.U32(mk->bytesPerRow), out.I32(mk->xOffset), out.I32(mk->yOffset);
        out.Raw(mk->image);
    } else if (auto* h = dynamic_cast<const MfHeaderObject*>(&o)) {
        out.U16(h->majorVersion), out.U16(h->minorVersion);
        out.Enum(kMfEnumTables[1], h->flags);
        out.Position(h->tocPosition);
    } else if (auto* toc = dynamic_cast<const MfTocObject*>(&o)) {
        out.Position(toc->next);
        out.U32(toc->referenceSeed), out.I32(toc->typeSeed), out.U32(toc->entryType), out.U32(toc->entrySize);
        out.U32(uint32_t(toc->entries.size()));
        for (const MfTocEntry& e : toc->entries) {
            out.U32(e.number);
            out.Position(e.position);
            // Entries of type 0 are a number and a position, 4 + 8 = 12 bytes in binary. Other
            // entry types add a 4-byte type code, 16 in all. The entrySize written above is the
            // stored one, so it has to agree with this choice.
            if (toc->entryType != 0)
                out.TypeCode(e.type);
        }
    } else if (auto* bg = dynamic_cast<const MfBeginGroupObject*>(&o)) {
        if (bg->group)
            MfWriteNested(w, *bg->group, data, 0);
        if (bg->state)
            MfWriteNested(w, *bg->state, data, 0);
    } else if (auto* r = dynamic_cast<const MfReferenceObject*>(&o)) {
        out.U32(r->number);
    } else if (auto* l = dynamic_cast<const MfAttributeSetListObject*>(&o)) {
        out.U32(l->objectCount);
        out.Enum(kMfEnumTables[5], l->packing);
        out.U32(uint32_t(l->indices.size()));
        for (uint32_t i : l->indices)
            out.U32(i);
    } else if (auto* cr = dynamic_cast<const MfMeshCornersObject*>(&o)) {
        out.U32(uint32_t(cr->corners.size()));
        for (const MfMeshCorner& corner : cr->corners) {
            out.U32(corner.vertex), out.U32(uint32_t(corner.faces.size()));
            for (uint32_t f : corner.faces)
                out.U32(f);
        }
    } else if (auto* e = dynamic_cast<const MfMeshEdgesObject*>(&o)) {
        // vertexPairs is flat, two numbers to an edge, so the count is half its length: 6 numbers
        // are 3 edges.
        out.U32(uint32_t(e->vertexPairs.size() / 2));
        for (uint32_t v : e->vertexPairs)
            out.U32(v);
    } else if (auto* st = dynamic_cast<const MfStringObject*>(&o)) {
        out.String(st->text);
    } else if (auto* d = dynamic_cast<const MfDataObject*>(&o)) {
        const char* fields = t == MfCode("txpm") ? "uuuuIJJ" : t == MfCode("immk") ? "uuu" : t == MfCode("uncd") ? "u" : "iuJ";
        out.Fields(fields, d->values);
        out.Raw(d->bytes);
    } else if (auto* u = dynamic_cast<const MfUnknownObject*>(&o)) {
        data.append(reinterpret_cast<const char*>(u->data.data()), u->data.size());
    } else if (auto* fo = dynamic_cast<const MfFieldsObject*>(&o)) {
        const MfObjectType* row = MfFindTypeByCode(t);
        if (!row)
            return kMfInvalidParameter;
        // The first value decides how many follow: 0 is followed by two integers, anything else by
        // one float. This type and 'imcc' use the strings given here in place of the table row's
        // own.
        if (t == MfCode("sbdv"))
            out.Fields(!fo->values.empty() && fo->values[0].u == 0 ? "Ouu" : "Of", fo->values);
        else if (t == MfCode("imcc"))
            out.Fields("fff", fo->values);
        else
            out.Fields(row->fields, fo->values);
    } else if (!MfFindTypeByCode(t)) {
        // Reached only when neither class nor type code is known. A type that is in the table but
        // matches no class above falls through to 0 and is written with empty data.
        return kMfInvalidParameter;
    }
    return 0;
}

// ---- Objects ------------------------------------------------------------------------------------

// The head of an object: binary type and size around the data; text its name and parentheses.
void MfWrap(MfWriter& w, const MfObject& o, const std::string& data, std::string& into, int depth)
{
    if (w.form != kMfText) {
        std::string head;
        MfOut out{w, head};
        // An unknown record is written under the code it was read with, not under the internal
        // kMfUnknownType marker.
        const int32_t code = o.type == kMfUnknownType ? static_cast<const MfUnknownObject&>(o).foundType : o.type;
        out.Word(uint32_t(code));
        // The size leaves out the 8 bytes of the head: a triangle states 36 and occupies 44.
        out.Word(uint32_t(data.size()));
        into += head + data;
        return;
    }
    std::string name;
    if (o.type == kMfUnknownType)
        name = static_cast<const MfUnknownObject&>(o).name;
    else if (const MfObjectType* row = MfFindTypeByCode(o.type))
        name = row->name;
    if (name.empty())
        name = "Unknown";
    // A depth of 0 or more gives the object its own line, indented two spaces a level. A negative
    // depth keeps it inline, parted from what precedes by at most one space.
    if (depth >= 0)
        into += std::string(size_t(depth) * 2, ' ');
    else if (!into.empty() && into.back() != ' ' && into.back() != '(')
        into += ' ';
    into += name + (data.empty() ? " ( )" : " ( " + data + (data.back() == ' ' ? ")" : " )"));
    if (depth >= 0)
        into += '\n';
}

// Passes -1 whatever depth the caller gives, because in text the nested object belongs inside its
// parent's parentheses.
void MfWriteNested(MfWriter& w, const MfObject& o, std::string& into, int)
{
    std::string data;
    if (MfWriteFields(w, o, data) == 0)
        MfWrap(w, o, data, into, -1);
}

} // namespace

int32_t MfWriteObject(MfWriter& w, const MfObject& o)
{
    const int depth = int(w.open.size());
    if (o.type == MfCode("endc")) {
        if (w.open.empty())
            return kMfTooManyEndContainers;
        const size_t at = w.open.back();
        w.open.pop_back();
        if (w.form == kMfText) {
            // depth was read before the pop, so depth - 1 is the level at which the container's
            // opening line was indented.
            w.bytes += std::string(size_t(depth - 1) * 2, ' ') + ")\n";
        } else {
            std::string size;
            MfOut out{w, size};
            // The size covers what follows the size word. For a container at offset 0 holding one
            // triangle, at is 4 and the file is 52 bytes long, giving 52 - 4 - 4 = 44.
            out.Word(uint32_t(w.bytes.size() - at - 4));
            w.bytes.replace(at, 4, size);
        }
        return 0;
    }
    if (o.type == MfCode("cntr")) {
        if (w.form == kMfText) {
            w.bytes += std::string(size_t(depth) * 2, ' ') + "Container (\n";
            // In text the stored offset is not used; the entry serves to count the nesting level.
            w.open.push_back(w.bytes.size());
        } else {
            std::string head;
            MfOut out{w, head};
            out.Word(uint32_t(MfCode("cntr")));
            // Holds the place of the size until the matching 'endc' overwrites it. The stack keeps
            // an offset rather than a pointer, since w.bytes may reallocate as it grows.
            out.Word(0);
            w.bytes += head;
            w.open.push_back(w.bytes.size() - 4);
        }
        return 0;
    }
    std::string data;
    // On failure the partial data is dropped and w.bytes stays as it was.
    if (int32_t r = MfWriteFields(w, o, data))
        return r;
    MfWrap(w, o, data, w.bytes, depth);
    return 0;
}

void MfWriteTypeDeclaration(MfWriter& w, int32_t code, const std::string& name)
{
    std::string data;
    MfOut out{w, data};
    out.I32(code);
    out.String(name);
    // A plain MfObject is enough here, as MfWrap reads just the type of a record that is not
    // kMfUnknownType.
    MfObject head;
    head.type = MfCode("type");
    MfWrap(w, head, data, w.bytes, int(w.open.size()));
}
