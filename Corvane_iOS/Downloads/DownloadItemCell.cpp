/*
 * Builds a download row, fills it from a task's record and turns a tap on its status button into
 * pause or enqueue. The texts, the icon name and the ring's fraction come from static functions
 * that work on the record alone, and updateInfo puts their results into the views.
 * updateStatusButton is separate and must be called as well when the state changes, since
 * updateInfo leaves the button alone. The row keeps no reference to its task: togglePause finds it
 * again through the row's position in the table.
 */
#include "Corvane_iOS/Downloads/DownloadItemCell.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITableView.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <mutex>

namespace {

// What the adding side records while the session has not yet reported a length.
constexpr int64_t unknownFileSize = std::numeric_limits<int64_t>::max();
constexpr double recentSpeedAge = 3.0;
const char* const kDot = " \u00B7 ";

// The extension in lower case without its dot: "Movie.MKV" gives "mkv". A name without an
// extension gives "", and so does ".srt", because a leading dot marks a hidden file and not an
// extension.
std::string lowerExtension(const std::string& fileName) {
    std::string extension = std::filesystem::path(fileName).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // The characters pass through unsigned char because tolower is undefined for negative values,
    // which bytes of a UTF-8 name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

std::string sizeText(int64_t size) { return size == unknownFileSize ? "--" : byteCountString(size); }

std::vector<std::shared_ptr<UIView>> buildCell() {
    auto cell = std::make_shared<DownloadItemCell>();
    cell->fileTypeImgView = UIImageView::make();
    cell->fileTypeImgView->contentMode = UIViewContentMode::scaleAspectFit;
    cell->fileNameLabel = UILabel::make();
    cell->fileNameLabel->setFont(UIFont::systemFont(15, UIFont::Weight::medium));
    cell->fileNameLabel->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    cell->fileNameLabel->lineBreakMode = NSLineBreakMode::byTruncatingMiddle;
    auto detail = UILabel::make();
    detail->setFont(UIFont::systemFont(12));
    detail->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
    // Goes through the setter, after the font is set, so that the label keeps its size of 12 but
    // gets monospaced digits.
    cell->setDetailInfoLabel(detail);
    cell->circleProgress = CXCircleProgress::make({0, 0, 28, 28});
    // The ring lies under the status button and is only drawn; touches are left to the button.
    cell->circleProgress->setUserInteractionEnabled(false);
    cell->circleProgress->setProgressColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    cell->statusBtn = UIButton::make(UIButton::ButtonType::custom);
    cell->statusBtn->accessibilityIdentifier = "download.status";
    for (auto view : std::initializer_list<std::shared_ptr<UIView>>{cell->fileTypeImgView, cell->fileNameLabel,
                                                                    cell->detailInfoLabel, cell->circleProgress,
                                                                    cell->statusBtn})
        cell->contentView()->addSubview(view);
    // The cell owns the button and the button keeps the closure; a strong capture would keep the
    // cell alive for good.
    std::weak_ptr<DownloadItemCell> weak = cell;
    cell->statusBtn->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->togglePause();
        },
        UIControlEvents::touchUpInside);
    cell->setSelectedBackgroundView(UIView::make());
    return {cell};
}

} // namespace

void DownloadItemCell::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, buildCell); });
}

void DownloadItemCell::setDetailInfoLabel(std::shared_ptr<UILabel> label) {
    detailInfoLabel = std::move(label);
    if (detailInfoLabel)
        detailInfoLabel->setFont(UIFont::monospacedDigitSystemFont(detailInfoLabel->font().pointSize, UIFont::Weight::regular));
}

// Expects lower case without the dot; "SRT" or ".srt" is not found.
bool DownloadItemCell::isSubtitleExtension(const std::string& lower) {
    static const std::array<const char*, 12> extensions = {"srt", "ass", "ssa", "sub", "sup", "vtt",
                                                           "scc", "mks", "utf", "smi", "rt",  "aqt"};
    return std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
}

std::string DownloadItemCell::fileKindImageName(const std::string& fileName) {
    const std::string extension = lowerExtension(fileName);
    // Video is tested first, so an extension known to both tests gets the video icon.
    if (!extension.empty() && isVideoFileExtension(extension)) return "ios_file_list_video";
    if (isSubtitleExtension(extension)) return "ios_file_list_subtitle";
    return "ios_file_list_other";
}

// For 5 MB written of 20 MB, a running download reads as written, slash, size, then the speed if
// there is one; a suspended one has the state text in that place. An unknown size shows as "--". A
// finished record shows its size alone, and a failed one adds the reason in brackets when there is
// one.
std::string DownloadItemCell::detailText(const CXDownloadTaskInfo& info, const std::optional<std::string>& recentSpeed,
                                         const std::optional<TaskFailedError>& failure) {
    const std::string size = sizeText(info.fileSize);
    const std::string written = byteCountString(info.totalBytesWritten) + " / " + size;
    switch (info.status) {
    case DownloadTaskStatus::preparing: return size + kDot + statusText(info.status);
    case DownloadTaskStatus::finished: return size;
    case DownloadTaskStatus::downloading: return recentSpeed ? written + kDot + *recentSpeed : written;
    case DownloadTaskStatus::suspended:
    case DownloadTaskStatus::resuming: return written + kDot + statusText(info.status);
    case DownloadTaskStatus::failed:
        return written + kDot + statusText(info.status) + (failure ? " (" + failureText(*failure) + ")" : "");
    }
    return size;
}

