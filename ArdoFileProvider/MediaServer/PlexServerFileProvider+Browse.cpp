// The read calls with which the media-server screens browse a Plex server: sections, hubs,
// pages of a library place, the next episode, a person's works, children and the search.

#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"
#include "ArdoFileProvider/MediaServer/PlexAnswer.h"
#include "ArdoFileProvider/MediaServer/PlexMetadataPage.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Platform/Foundation/URLComponents.h"

#include <algorithm>

using nlohmann::json;
using QueryItems = std::vector<std::pair<std::string, std::string>>;

namespace {

// Built on the first call and kept for the rest of the run. Callers get a const reference, so a
// request that needs more items must copy these, as withIncludes does.
const QueryItems& includeItems() {
    static const QueryItems items{{"includeCollections", "1"},
                                  {"includeExternalMedia", "1"},
                                  {"includeAdvanced", "1"},
                                  {"includeMeta", "1"}};
    return items;
}

// The caller's own items come first and the shared flags follow: {{"type", "2"}} becomes type=2
// and then the four include flags. An empty list gives just the flags.
QueryItems withIncludes(QueryItems first) {
    first.insert(first.end(), includeItems().begin(), includeItems().end());
    return first;
}

// Entries that are not objects, and objects the mapping turns down, are dropped without a sign, so
// the result can be shorter than the list. The server's order is kept. Callers check beforehand
// that the list is an array.
std::vector<MediaServerItem> mapped(const json& list, const MediaServerPlexContext& context) {
    std::vector<MediaServerItem> items;
    for (const auto& metadata : list)
        if (auto item =
                metadata.is_object() ? mediaServerItemFromPlexMetadata(metadata, context) : std::nullopt)
            items.push_back(std::move(*item));
    return items;
}

// Only the first part of a compound key turns: "season.index,season.titleSort" sorts seasons
// downwards and keeps titles of one season upwards.
std::string sortValue(std::optional<MediaServerSortItem> item, std::optional<MediaServerSortOrder> order) {
    // A sort needs both its field and its direction; with one of them missing, the list falls back
    // to titles upwards.
    if (!item || !order) return "titleSort";
    std::string key = rawValue(*item);
    if (*order == MediaServerSortOrder::Ascending) return key;
    auto comma = key.find(',');
    // Downwards, "season.index,season.titleSort" is cut at its comma into
    // "season.index:desc,season.titleSort", while a key without a comma, such as "titleSort",
    // becomes "titleSort:desc".
    return comma == std::string::npos ? key + ":desc" : key.substr(0, comma) + ":desc" + key.substr(comma);
}

// One listing on the server. The path has no leading slash, because callURL puts one in front. An
// empty query is not the same as an absent one: getSectionItems still adds sorting and paging to
// the empty one.
struct Place {
    std::string path;
    std::optional<QueryItems> query; // absent: the request goes without any query
};

// Picks the request for a view opened inside an item. The item's id serves as section key in most
// views, but as playlist id or folder path in others. A view without a case here gives nullopt,
// which getSectionItems passes on as a failed read.
std::optional<Place> placeOf(const MediaServerItem& parent, MediaServerSubViewType view) {
    const std::string& id = parent.id;
    // The section views built with this share one path and differ just in the type: the series
    // view of section 5 asks for library/sections/5/all with type=2 and the include flags.
    auto all = [&](const char* type) {
        return Place{"library/sections/" + id + "/all", withIncludes({{"type", type}})};
    };
    switch (view) {
    case MediaServerSubViewType::PlexPlaylists:
        return Place{"playlists", withIncludes({{"playlistType", "video"}})};
    case MediaServerSubViewType::Playlist:
        // The query is present but empty on purpose: with an absent one the entries would be
        // requested without sort and page window.
        return Place{"playlists/" + id + "/items", QueryItems{}};
    case MediaServerSubViewType::PlexMovies:
        return all("1");
    case MediaServerSubViewType::PlexSeries:
        return all("2");
    case MediaServerSubViewType::PlexSeasons:
        return all("3");
    case MediaServerSubViewType::PlexEpisodes:
        return all("4");
    case MediaServerSubViewType::Collections:
        return Place{"library/sections/" + id + "/collections", withIncludes({})};
    case MediaServerSubViewType::PlexFolders: {
        Place place{"library/sections/" + id + "/folder", QueryItems{}};
        // A folder of a folder listing is named by its server path, query included.
        auto key = parent.type == MediaServerItemType::PlexFolder ? URLComponents::string(id) : std::nullopt;
        // A plain section key such as "3" does not start with a slash and keeps the section's top
        // folder. A folder id such as "/library/sections/3/folder?parent=12" becomes the path
        // library/sections/3/folder with the query parent=12.
        if (key && key->path().starts_with("/")) {
            place.path = key->path().substr(1);
            // The default query must go before the folder's own is filled in. If the folder's path
            // brings no query, it stays absent, and no include flags, sort or page window are
            // added later.
            place.query.reset();
            if (auto items = key->queryItems()) {
                place.query.emplace();
                for (const auto& item : *items)
                    place.query->emplace_back(item.name, item.value.value_or(""));
            }
        }
        if (place.query) {
            place.query->emplace_back("includeCollections", "1");
            place.query->emplace_back("includeExternalMedia", "1");
        }
        return place;
    }
    default:
        return std::nullopt;
    }
}

// The second filter of the search, applied after the hub kinds: an item without a type, or with
// one not listed here, is left out of the results.
bool isSearchResult(const std::optional<MediaServerItemType>& type) {
    using T = MediaServerItemType;
    if (!type) return false;
    for (T kept : {T::Video, T::Movie, T::AdultVideo, T::MusicVideo, T::Episode, T::Series, T::Season,
                   T::Person, T::Actor, T::Director})
        if (*type == kept) return true;
    return false;
}

// Accepts a null pointer, as plexAnswerAt may find nothing, and answers false for it. An empty
// array counts as true, so search stays with an empty Metadata list and does not turn to
// Directory.
bool isArrayOfObjects(const json* value) {
    return value && value->is_array() &&
           std::all_of(value->begin(), value->end(), [](const json& element) { return element.is_object(); });
}

} // namespace

