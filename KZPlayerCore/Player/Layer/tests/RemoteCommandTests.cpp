// The remote commands fired through the shared command centre, and the now-playing information
// the layer publishes, over the recording engine.

#include "KZPlayerCore/Core/DynamicInfo.h"
#include "KZPlayerCore/Player/Layer/tests/LayerTestSupport.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"

using S = KZPlayerState;
using CommandStatus = MPRemoteCommandHandlerStatus;

namespace {
// One centre for the whole process, so handlers and enabled flags set by one layer are seen by the
// others.
MPRemoteCommandCenter& center() {
    return MPRemoteCommandCenter::shared();
}

// The closure owns a copy of the map, so the result may outlive the argument. The other three
// values are fixed at 0.
std::shared_ptr<DynamicInfo> metadataInfo(std::map<std::string, std::string> metadata) {
    return std::make_shared<DynamicInfo>([metadata] { return metadata; }, [] { return int64_t(0); },
                                         [] { return 0; }, [] { return 0; });
}

// Strict on both counts: a missing key throws from at, and a stored type other than exactly T
// throws from any_cast, so a float where a double is expected fails the test.
template <class T> T value(const MPNowPlayingInfo& info, const char* key) {
    return std::any_cast<T>(info.at(key));
}
} // namespace

TEST_F(LayerTest, CommandsSetUpTheirControls) {
    make();
    // The shuffle command is switched off and gets no handler.
    EXPECT_FALSE(center().changeShuffleModeCommand->isEnabled());
    EXPECT_EQ(center().changeShuffleModeCommand->targetCount(), 0u);
    EXPECT_EQ(center().changePlaybackRateCommand->supportedPlaybackRates(),
              (std::vector<float>{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f}));
    // 10 seconds is the interval in use when the options have not been changed.
    EXPECT_EQ(center().skipForwardCommand->preferredIntervals(), std::vector<double>{10});
    // The first layer goes before the options change, and the new intervals are expected from the
    // layer made afterwards.
    layer.reset();
    options->customSkipForwardInterval = 30;
    options->customSkipBackwardInterval = 5;
    make();
    EXPECT_EQ(center().skipForwardCommand->preferredIntervals(), std::vector<double>{30});
    EXPECT_EQ(center().skipBackwardCommand->preferredIntervals(), std::vector<double>{5});
}

// Toggle pauses while playing and plays in every other state.
TEST_F(LayerTest, ToggleCommand) {
    // The state to reach first and the state expected after one toggle. The cases share one layer
    // and run in order.
    struct Case {
        S from;
        S after;
    };
    const Case cases[] = {
        {S::bufferingCompleted, S::paused},       {S::buffering, S::paused},
        {S::paused, S::bufferingCompleted},       {S::readyToPlay, S::bufferingCompleted},
        {S::playFinished, S::bufferingCompleted}, {S::error, S::bufferingCompleted},
    };
    make();
    openAndPlay();
    for (const auto& c : cases) {
        SCOPED_TRACE(description(c.from));
        switch (c.from) {
        case S::bufferingCompleted:
            layer->play();
            break;
        case S::buffering:
            // Playing while the engine still loads gives buffering. The load value is put back
            // straight away so that the following cases can reach bufferingCompleted.
            engine->load = MediaLoadState::loading;
            layer->play();
            engine->load = MediaLoadState::playable;
            break;
        case S::paused:
            layer->pause();
            break;
        case S::readyToPlay:
            // With auto play on, becoming ready could lead straight on to playing, and the state
            // under test would not hold.
            options->isAutoPlay = false;
            layer->readyToPlay(engine);
            break;
        case S::playFinished:
            finishAtEnd();
            break;
        case S::error:
            layer->finish(engine, NSError("KZErrorDomain", 1));
            break;
        default:
            break;
        }
        // Stops the test if the set-up did not reach the wanted state, since the toggle result
        // would then say nothing about this case.
        ASSERT_EQ(layer->state().get(), c.from);
        EXPECT_EQ(center().togglePlayPauseCommand->send(), CommandStatus::success);
        EXPECT_EQ(layer->state().get(), c.after);
        engine->seeks.clear(); // the replay seek from playFinished is not answered here
        // Two of the toggles have just paused the engine, so it is put back to playing and ready
        // for the next case.
        engine->playback = MediaPlaybackState::playing;
        engine->ready = true;
    }
}