double DownloadItemCell::ringProgress(const CXDownloadTaskInfo& info) {
    // No size yet (or a placeholder for it): an empty ring rather than a fraction of nothing.
    if (info.fileSize <= 0 || info.fileSize == unknownFileSize) return 0;
    // The fraction is not clamped here: 50 of 200 bytes gives 0.25, and more bytes than the
    // recorded size gives a value above 1.
    return double(float(info.totalBytesWritten) / float(info.fileSize));
}

void DownloadItemCell::updateStatusButton(const CXDownloadTask& task) {
    const char* image = nullptr;
    double ringAlpha = 1;
    switch (task.status()) {
    // A finished download has nothing to pause or retry, so both views go and the image is left as
    // it was.
    case DownloadTaskStatus::finished:
        statusBtn->setHidden(true);
        circleProgress->setHidden(true);
        return;
    // An alpha of 0 hides the ring while the button stays in use; the failed state does the same.
    case DownloadTaskStatus::preparing: image = "ios_download_wait", ringAlpha = 0; break;
    case DownloadTaskStatus::downloading:
    case DownloadTaskStatus::resuming: image = "ios_download_pause"; break;
    case DownloadTaskStatus::suspended: image = "ios_download_start"; break;
    case DownloadTaskStatus::failed: image = "ios_download_restart", ringAlpha = 0; break;
    }
    // A row may have shown a finished download before, so both views are brought back explicitly.
    statusBtn->setHidden(false);
    statusBtn->setImage(UIImage::named(image));
    statusBtn->accessibilityLabel = image;
    circleProgress->setHidden(false);
    circleProgress->setAlpha(ringAlpha);
}

void DownloadItemCell::updateInfo(const std::shared_ptr<CXDownloadTask>& task) {
    if (!task || !CXDataTaskManager::shared()->contains(task)) return;
    const CXDownloadTaskInfo info = task->taskInfo();
    std::optional<std::string> speed = task->speedCalculator().storedSpeed();
    // A speed that is exactly 3 s old is already dropped; detailText then shows the sizes alone.
    if (speed && Clock::currentTime() - task->speedCalculator().recordTime() >= recentSpeedAge) speed.reset();
    fileNameLabel->setText(info.fileName);
    detailInfoLabel->setText(detailText(info, speed, task->taskFailedError()));
    circleProgress->setProgress(ringProgress(info));
    fileTypeImgView->setImage(UIImage::named(fileKindImageName(info.fileName)));
}

// Filters the manager's list down to the unfinished downloads and takes the one at this row's
// index. This holds only while the table lists the same downloads in the same order, so a change
// to the screen's sorting or filtering must be made here too. Without a table above the cell, or
// with an index outside the list, nothing happens.
void DownloadItemCell::togglePause() {
    std::vector<std::shared_ptr<CXDownloadTask>> running;
    for (auto& task : CXDataTaskManager::shared()->downloadTasks())
        if (task->status() != DownloadTaskStatus::finished) running.push_back(task);
    UITableView* table = nullptr;
    for (auto* view = superview(); view && !table; view = view->superview()) table = dynamic_cast<UITableView*>(view);
    if (!table) return;
    auto indexPath = table->indexPathForCell(*this);
    if (!indexPath || indexPath->item < 0 || size_t(indexPath->item) >= running.size()) return;
    auto task = running[size_t(indexPath->item)];
    switch (task->status()) {
    case DownloadTaskStatus::downloading: task->pause(); break;
    case DownloadTaskStatus::suspended:
    case DownloadTaskStatus::failed:
        // The closure holds the task itself, so it can still be enqueued if the check calls back
        // later and the row shows something else by then.
        CXUtils::checkCellularAccessBeforeDownload([task] { task->enqueue(); });
        break;
    // Preparing and resuming downloads ignore the tap.
    default: break;
    }
}

void DownloadItemCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    if (auto background = selectedBackgroundView())
        background->setBackgroundColor(selected ? UIColor::named("CellSelectedColorForEdit").value_or(UIColor::clear())
                                                : UIColor::clear());
}

CGSize DownloadItemCell::sizeThatFits(const CGSize& size) const { return {size.width, 64}; }

void DownloadItemCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const double trailing = b.width() - 16;
    fileTypeImgView->setFrame({16, b.midY() - 18, 36, 36});
    // The text stops 40 before the trailing margin to leave room for the button: a width of 375
    // gives trailing = 359 and textW = 255, so the text ends at 319 and the button starts at 323.
    const double textX = 64, textW = std::max(0.0, trailing - 40 - textX);
    fileNameLabel->setFrame({textX, b.midY() - 21, textW, 20});
    detailInfoLabel->setFrame({textX, b.midY() + 3, textW, 18});
    circleProgress->setFrame({trailing - 30, b.midY() - 15, 30, 30});
    statusBtn->setFrame({trailing - 36, b.midY() - 18, 36, 36});
}
