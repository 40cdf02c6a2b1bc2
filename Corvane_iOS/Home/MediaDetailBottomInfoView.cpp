/*
 * Stacks the two labels of the footer inside fixed margins; sizeThatFits adds up the height that
 * layoutSubviews then fills, so both must use the same width and the same constants.
 */
#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"

#include <algorithm>

namespace {
constexpr double kSide = 16, kTop = 12, kGap = 4;
}

CGSize MediaDetailBottomInfoView::sizeThatFits(const CGSize& size) const {
    const double width = std::max(0.0, size.width - kSide * 2);
    double height = kTop * 2;
    auto name = fileNameLabel.lock();
    auto detail = detailInfoLabel.lock();
    if (name) height += name->sizeThatFits({width, 0}).height;
    if (detail) height += detail->sizeThatFits({width, 0}).height;
    // The gap counts only between two labels: heights of 16 and 15 give 24 + 31 + 4 = 59.
    if (name && detail) height += kGap;
    return {size.width, height};
}

void MediaDetailBottomInfoView::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    const double width = std::max(0.0, bounds().width() - kSide * 2);
    double y = kTop;
    if (auto name = fileNameLabel.lock()) {
        const double h = name->sizeThatFits({width, 0}).height;
        name->setFrame({kSide, y, width, h});
        y += h + kGap;
    }
    if (auto detail = detailInfoLabel.lock())
        detail->setFrame({kSide, y, width, detail->sizeThatFits({width, 0}).height});
}
