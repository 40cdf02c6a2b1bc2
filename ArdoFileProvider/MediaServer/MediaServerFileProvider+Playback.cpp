// Playing one version: the playback information that gives the URL and the play session, and
// the start, progress and stop reports that keep the server's resume points true.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/PercentEncoding.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using nlohmann::json;

namespace {

std::string lowercased(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes above 127 would be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The token headers follow a link, so a server text may only name a web address.
std::optional<URL> webURL(const std::string& text) {
    auto url = URL::string(text);
    if (!url) return std::nullopt;
    // Schemes are compared in lower case, so "HTTPS" passes. A text without a scheme becomes an
    // empty one here and is refused.
    auto scheme = lowercased(url->scheme().value_or(""));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}

// A stream text of the server: an absolute web address, or a path below the base URL. Empty
// texts and other schemes give none, so the next choice is tried.
std::optional<URL> serverLink(const std::string& text, const URL& base) {
    if (text.empty()) return std::nullopt;
    // Both tests are needed: a relative path may also begin with "http", and without "://" it is
    // joined to the base URL instead.
    if (lowercased(text.substr(0, 4)) == "http" && text.find("://") != std::string::npos) return webURL(text);
    // One leading slash is dropped because the base URL brings its own: "/videos/7" and "videos/7"
    // give the same link.
    std::string path = text.front() == '/' ? text.substr(1) : text;
    return webURL(base.absoluteString() + path);
}

// A source that names no protocol counts as a file, so its path is not tried as a web address.
bool notFile(const json& source) {
    auto protocol = MediaServerJSON::text(source, "Protocol");
    return protocol && lowercased(*protocol) != "file";
}

json condition(const char* property, const char* test, const char* value) {
    // Every inner pair starts with a string, which makes nlohmann::json build an object. One entry
    // of another shape would turn the whole into an array.
    return {{"Property", property}, {"Condition", test}, {"Value", value}, {"IsRequired", false}};
}

// The profiles are one text with "|" between the names, as "EqualsAny" takes them. The level is
// passed as text too and is counted on the scale of the codec, so values of two codecs cannot be
// compared.
json codecProfile(const char* codec, const char* profiles, const char* level) {
    return {{"Type", "Video"},
            {"Codec", codec},
            {"ApplyConditions",
             {condition("IsAnamorphic", "NotEquals", "true"), condition("VideoProfile", "EqualsAny", profiles),
              condition("VideoLevel", "LessThanEqual", level), condition("IsInterlaced", "NotEquals", "true")}}};
}

// Seconds as ticks of 100 ns, truncated; none when it cannot be a 64-bit tick count.
std::optional<int64_t> ticks(double seconds) {
    // For example, 1.5 seconds become 15,000,000 ticks.
    double value = seconds * 10'000'000.0;
    // As a double the upper limit rounds up to 2^63, the first value that does not fit, hence
    // ">=". The lower limit is exact and still fits, hence "<". Without this test the cast would
    // be undefined for NaN, infinity and values out of range.
    if (!std::isfinite(value) || value >= 9223372036854775807.0 || value < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

} // namespace

// Describes what the player takes, and is sent with each playback information request so the
// server can judge its sources against it. A format added to the player has to be named here
// before the server can count on it.
json MediaServerFileProvider::deviceProfile() {
    json subtitles = json::array();
    // "Embed" stands for tracks inside the container and "External" for separate subtitle files,
    // so a format that works both ways needs an entry for each.
    for (auto [format, method] : {std::pair{"ass", "Embed"}, {"ssa", "Embed"}, {"subrip", "Embed"}, {"sub", "Embed"},
                                  {"pgssub", "Embed"}, {"subrip", "External"}, {"sub", "External"},
                                  {"ass", "External"}, {"ssa", "External"}, {"vtt", "External"},
                                  {"ass", "External"}, {"ssa", "External"}})
        subtitles.push_back({{"Format", format}, {"Method", method}});
    return {
        {"MaxStreamingBitrate", 50000000},
        {"MaxStaticBitrate", 500000000},
        {"MusicStreamingTranscodingBitrate", 50000000},
        {"DirectPlayProfiles",
         {{{"Type", "Video"},
           {"Container", "mkv,mp4,flv,f4v,f4p,f4a,f4b,swf,rmvb,rm,vob,ogm,ogv,avi,mov,wmv,qt,divx,dv,asf,wtv,mpg,"
                         "mpeg,mpeg1,mpeg2,m1v,m2v,mpv,mpeg4,m4v,m2p,ps,ts, m2ts,mts,mt2s,3gp,3gpp,3g2,3gp2,webm,"
                         "dat,amv,mxf,mcf,xvid,yuv"},
           {"VideoCodec", "h264,hevc,dvhe,dvh1,h264,hevc,hev1,mpeg4,vp8,mpeg,vp9,vc1,mpeg2video,rv40,wmv2,wmv3"},
           {"AudioCodec", "aac,aac_latm,mp3,mp2,pcm_s16le,pcm_s24le,pcm_s32le,wav,ac3,eac3,flac,truehd,dts,dtshd,"
                          "dca,opus,wmav2,wmav3,cook"}}}},
        {"TranscodingProfiles",
         {{{"Type", "Video"},
           {"Container", "ts"},
           {"Protocol", "hls"},
           {"Context", "Streaming"},
           {"VideoCodec", "hevc,h264,mpeg4"},
           {"AudioCodec", "aac,mp3,wav,ac3,eac3,flac,opus"},
           {"MaxAudioChannels", "6"},
           {"MinSegments", 2},
           {"BreakOnNonKeyFrames", true}}}},
        {"ContainerProfiles", json::array()},
        {"CodecProfiles",
         {codecProfile("h264", "high|main|baseline|constrained baseline", "80"),
          codecProfile("hevc", "high|main|main 10", "175")}},
        {"SubtitleProfiles", subtitles},
        {"ResponseProfiles", {{{"Type", "Video"}, {"Container", "m4v"}, {"MimeType", "video/mp4"}}}},
    };
}

// Compares with the base URL of the moment, so a link obtained before the server address changed
// may no longer be its own. With no base URL no link is.
bool MediaServerFileProvider::isOwnURL(const URL& url) const {
    auto base = baseURL();
    return base && CredentialedAddress::sameOrigin(*base, url);
}

// Asks the server how an item can be played and answers with a play session and a URL. The
// server's own links are tried first; a stream address built here is the last choice. The
// completion has no error: no URL means nothing to play, and the session may be missing even when
// there is a URL.
void MediaServerFileProvider::getPlaybackInfo(const std::string& itemId, const std::optional<std::string>& mediaSourceId,
                                              const std::optional<std::string>& container,
                                              PlaybackInfoCompletion completion) {
    auto fields = snapshot();
    auto item = pathSegment(itemId);
    std::optional<URLRequest> request;
    if (fields.userId && item)
        request = makeRequest(fields, "Items/" + *item + "/PlaybackInfo",
                              {{"StartTimeTicks", "0"},
                               {"AutoOpenLiveStream", "false"},
                               {"UserId", *fields.userId},
                               {"MaxStreamingBitrate", "50000000"},
                               {"reqformat", "json"},
                               {"IsPlayback", "true"}},
                              "POST", 60, true);
    if (!request) return completion(std::nullopt, std::nullopt);
    attachJSONBody({{"EnableTranscoding", false}, {"DeviceProfile", deviceProfile()}}, *request);
    auto base = *baseURL();
    // The callback needs the provider again for the device id and the last-choice link, so it
    // holds it until the answer has come.
    auto self = std::dynamic_pointer_cast<MediaServerFileProvider>(shared_from_this());
    startDataTask(*request, [self, base, fields, itemId, mediaSourceId, container,
                             completion](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError>) {
        // A refused request gives nothing to play: the server would refuse the stream too.
        if (response && response->statusCode >= 300) return completion(std::nullopt, std::nullopt);
        auto answer = readJSONObject(data);
        if (!answer) return completion(std::nullopt, std::nullopt);
        // Collected for the address built at the end; links given by the server are returned
        // without these values. "Static" asks for the file as it is, not converted.
        std::vector<URLQueryItem> query{{"Static", "true"},
                                        {"MediaSourceId", mediaSourceId},
                                        {"DeviceId", self->deviceId().value_or("")}};
        // Returned with whichever link is chosen, since the start, progress and stop reports have
        // to name the same session.
        auto session = MediaServerJSON::text(*answer, "PlaySessionId");
        if (session) query.push_back({"PlaySessionId", *session});

        auto sources = MediaServerJSON::objectList(*answer, "MediaSources");
        const json* source = nullptr;
        for (const auto* candidate : sources) {
            auto id = MediaServerJSON::text(*candidate, "Id");
            // A source with an id must match the one asked for. A source without an id matches
            // only when no id was asked for.
            if (id ? id == mediaSourceId : !mediaSourceId) {
                source = candidate;
                break;
            }
        }
        // When nothing matches, the first source is taken, so an outdated source id still leads to
        // something playable. With an empty list the code goes straight to the built address.
        if (!source && !sources.empty()) source = sources.front();
        if (source) {
            // The order of the three tries is the preference. A link that cannot be used falls
            // through to the next try rather than ending the search.
            if (notFile(*source))
                if (auto text = MediaServerJSON::text(*source, "XOriginDirectStreamUrl"))
                    if (auto link = serverLink(*text, base)) return completion(session, link);
            if (auto text = MediaServerJSON::text(*source, "DirectStreamUrl"))
                if (auto link = serverLink(*text, base)) return completion(session, link);
            // Only for sources that are not files, where the path can be an address of its own.
            // webURL is used and not serverLink, so a plain path is never joined to the base URL.
            // The text is percent-decoded before it is read as a URL.
            if (notFile(*source))
                if (auto path = MediaServerJSON::text(*source, "Path"))
                    if (auto decoded = removingPercentEncoding(*path))
                        if (auto link = webURL(*decoded)) return completion(session, link);
        }
        // The identity goes into the query because only the URL of this request is handed on; the
        // request itself is not sent.
        for (const auto& item : self->authQueryParams()) query.push_back(item);
        auto segment = pathSegment(itemId);
        // Without a known container "mp4" is used. Item 42 with container "mkv" gives
        // videos/42/stream.mkv.
        auto extension = pathSegment(container.value_or("mp4"));
        auto link = segment && extension ? self->makeRequest(fields, "videos/" + *segment + "/stream." + *extension,
                                                             query, "GET", 60, false)
                                         : std::nullopt;
        completion(session, link ? std::optional<URL>(link->url) : std::nullopt);
    });
}

// The common way out for the three playback reports. It posts the body and turns the outcome into
// one optional error, where none means the server accepted it. The completion may be null, and the
// report is sent all the same.
void MediaServerFileProvider::report(const char* path, JSONObject body, ErrorCompletion completion) {
    auto request = makeRequest(snapshot(), path, {{"reqformat", "json"}}, "POST", 60, true);
    if (!request) {
        if (completion) completion(noRequestError());
        return;
    }
    attachJSONBody(body, *request);
    // The session belongs to the client: it lives until the report has ended.
    startDataTask(*request, [self = shared_from_this(), completion](std::optional<Data>,
                                                                   std::optional<HTTPURLResponse> response,
                                                                   std::optional<NSError> error) {
        if (!completion) return;
        // A transport error goes before the status, and a status from 300 up counts as failed. The
        // body of the answer is not read.
        if (error) return completion(error);
        if (response && response->statusCode >= 300) return completion(httpStatusError(response->statusCode));
        completion(std::nullopt);
    });
}

// Opens the series of reports for one playback. The session id should be the one from
// getPlaybackInfo, and the progress and stop reports have to repeat it. The position is in
// seconds.
void MediaServerFileProvider::reportPlaybackStart(const std::string& itemId, const std::string& mediaSourceId,
                                                  const std::string& playSessionId, double position,
                                                  ErrorCompletion completion) {
    auto at = ticks(position);
    // A position that is no tick count is answered with an error and nothing is sent, so the
    // server keeps the resume point it has.
    if (!at) {
        if (completion) completion(noRequestError());
        return;
    }
    report("Sessions/Playing",
           {{"CanSeek", true},
            {"ItemId", itemId},
            {"PlaySessionId", playSessionId},
            {"MediaSourceId", mediaSourceId},
            {"PlayMethod", "DirectStream"},
            {"PlaybackRate", 1},
            {"IsPaused", false},
            {"IsMuted", false},
            {"PositionTicks", *at},
            {"NowPlayingQueue", {{{"Id", itemId}, {"PlaylistItemId", "PlaylistItem0"}}}},
            {"PlaylistIndex", 0},
            {"PlaylistLength", 1}},
           std::move(completion));
}

// Meant to be called repeatedly while playing, with the current position and pause state. Unlike
// the other two reports it also carries the run time.
void MediaServerFileProvider::reportPlaybackProgress(const std::string& itemId, const std::string& mediaSourceId,
                                                     const std::string& playSessionId, bool paused, double position,
                                                     double runTime, ErrorCompletion completion) {
    auto at = ticks(position);
    // The run time has to convert as well: a player that gives NaN while the length is unknown
    // gets an error, and this progress is not reported even if the position is fine.
    auto length = ticks(runTime);
    if (!at || !length) {
        if (completion) completion(noRequestError());
        return;
    }
    report("Sessions/Playing/Progress",
           {{"CanSeek", true},
            {"ItemId", itemId},
            {"PlaySessionId", playSessionId},
            {"MediaSourceId", mediaSourceId},
            {"PlayMethod", "DirectStream"},
            {"IsPaused", paused},
            {"IsMuted", false},
            {"PositionTicks", *at},
            {"RunTimeTicks", *length},
            {"PlaylistIndex", 0},
            {"PlaylistLength", 1},
            {"PlaybackRate", 1},
            {"RepeatMode", "RepeatNone"},
            {"EventName", "TimeUpdate"}},
           std::move(completion));
}

// Closes the playback with the last position, from which the server can resume. The checks are
// those of the start report, so a position that is not finite sends no stop at all.
void MediaServerFileProvider::reportPlaybackStopped(const std::string& itemId, const std::string& mediaSourceId,
                                                    const std::string& playSessionId, double position,
                                                    ErrorCompletion completion) {
    auto at = ticks(position);
    if (!at) {
        if (completion) completion(noRequestError());
        return;
    }
    report("Sessions/Playing/Stopped",
           {{"CanSeek", true},
            {"ItemId", itemId},
            {"PlaySessionId", playSessionId},
            {"MediaSourceId", mediaSourceId},
            {"PlayMethod", "DirectStream"},
            {"IsPaused", false},
            {"IsMuted", false},
            {"PositionTicks", *at},
            {"PlaylistIndex", 0},
            {"PlaylistLength", 1},
            {"PlaybackRate", 1},
            {"RepeatMode", "RepeatNone"}},
           std::move(completion));
}
