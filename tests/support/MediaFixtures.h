// Small media files made by the `ffmpeg` command from its lavfi test sources, generated on
// first use and cached by content: the cache key is the SHA-256 of ffmpeg's version line and
// the full argument list, so a changed fixture or a new ffmpeg gives a new file.
//
// Cache folder: $LUMORA_FIXTURE_CACHE, else $LUMORA_BUILD_DIR/fixtures (set by CTest), else the
// build tree this library was compiled in, else /tmp/lumora-fixtures-<uid> (mode 0700).
// Several test programs may ask for the same fixture at once: each writes a unique temporary
// name in the cache folder and renames it into place, so a reader never sees a partial file.
//
// Every function is thread-safe. Failures (ffmpeg missing, a fixture ffmpeg refuses) throw
// std::runtime_error carrying ffmpeg's own message; GoogleTest reports it as a test failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct AudioTrackSpec {
    AudioTrackSpec(std::string codec = "aac", std::string layout = "stereo", std::string language = {},
                   std::string title = {})
        : codec(std::move(codec)), layout(std::move(layout)), language(std::move(language)), title(std::move(title)) {}
    std::string codec = "aac";      // aac, ac3, eac3, flac, pcm (pcm_s16le), opus, mp3, or an encoder name
    std::string layout = "stereo";  // any ffmpeg layout: mono, stereo, 5.1, 7.1, hexadecagonal, FL+FR+...
    int sampleRate = 48000;
    std::string language;           // ISO 639-2 ("eng", "jpn"); empty: none
    std::string title;              // empty: none
    bool isDefault = false;         // when no track says so, the first one is the default
    std::map<std::string, std::string> tags;  // extra stream tags (BPS, NUMBER_OF_FRAMES, ...)
};

struct SubtitleCue {
    double start = 0;  // seconds
    double end = 0;
    std::string text;  // UTF-8; "\n" breaks a line
};

struct SubtitleTrackSpec {
    SubtitleTrackSpec(std::string codec = "srt", std::string language = {}, std::string title = {},
                      bool forced = false, bool isDefault = false)
        : codec(std::move(codec)), language(std::move(language)), title(std::move(title)), forced(forced),
          isDefault(isDefault) {}
    // srt, ass, webvtt, mov_text (the only text codec mp4/mov take), or dvd_subtitle: a VobSub
    // bitmap stream showing a framed 64x16 box at 128,200 for each cue (the text is not drawn);
    // a VobSub cue whose end is not after its start has no stop command.
    std::string codec = "srt";
    std::string language;
    std::string title;
    bool forced = false;
    bool isDefault = false;
    std::vector<SubtitleCue> cues;  // empty: two short default cues
    std::map<std::string, std::string> tags;
};

struct ChapterSpec {
    double start = 0;  // seconds
    double end = 0;
    std::string title;
};

struct FixtureSpec {
    std::string name = "fixture";   // readable prefix of the cached file name only (not in the key)
    std::string container = "mkv";  // mkv, mp4, mov, ts, or an ffmpeg muxer whose name is the extension
    std::string videoCodec = "h264";  // h264, hevc, none, or an encoder name (mpeg4, mpeg2video, ...)
    int bitDepth = 8;               // 8 or 10
    int width = 320;
    int height = 240;
    int fps = 25;
    double duration = 2.0;          // seconds
    int keyframeInterval = 0;       // frames between keyframes; 0: one per second (fps)
    std::string videoSource = "testsrc2";  // lavfi source: testsrc2, testsrc, smptebars, mandelbrot, ...
    std::string videoBitrate;       // e.g. "4M"; empty: the encoder's quality default
    bool hdr = false;               // bt2020 / smpte2084 / bt2020nc tags, plus mastering display
                                    // and content light SEI when hevc
    // Display matrix in degrees counter-clockwise, as ffprobe's `rotation` reads it: -90 is a
    // phone held upright (shown turned a quarter clockwise). mp4/mov only.
    int rotation = 0;
    std::string videoLanguage;
    std::string videoTitle;
    std::map<std::string, std::string> videoTags;
    std::vector<AudioTrackSpec> audio;
    std::vector<SubtitleTrackSpec> subtitles;
    std::vector<ChapterSpec> chapters;
    std::string title;              // container title tag
    std::map<std::string, std::string> tags;  // extra container tags
    std::vector<std::string> extraOutputArgs;  // appended before the output file
};

class MediaFixtures {
public:
    // The cached file for `fixture`, generated on first use. Absolute path.
    static std::string path(const FixtureSpec& fixture);

    // The ffmpeg argument list `path(fixture)` runs, without the program name and output file.
    static std::vector<std::string> arguments(const FixtureSpec& fixture);

    // A file made by ffmpeg from raw arguments (inputs and options, no output name), for cases
    // FixtureSpec does not cover. `extension` also picks the muxer unless args give -f.
    static std::string fromArguments(const std::vector<std::string>& args, const std::string& extension,
                                     const std::string& name = "custom");

