/*
 * Keeps one row per job with its raw word and title key. The raw-value functions read a
 * compile-time copy of the first two columns, while jobTitleKey scans the rows themselves.
 */
#include "ArdoFileProvider/MediaServer/MediaServerPeopleType.h"

namespace {

using P = MediaServerPeopleType;

struct PeopleRow {
    P type;
    std::string_view raw;
    std::string_view jobTitleKey;
};

constexpr PeopleRow rows[] = {
    {P::Actor, "Actor", "MediaItemDetail.Cast.Job.Cast"},
    {P::Director, "Director", "MediaItemDetail.Cast.Job.Director"},
    {P::Composer, "Composer", ""},
    {P::Conductor, "Conductor", ""},
    {P::GuestStar, "GuestStar", "MediaItemDetail.Cast.Job.GuestStar"},
    {P::Lyricist, "Lyricist", ""},
    {P::Producer, "Producer", "MediaItemDetail.Cast.Job.Producer"},
    {P::Writer, "Writer", "MediaItemDetail.Cast.Job.Writer"},
};

// Sized and filled from rows, so a row added there reaches the raw-value lookups with no second
// edit.
constexpr auto table = [] {
    RawValueTable<P, std::size(rows)> t{};
    for (std::size_t i = 0; i < std::size(rows); ++i) t.entries[i] = {rows[i].type, rows[i].raw};
    return t;
}();

} // namespace

MEDIA_SERVER_RAW_ENUM_DEFINE(MediaServerPeopleType, table)

std::string jobTitleKey(P type) {
    for (const auto& r : rows)
        if (r.type == type) return std::string(r.jobTitleKey);
    return {};
}
