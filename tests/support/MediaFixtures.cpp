/*
 * Makes the media, subtitle, playlist and byte files that tests read, and keeps them in a cache
 * folder under names that carry a hash of what they were made from. A named fixture fills a spec,
 * arguments() turns it into an ffmpeg command line, and runGeneration returns the cached file or
 * runs ffmpeg into a temporary file and renames it into place. Text, joined recordings and VobSub
 * bytes go through writeCached instead. Their paths carry a hash too, so a changed input also
 * changes the key of a video made from it. Failures come out as std::runtime_error.
 */
#include "tests/support/MediaFixtures.h"

#include "tests/support/Subprocess.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two lower-case hex digits per digest byte, high half first: 0xAF gives "af". SHA-256 has 32
// bytes, so the result is 64 characters, of which fileName uses 24.
std::string sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr))
        throw std::runtime_error("fixtures: SHA-256 failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// An unset variable and an empty one both come back as an empty string, so callers test only for
// empty.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The shared /tmp fallback must be ours and private, or another user could plant files in it.
void ensurePrivateDirectory(const std::string& dir) {
    // A folder that exists already is accepted here and judged by the checks below. Mode 0700
    // holds only for one created by this call.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("fixtures: cannot create " + dir + ": " + std::strerror(errno));
    // lstat rather than stat, so that a symbolic link counts as a link and fails S_ISDIR, whatever
    // it points to. The mask 077 refuses a folder with any group or other permission: 0700 passes,
    // 0750 does not.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        throw std::runtime_error("fixtures: " + dir + " is not a private folder of this user");
}

// Creates each missing level in turn, like `mkdir -p`. For "/a/b" the first part is empty and
// makes the prefix "/", then come "/a" and "/a/b"; a doubled slash gives another empty part, which
// is skipped. A path without a leading slash stays relative to the working directory.
void ensureDirectory(const std::string& dir) {
    std::string partial;
    std::stringstream parts(dir);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) {
            partial = partial.empty() ? "/" : partial;
            continue;
        }
        partial += (partial.empty() || partial.back() == '/') ? part : "/" + part;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("fixtures: cannot create " + partial + ": " + std::strerror(errno));
    }
}

// An empty file counts as missing, so ffmpeg output of zero bytes is neither published nor taken
// from the cache.
bool nonEmptyFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// One lock for all ffmpeg runs of this process. It is not recursive: whatever a run needs as input
// has to be made before runGeneration locks it.
std::mutex& generationMutex() {
    static std::mutex m;
    return m;
}

// The version line is part of every runGeneration key, so another ffmpeg gets files of its own
// instead of those an earlier one encoded. ffmpeg is asked once per process; if the call throws,
// the once_flag stays unset and the next caller tries again.
const std::string& ffmpegVersionLine() {
    static std::once_flag once;
    static std::string line;
    std::call_once(once, [] {
        auto r = Subprocess::run({"ffmpeg", "-hide_banner", "-version"});
        if (r.exitCode != 0)
            throw std::runtime_error("fixtures: `ffmpeg -version` failed (is ffmpeg installed? run scripts/setup): " +
                                     r.err);
        // Without a newline find gives npos, and substr then keeps the whole output.
        line = r.out.substr(0, r.out.find('\n'));
    });
    if (line.empty()) throw std::runtime_error("fixtures: ffmpeg version unknown");
    return line;
}

// A unique temporary name in the cache folder, so the final rename stays on one filesystem.
struct TempFile {
    // Owns the file at this path until publishAs succeeds. Any exception before that lets the
    // destructor delete it, so a failed run leaves no partial file behind.
    std::string path;
    bool keep = false;
    TempFile(const std::string& dir, const std::string& stem, const std::string& extension) {
        // The real extension stays at the end, because ffmpeg picks a format by it when no -f is
        // given.
        std::string templ = dir + "/." + stem + ".tmp-XXXXXX." + extension;
        // mkstemps replaces the six X's inside templ, so path is copied from it only afterwards.
        // The suffix length counts the dot: "mkv" gives 4.
        int fd = mkstemps(templ.data(), int(extension.size() + 1));
        if (fd < 0) throw std::runtime_error("fixtures: cannot create a file in " + dir + ": " + std::strerror(errno));
        // Only the name is needed. The empty file stays on disk and reserves it until ffmpeg or
        // fopen opens the path again.
        close(fd);
        path = templ;
    }
    ~TempFile() {
        if (!keep) unlink(path.c_str());
    }
    // mkstemps creates the file with mode 0600, so it is opened to other readers before it gets
    // its final name. The rename replaces an existing file in one step: a reader finds either the
    // old file or the complete new one.
    void publishAs(const std::string& final) {
        chmod(path.c_str(), 0644);
        if (rename(path.c_str(), final.c_str()) != 0)
            throw std::runtime_error("fixtures: cannot rename into " + final + ": " + std::strerror(errno));
        keep = true;
    }
};

// Characters outside letters, digits, '-' and '_' become '_', so "a b/c" turns into "a_b_c" and
// cannot name another folder. The cast matters because isalnum is undefined for negative char
// values, as bytes of UTF-8 text can be. The name only helps a person to find the file; the 24 hex
// digits of the key tell files apart.
std::string fileName(const std::string& name, const std::string& key, const std::string& extension) {
    std::string safe;
    for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return safe + "-" + key.substr(0, 24) + "." + extension;
}

// ffmpeg's muxer name for a file extension, needed where the two differ ("mkv" is "matroska", "ts"
// is "mpegts"). An empty result means no -f is added and ffmpeg chooses by the extension.
std::string muxerFor(const std::string& extension) {
    if (extension == "mkv" || extension == "mka" || extension == "mks") return "matroska";
    if (extension == "ts" || extension == "m2ts") return "mpegts";
    if (extension == "m4a") return "ipod";
    if (extension == "mp4" || extension == "mov" || extension == "webm" || extension == "avi" || extension == "flac" ||
        extension == "wav" || extension == "ac3" || extension == "srt" || extension == "ass" ||
        extension == "webvtt" || extension == "mpeg" || extension == "flv" || extension == "ogg" ||
        extension == "nut")
        return extension;
    return {};
}

