/*
 * Turns a record's fields into one run of bytes and back. encodeFieldMap reserves the size that
 * fieldsSizeWithoutAssets estimates, then appends the field count and the fields through the put
 * helpers, which grow one shared vector. Decoding moves a Reader over the bytes: decodeEach
 * rebuilds one field at a time and hands it to the callback from decodeFieldMap, which appends it
 * to the map. The writing and reading sides share no table of tags or layouts, so a change to
 * either has to be made in both.
 */
#include "Platform/CloudKit/Internal/FieldCoding.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <variant>

namespace cloudkit {
namespace {

void putRaw(std::vector<uint8_t>& out, const void* p, size_t n) {
    size_t at = out.size();
    out.resize(at + n);
    if (n) std::memcpy(out.data() + at, p, n);
}
// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    putRaw(out, b, 4);
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    putRaw(out, b, 8);
}
void putBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    put32(out, static_cast<uint32_t>(n));
    putRaw(out, p, n);
}

// A cursor whose failure sticks: a read past the end clears `ok`, which nothing sets again, and
// yields zero or an empty string. Callers can chain several reads and test `ok` once afterwards.
struct Reader {
    const uint8_t* in;
    size_t size;
    size_t at = 0;
    bool ok = true;
    uint64_t get(int n) {
        if (at + n > size) return ok = false, 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(in[at + i]) << (8 * i);
        at += n;
        return v;
    }
    std::string bytes() {
        uint32_t n = static_cast<uint32_t>(get(4));
        // The length is compared with what is left before the string is built, so a damaged length
        // cannot cause a huge allocation.
        if (!ok || at + n > size) return ok = false, std::string();
        std::string s(reinterpret_cast<const char*>(in) + at, n);
        at += n;
        return s;
    }
};

} // namespace

std::string readAssetFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the coding of `fields` takes, assets aside: one allocation for the usual record.
size_t fieldsSizeWithoutAssets(const CKFieldMap& fields) {
    size_t n = 4;
    for (auto& [key, value] : fields) {
        // Key length, key, tag, and 8 bytes for a number or for the length or count before a
        // longer payload. Key "title" with the string "Hi" gives 4 + (4 + 5 + 1 + 8) + 2 = 24,
        // where the encoding takes 20, as a string's length needs only 4.
        n += 4 + key.size() + 1 + 8;
        if (auto* s = std::get_if<std::string>(&value))
            n += s->size();
        else if (auto* b = std::get_if<CKBytes>(&value))
            n += b->size();
        else if (auto* l = std::get_if<std::vector<std::string>>(&value))
            for (auto& e : *l)
                n += 4 + e.size();
    }
    return n;
}

std::vector<uint8_t> encodeFieldMap(const CKFieldMap& fields) {
    std::vector<uint8_t> out;
    out.reserve(fieldsSizeWithoutAssets(fields));
    put32(out, static_cast<uint32_t>(fields.size()));
    for (auto& [key, value] : fields) {
        putBytes(out, key.data(), key.size());
        // decodeEach switches on these same numbers, so reordering the alternatives of
        // CKFieldValue would make stored fields read back as another kind.
        out.push_back(static_cast<uint8_t>(value.index()));
        std::visit(
            [&](auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int64_t>) put64(out, static_cast<uint64_t>(v));
                else if constexpr (std::is_same_v<T, double>) {
                    // The bit pattern is copied, not converted, so the double comes back exactly,
                    // fractions and NaN included.
                    uint64_t bits;
                    std::memcpy(&bits, &v, 8);
                    put64(out, bits);
                } else if constexpr (std::is_same_v<T, std::string>) putBytes(out, v.data(), v.size());
                else if constexpr (std::is_same_v<T, CKBytes>) putBytes(out, v.data(), v.size());
                else if constexpr (std::is_same_v<T, CKDateValue>) {
                    uint64_t bits;
                    std::memcpy(&bits, &v.secondsSince1970, 8);
                    put64(out, bits);
                } else if constexpr (std::is_same_v<T, CKAsset>) {
                    // The asset's content, read now: the store keeps assets as blobs.
                    // A decoded asset still holds its content behind a marker byte (merges
                    // re-encode stored fields); any other is a file to read.
                    std::string content = !v.fileURL.empty() && v.fileURL[0] == '\x01' ? v.fileURL.substr(1)
                                                                                        : readAssetFile(v.fileURL);
                    putBytes(out, content.data(), content.size());
                } else {
                    put32(out, static_cast<uint32_t>(v.size()));
                    for (auto& s : v) putBytes(out, s.data(), s.size());
                }
            },
            value);
    }
    return out;
}

namespace {

// Hands each decoded field to `take`, in stored (key) order; stops at the first malformed one.
template <class Take> void decodeEach(const uint8_t* bytes, size_t size, Take&& take) {
    if (size == 0) return;
    Reader r{bytes, size};
    uint32_t count = static_cast<uint32_t>(r.get(4));
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        std::string key = r.bytes();
        // At the end of the bytes this yields tag 0, but `ok` is already false, so the field built
        // below is dropped.
        int tag = static_cast<int>(r.get(1));
        CKFieldValue value;
        switch (tag) {
        case 0: value = static_cast<int64_t>(r.get(8)); break;
        case 1: {
            uint64_t bits = r.get(8);
            double d;
            std::memcpy(&d, &bits, 8);
            value = d;
            break;
        }
        case 2: value = r.bytes(); break;
        case 3: {
            std::string s = r.bytes();
            value = CKBytes(s.begin(), s.end());
            break;
        }
        case 4: {
            uint64_t bits = r.get(8);
            double d;
            std::memcpy(&d, &bits, 8);
            value = CKDateValue{d};
            break;
        }
        case 5:
            value = CKAsset{"\x01" + r.bytes()};
            break; // content; written out by decodeRecord
        case 6: {
            uint32_t n = static_cast<uint32_t>(r.get(4));
            std::vector<std::string> list;
            // Testing `ok` ends the loop at the first missing element, however large the stored
            // count is.
            for (uint32_t k = 0; k < n && r.ok; ++k) list.push_back(r.bytes());
            value = std::move(list);
            break;
        }
        // The payload length of an unknown tag cannot be known, so nothing after it can be
        // located.
        default: r.ok = false;
        }
        // A field cut short is never handed on, not even with the part that could be read.
        if (r.ok) take(std::move(key), std::move(value));
    }
}

} // namespace

CKFieldMap decodeFieldMap(const uint8_t* bytes, size_t size) {
    CKFieldMap out;
    // A stored count is believed only as far as the bytes can hold that many fields.
    if (size >= 4) out.reserve(std::min<size_t>(Reader{bytes, size}.get(4), size / 5));
    // Stored in key order, so each field goes on at the end without a search.
    decodeEach(bytes, size, [&](std::string&& key, CKFieldValue&& value) {
        out.append(std::move(key), std::move(value));
    });
    return out;
}

} // namespace cloudkit