    // A file holding exactly `contents`, cached by content (subtitle texts in odd encodings, ...).
    static std::string textFile(const std::string& contents, const std::string& extension,
                                const std::string& name = "text");

    // `size` deterministic pseudo-random bytes: for byte-exact IO checks without media.
    static std::string bytesFile(std::size_t size, std::uint32_t seed = 1);

    // `ffprobe -show_format -show_streams -show_chapters` as JSON text. Throws on failure.
    static std::string ffprobeJson(const std::string& path);

    static std::string cacheDirectory();

    // Presets: 320x240, 25 fps, 2 s, keyframe every second, unless named otherwise.
    static std::string h264AacMp4();       // h264 8-bit + aac stereo
    static std::string h264AacMkv();       // h264 8-bit + aac stereo
    static std::string h264AacMov();       // h264 8-bit + aac stereo
    static std::string h264AacTs();        // MPEG-TS: h264 + aac stereo
    // 10 s of MPEG-TS whose pictures begin at 1.48 s (the muxer's delay and B-frames; the first
    // key frame decodes at 1.40 s) and its audio at 1.457 s, a key frame every 2 s.
    static std::string lateStartingMpegTs();
    // 20 s of MPEG-TS (h264, keyframe every second, a 440 Hz tone) whose timestamps jump 600 s
    // forward after the first 10 s, as in a recording resumed after a signal loss: two parts
    // joined byte for byte, the second's timestamps 600 s on.
    static std::string jumpingMpegTs();
    static std::string jumpingMkv();          // the same streams remuxed into Matroska, the jump kept
    static std::string jumpingSilentMpegTs(); // its video alone
    // An HLS playlist ("#EXT-X-ENDLIST", 20 s) of two 10 s MPEG-TS segments with an
    // #EXT-X-DISCONTINUITY between them, the second's timestamps 600 s on. Segment names are
    // relative to the playlist, which lies beside them.
    static std::string hlsWithDiscontinuity();
    // 20 s of MPEG-TS audio only: AAC at 44.1 kHz for 10 s, then at 48 kHz, two ADTS streams
    // joined byte for byte; a 1 kHz beep of 0.1 s at every whole second. The demuxer's
    // timestamps of the second part run at the first part's pace (as ffmpeg times them).
    static std::string sampleRateChangeMpegTs();
    // A recording's shape of the same change: two MPEG-TS parts of 10 s made apart (AAC at
    // 44.1 kHz, then at 48 kHz with -output_ts_offset 10), joined byte for byte; each keeps its
    // own, right timestamps. With h264 video, or the audio alone. The same beeps.
    static std::string sampleRateChangeRecording(bool withVideo);
    static std::string hevcAacMp4();       // hevc 8-bit (hvc1 tag) + aac stereo
    static std::string hevc10HdrMkv();     // hevc 10-bit, HDR10 tags and SEI, aac stereo
    // Still colour bars (smptebars, 320x240, 5 s) as hevc 10-bit in Matroska, tagged HDR10
    // (BT.2020, PQ, no mastering metadata) or BT.709; no audio.
    static std::string colourBars10(bool hdr10);
    static std::string h264High10Mkv();    // h264 10-bit (High 10) + aac stereo
    static std::string ac3_51Mkv();        // h264 + ac3 5.1
    static std::string aac71Mkv();         // h264 + aac 7.1
    static std::string pcm16ChannelMkv();  // h264 + pcm_s16le, 16 channels (hexadecagonal)
    static std::string audioOnlyFlacMka(); // no video, flac stereo, title tag
    // Three minutes at a low bit rate (160x120, 10 fps, keyframe every 2 s, aac mono): long
    // enough that seeks jump far across a network file, small enough to make quickly.
    static std::string longH264Mkv();
    static std::string longHevcMp4();
    // h264; aac stereo "eng" "English Stereo" (default), ac3 5.1 "jpn" "Japanese 5.1",
    // flac stereo "fre"; srt "eng" "English" (default), ass "chi" "简体中文" (forced); three chapters
    // "Opening" / "Middle" / "End" at 0 / 1 / 2 s; title "Lumora Test"; 3 s long;
    // BPS / NUMBER_OF_FRAMES tags on the video.
    static std::string multiAudioMkvWithSubsAndChapters();
    static std::string rotatedMp4();       // h264 + aac, rotation -90: shows 240x320
    static std::string mp4WithMovText();   // h264 + aac + mov_text "eng"
    static std::string mkvWithVobSub();    // h264 + aac + dvd_subtitle "eng" "English (DVD)"

    // Stand-alone subtitle files, UTF-8: two cues at 0.5-1.5 s and 2-3 s.
    static std::string srtFile();
    static std::string assFile();
    static std::string vttFile();
    static std::string vobSubFile();  // the .idx path; its .sub lies beside it, same name
};
