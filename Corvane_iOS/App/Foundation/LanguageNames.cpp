/*
 * Turns language tags into names for display. A constant table maps each tag to a localization
 * key, and languageNames() resolves those keys through the main bundle into a map on first use.
 * languageDisplayName() lowers the case of a tag, looks it up in that map and falls back to the
 * tag in capitals. Nothing changes the map after it is built, so threads can read it without a
 * lock.
 */
#include "Corvane_iOS/App/Foundation/LanguageNames.h"

#include "Platform/Foundation/Bundle.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// Tag and the key of its name; several tags share a key.
constexpr std::pair<const char*, const char*> languageKeys[] = {
    {"chi", "Language.Chinese"},       {"zh", "Language.Chinese"},        {"zho", "Language.Chinese"},
    {"zhh", "Language.Chinese"},       {"cht", "Language.Chinese"},       {"chs", "Language.Chinese"},
    {"zh-hant", "Language.Chinese"},   {"zh-hans", "Language.Chinese"},   {"spa", "Language.Spanish"},
    {"es", "Language.Spanish"},        {"es-419", "Language.Spanish"},    {"es-es", "Language.Spanish"},
    {"eng", "Language.English"},       {"en", "Language.English"},        {"hin", "Language.Hindi"},
    {"hi", "Language.Hindi"},          {"ara", "Language.Arabic"},        {"ar", "Language.Arabic"},
    {"por", "Language.Portuguese"},    {"pt", "Language.Portuguese"},     {"pt-pt", "Language.Portuguese"},
    {"pt-br", "Language.Portuguese"},  {"ben", "Language.Bengali"},       {"bn", "Language.Bengali"},
    {"rus", "Language.Russian"},       {"ru", "Language.Russian"},        {"jpn", "Language.Japanese"},
    {"ja", "Language.Japanese"},       {"pan", "Language.Punjabi"},       {"pa", "Language.Punjabi"},
    {"ger", "Language.German"},        {"de", "Language.German"},         {"deu", "Language.German"},
    {"jav", "Language.Javanese"},      {"jv", "Language.Javanese"},       {"may", "Language.Malay"},
    {"ms", "Language.Malay"},          {"msa", "Language.Malay"},         {"tel", "Language.Telugu"},
    {"te", "Language.Telugu"},         {"vie", "Language.Vietnamese"},    {"vi", "Language.Vietnamese"},
    {"kor", "Language.Korean"},        {"ko", "Language.Korean"},         {"fre", "Language.French"},
    {"fr", "Language.French"},         {"fr-fr", "Language.French"},      {"fra", "Language.French"},
    {"mar", "Language.Marathi"},       {"mr", "Language.Marathi"},        {"tam", "Language.Tamil"},
    {"ta", "Language.Tamil"},          {"urd", "Language.Urdu"},          {"ur", "Language.Urdu"},
    {"tur", "Language.Turkish"},       {"tr", "Language.Turkish"},        {"ita", "Language.Italian"},
    {"it", "Language.Italian"},        {"tha", "Language.Thai"},          {"th", "Language.Thai"},
    {"guj", "Language.Gujarati"},      {"gu", "Language.Gujarati"},       {"per", "Language.Persian"},
    {"fa", "Language.Persian"},        {"pol", "Language.Polish"},        {"pl", "Language.Polish"},
    {"pus", "Language.Pashto"},        {"ps", "Language.Pashto"},         {"kan", "Language.Kannada"},
    {"kn", "Language.Kannada"},        {"mal", "Language.Malayalam"},     {"ml", "Language.Malayalam"},
    {"sun", "Language.Sundanese"},     {"su", "Language.Sundanese"},      {"ukr", "Language.Ukrainian"},
    {"uk", "Language.Ukrainian"},      {"ori", "Language.Oriya"},         {"or", "Language.Oriya"},
    {"yor", "Language.Yoruba"},        {"yo", "Language.Yoruba"},         {"uzb", "Language.Uzbek"},
    {"uz", "Language.Uzbek"},          {"snd", "Language.Sindhi"},        {"sd", "Language.Sindhi"},
    {"rum", "Language.Romanian"},      {"ro", "Language.Romanian"},       {"aze", "Language.Azerbaijani"},
    {"az", "Language.Azerbaijani"},    {"dut", "Language.Dutch"},         {"nld", "Language.Dutch"},
    {"nl", "Language.Dutch"},          {"kur", "Language.Kurdish"},       {"ku", "Language.Kurdish"},
    {"mlg", "Language.Malagasy"},      {"mg", "Language.Malagasy"},       {"nep", "Language.Nepali"},
    {"ne", "Language.Nepali"},         {"tuk", "Language.Turkmen"},       {"tk", "Language.Turkmen"},
    {"asm", "Language.Assamese"},      {"as", "Language.Assamese"},       {"som", "Language.Somali"},
    {"so", "Language.Somali"},         {"hun", "Language.Hungarian"},     {"hu", "Language.Hungarian"},
    {"gre", "Language.Greek"},         {"el", "Language.Greek"},          {"ell", "Language.Greek"},
    {"swe", "Language.Swedish"},       {"sv", "Language.Swedish"},        {"dan", "Language.Danish"},
    {"da", "Language.Danish"},         {"fin", "Language.Finnish"},       {"fi", "Language.Finnish"},
    {"heb", "Language.Hebrew"},        {"he", "Language.Hebrew"},         {"ice", "Language.Icelandic"},
    {"is", "Language.Icelandic"},      {"nob", "Language.Norwegian.BOK"}, {"nb", "Language.Norwegian.BOK"},
    {"nno", "Language.Norwegian.NYN"}, {"nn", "Language.Norwegian.NYN"},  {"nor", "Language.Norwegian"},
    {"no", "Language.Norwegian"},      {"bul", "Language.Bulgarian"},     {"cze", "Language.Czech"},
    {"ces", "Language.Czech"},         {"cs", "Language.Czech"},          {"est", "Language.Estonian"},
    {"hrv", "Language.Croatian"},      {"lit", "Language.Lithuanian"},    {"lav", "Language.Latvian"},
    {"mac", "Language.Macedonian"},    {"slo", "Language.Slovak"},        {"sk", "Language.Slovak"},
    {"slk", "Language.Slovak"},        {"slv", "Language.Slovenian"},     {"srp", "Language.Serbian"},
    {"fil", "Language.Filipino"},      {"ind", "Language.Indonesian"},    {"cat", "Language.Catalan"},
    {"glg", "Language.Galician"},      {"baq", "Language.Basque"},
};

