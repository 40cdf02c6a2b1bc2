// What an item page and the players read: one item, a series' seasons, episodes and next
// episode, an episode's intro times and a video's further parts.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "ArdoFileProvider/MediaServer/MediaServerAnswers.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"

#include <algorithm>
#include <iostream>
#include <limits>

using nlohmann::json;

namespace {

// Shared by the season query and its recursive fallback, so episodes from either carry the same
// details. The season query adds the overview.
const char* const kEpisodeFields =
    "CanDelete,People,PrimaryImageAspectRatio,DateCreated,Genres,MediaStreams,MediaSources,Path,ParentId";

// "Items" when it is an array; none otherwise.
const json* itemsArray(const json& answer) {
    // The pointer leads into the answer, so it may be used only while that answer is alive and
    // unchanged.
    auto found = answer.find("Items");
    return found != answer.end() && found->is_array() ? &*found : nullptr;
}

} // namespace

// Called when an answer is mapped, so links use the client's base URL and identity of that moment,
// not those of the request's snapshot.
MediaServerEmbyContext MediaServerFileProvider::mappingContext() const {
    // A client always has a base URL (make() checks it); the fallback only keeps this total.
    return MediaServerEmbyContext{baseURL().value_or(*URL::string("http://127.0.0.1/")), authQueryParams(), isFunOS()};
}

// The shared GET of this group of reads. The completion gets an object, an error, or neither when
// the body is empty or holds JSON that is no object. Callers therefore treat a missing object with
// no error as a possible result. When no request can be made, the completion runs before the
// return and the task is null.
std::shared_ptr<URLSessionDataTask> MediaServerFileProvider::getObject(const Fields& fields, const std::string& path,
                                                                       const std::vector<URLQueryItem>& query,
                                                                       ObjectCompletion completion) {
    auto request = makeRequest(fields, path, query, "GET", 60, true);
    if (!request) {
        completion(std::nullopt, noRequestError());
        return nullptr;
    }
    // The session belongs to the client: it lives until the answer has been read.
    return startDataTask(*request, [self = shared_from_this(), completion,
                                    bound = MediaServerAnswers::pageItemBound(query)](
                                       std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                       std::optional<NSError> error) {
        // The order matters: a transport error wins over the status, and the status over the body.
        // A 404 with a JSON body is thus reported as an error and its body is never mapped.
        if (error) return completion(std::nullopt, error);
        // An error answer is an error whatever its body, so a refusing server is not an empty page.
        if (response && response->statusCode >= 300)
            return completion(std::nullopt, httpStatusError(response->statusCode));
        if (!data || data->empty()) {
            if (response) std::cout << "statusCode: " << response->statusCode << std::endl;
            return completion(std::nullopt, std::nullopt);
        }
        // An answer that cannot be read (nested too deep, cut, no JSON) is the call's error.
        JSONSerialization::ListBound page{"Items", bound.value_or(std::numeric_limits<std::size_t>::max())};
        // The bound was worked out from the query before sending and applies to the "Items" list.
        // Where the query gives none, the largest size takes its place, which amounts to no limit.
        auto answer = MediaServerAnswers::read(*data, page);
        if (!answer) return completion(std::nullopt, answer.error());
        if (!answer->is_object()) return completion(std::nullopt, std::nullopt);
        completion(std::move(*answer), std::nullopt);
    });
}

// The user id is part of the path here, so it must pass as a path segment just like the item id. A
// missing user or base URL ends the call before anything is sent.
void MediaServerFileProvider::getItem(const std::string& id, ItemCompletion completion) {
    // One snapshot serves both the path and the request, so a change of user in between cannot mix
    // two accounts.
    auto fields = snapshot();
    auto user = fields.userId && baseURL() ? pathSegment(*fields.userId) : std::nullopt;
    auto item = pathSegment(id);
    if (!user || !item) return completion(std::nullopt, noRequestError());
    getObject(fields, "Users/" + *user + "/Items/" + *item, {},
              [self = shared_from_this(), completion](std::optional<json> answer, std::optional<NSError> error) {
                  // An object without "Id" gives neither item nor error, since the error is none
                  // whenever an answer arrived.
                  if (!answer || !answer->contains("Id")) return completion(std::nullopt, error);
                  // The captured pointer keeps the client alive but has a base type; the cast is
                  // needed to reach mappingContext.
                  auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(self);
                  completion(mediaServerItemFromEmbyJSON(*answer, client->mappingContext()), std::nullopt);
              });
}

