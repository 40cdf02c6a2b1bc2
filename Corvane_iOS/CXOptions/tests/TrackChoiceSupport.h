#pragma once
// What the track-choice tests share: generated files with tagged audio and subtitle streams,
// the streams as the player core makes them, a clean slate of the remembered choices, and a
// restart that reads the remembered state back from the preferences file on disk.

#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline constexpr double kTrackWait = 60;

inline const ArdoSubtitleLanguage kEnglish{"eng", "English", "en"};
inline const ArdoSubtitleLanguage kJapanese{"jpn", "Japanese", "ja"};
inline const ArdoSubtitleLanguage kFrench{"fre", "French", "fr"};

// A short file with these audio tracks (and subtitle tracks), each "language/title".
inline std::string audioFixture(const std::vector<AudioTrackSpec>& audio,
                                const std::vector<SubtitleTrackSpec>& subtitles = {}) {
    FixtureSpec fixture;
    fixture.name = "tracks";
    fixture.duration = 1;
    fixture.width = 160;
    fixture.height = 120;
    fixture.audio = audio;
    fixture.subtitles = subtitles;
    return MediaFixtures::path(fixture);
}

inline AudioTrackSpec track(std::string language, std::string title = {}) {
    return AudioTrackSpec("aac", "stereo", std::move(language), std::move(title));
}

// The streams of one type as the player core makes them from the file.
class ProbedStreams {
public:
    ProbedStreams(const std::string& path, AVMediaType type) : demux_(path) {
        for (auto& [index, stream] : demux_.streams)
            if (stream->mediaType() == type) list.push_back(stream);
    }
    std::vector<std::shared_ptr<KZMediaStream>> list;

private:
    DemuxFixture demux_;
};

// Every remembered choice and track setting gone, on disk too.
inline void clearRememberedChoices() {
    auto defaults = UserDefaults::standard();
    for (const char* key :
         {SharedSettings::playedMediaServerItemsKey, SharedSettings::playedTVItemsKey,
          ArdoSubtitleCacher::storeKey, "defaultAudioTrackLanguage", "autoloadInternalLanguage",
          "subtitleAutoloadTypeMPV", "enableAutoloadFirstInternalSubtitle"})
        defaults->removeObject(key);
    defaults->synchronize();
    ArdoSubtitleCacher::shared().reload();
}

// A restart as far as the remembered state goes: the stores are read again from the
// preferences file, so only what reached the disk survives.
inline void restartRememberedState() {
    auto defaults = UserDefaults::standard();
    std::ifstream in(defaults->filePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto onDisk = PropertyListSerialization::propertyList(Data(std::string_view(text.str())));
    for (const char* key : {SharedSettings::playedMediaServerItemsKey, SharedSettings::playedTVItemsKey,
                            ArdoSubtitleCacher::storeKey, "defaultAudioTrackLanguage"}) {
        defaults->removeObject(key);
        if (onDisk)
            if (auto value = onDisk->find(key)) defaults->set(*value, key);
    }
    ArdoSubtitleCacher::shared().reload();
}

// Opens `options`' item in the real player core and waits until it is ready to play.
class CoreOpen {
public:
    explicit CoreOpen(const std::shared_ptr<CXOptions>& options)
        : layer(KZPlayerLayer::make(options->playableMediaItem->url, options)) {}
    ~CoreOpen() {
        layer->stop();
        if (auto engine = std::dynamic_pointer_cast<KZPlayer>(layer->player()))
            engine->item()->waitUntilIdle();
    }
    bool ready() {
        return MainLoop::runUntil([&] { return layer->player() && layer->player()->isReadyToPlay(); },
                                  kTrackWait);
    }
    // The stream of a type the core enabled, by its position among the streams of that type.
    std::optional<int> enabled(AVMediaType type) const {
        int position = 0;
        for (auto& stream : layer->player()->stream(type)) {
            if (!stream) continue;
            if (stream->isEnabled()) return position;
            ++position;
        }
        return std::nullopt;
    }
    std::shared_ptr<KZPlayerLayer> layer;
};
