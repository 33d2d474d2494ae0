#include "platform/foundation/UUID.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <pthread.h>
#include <sys/random.h>

namespace quill::platform::foundation {
namespace {

// Fills `bytes` from getrandom(2); falls back to std::random_device (which reads the same
// kernel source another way) should the call be unavailable.
void fillRandomBytes(std::uint8_t* bytes, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t n = getrandom(bytes + filled, size - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            std::random_device device;
            for (; filled < size; ++filled)
                bytes[filled] = static_cast<std::uint8_t>(device());
        }
    }
}

// Bumped in the child of a fork, so that no two processes hand out the same buffered bytes.
std::atomic<std::uint64_t> forkGeneration{0};

// Fills `bytes` from a per-thread buffer of kernel randomness, refilled a few UUIDs at a time:
// readers make one UUID per link, and a system call for each cost more than the rest of the link.
void fillRandom(std::array<std::uint8_t, 16>& bytes)
{
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    struct Buffer {
        std::array<std::uint8_t, 16 * 16> bytes;
        std::size_t used = sizeof(bytes);
        std::uint64_t generation = 0;
    };
    thread_local Buffer buffer;
    const std::uint64_t generation = forkGeneration.load(std::memory_order_relaxed);
    if (buffer.used + bytes.size() > buffer.bytes.size() || buffer.generation != generation) {
        fillRandomBytes(buffer.bytes.data(), buffer.bytes.size());
        buffer.used = 0;
        buffer.generation = generation;
    }
    std::copy_n(buffer.bytes.begin() + static_cast<std::ptrdiff_t>(buffer.used), bytes.size(), bytes.begin());
    // Bytes handed out are not kept.
    std::fill_n(buffer.bytes.begin() + static_cast<std::ptrdiff_t>(buffer.used), bytes.size(), std::uint8_t{0});
    buffer.used += bytes.size();
}

} // namespace

std::string uuidString()
{
    std::array<std::uint8_t, 16> bytes;
    fillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += Hex[bytes[i] >> 4];
        text += Hex[bytes[i] & 15];
    }
    return text;
}

} // namespace quill::platform::foundation
