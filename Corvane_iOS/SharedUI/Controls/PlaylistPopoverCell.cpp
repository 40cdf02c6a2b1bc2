#include "Corvane_iOS/SharedUI/Controls/PlaylistPopoverCell.h"

#include <algorithm>

CGSize PlaylistPopoverCell::sizeThatFits(const CGSize& size) const {
    // The name may wrap over two lines: the row grows with it.
    auto label = contentLabel.lock();
    if (!label) return UITableViewCell::sizeThatFits(size);
    double width = std::max(0.0, size.width - label->frame().minX() - 48);
    return {size.width, std::max(44.0, label->sizeThatFits({width, 0}).height + 24)};
}
