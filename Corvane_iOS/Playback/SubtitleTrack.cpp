/*
 * Decides from a track's title, then from its language, whether it is Simplified or Traditional
 * Chinese, builds the texts that name it, and converts it to and from JSON. The Chinese flags are
 * set in the full constructor only, so changing title or lang later does not update them.
 */
#include "Corvane_iOS/Playback/SubtitleTrack.h"

#include "Corvane_iOS/App/Foundation/LanguageNames.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/ModelCoding.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// ASCII lower case only: the keywords' CJK characters have no case.
std::string lowered(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, and UTF-8 bytes above 127 are negative where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A plain byte search: a word also counts inside a longer one, and an empty list gives false.
bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Trailing slashes go first, so "/subs/a.srt/" gives "a.srt"; "/" and an empty path come back as
// they are.
std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    auto slash = trimmed.rfind('/');
    return slash == std::string::npos || trimmed == "/" ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

SubtitleTrack::SubtitleTrack(int64_t id, std::optional<int64_t> srcId, std::optional<std::string> title,
                             std::optional<std::string> lang, bool isDefault, bool isForced, bool isSelected,
                             bool isExternal, std::optional<std::string> externalFilePath)
    : id(id), srcId(srcId), title(std::move(title)), lang(std::move(lang)), isDefault(isDefault),
      isForced(isForced), isSelected(isSelected), isExternal(isExternal),
      externalFilePath(std::move(externalFilePath)) {
    // this-> is needed: the parameter of the same name was moved from in the initializer list.
    if (this->title) {
        const std::string t = lowered(*this->title);
        // Traditional is tested first, so a title with both "简体" and "繁体" counts as Traditional. A
        // match in the title returns at once, and the language is then not consulted.
        if (containsAny(t, {"traditional", "hk", "tw", "繁体", "繁中", "香港", "粤语", "台湾", "繁體", "粵語",
                            "台灣", "正体", "正體"})) {
            isTraditionalChinese = true;
            return;
        }
        if (containsAny(t, {"simplified", "简体", "简中", "簡體", "簡中"})) {
            isSimplifiedChinese = true;
            return;
        }
    }
    if (this->lang) {
        const std::string l = lowered(*this->lang);
        // "zh-Hans" matches by its "hans" part, while a bare "zh", "zho", "zhi" or "chs" must be
        // the whole text. Other codes, such as "eng", leave both flags false.
        isSimplifiedChinese = l.find("hans") != std::string::npos || l == "zhi" || l == "zho" || l == "chs" ||
                              l == "zh";
        isTraditionalChinese = l.find("hant") != std::string::npos || l == "cht";
    }
}

// With both texts the label is the language name in brackets, the title and a trailing space. An
// external track without a title shows its file name even when it has a language, and an embedded
// one with neither falls back to its id.
std::string SubtitleTrack::displayTitle() const {
    if (present(title)) {
        if (present(lang)) return "[" + languageDisplayName(*lang) + "] " + *title + " ";
        return *title;
    }
    if (isExternal) return externalFilePath ? lastPathComponent(*externalFilePath) : "";
    if (present(lang)) return "[" + languageDisplayName(*lang) + "]";
    return localized("Subtitle.Empty.Internal.Title") + " - " + std::to_string(id);
}

// Uses the language code as stored, not its display name: "eng" and "Signs" give "eng - Signs",
// and a track with neither gives its id.
std::string SubtitleTrack::rememberedTitle() const {
    if (present(lang) && present(title)) return *lang + " - " + *title;
    if (present(title)) return *title;
    if (present(lang)) return *lang;
    return std::to_string(id);
}

using ModelCoding::get;
using ModelCoding::put;

void to_json(nlohmann::json& j, const SubtitleTrack& v) {
    // Starts from an empty object, so keys that j held before are gone.
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "srcId", v.srcId);
    put(j, "title", v.title);
    put(j, "lang", v.lang);
    put(j, "isDefault", v.isDefault);
    put(j, "isForced", v.isForced);
    put(j, "isSelected", v.isSelected);
    put(j, "isExternal", v.isExternal);
    put(j, "externalFilePath", v.externalFilePath);
    put(j, "isSimplifiedChinese", v.isSimplifiedChinese);
    put(j, "isTraditionalChinese", v.isTraditionalChinese);
}

// Fills the fields directly without the full constructor, so the title and language are not
// examined again. The keys have to stay the same as those written by to_json.
void from_json(const nlohmann::json& j, SubtitleTrack& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "srcId", v.srcId);
    get(j, "title", v.title);
    get(j, "lang", v.lang);
    get(j, "isDefault", v.isDefault);
    get(j, "isForced", v.isForced);
    get(j, "isSelected", v.isSelected);
    get(j, "isExternal", v.isExternal);
    get(j, "externalFilePath", v.externalFilePath);
    get(j, "isSimplifiedChinese", v.isSimplifiedChinese);
    get(j, "isTraditionalChinese", v.isTraditionalChinese);
}
