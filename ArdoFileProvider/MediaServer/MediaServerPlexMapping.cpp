/*
 * Turns one Plex metadata object, either parsed JSON or a PlexRecord, into a MediaServerItem. Both
 * entry points run the same plexItem template, which reads keys through the PlexFields accessors
 * and settles the item's type before the fields that depend on it. Picture addresses come from a
 * PlexImageLinks built from the context, part and subtitle addresses from plexPartLink, and both
 * kinds carry the context's token in their query. Absent values leave fields empty; only a missing
 * identity means no item.
 */
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"

#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "ArdoFileProvider/MediaServer/PlexRecord.h"
#include "Platform/Foundation/URLComponents.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

using namespace PlexFields;
using nlohmann::json;
using K = PlexKey;

namespace {

Date unixDate(int64_t seconds) {
    return Date::fromTimeIntervalSince1970(static_cast<double>(seconds));
}

// No type word at all means a folder, while an unknown word falls back to Video. Only a tag whose
// tagType is neither 6 nor 4 gives no type, and plexItem then skips fillByType.
template <class O> std::optional<MediaServerItemType> plexType(const O& o) {
    auto word = textView(o, K::type);
    if (!word) return MediaServerItemType::PlexFolder;
    if (*word == "movie") return MediaServerItemType::Movie;
    if (*word == "episode") return MediaServerItemType::Episode;
    if (*word == "season") return MediaServerItemType::Season;
    if (*word == "show") return MediaServerItemType::Series;
    if (*word == "playlist") return MediaServerItemType::PlexPlaylist;
    if (*word == "collection") return MediaServerItemType::PlexMovieCollection;
    if (*word == "tag") {
        auto tagType = integer(o, K::tagType);
        if (!tagType) return MediaServerItemType::Video;
        if (*tagType == 6) return MediaServerItemType::Actor;
        if (*tagType == 4) return MediaServerItemType::Director;
        return std::nullopt;
    }
    return MediaServerItemType::Video;
}

// Accepts an optional sign followed by ASCII digits and nothing else: "12" gives 12, while "-",
// "1.5" and " 7" give none. The check is needed because stoll alone would skip leading blanks and
// stop quietly at trailing text.
std::optional<int64_t> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    size_t start = (*text)[0] == '-' || (*text)[0] == '+' ? 1 : 0;
    if (start == text->size()) return std::nullopt;
    for (size_t i = start; i < text->size(); ++i)
        if ((*text)[i] < '0' || (*text)[i] > '9') return std::nullopt;
    // Digits alone can still exceed 64 bits; stoll then throws, and the value counts as absent.
    try {
        return std::stoll(*text);
    } catch (...) {
        return std::nullopt;
    }
}

// Needs item.type to be set, since it is dereferenced unchecked. The same key means different
// things per type: parentTitle is the season's name for an episode but the series' name for a
// season.
template <class O> void fillByType(MediaServerItem& item, const O& o) {
    switch (*item.type) {
    case MediaServerItemType::Episode:
        item.seriesName = text(o, K::grandparentTitle);
        item.seasonName = text(o, K::parentTitle);
        item.seriesId = text(o, K::grandparentRatingKey);
        item.seasonId = text(o, K::parentRatingKey);
        item.indexNumber = integer(o, K::index);
        item.parentIndexNumber = integer(o, K::parentIndex);
        break;
    case MediaServerItemType::Season:
        item.seriesName = text(o, K::parentTitle);
        item.seriesId = text(o, K::parentRatingKey);
        item.indexNumber = integer(o, K::index);
        // A season and a playlist take their child count from leafCount, a series and a collection
        // from childCount.
        item.childCount = integer(o, K::leafCount);
        break;
    case MediaServerItemType::Series:
        item.indexNumber = integer(o, K::index);
        item.childCount = integer(o, K::childCount);
        break;
    case MediaServerItemType::PlexPlaylist:
        item.childCount = integer(o, K::leafCount);
        break;
    case MediaServerItemType::PlexMovieCollection:
        // For a collection the count is read as text and parsed, unlike the integer reads of the
        // other cases.
        item.childCount = decimal(text(o, K::childCount));
        item.indexNumber = integer(o, K::index);
        item.minYear = text(o, K::minYear);
        item.maxYear = text(o, K::maxYear);
        break;
    default:
        break;
    }
}

} // namespace

