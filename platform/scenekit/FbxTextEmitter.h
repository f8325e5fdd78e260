#pragma once
// Writes the nodes of an ASCII FBX file: "Name: value, value {" ... "}" with tabs for depth,
// arrays as "Name: *n {" "a: ..." "}", property lines "P: ...", text values quoted (a quote or
// line break inside a text cannot end it early), numbers in their shortest exact form, and binary
// content as base64. The text goes to a file through a buffer.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace scenekit {

// Base64 (RFC 4648, with padding).
std::string EncodeBase64(const unsigned char* data, size_t size);

class FbxTextEmitter {
public:
    explicit FbxTextEmitter(std::FILE* file) : file_(file) {}
    ~FbxTextEmitter() { Flush(); }
    FbxTextEmitter(const FbxTextEmitter&) = delete;
    FbxTextEmitter& operator=(const FbxTextEmitter&) = delete;

    // Values of a node line, already in their written form.
    static std::string Text(std::string_view text);
    static std::string Number(double value);
    static std::string Integer(int64_t value);

    void Comment(std::string_view text);
    void Blank();
    // "Name: values" on one line.
    void Line(std::string_view name, const std::vector<std::string>& values);
    // "Name: values {" and the matching "}".
    void Begin(std::string_view name, const std::vector<std::string>& values = {});
    void End();
    // "P: name, type, label, flags, values" in a Properties70 block.
    void Property(std::string_view name, std::string_view type, std::string_view label, std::string_view flags,
                  const std::vector<std::string>& values);
    void Array(std::string_view name, const std::vector<double>& values);
    void Array(std::string_view name, const std::vector<int64_t>& values);
    // "Content: " followed by the data as base64, in quoted pieces of whole groups.
    void Content(const std::vector<unsigned char>& data);

    // False once a write to the file failed.
    bool Good() { return Flush(); }

private:
    void Indent();
    void Head(std::string_view name, const std::vector<std::string>& values);
    template <class T>
    void WriteArray(std::string_view name, const std::vector<T>& values);
    bool Flush();

    std::FILE* file_;
    std::string buffer_;
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace scenekit
