// Loopback stand-ins for the two online subtitle services, which tests cannot reach: each
// answers on an HttpFake (whose request log the tests read) with the services' JSON shapes.
// A test routes the search answer it wants and builds the data source on `fake.baseURL()`.
//
//     OpenSubtitlesServiceFake os;
//     os.fake.route("/api/v1/subtitles", jsonResponse(openSubtitlesAnswer({8, 6})));
//     os.fake.route("/files/100.srt", HttpFake::Response::text(srt));
#pragma once

#include "tests/support/HttpFake.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The request's query items, percent-decoded ('+' as a space).
std::map<std::string, std::string> queryItems(const HttpFake::Request& request);
HttpFake::Response jsonResponse(const nlohmann::json& body, int status = 200);

// An OpenSubtitles search answer: one hit per rating (null: no rating), each hit with
// `filesPerHit` files whose ids count up from 100, in `language`.
nlohmann::json openSubtitlesAnswer(const std::vector<nlohmann::json>& ratings, int filesPerHit = 1,
                                   const std::string& language = "en");

// Serves "/api/v1/download": a file id's link is "/files/<id>.srt" on the same fake, with the
// file name "sub-<id>.srt" unless the id is in `withoutName`. The search route is the test's.
struct OpenSubtitlesServiceFake {
    HttpFake fake;
    std::set<std::string> withoutName;
    OpenSubtitlesServiceFake();
};

nlohmann::json assrtHit(int id, nlohmann::json voteScore, std::string site = "YYeTs");
nlohmann::json assrtAnswer(nlohmann::json subs, int status = 0);
nlohmann::json assrtDetail(nlohmann::json files);

// Serves "/v1/sub/detail": the answer in `details` for the id, else one file
// "/f/<id>.srt" named "Movie.<id>.srt" of "12KB". The order of the ids asked is kept.
struct AssrtServiceFake {
    HttpFake fake;
    std::map<std::string, HttpFake::Response> details;
    AssrtServiceFake();
    std::vector<std::string> detailOrder() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> detailOrder_;
};
