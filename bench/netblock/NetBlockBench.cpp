// Throughput of CNetSocket blocks on loopback: 256 step results of 256x256 pixels (56 + 4 bytes
// a pixel, the pixels a smooth image with noise in the low bits), sent raw and compressed, beside
// plain blocking TCP sends and receives of the same bytes. Best of three runs each.

#include "platform/NetSockets.h"
#include "quarn/netrender/NetSocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBenchBlocks = 256;
// That is 262,200 bytes a block: a 56-byte head and 262,144 bytes of pixels.
constexpr uint32_t kBenchBlockBytes = 56 + 4 * 256 * 256;

std::vector<uint8_t> BenchPixels()
{
    std::vector<uint8_t> block(kBenchBlockBytes);
    // The fixed seed gives the same block on every run, so the compressor's work is comparable
    // between runs. The first 56 bytes stay zero.
    uint32_t noise = 12345;
    for (uint32_t i = 56; i + 4 <= kBenchBlockBytes; i += 4) {
        // At i = 1084, for example, pixel is 257, so x = 1 and y = 1.
        const uint32_t pixel = (i - 56) / 4, x = pixel % 256, y = pixel / 256;
        noise = noise * 1664525u + 1013904223u;
        block[i] = 0xFF;
        block[i + 1] = uint8_t(x);
        block[i + 2] = uint8_t(y);
        // Two high bits of the generator add 0 to 3 to the gradient. The cast keeps the low 8
        // bits, so 255 + 3 is stored as 2.
        block[i + 3] = uint8_t((x + y) / 2 + ((noise >> 28) & 3));
    }
    return block;
}

// A connected pair of our sockets.
void BenchConnect(CNetSocket& a, CNetSocket& b, uint16_t port)
{
    CNetSocket listener;
    listener.Init(port, 0, false, htonl(INADDR_LOOPBACK));
    // Accept fills b on its own thread while this one connects, and is asked again until it
    // succeeds. The join below must come before b is used.
    std::thread acceptor([&] {
        while (!listener.Accept(b)) {
        }
    });
    if (!a.Connect(htonl(INADDR_LOOPBACK), port))
        std::fprintf(stderr, "connect failed\n");
    acceptor.join();
    listener.Close();
}

double BenchSeconds(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double BenchBlocks(CNetSocket& a, CNetSocket& b, const std::vector<uint8_t>& block)
{
    // Allocated once, outside the timed part.
    std::vector<uint8_t> got(block.size());
    return BenchSeconds([&] {
        // Writing and reading overlap, so the 67 MB need not fit in the socket buffers, and the
        // time runs until both ends are done.
        std::thread writer([&] {
            for (uint32_t i = 0; i < kBenchBlocks; ++i)
                a.WriteBlock(block.data(), uint32_t(block.size()));
        });
        for (uint32_t i = 0; i < kBenchBlocks; ++i)
            b.ReadBlock(got.data(), uint32_t(got.size()));
        writer.join();
    });
}

// Plain TCP: the same bytes with blocking sends and receives.
double BenchPlain(int a, int b, const std::vector<uint8_t>& block)
{
    // Blocking mode stays on after this function returns, which is why main measures the block
    // runs first.
    for (const int fd : {a, b})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
    std::vector<uint8_t> got(block.size());
    return BenchSeconds([&] {
        std::thread writer([&] {
            // A send may take only part of the block, so done advances by what was taken. A
            // negative result counts as 0 instead of wrapping in size_t.
            for (uint32_t i = 0; i < kBenchBlocks; ++i)
                for (size_t done = 0; done < block.size();)
                    done += size_t(std::max<long>(0, platform::SendSome(a, block.data() + done, block.size() - done)));
        });
        for (uint32_t i = 0; i < kBenchBlocks; ++i)
            for (size_t done = 0; done < got.size();)
                done += size_t(std::max<long>(0, platform::ReceiveSome(b, got.data() + done, got.size() - done)));
        writer.join();
    });
}

} // namespace

int main()
{
    SNetConfig config;
    config.compressionLibrary = QUARN_PLXCPR_PATH;
    SetNetConfig(config);
    NetSocketStartup();
    const std::vector<uint8_t> block = BenchPixels();
    const double megabytes = double(kBenchBlocks) * kBenchBlockBytes / 1e6;
    // Between 40000 and 59999 by process id: 123456 gives 43456.
    const uint16_t port = uint16_t(40000 + getpid() % 20000);

    CNetSocket a, b;
    BenchConnect(a, b, port);
    const double compressed = BenchBlocks(a, b, block);
    // The flags are not restored, so the compressed run has to come first.
    a.m_unFlags = b.m_unFlags = 0; // as with a peer that has no compressor
    const double raw = BenchBlocks(a, b, block);
    const double plain = BenchPlain(a.Handle(), b.Handle(), block);
    a.Close();
    b.Close();
    NetSocketCleanup();

    std::printf("netblock: %u blocks of %u bytes (%.1f MB) on loopback, best of 3\n", kBenchBlocks,
                kBenchBlockBytes, megabytes);
    std::printf("  plain TCP            %7.3f s  %8.1f MB/s\n", plain, megabytes / plain);
    // The bytes are equal, so plain / raw is the ratio of speeds: 0.50 means half as fast as plain
    // TCP.
    std::printf("  raw blocks           %7.3f s  %8.1f MB/s  %.2f of plain\n", raw, megabytes / raw, plain / raw);
    std::printf("  compressed blocks    %7.3f s  %8.1f MB/s  %.2f of plain\n", compressed, megabytes / compressed,
                plain / compressed);
    return 0;
}
