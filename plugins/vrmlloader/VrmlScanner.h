#pragma once
// The tokens of a VRML 1.0 text file, read from a C stream through a growing buffer: the longest
// text that matches a pattern wins, and of equal lengths the earlier pattern (see Next). Besides
// splitting the text, the scanner skips whole nodes of unknown kinds and extension field
// declarations, reads the word after DEF, USE, cellA, cellB, through and canSeeCell as a name,
// and reports the position at line ends. Anything it cannot read ends the input.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/vrmlloader/VrmlTree.h"

// Field keywords in scanner order; kFieldFields ("fields") gives a FIELD_DECLARATIONS token.
enum EVrmlField : uint8_t {
    kFieldPoint, kFieldCoordIndex, kFieldMatrix, kFieldRotation, kFieldScaleFactor, kFieldTranslation,
    kFieldScaleOrientation, kFieldCenter, kFieldAmbientColor, kFieldDiffuseColor, kFieldSpecularColor,
    kFieldEmissiveColor, kFieldShininess, kFieldTransparency, kFieldCellA, kFieldCellB, kFieldThrough,
    kFieldCanSeeCell, kFieldWidth, kFieldHeight, kFieldDepth, kFieldParts, kFieldRadius, kFieldBottomRadius,
    kFieldOn, kFieldIntensity, kFieldColor, kFieldDirection, kFieldLocation, kFieldDropOffRate,
    kFieldCutOffAngle, kFieldMaterialIndex, kFieldNormalIndex, kFieldTextureCoordIndex, kFieldValue,
    kFieldVertexOrdering, kFieldShapeType, kFieldFaceType, kFieldCreaseAngle, kFieldVector, kFieldFilename,
    kFieldWrapS, kFieldWrapT, kFieldImage, kFieldRenderCulling, kFieldName, kFieldDescription, kFieldMap,
    kFieldWhichChild, kFieldRange, kFieldString, kFieldFields,
    kVrmlFieldCount
};

// Value keywords in scanner order.
enum EVrmlValue : uint8_t {
    kValueSides, kValueTop, kValueBottom, kValueAll, kValueFalse, kValueTrue, kValueDefault, kValueOverall,
    kValuePerPart, kValuePerPartIndexed, kValuePerFace, kValuePerFaceIndexed, kValuePerVertex,
    kValuePerVertexIndexed, kValueClockwise, kValueCounterClockwise, kValueUnknownOrdering, kValueSolid,
    kValueUnknownShapeType, kValueConvex, kValueUnknownFaceType, kValueRepeat, kValueClamp, kValueOn,
    kValueOff, kValueAuto, kValueNone, kValuePoint,
    kVrmlValueCount
};

enum class EVrmlToken : uint8_t {
    End,          // end of the file, a cancel, a memory failure or a character that starts no token
    NodeStart,    // a node keyword and its opening brace; index: the EVrmlKind
    Field,        // index: the EVrmlField
    Value,        // index: the EVrmlValue
    Def,
    Use,
    NAME,         // Text()
    INTEGER,      // Integer()
    FLOAT,        // Float()
    STRING,       // Text()
    SKIPPED_NODE,
    FIELD_DECLARATIONS,
    OpenBrace,
    CloseBrace,
    Comma,
    OpenBracket,
    CloseBracket,
};

struct SVrmlToken {
    EVrmlToken type = EVrmlToken::End;
    uint8_t index = 0;
};

const char* VrmlFieldKeyword(int field);
const char* VrmlValueKeyword(int value);
const char* VrmlNodeKeyword(int kind);

class CVrmlScanner {
public:
    // Called at line ends with the bytes read so far; a true answer ends the input.
    using ProgressHook = bool (*)(void* context, int64_t position);

    // Reads from the stream's current position; the stream stays the caller's.
    CVrmlScanner(FILE* file, ProgressHook hook = nullptr, void* context = nullptr);

    SVrmlToken Next();
    const std::string& Text() const { return text_; }
    int32_t Integer() const { return integer_; }
    double Float() const { return float_; }
    // Bytes of the stream consumed so far (from where reading started).
    int64_t Position() const { return base_ + int64_t(pos_); }
    // The input ended because memory ran out.
    bool OutOfMemory() const { return outOfMemory_; }

private:
    // The byte at pos_ + i, or -1 past the end of the file.
    int Peek(size_t i)
    {
        if (pos_ + i < end_)
            return static_cast<unsigned char>(buffer_[pos_ + i]);
        return Fill(i);
    }
    int Fill(size_t i);
    bool Progress();
    SVrmlToken Stop();
    size_t BlanksThenBrace(size_t from);
    SVrmlToken ReadString();
    SVrmlToken SkipUntil(bool node);
    // The steps of Next: a float's length, and the integer and float tokens it reads.
    size_t FloatLength_(int c);
    SVrmlToken IntegerToken_(const char* text, size_t n, unsigned radix);
    SVrmlToken FloatToken_(const char* text, size_t n);

    FILE* file_;
    ProgressHook hook_;
    void* context_;
    std::vector<char> buffer_;
    size_t pos_ = 0, end_ = 0;
    int64_t base_ = 0;          // stream bytes before buffer_[0]
    bool eof_ = false, ended_ = false, outOfMemory_ = false;
    bool nameMode_ = false;
    std::string text_;
    int32_t integer_ = 0;
    double float_ = 0;
};