namespace {

// A query value as URLComponents encodes one: bytes of its allowed ASCII set kept, every other
// byte (non-ASCII ones too) as "%XX".
void appendQueryValue(std::string& out, std::string_view value) {
    // Built on the first call and shared by later ones. "&" would end the value, "#" would start
    // the fragment and "+" is often read back as a space, so these three are escaped although the
    // general query set allows them.
    static const auto allowed = [] {
        const CharacterSet set = CharacterSet::urlQueryAllowed().removing("&+#");
        std::array<bool, 128> table{};
        for (char32_t c = 0; c < 128; ++c)
            table[c] = set.contains(c);
        return table;
    }();
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t kept = 0; // the start of the run of allowed bytes not yet written
    for (std::size_t at = 0; at < value.size(); ++at) {
        auto byte = static_cast<unsigned char>(value[at]);
        // Testing for 128 first keeps the index inside the table.
        if (byte < 128 && allowed[byte]) continue;
        out.append(value.data() + kept, at - kept);
        // High four bits first: a space, 0x20, becomes "%20".
        const char escaped[] = {'%', hex[byte >> 4], hex[byte & 15]};
        out.append(escaped, sizeof escaped);
        kept = at + 1;
    }
    // Writes the run after the last escaped byte, which is the whole value when nothing was
    // escaped.
    out.append(value.data() + kept, value.size() - kept);
}

void appendDecimal(std::string& out, int64_t value) {
    // An int64_t needs at most 20 characters with its sign, so to_chars cannot run out of room.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, std::size_t(end - digits));
}

} // namespace

// Forms one sample address to test the base, then keeps it as the three strings that link() joins.
// valid_ is set last, so an early return leaves an object whose link() gives none.
PlexImageLinks::PlexImageLinks(const MediaServerPlexContext& context) {
    auto parts =
        URLComponents::string(context.baseURL.appendingPathComponent("photo/:/transcode").absoluteString());
    if (!parts) return;
    // The values only add encoded query text, so one link that forms means every link does.
    parts->setQueryItems(std::vector<URLQueryItem>{{"width", "0"},
                                                   {"height", "0"},
                                                   {"minSize", "1"},
                                                   {"upscale", "1"},
                                                   {"X-Plex-Token", context.token},
                                                   {"url", ""}});
    if (!parts->url()) return;
    // The fragment has to be saved before it is reset below. It belongs after the query, so link()
    // appends it behind the picture's path.
    if (parts->percentEncodedFragment) tail_ = "#" + *parts->percentEncodedFragment;
    parts->percentEncodedQuery.reset();
    parts->percentEncodedFragment.reset();
    // With query and fragment cleared, string() ends at the path and the query can be written by
    // hand. The names are plain ASCII, so only the token and the picture's path need encoding.
    head_ = parts->string() + "?width=";
    middle_ = "&minSize=1&upscale=1&X-Plex-Token=";
    appendQueryValue(middle_, context.token);
    middle_ += "&url=";
    valid_ = true;
}

// For width 540, height 960 and path "/a b" the result is head_, "540&height=960", middle_,
// "/a%20b" and tail_.
std::optional<std::string> PlexImageLinks::link(std::string_view imagePath, int64_t width,
                                                int64_t height) const {
    if (!valid_) return std::nullopt;
    std::string out;
    // The 48 covers two numbers of up to 20 characters and the 8 of "&height=". Escapes in the
    // path can still make the string grow.
    out.reserve(head_.size() + middle_.size() + tail_.size() + imagePath.size() + 48);
    out += head_;
    appendDecimal(out, width);
    out += "&height=";
    appendDecimal(out, height);
    out += middle_;
    appendQueryValue(out, imagePath);
    out += tail_;
    return out;
}

