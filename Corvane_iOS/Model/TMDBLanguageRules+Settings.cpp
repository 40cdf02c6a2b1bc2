#include "Corvane_iOS/Model/TMDBLanguageRules.h"

// The settings read apart from the rules, so that the fuzz build runs the rules under languages
// of its own choosing without linking the settings.
#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Corvane_iOS/Model/SharedSettings.h"

namespace TMDBLanguageRules {

Language current() {
    Language language;
    language.languageCode = LocalLanguage(storedLocalLanguageType()).languageCode;
    std::string code = SharedSettings::localLanguageCode();
    size_t start = 0;
    while (start <= code.size()) {
        size_t end = code.find('-', start);
        if (end == std::string::npos) end = code.size();
        if (end > start) language.region = code.substr(start, end - start);
        start = end + 1;
    }
    return language;
}

} // namespace TMDBLanguageRules
