// Title and person search, suggestions, and a person's works.
#include "ArdoFileProvider/MediaServer/MediaServerAnswers.h"
#include "ArdoFileProvider/MediaServer/MediaServerCallOutcome.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace {

constexpr const char* kSearchFields =
    "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,EndDate,Prefix";

// The items of a readable answer, or the error that explains why there are none.
struct ItemList {
    std::optional<std::vector<MediaServerItem>> items;
    std::optional<NSError> error;
};

ItemList readItems(const std::optional<nlohmann::json>& answer, const std::optional<NSError>& error,
                   const MediaServerEmbyContext& context, bool searchableOnly) {
    if (!answer) return {std::nullopt, error};
    auto list = answer->find("Items");
    if (list == answer->end() || !list->is_array())
        return {std::nullopt, error ? error : urlError(NSURLErrorBadServerResponse, std::nullopt)};
    auto items = readMediaServerItems(*list, [&context](const nlohmann::json& object) {
        return mediaServerItemFromEmbyJSON(object, context);
    });
    if (searchableOnly)
        std::erase_if(items, [](const MediaServerItem& item) { return !item.type || !isSearchable(*item.type); });
    return {std::move(items), std::nullopt};
}

} // namespace

void MediaServerFileProvider::sendItemsQuery(
    const std::vector<URLQueryItem>& query, double timeout,
    std::function<void(std::optional<nlohmann::json>, std::optional<NSError>)> completion) {
    auto user = userId();
    auto segment = user ? mediaServerIdSegment(*user) : std::nullopt;
    auto request = segment ? makeRequest("Users/" + *segment + "/Items", query, "GET", timeout) : std::nullopt;
    if (!request) return completion(std::nullopt, noRequestError());
    startDataTask(*request, [completion, bound = MediaServerAnswers::pageItemBound(query)](
                                std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
        auto answer = MediaServerAnswers::readObject(data, bound);
        if (!answer && response) std::cout << "statusCode: " << response->statusCode << std::endl;
        // A JSON answer is read whatever its status; the status explains a missing list.
        auto failed = mediaServerCallError(response, error);
        if (!answer && !failed) failed = urlError(NSURLErrorBadServerResponse, std::nullopt);
        completion(std::move(answer), std::move(failed));
    });
}

void MediaServerFileProvider::searchItems(const std::string& term, ItemsCompletion completion) {
    std::vector<URLQueryItem> query{{"SearchTerm", term},
                                    {"Fields", kSearchFields},
                                    {"EnableImageTypes", "Primary,Backdrop,Thumb"},
                                    {"ImageTypeLimit", "1"},
                                    {"SortBy", "SortName"},
                                    {"SortOrder", "Ascending"},
                                    {"Recursive", "true"},
                                    {"GroupProgramsBySeries", "true"},
                                    {"IncludeItemTypes", "Folder,Movie,Series,Video,Person"}};
    auto user = userId();
    if (!user || !mediaServerIdSegment(*user) || !baseURL()) return completion(std::nullopt, noRequestError());
    std::weak_ptr<MediaServerFileProvider> weak = std::static_pointer_cast<MediaServerFileProvider>(self());
    auto context = mappingContext();
    sendItemsQuery(query, 10, [weak, term, context, completion](std::optional<nlohmann::json> answer,
                                                                std::optional<NSError> error) {
        auto first = readItems(answer, error, context, true);
        auto client = weak.lock();
        if (!client) return completion(first.items ? first.items : std::vector<MediaServerItem>{}, first.error);
        // A failed first stage contributes nothing; its error counts only if the second fails too.
        client->searchItemsByNamePrefix(term, first.items.value_or(std::vector<MediaServerItem>{}),
                                        first.items ? std::nullopt : first.error, completion);
    });
}

void MediaServerFileProvider::searchItemsByNamePrefix(const std::string& term, std::vector<MediaServerItem> results,
                                                      std::optional<NSError> firstError, ItemsCompletion completion) {
    std::vector<URLQueryItem> query{{"NameStartsWith", term},
                                    {"Fields", kSearchFields},
                                    {"EnableImageTypes", "Primary,Backdrop,Thumb"},
                                    {"ImageTypeLimit", "1"},
                                    {"SortBy", "SortName"},
                                    {"SortOrder", "Ascending"},
                                    {"Recursive", "true"},
                                    {"GroupProgramsBySeries", "true"}};
    auto user = userId();
    if (!user || !mediaServerIdSegment(*user) || !baseURL()) {
        if (firstError) return completion(std::nullopt, firstError);
        return completion(std::move(results), std::nullopt);
    }
    auto context = mappingContext();
    sendItemsQuery(query, 60, [results = std::move(results), firstError, context, completion](
                                  std::optional<nlohmann::json> answer, std::optional<NSError> error) mutable {
        auto second = readItems(answer, error, context, true);
        if (!second.items) {
            if (firstError) return completion(std::nullopt, firstError);
            return completion(std::move(results), std::nullopt);
        }
        for (auto& item : *second.items) {
            bool listed = std::any_of(results.begin(), results.end(), [&](const MediaServerItem& have) {
                return have.id == item.id && have.type == item.type;
            });
            if (!listed) results.push_back(std::move(item));
        }
        completion(std::move(results), std::nullopt);
    });
}