// Takes the base apart anew on each call, so code that links several pictures of one context does
// better to keep a PlexImageLinks.
std::optional<std::string> plexImageLink(const MediaServerPlexContext& context, const std::string& imagePath,
                                         int64_t width, int64_t height) {
    return PlexImageLinks(context).link(imagePath, width, height);
}

// A base path "/plex" with the key "/library/parts/1" gives the path "/plex/library/parts/1". An
// empty key, a refused segment or an address that does not parse gives none.
std::optional<URL> plexPartLink(const MediaServerPlexContext& context, const std::string& key) {
    if (key.empty()) return std::nullopt;
    // The key ("/library/parts/1/2/file.mkv") stays under the base's own path: each of its
    // segments is encoded as one, and a key with a "." or ".." segment gives no link, since
    // the token goes with it.
    std::string text = context.baseURL.absoluteString();
    if (text.empty() || text.back() != '/') text += '/';
    std::string_view path = key;
    // The text already ends in a slash, so the key's leading one is dropped; otherwise the first
    // segment would be empty.
    if (path.front() == '/') path.remove_prefix(1);
    // Each round adds one segment. After the last slash find() gives npos, substr then takes the
    // whole rest, and the loop ends once that is added.
    for (bool first = true;; first = false) {
        auto slash = path.find('/');
        auto segment = mediaServerPathSegment(path.substr(0, slash));
        if (!segment) return std::nullopt;
        text += (first ? "" : "/") + *segment;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    auto url = URL::string(text);
    if (!url) return std::nullopt;
    URLComponents parts(*url);
    parts.setQueryItems(std::vector<URLQueryItem>{{"X-Plex-Token", context.token}});
    return parts.url();
}

namespace {

// The job is not read from the tag: the caller names it by the list the tag came from. Tags
// without an integer id give none and are left out of the item's people.
template <class O> std::optional<MediaServerPeople> plexPerson(const O& tag, MediaServerPeopleType type) {
    auto id = integer(tag, K::id);
    if (!id) return std::nullopt;
    MediaServerPeople person;
    person.id = std::to_string(*id);
    person.name = text(tag, K::tag);
    person.role = text(tag, K::role);
    person.tagKey = text(tag, K::tagKey);
    person.type = type;
    person.primaryImage = MediaServerJSON::pictureAddress(text(tag, K::thumb));
    person.isPlex = true;
    return person;
}

// Moves the text into a one-element list; a braced initializer list would copy it.
std::vector<std::string> single(std::string text) {
    std::vector<std::string> list;
    list.push_back(std::move(text));
    return list;
}

// Fills a fresh item in place (a page's items are made where their list keeps them); false,
// with the item untouched, for an object without an identity.
template <class O>
bool plexItem(const O& o, const MediaServerPlexContext& context, const PlexImageLinks& images,
              MediaServerItem& item) {
    // Identity is tried in the order ratingKey, id, key. An object with the id 42 and the key "/x"
    // but no ratingKey gets the id "42".
    std::optional<std::string> id = text(o, K::ratingKey);
    if (!id)
        if (auto number = integer(o, K::id)) id = std::to_string(*number);
    if (!id) id = text(o, K::key);
    // Must stay ahead of the first write to the item, because callers rely on it being untouched
    // when this returns false.
    if (!id) return false;

    item.id = std::move(*id);
    if (auto title = text(o, K::title))
        item.name = std::move(*title);
    else if (auto tag = text(o, K::tag))
        item.name = std::move(*tag);
    item.canDownload = true;
    item.canDelete = true;

    item.plexGuid = text(o, K::guid);
    item.plexParentGuid = text(o, K::parentGuid);
    item.playlistItemID = integer(o, K::playlistItemID);
    item.originalTitle = text(o, K::originalTitle).value_or("");
    item.key = text(o, K::key);
    item.parentKey = text(o, K::parentKey);
    item.sectionKey = text(o, K::librarySectionKey);
    item.sectionTitle = text(o, K::librarySectionTitle);
    item.productionYear = integer(o, K::year);
    // Milliseconds are cut to whole seconds, the unit the progress below is measured in: 5400999
    // gives 5400, and a viewOffset of 2700500 then gives 2700 / 5400 = 0.5.
    if (auto ms = integer(o, K::duration)) item.duration = *ms / 1000;

    // Has to come before the played state, fillByType and the picture choices, which all look at
    // it. It can stay empty, so fillByType is called only when it is set.
    item.type = plexType(o);
    using T = MediaServerItemType;
    if (item.type != T::PlexPlaylist) {
        item.isPlayed = integer(o, K::viewCount).value_or(0) > 0;
        if (item.type == T::Series || item.type == T::Season) {
            auto leaves = integer(o, K::leafCount);
            auto viewed = integer(o, K::viewedLeafCount);
            // When both counts are known they overrule viewCount: 10 of 10 viewed is played, 9 of
            // 10 is not.
            if (leaves && viewed) item.isPlayed = *leaves == *viewed;
        }
    }
    if (item.type) fillByType(item, o);

    if (auto added = integer(o, K::addedAt)) item.creationDate = unixDate(*added);
    if (auto updated = integer(o, K::updatedAt)) item.modifiedDate = unixDate(*updated);
    if (auto viewed = integer(o, K::lastViewedAt)) item.lastPlayedDate = unixDate(*viewed);
    if (auto tagline = text(o, K::tagline)) item.taglines = std::vector<std::string>{*tagline};
    item.officialRating = text(o, K::contentRating);
    if (auto rating = number(o, K::rating)) {
        // Stored as whole tenths, cut and not rounded: 7.5 gives 75 and 8.25 gives 82.
        double tenfold = std::trunc(*rating * 10.0);
        // Casting a double outside the int64_t range is undefined behaviour, so the range is
        // tested first. The upper bound is excluded because 2^63 itself does not fit.
        if (std::isfinite(tenfold) && tenfold >= -9.2233720368547758e18 && tenfold < 9.2233720368547758e18)
            item.criticRating = static_cast<int64_t>(tenfold);
    }
    item.communityRating = number(o, K::audienceRating);
    item.productionLocations = textTags(o, K::Country);

    const bool isEpisode = item.type == T::Episode;
    // An episode's art goes to the parent's backdrops, which leaves backdropImages for its own
    // thumb further down.
    if (auto art = textView(o, K::art)) {
        if (auto link = images.link(*art, context.artWidth, context.artHeight))
            (isEpisode ? item.parentBackdropImages : item.backdropImages) = single(std::move(*link));
    }
    if (isEpisode)
        if (auto thumb = textView(o, K::grandparentThumb))
            item.seriesPrimaryImage = images.link(*thumb, 540, 960);
    // An episode's thumb is asked for wide, 960 by 540, and also serves as its backdrop; other
    // items ask for an upright 540 by 960.
    if (auto thumb = textView(o, K::thumb)) {
        auto link = isEpisode ? images.link(*thumb, 960, 540) : images.link(*thumb, 540, 960);
        if (link) {
            // Copied here because the next statement moves the link away.
            if (isEpisode) item.backdropImages = single(*link);
            item.primaryImage = std::move(link);
        }
    }
    // Comes after art and thumb on purpose: a playlist's composite replaces the backdrop and
    // primary image they may have set.
    if (item.type == T::PlexPlaylist)
        if (auto composite = textView(o, K::composite))
            if (auto link = images.link(*composite, context.artWidth, context.artHeight)) {
                item.backdropImages = single(*link);
                item.primaryImage = std::move(link);
            }

    item.overview = text(o, K::summary);
    // Both truncated to whole seconds first. A zero duration gives no progress, and an offset
    // past the end counts as fully watched rather than more than the whole.
    if (auto offset = integer(o, K::viewOffset); offset && item.duration && *item.duration > 0)
        item.progress =
            std::clamp(static_cast<double>(*offset / 1000) / static_cast<double>(*item.duration), 0.0, 1.0);

    if (auto genres = tags(o, K::Genre)) item.genres = std::move(*genres);
    // Directors are added before roles, so they stand first in the people list.
    for (const auto& tag : objects(o, K::Director))
        if (auto person = plexPerson(entry(tag), MediaServerPeopleType::Director))
            item.people.push_back(std::move(*person));
    for (const auto& tag : objects(o, K::Role))
        if (auto person = plexPerson(entry(tag), MediaServerPeopleType::Actor))
            item.people.push_back(std::move(*person));

    for (const auto& media : objects(o, K::Media))
        item.mediaSources.push_back(MediaServerMediaSource::fromPlexMedia(entry(media)));
    // fromPlexMedia is not given the context, so the download address, which needs the base and
    // the token, is added here.
    for (auto& source : item.mediaSources)
        if (source.key && !source.key->empty()) source.downloadURL = plexPartLink(context, *source.key);

    // Subtitle links are filed under the source's id, so a source without one is passed over. If
    // two sources share an id, the later non-empty list replaces the earlier.
    for (const auto& source : item.mediaSources) {
        if (!source.id) continue;
        std::vector<MediaServerExternalUrl> links;
        for (const auto& stream : externalSubtitleStreams(source.mediaStreams)) {
            // The key makes the address, and the title and codec make the name: "English" and
            // "srt" give "English.srt".
            if (!stream.key || !stream.displayTitle || !stream.codec || stream.codec->empty()) continue;
            if (auto link = plexPartLink(context, *stream.key))
                links.push_back({*stream.displayTitle + "." + *stream.codec, link->absoluteString()});
        }
        // A source with no usable link gets no entry, so the lists stored here are never empty.
        if (!links.empty()) item.mediaSourceSubtitleURLDict[*source.id] = std::move(links);
    }

    item.librarySectionID = integer(o, K::librarySectionID);
    // Marker offsets are milliseconds kept as fractional seconds: 92500 becomes 92.5. The intro
    // keeps its end and the credits their start; when a kind repeats, the last one with a usable
    // offset wins.
    for (const auto& listed : objects(o, K::Marker)) {
        const auto& marker = entry(listed);
        auto kind = text(marker, K::type);
        if (kind == "intro") {
            if (auto end = integer(marker, K::endTimeOffset))
                item.introTime = static_cast<double>(*end) / 1000.0;
        } else if (kind == "credits") {
            if (auto start = integer(marker, K::startTimeOffset))
                item.endCreditTime = static_cast<double>(*start) / 1000.0;
        }
    }
    return true;
}

// Wraps the in-place form: the item is made inside the optional, and a false result drops it.
template <class O>
std::optional<MediaServerItem> plexItem(const O& o, const MediaServerPlexContext& context,
                                        const PlexImageLinks& images) {
    std::optional<MediaServerItem> item(std::in_place);
    if (!plexItem(o, context, images, *item)) return std::nullopt;
    return item;
}

} // namespace

std::optional<MediaServerPeople> peopleFromPlexTag(const json& tag, MediaServerPeopleType type) {
    return plexPerson(tag, type);
}

// Takes the base apart for this one item, whereas the record form below uses links its caller has
// already made.
std::optional<MediaServerItem> mediaServerItemFromPlexMetadata(const json& metadata,
                                                               const MediaServerPlexContext& context) {
    return plexItem(metadata, context, PlexImageLinks(context));
}

bool fillMediaServerItemFromPlexRecord(const PlexRecord& metadata, const MediaServerPlexContext& context,
                                       const PlexImageLinks& links, MediaServerItem& item) {
    return plexItem(metadata, context, links, item);
}
