/*
 * Checks the generated media files by reading them back with ffprobe and ffmpeg instead of relying
 * on what was requested. One parameterized test walks a table of presets, and separate tests cover
 * what the table cannot express: frame side data, cue times, rotation, keyframe spacing, caching,
 * concurrent requests, failures and raw files. Tests that need a file to be generated while they
 * run put random digits into its name or title, so that a file already in the cache cannot answer
 * for them.
 */
#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace {

// Text that is not JSON makes the parser throw, so a failed probe ends the test with an exception
// rather than with an empty document.
json probe(const std::string& path) { return json::parse(MediaFixtures::ffprobeJson(path)); }

// Binary mode keeps each byte as stored. A file that cannot be opened reads as an empty string, so
// callers notice it only through their comparison of the content.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ffprobe prints some numbers as strings and some as numbers; compare their text.
std::string text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Joins two random numbers as decimal digits. The length varies, so callers that want a short
// marker cut it with substr(0, 8).
std::string nonce() {
    std::random_device r;
    return std::to_string(r()) + std::to_string(r());
}

// One row of the preset table: a way to make the file and what ffprobe must then report about it.
struct PresetCase {
    std::string name;
    // Kept as a function, not a path, so that building the static table generates nothing. The
    // file is made inside the test body, where an exception counts against that one preset.
    std::function<std::string()> make;
    double duration;      // 0: not checked (subtitle files)
    // The exact number of streams, subtitles included. A surplus stream fails the test just as a
    // lost one does.
    std::size_t streams;
    std::vector<std::pair<std::string, std::string>> expected;  // JSON pointer -> text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PresetCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

class Presets : public ::testing::TestWithParam<PresetCase> {};

TEST_P(Presets, HaveTheStreamsAndTagsTheyPromise) {
    const auto& c = GetParam();
    const std::string path = c.make();
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const json info = probe(path);
    ASSERT_EQ(info["streams"].size(), c.streams) << info.dump(1);
    if (c.duration > 0) {
        // ffprobe writes the duration as a JSON string, so it is converted by hand.
        double duration = std::stod(info["format"]["duration"].get<std::string>());
        // The length is rarely exact, because tracks consist of whole frames: 2 seconds asked
        // accepts 1.8 to 2.2.
        EXPECT_NEAR(duration, c.duration, 0.2) << path;
    }
    for (const auto& [pointer, want] : c.expected) {
        const json::json_pointer p(pointer);
        // A const json cannot create a missing member, so the pointer has to be known to exist
        // before it is looked up in the next line.
        ASSERT_TRUE(info.contains(p)) << pointer << " missing in " << info.dump(1);
        EXPECT_EQ(text(info[p]), want) << pointer;
    }
}

// Values are compared as text and must be spelled as ffprobe prints them: the QuickTime brand
// keeps its two trailing spaces, and frame rates are fractions. Pointers hold stream indexes, so
// they also fix the track order. Numbers within a row depend on each other: NUMBER_OF_FRAMES 75
// over 3 seconds means 25 frames a second.
const PresetCase presetCases[] = {
    {"h264AacMp4", MediaFixtures::h264AacMp4, 2, 2,
     {{"/format/format_name", "mov,mp4,m4a,3gp,3g2,mj2"}, {"/format/tags/major_brand", "isom"},
      {"/streams/0/codec_name", "h264"}, {"/streams/0/width", "320"}, {"/streams/0/height", "240"},
      {"/streams/0/pix_fmt", "yuv420p"}, {"/streams/0/r_frame_rate", "25/1"}, {"/streams/1/codec_name", "aac"},
      {"/streams/1/channels", "2"}, {"/streams/1/sample_rate", "48000"}}},
    {"h264AacMkv", MediaFixtures::h264AacMkv, 2, 2,
     {{"/format/format_name", "matroska,webm"}, {"/streams/0/codec_name", "h264"}, {"/streams/1/codec_name", "aac"},
      {"/streams/1/channel_layout", "stereo"}}},
    {"h264AacMov", MediaFixtures::h264AacMov, 2, 2,
     {{"/format/tags/major_brand", "qt  "}, {"/streams/0/codec_name", "h264"}, {"/streams/1/codec_name", "aac"}}},
    {"h264AacTs", MediaFixtures::h264AacTs, 2, 2,
     {{"/format/format_name", "mpegts"}, {"/streams/0/codec_name", "h264"}, {"/streams/1/codec_name", "aac"}}},
    {"hevcAacMp4", MediaFixtures::hevcAacMp4, 2, 2,
     {{"/streams/0/codec_name", "hevc"}, {"/streams/0/codec_tag_string", "hvc1"}, {"/streams/0/profile", "Main"}}},
    {"hevc10HdrMkv", MediaFixtures::hevc10HdrMkv, 2, 2,
     {{"/streams/0/codec_name", "hevc"}, {"/streams/0/profile", "Main 10"}, {"/streams/0/pix_fmt", "yuv420p10le"},
      {"/streams/0/color_primaries", "bt2020"}, {"/streams/0/color_transfer", "smpte2084"},
      {"/streams/0/color_space", "bt2020nc"}, {"/streams/0/color_range", "tv"}}},
    {"h264High10Mkv", MediaFixtures::h264High10Mkv, 2, 2,
     {{"/streams/0/profile", "High 10"}, {"/streams/0/pix_fmt", "yuv420p10le"}}},
    {"ac3_51Mkv", MediaFixtures::ac3_51Mkv, 2, 2,
     {{"/streams/1/codec_name", "ac3"}, {"/streams/1/channels", "6"}, {"/streams/1/channel_layout", "5.1(side)"}}},
    {"aac71Mkv", MediaFixtures::aac71Mkv, 2, 2,
     {{"/streams/1/codec_name", "aac"}, {"/streams/1/channels", "8"}, {"/streams/1/channel_layout", "7.1"}}},
    {"pcm16ChannelMkv", MediaFixtures::pcm16ChannelMkv, 2, 2,
     {{"/streams/1/codec_name", "pcm_s16le"}, {"/streams/1/channels", "16"}}},
    {"audioOnlyFlacMka", MediaFixtures::audioOnlyFlacMka, 2, 1,
     {{"/streams/0/codec_name", "flac"}, {"/streams/0/sample_rate", "44100"}, {"/format/tags/title", "Tone"}}},
    {"multiAudioMkvWithSubsAndChapters", MediaFixtures::multiAudioMkvWithSubsAndChapters, 3, 6,
     {{"/format/tags/title", "Lumora Test"},
      {"/streams/0/codec_name", "h264"}, {"/streams/0/tags/BPS", "250000"},
      {"/streams/0/tags/NUMBER_OF_FRAMES", "75"},
      {"/streams/1/codec_name", "aac"}, {"/streams/1/tags/language", "eng"},
      {"/streams/1/tags/title", "English Stereo"}, {"/streams/1/disposition/default", "1"},
      {"/streams/2/codec_name", "ac3"}, {"/streams/2/channels", "6"}, {"/streams/2/tags/language", "jpn"},
      {"/streams/2/tags/title", "Japanese 5.1"}, {"/streams/2/disposition/default", "0"},
      {"/streams/3/codec_name", "flac"}, {"/streams/3/tags/language", "fre"},
      {"/streams/4/codec_name", "subrip"}, {"/streams/4/tags/language", "eng"}, {"/streams/4/tags/title", "English"},
      {"/streams/4/disposition/default", "1"}, {"/streams/4/disposition/forced", "0"},
      {"/streams/5/codec_name", "ass"}, {"/streams/5/tags/language", "chi"}, {"/streams/5/tags/title", "简体中文"},
      {"/streams/5/disposition/forced", "1"}, {"/streams/5/disposition/default", "0"},
      {"/chapters/0/tags/title", "Opening"}, {"/chapters/0/start_time", "0.000000"},
      {"/chapters/1/tags/title", "Middle"}, {"/chapters/1/start_time", "1.000000"},
      {"/chapters/2/tags/title", "End"}, {"/chapters/2/end_time", "3.000000"}}},
    {"rotatedMp4", MediaFixtures::rotatedMp4, 2, 2,
     {{"/streams/0/side_data_list/0/side_data_type", "Display Matrix"}, {"/streams/0/side_data_list/0/rotation", "-90"}}},
    {"mp4WithMovText", MediaFixtures::mp4WithMovText, 2, 3,
     {{"/streams/2/codec_name", "mov_text"}, {"/streams/2/tags/language", "eng"}}},
    {"mkvWithVobSub", MediaFixtures::mkvWithVobSub, 2, 3,
     {{"/streams/2/codec_name", "dvd_subtitle"}, {"/streams/2/tags/language", "eng"},
      {"/streams/2/tags/title", "English (DVD)"}}},
    {"vobSubFile", MediaFixtures::vobSubFile, 0, 1,
     {{"/format/format_name", "vobsub"}, {"/streams/0/codec_name", "dvd_subtitle"}, {"/streams/0/tags/language", "en"}}},
    {"srtFile", MediaFixtures::srtFile, 0, 1, {{"/format/format_name", "srt"}, {"/streams/0/codec_name", "subrip"}}},
    {"assFile", MediaFixtures::assFile, 0, 1, {{"/format/format_name", "ass"}, {"/streams/0/codec_name", "ass"}}},
    {"vttFile", MediaFixtures::vttFile, 0, 1, {{"/format/format_name", "webvtt"}, {"/streams/0/codec_name", "webvtt"}}},
};

// The row name becomes the end of the test name, as in
// MediaFixtures/Presets.HaveTheStreamsAndTagsTheyPromise/srtFile. GoogleTest therefore needs names
// that are unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(MediaFixtures, Presets, ::testing::ValuesIn(presetCases),
                         [](const auto& info) { return info.param.name; });