// The stop command stops the layer itself: state, timer and idle timer end with the engine.
TEST_F(LayerTest, StopCommandStopsTheLayer) {
    make();
    openAndPlay();
    layer->play();
    // Shows that playing did disable the idle timer; without this the check after the stop could
    // pass for nothing.
    ASSERT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    EXPECT_EQ(center().stopCommand->send(), CommandStatus::success);
    // One shutdown exactly: the command must not stop the engine a second time by another path.
    EXPECT_EQ(engine->count("shutdown"), 1);
    EXPECT_EQ(layer->state().get(), S::inited);
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
    // The end of playback is reported to the options once.
    EXPECT_EQ(options->finishedAt.size(), 1u);
}

// A seek from the media controls lands where asked and leaves the play state as it was: a
// paused player stays paused, a playing one plays on.
TEST_F(LayerTest, SeekCommands) {
    // Each case runs twice, first paused and then playing, with the playhead set before the
    // command and the target the engine must be asked for.
    struct Case {
        const char* name;
        std::shared_ptr<MPRemoteCommand> command;
        // Builds a fresh event for each send.
        std::function<std::unique_ptr<MPRemoteCommandEvent>()> event;
        double playhead;
        double target;
    };
    // Skips are relative to the playhead by the interval in the event, not the preferred one: 100
    // + 15 = 115 and 10 - 15 = -5, which reaches the engine unclamped. The position command is
    // absolute, so 42 stays 42 from a playhead of 0.
    const Case cases[] = {
        {"skip forward", center().skipForwardCommand,
         [] { return std::make_unique<MPSkipIntervalCommandEvent>(15); }, 100, 115},
        {"skip backward below 0 is passed on", center().skipBackwardCommand,
         [] { return std::make_unique<MPSkipIntervalCommandEvent>(15); }, 10, -5},
        {"position", center().changePlaybackPositionCommand,
         [] { return std::make_unique<MPChangePlaybackPositionCommandEvent>(42); }, 0, 42},
    };
    make();
    openAndPlay(200);
    for (const auto& c : cases) {
        for (bool playing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (playing ? ", playing" : ", paused"));
            if (playing)
                layer->play();
            else
                layer->pause();
            // Counted after the set-up call, so that only a play caused by the seek can raise it.
            const int playsBefore = engine->count("play");
            // Must be in place before the send, because a skip works out its target from it.
            engine->playhead = c.playhead;
            auto event = c.event();
            EXPECT_EQ(c.command->send(*event), CommandStatus::success);
            ASSERT_EQ(engine->seeks.size(), 1u);
            EXPECT_EQ(engine->seeks[0].time, c.target);
            // Drops earlier reports so that only those made by the landing are judged.
            delegate->progress.clear();
            // The recording engine does not move its playhead on a seek, so the landing position
            // is set before the completion runs.
            engine->playhead = c.target;
            engine->answerSeek(true);
            EXPECT_EQ(isPlaying(layer->state().get()), playing);
            if (!playing) {
                // The state alone would not show a short play followed by a pause; the unchanged
                // count does.
                EXPECT_EQ(engine->count("play"), playsBefore) << "the engine was told to play";
                // Without a tick while paused, the landing is told to the screen and the desktop.
                ASSERT_FALSE(delegate->progress.empty());
                EXPECT_EQ(delegate->progress.back().current, c.target);
                auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
                ASSERT_TRUE(info);
                EXPECT_EQ(value<double>(*info, MPNowPlayingInfoPropertyElapsedPlaybackTime), c.target);
            }
            // An event of another class is refused and changes nothing.
            MPRemoteCommandEvent plain;
            EXPECT_EQ(c.command->send(plain), CommandStatus::commandFailed);
            // The seek answered above has left the queue, so any entry here would come from the
            // refused event.
            EXPECT_TRUE(engine->seeks.empty());
        }
    }
}

