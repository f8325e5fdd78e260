// The scanner's token stream: longest match with pattern order for ties, the name mode after
// DEF and USE, numbers in their forms, quoted texts, skipped nodes and the end of the input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/vrmlloader/tests/VrmlFixtures.h"

namespace {

using Tokens = std::vector<std::string>;

struct ScannerCase {
    const char* text;
    Tokens tokens;
};

void ScannerExpect(const std::vector<ScannerCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(VrmlTokens(c.text), c.tokens) << c.text;
}

TEST(VrmlScanner, TokensFollowTheLongestMatchAndPatternOrder)
{
    ScannerExpect({
        {"Separator {", {"node Separator", "end"}},
        {"Separator{", {"node Separator", "end"}},
        {"Separator\n\n{", {"node Separator", "end"}},
        {"Separator \r\n\t {}", {"node Separator", "}", "end"}},
        // A comment between keyword and brace: no node start, and the S ends the input.
        {"Separator # a comment\n{", {"end"}},
        {"pointx", {"field point", "end"}},
        {"Separatorx { a { b } }  Cube {", {"skipped", "node Cube", "end"}},
        {"MyNode { x { y } \"w\" } Cube {", {"skipped", "node Cube", "end"}},
        // A closing brace in a quoted text of a skipped body ends the skip there.
        {"MyNode { \"}\" } Cube {", {"skipped", "end"}},
        {"fields [ SFFloat a, MFVec3f b ] Cube {", {"fields", "node Cube", "end"}},
        {"Cube { } + Sphere { }", {"node Cube", "}", "end"}},
        {"Material { foo 1 }", {"node Material", "end"}},
        {"DEFAULT OVERALL ON OFF", {"value DEFAULT", "value OVERALL", "value ON", "value OFF", "end"}},
        {"[ 1, 2 ] # trailing\r\n", {"[", "int 1", ",", "int 2", "]", "end"}},
        {"\"a\\\"b\\c\"", {"string a\"b\\c", "end"}},
        {"\"line one\nline two\" 5", {"string line one\nline two", "int 5", "end"}},
        {"\"never closed", {"end"}},
        {"Cube { parts SIDES|TOP }", {"node Cube", "field parts", "value SIDES", "end"}},
    });
}

TEST(VrmlScanner, NumbersTakeTheirForms)
{
    ScannerExpect({
        {"0x1F", {"int 31", "end"}},        {"0X1F", {"int 0", "end"}},         {"017", {"int 15", "end"}},
        {"018", {"float 18", "end"}},       {"00", {"float 0", "end"}},         {"007", {"float 7", "end"}},
        {"-0", {"float -0", "end"}},        {"-", {"float 0", "end"}},          {".", {"float 0", "end"}},
        {"0", {"int 0", "end"}},            {"-12", {"int -12", "end"}},        {"1.5e2", {"float 150", "end"}},
        {"-.25E-1", {"float -0.025", "end"}}, {"5.", {"float 5", "end"}},       {"2e", {"int 2", "end"}},
        {"0xFFFFFFFF", {"int -1", "end"}},  {"99999999999", {"int 1215752191", "end"}},
    });
}

TEST(VrmlScanner, TheWordAfterDefAndUseIsAName)
{
    ScannerExpect({
        {"DEF wheel-1.front Cube {", {"DEF", "name wheel-1.front", "node Cube", "end"}},
        {"DEF -5 USE .5", {"DEF", "name -5", "USE", "name .5", "end"}},
        {"DEF 5", {"DEF", "int 5", "end"}},
        // Name mode lasts until a name is read.
        {"DEF 1abc Cube {", {"DEF", "int 1", "name abc", "node Cube", "end"}},
        // Keywords are names in name mode, and names may hold brackets and commas.
        {"USE point [1,2] point", {"USE", "name point", "[", "int 1", ",", "int 2", "]", "field point", "end"}},
        {"USE a+b", {"USE", "name a", "end"}},
        {"Boundary { cellA room1 cellB TRUE }",
         {"node Boundary", "field cellA", "name room1", "field cellB", "name TRUE", "}", "end"}},
    });
}

// A token longer than the reading buffer grows the buffer; it does not split the token.
TEST(VrmlScanner, LongCommentsAndBlankRunsDoNotSplitTokens)
{
    EXPECT_EQ(VrmlTokens("#" + std::string(40000, 'x') + "\nCube {"), (Tokens{"node Cube", "end"}));
    EXPECT_EQ(VrmlTokens("Cube" + std::string(40000, '\n') + "{"), (Tokens{"node Cube", "end"}));
    EXPECT_EQ(VrmlTokens("\"" + std::string(50000, 'q') + "\"").front().size(), 7u + 50000u);
    EXPECT_EQ(VrmlTokens("DEF " + std::string(30000, 'n') + " Cube {").size(), 4u);
}

struct ScannerProgressLog {
    std::vector<int64_t> positions;
    int stopAt = -1;
};

bool ScannerProgressRecord(void* context, int64_t position)
{
    auto* log = static_cast<ScannerProgressLog*>(context);
    log->positions.push_back(position);
    return int(log->positions.size()) - 1 == log->stopAt;
}

TEST(VrmlScanner, LineEndsReportTheirPositionAndACancelEndsTheInput)
{
    const std::string text = "Cube {\r\n}\rMyNode {\n\n}\nSphere {";
    {
        VrmlMemoryFile memory(text);
        ScannerProgressLog log;
        CVrmlScanner scanner(memory.file, ScannerProgressRecord, &log);
        while (scanner.Next().type != EVrmlToken::End) {
        }
        // CR LF once, CR, the two inside the skipped node and the last LF.
        EXPECT_EQ(log.positions, (std::vector<int64_t>{8, 10, 19, 20, 22}));
    }
    VrmlMemoryFile memory(text);
    ScannerProgressLog log;
    log.stopAt = 0;
    CVrmlScanner scanner(memory.file, ScannerProgressRecord, &log);
    EXPECT_EQ(scanner.Next().type, EVrmlToken::NodeStart);
    EXPECT_EQ(scanner.Next().type, EVrmlToken::End);
    EXPECT_EQ(scanner.Next().type, EVrmlToken::End);
}

} // namespace
