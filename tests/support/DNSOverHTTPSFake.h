// A loopback stand-in for the signed DNS-over-HTTPS service the app looks its own hosts up at:
// GET "/resolve?name=..&type=A&uid=..&ak=..&key=..&ts=..&short=1". It checks the key, the
// lower-case hex SHA-256 of uid + secret + ts + name + ak made with the test account, and the
// account's ids; a query that fails the check gets 403. A good one is answered with what the
// test gave its name (an address list in the short form, or any answer), else 404. Every query
// is kept. Its certificate is DriveFake's for 127.0.0.1, which is also its address setting.
//
//     DNSOverHTTPSFake doh;
//     doh.answer("proxy.lumora.test", {"127.0.0.1"});
//     doh.answer("mirror.test", DNSOverHTTPSFake::Response::withStatus(403));
#pragma once

#include "tests/support/DriveFake.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DNSOverHTTPSFake {
public:
    using Response = DriveFake::Response;
    struct Query {
        std::string name, type, uid, ak, key, ts, shortForm;
        std::string query; // raw
        std::vector<std::pair<std::string, std::string>> headers;
        bool signatureValid = false;
    };

    DNSOverHTTPSFake();

    bool ready() const { return http_.ready(); }
    // "127.0.0.1:<port>": the resolver-address setting.
    std::string address() const;
    // The test account, test only.
    static std::string accountId() { return "246810"; }
    static std::string accessKeyId() { return "246810_13579246801357924"; }
    static std::string accountSecret() { return "5f2b9c0d7e1a4b3c8d6e0f1a2b3c4d5e"; }
    // The key the service expects for these parts.
    static std::string expectedKey(const std::string& ts, const std::string& name);

    // The short form: a JSON list of the texts.
    void answer(const std::string& name, const std::vector<std::string>& addresses);
    void answer(const std::string& name, Response response);

    std::vector<Query> queries() const;
    std::size_t queryCount(const std::string& name) const;
    bool waitForQueries(const std::string& name, std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Forgets the answers and the queries seen.
    void reset();
    DriveFake& http() { return http_; }

private:
    Response reply(const DriveFake::Request& in);

    DriveFake http_;
    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::map<std::string, Response> answers_;
    std::vector<Query> log_;
};
