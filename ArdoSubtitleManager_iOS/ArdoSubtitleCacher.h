#pragma once
// The subtitle files added to each media item's playback (by its cache key), in memory and
// mirrored whole under "ZARSubtitleCache" in the standard user defaults. Both players call it
// from their own queues, so every operation runs under one lock.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ArdoSubtitleCacher {
public:
    static constexpr const char* storeKey = "ZARSubtitleCache";

    static ArdoSubtitleCacher& shared();

    // None when the key was never stored; an empty list when it was, without paths.
    std::optional<std::vector<std::string>> cachedSubtitles(const std::string& key);
    // Appends each path that is not a web address ("http...") and not yet listed under the key;
    // the key is stored even when nothing was appended.
    void addSubtitles(const std::vector<std::string>& paths, const std::string& key);
    // The key stays, also with an empty list.
    void removeSubtitle(const std::string& path, const std::string& key);
    void clearAll();
    // Files what is listed under `from` under `to` (after what `to` already lists) and forgets
    // `from`: items whose key changed keep their subtitles.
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
