/*
 * Accepts ASS scripts and plain timed cues, turns the cues into an ASS script, and hands either
 * kind to LibASSParser in one piece.
 */
#include "KZPlayerCore/Subtitles/AssParser.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/LibASSParser.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"

bool AssParser::canParse(TextScanner& scanner) const {
    if (scanner.scanString("[Script Info]") || scanner.scanString("[V4+ Styles]") ||
        scanner.scanString("[V4 Styles]"))
        return true;
    if (containsCueTiming(scanner.string())) {
        // From here on the scanner no longer skips characters by itself. The header is optional,
        // so the result of scanning it is ignored.
        scanner.charactersToBeSkipped.reset();
        scanner.scanString("WEBVTT");
        return true;
    }
    return false;
}

// Gives no single entries, because parseAll handles the text as a whole.
std::shared_ptr<SubtitleEntry> AssParser::parseEntries(TextScanner&) const {
    return nullptr;
}

std::shared_ptr<KZSubtitleProtocol> AssParser::parseAll(TextScanner& scanner) const {
    return LibASSParser::make(assText(scanner), ColorRange::sdr, std::string("unk"));
}

std::string AssParser::assText(TextScanner& scanner) {
    const std::string& whole = scanner.string();
    // A script whose dialogue happens to contain a cue timing must pass unchanged, so the timing
    // test alone is not enough.
    if (!containsCueTiming(whole) || looksLikeAssScript(whole)) return whole;

    auto& settings = KZOptions::classSettings();
    AssCueStyle style{subtitleFontSize(), settings.textColor.get(), settings.textBackgroundColor.get(),
                      settings.boldText.get(), settings.italicText.get()};
    return assScriptFromCues(scanner, style);
}