// The user id is sent as a query value here, so its presence is checked but it need not form a
// path segment. The series id does go into the path.
void MediaServerFileProvider::getSeasons(const std::string& seriesId, ItemsCompletion completion) {
    auto fields = snapshot();
    auto series = pathSegment(seriesId);
    if (!fields.userId || !series || !baseURL()) return completion(std::nullopt, noRequestError());
    getObject(fields, "Shows/" + *series + "/Seasons",
              {{"UserId", *fields.userId},
               {"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ChildCount,ProductionYear,"
                          "Status,EndDate"},
               {"EnableTotalRecordCount", "false"}},
              [self = shared_from_this(), completion](std::optional<json> answer, std::optional<NSError> error) {
                  const json* items = answer ? itemsArray(*answer) : nullptr;
                  // An answer without an "Items" array ends here with no list, which differs from
                  // the empty list given for an empty array.
                  if (!items) return completion(std::nullopt, error);
                  auto context = std::dynamic_pointer_cast<MediaServerFileProvider>(self)->mappingContext();
                  completion(readMediaServerItems(*items, [&](const json& entry) {
                                 return mediaServerItemFromEmbyJSON(entry, context);
                             }),
                             std::nullopt);
              });
}

// Works in up to two steps: it asks for the season's episodes, and if that list comes back empty
// it asks for all episodes below the series and filters them here. The completion runs after the
// last step taken, so a caller sees one result.
void MediaServerFileProvider::getEpisodes(const std::string& seriesId, const std::optional<std::string>& seasonId,
                                          ItemsCompletion completion) {
    auto fields = snapshot();
    auto series = pathSegment(seriesId);
    if (!fields.userId || !series || !baseURL()) return completion(std::nullopt, noRequestError());
    // Cast once up front because the answer handler calls another method of the client. Holding it
    // also keeps the client alive between the two requests.
    auto self = std::dynamic_pointer_cast<MediaServerFileProvider>(shared_from_this());
    getObject(fields, "Shows/" + *series + "/Episodes",
              {{"UserId", *fields.userId},
               {"SeasonId", seasonId},
               {"Fields", std::string(kEpisodeFields) + ",Overview"},
               {"ImageTypeLimit", "1"}},
              [self, seriesId, seasonId, completion](std::optional<json> answer, std::optional<NSError> error) {
                  const json* items = answer ? itemsArray(*answer) : nullptr;
                  // A failed or unreadable first answer is final: the second request is made for
                  // an empty list, not after an error.
                  if (!items) return completion(std::nullopt, error);
                  auto context = self->mappingContext();
                  auto episodes = readMediaServerItems(
                      *items, [&](const json& entry) { return mediaServerItemFromEmbyJSON(entry, context); });
                  if (!episodes.empty()) return completion(std::move(episodes), std::nullopt);
                  // Suppose season "s2" was asked and the list holds episodes of "s1", of "s2" and
                  // one with no season id: just the "s2" episode stays. One known season id is
                  // enough to start the filter, which then also drops episodes without one. If
                  // none has a season id, the whole list is kept.
                  self->getEpisodesRecursively(
                      seriesId, [seasonId, completion](std::optional<std::vector<MediaServerItem>> all,
                                                       std::optional<NSError> error) {
                          // The series' whole list: keep the asked season's episodes when they say
                          // which season they belong to, so one season never shows every season.
                          if (all && seasonId &&
                              std::any_of(all->begin(), all->end(), [](auto& e) { return e.seasonId.has_value(); }))
                              std::erase_if(*all, [&](const MediaServerItem& e) { return e.seasonId != seasonId; });
                          // The filtered list may be empty, which means no episode of that season
                          // was found and is not an error.
                          completion(std::move(all), error);
                      });
              });
}

// The server does the descent, asked for by "Recursive"; this method sends a single request. The
// parent id travels as a query value, so it is not checked as a path segment. No overview is
// requested, so episodes from this route may lack one.
void MediaServerFileProvider::getEpisodesRecursively(const std::string& parentId, ItemsCompletion completion) {
    auto fields = snapshot();
    auto user = fields.userId && baseURL() ? pathSegment(*fields.userId) : std::nullopt;
    if (!user) return completion(std::nullopt, noRequestError());
    getObject(fields, "Users/" + *user + "/Items",
              {{"ParentId", parentId},
               {"IncludeItemTypes", "episode"},
               {"Recursive", "true"},
               {"IsFolder", "false"},
               {"Fields", kEpisodeFields},
               {"ImageTypeLimit", "1"}},
              [self = shared_from_this(), completion](std::optional<json> answer, std::optional<NSError> error) {
                  const json* items = answer ? itemsArray(*answer) : nullptr;
                  if (!items) return completion(std::nullopt, error);
                  auto context = std::dynamic_pointer_cast<MediaServerFileProvider>(self)->mappingContext();
                  completion(readMediaServerItems(*items, [&](const json& entry) {
                                 return mediaServerItemFromEmbyJSON(entry, context);
                             }),
                             std::nullopt);
              });
}

