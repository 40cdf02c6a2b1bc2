/*
 * Checks which colour range and primaries picture subtitles get for a given video and HDR setting.
 * Three demuxed clips supply 8-bit SDR, 10-bit SDR and PQ video, and a table pairs them with
 * settings.
 */
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Player/ImageSubtitleColor.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

TEST(ImageSubtitleColor, TheTransferFunctionDecidesInAutomaticMode) {
    DemuxFixture sdr8(MediaFixtures::h264AacMp4());
    DemuxFixture sdr10(MediaFixtures::h264High10Mkv());
    DemuxFixture pq10(MediaFixtures::hevc10HdrMkv());
    auto a = sdr8.first(AVMEDIA_TYPE_VIDEO);
    auto b = sdr10.first(AVMEDIA_TYPE_VIDEO);
    auto c = pq10.first(AVMEDIA_TYPE_VIDEO);
    using S = KZOptions::HDRSubtitle;
    // Holds a plain pointer, so the streams fetched above must outlive the table; null stands for
    // no video.
    struct Case {
        const StreamType* video;
        S setting;
        ImageSubtitleColor expected;
    };
    // Automatic mode names no primaries for SDR, while off names bt709 even for PQ video. On gives
    // HDR10 even over 8-bit SDR.
    for (const Case& k : {Case{a.get(), S::autoMode, {ColorRange::sdr, std::nullopt}},
                          // 10-bit SDR: SDR subtitles, not BT.2020 ones.
                          Case{b.get(), S::autoMode, {ColorRange::sdr, std::nullopt}},
                          Case{c.get(), S::autoMode, {ColorRange::hdr10, "bt2020"}},
                          Case{nullptr, S::autoMode, {ColorRange::sdr, std::nullopt}},
                          Case{a.get(), S::on, {ColorRange::hdr10, "bt2020"}},
                          Case{c.get(), S::off, {ColorRange::sdr, "bt709"}}}) {
        EXPECT_EQ(imageSubtitleColor(k.video, k.setting), k.expected);
    }
}
