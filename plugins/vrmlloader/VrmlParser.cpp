/*
 * Builds the node tree from the scanner's tokens with an explicit stack of open nodes instead of
 * recursion. Parse takes one token at a time: StartNode creates and links nodes, BodyToken decides
 * between child and field, and FieldOf passes each field to a reader that fills the node's
 * members. Next hands out tokens with one place for a token put back, and the value of the latest
 * token stays in the scanner until another is scanned. A failure records a reason and returns
 * false up the chain, while the nodes linked so far remain in the tree.
 */
#include "plugins/vrmlloader/VrmlParser.h"

#include <new>
#include <utility>

const char kVrmlParseError[] = "parse error";
const char kVrmlStackOverflow[] = "parser stack overflow";
// ImportVrmlFile compares the parser's reason with this text to choose the memory message, so the
// reason has to carry exactly these characters.
const char kVrmlOutOfMemory[] = "Out of Memory!";
const char kVrmlImageMismatch[] = "Pixel data does not match the image description!";

// Kinds that share a struct pass their kind to the constructor, so that Cone and Cylinder, for
// instance, can be told apart later. An allocation failure comes back as null, which the callers
// must test.
node_header* NewVrmlNode(EVrmlKind kind)
{
    try {
        switch (kind) {
        case EVrmlKind::Separator: return new SVrmlSeparator(kind);
        case EVrmlKind::Switch: return new SVrmlSwitch;
        case EVrmlKind::LOD: return new SVrmlLOD;
        case EVrmlKind::Boundary: return new SVrmlBoundary;
        case EVrmlKind::VisibilityTree: return new SVrmlVisibilityTree;
        case EVrmlKind::Coordinate3: return new SVrmlCoordinate3;
        case EVrmlKind::IndexedFaceSet: return new SVrmlIndexedFaceSet;
        case EVrmlKind::MatrixTransform: return new SVrmlMatrixTransform;
        case EVrmlKind::Rotation: return new SVrmlRotation;
        case EVrmlKind::Scale: return new SVrmlScale;
        case EVrmlKind::Translation: return new SVrmlTranslation;
        case EVrmlKind::Transform: return new SVrmlTransform;
        case EVrmlKind::Material: return new SVrmlMaterial;
        case EVrmlKind::Cube: return new SVrmlCube;
        case EVrmlKind::Cylinder:
        case EVrmlKind::Cone: return new SVrmlCylinder(kind);
        case EVrmlKind::Sphere: return new SVrmlSphere;
        case EVrmlKind::DirectionalLight:
        case EVrmlKind::PointLight:
        case EVrmlKind::SpotLight: return new SVrmlLight(kind);
        case EVrmlKind::MaterialBinding:
        case EVrmlKind::NormalBinding: return new SVrmlBinding(kind);
        case EVrmlKind::Normal: return new SVrmlNormal;
        case EVrmlKind::Texture2: return new SVrmlTexture2;
        case EVrmlKind::Texture2Transform: return new SVrmlTexture2Transform;
        case EVrmlKind::TextureCoordinate2: return new SVrmlTextureCoordinate2;
        case EVrmlKind::ShapeHints: return new SVrmlShapeHints;
        case EVrmlKind::Info: return new SVrmlInfo;
        default: return new node_header(kind); // Group, Portal, Cell, WWWAnchor, TransformSeparator, USE
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Works without recursion, so nesting depth costs no call stack. Null frees nothing. For a parent
// with two children the order is first child, second child, parent.
void FreeVrmlTree(node_header* first)
{
    // Down to a leaf, free it, on to its next sibling or back up to its parent, whose children
    // are then all gone.
    node_header* node = first;
    while (node) {
        if (node_header* child = node->child) {
            // Clearing the link before going down makes the parent look like a leaf when the walk
            // comes back up to it.
            node->child = nullptr;
            node = child;
            continue;
        }
        // Read before the delete, since both links live in the node. At the last top-level node
        // both are null, which ends the loop.
        node_header* next = node->next ? node->next : node->parent;
        delete node;
        node = next;
    }
}

namespace {

// The tokens that can begin a node inside a body; StartNode accepts the same four.
bool ParserIsNodeToken(SVrmlToken t)
{
    return t.type == EVrmlToken::Def || t.type == EVrmlToken::Use || t.type == EVrmlToken::NodeStart ||
           t.type == EVrmlToken::SKIPPED_NODE;
}

// VisibilityTree is absent because BodyToken treats it separately: it nests, but only with its own
// kind.
bool ParserHoldsChildren(EVrmlKind k)
{
    switch (k) {
    case EVrmlKind::Separator:
    case EVrmlKind::Group:
    case EVrmlKind::TransformSeparator:
    case EVrmlKind::Portal:
    case EVrmlKind::Cell:
    case EVrmlKind::WWWAnchor:
    case EVrmlKind::Switch:
    case EVrmlKind::LOD:
    case EVrmlKind::Boundary: return true;
    default: return false;
    }
}

} // namespace

SVrmlToken CVrmlParser::Next()
{
    // A token put back is returned without touching the scanner, so Text, Float and Integer still
    // answer for it.
    if (haveBack_) {
        haveBack_ = false;
        return back_;
    }
    return scanner_.Next();
}

// Returning false lets callers write "read || Fail(reason)". The last call decides the reason, so
// a caller that wants to keep a more specific one must not call Fail again.
bool CVrmlParser::Fail(const char* reason)
{
    // An input cut short by a memory failure of the scanner is reported as such.
    reason_ = scanner_.OutOfMemory() ? kVrmlOutOfMemory : reason;
    return false;
}

// Returns true only when the input ends with no node open. End inside a body goes to BodyToken
// like an ordinary token and fails there, which is how a truncated file is noticed.
bool CVrmlParser::Parse()
{
    try {
        for (;;) {
            const SVrmlToken t = Next();
            if (stack_.empty()) {
                if (t.type == EVrmlToken::End)
                    return scanner_.OutOfMemory() ? Fail(kVrmlOutOfMemory) : true;
                if (!StartNode(t))
                    return false;
                continue;
            }
            SFrame& frame = stack_.back();
            // Accepted only as the first token of a body. Any later one falls through to BodyToken
            // and is an error.
            if (t.type == EVrmlToken::FIELD_DECLARATIONS && !frame.begun) {
                frame.begun = true;
                continue;
            }
            frame.begun = true;
            if (t.type == EVrmlToken::CloseBrace) {
                // A Switch must have named whichChild by the time it closes, even when it has no
                // children.
                if (frame.node->kind == EVrmlKind::Switch && !(frame.fieldsSeen & (1ull << kFieldWhichChild)))
                    return Fail(kVrmlParseError);
                // Gives back exactly what OpenNode charged for this node.
                stackUse_ -= frame.stack;
                stack_.pop_back();
                continue;
            }
            if (!BodyToken(frame, t))
                return false;
        }
    } catch (const std::bad_alloc&) {
        // The buffers may hold a half-read list. Nodes already linked stay reachable from the
        // root.
        integers_.clear();
        numbers_.clear();
        return Fail(kVrmlOutOfMemory);
    }
}

// Links the node at the end of the top-level list or of the open node's children; the remembered
// last node saves walking the list. It returns true in both cases so that StartNode can pass the
// answer on.
bool CVrmlParser::Append(node_header* node)
{
    ++count_;
    if (stack_.empty()) {
        (lastTop_ ? lastTop_->next : root_) = node;
        lastTop_ = node;
        return true;
    }
    SFrame& frame = stack_.back();
    node->parent = frame.node;
    (frame.lastChild ? frame.lastChild->next : frame.node->child) = node;
    frame.lastChild = node;
    return true;
}

// Nesting is limited by a budget rather than by a count of nodes: a plain node costs 2 and one
// with a DEF name 4. Two plain nodes around a named one use 8, and closing the named one brings
// the use back to 4. The limit is tested before anything is allocated.
bool CVrmlParser::OpenNode(EVrmlKind kind, std::string&& name, int32_t stack)
{
    if (stackUse_ + stack > kMaxStack)
        return Fail(kVrmlStackOverflow);
    node_header* node = NewVrmlNode(kind);
    if (!node)
        return Fail(kVrmlOutOfMemory);
    node->name = std::move(name);
    // Linked before the frame is pushed, so if the push runs out of memory the tree already owns
    // the node. It also means that a node whose fields later fail to parse is part of the tree.
    Append(node);
    stack_.push_back({node, nullptr, stack});
    stackUse_ += stack;
    return true;
}

// Starts a node from its first token. True means the node was opened, linked as a reference or
// passed over; in the last two cases no frame is pushed, so the following token belongs to the
// enclosing level.
bool CVrmlParser::StartNode(SVrmlToken t)
{
    switch (t.type) {
    case EVrmlToken::NodeStart: return OpenNode(EVrmlKind(t.index), std::string(), 2);
    case EVrmlToken::SKIPPED_NODE: return true;
    case EVrmlToken::Def: {
        if (Next().type != EVrmlToken::NAME)
            return Fail(kVrmlParseError);
        // The name is copied out before the next token is read, since the scanner's text belongs
        // to the latest token.
        std::string name = scanner_.Text();
        const SVrmlToken body = Next();
        if (body.type == EVrmlToken::SKIPPED_NODE)
            return true; // the name of a skipped node is dropped
        if (body.type != EVrmlToken::NodeStart)
            return Fail(kVrmlParseError);
        return OpenNode(EVrmlKind(body.index), std::move(name), 4);
    }
    case EVrmlToken::Use: {
        if (Next().type != EVrmlToken::NAME)
            return Fail(kVrmlParseError);
        node_header* node = NewVrmlNode(EVrmlKind::Use);
        if (!node)
            return Fail(kVrmlOutOfMemory);
        // A USE node keeps only the name it refers to. It has no body, so it is appended without a
        // frame.
        node->name = scanner_.Text();
        return Append(node);
    }
    default: return Fail(kVrmlParseError);
    }
}

// Decides what a token means inside an open node: a child where the kind allows one, otherwise a
// field. Anything else, End included, is a parse error.
bool CVrmlParser::BodyToken(SFrame& frame, SVrmlToken t)
{
    const EVrmlKind kind = frame.node->kind;
    if (ParserIsNodeToken(t)) {
        if (kind == EVrmlKind::VisibilityTree) {
            // Nested visibility trees only, without a DEF name.
            if (t.type != EVrmlToken::NodeStart || EVrmlKind(t.index) != EVrmlKind::VisibilityTree)
                return Fail(kVrmlParseError);
            return OpenNode(EVrmlKind::VisibilityTree, std::string(), 2);
        }
        if (!ParserHoldsChildren(kind))
            return Fail(kVrmlParseError);
        // whichChild must come before the first child; together with the test in FieldOf this
        // fixes the order inside a Switch.
        if (kind == EVrmlKind::Switch && !(frame.fieldsSeen & (1ull << kFieldWhichChild)))
            return Fail(kVrmlParseError);
        // Set before StartNode pushes another frame onto stack_; from then on this frame is no
        // longer touched here. The flag makes FieldOf refuse fields that must precede the
        // children.
        frame.children = true;
        return StartNode(t);
    }
    if (t.type != EVrmlToken::Field)
        return Fail(kVrmlParseError);
    return FieldOf(frame, t.index);
}

// The fields of a Transform node.
bool CVrmlParser::TransformField_(SVrmlTransform& x, int field)
{
    // Stays false for a field the node does not have, so an unknown field and an unreadable value
    // end in the same error. A repeated field replaces the earlier value.
    bool ok = false;
    switch (field) {
    case kFieldTranslation: ok = ReadVector(x.translation, 3); break;
    case kFieldRotation: ok = ReadVector(x.rotation, 4); break;
    case kFieldScaleFactor: ok = ReadVector(x.scaleFactor, 3); break;
    case kFieldScaleOrientation: ok = ReadVector(x.scaleOrientation, 4); break;
    case kFieldCenter: ok = ReadVector(x.center, 3); break;
    default: break;
    }
    return ok || Fail(kVrmlParseError);
}

// The fields of a Material node: colours by threes, shininess and transparency one by one.
bool CVrmlParser::MaterialField_(SVrmlMaterial& m, int field)
{
    std::vector<double>* target = field == kFieldAmbientColor    ? &m.ambientColor
                                  : field == kFieldDiffuseColor  ? &m.diffuseColor
                                  : field == kFieldSpecularColor ? &m.specularColor
                                  : field == kFieldEmissiveColor ? &m.emissiveColor
                                  : field == kFieldShininess     ? &m.shininess
                                  : field == kFieldTransparency  ? &m.transparency
                                                                 : nullptr;
    // Colours are read in whole triples, so "diffuseColor [1 0 0, 0 1 0]" gives six numbers, while
    // each shininess is an item of its own.
    const int per = field == kFieldShininess || field == kFieldTransparency ? 1 : 3;
    return (target && ReadNumbers(*target, per, true)) || Fail(kVrmlParseError);
}

// The fields of a light node; direction, location and the spot fields only where the kind has them.
bool CVrmlParser::LightField_(SVrmlLight& l, int field, EVrmlKind kind)
{
    int v = 0;
    const bool spot = kind == EVrmlKind::SpotLight;
    const bool directional = kind == EVrmlKind::DirectionalLight;
    bool ok = false;
    if (field == kFieldOn) {
        ok = ReadKeyword({kValueFalse, kValueTrue}, v);
        // On a failed read v keeps its 0, but the parse ends below in that case.
        l.on = v == kValueTrue;
    } else if (field == kFieldIntensity) {
        ok = ReadNumber(l.intensity);
    } else if (field == kFieldColor) {
        ok = ReadVector(l.color, 3);
    } else if (field == kFieldDirection && (directional || spot)) {
        ok = ReadVector(l.direction, 3);
    } else if (field == kFieldLocation && !directional) {
        ok = ReadVector(l.location, 3);
    } else if (field == kFieldDropOffRate && spot) {
        ok = ReadNumber(l.dropOffRate);
    } else if (field == kFieldCutOffAngle && spot) {
        ok = ReadNumber(l.cutOffAngle);
    }
    return ok || Fail(kVrmlParseError);
}

// The fields of a ShapeHints node.
bool CVrmlParser::ShapeHintsField_(SVrmlShapeHints& h, int field)
{
    int v = 0;
    bool ok = false;
    if (field == kFieldVertexOrdering) {
        ok = ReadKeyword({kValueClockwise, kValueCounterClockwise, kValueUnknownOrdering}, v);
        // The subtraction relies on the ordering keywords being numbered in the same sequence as
        // EVrmlOrdering, with kValueClockwise mapping to 0.
        h.vertexOrdering = EVrmlOrdering(v - kValueClockwise);
    } else if (field == kFieldShapeType) {
        ok = ReadKeyword({kValueSolid, kValueUnknownShapeType}, v);
        h.solid = v == kValueSolid;
    } else if (field == kFieldFaceType) {
        ok = ReadKeyword({kValueConvex, kValueUnknownFaceType}, v);
        h.convex = v == kValueConvex;
    } else if (field == kFieldCreaseAngle) {
        ok = ReadNumber(h.creaseAngle);
    }
    return ok || Fail(kVrmlParseError);
}

// The fields of a Texture2 node; an image is read whole.
bool CVrmlParser::Texture2Field_(SVrmlTexture2& x, int field)
{
    int v = 0;
    bool ok = false;
    if (field == kFieldFilename) {
        ok = ReadText(EVrmlToken::STRING, x.filename);
    } else if (field == kFieldWrapS || field == kFieldWrapT) {
        ok = ReadKeyword({kValueRepeat, kValueClamp}, v);
        (field == kFieldWrapS ? x.wrapS : x.wrapT) = v == kValueClamp ? kWrapClamp : kWrapRepeat;
    } else if (field == kFieldImage) {
        // Returned as it is, because ReadImage has already recorded its reason and a second Fail
        // would replace the image mismatch with a plain parse error.
        return ReadImage(x);
    }
    return ok || Fail(kVrmlParseError);
}

// The fields of a Texture2Transform node.
bool CVrmlParser::Texture2TransformField_(SVrmlTexture2Transform& x, int field)
{
    bool ok = false;
    switch (field) {
    case kFieldTranslation: ok = ReadVector(x.translation, 2); break;
    case kFieldRotation: ok = ReadNumber(x.rotation); break;
    case kFieldScaleFactor: ok = ReadVector(x.scaleFactor, 2); break;
    case kFieldCenter: ok = ReadVector(x.center, 2); break;
    default: break;
    }
    return ok || Fail(kVrmlParseError);
}

// Checks that the open node's kind has the field, then reads the value into the node. Some kinds
// take a field once only, others let a later one overwrite the earlier, and a few insist on fields
// before children.
bool CVrmlParser::FieldOf(SFrame& frame, int field)
{
    node_header* n = frame.node;
    // One bit per field number, so the numbers must stay below 64.
    const uint64_t bit = 1ull << field;
    const bool seen = (frame.fieldsSeen & bit) != 0;
    // Recorded before the value is read; Parse and BodyToken look at this mask for whichChild.
    frame.fieldsSeen |= bit;
    // Uses the state from before this field was recorded, so the first occurrence passes and a
    // second fails.
    auto once = [&](int wanted) { return field == wanted && !seen; };
    int v = 0;
    switch (n->kind) {
    case EVrmlKind::Separator:
        // Before the first child, at most once.
        if (!once(kFieldRenderCulling) || frame.children ||
            !ReadKeyword({kValueOn, kValueOff, kValueAuto}, v))
            return Fail(kVrmlParseError);
        static_cast<SVrmlSeparator*>(n)->renderCulling = EVrmlCulling(v - kValueOn);
        return true;
    case EVrmlKind::WWWAnchor: {
        if (frame.children)
            return Fail(kVrmlParseError);
        // An anchor's texts and its map keyword are checked for form and then thrown away; the
        // node keeps none of them.
        std::string dropped;
        if (field == kFieldName || field == kFieldDescription)
            return ReadText(EVrmlToken::STRING, dropped) || Fail(kVrmlParseError);
        if (field == kFieldMap)
            return ReadKeyword({kValueNone, kValuePoint}, v) || Fail(kVrmlParseError);
        return Fail(kVrmlParseError);
    }
    case EVrmlKind::Switch:
        if (!once(kFieldWhichChild) || frame.children)
            return Fail(kVrmlParseError);
        return ReadInteger(static_cast<SVrmlSwitch*>(n)->whichChild) || Fail(kVrmlParseError);
    case EVrmlKind::LOD: {
        auto* lod = static_cast<SVrmlLOD*>(n);
        if (frame.children)
            return Fail(kVrmlParseError);
        if (field == kFieldCenter)
            return ReadVector(lod->center, 3) || Fail(kVrmlParseError);
        if (field == kFieldRange)
            return ReadNumbers(lod->range, 1, true) || Fail(kVrmlParseError);
        return Fail(kVrmlParseError);
    }
    case EVrmlKind::Boundary: {
        // There is no test for children here, so the cell names may also follow them.
        auto* b = static_cast<SVrmlBoundary*>(n);
        if (field == kFieldCellA)
            return ReadText(EVrmlToken::NAME, b->cellA) || Fail(kVrmlParseError);
        if (field == kFieldCellB)
            return ReadText(EVrmlToken::NAME, b->cellB) || Fail(kVrmlParseError);
        return Fail(kVrmlParseError);
    }
    case EVrmlKind::VisibilityTree: {
        auto* b = static_cast<SVrmlVisibilityTree*>(n);
        if (field == kFieldThrough)
            return ReadText(EVrmlToken::NAME, b->through) || Fail(kVrmlParseError);
        if (field == kFieldCanSeeCell)
            return ReadText(EVrmlToken::NAME, b->canSeeCell) || Fail(kVrmlParseError);
        return Fail(kVrmlParseError);
    }
    case EVrmlKind::MatrixTransform:
        return (once(kFieldMatrix) && ReadVector(static_cast<SVrmlMatrixTransform*>(n)->matrix, 16)) ||
               Fail(kVrmlParseError);
    case EVrmlKind::Rotation:
        return (once(kFieldRotation) && ReadVector(static_cast<SVrmlRotation*>(n)->rotation, 4)) ||
               Fail(kVrmlParseError);
    case EVrmlKind::Scale:
        return (once(kFieldScaleFactor) && ReadVector(static_cast<SVrmlScale*>(n)->scaleFactor, 3)) ||
               Fail(kVrmlParseError);
    case EVrmlKind::Translation:
        return (once(kFieldTranslation) && ReadVector(static_cast<SVrmlTranslation*>(n)->translation, 3)) ||
               Fail(kVrmlParseError);
    case EVrmlKind::Coordinate3:
        return (once(kFieldPoint) && ReadNumbers(static_cast<SVrmlCoordinate3*>(n)->point, 3, true)) ||
               Fail(kVrmlParseError);
    case EVrmlKind::Sphere:
        return (once(kFieldRadius) && ReadNumber(static_cast<SVrmlSphere*>(n)->radius)) || Fail(kVrmlParseError);
    case EVrmlKind::MaterialBinding:
    case EVrmlKind::NormalBinding:
        if (!once(kFieldValue) ||
            !ReadKeyword({kValueDefault, kValueOverall, kValuePerPart, kValuePerPartIndexed, kValuePerFace,
                          kValuePerFaceIndexed, kValuePerVertex, kValuePerVertexIndexed},
                         v))
            return Fail(kVrmlParseError);
        // Needs the eight binding keywords numbered in the sequence of EVrmlBinding, with
        // kValueDefault mapping to 0.
        static_cast<SVrmlBinding*>(n)->value = EVrmlBinding(v - kValueDefault);
        return true;
    case EVrmlKind::Normal:
        return (once(kFieldVector) && ReadNumbers(static_cast<SVrmlNormal*>(n)->vector, 3, true)) ||
               Fail(kVrmlParseError);
    case EVrmlKind::TextureCoordinate2:
        // The only number list here that refuses a comma before the closing bracket.
        return (once(kFieldPoint) && ReadNumbers(static_cast<SVrmlTextureCoordinate2*>(n)->point, 2, false)) ||
               Fail(kVrmlParseError);
    case EVrmlKind::Transform:
        return TransformField_(*static_cast<SVrmlTransform*>(n), field);
    case EVrmlKind::IndexedFaceSet: {
        auto* f = static_cast<SVrmlIndexedFaceSet*>(n);
        // The four index lists share one reader; a field outside them leaves the target null and
        // fails.
        std::vector<int32_t>* target = field == kFieldCoordIndex         ? &f->coordIndex
                                       : field == kFieldMaterialIndex     ? &f->materialIndex
                                       : field == kFieldNormalIndex       ? &f->normalIndex
                                       : field == kFieldTextureCoordIndex ? &f->textureCoordIndex
                                                                          : nullptr;
        return (target && ReadIntegers(*target)) || Fail(kVrmlParseError);
    }
    case EVrmlKind::Material:
        return MaterialField_(*static_cast<SVrmlMaterial*>(n), field);
    case EVrmlKind::Cube: {
        auto* c = static_cast<SVrmlCube*>(n);
        double* target = field == kFieldWidth ? &c->width : field == kFieldHeight ? &c->height
                         : field == kFieldDepth ? &c->depth : nullptr;
        return (target && ReadNumber(*target)) || Fail(kVrmlParseError);
    }
    case EVrmlKind::Cylinder:
    case EVrmlKind::Cone: {
        auto* c = static_cast<SVrmlCylinder*>(n);
        // A Cone spells its radius differently but stores it in the same member, so "radius" in a
        // Cone is an error and so is "bottomRadius" in a Cylinder.
        const int radius = n->kind == EVrmlKind::Cone ? kFieldBottomRadius : kFieldRadius;
        if (field == kFieldParts) {
            if (!ReadKeyword({kValueSides, kValueTop, kValueBottom, kValueAll}, v))
                return Fail(kVrmlParseError);
            // Another mapping by offset: the parts keywords must be numbered like EVrmlParts,
            // starting at kValueSides.
            c->parts = EVrmlParts(v - kValueSides);
            return true;
        }
        double* target = field == radius ? &c->radius : field == kFieldHeight ? &c->height : nullptr;
        return (target && ReadNumber(*target)) || Fail(kVrmlParseError);
    }
    case EVrmlKind::DirectionalLight:
    case EVrmlKind::PointLight:
    case EVrmlKind::SpotLight:
        return LightField_(*static_cast<SVrmlLight*>(n), field, n->kind);
    case EVrmlKind::ShapeHints:
        return ShapeHintsField_(*static_cast<SVrmlShapeHints*>(n), field);
    case EVrmlKind::Texture2:
        return Texture2Field_(*static_cast<SVrmlTexture2*>(n), field);
    case EVrmlKind::Texture2Transform:
        return Texture2TransformField_(*static_cast<SVrmlTexture2Transform*>(n), field);
    case EVrmlKind::Info: {
        if (field != kFieldString)
            return Fail(kVrmlParseError);
        auto* info = static_cast<SVrmlInfo*>(n);
        // The eleventh and later strings replace the tenth.
        const int slot = info->count < SVrmlInfo::kMaxStrings ? info->count++ : SVrmlInfo::kMaxStrings - 1;
        return ReadText(EVrmlToken::STRING, info->string[slot]) || Fail(kVrmlParseError);
    }
    default: return Fail(kVrmlParseError); // Group, Portal, Cell, TransformSeparator: children only
    }
}

// Takes an integer token where a number is wanted, so "radius 2" reads as 2.0. On any other token
// the value is left alone.
bool CVrmlParser::ReadNumber(double& value)
{
    const SVrmlToken t = Next();
    if (t.type == EVrmlToken::FLOAT)
        value = scanner_.Float();
    else if (t.type == EVrmlToken::INTEGER)
        value = scanner_.Integer();
    else
        return false;
    return true;
}

// Stricter than ReadNumber: a float token is refused.
bool CVrmlParser::ReadInteger(int32_t& value)
{
    if (Next().type != EVrmlToken::INTEGER)
        return false;
    value = scanner_.Integer();
    return true;
}

// Reads everything into a local array first, so a vector that breaks off keeps the values the node
// had before. The array limits n to 16, which the matrix uses in full.
bool CVrmlParser::ReadVector(double* values, int n)
{
    double read[16];
    for (int i = 0; i < n; ++i)
        if (!ReadNumber(read[i]))
            return false;
    for (int i = 0; i < n; ++i)
        values[i] = read[i];
    return true;
}

// Reads either one bare item or a bracketed, comma-separated list, an item being per numbers. With
// per = 3, "[0 0 0, 1 0 0]" stores six numbers and "0 0 0" three. The field changes only after the
// whole list was read.
bool CVrmlParser::ReadNumbers(std::vector<double>& field, int per, bool trailingComma)
{
    numbers_.clear();
    auto readItem = [&] {
        for (int i = 0; i < per; ++i) {
            double v = 0;
            if (!ReadNumber(v))
                return false;
            numbers_.push_back(v);
        }
        return true;
    };
    SVrmlToken t = Next();
    if (t.type != EVrmlToken::OpenBracket) {
        // Looking for the bracket consumed the first number; it goes back so that readItem can
        // take it.
        Unget(t);
        if (!readItem())
            return false;
    } else if ((t = Next()).type != EVrmlToken::CloseBracket) {
        Unget(t);
        for (;;) {
            if (!readItem())
                return false;
            t = Next();
            if (t.type == EVrmlToken::CloseBracket)
                break;
            if (t.type != EVrmlToken::Comma)
                return false;
            // After a comma the next token decides: a closing bracket is a trailing comma,
            // anything else must begin another item.
            t = Next();
            if (t.type == EVrmlToken::CloseBracket) {
                if (!trailingComma)
                    return false;
                break;
            }
            Unget(t);
        }
    }
    // An empty list is accepted and leaves the field with what it held before.
    if (!numbers_.empty())
        field.assign(numbers_.begin(), numbers_.end());
    numbers_.clear();
    return true;
}

// The same two forms as ReadNumbers, for single indices: "[0, 1, 2, -1]" gives four entries and a
// bare "5" gives one. Commas between entries are required, and negative entries are stored like
// the rest.
bool CVrmlParser::ReadIntegers(std::vector<int32_t>& field)
{
    integers_.clear();
    SVrmlToken t = Next();
    if (t.type == EVrmlToken::INTEGER) {
        integers_.push_back(scanner_.Integer());
    } else if (t.type != EVrmlToken::OpenBracket) {
        return false;
    } else if ((t = Next()).type != EVrmlToken::CloseBracket) {
        for (;;) {
            if (t.type != EVrmlToken::INTEGER)
                return false;
            integers_.push_back(scanner_.Integer());
            t = Next();
            if (t.type == EVrmlToken::CloseBracket)
                break;
            if (t.type != EVrmlToken::Comma)
                return false;
            t = Next(); // no trailing comma: another index must follow
        }
    }
    // As with the number lists, "[]" succeeds without changing the field.
    if (!integers_.empty())
        field.assign(integers_.begin(), integers_.end());
    integers_.clear();
    return true;
}

// Succeeds only for a keyword from the allowed list and writes value only then. A keyword that
// belongs to another field is refused here, since the scanner reports them all as the same token
// type.
bool CVrmlParser::ReadKeyword(std::initializer_list<int> allowed, int& value)
{
    const SVrmlToken t = Next();
    if (t.type != EVrmlToken::Value)
        return false;
    for (int a : allowed)
        if (a == t.index) {
            value = a;
            return true;
        }
    return false;
}

// The type separates quoted strings from bare names, so a name where a string is wanted fails and
// leaves text as it was.
bool CVrmlParser::ReadText(EVrmlToken type, std::string& text)
{
    if (Next().type != type)
        return false;
    text = scanner_.Text();
    return true;
}

// Reads width, height and component count, then one integer per pixel whatever the component
// count: "2 2 3" must be followed by four integers. "0 0 0" is valid and has no pixels.
bool CVrmlParser::ReadImage(SVrmlTexture2& node)
{
    int32_t width = 0, height = 0, components = 0;
    if (!ReadInteger(width) || !ReadInteger(height) || !ReadInteger(components))
        return Fail(kVrmlParseError);
    integers_.clear();
    SVrmlToken t;
    while ((t = Next()).type == EVrmlToken::INTEGER)
        integers_.push_back(scanner_.Integer());
    // The list has no closing mark, so it ends at the first token that is not an integer; that
    // token goes back for Parse to handle.
    Unget(t);
    // Multiplied in 64 bits, since two large 32-bit sizes would overflow an int32_t.
    if (int64_t(width) * int64_t(height) != int64_t(integers_.size())) {
        // Swapping with an empty vector gives the memory back, where clear would keep the capacity
        // of what may be a long list.
        std::vector<int32_t>().swap(integers_);
        return Fail(kVrmlImageMismatch);
    }
    // Size and pixels are stored together after the check, so a rejected image leaves the node's
    // earlier values in place.
    node.width = width, node.height = height, node.components = components;
    node.pixels.assign(integers_.begin(), integers_.end());
    integers_.clear();
    return true;
}