TEST_F(LayerTest, RepeatAndRateCommands) {
    make();
    struct Case {
        // Repeating one item and repeating all both turn looping on; only off clears it.
        MPRepeatType type;
        bool loop;
    };
    for (auto c :
         {Case{MPRepeatType::one, true}, Case{MPRepeatType::off, false}, Case{MPRepeatType::all, true}}) {
        MPChangeRepeatModeCommandEvent event(c.type);
        EXPECT_EQ(center().changeRepeatModeCommand->send(event), CommandStatus::success);
        EXPECT_EQ(options->isLoopPlay.get(), c.loop);
    }
    MPChangePlaybackRateCommandEvent rate(1.75f);
    EXPECT_EQ(center().changePlaybackRateCommand->send(rate), CommandStatus::success);
    // 1.75 is exact in binary, so comparing the floats for equality is sound.
    EXPECT_EQ(engine->rate, 1.75f);
    // A skip event is fine for the skip commands, but these two handlers check the class of the
    // event and refuse it.
    MPSkipIntervalCommandEvent wrong(5);
    EXPECT_EQ(center().changePlaybackRateCommand->send(wrong), CommandStatus::commandFailed);
    EXPECT_EQ(center().changeRepeatModeCommand->send(wrong), CommandStatus::commandFailed);
}

TEST_F(LayerTest, TrackCommandsUseTheOptionsCallbacksOrThePlayList) {
    make();
    layer->set(std::vector<URL>{mediaURL("1.mp4"), mediaURL("2.mp4")}, options);
    // Settling before each look at the url keeps the test from relying on the switch being
    // finished when send returns.
    settle();
    EXPECT_EQ(center().nextTrackCommand->send(), CommandStatus::success);
    settle();
    EXPECT_EQ(layer->url(), mediaURL("2.mp4"));
    EXPECT_EQ(center().previousTrackCommand->send(), CommandStatus::success);
    settle();
    EXPECT_EQ(layer->url(), mediaURL("1.mp4"));

    // The callbacks below hold references to these locals, so they must not run after the test
    // body ends.
    int next = 0, previous = 0;
    options->overrideRemoteCommandNextTrackAction = [&] { ++next; };
    options->overrideRemoteCommandPreviousTrackAction = [&] { ++previous; };
    center().nextTrackCommand->send();
    center().previousTrackCommand->send();
    settle();
    // The counts carry the proof here: a step forward and a step back in the play list would also
    // end at the first url.
    EXPECT_EQ(next, 1);
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(layer->url(), mediaURL("1.mp4"));
}

TEST_F(LayerTest, LanguageCommandSelectsTheNamedAudioStream) {
    make();
    // The command finds a stream by comparing the display name with the stream's name; the
    // language code plays no part in these cases.
    engine->audioStreams = {std::make_shared<RecordingStream>("English 5.1", "eng", true),
                            std::make_shared<RecordingStream>("Deutsch", "deu", false)};
    // The option to send and the engine calls it must cause, an empty list meaning none.
    struct Case {
        const char* name;
        MPNowPlayingInfoLanguageOptionType type;
        std::optional<std::string> displayName;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"audible, named", MPNowPlayingInfoLanguageOptionType::audible, "Deutsch", {"select Deutsch"}},
        {"no such stream", MPNowPlayingInfoLanguageOptionType::audible, "Français", {}},
        {"no display name", MPNowPlayingInfoLanguageOptionType::audible, std::nullopt, {}},
        {"subtitle choices are not taken", MPNowPlayingInfoLanguageOptionType::legible, "Deutsch", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the set-up and earlier cases logged, as the whole list is compared below.
        engine->calls.clear();
        MPNowPlayingInfoLanguageOption option;
        option.languageOptionType = c.type;
        option.displayName = c.displayName;
        MPChangeLanguageOptionCommandEvent event(option);
        // Success means that the event was of the right class, even when no stream was selected.
        EXPECT_EQ(center().enableLanguageOptionCommand->send(event), CommandStatus::success);
        EXPECT_EQ(engine->calls, c.calls);
    }
    MPRemoteCommandEvent plain;
    EXPECT_EQ(center().enableLanguageOptionCommand->send(plain), CommandStatus::commandFailed);
}