// For error messages only: arguments are not quoted, so one that holds spaces cannot be told from
// several.
std::string joinArgs(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

// Rounds to whole milliseconds first and then splits, so a carry reaches the seconds: 1.9996 gives
// 2000 ms and "00:00:02,000". With two digits the last millisecond digit is cut off, not rounded.
// shortHours counts only in that case: 1.5 becomes "0:00:01.50" for ASS.
std::string timestamp(double seconds, char fractionSeparator, int fractionDigits, bool shortHours) {
    long long ms = std::llround(seconds * 1000);
    long long h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
    char buf[64];
    if (fractionDigits == 2)
        std::snprintf(buf, sizeof buf, shortHours ? "%lld:%02lld:%02lld%c%02lld" : "%02lld:%02lld:%02lld%c%02lld", h,
                      m, s, fractionSeparator, f / 10);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", h, m, s, fractionSeparator, f);
    return buf;
}

// Used by the subtitle file fixtures and by each subtitle track that brings no cues. The second
// text has a line break, which every writer below must carry over in its own format.
std::vector<SubtitleCue> defaultCues() {
    return {{0.5, 1.5, "Hello from Lumora"}, {2.0, 3.0, "Second cue\nwith two lines"}};
}

// Cues are numbered from 1 and end with a blank line. A cue text must therefore hold no blank line
// itself, or a reader would take the rest for another cue; the same goes for vttText.
std::string srtText(const std::vector<SubtitleCue>& cues) {
    std::string out;
    int index = 1;
    for (const auto& c : cues)
        out += std::to_string(index++) + "\n" + timestamp(c.start, ',', 3, false) + " --> " +
               timestamp(c.end, ',', 3, false) + "\n" + c.text + "\n\n";
    return out;
}

std::string vttText(const std::vector<SubtitleCue>& cues) {
    std::string out = "WEBVTT\n\n";
    for (const auto& c : cues)
        out += timestamp(c.start, '.', 3, false) + " --> " + timestamp(c.end, '.', 3, false) + "\n" + c.text + "\n\n";
    return out;
}

// The Dialogue fields must keep the order of the Format line above them. Text comes last, so
// commas inside a cue need no escape.
std::string assText(const std::vector<SubtitleCue>& cues) {
    std::string out =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\nWrapStyle: 0\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
        "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,"
        "10,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (const auto& c : cues) {
        std::string text;
        // A Dialogue entry is a single line, so a line break in a cue is written as ASS's own \N.
        for (char ch : c.text) text += ch == '\n' ? std::string("\\N") : std::string(1, ch);
        out += "Dialogue: 0," + timestamp(c.start, '.', 2, true) + "," + timestamp(c.end, '.', 2, true) +
               ",Default,,0,0,0,," + text + "\n";
    }
    return out;
}

// ffmetadata escapes '=', ';', '#', '\' and newlines with a backslash.
std::string metadataEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
        out += c;
    }
    return out;
}

// The number of tones arguments() has to write for a layout name. A layout given as a list of
// channels is counted by its plus signs: "FL+FR+LFE" has two and gives 3.
int channelCount(const std::string& layout) {
    static const std::map<std::string, int> known = {
        {"mono", 1},    {"stereo", 2},     {"2.1", 3},      {"3.0", 3},       {"3.0(back)", 3},  {"4.0", 4},
        {"quad", 4},    {"quad(side)", 4}, {"3.1", 4},      {"5.0", 5},       {"5.0(side)", 5},  {"4.1", 5},
        {"5.1", 6},     {"5.1(side)", 6},  {"6.0", 6},      {"6.0(front)", 6}, {"hexagonal", 6}, {"6.1", 7},
        {"6.1(back)", 7}, {"6.1(front)", 7}, {"7.0", 7},    {"7.0(front)", 7}, {"7.1", 8},       {"7.1(wide)", 8},
        {"7.1(wide-side)", 8}, {"octagonal", 8}, {"hexadecagonal", 16}, {"downmix", 2}, {"22.2", 24}};
    if (auto it = known.find(layout); it != known.end()) return it->second;
    if (layout.find('+') != std::string::npos) {
        int n = 1;
        for (char c : layout) n += c == '+';
        return n;
    }
    return 1;  // aevalsrc repeats the last expression over the remaining channels
}

// Short codec names of the specs to ffmpeg encoder names. Others pass through unchanged, so "aac",
// "ac3" and "flac" must already be names ffmpeg knows.
std::string audioEncoder(const std::string& codec) {
    if (codec == "pcm") return "pcm_s16le";
    if (codec == "opus") return "libopus";
    if (codec == "mp3") return "libmp3lame";
    return codec;
}

// The specifier picks the stream: ":s:a:1" tags the second audio output, an empty one the whole
// file. Each tag is one argument of its own, so values with spaces need no quoting.
void addTags(std::vector<std::string>& args, const std::string& specifier,
             const std::map<std::string, std::string>& tags) {
    for (const auto& [k, v] : tags) {
        args.push_back("-metadata" + specifier);
        args.push_back(k + "=" + v);
    }
}

bool isMovFamily(const std::string& container) { return container == "mp4" || container == "mov"; }