// Asks for one entry and reads the first. The series id is a query value, so just the user and the
// base URL are checked before sending.
void MediaServerFileProvider::getSeriesNextUp(const std::string& seriesId, ItemCompletion completion) {
    auto fields = snapshot();
    if (!fields.userId || !baseURL()) return completion(std::nullopt, noRequestError());
    getObject(fields, "Shows/NextUp",
              {{"SeriesId", seriesId},
               {"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,EndDate"},
               {"UserId", *fields.userId},
               {"Limit", "1"}},
              [self = shared_from_this(), completion](std::optional<json> answer, std::optional<NSError> error) {
                  const json* items = answer ? itemsArray(*answer) : nullptr;
                  // Emptiness is tested before the first element is touched, because indexing an
                  // empty constant array is undefined. A series with no next episode therefore
                  // gives neither item nor error.
                  if (!items || items->empty() || !(*items)[0].is_object()) return completion(std::nullopt, error);
                  auto context = std::dynamic_pointer_cast<MediaServerFileProvider>(self)->mappingContext();
                  completion(mediaServerItemFromEmbyJSON((*items)[0], context), std::nullopt);
              });
}

// Needs no user id, unlike the reads above: the path names just the episode.
void MediaServerFileProvider::getIntroTimestamps(
    const std::string& episodeId,
    std::function<void(std::optional<JellyfinIntroTimestamps>, std::optional<NSError>)> completion) {
    auto episode = pathSegment(episodeId);
    if (!episode || !baseURL()) return completion(std::nullopt, noRequestError());
    getObject(snapshot(), "Episode/" + *episode + "/IntroTimestamps", {},
              [completion](std::optional<json> answer, std::optional<NSError> error) {
                  if (!answer) return completion(std::nullopt, error);
                  // An object without the required keys makes this none, so the completion can get
                  // neither times nor error.
                  completion(JellyfinIntroTimestamps::fromServerJSON(*answer), std::nullopt);
              });
}

// Differs from the other list reads in its result: a caller that gets no error always gets a list,
// even if the body was empty or had no "Items" array.
void MediaServerFileProvider::getAdditionalParts(const std::string& itemId, ItemsCompletion completion) {
    auto item = pathSegment(itemId);
    if (!item || !baseURL()) return completion(std::nullopt, noRequestError());
    getObject(snapshot(), "Videos/" + *item + "/AdditionalParts", {},
              [self = shared_from_this(), completion](std::optional<json> answer, std::optional<NSError> error) {
                  // Errors go first, so a refused request is not mistaken for a video without
                  // further parts.
                  if (error) return completion(std::nullopt, error);
                  // Once asked, the list is never absent: empty when nothing could be read.
                  std::vector<MediaServerItem> parts;
                  if (const json* items = answer ? itemsArray(*answer) : nullptr) {
                      auto context = std::dynamic_pointer_cast<MediaServerFileProvider>(self)->mappingContext();
                      parts = readMediaServerItems(
                          *items, [&](const json& entry) { return mediaServerItemFromEmbyJSON(entry, context); });
                  }
                  completion(std::move(parts), std::nullopt);
              });
}

// Reads the server's capitalised keys. The episode id and the validity flag are required; each
// time may be missing on its own. A record marked not valid is still returned, so callers must
// look at the flag before using the times.
std::optional<JellyfinIntroTimestamps> JellyfinIntroTimestamps::fromServerJSON(const json& object) {
    auto id = MediaServerJSON::text(object, "EpisodeId");
    auto valid = MediaServerJSON::boolean(object, "Valid");
    if (!id || !valid) return std::nullopt;
    return JellyfinIntroTimestamps{*id,
                                   *valid,
                                   MediaServerJSON::number(object, "IntroStart"),
                                   MediaServerJSON::number(object, "IntroEnd"),
                                   MediaServerJSON::number(object, "ShowSkipPromptAt"),
                                   MediaServerJSON::number(object, "HideSkipPromptAt")};
}

// Writes the lower-case keys that fromJSON reads, not the server's spelling, so the output cannot
// be fed back to fromServerJSON.
json JellyfinIntroTimestamps::toJSON() const {
    json out{{"episodeId", episodeId}, {"valid", valid}};
    // An unset time leaves its key out instead of writing null. A record with just an intro start
    // of 12.5 has three keys: the id, the flag and "introStart".
    auto put = [&](const char* key, const std::optional<double>& value) {
        if (value) out[key] = *value;
    };
    put("introStart", introStart);
    put("introEnd", introEnd);
    put("showSkipPromptAt", showSkipPromptAt);
    put("hideSkipPromptAt", hideSkipPromptAt);
    return out;
}

// The counterpart of toJSON: a record written there comes back with the same times set and unset.
// A key renamed in one must be renamed in the other, or stored records lose that value.
std::optional<JellyfinIntroTimestamps> JellyfinIntroTimestamps::fromJSON(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = object.find("episodeId");
    auto valid = object.find("valid");
    // Each presence test stands before the type test of the same key, because an end iterator must
    // not be dereferenced. A flag stored as text or as a number rejects the whole record.
    if (id == object.end() || !id->is_string() || valid == object.end() || !valid->is_boolean()) return std::nullopt;
    return JellyfinIntroTimestamps{id->get<std::string>(),
                                   valid->get<bool>(),
                                   MediaServerJSON::number(object, "introStart"),
                                   MediaServerJSON::number(object, "introEnd"),
                                   MediaServerJSON::number(object, "showSkipPromptAt"),
                                   MediaServerJSON::number(object, "hideSkipPromptAt")};
}