// Two screens share the centre: stopping one removes only its own handlers.
TEST_F(LayerTest, TwoLayersShareTheCommandCentre) {
    make();
    openAndPlay();
    auto otherEngine = std::make_shared<RecordingEngine>();
    // The second layer has its own engine and options, so the effects of a command on either layer
    // can be told apart.
    auto otherOptions = std::make_shared<RecordingOptions>();
    // The factory hands over the engine held by the test, which can then be set and inspected
    // directly.
    auto other = KZPlayerLayer::make(mediaURL("b.mp4"), otherOptions, {}, [otherEngine](const URL&, auto) {
        return std::static_pointer_cast<MediaPlayerProtocol>(otherEngine);
    });
    otherEngine->ready = true;
    otherEngine->load = MediaLoadState::playable;
    // Taken while both layers are registered. Stopping the first must give one less, and
    // destroying the second two less.
    auto before = center().pauseCommand->targetCount();

    layer->stop();
    EXPECT_EQ(center().pauseCommand->targetCount(), before - 1);
    for (const auto& command : center().allCommands()) {
        // The shuffle command has no handler even with a layer present, so it cannot be held to
        // the rule; the disable language command is left out too.
        if (command != center().changeShuffleModeCommand &&
            command != center().disableLanguageOptionCommand) {
            EXPECT_GE(command->targetCount(), 1u);
        }
    }
    other->play();
    EXPECT_EQ(center().pauseCommand->send(), CommandStatus::success);
    EXPECT_EQ(other->state().get(), S::paused);
    EXPECT_EQ(layer->state().get(), S::inited);
    // The pause went only to the remaining layer; the stopped one did not pass it to its engine.
    EXPECT_EQ(engine->count("pause"), 0);

    // A layer that goes away takes its handlers with it.
    other.reset();
    settle();
    EXPECT_EQ(center().pauseCommand->targetCount(), before - 2);
}

TEST_F(LayerTest, NowPlayingInformationOfTheReadyMedia) {
    int artworkCalls = 0;
    options->nowPlayingItemArtworkUpdateClosure = [&] { ++artworkCalls; };
    make();
    engine->dynamic = metadataInfo({{"title", "Container title"}, {"artist", "Someone"}});
    engine->audioStreams = {std::make_shared<RecordingStream>("English 5.1", "eng", true),
                            std::make_shared<RecordingStream>("Unlabelled", std::nullopt, false),
                            std::make_shared<RecordingStream>("Deutsch", "deu", false)};
    // Disabled beforehand, so that finding it enabled at the end shows the layer did it.
    center().enableLanguageOptionCommand->setEnabled(false);
    openAndPlay(125.5);
    auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(value<double>(*info, MPMediaItemPropertyPlaybackDuration), 125.5);
    EXPECT_EQ(value<std::string>(*info, MPMediaItemPropertyTitle), "Container title");
    EXPECT_EQ(value<std::string>(*info, MPMediaItemPropertyArtist), "Someone");
    auto groups = value<std::vector<MPNowPlayingInfoLanguageOptionGroup>>(
        *info, MPNowPlayingInfoPropertyAvailableLanguageOptions);
    ASSERT_EQ(groups.size(), 2u); // the stream without a language code has no option
    // Groups keep the order of the streams and hold one option each. Display name and identifier
    // are both the stream's name.
    EXPECT_EQ(groups[0].languageOptions[0].displayName, "English 5.1");
    EXPECT_EQ(groups[0].languageOptions[0].identifier, "English 5.1");
    EXPECT_EQ(groups[0].languageOptions[0].languageTag, engine->audioStreams[0]->language());
    // Some audio stream must stay chosen, and no option is marked as the default.
    EXPECT_FALSE(groups[0].allowEmptySelection);
    EXPECT_FALSE(groups[0].defaultLanguageOption);
    EXPECT_EQ(groups[1].languageOptions[0].displayName, "Deutsch");
    auto current = value<std::vector<MPNowPlayingInfoLanguageOption>>(
        *info, MPNowPlayingInfoPropertyCurrentLanguageOptions);
    // Only the enabled stream is current: one of the three here.
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].displayName, "English 5.1");
    EXPECT_TRUE(center().enableLanguageOptionCommand->isEnabled());
    // Getting ready and publishing asks for the artwork once, not once for each update of the
    // dictionary.
    EXPECT_EQ(artworkCalls, 1);
}

