// The keyed JSON forms of playlists, their entries and favourites, as read from files of
// earlier versions. A record that decodes must encode again.
#include "Corvane_iOS/fuzz/ModelRoundTrip.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip<std::vector<Playlist>>(text);
    roundTrip<std::vector<FavoriteMediaItem>>(text);
    roundTrip<PlaylistMediaItem>(text);
    return 0;
}
