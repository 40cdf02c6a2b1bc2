// The search and detail answers of the Assrt service, read strictly: a field of another type
// fails the whole answer.
#include "ArdoSubtitleManager_iOS/ASSubtitleFetcher.h"

#include "Platform/Foundation/JSON.h"

using namespace modelfield;

namespace {

// Only the id has to be there; the other fields stay empty when the answer lacks them. An
// exception thrown here passes through decode to its caller, so one bad hit discards the whole
// list.
ASSearchResult decodeHit(const nlohmann::json& value) {
    expectObject(value);
    ASSearchResult hit;
    hit.id = required(integer(value, "id"), "id");
    hit.native_name = text(value, "native_name");
    hit.revision = integer(value, "revision");
    hit.upload_time = text(value, "upload_time");
    hit.subtype = text(value, "subtype");
    hit.vote_score = integer(value, "vote_score");
    hit.release_site = text(value, "release_site");
    hit.videoname = text(value, "videoname");
    hit.vote_machine_translate = integer(value, "vote_machine_translate");
    // The language block may be missing, but once present it must hold both its list and its
    // description.
    if (auto lang = object(value, "lang")) {
        ASLang decoded;
        auto& list = required(object(*lang, "langlist"), "langlist");
        for (auto& [code, flag] : list.items()) {
            // Only JSON true and false are taken: a flag written as 1 or "true" fails the answer.
            if (!flag.is_boolean()) throw ModelDecodeError("wrong type in langlist");
            decoded.langlist[code] = flag.get<bool>();
        }
        decoded.desc = required(text(*lang, "desc"), "desc");
        hit.lang = decoded;
    }
    return hit;
}

// Besides the id, a file must have a filename, from which the saved file gets its name. The url
// may be missing here; downloadSubtitleFile refuses such an entry later.
ASSubtitleDetail decodeDetail(const nlohmann::json& value) {
    expectObject(value);
    ASSubtitleDetail detail;
    detail.id = required(integer(value, "id"), "id");
    detail.native_name = text(value, "native_name");
    detail.filename = required(text(value, "filename"), "filename");
    detail.url = text(value, "url");
    detail.subtype = text(value, "subtype");
    detail.vote_score = integer(value, "vote_score");
    detail.release_site = text(value, "release_site");
    detail.videoname = text(value, "videoname");
    return detail;
}

} // namespace

ASSearchResponse ASSearchResponse::decode(const std::string& body) {
    auto json = JSONSerialization::parseOrThrow(body);
    expectObject(json);
    ASSearchResponse response;
    // An answer with a status but no sub still decodes, so the caller can report an error of the
    // service as such and not as a decoding failure.
    response.status = required(integer(json, "status"), "status");
    if (auto sub = object(json, "sub")) {
        ASSearchSubResponse decoded;
        decoded.result = required(text(*sub, "result"), "result");
        for (auto& hit : required(array(*sub, "subs"), "subs"))
            decoded.subs.push_back(decodeHit(hit));
        decoded.action = required(text(*sub, "action"), "action");
        decoded.keyword = required(text(*sub, "keyword"), "keyword");
        response.sub = std::move(decoded);
    }
    return response;
}

// Reads like the search answer, except that no keyword is expected. An empty subs array is valid
// here, and download turns it into NoResult.
ASDetailResponse ASDetailResponse::decode(const std::string& body) {
    auto json = JSONSerialization::parseOrThrow(body);
    expectObject(json);
    ASDetailResponse response;
    response.status = required(integer(json, "status"), "status");
    if (auto sub = object(json, "sub")) {
        ASDetailSubResponse decoded;
        decoded.result = required(text(*sub, "result"), "result");
        for (auto& file : required(array(*sub, "subs"), "subs"))
            decoded.subs.push_back(decodeDetail(file));
        decoded.action = required(text(*sub, "action"), "action");
        response.sub = std::move(decoded);
    }
    return response;
}
