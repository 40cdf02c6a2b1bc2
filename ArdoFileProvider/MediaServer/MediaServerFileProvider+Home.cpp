// The home page's rows and the library browser's pages.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "ArdoFileProvider/MediaServer/MediaServerAnswers.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "Platform/Foundation/JSON.h"

#include <algorithm>
#include <iostream>

using nlohmann::json;

namespace {

const char* const kListFields = "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,EndDate";
const char* const kImageTypes = "Primary,Backdrop,Thumb";

// A view without a collection type, or with one that is no string, is kept. Only a type that is
// named but unknown to the enum drops the view.
bool servedView(const json& view) {
    auto type = view.find("CollectionType");
    if (type == view.end() || !type->is_string()) return true;
    return MediaServerItemCollectionTypeFromRawValue(type->get<std::string>()).has_value();
}

// The pointer leads into the answer and is valid only as long as the answer is. Null means there
// is no "Items" array; an empty array still gives a pointer.
const json* itemsOf(const json& answer) {
    auto found = answer.find("Items");
    return found != answer.end() && found->is_array() ? &*found : nullptr;
}

} // namespace

// The common path for the rows and pages whose answer is an object with "Items": getObject fetches
// it, each entry is mapped to an item, and keep then filters the result. A null keep lets
// everything through. The returned task is that of the request.
std::shared_ptr<URLSessionDataTask> MediaServerFileProvider::getItemList(
    const Fields& fields, const std::string& path, const std::vector<URLQueryItem>& query,
    std::function<bool(const MediaServerItem&)> keep, std::optional<std::string> genresParent,
    ItemsCompletion completion) {
    return getObject(fields, path, query,
              [self = shared_from_this(), keep, genresParent, completion](std::optional<json> answer,
                                                                         std::optional<NSError> error) {
                  // No list gives no items, together with whatever error came along. That error
                  // may be empty when the answer was read but has no "Items", so callers must test
                  // the items and not only the error. An empty "Items" gives an empty list
                  // instead.
                  const json* found = answer ? itemsOf(*answer) : nullptr;
                  if (!found) return completion(std::nullopt, error);
                  // Read when the answer arrives, not when the request is sent, so the items are
                  // mapped with the context of that moment.
                  auto context = std::dynamic_pointer_cast<MediaServerFileProvider>(self)->mappingContext();
                  auto items = readMediaServerItems(*found, [&](const json& entry) {
                      return mediaServerItemFromEmbyJSON(entry, context, genresParent);
                  });
                  // This filter runs after the server has cut the page, so fewer items than the
                  // limit may come back although more pages follow. A caller that pages has to
                  // step by its limit: with 50 asked and 47 kept, the next start is 50, not 47.
                  if (keep) std::erase_if(items, [&](const MediaServerItem& item) { return !keep(item); });
                  completion(std::move(items), std::nullopt);
              });
}

void MediaServerFileProvider::getUserViews(ItemsCompletion completion) {
    // One snapshot serves both the user in the path and the request itself, so a change of sign-in
    // between the two cannot mix two users. The id goes through pathSegment because it becomes
    // part of the path; an id that gives no segment ends in the same error as a missing one.
    auto fields = snapshot();
    auto user = fields.userId && baseURL() ? pathSegment(*fields.userId) : std::nullopt;
    if (!user) return completion(std::nullopt, noRequestError());
    getObject(fields, "Users/" + *user + "/Views", {{"IncludeExternalContent", "false"}},
              [self = shared_from_this(), completion](std::optional<json> answer,
                                                      std::optional<NSError> error) {
                  if (!answer || !itemsOf(*answer)) return completion(std::nullopt, error);
                  // Music and book libraries are not ours to show. The answer is this call's
                  // own: its list is filtered in place, never copied.
                  json& views = (*answer)["Items"];
                  // get_ptr cannot be null here, as itemsOf has just shown that "Items" is an
                  // array. Entries that are no objects are not judged by the filter and are left
                  // to the reader, since servedView looks up a key.
                  std::erase_if(*views.get_ptr<json::array_t*>(),
                                [](const json& view) { return view.is_object() && !servedView(view); });
                  auto context = std::dynamic_pointer_cast<MediaServerFileProvider>(self)->mappingContext();
                  completion(readMediaServerItems(
                                 views, [&](const json& entry) { return mediaServerItemFromEmbyJSON(entry, context); }),
                             std::nullopt);
              });
}