// Returns the cached file for these arguments, or makes it. Callers build their input files while
// they build args, before the mutex is taken here. explicitMuxer adds -f for the extension; pass
// false when args name an output format already.
std::string runGeneration(const std::vector<std::string>& args, const std::string& extension, const std::string& name,
                          bool explicitMuxer) {
    const std::string dir = MediaFixtures::cacheDirectory();
    // Zero bytes separate the parts, so {"ab", "c"} and {"a", "bc"} get different keys. The
    // options added further down are not in the key: a change to those alone leaves files already
    // cached in use.
    std::string keySource = ffmpegVersionLine() + '\0' + extension;
    for (const auto& a : args) keySource += '\0' + a;
    const std::string key = sha256Hex(keySource);
    const std::string final = dir + "/" + fileName(name, key, extension);
    if (nonEmptyFile(final)) return final;

    std::lock_guard lock(generationMutex());
    // Looked up again under the lock, as another thread may have made the same file while this one
    // waited.
    if (nonEmptyFile(final)) return final;
    TempFile temp(dir, name, extension);
    // -y is required: the temporary file exists already and ffmpeg would refuse to write over it.
    // -nostdin keeps ffmpeg from reading the input of the test run.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (std::string muxer = muxerFor(extension); explicitMuxer && !muxer.empty()) {
        argv.push_back("-f");
        argv.push_back(muxer);
    }
    argv.push_back(temp.path);
    auto r = Subprocess::run(argv);
    if (r.exitCode != 0 || !nonEmptyFile(temp.path))
        throw std::runtime_error("fixtures: ffmpeg failed (exit " + std::to_string(r.exitCode) + "): " + r.err +
                                 "\ncommand: " + joinArgs(argv));
    temp.publishAs(final);
    return final;
}

// Stores contents under a key the caller chooses. keySource must cover everything contents depends
// on, as a cached file is compared by size alone and not by its bytes. No lock is taken: each
// writer fills a temporary file of its own, and the last rename wins.
std::string writeCached(const std::string& contents, const std::string& extension, const std::string& name,
                        const std::string& keySource) {
    const std::string dir = MediaFixtures::cacheDirectory();
    const std::string final = dir + "/" + fileName(name, sha256Hex(keySource), extension);
    // Compares the size rather than asking for a non-empty file, so empty contents can be cached,
    // and a file of another length is written again.
    struct stat st {};
    if (stat(final.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) == contents.size())
        return final;
    TempFile temp(dir, name, extension);
    FILE* f = std::fopen(temp.path.c_str(), "wb");
    if (!f) throw std::runtime_error("fixtures: cannot write " + temp.path);
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    // fclose must run even after a short write, so it stands first in the condition. It also
    // flushes the buffer, so a full disk may show up only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("fixtures: short write to " + temp.path);
    temp.publishAs(final);
    return final;
}

// A VobSub pair (.idx + .sub) for bitmap subtitle streams; ffmpeg cannot draw text into
// bitmaps, so the packets are built here: one framed box per cue, 2 kB sectors like a DVD rip.
class NibbleWriter {
public:
    // Writes the lowest `nibbles` half-bytes of value, the highest of them first.
    void put(unsigned value, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) putNibble((value >> (4 * i)) & 15);
    }
    // One run of the DVD subtitle coding: the length shifted by two bits plus a two-bit colour,
    // written in as few nibbles as its size class allows. A run of 2 in colour 2 is A, 60 in
    // colour 1 is 0F1, and 64 in colour 2 is 0102. The leading zeros tell the decoder how long the
    // code is, so they must be written. Length has to be 1 to 255 and colour 0 to 3.
    void run(unsigned length, unsigned color) {
        const unsigned code = (length << 2) | color;
        if (length < 4) put(code, 1);
        else if (length < 16) put(code, 2);
        else if (length < 64) put(code, 3);
        else put(code, 4);
    }
    // Each picture line has to begin on a whole byte, so an odd nibble count is filled up with a
    // zero.
    void alignByte() {
        if (half_) putNibble(0);
    }
    std::string bytes;

private:
    // half_ is true while the last byte has only its upper nibble set; the next nibble is then
    // merged into that byte instead of starting a new one.
    void putNibble(unsigned n) {
        if (half_) bytes.back() = char(static_cast<unsigned char>(bytes.back()) | n);
        else bytes += char(n << 4);
        half_ = !half_;
    }
    bool half_ = false;
};

// Big-endian, the byte order of the subtitle packet and of the MPEG packet headers.
void put16(std::string& s, unsigned v) {
    s += char((v >> 8) & 0xff);
    s += char(v & 0xff);
}

// One DVD subtitle picture: packet size and control offset (4 bytes), the two fields of pixel
// lines, then the control sequences. For a cue with an end these are 4 + 23 + 23 + 30 = 80 bytes;
// one without an end has 74. A duration of zero or less, or NaN, makes the open-ended kind.
std::string spuPacket(double duration) {
    constexpr unsigned width = 64, height = 16, x = 128, y = 200;
    // The first and last rows are one run of frame colour, 2 bytes. The others are 2 pixels of
    // frame, 60 of filling and 2 of frame: the nibbles A 0F1 A, padded to 3 bytes.
    auto line = [&](unsigned row) {
        NibbleWriter w;
        if (row == 0 || row == height - 1) {
            w.run(width, 2);
        } else {
            w.run(2, 2);
            w.run(width - 4, 1);
            w.run(2, 2);
        }
        w.alignByte();
        return w.bytes;
    };
    std::string top, bottom;
    // The picture is stored as two fields: even rows go to the top one, odd rows to the bottom
    // one. Each has seven 3-byte lines and one 2-byte line, 23 bytes.
    for (unsigned row = 0; row < height; ++row) (row % 2 ? bottom : top) += line(row);
    // Offsets count from the start of the packet, whose header takes 4 bytes. The top field is at
    // 4, the bottom field at 4 + 23 = 27 and the control part at 50.
    const unsigned topOffset = 4, bottomOffset = unsigned(topOffset + top.size());
    const unsigned firstControl = unsigned(bottomOffset + bottom.size());
    // Without a stop command the only sequence points at itself: the cue has no end.
    const bool openEnd = !(duration > 0);
    // The sum is the length of the first sequence: its delay and link (4), colours (3), contrast
    // (3), area (7), field offsets (5), start command (1) and end mark (1). That makes 50 + 24 =
    // 74. A command added to or taken from this sequence must change the sum, or the link misses
    // the second one.
    const unsigned secondControl = openEnd ? firstControl : firstControl + 4 + 3 + 3 + 7 + 5 + 1 + 1;
    std::string control;
    put16(control, 0);
    put16(control, secondControl);
    control += '\x03';
    // The highest nibble belongs to colour 3 and the lowest to colour 0. The filling, colour 1,
    // thus takes palette entry 2, and the frame, colour 2, takes entry 3 of the palette that
    // vobSubPair writes.
    put16(control, 0x0321);  // colours 0..3 -> palette entries
    control += '\x04';
    put16(control, 0xfff0);  // opaque box, transparent background
    control += '\x05';
    // The area holds inclusive edges, two 12-bit numbers packed into three bytes per axis. Columns
    // 128 to 191 give 08 00 BF, rows 200 to 215 give 0C 80 D7.
    const unsigned x2 = x + width - 1, y2 = y + height - 1;
    control += char(x >> 4);
    control += char(((x & 15) << 4) | (x2 >> 8));
    control += char(x2 & 0xff);
    control += char(y >> 4);
    control += char(((y & 15) << 4) | (y2 >> 8));
    control += char(y2 & 0xff);
    control += '\x06';
    put16(control, topOffset);
    put16(control, bottomOffset);
    control += '\x01';
    control += '\xff';
    if (openEnd) {
        std::string spu;
        put16(spu, unsigned(4 + top.size() + bottom.size() + control.size()));
        put16(spu, firstControl);
        return spu + top + bottom + control;
    }
    // A cue of 1 s gives 90000 / 1024 = 87.9, rounded to 88. The link in the next line points at
    // this sequence itself, which marks it as the last.
    put16(control, unsigned(std::lround(duration * 90000 / 1024)));  // delay in 1024/90 kHz ticks
    put16(control, secondControl);
    control += '\x02';
    control += '\xff';
    std::string spu;
    put16(spu, unsigned(4 + top.size() + bottom.size() + control.size()));
    put16(spu, firstControl);
    return spu + top + bottom + control;
}

