#pragma once
// The run-length coding of stored images ("arle" blocks). The pixels are coded as four byte
// planes, one after another: alpha, red, green minus red, blue minus red (mod 256). Each
// plane is a run of packets: a header byte h with bit 7 clear is a run (one data byte
// repeated h times), with bit 7 set a literal (h & 0x7F bytes as they stand).
//
// The encoder reads the pixels and never changes them; the decoder never reads past the
// coded bytes it is given nor writes past its pixels.

#include <cstdint>

namespace ArleCodec {

// Packet limits of the encoder.
constexpr uint32_t kMaxRun = 126;
constexpr uint32_t kMaxLiteral = 125;

// Worst-case coded size of n pixels (all four planes): n x 65 / 16 + 16, computed without
// wrapping and saturated at 0xFFFFFFFF.
uint32_t MaxBytes(uint64_t n);

// The most pixels that length coded bytes can decode to: each plane needs at least two bytes
// (a run) for every 127 of its bytes.
uint64_t MaxPixels(uint32_t length);

// Codes one plane: byte k of the first pixel, then of every following pixel (stride 4).
// Returns the bytes written to out.
uint32_t EncodePlane(const uint8_t* first, uint32_t pixels, uint8_t* out);

// Codes the four planes of the pixels into out, which holds MaxBytes(count) bytes;
// returns the bytes written.
uint32_t Encode(const uint32_t* pixels, uint32_t count, uint8_t* out);

// Decodes one plane into byte k of the pixels (first = byte k of pixel 0). Consumes coded
// bytes from in (length available) and advances in and length. 2 (invalid format) when a
// packet would write past the plane or read past the coded bytes.
int32_t DecodePlane(const uint8_t*& in, uint32_t& length, uint8_t* first, uint32_t pixels);

// Decodes the four planes and undoes the colour transform. 2 as above; the pixels decoded
// so far stay.
int32_t Decode(const uint8_t* in, uint32_t length, uint32_t* pixels, uint32_t count);

} // namespace ArleCodec
