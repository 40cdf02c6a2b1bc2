#pragma once
// A synced kind's record keys, said once: a table of key, value kind, nil rule and reading
// rule per kind, from which its writer and reader are made (and the tests' key checks). A
// writer makes a fresh record and assigns the keys in table order; a reader accepts a value
// only of the key's kind, anything else reads as absent.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/CloudKit/CKRecord.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace RecordKeys {

enum class WhenNil {
    written, // never nil
    cleared, // assigned no value: the store removes the key
    skipped, // not assigned: the store keeps what it had
};
enum class OnRead {
    optional,  // absent reads as nil
    defaulted, // absent reads as the table's default
    required,  // absent fails the reader
};

// The rules as the key tables spell them.
inline constexpr auto cleared = WhenNil::cleared;
inline constexpr auto written = WhenNil::written;
inline constexpr auto optional = OnRead::optional;
inline constexpr auto required = OnRead::required;

// The kind a key holds in the record, per model value type.
template <class T> struct Codec;

template <> struct Codec<std::string> {
    using Value = std::string;
    static std::optional<CKFieldValue> encode(const std::string& v) { return v; }
    static std::optional<std::string> decode(const CKRecord& r, const std::string& key) {
        return r.string(key);
    }
};
template <> struct Codec<UUID> {
    using Value = UUID;
    static std::optional<CKFieldValue> encode(const UUID& v) { return v.uuidString(); }
    static std::optional<UUID> decode(const CKRecord& r, const std::string& key) {
        auto text = r.string(key);
        return text ? UUID::fromString(*text) : std::nullopt;
    }
};
template <> struct Codec<Date> {
    using Value = Date;
    static std::optional<CKFieldValue> encode(const Date& v) {
        return CKDateValue{v.timeIntervalSince1970()};
    }
    static std::optional<Date> decode(const CKRecord& r, const std::string& key) {
        auto d = r.date(key);
        return d ? std::optional<Date>(Date(d->secondsSince1970)) : std::nullopt;
    }
};
template <> struct Codec<bool> {
    using Value = bool;
    static std::optional<CKFieldValue> encode(bool v) { return static_cast<int64_t>(v ? 1 : 0); }
    static std::optional<bool> decode(const CKRecord& r, const std::string& key) { return r.boolean(key); }
};
template <> struct Codec<int64_t> {
    using Value = int64_t;
    static std::optional<CKFieldValue> encode(int64_t v) { return v; }
    static std::optional<int64_t> decode(const CKRecord& r, const std::string& key) { return r.integer(key); }
};
template <> struct Codec<double> {
    using Value = double;
    static std::optional<CKFieldValue> encode(double v) { return v; }
    static std::optional<double> decode(const CKRecord& r, const std::string& key) {
        return r.doubleValue(key);
    }
};

// Enumerations with String raw values: the raw value, matched exactly.
template <class E, std::optional<E> (*fromRaw)(std::string_view)> struct RawValueCodec {
    using Value = E;
    static std::optional<CKFieldValue> encode(E v) { return rawValue(v); }
    static std::optional<E> decode(const CKRecord& r, const std::string& key) {
        auto text = r.string(key);
        return text ? fromRaw(*text) : std::nullopt;
    }
};
template <>
struct Codec<FileSourceProviderType>
    : RawValueCodec<FileSourceProviderType, FileSourceProviderTypeFromRawValue> {};
template <> struct Codec<MediaType> : RawValueCodec<MediaType, MediaTypeFromRawValue> {};
template <> struct Codec<SchemaType> : RawValueCodec<SchemaType, SchemaTypeFromRawValue> {};
template <> struct Codec<MediaServerType> : RawValueCodec<MediaServerType, MediaServerTypeFromRawValue> {};

// A nested record as its JSON text; a text that does not decode reads as absent.
struct LocalInfoJSON {
    using Value = MediaItemLocalInfo;
    static std::optional<CKFieldValue> encode(const MediaItemLocalInfo& v);
    static std::optional<MediaItemLocalInfo> decode(const CKRecord& r, const std::string& key);
};
template <> struct Codec<MediaItemLocalInfo> : LocalInfoJSON {};
// An image address: only http and https addresses are kept, since they are loaded later.
struct WebImageURL {
    using Value = URL;
    static std::optional<CKFieldValue> encode(const URL& v) { return v.absoluteString(); }
    static std::optional<URL> decode(const CKRecord& r, const std::string& key);
};
// A folder below Documents: kept only as a relative path without ".." segments, so that no
// record can point a source outside Documents.
struct SandboxRelativePath {
    using Value = std::string;
    static std::optional<CKFieldValue> encode(const std::string& v) { return v; }
    static std::optional<std::string> decode(const CKRecord& r, const std::string& key);
};
// An entry's playlists: one JSON text per playlist, written also when empty; an element that
// does not decode is left out, and a missing key reads as an empty list.
struct PlaylistTexts {
    using Value = std::optional<std::vector<Playlist>>;
    static std::optional<CKFieldValue> encode(const std::optional<std::vector<Playlist>>& v);
    static std::optional<std::optional<std::vector<Playlist>>> decode(const CKRecord& r,
                                                                      const std::string& key);
};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class V> struct Key {
    const char* key;
    WhenNil whenNil;
    OnRead onRead;
    std::function<void(const V&, CKRecord&)> write;
    // False when a required key is absent.
    std::function<bool(const CKRecord&, V&)> read;
};

// One table row: key `name` carries `member` (of V or of a base of V) in the kind of Codec.
// For an optional member the codec speaks for the wrapped type.
template <class V, class C, class M, class Code>
Key<V> keyWith(const char* name, M C::*member, WhenNil whenNil, OnRead onRead, M fallback = M{}) {
    Key<V> k{name, whenNil, onRead, {}, {}};
    constexpr bool optional = IsOptional<M>::value && !std::is_same_v<typename Code::Value, M>;
    k.write = [name, member, whenNil](const V& v, CKRecord& r) {
        std::optional<CKFieldValue> encoded;
        if constexpr (optional) {
            if (auto& held = v.*member) encoded = Code::encode(*held);
        } else {
            encoded = Code::encode(v.*member);
        }
        if (encoded)
            r.set(name, std::move(*encoded));
        else if (whenNil != WhenNil::skipped)
            r.setNil(name);
    };
    k.read = [name, member, onRead, fallback](const CKRecord& r, V& v) {
        auto got = Code::decode(r, name);
        if (got) {
            v.*member = std::move(*got);
            return true;
        }
        if (onRead == OnRead::required) return false;
        v.*member = fallback;
        return true;
    };
    return k;
}

template <class T> struct Unwrapped { using Type = T; };
template <class T> struct Unwrapped<std::optional<T>> { using Type = T; };

template <class V, class C, class M>
Key<V> key(const char* name, M C::*member, WhenNil whenNil, OnRead onRead, M fallback = M{}) {
    return keyWith<V, C, M, Codec<typename Unwrapped<M>::Type>>(name, member, whenNil, onRead,
                                                                std::move(fallback));
}
template <class V>
CKRecord write(const std::vector<Key<V>>& keys, const V& v, const std::string& type, CKRecordID id) {
    CKRecord record(type, std::move(id));
    for (auto& k : keys)
        k.write(v, record);
    return record;
}

// Fills `v` from the record; false when a required key is absent (in table order).
template <class V> bool read(const std::vector<Key<V>>& keys, const CKRecord& record, V& v) {
    for (auto& k : keys)
        if (!k.read(record, v)) return false;
    return true;
}

} // namespace RecordKeys
