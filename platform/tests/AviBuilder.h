/*
 * Assembles a RIFF file in a string from the inside out: each helper returns finished bytes, and a
 * chunk gets its size only once its data is complete, so inner lists have to be built before the
 * outer ones. BuildAvi makes the stream lists, then the frame chunks, and wraps both in the RIFF
 * header. The main header is all zeros and no index is written, so a reader has to rely on the
 * stream headers and the movi list.
 */
#pragma once
// Small AVI files built in tests: one optional audio stream, then one video stream whose
// frames are given as raw bytes.

#include <cstdint>
#include <string>
#include <vector>

struct SAviSpec {
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> palette; // written as the format's colour table
    uint32_t scale = 1;
    uint32_t rate = 10;
    uint32_t start = 0;
    int32_t length = -1; // -1: the number of frames
    bool audioFirst = false;
    bool grouped = false; // frames inside a LIST 'rec '
    std::vector<std::string> frames;
};

namespace avibuild {

inline void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}
inline void Put16(std::string& out, uint16_t v)
{
    out.push_back(char(v));
    out.push_back(char(v >> 8));
}
inline std::string Chunk(const std::string& id, const std::string& data)
{
    std::string out = id;
    Put32(out, uint32_t(data.size()));
    out += data;
    // Odd data is followed by a zero byte that the size field does not count: 3 bytes of data give
    // size 3 and a chunk of 12 bytes.
    if (data.size() & 1)
        out.push_back(0);
    return out;
}
inline std::string List(const std::string& type, const std::string& body) { return Chunk("LIST", type + body); }

inline std::string StreamHeader(const std::string& type, const SAviSpec& s, uint32_t length)
{
    std::string h = type + "DIB ";
    Put32(h, 0);
    Put16(h, 0);
    Put16(h, 0);
    Put32(h, 0);
    Put32(h, s.scale);
    Put32(h, s.rate);
    Put32(h, s.start);
    Put32(h, length);
    for (int i = 0; i < 3; ++i)
        Put32(h, 0);
    for (int i = 0; i < 4; ++i)
        Put16(h, 0);
    return Chunk("strh", h);
}

inline std::string BitmapHeader(const SAviSpec& s)
{
    std::string f;
    Put32(f, 40);
    Put32(f, uint32_t(s.width));
    Put32(f, uint32_t(s.height));
    Put16(f, 1);
    Put16(f, s.bits);
    Put32(f, s.compression);
    for (int i = 0; i < 3; ++i)
        Put32(f, 0);
    Put32(f, uint32_t(s.palette.size()));
    Put32(f, 0);
    for (uint32_t c : s.palette)
        Put32(f, c);
    return f;
}

} // namespace avibuild

inline std::string BuildAvi(const SAviSpec& s)
{
    using namespace avibuild;
    // A length of 0 or more is written as given, so the header can claim more or fewer frames than
    // the file holds.
    const uint32_t length = s.length < 0 ? uint32_t(s.frames.size()) : uint32_t(s.length);
    std::string streams;
    if (s.audioFirst)
        streams += List("strl", StreamHeader("auds", s, 100) + Chunk("strf", std::string(16, '\0')));
    streams += List("strl", StreamHeader("vids", s, length) + Chunk("strf", BitmapHeader(s)));
    std::string avih(56, '\0');
    // Streams are numbered in the order of their lists, so an audio list in front makes the video
    // stream number 1.
    const std::string id = s.audioFirst ? "01dc" : "00dc";
    std::string frames;
    for (const std::string& f : s.frames)
        frames += Chunk(id, f);
    if (s.audioFirst)
        frames = Chunk("00wb", "ab") + frames;
    if (s.grouped)
        frames = List("rec ", frames);
    const std::string body = "AVI " + List("hdrl", Chunk("avih", avih) + streams) + List("movi", frames);
    return Chunk("RIFF", body);
}