// The title override wins over the media's own title, but no title already shown is replaced.
TEST_F(LayerTest, NowPlayingTitleRules) {
    // The title in the dictionary before the update, the override from the options, and the title
    // expected afterwards.
    struct Case {
        const char* name;
        std::optional<std::string> shown;
        std::optional<std::string> override;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"media title", std::nullopt, std::nullopt, "Container title"},
        {"override", std::nullopt, "Episode 3", "Episode 3"},
        {"already shown", "Shown", "Episode 3", "Shown"},
    };
    make();
    engine->dynamic = metadataInfo({{"title", "Container title"}});
    // Readiness is set by hand and the update called directly, so each case starts from exactly
    // the dictionary it prepares.
    engine->ready = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dictionary is shared and outlives a case, so it is cleared when nothing should be
        // shown; otherwise the title from the case before would count as already shown.
        if (c.shown)
            MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(
                MPNowPlayingInfo{{MPMediaItemPropertyTitle, *c.shown}});
        else
            MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
        options->overrideNowPlayingItemTitle = c.override;
        layer->updateNowPlayingInfo();
        auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(value<std::string>(*info, MPMediaItemPropertyTitle), c.expected);
        // Metadata without an artist adds no key at all, rather than an empty text.
        EXPECT_FALSE(info->count(MPMediaItemPropertyArtist));
    }
}

// Media without language codes leaves the language command alone and writes two empty lists.
TEST_F(LayerTest, NowPlayingWithoutLanguages) {
    make();
    engine->audioStreams = {std::make_shared<RecordingStream>("Track 1", std::nullopt, true)};
    center().enableLanguageOptionCommand->setEnabled(false);
    layer->updateNowPlayingInfo();
    auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    ASSERT_TRUE(info);
    // The key has to exist even with nothing to list, since value throws when it is missing.
    EXPECT_TRUE(value<std::vector<MPNowPlayingInfoLanguageOptionGroup>>(
                    *info, MPNowPlayingInfoPropertyAvailableLanguageOptions)
                    .empty());
    EXPECT_TRUE(value<std::vector<MPNowPlayingInfoLanguageOption>>(
                    *info, MPNowPlayingInfoPropertyCurrentLanguageOptions)
                    .empty());
    // With no option to offer, the command keeps the disabled state set above.
    EXPECT_FALSE(center().enableLanguageOptionCommand->isEnabled());
}

// The elapsed time follows the playhead on every tick while the engine plays, and stop clears
// the whole dictionary.
TEST_F(LayerTest, ElapsedTimeFollowsTheTickWhilePlaying) {
    make();
    openAndPlay(60);
    // Changed after opening, so 7.5 can only come from a later update and not from the first
    // publication.
    engine->playhead = 7.5;
    clock.advance(0.05);
    settle();
    auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(value<double>(*info, MPNowPlayingInfoPropertyElapsedPlaybackTime), 7.5);

    engine->playback = MediaPlaybackState::paused; // the engine does not play: no update
    // Differs from the 7.5 already published, so that an unwanted update would show.
    engine->playhead = 9;
    layer->play(9.0);
    info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    EXPECT_EQ(value<double>(*info, MPNowPlayingInfoPropertyElapsedPlaybackTime), 7.5);

    layer->stop();
    EXPECT_FALSE(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo());
    // Without a dictionary the tick writes nothing.
    engine->playback = MediaPlaybackState::playing;
    // The stop has shut the engine down and cleared its ready flag. With playing and ready
    // restored, the missing dictionary is what is left to keep the tick from writing.
    engine->ready = true;
    layer->play(10.0);
    EXPECT_FALSE(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo());
}