// The common way for lists of items: the body is fetched by readBody and mapped with a context of
// the given width and height. The completion gets nullopt on failure and a list, possibly empty,
// on success.
void PlexServerFileProvider::readItems(const std::string& path, const QueryItems& query, int64_t width,
                                       int64_t height, ItemsCompletion completion) {
    auto context = mappingContext(width, height);
    // Pages are read in one pass into their items, without a JSON tree of the answer.
    auto answer = [completion, context, links = imageLinks_](const Data& body) {
        // The view borrows the bytes of the body and is good just for this call. Dereferencing
        // links relies on the context check below: imageLinks_ is null only when there is no
        // mapping root, and then mappingContext gives nothing and no request starts.
        auto page = PlexMetadataPage::read(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), *context, *links);
        // Returning false makes readBody call its failure callback, which completes with nullopt.
        // Completing here as well would report the same read twice.
        if (!page.readable) return false;
        completion(std::move(page.items));
        return true;
    };
    // A false from readBody means nothing was sent and neither callback will run, so the
    // completion has to be called here.
    if (!context || !readBody(path, query, answer, [completion] { completion(std::nullopt); }))
        completion(std::nullopt);
}

// Takes the entries of the first hub in the answer and ignores the others. A hub with an empty
// Metadata list gives an empty list, whereas a missing hub or Metadata list gives nullopt.
void PlexServerFileProvider::readFirstHub(const std::string& path, const QueryItems& query,
                                          ItemsCompletion completion) {
    auto context = mappingContext(640, 360);
    // read counts an object body as handled once this returns, and does not call the failure
    // callback afterwards. So each way out of here must complete by itself.
    auto answer = [completion, context](const json& body) {
        auto* hubs = plexAnswerAt(body, {"MediaContainer", "Hub"});
        if (!hubs || !hubs->is_array() || hubs->empty()) return completion(std::nullopt);
        auto* list = plexAnswerAt(hubs->front(), {"Metadata"});
        if (!list || !list->is_array()) return completion(std::nullopt);
        completion(mapped(*list, *context));
    };
    if (!context || !read(path, query, answer, [completion] { completion(std::nullopt); }))
        completion(std::nullopt);
}