// Wraps one subtitle packet as a 2048-byte MPEG program stream sector: pack header, a private
// stream packet with the start time, and padding.
std::string vobSubSector(double start, double duration) {
    const std::string spu = spuPacket(duration);
    const unsigned long long pts = std::llround(start * 90000);
    // Brace lists of characters, here and below, keep the zero bytes; a string literal would end
    // at the first one.
    std::string pes = {'\x00', '\x00', '\x01', '\xbd'};
    // The length counts what follows it: 3 flag bytes, 5 bytes of time stamp, 1 substream number
    // and the picture packet, so 89 for one of 80 bytes.
    put16(pes, unsigned(3 + 5 + 1 + spu.size()));
    pes += {'\x81', '\x80', '\x05'};
    // The 33-bit time stamp in 90 kHz ticks is spread over five bytes, with a marker bit set at
    // the end of the first, third and fifth. A start of 0.5 s is 45000 ticks and gives 21 00 03 5F
    // 91.
    pes += char(0x21 | ((pts >> 29) & 0x0e));
    pes += char((pts >> 22) & 0xff);
    pes += char(((pts >> 14) & 0xfe) | 1);
    pes += char((pts >> 7) & 0xff);
    pes += char(((pts << 1) & 0xfe) | 1);
    pes += '\x20';  // first subtitle stream
    pes += spu;
    std::string sector = {'\x00', '\x00', '\x01', '\xba', '\x44', '\x00', '\x04', '\x00',
                          '\x04', '\x01', '\x01', '\x89', '\xc3', '\xf8'};
    sector += pes;
    // The 6 bytes are the header of the padding packet itself: after 109 bytes of pack and
    // subtitle, 1933 remain. The subtraction is unsigned, so the picture must fit into one sector;
    // a much larger box would have to be split over several.
    const std::size_t padding = 2048 - sector.size() - 6;
    sector += {'\x00', '\x00', '\x01', '\xbe'};
    put16(sector, unsigned(padding));
    sector.append(padding, '\xff');
    return sector;
}

// Writes both files and returns the path of the .idx, which is the one ffmpeg opens. The index
// takes a two-letter language: "eng" becomes "en", and an empty one becomes "en" too.
std::string vobSubPair(const std::vector<SubtitleCue>& cues, const std::string& language) {
    std::string sub, idx =
        "# VobSub index file, v7 (do not modify this line!)\nsize: 320x240\n"
        "palette: 000000, f0f0f0, 202020, 808080, 000000, 000000, 000000, 000000, "
        "000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000\n"
        "id: " + (language.empty() ? std::string("en") : language.substr(0, 2)) + ", index: 0\n";
    for (const auto& c : cues) {
        char line[96];
        long long ms = std::llround(c.start * 1000);
        // filepos is the hexadecimal offset of the cue's sector in the .sub, taken before that
        // sector is appended. The second cue, at 2 s, gets 00:00:02:000 and 000000800.
        std::snprintf(line, sizeof line, "timestamp: %02lld:%02lld:%02lld:%03lld, filepos: %09zx\n", ms / 3600000,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000, sub.size());
        idx += line;
        sub += vobSubSector(c.start, c.end - c.start);
    }
    // Same key for both: ffmpeg finds the .sub beside the .idx by its name.
    const std::string key = "vobsub\0" + idx + '\0' + sub;
    // The .sub goes first, so that by the time the .idx is there its partner is too.
    writeCached(sub, "sub", "vobsub", key);
    return writeCached(idx, "idx", "vobsub", key);
}

FixtureSpec preset(const std::string& name, const std::string& container) {
    FixtureSpec s;
    s.name = name;
    s.container = container;
    s.audio = {AudioTrackSpec{}};
    return s;
}

}  // namespace

// Five seconds of 10-bit colour bars, the same picture tagged either as PQ in BT.2020 or as plain
// BT.709. The pixels are not converted between the two; only the tags differ. They are given both
// to x265, for its bitstream, and to ffmpeg, for the stream.
std::string MediaFixtures::colourBars10(bool hdr10) {
    const std::string tags = hdr10 ? "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc"
                                   : "colorprim=bt709:transfer=bt709:colormatrix=bt709";
    return fromArguments({"-f", "lavfi", "-i", "smptebars=s=320x240:r=25:d=5", "-vf", "format=yuv420p10le", "-c:v",
                          "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error:" + tags,
                          "-color_primaries", hdr10 ? "bt2020" : "bt709", "-color_trc", hdr10 ? "smpte2084" : "bt709",
                          "-colorspace", hdr10 ? "bt2020nc" : "bt709"},
                         "mkv", hdr10 ? "pq-bars" : "sdr10-bars");
}

