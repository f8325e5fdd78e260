// Times the records of 100,000 triangles: the geometry record as this program writes it, and a
// received geometry record (positions, normals, texture coordinates, two materials) read into its
// groups. Prints milliseconds and megabytes a second, median of five runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quarn/files/BridgeRecords.h"

namespace {

constexpr int32_t kTriangles = 100000;
// The vertex count of a closed, sphere-like triangle mesh: 50,002 here. The highest index formed
// below is 49,999 + 2 = 50,001, so each one lies within the tables.
constexpr int32_t kPoints = kTriangles / 2 + 2;

// Lowest byte first, whatever the machine's own order: 100 becomes 64 00 00 00 in hexadecimal. The
// unsigned cast makes the shift bring in zeros for negative values.
void PutInt(std::vector<uint8_t>& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// The bit pattern, low word first, so that all eight bytes run from lowest to highest: 1.0 ends in
// F0 3F.
void PutDouble(std::vector<uint8_t>& b, double d)
{
    uint64_t w;
    std::memcpy(&w, &d, 8);
    PutInt(b, int32_t(uint32_t(w)));
    PutInt(b, int32_t(uint32_t(w >> 32)));
}
// The length comes first and no terminating zero follows: "Skin" takes 4 + 4 bytes.
void PutText(std::vector<uint8_t>& b, const char* t)
{
    PutInt(b, int32_t(std::strlen(t)));
    b.insert(b.end(), t, t + std::strlen(t));
}

// The fields must stand in the order the reader takes them: header, two tables of triples, texture
// coordinates, the two counts, material names, triangles. A triangle is ten integers, 40 bytes,
// and the whole record comes to 7,200,172 bytes.
std::vector<uint8_t> ReceivedRecord()
{
    std::vector<uint8_t> b;
    PutInt(b, CBridgeData::CGeometryChunk::kKind);
    PutInt(b, 100);
    for (int table = 0; table < 2; ++table) {
        PutInt(b, kPoints);
        for (int32_t i = 0; i < kPoints; ++i)
            for (int k = 0; k < 3; ++k)
                PutDouble(b, i * 0.001 + k);
    }
    PutInt(b, kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
        PutDouble(b, i * 0.0001);
        PutDouble(b, 1 - i * 0.0001);
    }
    PutInt(b, kTriangles);
    PutInt(b, 2);
    PutText(b, "Skin");
    PutText(b, "Hair");
    for (int32_t t = 0; t < kTriangles; ++t) {
        // The first half uses material 0 and the second half material 1, which is what makes the
        // two groups main expects.
        PutInt(b, t < kTriangles / 2 ? 0 : 1);
        for (int k = 0; k < 3; ++k) {
            // Triangles come in pairs with the same corners: t = 4 and t = 5 both give 2, 3, 4.
            // The index is repeated for each of the three tables.
            const int32_t v = (t / 2 + k) % kPoints;
            PutInt(b, v);
            PutInt(b, v);
            PutInt(b, v);
        }
    }
    return b;
}

template <class F>
double MedianMilliseconds(F&& run)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // The middle of five sorted times; the index has to change with the number of runs.
    return times[2];
}

} // namespace

int main()
{
    std::vector<C3dVector> points;
    std::vector<std::array<double, 2>> uvs;
    for (int32_t i = 0; i < kPoints; ++i) {
        points.emplace_back(i * 0.001, 1.0, i * 0.002);
        uvs.push_back({i * 0.0001, 1 - i * 0.0001});
    }
    CBridgeData::CTriangleGroup triangles;
    for (int32_t t = 0; t < kTriangles; ++t)
        for (int k = 0; k < 3; ++k)
            triangles.push_back({(t / 2 + k) % kPoints, 0, (t / 2 + k) % kPoints});
    CBridgeData::CGeometryChunk sent(points, uvs, triangles);
    // Sized by the chunk itself and allocated outside the timed call, so that only the writing is
    // measured. Each run starts a new cursor at the front of the same buffer.
    std::vector<uint8_t> map(size_t(sent.size), 0);
    const double write = MedianMilliseconds([&] {
        CBridgeCursor cursor(map.data(), uint32_t(map.size()));
        (void)sent.Write(cursor);
    });

    const std::vector<uint8_t> received = ReceivedRecord();
    size_t groups = 0;
    const double read = MedianMilliseconds([&] {
        CBridgeCursor cursor(const_cast<uint8_t*>(received.data()), uint32_t(received.size()));
        CBridgeData::CGeometryChunk geometry;
        (void)geometry.Read(cursor);
        // An invalid index adds 100, so two groups with a bad index count as 102 and the program
        // returns 1.
        groups = geometry.groups.size() + (geometry.IndexesValid() ? 0 : 100);
    });
    // Bytes per millisecond divided by 1000 are megabytes (of a million bytes) a second: 7,200,172
    // bytes in 10 ms are 720 MB/s.
    std::printf("bridge geometry, %d triangles: write %.2f ms (%.0f MB/s, %zu bytes); read %.2f ms (%.0f MB/s, "
                "%zu bytes, %zu groups)\n",
                kTriangles, write, map.size() / write / 1000.0, map.size(), read, received.size() / read / 1000.0,
                received.size(), groups);
    return groups == 2 ? 0 : 1;
}
