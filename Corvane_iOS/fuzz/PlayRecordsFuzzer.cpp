// The keyed JSON forms of the play request, the remembered track choices and the classic
// engine's audio-track record, as read back from
// user defaults, and a cached section of media-server items. A record that decodes must encode again, and the play-request check must
// answer for whatever addresses it holds.
#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
#include "Corvane_iOS/Model/AudioTrack.h"
#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/OpenWithParams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
template <class T> std::optional<T> roundTrip(std::string_view text) {
    auto value = ModelJSON::decode<T>(text);
    if (!value) return std::nullopt;
    if (!ModelJSON::encode(*value)) abort();
    return *value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto request = roundTrip<OpenWithParams>(text)) (void)request->refusal();
    roundTrip<LastLoadSubtitle>(text);
    roundTrip<CachedPlayedMediaServerItem>(text);
    roundTrip<CachedPlayedTVItem>(text);
    if (auto section = roundTrip<std::vector<MediaServerItem>>(text))
        for (const auto& item : *section)
            if (!ModelJSON::encode(mediaServerItemStorageForm(item))) abort();
    if (auto track = roundTrip<AudioTrack>(text)) (void)track->trackName();
    return 0;
}
