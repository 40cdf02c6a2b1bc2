/*
 * Measures and clears two places on disk, Caches and the subtitle folders in Documents, and draws
 * a settings row for each. The CacheFolders functions do the disk work on plain paths and hold no
 * state, so both cells and other callers can use them from any queue that suits. A cell's update
 * method resolves its folder, walks it on a global queue and hops back to the main queue to set
 * the label. A tap runs the other way: button, action, warning alert, clearing, then a new
 * measurement, which is skipped when the folder could not be listed.
 */
#include "Corvane_iOS/Settings/CacheClearCell.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/RollingLogFile.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MissingThumbnails.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/UIKit/UIFont.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace CacheFolders {

namespace {
// Tests the last path component alone: "a/.b" is hidden, but "a/.b/c" is not. That is enough for
// measure, which does not descend into a hidden folder.
bool hidden(const std::string& relative) {
    const auto slash = relative.rfind('/');
    const auto name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return !name.empty() && name.front() == '.';
}
// The size test must come first: with a text shorter than the tail the subtraction would wrap
// around and compare would throw. For "Films_Subs" and "_Subs" the comparison starts at 10 - 5 =
// 5.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

// Sums sizes in one walk. Both filters are matched against the full path, `folder` included, so a
// file counts as soon as a parent folder's name contains the wanted text.
uint64_t measure(const std::string& folder, const std::string& skipping, const std::string& containing) {
    // Returning true lets the walk go on after an unreadable entry, so the total is then a lower
    // figure rather than no figure.
    auto walk = FileManager::defaultManager().enumerator(folder, [](const std::string& path, const NSError& error) {
        std::cout << error.localizedDescription() << " " << path << std::endl;
        return true;
    });
    if (!walk) return 0;
    uint64_t total = 0;
    while (auto relative = walk->nextObject()) {
        const auto& attributes = walk->fileAttributes();
        const bool isDirectory = attributes.type == FileType::directory;
        const std::string path = folder + "/" + *relative;
        if (hidden(*relative) || (!skipping.empty() && path.find(skipping) != std::string::npos)) {
            // Needed for hidden folders: their children have ordinary names and would be counted.
            // For a folder matched by `skipping` it just saves the walk, as its children's paths
            // match too.
            if (isDirectory) walk->skipDescendants();
            continue;
        }
        if (attributes.type != FileType::regular) continue;
        // Tested after the directory check, so a folder without the text in its path is still
        // entered and matching files deeper down are found.
        if (!containing.empty() && path.find(containing) == std::string::npos) continue;
        total += attributes.size;
    }
    return total;
}

std::string logsFolder() {
    const auto logger = CXLogger::fileLogger();
    return logger ? std::filesystem::path(logger->logsDirectory()).lexically_normal().string() : std::string();
}

// Takes the log folder's share off the Caches total, since clearCaches leaves that folder alone.
uint64_t clearableSize(const std::string& caches) {
    const uint64_t all = measure(caches, transferServiceName, {});
    const std::string logs = logsFolder();
    // The added slash makes this a whole-folder prefix: "/x/Caches/" does not match logs in
    // "/x/Caches2/Logs". Normalizing folds a doubled slash into one.
    const std::string inside = std::filesystem::path(caches + "/").lexically_normal().string();
    if (logs.empty() || logs.compare(0, inside.size(), inside) != 0) return all;
    const uint64_t kept = measure(logs, transferServiceName, {});
    // The two walks run one after the other while logs may grow, so `kept` can exceed `all`; the
    // unsigned difference would then wrap to a huge size.
    return all > kept ? all - kept : 0;
}

// Works on top-level names and removes each with all it holds. One entry that fails is logged and
// the loop goes on, so true means the folder was listed, not that every entry is gone.
bool clearCaches(const std::string& caches, bool keepTransfers) {
    auto& files = FileManager::defaultManager();
    auto names = files.contentsOfDirectory(caches);
    if (!names) {
        std::cerr << names.error().localizedDescription() << std::endl;
        return false;
    }
    // The log files are no cache: the running session writes into them.
    const std::string logs = logsFolder();
    for (const auto& name : *names) {
        const std::string path = caches + "/" + name;
        if (keepTransfers && path.find(transferServiceName) != std::string::npos) continue;
        // Normalized on both sides, since the comparison is of text: "/x/Caches//Logs" and
        // "/x/Caches/Logs" would otherwise differ and the logs would be removed.
        if (!logs.empty() && std::filesystem::path(path).lexically_normal().string() == logs) continue;
        if (auto failed = files.removeItem(path))
            std::cerr << "Clear cache file failed: " << failed->localizedDescription() << std::endl;
    }
    return true;
}

// Follows the same rule as clearCaches: false just when Documents could not be listed, while
// failed removals are logged and passed over.
bool clearSubtitleFolders(const std::string& documents) {
    auto& files = FileManager::defaultManager();
    auto names = files.contentsOfDirectory(documents);
    if (!names) {
        std::cerr << names.error().localizedDescription() << std::endl;
        return false;
    }
    for (const auto& name : *names) {
        if (!endsWith(name, "_Subs")) continue;
        if (auto failed = files.removeItem(documents + "/" + name))
            std::cerr << "Clear cache file failed: " << failed->localizedDescription() << std::endl;
    }
    return true;
}

bool backgroundTransferActive() { return backgroundTransferActive(CXDataTaskManager::shared()->taskInfos()); }

// An empty list gives false. SMB tasks are ruled out before their status is looked at, and a
// status not listed here counts as inactive. A suspended task still counts.
bool backgroundTransferActive(const std::vector<CXDownloadTaskInfo>& tasks) {
    return std::any_of(tasks.begin(), tasks.end(), [](const CXDownloadTaskInfo& task) {
        if (task.driverType == CXBackgroundTaskDriverType::SMB) return false;
        switch (task.status) {
        case DownloadTaskStatus::preparing:
        case DownloadTaskStatus::downloading:
        case DownloadTaskStatus::suspended:
        case DownloadTaskStatus::resuming: return true;
        default: return false;
        }
    });
}

std::string sizeText(uint64_t bytes) {
    return ByteCountFormatter::string(int64_t(bytes), ByteCountFormatter::CountStyle::memory);
}

} // namespace CacheFolders

