/*
 * Builds the header's three buttons, shows those that fit the states in its task list and passes
 * taps on to the closures. updateButtons must be called after the list or a state in it changes,
 * because nothing here observes the tasks. The layout depends on which buttons are hidden and on
 * their titles, so updateButtons requests it when either changes.
 */
#include "Corvane_iOS/Downloads/DownloadItemHeaderView.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// False for an empty list. The entries are dereferenced unchecked, so the list must hold no null.
bool anyWithStatus(const std::vector<std::shared_ptr<CXDownloadTask>>& tasks, DownloadTaskStatus status) {
    return std::any_of(tasks.begin(), tasks.end(), [&](const auto& task) { return task->status() == status; });
}

std::vector<std::shared_ptr<UIView>> buildHeader() {
    auto header = std::make_shared<DownloadItemHeaderView>();
    auto button = [&](const std::string& title, const std::string& identifier, UIColor color) {
        auto b = UIButton::make(UIButton::ButtonType::system);
        b->setTitle(title);
        b->setTitleColor(color);
        b->titleLabel()->setFont(UIFont::systemFont(14, UIFont::Weight::medium));
        b->accessibilityIdentifier = identifier;
        header->addSubview(b);
        return b;
    };
    const UIColor tint = UIColor::named("MainTintColor").value_or(UIColor::systemBlue());
    header->cancelBtn = button(localized("DownloadCenter.CancelAll.Title"), "download.header.cancel", UIColor::systemRed());
    header->pauseBtn = button(localized("DownloadCenter.PauseAll.Title"), "download.header.pause", tint);
    header->deleteBtn = button(localized("DownloadCenter.DeleteAll.Title"), "download.header.delete", UIColor::systemRed());
    // The header owns the buttons that keep these closures, so they hold it weakly to avoid a
    // cycle.
    std::weak_ptr<DownloadItemHeaderView> weak = header;
    auto wire = [&](const std::shared_ptr<UIButton>& b, void (DownloadItemHeaderView::*action)()) {
        b->addTarget(
            [weak, action](UIControl&) {
                if (auto self = weak.lock()) ((*self).*action)();
            },
            UIControlEvents::touchUpInside);
    };
    wire(header->cancelBtn, &DownloadItemHeaderView::cancelButtonAction);
    wire(header->pauseBtn, &DownloadItemHeaderView::pauseOrContinueAction);
    wire(header->deleteBtn, &DownloadItemHeaderView::deleteAllAction);
    return {header};
}

} // namespace

void DownloadItemHeaderView::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, buildHeader); });
}

void DownloadItemHeaderView::updateButtons() {
    // One finished task is enough to make this the finished list, whatever the others do. An empty
    // list counts as running with nothing downloading: cancel-all and continue-all show.
    const bool finished = anyWithStatus(tasks, DownloadTaskStatus::finished);
    const bool downloading = !finished && anyWithStatus(tasks, DownloadTaskStatus::downloading);
    const bool wasCancelShown = !cancelBtn->isHidden(), wasPauseShown = !pauseBtn->isHidden();
    // Title and visibility are read before anything is changed, for the comparison at the end.
    const auto wasTitle = pauseBtn->currentTitle();
    cancelBtn->setHidden(finished || downloading);
    pauseBtn->setHidden(finished);
    deleteBtn->setHidden(!finished);
    if (!finished) {
        const std::string title = localized(downloading ? "DownloadCenter.PauseAll.Title" : "DownloadCenter.ContinueAll.Title");
        if (wasTitle != title) pauseBtn->setTitle(title);
    }
    // Called on every report of a running download: the buttons are measured again only when
    // one came or went or the title changed.
    if (wasCancelShown != !cancelBtn->isHidden() || wasPauseShown != !pauseBtn->isHidden() ||
        wasTitle != pauseBtn->currentTitle())
        setNeedsLayout();
}

void DownloadItemHeaderView::cancelButtonAction() {
    if (auto action = cancelAction) action();
}

void DownloadItemHeaderView::pauseOrContinueAction() {
    // Decided from the states at the moment of the tap, not from the title, which may be older
    // than the last change.
    auto action = anyWithStatus(tasks, DownloadTaskStatus::downloading) ? pauseAction : continueAction;
    if (action) action();
}

void DownloadItemHeaderView::deleteAllAction() {
    if (auto action = deleteAction) action();
}

void DownloadItemHeaderView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // Trailing edge: the shown buttons side by side, the first of them outermost.
    double x = b.width() - 16;
    // Hidden buttons take no space. At a width of 375 the first shown button ends at 359; if it
    // measures 60 it gets 72 and starts at 287, and the next one ends at 279.
    for (auto& button : {deleteBtn, pauseBtn, cancelBtn}) {
        if (button->isHidden()) continue;
        const double w = std::ceil(button->sizeThatFits({0, 0}).width) + 12;
        x -= w;
        button->setFrame({x, 4, w, std::max(0.0, b.height() - 8)});
        x -= 8;
    }
}
