/*
 * Supplies the process-wide playback defaults and copies them into each new settings object. The
 * shared ClassSettings is built on the first classSettings() call, which also prepares the font
 * folder. The KZOptions constructor then reads its starting values from there and takes its format
 * options from defaultFormatOptions(). The text font, scale and scene size are worked out afresh
 * on every call.
 */
#include "KZPlayerCore/Player/KZOptions.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Subtitles/AssParser.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <filesystem>

namespace {

// The system's CA bundle, for FFmpeg's TLS (it has no default of its own with GnuTLS).
std::optional<std::string> systemCAFile() {
    // The first path that exists as a regular file wins, so the order is the preference.
    for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                             "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
        std::error_code ec;
        // The error_code overload returns false for a missing or unreadable path instead of
        // throwing, and the loop moves on.
        if (std::filesystem::is_regular_file(path, ec)) return std::string(path);
    }
    return std::nullopt;
}

std::string privateFontsDirectory() {
    std::string dir = FileManager::defaultManager().cachesDirectory() + "/Fonts";
    std::error_code ec;
    // True only when the folder was created just now, so an existing one keeps its permissions.
    // The path is returned even if creation failed.
    if (std::filesystem::create_directories(dir, ec))
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return dir;
}

}  // namespace

std::string KZOptions::description(DoubleTapBehavior behavior) {
    // Any value other than shortSeek gives "TogglePlayOrPause", so a new enumerator needs its own
    // case here.
    return behavior == DoubleTapBehavior::shortSeek ? "ShortSeek" : "TogglePlayOrPause";
}

KZOptions::ClassSettings::ClassSettings()
    : subHandlers(std::vector<std::shared_ptr<KZParserProtocol>>{std::make_shared<AssParser>()}),
      defaultAlignment(TextAlignment{}),
      fontsDir(privateFontsDirectory()) {}

KZOptions::ClassSettings& KZOptions::classSettings() {
    static ClassSettings settings;
    return settings;
}

UIFont KZOptions::textFont() {
    CGFloat size = subtitleFontSize();
    // Follows the class-wide boldText, not the one a single KZOptions object holds.
    return classSettings().boldText.get() ? UIFont::boldSystemFont(size) : UIFont::systemFont(size);
}

CGFloat KZOptions::scale() {
    const auto& scenes = UIApplication::shared().connectedScenes();
    return scenes.empty() ? 1 : scenes.front()->traitCollection().displayScale;
}

CGSize KZOptions::sceneSize() {
    const auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return {0, 0};
    auto windows = scenes.front()->windows();
    if (windows.empty()) return {0, 0};
    return windows.front()->bounds().size;
}

const OptionDictionary& KZOptions::defaultFormatOptions() {
    // The lambda runs once, so the CA file is looked up once for these defaults.
    static const OptionDictionary options = [] {
        OptionDictionary o{
            {"reconnect", 1},
            {"scan_all_pmts", 1},
            {"rw_timeout", int64_t{10000000}},
            {"cache_size", 64},
        };
        setTLSVerification(o, true);
        return o;
    }();
    return options;
}

void KZOptions::setTLSVerification(OptionDictionary& options, bool verify) {
    options["tls_verify"] = verify ? 1 : 0;
    if (!verify) {
        options.erase("ca_file");
        return;
    }
    // Replaces any earlier "ca_file". If no bundle is found, the entry stays as it was and
    // "tls_verify" is still 1.
    if (auto ca = systemCAFile()) options["ca_file"] = *ca;
}

// The last four members take objectWillChange_, which must stay declared before them because
// members are initialised in declaration order.
KZOptions::KZOptions()
    : canPlayInBackground(classSettings().backgroundPlay.get()),
      maxBufferDuration(classSettings().bufferringTimeLimit.get()),
      avFmtCtxOptions(defaultFormatOptions()),
      isLoopPlay(classSettings().loopPlay.get()),
      autoRotate(classSettings().autoRotate.get()),
      doubleTapBehavior(classSettings().doubleTapBehavior.get()),
      enableMagnifyGesture(classSettings().enableMagnifyGesture.get()),
      hardwareDecoding(classSettings().hardwareDecoding.get()),
      enablePictureInPicture(classSettings().enablePictureInPicture.get()),
      autoSelectEmbededSubtitle(classSettings().autoSelectEmbededSubtitle.get()),
      canStartPictureInPictureFromInline(classSettings().canStartPictureInPictureFromInline.get()),
      boldText(objectWillChange_, classSettings().boldText.get()),
      italicText(objectWillChange_, classSettings().italicText.get()),
      textBackgroundColor(objectWillChange_, classSettings().textBackgroundColor.get()),
      textColor(objectWillChange_, classSettings().textColor.get()) {}

KZOptions::~KZOptions() {
    KZLogger::debug("Options deinited");
}
