/*
 * Turns a passcode record into JSON text and back. Reading is strict: a missing key, a wrong type,
 * an unknown scheme or a value out of range gives no record at all, never a partly filled one.
 * Writing uses the same keys but checks no ranges.
 */
#include "Corvane_iOS/Settings/CXPasscodeStore.h"

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

// Apart from the store, so that the fuzzer reads stored items without the secret store.
namespace CXPasscodeStore {

namespace {

// Salt and hash are raw bytes, and a JSON string must be valid UTF-8, so they travel as base64.
std::string toBase64(const std::string& bytes) {
    return Data(std::vector<uint8_t>(bytes.begin(), bytes.end())).base64EncodedString();
}

std::optional<std::string> fromBase64(const std::string& text) {
    auto data = Data::fromBase64(text);
    if (!data) return std::nullopt;
    return std::string(data->bytes().begin(), data->bytes().end());
}

} // namespace

std::optional<Record> parseRecord(const std::string& stored) {
    auto json = JSONSerialization::parsed(stored);
    if (!json.is_object()) return std::nullopt;
    // Read by hand: json.value() throws when the stored value has another type.
    auto scheme = json.find("scheme");
    if (scheme == json.end() || !scheme->is_string() || scheme->get<std::string>() != "scrypt") return std::nullopt;
    // Negative numbers, fractions and quoted numbers are refused. The range is checked on 64 bits
    // before narrowing: 4294967297 would otherwise become 1 and pass.
    auto number = [&](const char* key, unsigned low, unsigned high) -> std::optional<unsigned> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number_unsigned()) return std::nullopt;
        const auto value = it->get<uint64_t>();
        if (value < low || value > high) return std::nullopt;
        return unsigned(value);
    };
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return fromBase64(it->get<std::string>());
    };
    // scrypt's N is a power of two, so 10 to 20 stands for 1,024 to 1,048,576; the upper limits
    // bound the work a stored item can ask for.
    auto log2N = number("log2N", 10, 20), r = number("r", 1, 32), p = number("p", 1, 16);
    auto salt = text("salt"), hash = text("hash");
    if (!log2N || !r || !p || !salt || !hash) return std::nullopt;
    // Lengths are those of the decoded bytes: a 16-byte salt is 24 characters in base64.
    if (salt->size() < 8 || salt->size() > 64 || hash->size() < 16 || hash->size() > 64) return std::nullopt;
    return Record{*log2N, *r, *p, std::move(*salt), std::move(*hash)};
}

std::string serialiseRecord(const Record& record) {
    return nlohmann::json{
        {"scheme", "scrypt"}, {"log2N", record.log2N},         {"r", record.r},
        {"p", record.p},      {"salt", toBase64(record.salt)}, {"hash", toBase64(record.hash)}}
        .dump();
}

} // namespace CXPasscodeStore