// The folder is chosen once per process, so a later change of the environment has no effect.
// LUMORA_FIXTURE_CACHE comes first, then a "fixtures" folder in a build folder that exists and is
// writable, then a folder per user under /tmp. If creating one throws, the next call chooses
// again.
std::string MediaFixtures::cacheDirectory() {
    static std::once_flag once;
    static std::string dir;
    std::call_once(once, [] {
        if (std::string d = envOr("LUMORA_FIXTURE_CACHE"); !d.empty()) {
            ensureDirectory(d);
            dir = d;
            return;
        }
        std::string build = envOr("LUMORA_BUILD_DIR");
#ifdef LUMORA_DEFAULT_BUILD_DIR
        if (build.empty()) build = LUMORA_DEFAULT_BUILD_DIR;
#endif
        struct stat st {};
        if (!build.empty() && stat(build.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            access(build.c_str(), W_OK) == 0) {
            dir = build + "/fixtures";
            ensureDirectory(dir);
            return;
        }
        dir = "/tmp/lumora-fixtures-" + std::to_string(geteuid());
        ensurePrivateDirectory(dir);
    });
    return dir;
}

// Builds the ffmpeg arguments without the output path, which runGeneration adds. It also writes
// the subtitle and chapter files that the arguments name, so it touches the cache folder.
std::vector<std::string> MediaFixtures::arguments(const FixtureSpec& fixture) {
    // Inputs and output options are gathered apart because ffmpeg wants all inputs before the
    // options of the output. `input` counts the -i entries and must go up with each one: with
    // video, three audio tracks and two subtitles, the chapters file is input 6.
    std::vector<std::string> in, out;
    int input = 0;
    const bool video = fixture.videoCodec != "none" && !fixture.videoCodec.empty();
    const std::string duration = std::to_string(fixture.duration);
    // Without an interval of its own a fixture gets one keyframe per second, since fps frames make
    // a second.
    const int gop = fixture.keyframeInterval > 0 ? fixture.keyframeInterval : std::max(1, fixture.fps);

    if (video) {
        in.insert(in.end(), {"-f", "lavfi", "-i",
                             fixture.videoSource + "=size=" + std::to_string(fixture.width) + "x" +
                                 std::to_string(fixture.height) + ":rate=" + std::to_string(fixture.fps)});
        out.insert(out.end(), {"-map", std::to_string(input++) + ":v"});
        const std::string pixfmt = fixture.bitDepth == 10 ? "yuv420p10le" : "yuv420p";
        if (fixture.videoCodec == "h264") {
            // An equal smallest and largest interval, with scene cut detection off, puts keyframes
            // at regular places, so that seek positions can be foretold.
            out.insert(out.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", pixfmt, "-g",
                                   std::to_string(gop), "-keyint_min", std::to_string(gop), "-sc_threshold", "0"});
        } else if (fixture.videoCodec == "hevc") {
            std::string params = "log-level=error:keyint=" + std::to_string(gop) +
                                 ":min-keyint=" + std::to_string(gop) + ":scenecut=0";
            if (fixture.hdr)
                params += ":hdr10=1:repeat-headers=1:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc"
                          ":master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)"
                          ":max-cll=1000,400";
            out.insert(out.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", pixfmt, "-x265-params", params});
            // ffmpeg would tag HEVC as hev1 in these containers, which Apple's players do not
            // accept; hvc1 is the tag they play.
            if (isMovFamily(fixture.container)) out.insert(out.end(), {"-tag:v", "hvc1"});
        } else {
            // Any other codec name goes to ffmpeg as the encoder name. For 8 bits the encoder
            // keeps its own choice of pixel format.
            out.insert(out.end(), {"-c:v", fixture.videoCodec, "-g", std::to_string(gop)});
            if (fixture.bitDepth == 10) out.insert(out.end(), {"-pix_fmt", pixfmt});
        }
        if (!fixture.videoBitrate.empty()) out.insert(out.end(), {"-b:v", fixture.videoBitrate});
        if (fixture.hdr)
            out.insert(out.end(), {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc",
                                   "-color_range", "tv"});
        if (!fixture.videoLanguage.empty()) out.insert(out.end(), {"-metadata:s:v:0", "language=" + fixture.videoLanguage});
        if (!fixture.videoTitle.empty()) out.insert(out.end(), {"-metadata:s:v:0", "title=" + fixture.videoTitle});
        addTags(out, ":s:v:0", fixture.videoTags);
    }

    // If no track asks to be the default, the first one becomes it; if one does, the first gets no
    // such help.
    const bool anyDefaultAudio =
        std::any_of(fixture.audio.begin(), fixture.audio.end(), [](const AudioTrackSpec& a) { return a.isDefault; });
    for (std::size_t i = 0; i < fixture.audio.size(); ++i) {
        const auto& a = fixture.audio[i];
        // A different tone per channel and track, so channel mapping and track choice show in the samples.
        std::string exprs;
        // The first track has 220 and 330 Hz in stereo, the second 275 and 385 Hz. The expressions
        // are joined with '|', one for each channel.
        const int channels = channelCount(a.layout);
        for (int c = 0; c < channels; ++c)
            exprs += (c ? "|" : "") + std::string("0.1*sin(2*PI*") + std::to_string(220 + 55 * int(i) + 110 * c) + "*t)";
        in.insert(in.end(), {"-f", "lavfi", "-i",
                             "aevalsrc=" + exprs + ":c=" + a.layout + ":s=" + std::to_string(a.sampleRate)});
        const std::string n = std::to_string(i);
        out.insert(out.end(), {"-map", std::to_string(input++) + ":a", "-c:a:" + n, audioEncoder(a.codec)});
        if (!a.language.empty()) out.insert(out.end(), {"-metadata:s:a:" + n, "language=" + a.language});
        if (!a.title.empty()) out.insert(out.end(), {"-metadata:s:a:" + n, "title=" + a.title});
        addTags(out, ":s:a:" + n, a.tags);
        const bool isDefault = a.isDefault || (!anyDefaultAudio && i == 0);
        // The disposition is written even when it is "0", since ffmpeg may otherwise mark a stream
        // as default by itself.
        out.insert(out.end(), {"-disposition:a:" + n, isDefault ? "default" : "0"});
    }

    for (std::size_t i = 0; i < fixture.subtitles.size(); ++i) {
        const auto& s = fixture.subtitles[i];
        const auto cues = s.cues.empty() ? defaultCues() : s.cues;
        const bool ass = s.codec == "ass" || s.codec == "ssa";
        const bool bitmap = s.codec == "dvd_subtitle";
        // Each kind needs its own source: bitmap cues come from the VobSub pair and are copied,
        // ASS tracks start from ASS text, and every other text codec is converted from SRT.
        in.insert(in.end(), {"-i", bitmap ? vobSubPair(cues, s.language)
                                   : ass  ? textFile(assText(cues), "ass", "subtitle")
                                          : textFile(srtText(cues), "srt", "subtitle")});
        const std::string n = std::to_string(i);
        out.insert(out.end(), {"-map", std::to_string(input++) + ":s", "-c:s:" + n, bitmap ? "copy" : s.codec});
        if (!s.language.empty()) out.insert(out.end(), {"-metadata:s:s:" + n, "language=" + s.language});
        if (!s.title.empty()) out.insert(out.end(), {"-metadata:s:s:" + n, "title=" + s.title});
        addTags(out, ":s:s:" + n, s.tags);
        std::string disposition = s.isDefault ? "default" : "";
        // ffmpeg joins flags with a plus sign: a track that is both gives "default+forced".
        if (s.forced) disposition += disposition.empty() ? "forced" : "+forced";
        out.insert(out.end(), {"-disposition:s:" + n, disposition.empty() ? "0" : disposition});
    }

    if (!fixture.chapters.empty()) {
        // Chapter times are whole milliseconds, in line with the TIMEBASE: a chapter from 1 s to 2
        // s has START=1000 and END=2000.
        std::string meta = ";FFMETADATA1\n";
        for (const auto& c : fixture.chapters)
            meta += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(std::llround(c.start * 1000)) +
                    "\nEND=" + std::to_string(std::llround(c.end * 1000)) + "\ntitle=" + metadataEscape(c.title) + "\n";
        in.insert(in.end(), {"-f", "ffmetadata", "-i", textFile(meta, "txt", "chapters")});
        out.insert(out.end(), {"-map_chapters", std::to_string(input++)});
    }

    if (!fixture.title.empty()) out.insert(out.end(), {"-metadata", "title=" + fixture.title});
    addTags(out, "", fixture.tags);
    // The generated video and audio sources have no end of their own; this option is what stops
    // ffmpeg.
    out.insert(out.end(), {"-t", duration});
    out.insert(out.end(), fixture.extraOutputArgs.begin(), fixture.extraOutputArgs.end());
    in.insert(in.end(), out.begin(), out.end());
    return in;
}

std::string MediaFixtures::path(const FixtureSpec& fixture) {
    // Full turns count as none: 360 takes the plain way below. The call for the upright file ends
    // there too, as its rotation is 0.
    if (fixture.rotation % 360 != 0) {
        // ffmpeg 5.1 turns the rotate tag into a display matrix only when it copies streams,
        // so the rotated file is a remux of the same fixture without rotation. The tag's degrees
        // land in the matrix counter-clockwise.
        if (!isMovFamily(fixture.container))
            throw std::runtime_error("fixtures: rotation needs an mp4 or mov container, not " + fixture.container);
        FixtureSpec upright = fixture;
        upright.rotation = 0;
        const std::string source = path(upright);
        // The remainder of a negative number is negative in C++, hence the second step: -90 gives
        // 270, and 450 gives 90.
        return runGeneration({"-i", source, "-map", "0", "-c", "copy", "-metadata:s:v:0",
                              "rotate=" + std::to_string((fixture.rotation % 360 + 360) % 360)},
                             fixture.container, fixture.name, true);
    }
    return runGeneration(arguments(fixture), fixture.container, fixture.name, true);
}

std::string MediaFixtures::fromArguments(const std::vector<std::string>& args, const std::string& extension,
                                         const std::string& name) {
    // Tells an output -f from an input one by what comes two places on: "-f lavfi -i" belongs to
    // an input, while "-f mpegts" at the end names the output format. An input -f must therefore
    // stand directly before its -i, or no muxer is added for the extension.
    bool hasOutputFormat = false;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-f" && (i + 2 >= args.size() || args[i + 2] != "-i")) hasOutputFormat = true;
    return runGeneration(args, extension, name, !hasOutputFormat);
}

// The key holds the contents, so a changed text gets a new path, and with it every video made from
// that path gets a new key.
std::string MediaFixtures::textFile(const std::string& contents, const std::string& extension,
                                    const std::string& name) {
    return writeCached(contents, extension, name, std::string("text") + '\0' + extension + '\0' + contents);
}

// Repeatable pseudo-random bytes: the same size and seed give the same file. The generator starts
// from the seed alone, so a shorter file equals the beginning of a longer one with that seed. Size
// 0 gives an empty file.
std::string MediaFixtures::bytesFile(std::size_t size, std::uint32_t seed) {
    const std::string dir = cacheDirectory();
    const std::string key = sha256Hex("bytes " + std::to_string(size) + " " + std::to_string(seed));
    const std::string final = dir + "/" + fileName("bytes", key, "bin");
    struct stat st {};
    if (stat(final.c_str(), &st) == 0 && std::size_t(st.st_size) == size) return final;
    TempFile temp(dir, "bytes", "bin");
    FILE* f = std::fopen(temp.path.c_str(), "wb");
    if (!f) throw std::runtime_error("fixtures: cannot write " + temp.path);
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;  // splitmix64: fast and the same everywhere
    std::vector<unsigned char> buf(1 << 16);
    bool ok = true;
    for (std::size_t done = 0; done < size && ok;) {
        std::size_t n = std::min(buf.size(), size - done);
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            // Takes the lowest byte first by shifting, so the byte order of the machine plays no
            // part. When size is no multiple of 8, the last number is cut short.
            for (std::size_t b = 0; b < 8 && i + b < n; ++b) buf[i + b] = static_cast<unsigned char>(z >> (8 * b));
        }
        ok = std::fwrite(buf.data(), 1, n, f) == n;
        done += n;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("fixtures: short write to " + temp.path);
    temp.publishAs(final);
    return final;
}

// Runs ffprobe anew on each call; nothing is cached here.
std::string MediaFixtures::ffprobeJson(const std::string& path) {
    auto r = Subprocess::run({"ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                              "-show_chapters", path});
    if (r.exitCode != 0) throw std::runtime_error("ffprobe failed on " + path + ": " + r.err);
    return r.out;
}

namespace {
// Three minutes kept small: 40 kbit/s over 180 s is about 900 kB of video. Ten frames a second and
// an interval of 20 put a keyframe every 2 s.
FixtureSpec longLowRate(const std::string& name, const std::string& container, const std::string& codec) {
    FixtureSpec s;
    s.name = name;
    s.container = container;
    s.videoCodec = codec;
    s.width = 160;
    s.height = 120;
    s.fps = 10;
    s.duration = 180;
    s.keyframeInterval = 20;
    s.videoBitrate = "40k";
    s.audio = {AudioTrackSpec("aac", "mono")};
    return s;
}
} // namespace

std::string MediaFixtures::longH264Mkv() { return path(longLowRate("long-h264", "mkv", "h264")); }
std::string MediaFixtures::longHevcMp4() { return path(longLowRate("long-hevc", "mp4", "hevc")); }

std::string MediaFixtures::h264AacMp4() { return path(preset("h264-aac", "mp4")); }
std::string MediaFixtures::h264AacMkv() { return path(preset("h264-aac", "mkv")); }
std::string MediaFixtures::h264AacMov() { return path(preset("h264-aac", "mov")); }
std::string MediaFixtures::h264AacTs() { return path(preset("h264-aac", "ts")); }

// Relies on ffmpeg's MPEG-TS muxer, which by default starts its time stamps somewhat after zero;
// no offset is set here.
std::string MediaFixtures::lateStartingMpegTs() {
    return fromArguments({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                          "sine=duration=10", "-map", "0", "-map", "1", "-c:v", "libx264", "-preset", "veryfast",
                          "-g", "50", "-c:a", "aac"},
                         "ts", "late-start-ts");
}

namespace {

// Ten seconds of h264 and a 440 Hz tone in MPEG-TS, its timestamps `offset` seconds on.
std::string tenSecondsOfMpegTs(const std::string& offset, const std::string& name) {
    return MediaFixtures::fromArguments({"-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc2=size=320x240:rate=25:duration=10",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:sample_rate=48000:duration=10",
                                         "-map",
                                         "0",
                                         "-map",
                                         "1",
                                         "-c:v",
                                         "libx264",
                                         "-preset",
                                         "veryfast",
                                         "-g",
                                         "25",
                                         "-pix_fmt",
                                         "yuv420p",
                                         "-c:a",
                                         "aac",
                                         "-output_ts_offset",
                                         offset,
                                         "-f",
                                         "mpegts"},
                                        "ts", name);
}

} // namespace

// The concat: protocol joins the two files as bytes, so the time stamps run to about 10 s and then
// go on from about 600 s. Both parts hold the same pictures and tone. They are made while the
// arguments are built, before the lock is taken.
std::string MediaFixtures::jumpingMpegTs() {
    // -copyts: ffmpeg itself would otherwise smooth the jump of an input that may have them.
    return fromArguments(
        {"-copyts", "-i",
         "concat:" + tenSecondsOfMpegTs("0", "jump-first") + "|" + tenSecondsOfMpegTs("600", "jump-second"),
         "-map", "0", "-c", "copy", "-f", "mpegts"},
        "ts", "jumping-ts");
}

// A copy without encoding. -copyts is needed again, so that the jump of the source reaches the
// Matroska time stamps.
std::string MediaFixtures::jumpingMkv() {
    return fromArguments({"-copyts", "-i", jumpingMpegTs(), "-map", "0", "-c", "copy", "-f", "matroska"},
                         "mkv", "jumping-mkv");
}

// Maps the video stream only, so there is no audio to carry a clock across the jump.
std::string MediaFixtures::jumpingSilentMpegTs() {
    return fromArguments({"-copyts", "-i", jumpingMpegTs(), "-map", "0:v", "-c", "copy", "-f", "mpegts"},
                         "ts", "jumping-silent-ts");
}

std::string MediaFixtures::hlsWithDiscontinuity() {
    // The playlist lies in the same cache folder as its segments, so bare file names are enough to
    // find them, and the folder can be moved as a whole.
    auto name = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    return textFile("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
                    "#EXTINF:10.0,\n" +
                        name(tenSecondsOfMpegTs("0", "jump-first")) +
                        "\n#EXT-X-DISCONTINUITY\n#EXTINF:10.0,\n" +
                        name(tenSecondsOfMpegTs("600", "jump-second")) + "\n#EXT-X-ENDLIST\n",
                    "m3u8", "discontinuity");
}

// The two rates are joined as ADTS, where every frame header states its own sample rate, and then
// copied into one MPEG-TS stream. The sound is a 1 kHz beep for the first 0.1 s of each second,
// which makes a shift in time easy to find.
std::string MediaFixtures::sampleRateChangeMpegTs() {
    auto beeps = [](const std::string& rate) {
        return fromArguments({"-f", "lavfi", "-i",
                              "aevalsrc='if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':s=" + rate + ":d=10",
                              "-c:a", "aac", "-f", "adts"},
                             "aac", "beeps-" + rate);
    };
    return fromArguments(
        {"-i", "concat:" + beeps("44100") + "|" + beeps("48000"), "-map", "0", "-c", "copy", "-f", "mpegts"},
        "ts", "rate-change");
}

std::string MediaFixtures::sampleRateChangeRecording(bool withVideo) {
    // The tone is always generated at 48 kHz, and -ar sets the rate of the encoded track. The
    // second part starts at 10 s, where the first one ends, so time runs on while the rate
    // changes.
    auto part = [withVideo](const std::string& rate, const std::string& offset) {
        std::vector<std::string> args;
        // With video the picture is input 0 and the sound input 1, which the -map options below
        // count on. Without it the sound is the only input and needs no map.
        if (withVideo) args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10"};
        for (const std::string& a :
             {"-f", "lavfi", "-i", "aevalsrc='if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':s=48000:d=10"})
            args.push_back(a);
        if (withVideo)
            for (const std::string& a : {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-g",
                                         "50", "-pix_fmt", "yuv420p"})
                args.push_back(a);
        for (const std::string& a : {"-c:a", "aac", "-ar", rate.c_str(), "-output_ts_offset", offset.c_str(), "-f",
                                     "mpegts"})
            args.push_back(a);
        return fromArguments(args, "ts", "rate-part-" + rate);
    };
    // Joined byte for byte, as `cat` joins them: each part keeps its own timestamps.
    std::string joined;
    for (const auto& file : {part("44100", "0"), part("48000", "10")}) {
        std::ifstream in(file, std::ios::binary);
        joined.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) throw std::runtime_error("fixtures: cannot read " + file);
    }
    // Keyed by the joined bytes themselves, so parts encoded anew give a new recording.
    return writeCached(joined, "ts", withVideo ? "rate-change-recording" : "rate-change-recording-audio",
                       std::string("cat") + '\0' + joined);
}

std::string MediaFixtures::hevcAacMp4() {
    auto s = preset("hevc-aac", "mp4");
    s.videoCodec = "hevc";
    return path(s);
}

// Both settings are needed: hdr adds the PQ and BT.2020 tags and the mastering data but leaves the
// pixel format alone, which follows bitDepth.
std::string MediaFixtures::hevc10HdrMkv() {
    auto s = preset("hevc10-hdr", "mkv");
    s.videoCodec = "hevc";
    s.bitDepth = 10;
    s.hdr = true;
    return path(s);
}

std::string MediaFixtures::h264High10Mkv() {
    auto s = preset("h264-10bit", "mkv");
    s.bitDepth = 10;
    return path(s);
}

std::string MediaFixtures::ac3_51Mkv() {
    auto s = preset("ac3-51", "mkv");
    s.audio = {AudioTrackSpec("ac3", "5.1")};
    return path(s);
}

std::string MediaFixtures::aac71Mkv() {
    auto s = preset("aac-71", "mkv");
    s.audio = {AudioTrackSpec("aac", "7.1")};
    return path(s);
}

// Sixteen channels get sixteen tones, from 220 Hz up to 220 + 110 * 15 = 1870 Hz, so a swapped
// channel can be heard out.
std::string MediaFixtures::pcm16ChannelMkv() {
    auto s = preset("pcm-16ch", "mkv");
    s.audio = {AudioTrackSpec("pcm", "hexadecagonal")};
    return path(s);
}

// With "none" no video input is added, so the audio becomes input 0.
std::string MediaFixtures::audioOnlyFlacMka() {
    auto s = preset("flac-audio", "mka");
    s.videoCodec = "none";
    s.audio = {AudioTrackSpec("flac", "stereo")};
    s.audio[0].sampleRate = 44100;
    s.title = "Tone";
    return path(s);
}

std::string MediaFixtures::multiAudioMkvWithSubsAndChapters() {
    auto s = preset("multi", "mkv");
    s.duration = 3;
    s.title = "Lumora Test";
    // These tags are plain text that ffmpeg does not check against the stream. 75 frames in 3 s
    // mean 25 a second, so a new duration needs a new number here.
    s.videoTags = {{"BPS", "250000"}, {"NUMBER_OF_FRAMES", "75"}};
    s.audio = {AudioTrackSpec("aac", "stereo", "eng", "English Stereo"), AudioTrackSpec("ac3", "5.1", "jpn", "Japanese 5.1"),
               AudioTrackSpec("flac", "stereo", "fre")};
    s.subtitles = {SubtitleTrackSpec("srt", "eng", "English", false, true),
                   SubtitleTrackSpec("ass", "chi", "简体中文", true)};
    s.chapters = {{0, 1, "Opening"}, {1, 2, "Middle"}, {2, 3, "End"}};
    return path(s);
}

// The tag written for -90 is 270, on a remux of the upright file.
std::string MediaFixtures::rotatedMp4() {
    auto s = preset("rotated", "mp4");
    s.rotation = -90;
    return path(s);
}

std::string MediaFixtures::mp4WithMovText() {
    auto s = preset("mov-text", "mp4");
    s.subtitles = {SubtitleTrackSpec("mov_text", "eng")};
    return path(s);
}

// Returns the .idx; the .sub lies beside it under the same name.
std::string MediaFixtures::vobSubFile() { return vobSubPair(defaultCues(), "eng"); }

std::string MediaFixtures::mkvWithVobSub() {
    auto s = preset("vobsub", "mkv");
    s.subtitles = {SubtitleTrackSpec("dvd_subtitle", "eng", "English (DVD)")};
    return path(s);
}

std::string MediaFixtures::srtFile() { return textFile(srtText(defaultCues()), "srt", "cues"); }
std::string MediaFixtures::assFile() { return textFile(assText(defaultCues()), "ass", "cues"); }
std::string MediaFixtures::vttFile() { return textFile(vttText(defaultCues()), "vtt", "cues"); }
