#pragma once
// The grammar of the VRML 1.0 subset the importer reads, over the scanner's tokens, building the
// node tree. The parse ends at the first token the grammar does not allow; the tree then keeps
// every node made before it, the half-read one included, for the conversion to use.

#include <cstdint>
#include <vector>

#include "plugins/vrmlloader/VrmlScanner.h"
#include "plugins/vrmlloader/VrmlTree.h"

// Reasons of a failed parse.
extern const char kVrmlParseError[];         // "parse error"
extern const char kVrmlStackOverflow[];      // "parser stack overflow"
extern const char kVrmlOutOfMemory[];        // "Out of Memory!"
extern const char kVrmlImageMismatch[];      // "Pixel data does not match the image description!"

class CVrmlParser {
public:
    // The parse stack's limit in entries: an open node takes two, a DEF name two more.
    static constexpr int32_t kMaxStack = 10000;

    explicit CVrmlParser(CVrmlScanner& scanner) : scanner_(scanner) {}
    ~CVrmlParser() { FreeVrmlTree(root_); }
    CVrmlParser(const CVrmlParser&) = delete;
    CVrmlParser& operator=(const CVrmlParser&) = delete;

    // Reads tokens until the file is accepted (true) or the parse fails (false, with Reason()).
    bool Parse();
    const char* Reason() const { return reason_; }
    // The first top-level node (null for an empty tree) and the number of nodes made, USEs included.
    node_header* Root() const { return root_; }
    int32_t NodeCount() const { return count_; }

private:
    struct SFrame {
        node_header* node;
        node_header* lastChild;
        int32_t stack;       // parse stack entries the node holds
        bool begun = false;  // past the place where field declarations may stand
        bool children = false;
        uint64_t fieldsSeen = 0;
    };

    SVrmlToken Next();
    void Unget(SVrmlToken t) { back_ = t, haveBack_ = true; }
    bool Fail(const char* reason);
    bool StartNode(SVrmlToken t);
    bool OpenNode(EVrmlKind kind, std::string&& name, int32_t stack);
    bool Append(node_header* node);
    bool BodyToken(SFrame& frame, SVrmlToken t);
    bool FieldOf(SFrame& frame, int field);
    // The fields of the node kinds that have several, for FieldOf.
    bool TransformField_(SVrmlTransform& x, int field);
    bool MaterialField_(SVrmlMaterial& m, int field);
    bool LightField_(SVrmlLight& l, int field, EVrmlKind kind);
    bool ShapeHintsField_(SVrmlShapeHints& h, int field);
    bool Texture2Field_(SVrmlTexture2& x, int field);
    bool Texture2TransformField_(SVrmlTexture2Transform& x, int field);

    bool ReadNumber(double& value);
    bool ReadInteger(int32_t& value);
    bool ReadVector(double* values, int n);
    bool ReadNumbers(std::vector<double>& field, int per, bool trailingComma);
    bool ReadIntegers(std::vector<int32_t>& field);
    bool ReadKeyword(std::initializer_list<int> allowed, int& value);
    bool ReadText(EVrmlToken type, std::string& text);
    bool ReadImage(struct SVrmlTexture2& node);

    CVrmlScanner& scanner_;
    node_header* root_ = nullptr;
    node_header* lastTop_ = nullptr;
    std::vector<SFrame> stack_;
    int32_t stackUse_ = 0;
    int32_t count_ = 0;
    const char* reason_ = nullptr;
    SVrmlToken back_;
    bool haveBack_ = false;
    std::vector<double> numbers_;
    std::vector<int32_t> integers_;
};
