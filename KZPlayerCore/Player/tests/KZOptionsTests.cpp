/*
 * Pins down the defaults of an options object, how class-wide settings feed new objects, and how
 * changes are announced and kept whole across threads. Class-wide settings are shared by the whole
 * process, so tests that change them put the old values back; otherwise later tests would start
 * from altered defaults. The last test also needs an application without connected scenes and
 * builds up its own.
 */
#include "KZPlayerCore/Core/tests/LogCapture.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/AssParser.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

TEST(KZOptions, NewObjectHasTheDocumentedDefaults) {
    KZOptions o;
    EXPECT_FALSE(o.overrideNowPlayingItemTitle.get());
    EXPECT_FALSE(o.nowPlayingItemArtworkUpdateClosure.get());
    EXPECT_EQ(o.customSkipForwardInterval.get(), 10.0);
    EXPECT_EQ(o.customSkipBackwardInterval.get(), 10.0);
    EXPECT_TRUE(o.isAutoPlay.get());
    EXPECT_EQ(o.defaultPlayRate.get(), 1.0f);
    EXPECT_EQ(o.defaultContentMode.get(), 1);
    EXPECT_TRUE(o.enabelMemoryCache.get());
    EXPECT_FALSE(o.canPlayInBackground.get());
    EXPECT_EQ(o.preferredForwardBufferDuration.get(), 3.0);
    // Seeded from the class-wide bufferringTimeLimit, so this holds only while that setting has
    // its default of 30.
    EXPECT_EQ(o.maxBufferDuration.get(), 30.0);
    EXPECT_FALSE(o.canOpenInstantly.get());
    EXPECT_EQ(o.hdrPGSSubtitleDecoding.get(), KZOptions::HDRSubtitle::on);
    EXPECT_EQ(o.hdrGain.get(), 1.15f);
    EXPECT_TRUE(o.decoderOptions.get().empty());
    EXPECT_FALSE(o.disableDemuxerBuffer.get());
    EXPECT_EQ(o.maxAnalyzeDuration.get(), 11000000);
    EXPECT_EQ(o.seekFlag.get().rawValue, 1);
    EXPECT_FALSE(o.seekFromPacketCache.get());
    EXPECT_FALSE(o.isLoopPlay.get());
    EXPECT_TRUE(o.flushImageSubtitle.get());
    EXPECT_TRUE(o.videoFilters.get().empty());
    EXPECT_TRUE(o.autoRotate.get());
    EXPECT_EQ(o.doubleTapBehavior.get(), KZOptions::DoubleTapBehavior::togglePlayOrPause);
    EXPECT_TRUE(o.enableMagnifyGesture.get());
    EXPECT_EQ(o.startAtTime.get(), 0.0);
    EXPECT_EQ(o.stallTimeLimit.get(), 30.0);
    // Compares the whole struct, so a metric that starts at anything but its default fails here.
    EXPECT_EQ(o.timeMetrics.get(), KZOptions::TimeMetrics{});
    EXPECT_TRUE(o.hardwareDecoding.get());
    EXPECT_TRUE(o.enablePictureInPicture.get());
    EXPECT_TRUE(o.enableDiskCache.get());
    EXPECT_EQ(o.cacheLimitMegaBytes.get(), 2048);
    EXPECT_FALSE(o.scaleHighResVideo.get());
    EXPECT_TRUE(o.autoSelectEmbededSubtitle.get());
    EXPECT_TRUE(o.externalSubtitleDataSource.get().empty());
    EXPECT_TRUE(o.canStartPictureInPictureFromInline.get());
    EXPECT_FALSE(o.boldText.get());
    EXPECT_FALSE(o.italicText.get());
    EXPECT_EQ(o.textColor.get(), UIColor::white());
    EXPECT_EQ(o.textBackgroundColor.get(), UIColor::clear());
    EXPECT_EQ(o.subtitleScale.get(), 1.0);
    EXPECT_EQ(o.subtitleVerticalOffset.get(), 0.0);
}