// A format without "%@" comes back unchanged, and a "%@" inside `value` is not filled again.
std::string filledFormat(std::string format, const std::string& value) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// Lays out from the right edge inwards. In a 390 x 56 row a 60 x 30 button gets x = 390 - 16 - 60
// = 314 and y = 13, and the label spans 16 to 306, 8 points short of it. With an indicator x drops
// to 286 and the label ends at 278.
void layoutActionRow(UITableViewCell& cell, UILabel& label, UIView& button, UIView* indicator) {
    const auto bounds = cell.contentView()->bounds();
    auto size = button.intrinsicContentSize();
    // Half the row is the limit, so a long translated title cannot push the label out altogether.
    size.width = std::min(size.width, bounds.width() / 2);
    double x = bounds.width() - 16 - size.width;
    button.setFrame({x, (bounds.height() - size.height) / 2, size.width, size.height});
    if (indicator) {
        x -= 28;
        indicator->setFrame({x, (bounds.height() - 20) / 2, 20, 20});
    }
    // In a very narrow row x - 24 turns negative; the width then stops at zero.
    label.setFrame({16, 0, std::max(0.0, x - 24), bounds.height()});
}

namespace {
std::shared_ptr<UIButton> rowButton(const std::string& titleKey, const std::string& identifier) {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->setTitle(localized(titleKey));
    button->accessibilityIdentifier = identifier;
    return button;
}
std::shared_ptr<UILabel> rowLabel() {
    auto label = UILabel::make();
    label->setFont(UIFont::systemFont(16));
    label->setNumberOfLines(0);
    return label;
}
// The warning alert of both rows: the warning title, the message, OK and Cancel.
void showClearAlert(std::function<void()> confirmed) {
    CXAlert::show(std::nullopt, localized("ClearCacheAlert.Title"), CXAlertType::warning, std::nullopt, std::nullopt,
                  std::nullopt, true, std::move(confirmed));
}
} // namespace

CacheClearCell::CacheClearCell() {
    label_ = rowLabel();
    cacheDataLabel = label_;
    clearButton = rowButton("Preferences.Resource.Clear", "resource.clearCache");
    contentView()->addSubview(label_);
    contentView()->addSubview(clearButton);
    // The handler takes the raw pointer because shared_from_this is not usable in a constructor,
    // and an owning one would tie cell and button in a cycle.
    clearButton->addTarget(
        [this](UIControl&) { clearCacheAction(); }, UIControlEvents::touchUpInside);
}

void CacheClearCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    layoutActionRow(*this, *label_, *clearButton, nullptr);
}

CGSize CacheClearCell::sizeThatFits(const CGSize& size) const { return {size.width, 56}; }

// The cell must already be owned by a shared_ptr. The weak pointer lets it go away during a long
// walk; the result is then dropped.
void CacheClearCell::updateCacheSize() {
    std::weak_ptr<CacheClearCell> weak = std::static_pointer_cast<CacheClearCell>(shared_from_this());
    const std::string caches = FileManager::defaultManager().cachesDirectory();
    DispatchQueue::global()->async([weak, caches] {
        const auto text = CacheFolders::sizeText(CacheFolders::clearableSize(caches));
        DispatchQueue::main()->async([weak, text] {
            auto cell = weak.lock();
            if (!cell) return;
            if (auto label = cell->cacheDataLabel.lock())
                label->setText(filledFormat(localized("Preferences.Resource.OnlineData"), text));
            // Raised on the main queue after the text is set, so code there that sees the new
            // count also sees the new text.
            ++cell->measured_;
        });
    });
}

void CacheClearCell::clearCacheAction() { showClearCacheAlert(); }

void CacheClearCell::showClearCacheAlert() {
    auto self = std::static_pointer_cast<CacheClearCell>(shared_from_this());
    // The owning capture keeps the cell alive while the alert holds the closure, so a confirm
    // still works after the row has left the screen.
    showClearAlert([self] { self->clearCaches(); });
}

void CacheClearCell::clearCaches() {
    // Active transfers are looked up at the moment of confirming, not when the alert opened, so a
    // download started in between is taken into account.
    if (!CacheFolders::clearCaches(FileManager::defaultManager().cachesDirectory(),
                                   CacheFolders::backgroundTransferActive()))
        return;
    updateCacheSize();
    // The video frames the library's tiles show were in Caches too: they are grabbed again.
    DispatchQueue::global()->async([] { rebuildMissingThumbnails(LocalDBManager::shared()); });
}

CacheClearSubCell::CacheClearSubCell() {
    label_ = rowLabel();
    cacheSubDataLabel = label_;
    clearButton = rowButton("Preferences.Resource.Clear", "resource.clearSubtitles");
    contentView()->addSubview(label_);
    contentView()->addSubview(clearButton);
    clearButton->addTarget(
        [this](UIControl&) { clearCachedSubtitlsAction(); }, UIControlEvents::touchUpInside);
}

void CacheClearSubCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    layoutActionRow(*this, *label_, *clearButton, nullptr);
}

CGSize CacheClearSubCell::sizeThatFits(const CGSize& size) const { return {size.width, 56}; }

void CacheClearSubCell::updateSubtitleCacheSize() {
    std::weak_ptr<CacheClearSubCell> weak = std::static_pointer_cast<CacheClearSubCell>(shared_from_this());
    const std::string documents = FileManager::defaultManager().documentsDirectory();
    DispatchQueue::global()->async([weak, documents] {
        // Nothing is skipped by name here: "kind_Subs/a/b.srt" counts through its folder,
        // "Films/a.mkv" does not.
        const auto text = CacheFolders::sizeText(CacheFolders::measure(documents, {}, "_Subs"));
        DispatchQueue::main()->async([weak, text] {
            auto cell = weak.lock();
            if (!cell) return;
            if (auto label = cell->cacheSubDataLabel.lock())
                label->setText(filledFormat(localized("Preferences.Resource.OnlineSub"), text));
            ++cell->measured_;
        });
    });
}

void CacheClearSubCell::clearCachedSubtitlsAction() { showClearSubtitlesAlert(); }

void CacheClearSubCell::showClearSubtitlesAlert() {
    auto self = std::static_pointer_cast<CacheClearSubCell>(shared_from_this());
    showClearAlert([self] { self->clearSubtitles(); });
}

void CacheClearSubCell::clearSubtitles() {
    // When Documents cannot be listed nothing was removed, so the shown size is left as it is.
    if (!CacheFolders::clearSubtitleFolders(FileManager::defaultManager().documentsDirectory())) return;
    updateSubtitleCacheSize();
}