void PlexServerFileProvider::getLibrarySections(SectionsCompletion completion) {
    // A list without video libraries completes with an empty vector, and an unreadable one with
    // nullopt, so a caller can tell the two apart.
    auto answer = [completion](const json& body) {
        auto* list = plexAnswerAt(body, {"MediaContainer", "Directory"});
        if (!list || !list->is_array()) return completion(std::nullopt);
        std::vector<PlexServerSection> sections;
        for (const auto& object : *list) {
            auto section = PlexServerSection::fromDictionary(object);
            using S = PlexServerScanerType;
            // Photo and music libraries have nothing the players could show.
            if (section && section->scannerType &&
                (*section->scannerType == S::TVShow || *section->scannerType == S::TVSeries ||
                 *section->scannerType == S::Movie || *section->scannerType == S::MovieScanner ||
                 *section->scannerType == S::Video))
                sections.push_back(std::move(*section));
        }
        completion(std::move(sections));
    };
    if (!read("library/sections", {}, answer, [completion] { completion(std::nullopt); }))
        completion(std::nullopt);
}

void PlexServerFileProvider::getContinueWatching(ItemsCompletion completion) {
    readFirstHub("hubs/continueWatching",
                 {{"count", "12"},
                  {"includeLibraryPlaylists", "1"},
                  {"includeStations", "1"},
                  {"includeRecentChannels", "1"},
                  {"includeMeta", "1"},
                  {"includeExternalMetadata", "1"},
                  {"excludeFields", "summary"}},
                 std::move(completion));
}

// Since readFirstHub takes whichever hub comes first, leaving out the continue-watching hub
// matters: if it were in the answer, its entries could be taken for the promoted ones.
void PlexServerFileProvider::getPromotedHubs(const std::string& sectionKey, ItemsCompletion completion) {
    readFirstHub("hubs/promoted",
                 {{"contentDirectoryID", sectionKey},
                  {"count", "20"},
                  {"includeMeta", "1"},
                  {"excludeContinueWatching", "1"},
                  {"excludeFields", "summary"}},
                 std::move(completion));
}

void PlexServerFileProvider::getSectionItems(const MediaServerItem& parent,
                                             std::optional<MediaServerSubViewType> subViewType,
                                             std::optional<int64_t> start, std::optional<int64_t> size,
                                             std::optional<MediaServerSortItem> sortItem,
                                             std::optional<MediaServerSortOrder> sortOrder,
                                             ItemsCompletion completion) {
    // An empty id is refused for every view, even for the playlist overview, whose path does not
    // use it.
    auto place = subViewType && !parent.id.empty() ? placeOf(parent, *subViewType) : std::nullopt;
    if (!place) return completion(std::nullopt);
    if (place->query) {
        // This tests presence, not value, so a start of 0 is a valid first page. Start 100 with
        // size 50 asks for entries 100 to 149; with just one of the two given, no page window is
        // sent.
        if (start && size) {
            place->query->emplace_back("X-Plex-Container-Start", std::to_string(*start));
            place->query->emplace_back("X-Plex-Container-Size", std::to_string(*size));
        }
        place->query->emplace_back("sort", sortValue(sortItem, sortOrder));
    }
    readItems(place->path, place->query.value_or(QueryItems{}), 540, 960, std::move(completion));
}