void MediaServerFileProvider::getResumeItems(ItemsCompletion completion) {
    auto fields = snapshot();
    auto user = fields.userId && baseURL() ? pathSegment(*fields.userId) : std::nullopt;
    if (!user) return completion(std::nullopt, noRequestError());
    // Asks for one short row of at most 12 videos. There is no start index, so the row cannot be
    // continued with a second page.
    getItemList(fields, "Users/" + *user + "/Items/Resume",
                {{"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear"},
                 {"Recursive", "true"},
                 {"MediaTypes", "Video"},
                 {"Limit", "12"},
                 {"ImageTypeLimit", "1"},
                 {"EnableImageTypes", kImageTypes}},
                nullptr, std::nullopt, std::move(completion));
}

void MediaServerFileProvider::getNextUp(ItemsCompletion completion) {
    auto fields = snapshot();
    // Here the user id travels as a query value and not in the path, so it needs no pathSegment
    // and only its presence is tested.
    if (!fields.userId || !baseURL()) return completion(std::nullopt, noRequestError());
    getItemList(fields, "Shows/NextUp",
                {{"Fields", "PrimaryImageAspectRatio,DateCreated,BasicSyncInfo,Path,MediaSourceCount"},
                 {"UserId", *fields.userId},
                 {"MediaTypes", "Video"},
                 {"Limit", "20"},
                 {"ImageTypeLimit", "1"},
                 {"EnableTotalRecordCount", "false"},
                 {"DisableFirstEpisode", "false"},
                 {"EnableRewatching", "false"},
                 {"EnableImageTypes", kImageTypes}},
                nullptr, std::nullopt, std::move(completion));
}

// Does not go through getItemList, which would look for "Items" and find none. It sends its own
// request, checks the status itself and maps the bare list with the same item reader as the other
// rows.
void MediaServerFileProvider::getLatestItems(const std::string& parentId, ItemsCompletion completion) {
    auto fields = snapshot();
    auto user = fields.userId && baseURL() ? pathSegment(*fields.userId) : std::nullopt;
    if (!user) return completion(std::nullopt, noRequestError());
    // Kept in a variable because it is used twice: for the request and for the item bound that
    // limits the reading of its answer. A changed limit thus reaches both.
    const std::vector<URLQueryItem> query{
        {"ParentId", parentId},           {"Fields", kListFields}, {"Recursive", "true"},
        {"MediaTypes", "Video"},          {"Limit", "20"},         {"ImageTypeLimit", "1"},
        {"EnableImageTypes", kImageTypes}};
    auto request = makeRequest(fields, "Users/" + *user + "/Items/Latest", query, "GET", 60, true);
    if (!request) return completion(std::nullopt, noRequestError());
    auto self = std::dynamic_pointer_cast<MediaServerFileProvider>(shared_from_this());
    // This answer is a bare list, not an object with "Items".
    startDataTask(*request, [self, completion, bound = *MediaServerAnswers::pageItemBound(query)](
                                std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
        // The order matters: a transport error first, then the status, and the body last, so that
        // the error page of a refused request is not parsed as a list. An empty body is no error
        // and gives neither items nor error.
        if (error) return completion(std::nullopt, error);
        if (response && response->statusCode >= 300)
            return completion(std::nullopt, httpStatusError(response->statusCode));
        if (!data || data->empty()) return completion(std::nullopt, std::nullopt);
        JSONSerialization::ListBound page{"", bound};
        auto read = MediaServerAnswers::read(*data, page);
        if (!read) return completion(std::nullopt, read.error());
        json list = std::move(*read);
        // An empty list is answered as no items at all, unlike in getItemList, where it stays an
        // empty list. Callers have to take both forms as nothing to show.
        if (!list.is_array() || list.empty()) {
            if (response) std::cout << "statusCode: " << response->statusCode << std::endl;
            return completion(std::nullopt, std::nullopt);
        }
        auto context = self->mappingContext();
        completion(readMediaServerItems(list, [&](const json& entry) { return mediaServerItemFromEmbyJSON(entry, context); }),
                   std::nullopt);
    });
}

