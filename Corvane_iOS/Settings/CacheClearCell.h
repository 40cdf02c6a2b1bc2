#pragma once
// The resource screen's two cache rows: the app's Caches folder, and the subtitle folders
// ("<kind>_Subs") at the top of Documents. Each measures on a global queue and shows the size on
// the main queue; each clears on the main queue after the warning alert, then measures again.
// The log files stay (the running session writes to them), and the library's video frames,
// cached there too, are grabbed again.
// The downloads folder in Documents is neither counted nor touched; the secret store, the Trakt
// token and the library live outside Caches, so clearing never reaches them.

#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the measuring and clearing do on disk, apart from the rows.
namespace CacheFolders {
// The background transfers' folder inside Caches, kept while a non-SMB download is active.
inline constexpr const char* transferServiceName = "lumora-transfer-service";
// Bytes of the regular, not hidden files below `folder` (hidden folders are not entered),
// passing over entries whose path contains `skipping` (when given) and keeping, when
// `containing` is given, only files whose path contains it.
uint64_t measure(const std::string& folder, const std::string& skipping, const std::string& containing);
// The folder the log files are written to; empty without a file log.
std::string logsFolder();
// What a clearing would remove: the measure of Caches without the transfer and log folders.
uint64_t clearableSize(const std::string& caches);
// Removes every top-level entry of Caches, hidden ones included, except the transfer folder
// while `keepTransfers` and the folder the log files are written to. False when the folder
// could not be listed (nothing is removed then).
bool clearCaches(const std::string& caches, bool keepTransfers);
// Removes the top-level entries of Documents whose names end with "_Subs".
bool clearSubtitleFolders(const std::string& documents);
// A download other than SMB is preparing, running, suspended or resuming: of the download
// manager's tasks, or of the records given.
bool backgroundTransferActive();
bool backgroundTransferActive(const std::vector<CXDownloadTaskInfo>& tasks);
// The memory-style size text (units of 1024).
std::string sizeText(uint64_t bytes);
} // namespace CacheFolders

class CacheClearCell : public UITableViewCell {
public:
    CacheClearCell();
    std::weak_ptr<UILabel> cacheDataLabel;
    std::shared_ptr<UIButton> clearButton;
    void updateCacheSize();
    void clearCacheAction();
    void showClearCacheAlert();
    // The clearing the alert's confirm runs.
    void clearCaches();
    // Measurements whose label has been set (tests wait on it).
    int measuredCount() const { return measured_; }
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::shared_ptr<UILabel> label_;
    int measured_ = 0;
};

class CacheClearSubCell : public UITableViewCell {
public:
    CacheClearSubCell();
    std::weak_ptr<UILabel> cacheSubDataLabel;
    std::shared_ptr<UIButton> clearButton;
    void updateSubtitleCacheSize();
    void clearCachedSubtitlsAction();
    void showClearSubtitlesAlert();
    void clearSubtitles();
    int measuredCount() const { return measured_; }
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::shared_ptr<UILabel> label_;
    int measured_ = 0;
};

// A resource-screen row of a text and a trailing button (and optional activity indicator).
void layoutActionRow(UITableViewCell& cell, UILabel& label, UIView& button, UIView* indicator);
// The format's first "%@" replaced by `value`.
std::string filledFormat(std::string format, const std::string& value);
