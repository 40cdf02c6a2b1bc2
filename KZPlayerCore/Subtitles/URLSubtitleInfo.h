#pragma once
// A subtitle file reachable by URL: a file beside the media, a cached file, one the app added,
// or an online search result. Enabling it fetches and parses the file in the background, so
// the manager's next cue lookups find entries. Reference type; create with std::make_shared.
//
// isEnabled, delay, userInfo and cacheToDisk() are used from the main thread; the background
// parse only hands over its result (KZSubtitle) and its failure (loadError).

#include "KZPlayerCore/Subtitles/KZSubtitle.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "Platform/Combine/Published.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class URLSubtitleInfo final : public KZSubtitle,
                              public SubtitleInfo,
                              public std::enable_shared_from_this<URLSubtitleInfo> {
public:
    URLSubtitleInfo(std::string subtitleID, std::string name, URL url, HTTPHeaders headers,
                    std::string sizeDesc, int16_t voteScore, std::string vendor, std::string site);
    // subtitleID = the URL's absolute text, name = its last path component; nothing else.
    explicit URLSubtitleInfo(const URL& url);

    std::string subtitleID() const final { return subtitleID_; }
    std::string name() const override;
    double delay() const override { return delay_.load(); }
    void setDelay(double seconds) override { delay_.store(seconds); }
    bool isEnabled() const override { return isEnabled_.load(); }
    // True starts fetching and parsing the file unless it was parsed before.
    void setIsEnabled(bool enabled) override;

    const std::string& sizeDesc() const { return sizeDesc_; }
    int16_t voteScore() const { return voteScore_; }
    const std::string& vendor() const { return vendor_; }
    const std::string& site() const { return site_; }
    URL downloadURL() const;

    // Free data the app attaches to the record.
    std::optional<std::map<std::string, std::any>> userInfo;

    // The failure of the last background parse, none while it succeeds or has not run: a
    // chosen subtitle that shows nothing says why. Observers hear of it on the parsing thread.
    Published<std::optional<NSError>> loadError;

    // A remote record without a name: downloads the file into the temporary folder and makes
    // the record point at it. A file URL, or a record with a name, is left alone. Fails with the
    // download's error; when the file cannot be put in place the record stays as it was.
    void cacheToDisk(std::function<void(Status)> completion);

    // "Subtitle Info:\nName: ...\nSubtitle ID: ...\nSize: ...\nVote Score: ...\nDownload URL:
    // ...\nDelay: ... seconds".
    std::string description() const;

    // Called when a background parse finished (tests wait on it).
    std::function<void(Status)> onParseFinished;

private:
    void startParse();

    const std::string subtitleID_;
    mutable std::mutex fieldsMutex_;
    std::string name_;
    URL downloadURL_;
    const HTTPHeaders headers_;
    const std::string sizeDesc_;
    const int16_t voteScore_;
    const std::string vendor_;
    const std::string site_;
    std::atomic<double> delay_{0};
    std::atomic<bool> isEnabled_{false};
};