std::shared_ptr<URLSessionDataTask> MediaServerFileProvider::getFavoriteItems(MediaServerItemType type,
                                                                              ItemsCompletion completion) {
    auto fields = snapshot();
    auto user = fields.userId && baseURL() ? pathSegment(*fields.userId) : std::nullopt;
    if (!user) {
        // Without a user the completion runs before the method returns, and there is no task to
        // hand back. Callers must accept a null task.
        completion(std::nullopt, noRequestError());
        return nullptr;
    }
    return getItemList(fields, "Users/" + *user + "/Items",
                {{"SortOrder", "Ascending"},
                 {"Filters", "IsFavorite"},
                 {"Recursive", "true"},
                 {"Fields", kListFields},
                 {"CollapseBoxSetItems", "false"},
                 {"IncludeItemTypes", rawValue(type)},
                 {"SortBy", type == MediaServerItemType::Episode ? "SeriesSortName,ParentIndexNumber,IndexNumber,SortName"
                                                                 : "SortName"}},
                nullptr, std::nullopt, std::move(completion));
}

// Builds one query from the parent, the sub view, the paging and the sorting, then lets
// getItemList fetch and map it. The general parameters come first; the switch adds what only one
// kind of view needs.
void MediaServerFileProvider::getLibraryItems(const std::optional<MediaServerItem>& parent,
                                              std::optional<bool> isFavorite,
                                              std::optional<MediaServerSubViewType> subViewType,
                                              std::optional<int> startIndex, std::optional<int> limit,
                                              const std::optional<std::string>& sortBy,
                                              const std::optional<std::string>& sortOrder,
                                              ItemsCompletion completion) {
    using View = MediaServerSubViewType;
    auto fields = snapshot();
    auto user = fields.userId && baseURL() ? pathSegment(*fields.userId) : std::nullopt;
    if (!user) return completion(std::nullopt, noRequestError());
    // An absent sub view equals none of the values, so every test below is false then and the
    // plain listing with the default sort is asked for.
    auto is = [&](View view) { return subViewType == view; };
    std::string path = is(View::Genres) ? "Genres" : "Users/" + *user + "/Items";
    std::vector<URLQueryItem> query{{"Fields", std::string(kListFields) + ",Prefix"},
                                    {"EnableImageTypes", kImageTypes},
                                    {"ImageTypeLimit", "1"}};
    // Paging needs both values. A start of 40 without a limit sends neither, and the listing is
    // asked for from its beginning.
    if (startIndex && limit) {
        query.push_back({"StartIndex", std::to_string(*startIndex)});
        query.push_back({"Limit", std::to_string(*limit)});
    }
    // Both false and no value add nothing; false does not ask for the items that are not
    // favourites.
    if (isFavorite == true) query.push_back({"isFavorite", "true"});
    // Inside one genre the parent is the genre itself, so the library it was listed from goes out
    // as "ParentId" and the genre's own id follows in the switch as "GenreIds".
    if (parent) query.push_back({"ParentId", is(View::Genre) ? parent->genresParentItemId : parent->id});
    // Sort key and direction fall back separately: a caller's key without a direction still gets
    // "Ascending". A playlist keeps its own item order, and a box set gets no default for either,
    // which leaves the order to the server.
    if (sortBy) query.push_back({"SortBy", *sortBy});
    else if (is(View::Playlist)) query.push_back({"SortBy", "ListItemOrder"});
    else if (!is(View::BoxSet)) query.push_back({"SortBy", "SortName"});
    if (sortOrder) query.push_back({"SortOrder", *sortOrder});
    else if (!is(View::BoxSet)) query.push_back({"SortOrder", "Ascending"});

    auto collection = parent ? parent->collectionType : std::nullopt;
    if (subViewType) switch (*subViewType) {
        case View::Videos:
            query.push_back({"Recursive", "true"});
            // The item type depends on the parent's collection, so without a parent no type is
            // sent. A music video library asks for "MusicVideo", all others for "Video".
            if (parent)
                query.push_back({"IncludeItemTypes",
                                 collection == MediaServerItemCollectionType::MusicVideos ? "MusicVideo" : "Video"});
            break;
        case View::Movies:
            query.push_back({"IncludeItemTypes", "Movie"});
            query.push_back({"Recursive", "true"});
            break;
        case View::Series:
            query.push_back({"IncludeItemTypes", "Series"});
            query.push_back({"Recursive", "true"});
            break;
        case View::Episodes:
            query.push_back({"IncludeItemTypes", "Episode"});
            // Virtual episodes are entries without a media file, such as missing or unaired ones,
            // and could not be played.
            query.push_back({"ExcludeLocationTypes", "Virtual"});
            query.push_back({"Recursive", "true"});
            break;
        // The one view here that asks for direct children only, so the folder structure stays
        // visible.
        case View::Folders: query.push_back({"Recursive", "false"}); break;
        case View::Genres:
            query.push_back({"Recursive", "true"});
            // The genre path does not contain the user, unlike the path of the other views, so the
            // id has to go into the query.
            query.push_back({"userId", *fields.userId});
            break;
        case View::Genre:
            query.push_back({"IncludeItemTypes", "Movie,Series,Video"});
            query.push_back({"Recursive", "true"});
            if (parent) query.push_back({"GenreIds", parent->id});
            break;
        case View::Favorite:
            query.push_back({"Recursive", "true"});
            if (collection == MediaServerItemCollectionType::Movies) {
                query.push_back({"IncludeItemTypes", "Movie"});
                query.push_back({"Filters", "IsFavorite"});
            } else if (collection == MediaServerItemCollectionType::TVShows) {
                query.push_back({"IncludeItemTypes", "Series,Episode"});
                query.push_back({"IsFavorite", "true"});
            }
            break;
        default: break;
        }
    // Each genre is mapped with the id of the library it was listed from. Opening that genre later
    // needs the library again for its "ParentId".
    std::optional<std::string> genresParent;
    if (is(View::Genres) && parent) genresParent = parent->id;
    // Items without a type or with an unsupported one are dropped after the answer, so a page can
    // be shorter than the limit asked for.
    getItemList(fields, path, query,
                [](const MediaServerItem& item) { return item.type && isSupported(*item.type); }, genresParent,
                std::move(completion));
}

// Splits a stored sort into key and direction, so both are given or neither. With no sort the
// defaults of the other overload apply.
void MediaServerFileProvider::getLibraryItems(const std::optional<MediaServerItem>& parent,
                                              std::optional<bool> isFavorite,
                                              std::optional<MediaServerSubViewType> subViewType,
                                              std::optional<int> startIndex, std::optional<int> limit,
                                              const std::optional<MediaServerDefaultSort>& sort,
                                              ItemsCompletion completion) {
    getLibraryItems(parent, isFavorite, subViewType, startIndex, limit,
                    sort ? std::optional(sort->item) : std::nullopt, sort ? std::optional(sort->order) : std::nullopt,
                    std::move(completion));
}