// Looks at decoded frames, since the preset table sees only what ffprobe reports for the format,
// its streams and chapters.
TEST(MediaFixtures, HdrFixtureCarriesMasteringDisplayAndLightLevelInTheStream) {
    // The interval %+#1 stops reading after one video packet, which is enough for the first frame
    // and avoids decoding the whole clip.
    auto r = Subprocess::run({"ffprobe", "-v", "error", "-select_streams", "v", "-read_intervals", "%+#1",
                              "-show_frames", "-of", "json", MediaFixtures::hevc10HdrMkv()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json frames = json::parse(r.out)["frames"];
    ASSERT_FALSE(frames.empty());
    // Indexed by type so that the checks do not depend on the order in which ffprobe lists the
    // side data.
    std::map<std::string, json> sideData;
    for (const auto& d : frames[0]["side_data_list"]) sideData[d["side_data_type"]] = d;
    ASSERT_TRUE(sideData.count("Mastering display metadata")) << frames[0].dump(1);
    // Luminance is a fraction in steps of 1/10000 cd/m², so this text means 1000 cd/m².
    EXPECT_EQ(text(sideData["Mastering display metadata"]["max_luminance"]), "10000000/10000");
    ASSERT_TRUE(sideData.count("Content light level metadata"));
    EXPECT_EQ(text(sideData["Content light level metadata"]["max_content"]), "1000");
    EXPECT_EQ(text(sideData["Content light level metadata"]["max_average"]), "400");
}

// The three formats must carry the same two cues, so one set of expected times serves them all:
// the first from 0.5 to 1.5 seconds, the second from 2.0.
TEST(MediaFixtures, SubtitleFilesHoldTheirCuesAtTheirTimes) {
    for (const auto& path : {MediaFixtures::srtFile(), MediaFixtures::assFile(), MediaFixtures::vttFile()}) {
        // Names the file in each failure, as the assertions in the loop are otherwise the same for
        // all three formats.
        SCOPED_TRACE(path);
        auto r = Subprocess::run({"ffprobe", "-v", "error", "-show_packets", "-of", "json", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json packets = json::parse(r.out)["packets"];
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_EQ(text(packets[0]["pts_time"]), "0.500000");
        EXPECT_EQ(text(packets[0]["duration_time"]), "1.000000");
        EXPECT_EQ(text(packets[1]["pts_time"]), "2.000000");
    }
    // The C++ escape leaves a single backslash followed by N, the hard line break of ASS. The two
    // lines thus stay in one cue instead of becoming two events.
    EXPECT_NE(readFile(MediaFixtures::assFile()).find("Second cue\\Nwith two lines"), std::string::npos);
}

// Decodes the bitmaps instead of listing packets, because the rectangle count and the display time
// are known only after decoding.
TEST(MediaFixtures, VobSubCuesDecodeToOneBoxEachForTheirDuration) {
    auto r = Subprocess::run({"ffprobe", "-v", "error", "-show_frames", "-show_entries",
                              "frame=pts_time,end_display_time,num_rects", "-of", "json", MediaFixtures::vobSubFile()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json frames = json::parse(r.out)["frames"];
    ASSERT_EQ(frames.size(), 2u) << r.out;
    for (const auto& f : frames) {
        EXPECT_EQ(f["num_rects"].get<int>(), 1);
        // A tick lasts about 11.4 ms, so 1000 ms falls between 87 ticks (about 990 ms) and 88
        // ticks (about 1001 ms). The tolerance of 12 accepts either rounding.
        EXPECT_NEAR(f["end_display_time"].get<int>(), 1000, 12);  // 1024/90 kHz ticks round a little
    }
    EXPECT_EQ(text(frames[0]["pts_time"]), "0.500000");
    EXPECT_EQ(text(frames[1]["pts_time"]), "2.000000");
}

TEST(MediaFixtures, RotationLandsInTheDisplayMatrixAndFfmpegTurnsThePicture) {
    struct Case {
        int rotation;
        // What ffprobe reports, which can differ from the request: 180 and -180 are the same half
        // turn, and it comes back as -180.
        int probed;
        // Size after ffmpeg has applied the turn. The half turn keeps 320x240, so for that case
        // only the probed angle shows that a rotation was stored.
        const char* decodedSize;
    };
    for (const Case c : {Case{90, 90, "240x320"}, Case{-90, -90, "240x320"}, Case{180, -180, "320x240"}}) {
        SCOPED_TRACE(c.rotation);
        FixtureSpec fixture;
        fixture.name = "rotation";
        fixture.container = "mp4";
        fixture.duration = 0.4;
        fixture.rotation = c.rotation;
        const std::string path = MediaFixtures::path(fixture);
        const json info = probe(path);
        ASSERT_TRUE(info.contains(json::json_pointer("/streams/0/side_data_list/0/rotation"))) << info.dump(1);
        EXPECT_EQ(info["streams"][0]["side_data_list"][0]["rotation"].get<int>(), c.probed);
        // ffmpeg applies the matrix when it decodes: a quarter turn swaps width and height.
        auto r = Subprocess::run({"ffmpeg", "-hide_banner", "-nostdin", "-i", path, "-frames:v", "1", "-vf", "showinfo",
                                  "-f", "null", "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The showinfo filter writes to the log on stderr, which is why the command does not lower
        // the log level. The leading " s:" and the trailing space make the match cover the whole
        // size field.
        EXPECT_NE(r.err.find(std::string(" s:") + c.decodedSize + " "), std::string::npos) << r.err;
    }
}

// The last expected keyframe is 40, so the clip must have 41 to 50 video packets; two seconds at
// 25 frames a second give 50, and the next keyframe would fall just past the end.
TEST(MediaFixtures, KeyframesFollowTheRequestedInterval) {
    FixtureSpec fixture;
    fixture.name = "gop";
    fixture.duration = 2;
    fixture.keyframeInterval = 10;
    auto r = Subprocess::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=flags",
                              "-of", "csv=p=0", MediaFixtures::path(fixture)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<int> keyframes;
    // Each line holds the flags of one packet, with K first for a keyframe. The counter advances
    // on every line, so it is the packet's position in file order.
    for (int n = 0; std::getline(lines, line); ++n)
        if (!line.empty() && line[0] == 'K') keyframes.push_back(n);
    EXPECT_EQ(keyframes, (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(MediaFixtures, SameSpecIsGeneratedOnceAndAnyChangeGivesAnotherFile) {
    FixtureSpec fixture;
    fixture.name = "cache";
    fixture.duration = 0.4;
    // A fresh title makes this a spec that no earlier run has cached, so the first call has to
    // generate the file.
    fixture.title = "cache " + nonce();
    const std::string first = MediaFixtures::path(fixture);
    // The struct keyword is required because a function named stat hides the type.
    struct stat before {};
    ASSERT_EQ(stat(first.c_str(), &before), 0);
    EXPECT_EQ(MediaFixtures::path(fixture), first);
    struct stat after {};
    ASSERT_EQ(stat(first.c_str(), &after), 0);
    // Inode and modification time cover two ways of making it again: a new file moved into place
    // changes the inode, and rewriting the old one changes the time.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the cached file was made again";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    auto changed = fixture;
    changed.audio.push_back(AudioTrackSpec("aac", "mono"));
    EXPECT_NE(MediaFixtures::path(changed), first);
    // Starts again from the original spec, so that the tag alone accounts for the different path.
    changed = fixture;
    changed.tags["comment"] = "x";
    EXPECT_NE(MediaFixtures::path(changed), first);
    EXPECT_EQ(std::filesystem::path(first).parent_path().string(), MediaFixtures::cacheDirectory());
}

// Lists temporary files in the cache folder whose names contain the marker. The marker matters
// because other programs may be generating there at the same moment, and their unfinished files
// must not count. Subfolders are not searched.
std::vector<std::string> leftovers(const std::string& marker) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(MediaFixtures::cacheDirectory())) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp-") != std::string::npos && name.find(marker) != std::string::npos) found.push_back(name);
    }
    return found;
}

// Forks four children that ask for one uncached fixture and send the path back through a pipe
// each, then repeats the race with threads. Forking comes first, before this test starts threads
// of its own.
TEST(MediaFixtures, ProgramsAskingForTheSameFixtureAtOnceAllGetOneWholeFile) {
    FixtureSpec fixture;
    fixture.name = "race" + nonce().substr(0, 8);
    fixture.duration = 1;
    fixture.title = fixture.name;
    fixture.audio = {AudioTrackSpec()};
    constexpr int programs = 4;
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < programs; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            std::string path;
            // An exception must not unwind into the copy of the test runner that the child
            // inherited. Its message travels through the pipe in place of the path, and the
            // is_regular_file check in the parent then fails and prints it.
            try {
                path = MediaFixtures::path(fixture);
            } catch (const std::exception& e) {
                path = std::string("error: ") + e.what();
            }
            ssize_t ignored = write(fds[1], path.data(), path.size());
            (void)ignored;
            // Leaves without running exit handlers or flushing stdio buffers copied from the
            // parent, and keeps the child from going on with the remaining tests.
            _exit(0);
        }
        // The parent's copy of the write end has to be closed, or the read loop below would never
        // see the end of the data. Closing it before the next fork also keeps later children from
        // inheriting it.
        close(fds[1]);
        children.emplace_back(pid, fds[0]);
    }
    std::vector<std::string> paths;
    // All children are already running here, so reading them one after another does not serialize
    // the race. Each pipe is drained before waitpid, so no child can be stuck writing while the
    // parent waits for it.
    for (auto [pid, fd] : children) {
        std::string path;
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) path.append(buf, std::size_t(n));
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        paths.push_back(path);
    }
    for (const auto& p : paths) EXPECT_EQ(p, paths[0]);
    ASSERT_TRUE(std::filesystem::is_regular_file(paths[0])) << paths[0];
    const json info = probe(paths[0]);
    EXPECT_EQ(info["streams"].size(), 2u);
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 1.0, 0.2);
    EXPECT_TRUE(leftovers(fixture.name).empty());

    // Threads of one program share the answer as well.
    std::vector<std::string> threaded(4);
    std::vector<std::thread> threads;
    // The forked children have cached the first spec, so a different title is needed to make the
    // threads race for a new file. The name stays the same, and one marker finds the leftovers of
    // both halves.
    auto other = fixture;
    other.title += " threads";
    // The vector already has its full size and each thread writes only its own element, so no lock
    // is needed and the references stay valid. An exception leaving a thread would terminate the
    // whole test program.
    for (auto& out : threaded) threads.emplace_back([&out, &other] { out = MediaFixtures::path(other); });
    for (auto& t : threads) t.join();
    for (const auto& p : threaded) EXPECT_EQ(p, threaded[0]);
    EXPECT_TRUE(leftovers(fixture.name).empty());
}

TEST(MediaFixtures, FailuresSayWhatFfmpegSaidAndLeaveNothingBehind) {
    FixtureSpec fixture;
    fixture.name = "broken" + nonce().substr(0, 8);
    fixture.videoCodec = "no_such_encoder";
    try {
        MediaFixtures::path(fixture);
        // Records the failure without leaving the test, so the check for leftovers still runs.
        ADD_FAILURE() << "an unknown encoder was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_encoder"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(leftovers(fixture.name).empty());

    // The container keeps its default here, whereas the rotation test asks for mp4. The request
    // has to be refused rather than yield a file without the turn.
    FixtureSpec rotatedMkv;
    rotatedMkv.rotation = 90;
    EXPECT_THROW(MediaFixtures::path(rotatedMkv), std::runtime_error);
}

TEST(MediaFixtures, TextAndByteFilesHoldExactlyWhatWasAsked) {
    // These bytes are not valid UTF-8, so a conversion on the way to disk would show up in the
    // comparison.
    const std::string gb18030 = "1\n00:00:01,000 --> 00:00:02,000\n\xC4\xE3\xBA\xC3\n";  // "你好" in GB18030
    const std::string path = MediaFixtures::textFile(gb18030, "srt", "gb");
    EXPECT_EQ(readFile(path), gb18030);
    EXPECT_EQ(std::filesystem::path(path).extension(), ".srt");
    EXPECT_EQ(MediaFixtures::textFile(gb18030, "srt", "gb"), path);
    // One added newline must lead to another path, which shows that the content takes part in
    // choosing the file.
    EXPECT_NE(MediaFixtures::textFile(gb18030 + "\n", "srt", "gb"), path);

    // The size is 24 blocks of 4096 bytes plus 1699, so output rounded to whole blocks would be
    // noticed. The second argument selects the content: equal values repeat it, different ones
    // change it.
    const std::string a = readFile(MediaFixtures::bytesFile(100'003, 7));
    ASSERT_EQ(a.size(), 100'003u);
    EXPECT_EQ(readFile(MediaFixtures::bytesFile(100'003, 7)), a);
    const std::string b = readFile(MediaFixtures::bytesFile(100'003, 8));
    EXPECT_NE(a, b);
    // Not a run of one value: byte-exact IO checks need every position to differ from its neighbours.
    std::set<char> distinct(a.begin(), a.begin() + 4096);
    // In 4096 evenly spread random bytes nearly all 256 values turn up, so 200 leaves a wide
    // margin while still catching short repeating patterns.
    EXPECT_GT(distinct.size(), 200u);
}

// The arguments cover the input and the codec but no output path. The extension and the name are
// passed separately, and the path comes back from the call.
TEST(MediaFixtures, RawArgumentsMakeAFileWithTheRequestedFormat) {
    const std::string path =
        MediaFixtures::fromArguments({"-f", "lavfi", "-i", "sine=frequency=1000:duration=1", "-c:a", "pcm_s16le"},
                                     "wav", "sine");
    const json info = probe(path);
    EXPECT_EQ(text(info["format"]["format_name"]), "wav");
    EXPECT_EQ(text(info["streams"][0]["codec_name"]), "pcm_s16le");
}

}  // namespace
