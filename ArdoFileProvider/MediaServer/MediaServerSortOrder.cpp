/*
 * Ties the two sort directions to the raw words used for lookup and JSON.
 */
#include "ArdoFileProvider/MediaServer/MediaServerSortOrder.h"

namespace {

constexpr RawValueTable<MediaServerSortOrder, 2> table{{{
    {MediaServerSortOrder::Ascending, "Ascending"},
    {MediaServerSortOrder::Descending, "Descending"},
}}};

} // namespace

MEDIA_SERVER_RAW_ENUM_DEFINE(MediaServerSortOrder, table)
