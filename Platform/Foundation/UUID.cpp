#include "Platform/Foundation/UUID.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <pthread.h>
#include <sys/random.h>

namespace {

// Bumped in a forked child, so that it never hands out the bytes its parent will.
std::atomic<uint64_t> forkGeneration{0};

void fillRandom(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // No random source: identifiers would collide, which corrupts stores.
            std::abort();
        }
        got += size_t(n);
    }
}

// Kernel random bytes fetched a page at a time: one system call per 256 identifiers instead
// of one each (a store writing or reading thousands of records makes as many).
struct RandomPool {
    std::array<uint8_t, 4096> bytes;
    size_t used = bytes.size();
    uint64_t generation = 0;

    void take(uint8_t* out, size_t size) {
        static const bool registered = [] {
            pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });
            return true;
        }();
        (void)registered;
        const uint64_t now = forkGeneration.load(std::memory_order_relaxed);
        if (used + size > bytes.size() || generation != now) {
            fillRandom(bytes.data(), bytes.size());
            used = 0;
            generation = now;
        }
        std::memcpy(out, bytes.data() + used, size);
        // Handed-out bytes are not kept.
        std::memset(bytes.data() + used, 0, size);
        used += size;
    }
};

} // namespace

UUID::UUID() {
    thread_local RandomPool pool;
    pool.take(bytes_.data(), bytes_.size());
    bytes_[6] = uint8_t((bytes_[6] & 0x0F) | 0x40);
    bytes_[8] = uint8_t((bytes_[8] & 0x3F) | 0x80);
}

namespace {

// Each character's value as a hex digit, or -1: a store reads one id per row.
constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[size_t(c)] = int8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[size_t(c)] = int8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[size_t(c)] = int8_t(c - 'A' + 10);
    return table;
}();

// Where each byte's two digits start in the 8-4-4-4-12 form.
constexpr std::array<uint8_t, 16> kDigitsAt = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

} // namespace

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    int bad = 0;
    for (size_t b = 0; b < 16; ++b) {
        const int hi = kHexValue[static_cast<unsigned char>(text[kDigitsAt[b]])];
        const int lo = kHexValue[static_cast<unsigned char>(text[kDigitsAt[b] + 1])];
        bad |= hi | lo;
        bytes[b] = uint8_t(hi << 4 | lo);
    }
    if (bad < 0) return std::nullopt;
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    return out;
}

size_t std::hash<UUID>::operator()(const UUID& u) const noexcept {
    size_t h = 0;
    for (uint8_t b : u.bytes()) h = h * 131 + b;
    return h;
}