void PlexServerFileProvider::getOnDeckItem(const std::string& ratingKey, ItemCompletion completion) {
    readMetadata(ratingKey, true, std::move(completion));
}

void PlexServerFileProvider::getPersonItems(int64_t sectionKey, const MediaServerPeople& person,
                                            ItemsCompletion completion) {
    // The role doubles as the name of the query item: actor 42 in section 3 is asked for with
    // actor=42 on library/sections/3/all. Other kinds of people have no such filter here and
    // complete with nullopt.
    const char* role = person.type == MediaServerPeopleType::Director ? "director"
                       : person.type == MediaServerPeopleType::Actor  ? "actor"
                                                                      : nullptr;
    if (!role || person.id.empty()) return completion(std::nullopt);
    auto query = withIncludes({});
    query.emplace_back(role, person.id);
    readItems("library/sections/" + std::to_string(sectionKey) + "/all", query, 540, 960,
              std::move(completion));
}

void PlexServerFileProvider::getChildren(const std::string& ratingKey, ItemsCompletion completion) {
    if (ratingKey.empty()) return completion(std::nullopt);
    // Servers list seasons and episodes in the order they were added, not by number.
    auto sorted = [completion](std::optional<std::vector<MediaServerItem>> items) {
        if (items)
            std::stable_sort(items->begin(), items->end(),
                             [](const MediaServerItem& a, const MediaServerItem& b) {
                                 // A missing number counts as 0 and goes to the front: 2, none, 1
                                 // becomes none, 1, 2. The stable sort leaves entries with equal
                                 // numbers in the server's order.
                                 return a.indexNumber.value_or(0) < b.indexNumber.value_or(0);
                             });
        completion(std::move(items));
    };
    readItems("library/metadata/" + ratingKey + "/children",
              {{"excludeAllLeaves", "1"}, {"includeUserState", "1"}}, 540, 960, sorted);
}

void PlexServerFileProvider::getCollectionChildren(const std::string& key, ItemsCompletion completion) {
    if (key.empty()) return completion(std::nullopt);
    // Unlike getChildren, this hands the entries on in the order the server gives them.
    readItems("library/collections/" + key + "/children", {{"excludeAllLeaves", "1"}}, 540, 960,
              std::move(completion));
}

void PlexServerFileProvider::search(const std::string& query, ItemsCompletion completion) {
    auto context = mappingContext(540, 960);
    auto answer = [completion, context](const json& body) {
        auto* hubs = plexAnswerAt(body, {"MediaContainer", "Hub"});
        // An empty hub list is a valid answer here and completes with an empty result, unlike in
        // readFirstHub.
        if (!hubs || !hubs->is_array()) return completion(std::nullopt);
        std::vector<MediaServerItem> items;
        for (const auto& hub : *hubs) {
            auto* type = plexAnswerAt(hub, {"type"});
            if (!type || !type->is_string()) continue;
            auto kind = type->get<std::string>();
            if (kind != "show" && kind != "movie" && kind != "actor" && kind != "director") continue;
            // People hubs list their entries as directories.
            auto* list = plexAnswerAt(hub, {"Metadata"});
            // Falls back to Directory when Metadata is missing, is no array or holds anything but
            // objects.
            if (!isArrayOfObjects(list)) list = plexAnswerAt(hub, {"Directory"});
            if (!list || !list->is_array()) continue;
            // The mapped list is a temporary that lives until the loop ends, so its items can be
            // moved out.
            for (auto& item : mapped(*list, *context))
                if (isSearchResult(item.type)) items.push_back(std::move(item));
        }
        completion(std::move(items));
    };
    // The text goes as one escaped value: "+", "&", "=", "#" and "%" reach the server as typed.
    if (!context || !read("hubs/search", {{"query", query}, {"limit", "100"}}, answer,
                          [completion] { completion(std::nullopt); }))
        completion(std::nullopt);
}