void MediaServerFileProvider::searchPersons(const std::string& term, ItemsCompletion completion) {
    auto user = userId();
    if (!user) return completion(std::nullopt, noRequestError());
    std::vector<URLQueryItem> query{{"SearchTerm", term},
                                    {"Limit", "24"},
                                    {"Fields", "PrimaryImageAspectRatio,CanDelete,BasicSyncInfo,MediaSourceCount"},
                                    {"Recursive", "true"},
                                    {"EnableTotalRecordCount", "false"},
                                    {"ImageTypeLimit", "1"},
                                    {"IncludePeople", "true"},
                                    {"IncludeMedia", "false"},
                                    {"IncludeGenres", "false"},
                                    {"IncludeStudios", "false"},
                                    {"IncludeArtists", "false"},
                                    {"userId", *user}};
    auto request = makeRequest("Persons", query, "GET", 30);
    if (!request) return completion(std::nullopt, noRequestError());
    auto context = mappingContext();
    startDataTask(*request, [context, completion, bound = MediaServerAnswers::pageItemBound(query)](
                                std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
        auto answer = MediaServerAnswers::readObject(data, bound);
        auto failed = mediaServerCallError(response, error);
        auto read = readItems(answer, failed, context, true);
        if (read.items && !failed) return completion(std::move(read.items), std::nullopt);
        // Once sent, the list is never absent: the screens append it to the titles.
        completion(read.items.value_or(std::vector<MediaServerItem>{}),
                   failed ? failed : read.error);
    });
}

void MediaServerFileProvider::getSearchSuggestions(ItemsCompletion completion) {
    std::vector<URLQueryItem> query{{"SortBy", "IsFavoriteOrLiked,Random"},
                                    {"IncludeItemTypes", "Movie,Series"},
                                    {"Limit", "20"},
                                    {"Recursive", "true"},
                                    {"EnableImages", "false"},
                                    {"EnableTotalRecordCount", "false"},
                                    {"ImageTypeLimit", "0"}};
    auto context = mappingContext();
    sendItemsQuery(query, 60, [context, completion](std::optional<nlohmann::json> answer,
                                                    std::optional<NSError> error) {
        auto read = readItems(answer, error, context, false);
        completion(std::move(read.items), read.items ? std::nullopt : read.error);
    });
}

void MediaServerFileProvider::getPersonItems(const std::string& personId, ItemsCompletion completion) {
    std::vector<URLQueryItem> query{{"Fields", kSearchFields},
                                    {"EnableImageTypes", "Primary,Backdrop,Thumb"},
                                    {"ImageTypeLimit", "1"},
                                    {"SortBy", "SortName"},
                                    {"SortOrder", "Ascending"},
                                    {"Recursive", "true"},
                                    {"CollapseBoxSetItems", "false"},
                                    {"PersonIds", personId},
                                    {"IncludeItemTypes", "Movie,Series,Episode,Video"}};
    auto context = mappingContext();
    sendItemsQuery(query, 60, [context, completion](std::optional<nlohmann::json> answer,
                                                    std::optional<NSError> error) {
        auto read = readItems(answer, error, context, false);
        if (!read.items) return completion(std::nullopt, read.error);
        auto works = removeEpisodesOfListedSeries(std::move(*read.items));
        sortPersonItems(works);
        completion(std::move(works), std::nullopt);
    });
}

std::vector<MediaServerItem> MediaServerFileProvider::removeEpisodesOfListedSeries(std::vector<MediaServerItem> items) {
    std::set<std::string> series;
    for (const auto& item : items)
        if (item.type == MediaServerItemType::Series) series.insert(item.id);
    std::erase_if(items, [&series](const MediaServerItem& item) {
        if (item.type != MediaServerItemType::Episode) return false;
        return !item.seriesId || series.count(*item.seriesId) > 0;
    });
    return items;
}

void MediaServerFileProvider::sortPersonItems(std::vector<MediaServerItem>& items) {
    auto key = [](const MediaServerItem& item) { return item.type ? rawValue(*item.type) : std::string(); };
    std::stable_sort(items.begin(), items.end(),
                     [&key](const MediaServerItem& a, const MediaServerItem& b) { return key(a) > key(b); });
}
