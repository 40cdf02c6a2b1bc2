/*
 * Turns the engine's track values into a record with a menu text and Chinese-variant flags, and
 * moves such records to and from JSON. The constructor derives the text and the flags, whereas
 * decoding skips it and restores them as saved. A change to the rules here therefore does not
 * reach records already stored. The remembered name is not stored but worked out at each call from
 * the id, title and language.
 */
#include "Corvane_iOS/Model/AudioTrack.h"

#include "Corvane_iOS/App/Foundation/LanguageNames.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Model/AudioTrackName.h"
#include "Corvane_iOS/Model/ChineseVariants.h"
#include "Corvane_iOS/Model/ModelCoding.h"

#include <algorithm>
#include <vector>

namespace {

// Works byte by byte. The lambda takes an unsigned char because toupper is undefined for negative
// values other than EOF.
std::string uppercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

// In the body these names mean the parameters, not the members, so a missing title is still
// missing there although the member already holds the language. A title that is present but empty
// is kept. Only channels is moved from, and the body does not read it.
AudioTrack::AudioTrack(int64_t id, std::optional<std::string> title, std::optional<std::string> language,
                       std::optional<std::string> codec, int64_t sampleRate, int64_t channelCount,
                       int64_t bitRate, std::optional<std::string> channels, bool isDefault)
    : id(id), title(title ? title : language), language(language), codec(codec), sampleRate(sampleRate),
      bitRate(bitRate), channelCount(channelCount), channels(std::move(channels)), isDefault(isDefault) {
    std::string tag;
    // "und" is the ISO 639 code for an undetermined language, so it gets no tag. Without a title
    // it still appears as the head.
    if (present(language) && *language != "und") tag = "[" + languageDisplayName(*language) + "]";
    std::string head = title ? *title : language.value_or("");
    head += tag;

    std::vector<std::string> details;
    if (present(codec)) details.push_back(uppercased(*codec));
    if (channelCount > 0) details.push_back(std::to_string(channelCount) + "ch");
    // Divides as a double to keep the fraction: 44100 becomes 44.1, where integer division would
    // give 44.
    if (sampleRate > 0)
        details.push_back(compactDecimalString(static_cast<double>(sampleRate) / 1000) + "kHz");
    if (isDefault) details.push_back(localized("Track.Title.Default"));
    std::string joined;
    for (size_t i = 0; i < details.size(); ++i)
        joined += (i ? ", " : "") + details[i];
    displayString = head + " " + joined;

    // The title's words decide before the language, Traditional before Simplified.
    if (title && hasTraditionalChineseTitleWord(*title)) {
        isTraditionalChinese = true;
    } else if (title && hasSimplifiedChineseTitleWord(*title)) {
        isSimplifiedChinese = true;
    } else if (language) {
        // Reached only when the title, if any, has neither kind of word.
        isSimplifiedChinese = isSimplifiedChineseLanguage(*language);
        isTraditionalChinese = isTraditionalChineseLanguage(*language);
    }
}

std::string AudioTrack::trackName() const {
    return audioTrackDisplayName(id, title, language);
}

NLOHMANN_JSON_NAMESPACE_BEGIN

void adl_serializer<AudioTrack>::to_json(json& j, const AudioTrack& v) {
    using ModelCoding::put;
    j = json::object();
    put(j, "id", v.id);
    put(j, "title", v.title);
    put(j, "language", v.language);
    put(j, "codec", v.codec);
    put(j, "sampleRate", v.sampleRate);
    put(j, "bitRate", v.bitRate);
    put(j, "channelCount", v.channelCount);
    put(j, "channels", v.channels);
    put(j, "displayString", v.displayString);
    put(j, "isDefault", v.isDefault);
    put(j, "isSimplifiedChinese", v.isSimplifiedChinese);
    put(j, "isTraditionalChinese", v.isTraditionalChinese);
}

AudioTrack adl_serializer<AudioTrack>::from_json(const json& j) {
    using ModelCoding::get;
    ModelCoding::requireObject(j);
    // Uses the private default constructor, open to this serializer as a friend, so nothing is
    // derived before the stored fields are read.
    AudioTrack v;
    get(j, "id", v.id);
    get(j, "title", v.title);
    get(j, "language", v.language);
    get(j, "codec", v.codec);
    get(j, "sampleRate", v.sampleRate);
    get(j, "bitRate", v.bitRate);
    get(j, "channelCount", v.channelCount);
    get(j, "channels", v.channels);
    get(j, "displayString", v.displayString);
    get(j, "isDefault", v.isDefault);
    get(j, "isSimplifiedChinese", v.isSimplifiedChinese);
    get(j, "isTraditionalChinese", v.isTraditionalChinese);
    return v;
}

NLOHMANN_JSON_NAMESPACE_END
