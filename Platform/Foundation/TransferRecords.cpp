/*
 * Turns transfer records, requests and the task table into JSON text and back. Writing goes
 * through recordJSON and requestJSON, reading through recordFrom and requestFrom, so the key names
 * in each pair must stay the same. A text that is not an object at the top reads as nothing. Below
 * that, a missing or mistyped field falls back to a default and the rest still loads, except a
 * request's URL, without which there is no request.
 */
#include "Platform/Foundation/TransferRecords.h"

#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// A field of the wanted type, else the fallback: json::value() throws on a wrong type, and a
// stored file must never abort the app.
std::string text(const json& object, const char* key, std::string fallback = {}) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The parser stores a negative number as signed, so an "id" of -3 fails the unsigned check and
// gives the fallback instead of wrapping to a huge value.
uint64_t unsignedNumber(const json& object, const char* key, uint64_t fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_unsigned() ? it->get<uint64_t>() : fallback;
}

int64_t signedNumber(const json& object, const char* key, int64_t fallback) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return fallback;
    // A value above INT64_MAX also counts as an integer, and get<int64_t>() would wrap it:
    // 18446744073709551615 would read as -1, the mark for an unknown length.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return fallback;
    return it->get<int64_t>();
}

// Through the shared nesting bound, as every outside or stored JSON is read.
json parsed(std::string_view text) { return JSONSerialization::parsed(text); }

json recordJSON(const TransferRecord& record) {
    return {{"id", record.identifier},
            {"description", record.description},
            {"state", record.running ? "running" : "suspended"},
            {"partial", record.partialName},
            {"expected", record.expected},
            {"etag", record.etag},
            {"lastModified", record.lastModified}};
}

TransferRecord recordFrom(const json& object) {
    TransferRecord record;
    record.identifier = unsignedNumber(object, "id", 0);
    record.description = text(object, "description");
    // Another state, or none, reads as suspended, so a damaged record does not come back as
    // running.
    record.running = text(object, "state") == "running";
    record.partialName = text(object, "partial");
    record.expected = signedNumber(object, "expected", -1);
    record.etag = text(object, "etag");
    record.lastModified = text(object, "lastModified");
    return record;
}

json requestJSON(const URLRequest& request) {
    json headers = json::object();
    for (const auto& [name, value] : request.allHTTPHeaderFields) headers[name] = value;
    // A request without a URL is written with an empty one, which requestFrom then refuses, so it
    // does not survive the round trip.
    json out = {{"url", request.url ? request.url->absoluteString() : ""},
                {"method", request.httpMethod},
                {"headers", headers},
                {"timeout", request.timeoutInterval}};
    if (request.httpBody) out["body"] = request.httpBody->base64EncodedString();
    return out;
}

// Only the URL is required. A header whose value is not a string is dropped by itself, and a bad
// timeout or body leaves that field as the constructor set it.
std::optional<URLRequest> requestFrom(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto url = URL::string(text(value, "url"));
    if (!url) return std::nullopt;
    URLRequest request(*url);
    request.httpMethod = text(value, "method", "GET");
    if (auto headers = value.find("headers"); headers != value.end() && headers->is_object())
        for (auto& [name, field] : headers->items())
            if (field.is_string()) request.allHTTPHeaderFields[name] = field.get<std::string>();
    if (auto timeout = value.find("timeout"); timeout != value.end() && timeout->is_number())
        request.timeoutInterval = timeout->get<double>();
    if (auto body = value.find("body"); body != value.end() && body->is_string())
        if (auto bytes = Data::fromBase64(body->get<std::string>())) request.httpBody = *bytes;
    return request;
}

} // namespace

std::string transferTableText(uint64_t nextIdentifier, const std::vector<TransferTable::Row>& rows) {
    json records = json::array();
    for (const auto& row : rows) {
        json record = recordJSON(row.record);
        // Here "request" holds the sealed string untouched. In a resume record the same key holds
        // a plain JSON object, so one form cannot be read as the other.
        record["request"] = row.sealedRequest;
        records.push_back(std::move(record));
    }
    return json{{"nextIdentifier", nextIdentifier}, {"tasks", records}}.dump();
}

std::string resumeRecordText(const TransferRecord& record, const std::string& session, const URLRequest& request) {
    json out = recordJSON(record);
    out["session"] = session;
    out["request"] = requestJSON(request);
    return out.dump();
}

std::string transferRequestText(const URLRequest& request) { return requestJSON(request).dump(); }

std::optional<TransferTable> readTransferTable(std::string_view source) {
    auto table = parsed(source);
    if (!table.is_object()) return std::nullopt;
    TransferTable out;
    // Identifier 0 means none, so a stored 0 is raised to 1.
    out.nextIdentifier = std::max<uint64_t>(1, unsignedNumber(table, "nextIdentifier", 1));
    auto tasks = table.find("tasks");
    if (tasks == table.end() || !tasks->is_array()) return out;
    for (const auto& record : *tasks) {
        // An object with bad fields still makes a row, perhaps with identifier 0 or an empty
        // sealed request.
        if (!record.is_object()) continue;
        out.rows.push_back({recordFrom(record), text(record, "request")});
    }
    return out;
}

std::optional<ResumeRecord> readResumeRecord(std::string_view source) {
    auto record = parsed(source);
    if (!record.is_object()) return std::nullopt;
    ResumeRecord out;
    out.record = recordFrom(record);
    out.session = text(record, "session");
    // The record is returned even when its request is missing or unusable, so callers must check
    // the request separately.
    if (auto request = record.find("request"); request != record.end()) out.request = requestFrom(*request);
    return out;
}

std::optional<URLRequest> readTransferRequest(std::string_view source) { return requestFrom(parsed(source)); }
