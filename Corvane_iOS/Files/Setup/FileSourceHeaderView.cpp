/*
 * Builds a list section header in code and registers it under its class name, so that instantiate
 * can register on demand and return a new view.
 */
#include "Corvane_iOS/Files/Setup/FileSourceHeaderView.h"

#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

FileSourceHeaderView::FileSourceHeaderView() {
    headerLabel = UILabel::make();
    headerLabel->setFont(UIFont::systemFont(13, UIFont::Weight::semibold));
    headerLabel->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
    addSubview(headerLabel);
}

void FileSourceHeaderView::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(className, [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<FileSourceHeaderView>()};
        });
    });
}

std::shared_ptr<FileSourceHeaderView> FileSourceHeaderView::instantiate() {
    registerNib();
    auto views = UINib::instantiate(className);
    return views.empty() ? nullptr : std::dynamic_pointer_cast<FileSourceHeaderView>(views.front());
}

void FileSourceHeaderView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // The label ends 4 points above the bottom: at a height of 40 it spans 12 to 36. Below a
    // height of 28 it starts at the top edge.
    headerLabel->setFrame({16, std::max(0.0, b.height() - 28), std::max(0.0, b.width() - 32), 24});
}
