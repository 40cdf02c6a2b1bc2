/*
 * Builds the remembered track name, treating empty text as missing: an empty title with language
 * "eng" gives "eng", without the separator.
 */
#include "Corvane_iOS/Model/AudioTrackName.h"

std::string audioTrackDisplayName(int64_t id, const std::optional<std::string>& title,
                                  const std::optional<std::string>& language) {
    bool hasTitle = title && !title->empty();
    bool hasLanguage = language && !language->empty();
    if (hasTitle && hasLanguage) return *language + " - " + *title;
    if (hasTitle) return *title;
    if (hasLanguage) return *language;
    return std::to_string(id);
}