// Also shows that each object owns its dictionary: changes made to one must not reach the next one
// created.
TEST(KZOptions, FormatOptionsCarryTheDefaultsAndVerifyTLS) {
    KZOptions o;
    auto options = o.avFmtCtxOptions.get();
    EXPECT_EQ(options.at("reconnect"), OptionValue(1));
    EXPECT_EQ(options.at("scan_all_pmts"), OptionValue(1));
    // FFmpeg takes this timeout in microseconds, so the value is 10 s.
    EXPECT_EQ(options.at("rw_timeout"), OptionValue(int64_t{10000000}));
    EXPECT_EQ(options.at("cache_size"), OptionValue(64));
    EXPECT_EQ(options.at("tls_verify"), OptionValue(1));
    // Asserted, since the lookup that follows would throw without the key.
    ASSERT_TRUE(options.count("ca_file"));
    EXPECT_TRUE(std::filesystem::exists(*options.at("ca_file").get<std::string>()));

    // A source whose own setting allows unverified servers turns it off for its object only.
    o.avFmtCtxOptions.modify([](OptionDictionary& d) {
        // Turning verification off sets tls_verify to 0 and also removes ca_file, as the checks
        // below expect.
        KZOptions::setTLSVerification(d, false);
        d["reconnect"] = 0;
    });
    EXPECT_EQ(o.avFmtCtxOptions.get().at("tls_verify"), OptionValue(0));
    EXPECT_FALSE(o.avFmtCtxOptions.get().count("ca_file"));
    // Created after the change, so a write that reached shared defaults would show up here.
    KZOptions next;
    EXPECT_EQ(next.avFmtCtxOptions.get().at("reconnect"), OptionValue(1));
    EXPECT_EQ(next.avFmtCtxOptions.get().at("tls_verify"), OptionValue(1));
}

// Builds one object before and one after the class-wide changes, to show that the values are taken
// once, at construction.
TEST(KZOptions, ClassWideSettingsSeedOnlyLaterObjects) {
    auto& cls = KZOptions::classSettings();
    KZOptions before;
    cls.bufferringTimeLimit.set(60);
    cls.backgroundPlay.set(true);
    cls.loopPlay.set(true);
    cls.boldText.set(true);
    cls.textColor.set(UIColor(1, 0, 0, 1));
    cls.doubleTapBehavior.set(KZOptions::DoubleTapBehavior::shortSeek);
    KZOptions after;
    // Restored before the checks on purpose: an object that read the class settings live would now
    // see 30 instead of 60.
    cls.bufferringTimeLimit.set(30);
    cls.backgroundPlay.set(false);
    cls.loopPlay.set(false);
    cls.boldText.set(false);
    cls.textColor.set(UIColor::white());
    cls.doubleTapBehavior.set(KZOptions::DoubleTapBehavior::togglePlayOrPause);

    EXPECT_EQ(before.maxBufferDuration.get(), 30);
    // Still 60 although the class-wide value is back at 30, so the object holds its own copy.
    EXPECT_EQ(after.maxBufferDuration.get(), 60);
    EXPECT_FALSE(before.canPlayInBackground.get());
    EXPECT_TRUE(after.canPlayInBackground.get());
    EXPECT_TRUE(after.isLoopPlay.get());
    EXPECT_TRUE(after.boldText.get());
    EXPECT_EQ(after.textColor.get(), UIColor(1, 0, 0, 1));
    EXPECT_EQ(after.doubleTapBehavior.get(), KZOptions::DoubleTapBehavior::shortSeek);
    EXPECT_EQ(before.textColor.get(), UIColor::white());
}

TEST(KZOptions, ClassWideDefaults) {
    auto& cls = KZOptions::classSettings();
    EXPECT_FALSE(cls.defaultFont.get());
    EXPECT_TRUE(cls.demuxerUsesSystemProxy.get());
    EXPECT_EQ(cls.autoHidePlaybackControlSeconds.get(), 3.0);
    auto handlers = cls.subHandlers.get();
    // Asserted, because the next line indexes the list.
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<AssParser>(handlers[0]));
    TextAlignment a = cls.defaultAlignment.get();
    EXPECT_EQ(a.verticalAlignment, TextAlignment::Vertical::bottom);
    EXPECT_EQ(a.horizontalAlignment, TextAlignment::Horizontal::center);
    EXPECT_EQ(a.marginV, 10.0);
    EXPECT_EQ(KZOptions::description(KZOptions::DoubleTapBehavior::shortSeek), "ShortSeek");
    EXPECT_EQ(KZOptions::description(KZOptions::DoubleTapBehavior::togglePlayOrPause), "TogglePlayOrPause");
}

// The folder has to exist once the setting has been read, and be closed to other users.
TEST(KZOptions, FontsDirectoryIsAPrivateFolderUnderTheCaches) {
    auto& cls = KZOptions::classSettings();
    std::string dir = cls.fontsDir.get();
    EXPECT_EQ(dir, FileManager::defaultManager().cachesDirectory() + "/Fonts");
    struct stat st{};
    // Asserted, since the mode bits mean nothing if the call failed.
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Octal 0077 covers the group and other bits: mode 0700 gives 0, while 0755 would give 055 and
    // fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    cls.fontsDir.set("/somewhere/else");
    EXPECT_EQ(cls.fontsDir.get(), "/somewhere/else");
    // Puts the real folder back for later tests, as the setting is class-wide.
    cls.fontsDir.set(dir);
}