// Applies a C case function such as tolower to each byte of a copy. The lambda takes unsigned char
// because these functions are undefined for negative values, which a plain char can hold for bytes
// above 127. Since it works on single bytes, it suits ASCII tags and not text in general.
std::string withCase(std::string_view text, int (*change)(int)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [change](unsigned char c) { return static_cast<char>(change(c)); });
    return out;
}

} // namespace

// Gives the map from lower-case tag to localized name. The reference stays valid until the process
// ends its static objects, so callers need no copy of the map.
const std::unordered_map<std::string, std::string>& languageNames() {
    // A local static is initialised once, even when several threads arrive together. The names are
    // looked up in the bundle at that moment and then kept, so a change of the app's language
    // during the run does not show in them.
    static const auto names = [] {
        std::unordered_map<std::string, std::string> table;
        // Each tag gets an entry of its own, so tags that share a key hold equal names: "ger",
        // "de" and "deu" all resolve Language.German. Norwegian has three keys, with "nob", "nno"
        // and "nor" kept apart. If a tag were listed twice, emplace() would keep the first entry
        // and ignore the later one.
        for (auto [tag, key] : languageKeys)
            table.emplace(tag, Bundle::main().localizedString(key));
        return table;
    }();
    return names;
}

// Finds the name for a tag in any mix of cases: "pt-BR" is looked up as "pt-br" and gives the name
// for Language.Portuguese. The whole tag has to be listed, as no region is cut off: "en-US" is not
// in the table, so the result is "EN-US" and not the name for English. An empty tag gives an empty
// string.
std::string languageDisplayName(std::string_view tag) {
    auto& names = languageNames();
    // The map is compared exactly, so a new row in the table needs its tag in lower case; one with
    // capitals would never be found.
    auto found = names.find(withCase(tag, ::tolower));
    if (found != names.end()) return found->second;
    // An unknown tag still gives the user something to read, such as "XX" for "xx", so callers
    // cannot tell from the result whether a name was found.
    return withCase(tag, ::toupper);
}
