/*
 * Answers name lookups from a table of canned responses keyed by host name, and records what was
 * asked. A test sets its answers and points a client at the loopback address; one handler then
 * parses each request to /resolve, checks its key against a recomputed one, logs it and picks the
 * response. Answers and log share one mutex, and a condition variable wakes a test waiting for a
 * query to arrive.
 */
#include "tests/support/DNSOverHTTPSFake.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <cstdio>

namespace {

std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hex;
    char byte[3];
    for (unsigned char d : digest) {
        // The zero padding matters: byte 10 must give "0a", not "a", so that 32 bytes always make
        // 64 characters.
        std::snprintf(byte, sizeof byte, "%02x", d);
        hex += byte;
    }
    return hex;
}

} // namespace

DNSOverHTTPSFake::DNSOverHTTPSFake() {
    http_.route("GET", "/resolve", [this](const DriveFake::Request& in) { return reply(in); });
}

std::string DNSOverHTTPSFake::address() const {
    return "127.0.0.1:" + std::to_string(http_.port());
}

// The hash covers the plain concatenation in exactly this order, so a client that swaps two parts
// gets a 403.
std::string DNSOverHTTPSFake::expectedKey(const std::string& ts, const std::string& name) {
    return sha256Hex(accountId() + accountSecret() + ts + name + accessKeyId());
}

void DNSOverHTTPSFake::answer(const std::string& name, const std::vector<std::string>& addresses) {
    answer(name, Response::json(nlohmann::json(addresses).dump()));
}

void DNSOverHTTPSFake::answer(const std::string& name, Response response) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(name, std::move(response));
}

DNSOverHTTPSFake::Response DNSOverHTTPSFake::reply(const DriveFake::Request& in) {
    Query query;
    auto item = [&](const char* name) { return in.queryItem(name).value_or(""); };
    query.name = item("name");
    query.type = item("type");
    query.uid = item("uid");
    query.ak = item("ak");
    query.key = item("key");
    query.ts = item("ts");
    query.shortForm = item("short");
    query.query = in.query;
    query.headers = in.headers;
    query.signatureValid = query.uid == accountId() && query.ak == accessKeyId() && !query.ts.empty() &&
                           query.key == expectedKey(query.ts, query.name);
    std::lock_guard lock(mutex_);
    // Logged before the signature decides the reply, so rejected queries are counted as well and a
    // test can inspect their fields.
    log_.push_back(query);
    logged_.notify_all();
    if (!query.signatureValid) return Response::json(R"({"code":"InvalidSignature"})", 403);
    auto found = answers_.find(query.name);
    if (found == answers_.end()) return Response::withStatus(404);
    return found->second;
}

std::vector<DNSOverHTTPSFake::Query> DNSOverHTTPSFake::queries() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t DNSOverHTTPSFake::queryCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& query : log_)
        if (query.name == name) ++count;
    return count;
}

// Counts from the last reset, not from this call: with two matching queries already logged,
// waiting for 2 returns true at once. False means the timeout passed first.
bool DNSOverHTTPSFake::waitForQueries(const std::string& name, std::size_t count,
                                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& query : log_)
            if (query.name == name) ++seen;
        return seen >= count;
    });
}

void DNSOverHTTPSFake::reset() {
    std::lock_guard lock(mutex_);
    answers_.clear();
    log_.clear();
}