TEST(KZOptions, ObservableAssignmentsAnnounceWillChangeAndTheNewValue) {
    KZOptions o;
    int willChange = 0;
    std::vector<double> scales;
    auto c1 = o.objectWillChange().sink([&] { ++willChange; });
    // This sink skips the current value that the publisher offers on subscription; otherwise the
    // list below would start with an extra 1.0.
    auto c2 = o.subtitleScale.publisher().sinkChanges([&](const double& v) { scales.push_back(v); });
    o.subtitleScale.set(1.0);  // equal value: still announced
    o.subtitleScale.set(1.5);
    o.textColor.set(UIColor::black());
    o.isAutoPlay.set(false);  // not observable
    // Two assignments of the scale and one of the colour; isAutoPlay adds nothing.
    EXPECT_EQ(willChange, 3);
    EXPECT_EQ(scales, (std::vector<double>{1.0, 1.5}));
}

// Two separate changes to one struct: the second must keep the field written by the first.
TEST(KZOptions, TimeMetricFieldsChangeInPlace) {
    KZOptions o;
    o.timeMetrics.modify([](KZOptions::TimeMetrics& m) { m.prepareTime = 4.5; });
    o.timeMetrics.modify([](KZOptions::TimeMetrics& m) { m.firtVideoReadTime = 5.0; });
    auto m = o.timeMetrics.get();
    EXPECT_EQ(m.prepareTime, 4.5);
    EXPECT_EQ(m.firtVideoReadTime, 5.0);
    EXPECT_EQ(m.dnsStartTime, 0);
}

TEST(KZOptions, ConcurrentWritersOfOneListLoseNothing) {
    KZOptions o;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each append is one locked change. Reading the list, adding to the copy and setting
            // it back would lose entries that other threads added in between.
            for (int i = 0; i < 250; ++i)
                o.videoFilters.modify([](std::vector<std::string>& f) { f.push_back("null"); });
        });
    // All writers must be done before the size is read.
    for (auto& t : threads) t.join();
    // 4 threads with 250 appends each.
    EXPECT_EQ(o.videoFilters.get().size(), 1000u);
}

TEST(KZOptions, DestructionIsLogged) {
    // Set up before the object exists, so that it is listening when the destructor logs.
    LogCapture capture;
    { KZOptions o; }
    EXPECT_TRUE(capture.contains("Options deinited "));
}

TEST(KZOptions, FontScaleAndSceneSizeComeFromTheUI) {
    // Remembered for the end of the font checks, since the flag is class-wide.
    bool bold = KZOptions::classSettings().boldText.get();
    CGFloat size = subtitleFontSize();
    KZOptions::classSettings().boldText.set(true);
    EXPECT_EQ(KZOptions::textFont(), UIFont::boldSystemFont(size));
    KZOptions::classSettings().boldText.set(false);
    EXPECT_EQ(KZOptions::textFont(), UIFont::systemFont(size));
    // The object's own setting does not count.
    KZOptions options;
    options.boldText.set(true);
    EXPECT_EQ(KZOptions::textFont(), UIFont::systemFont(size));
    KZOptions::classSettings().boldText.set(bold);

    // A scene left connected by another test would supply its own scale and hide the fallback of
    // 1, so the test stops here.
    ASSERT_TRUE(UIApplication::shared().connectedScenes().empty());
    EXPECT_EQ(KZOptions::scale(), 1);
    EXPECT_EQ(KZOptions::sceneSize(), (CGSize{0, 0}));
    {
        // A scene without a window has no size yet.
        auto scene = UIWindowScene::make({800, 600}, 3);
        UIApplication::shared().connect(scene);
        // The scale comes from the scene alone, while the size needs a window.
        EXPECT_EQ(KZOptions::scale(), 3);
        EXPECT_EQ(KZOptions::sceneSize(), (CGSize{0, 0}));
        // Disconnected so that its scale of 3 cannot be picked up in place of the host's 2.
        UIApplication::shared().disconnect(scene.get());
    }
    // With the host in place both values are available, and both differ from the fallbacks and
    // from the earlier scene.
    HeadlessHost host({390, 844}, 2);
    EXPECT_EQ(KZOptions::scale(), 2);
    EXPECT_EQ(KZOptions::sceneSize(), (CGSize{390, 844}));
}
