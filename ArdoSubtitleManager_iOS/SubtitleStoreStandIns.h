#pragma once
// Stand-in until the online subtitle module is built: the language records of the subtitle
// search and the store of downloaded subtitle files, in their stored forms, so that the app
// can remember and offer downloaded subtitles meanwhile.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PropertyListValue;

// A language of the subtitle search. Two languages are the same choice when their ids and
// their iso639Language codes are equal; the name does not take part.
struct ArdoSubtitleLanguage {
    std::string id;             // "eng", "chi", "zht"
    std::string localizedName;  // "English"
    std::string iso639Language; // "en", "zh-hans", "zh-hant"

    bool sameChoice(const ArdoSubtitleLanguage& other) const {
        return id == other.id && iso639Language == other.iso639Language;
    }

    // The stored form: a dictionary of the three fields, as property-list data.
    PropertyListValue encoded() const;
    // None unless all three fields are texts.
    static std::optional<ArdoSubtitleLanguage> decode(const PropertyListValue& value);

    // Stand-in until the subtitle finder's language list is built: the languages the search
    // offers, in the order it lists them.
    static const std::vector<ArdoSubtitleLanguage>& allLanguages();
};

const ArdoSubtitleLanguage& subtitleLanguageIdChi();
const ArdoSubtitleLanguage& subtitleLanguageIdZht();

// The subtitle files downloaded per media key (paths relative to Documents, or absolute),
// kept in memory and under "ZARSubtitleCache" in the standard user defaults. Thread-safe:
// each operation reads, changes and writes the whole store under one lock.
class ArdoSubtitleCacher {
public:
    static constexpr const char* storeKey = "ZARSubtitleCache";

    static ArdoSubtitleCacher& shared();

    std::optional<std::vector<std::string>> subtitlePaths(const std::string& key);
    // Appends each path that is not a web address ("http...") and not yet listed under the key.
    void addSubtitles(const std::vector<std::string>& paths, const std::string& key);
    void removeSubtitle(const std::string& path, const std::string& key);
    // Files what is listed under `from` under `to` (after what `to` already lists) and forgets `from`.
    void moveSubtitles(const std::string& from, const std::string& to);

    // Reads the store again from the user defaults (a restart in tests).
    void reload();

private:
    ArdoSubtitleCacher();
    void load();
    void save() const;

    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> store_;
};
