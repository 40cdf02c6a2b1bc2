/*
 * Feeds script text or stream events to libass and turns its glyph bitmaps into one image cue in
 * view points. Creation sets up library, fonts, renderer and track on the calling thread, before
 * anyone else holds the parser; from then on the handles are used on the queue. Each search
 * renders one frame and compares it with the last, so its answer depends on the searches before
 * it. Queued blocks own a reference to the parser, so the handles are not freed under them.
 */
#include "KZPlayerCore/Subtitles/LibASSParser.h"

#include "KZPlayerCore/Core/Geometry.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/CPUImagePipeline.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "Platform/Dispatch/DispatchQueue.h"

extern "C" {
#include <ass/ass.h>
}
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>

namespace {

void logLibass(int level, const char* format, va_list args, void*) {
    // libass is chatty (font matching, glyph fallbacks); only its errors reach the log.
    if (level > 1) return;
    // Longer messages are cut to 1023 characters plus the terminating zero.
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    KZLogger::debug(std::string("libass: ") + text);
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::optional<std::vector<char>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Fonts of the fonts folder are registered with fontconfig once per process, so that every
// text drawn by the app (not only libass) can use them.
void registerWithFontconfig(const std::vector<std::string>& files) {
    static std::mutex mutex;
    static std::set<std::string> registered;
    std::lock_guard lock(mutex);
    for (const auto& file : files) {
        // insert() reports false for a path already seen, so creating a second parser over the
        // same folder adds nothing. The lock is needed because parsers may be created on several
        // threads.
        if (!registered.insert(file).second) continue;
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
}

} // namespace

struct LibASSParser::Impl {
    ASS_Library* library = nullptr;
    ASS_Renderer* renderer = nullptr;
    ASS_Track* currentTrack = nullptr;
    // The time of the last frame rendered; none before the first.
    double lastRenderTime = std::numeric_limits<double>::quiet_NaN();
    uint64_t composed = 0;

    // Track and renderer both refer to the library, so it is released last. Each handle may be
    // null when creation stopped early.
    ~Impl() {
        if (currentTrack) ass_free_track(currentTrack);
        if (renderer) ass_renderer_done(renderer);
        if (library) ass_library_done(library);
    }

    // Picks the default font and, for "unk", loads the fonts folder. Needs a valid renderer. A
    // default font from the settings wins over the Chinese one, and with neither, libass falls
    // back to the sans-serif family.
    void chooseFonts(const std::optional<std::string>& languageCode) {
        auto& settings = KZOptions::classSettings();
        std::string fontsDir = settings.fontsDir.get();
        std::optional<std::string> defaultFont = settings.defaultFont.get();
        if (languageCode == "chi") {
            // The system font for Chinese when it was installed in the fonts folder; the
            // provider still falls back for anything it lacks.
            std::string pingFang = fontsDir + "/PingFang SC Regular.ttf";
            std::error_code ec;
            if (!defaultFont && std::filesystem::is_regular_file(pingFang, ec)) defaultFont = pingFang;
        } else if (languageCode == "unk" && !fontsDir.empty()) {
            auto files = fontFiles(fontsDir);
            for (const auto& file : files) {
                // libass reads the folder's own files itself; those of sub-folders are added here.
                if (std::filesystem::path(file).parent_path() == std::filesystem::path(fontsDir)) continue;
                auto bytes = readFile(file);
                if (!bytes || bytes->empty()) continue;
                std::string name = std::filesystem::path(file).filename().string();
                ass_add_font(library, name.c_str(), bytes->data(), int(bytes->size()));
            }
            registerWithFontconfig(files);
            // libass reads this folder when the fonts are set, so the call has to come before
            // ass_set_fonts below.
            ass_set_fonts_dir(library, fontsDir.c_str());
        }
        ass_set_fonts(renderer, defaultFont ? defaultFont->c_str() : nullptr, "sans-serif",
                      ASS_FONTPROVIDER_AUTODETECT, nullptr, 0);
    }

    SubtitleEntries render(double time, CGSize size) {
        if (!currentTrack) return {};
        // The view's own pixels: more would only be scaled down again when drawn.
        double scale = subtitlePixelScale();
        // Points become pixels here: a 320 x 180 view at scale 2 renders at 640 x 360. The image
        // rectangle is divided by the same scale further down, so x = 100 pixels is handed out as
        // 50 points.
        int w = int(size.width * scale), h = int(size.height * scale);
        // A view without area gives no cue and leaves lastRenderTime alone, so it does not affect
        // the jump test of the next real frame.
        if (w <= 0 || h <= 0) return {};
        ass_set_frame_size(renderer, w, h);
        ass_set_storage_size(renderer, w, h);

        // libass sets this to 0 when the picture equals the previous one, 1 when only positions
        // differ and 2 when the content differs.
        int change = 0;
        long long ms = static_cast<long long>(time * 1000);
        ASS_Image* images = ass_render_frame(renderer, currentTrack, ms, &change);
        // libass reports an unchanged picture, which the screen keeps. After a jump (a seek,
        // which clears the screen) the picture is handed out again.
        const bool jumped = !(time >= lastRenderTime && time - lastRenderTime <= 1.0);
        // After a frame at 10.0 s, a search at 10.04 s is no jump, but 12.5 s and 9.0 s are. The
        // negated test also makes the first frame a jump, since comparisons with NaN are false.
        lastRenderTime = time;
        if (images && (change != 0 || jumped)) {
            CGRect bound = boundingRect(rects(images));
            ++composed;
            // The image list belongs to the renderer and is valid only until the next frame is
            // rendered, so it is composited into an image of its own right away.
            CPUImagePipeline pipeline(images, bound);
            if (auto image = pipeline.cgImage(ImageAlphaInfo::first)) {
                SubtitleImageInfo info;
                info.rect = CGRect(bound.origin.x / scale, bound.origin.y / scale, bound.size.width / scale,
                                   bound.size.height / scale);
                info.image = std::move(image);
                info.displaySize = size;
                info.colorRange = ColorRange::sdr;
                // The end is open because libass does not say here how long the picture lasts; a
                // later search delivers the cue that replaces it.
                return {SubtitleEntry::image(time, std::numeric_limits<double>::infinity(), std::move(info))};
            }
        }
        // Without images, change 2 means that the previous picture has gone, and the empty text
        // cue clears it. An unchanged blank screen yields the empty list instead.
        if (change == 2) return {SubtitleEntry::text(time, std::numeric_limits<double>::infinity(), "")};
        return {};
    }
};

LibASSParser::LibASSParser()
    : impl_(std::make_unique<Impl>()), queue_(DispatchQueue::make("com.kzp.subtitles.libass")) {}

// Defined here because unique_ptr needs the complete Impl type to delete it, and the header only
// declares it.
LibASSParser::~LibASSParser() = default;

std::shared_ptr<LibASSParser> LibASSParser::make(const std::optional<std::string>& content, ColorRange,
                                                 const std::optional<std::string>& languageCode,
                                                 const std::shared_ptr<const AttachedFonts>& attachedFonts) {
    std::shared_ptr<LibASSParser> parser(new LibASSParser());
    Impl& impl = *parser->impl_;
    impl.library = ass_library_init();
    // The caller still gets a parser, but one without renderer or track: its queued calls then do
    // nothing and searches complete with an empty list.
    if (!impl.library) return parser;
    ass_set_message_cb(impl.library, logLibass, nullptr);
    impl.renderer = ass_renderer_init(impl.library);
    // Fonts embedded in the script are used, and so are those the container attaches; both
    // reach the font selection before the fonts are set.
    ass_set_extract_fonts(impl.library, 1);
    if (attachedFonts)
        for (const auto& font : *attachedFonts)
            ass_add_font(impl.library, font.name.c_str(), font.bytes.data(), int(font.bytes.size()));
    if (impl.renderer) impl.chooseFonts(languageCode);

    if (content) {
        std::string bytes = *content; // keeps its terminating zero for libass
        // ass_read_memory takes a non-const buffer, hence the local copy. A null track makes
        // hasTrack() false and every render empty.
        impl.currentTrack = ass_read_memory(impl.library, bytes.data(), bytes.size() + 1, nullptr);
        if (!impl.currentTrack) KZLogger::warning("Failed to parse ASS content, subtitle will not work.");
    } else {
        impl.currentTrack = ass_new_track(impl.library);
    }
    return parser;
}

void LibASSParser::subtitle(const std::string& header) {
    queue_->async([self = shared_from_this(), header] {
        if (!self->impl_->currentTrack) return;
        std::string bytes = header;
        ass_process_codec_private(self->impl_->currentTrack, bytes.data(), int(bytes.size() + 1));
    });
}

// A start of 5000 and a duration of 2000 show the event from 5 s to 7 s. The text is copied into
// the block, so the caller's string may go away at once.
void LibASSParser::add(const std::string& subtitle, int64_t start, int64_t duration) {
    queue_->async([self = shared_from_this(), subtitle, start, duration] {
        if (!self->impl_->currentTrack) return;
        std::string bytes = subtitle;
        ass_process_chunk(self->impl_->currentTrack, bytes.data(), int(bytes.size() + 1), start, duration);
    });
}

void LibASSParser::flush() {
    // Queue order decides what is dropped: events added before this call go, those added after it
    // stay.
    queue_->async([self = shared_from_this()] {
        if (self->impl_->currentTrack) ass_flush_events(self->impl_->currentTrack);
    });
}

void LibASSParser::search(double time, CGSize size, SearchCompletion completion) {
    queue_->async([self = shared_from_this(), time, size, completion = std::move(completion)] {
        // The completion runs inside the queue's block, so a slow one holds up the events and
        // searches behind it.
        completion(self->impl_->renderer ? self->impl_->render(time, size) : SubtitleEntries{});
    });
}

bool LibASSParser::hasTrack() const {
    // Waits for the work queued earlier, so it must not be called from a search completion, which
    // occupies the same serial queue.
    return queue_->sync([this] { return impl_->currentTrack != nullptr; });
}

uint64_t LibASSParser::composedImages() const {
    return queue_->sync([this] { return impl_->composed; });
}

void LibASSParser::waitUntilIdle() const {
    queue_->sync([] {});
}

std::vector<std::string> LibASSParser::fontFiles(const std::string& directory) {
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(directory, ec), end;
    // The error code overloads keep the walk from throwing. A missing folder gives an empty list,
    // and a failure to advance ends the walk with the files found so far.
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string extension = lowercased(it->path().extension().string());
        if (extension == ".ttc" || extension == ".ttf" || extension == ".otf")
            files.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting makes the fonts register in the same order on each
    // run.
    std::sort(files.begin(), files.end());
    return files;
}
