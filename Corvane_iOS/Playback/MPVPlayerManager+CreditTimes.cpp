// Where the intro ends and the end credits begin: the user's fixed lengths, the server's
// markers, the file's chapters, or fractions of the duration.

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"

#include <algorithm>

namespace {

std::string lowercased(std::string text) {
    // std::tolower is undefined for a negative char, so each byte goes in as unsigned char; titles
    // may hold bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void logTime(const char* what, double seconds) {
    CXLogger::info(std::string(what) + MediaTime(seconds).stringRepresentation(0));
}

} // namespace

// Works in two passes. A chapter titled as credits or intro that starts in the first fifth of the
// file ends where the next chapter begins; failing that, the first chapter starting inside the
// first tenth marks the end. An unknown duration keeps the current value, while finding nothing
// gives 0.
std::optional<double> MPVPlayerManager::introTimeFromChapters(const std::vector<MediaChapter>& chapters,
                                                              double duration,
                                                              std::optional<double> current) {
    if (duration <= 0) return current;
    for (size_t i = 0; i < chapters.size(); ++i) {
        const double t = chapters[i].time.second;
        auto title = lowercased(chapters[i].title);
        // A titled chapter at 0 is passed over here. In a 1000 s file with "Intro" at 0 and the
        // next chapter at 90, the second pass returns that 90.
        if (!(contains(title, "credits") || contains(title, "intro")) || !(t > 0 && t < 0.2 * duration))
            continue;
        // The last chapter has no following start to return, so the search falls to the second
        // pass.
        if (i + 1 == chapters.size()) break;
        const double next = chapters[i + 1].time.second;
        logTime("Has intro time from chapters: ", next);
        // For 1000 s, an intro at 30 followed by a chapter at 120 gives 120; followed by one at
        // 250, past the limit of 200, it keeps the current value without trying the second pass.
        return next < 0.2 * duration ? std::optional<double>(next) : current;
    }
    for (const auto& chapter : chapters) {
        const double t = chapter.time.second;
        if (t > 0 && t < 0.1 * duration) {
            logTime("Has intro time from chapters: ", t);
            return t;
        }
    }
    return 0.0;
}

std::optional<double> MPVPlayerManager::endCreditTimeFromChapters(const std::vector<MediaChapter>& chapters,
                                                                  double duration,
                                                                  std::optional<double> current,
                                                                  bool autoSkip) {
    if (duration <= 0) return current;
    // Without auto skip the fallback is nine tenths of the duration; with it, the caller's value
    // stays, which may be empty.
    if (!autoSkip) current = 0.9 * duration;
    // For 1000 s this accepts starts between 900 and 997, both excluded. At 30 s or less the
    // window is empty and the fallback is returned.
    auto inWindow = [&](double t) { return t > 0.9 * duration && t < duration - 3; };
    if (!chapters.empty()) {
        // Searched from the end, so the latest matching chapter wins, and a titled one goes before
        // an untitled one.
        for (auto it = chapters.rbegin(); it != chapters.rend(); ++it) {
            if (contains(lowercased(it->title), "credits") && inWindow(it->time.second)) {
                logTime("Has end credit time from chapters: ", it->time.second);
                return it->time.second;
            }
        }
        for (auto it = chapters.rbegin(); it != chapters.rend(); ++it) {
            if (inWindow(it->time.second)) {
                logTime("Has end credit time from chapters: ", it->time.second);
                return it->time.second;
            }
        }
    }
    logTime("Has end credit time from default: ", current.value_or(0));
    return current;
}

void MPVPlayerManager::updateIntroTime() {
    if (CXDefaults::boolForKey("enableCustomIntroCreditTime", false)) {
        introTime = CXDefaults::doubleForKey("customIntroCreditTime", 0);
        return;
    }
    // A missing marker and a marker of 0 both fall through to the chapters.
    if (currentPlayableMediaItem && currentPlayableMediaItem->introTime.value_or(0) > 0) {
        introTime = currentPlayableMediaItem->introTime;
        logTime("Has intro time from server: ", *introTime);
        return;
    }
    const double duration = mpvManager->getDouble("duration");
    if (duration <= 0) return;
    introTime = introTimeFromChapters(chapters(), duration, introTime);
}

void MPVPlayerManager::updateEndCreditTime() {
    if (CXDefaults::boolForKey("enableCustomEndCreditTime", false)) {
        // Counted back from the end: 90 s of credits in a 1500 s item gives 1410. It reads
        // currentDuration, so that must be set first, as handleFileLoaded does.
        endCreditTime = currentDuration.load() - CXDefaults::doubleForKey("customEndCreditTime", 0);
        return;
    }
    if (currentPlayableMediaItem && currentPlayableMediaItem->endCreditTime.value_or(0) > 0) {
        endCreditTime = currentPlayableMediaItem->endCreditTime;
        logTime("Has end credit time from server: ", *endCreditTime);
        return;
    }
    const double duration = mpvManager->getDouble("duration");
    if (duration <= 0) return;
    endCreditTime = endCreditTimeFromChapters(chapters(), duration, endCreditTime,
                                              CXDefaults::boolForKey("enableAutoSkipIntroCreditTime", false));
}
