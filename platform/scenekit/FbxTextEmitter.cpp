/*
 * Builds indented text nodes in a memory buffer and hands them to a C FILE in large chunks.
 * Callers spell each value with Text, Number or Integer first; Line, Begin and Property then join
 * the finished strings. Begin and End must pair up, because they share the depth that sets the
 * tabs. The buffer is written out from End, from long arrays and content, and from Good or the
 * destructor, so a file error shows up only once one of these has run.
 */
#include "platform/scenekit/FbxTextEmitter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace scenekit {

namespace {

// A threshold, not a limit: it is tested after appending, and only by End, WriteArray and Content,
// so a long run of Line or Property calls grows the buffer past it.
constexpr size_t kEmitterBufferSize = 1 << 20;
constexpr size_t kEmitterValuesPerLine = 64;

} // namespace

std::string EncodeBase64(const unsigned char* data, size_t size)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left: the missing ones count as zero bits and their digits become '='.
    // The single byte 0x4d gives v = 0x4d0000, digits 19 and 16, so "TQ==".
    if (i < size) {
        const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0u);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string FbxTextEmitter::Text(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += "&quot;";
        else if (c == '\n' || c == '\r' || c == 0)
            out += ' ';
        else
            out += c;
    }
    out += '"';
    return out;
}

std::string FbxTextEmitter::Number(double value)
{
    if (!std::isfinite(value))
        value = 0; // the format has no spelling for these
    // The shortest text that reads back to the same double has at most 24 characters, so 32 hold
    // it.
    char text[32];
    const auto made = std::to_chars(text, text + sizeof text, value);
    return std::string(text, made.ptr);
}

std::string FbxTextEmitter::Integer(int64_t value)
{
    return std::to_string(value);
}

void FbxTextEmitter::Indent()
{
    buffer_.append(size_t(depth_), '\t');
}

void FbxTextEmitter::Comment(std::string_view text)
{
    buffer_ += "; ";
    buffer_ += text;
    buffer_ += '\n';
}

void FbxTextEmitter::Blank()
{
    buffer_ += '\n';
}

void FbxTextEmitter::Head(std::string_view name, const std::vector<std::string>& values)
{
    Indent();
    buffer_ += name;
    buffer_ += ": ";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            buffer_ += ", ";
        buffer_ += values[i];
    }
}

void FbxTextEmitter::Line(std::string_view name, const std::vector<std::string>& values)
{
    Head(name, values);
    buffer_ += '\n';
}

void FbxTextEmitter::Begin(std::string_view name, const std::vector<std::string>& values)
{
    Head(name, values);
    buffer_ += " {\n";
    ++depth_;
}

void FbxTextEmitter::End()
{
    // An End too many leaves the depth at zero; a negative one would become a huge tab count in
    // Indent.
    if (depth_ > 0)
        --depth_;
    Indent();
    buffer_ += "}\n";
    if (buffer_.size() > kEmitterBufferSize)
        Flush();
}

void FbxTextEmitter::Property(std::string_view name, std::string_view type, std::string_view label,
                              std::string_view flags, const std::vector<std::string>& values)
{
    Indent();
    buffer_ += "P: ";
    buffer_ += Text(name);
    buffer_ += ", ";
    buffer_ += Text(type);
    buffer_ += ", ";
    buffer_ += Text(label);
    buffer_ += ", ";
    buffer_ += Text(flags);
    for (const std::string& v : values) {
        buffer_ += ',';
        buffer_ += v;
    }
    buffer_ += '\n';
}

template <class T>
void FbxTextEmitter::WriteArray(std::string_view name, const std::vector<T>& values)
{
    // An empty vector still gives a full node, with "*0" and an "a:" without values.
    Begin(std::string(name), {"*" + std::to_string(values.size())});
    Indent();
    buffer_ += "a: ";
    char text[32];
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) {
            buffer_ += ',';
            // The break follows the comma, so the 65th value (i = 64) starts a new line.
            if (i % kEmitterValuesPerLine == 0)
                buffer_ += '\n';
        }
        T value = values[i];
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(value))
                value = 0;
        const auto made = std::to_chars(text, text + sizeof text, value);
        buffer_.append(text, made.ptr);
        if (buffer_.size() > kEmitterBufferSize)
            Flush();
    }
    buffer_ += '\n';
    End();
}

void FbxTextEmitter::Array(std::string_view name, const std::vector<double>& values)
{
    WriteArray(name, values);
}

void FbxTextEmitter::Array(std::string_view name, const std::vector<int64_t>& values)
{
    WriteArray(name, values);
}

void FbxTextEmitter::Content(const std::vector<unsigned char>& data)
{
    // Pieces of whole four-character groups, one a line, so each piece decodes by itself.
    constexpr size_t kPiece = 57; // bytes, 76 characters
    Indent();
    buffer_ += "Content: ";
    if (data.empty())
        buffer_ += "\"\"";
    // 130 bytes go out as pieces of 57, 57 and 16; only the last can end in '='.
    for (size_t at = 0; at < data.size(); at += kPiece) {
        if (at) {
            buffer_ += ",\n";
            Indent();
        }
        buffer_ += '"';
        buffer_ += EncodeBase64(data.data() + at, std::min(kPiece, data.size() - at));
        buffer_ += '"';
        if (buffer_.size() > kEmitterBufferSize)
            Flush();
    }
    buffer_ += '\n';
}

bool FbxTextEmitter::Flush()
{
    // A failure is kept for good: later text is dropped unwritten, yet the buffer is still cleared
    // so that it cannot keep growing.
    if (!buffer_.empty() && !failed_)
        failed_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size();
    buffer_.clear();
    return !failed_;
}

} // namespace scenekit
