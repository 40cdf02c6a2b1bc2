/*
 * Supplies the header as a nib built in code. Registration stores a builder, and running it makes
 * a header with one label, which stays alive as a subview while titleLabel only observes it. The
 * label's frame comes from layoutSubviews, not from the builder.
 */
#include "Corvane_iOS/SharedUI/MediaServerSearchRecommendHeaderView.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

const std::string& MediaServerSearchRecommendHeaderView::reuseIdentifier() {
    static const std::string identifier = "MediaServerSearchRecommendHeaderView";
    return identifier;
}

void MediaServerSearchRecommendHeaderView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // Leaves 16 points at each side, so a 375-point header gives the label 343. Under 32 points
    // the difference would be negative, hence the stop at 0.
    if (auto label = titleLabel.lock()) label->setFrame({16, 0, std::max(0.0, b.width() - 32), b.height()});
}

void registerMediaServerSearchRecommendHeaderViewNib() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaServerSearchRecommendHeaderView::reuseIdentifier(), [] {
            auto header = std::make_shared<MediaServerSearchRecommendHeaderView>(CGRect{0, 0, 375, 40});
            auto label = UILabel::make();
            label->accessibilityIdentifier = "recommend.header.title";
            label->setFont(UIFont::boldSystemFont(16));
            label->textColor = UIColor::named("TextColor").value_or(UIColor::label());
            label->setText(localized("MediaServer.Search.Recommend"));
            header->addSubview(label);
            header->titleLabel = label;
            return std::vector<std::shared_ptr<UIView>>{header};
        });
    });
}
