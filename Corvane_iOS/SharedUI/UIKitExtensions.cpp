/*
 * Free helpers for UIKit views: finding the front screen, animations, text measuring, colour
 * texts, a search bar's loading state and selecting everything. They keep no state of their own;
 * what has to be remembered is read back from the views, as isLoading does with the spinner that
 * setLoading adds. componentsText and colorFromComponentsText share one text format and have to
 * change together.
 */
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"

#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UISearchBar.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UICollectionView.h"

#include <charconv>
#include <cmath>
#include <vector>

// Descends recursively until nothing lies further in front. A presented controller is followed
// before a container's own child, since it covers the container. A navigation or tab controller
// without a child is itself the answer, and null gives null.
std::shared_ptr<UIViewController> topMostViewController(const std::shared_ptr<UIViewController>& vc) {
    if (!vc) return nullptr;
    if (auto presented = vc->presentedViewController()) return topMostViewController(presented);
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(vc)) {
        auto visible = nav->visibleViewController();
        return visible ? topMostViewController(visible) : vc;
    }
    if (auto tab = std::dynamic_pointer_cast<UITabBarController>(vc)) {
        auto selected = tab->selectedViewController();
        return selected ? topMostViewController(selected) : vc;
    }
    return vc;
}

void shake(UIView& view) {
    auto anim = CAKeyframeAnimation::make("transform.translation.x");
    // The swings shrink from 15 points to 0, so the view ends in its own place. Nine values make
    // eight steps of 0.075 s each. The fixed key lets a new shake replace one still running.
    anim->values = {-15.0, 15.0, -15.0, 15.0, -8.0, 8.0, -3.0, 3.0, 0.0};
    anim->timingFunction = CAMediaTimingFunction::named(CAMediaTimingFunction::Name::linear);
    anim->duration = 0.6;
    view.layer().add(anim, "shake");
}

void startRotating(UIView& view) {
    auto anim = CABasicAnimation::make("transform.rotation.z");
    anim->toValue = 2 * M_PI;
    anim->duration = 2;
    // Each turn adds to the one before. The rotation runs on until "rotationAnimation" is removed
    // from the layer, and keeping it on completion also stops Core Animation from dropping it when
    // the app goes to the background.
    anim->isCumulative = true;
    anim->repeatCount = FLT_MAX;
    anim->isRemovedOnCompletion = false;
    view.layer().add(anim, "rotationAnimation");
}

double width(const std::string& text, double withHeight, const UIFont& font) {
    // Rounded up to whole points, as a label even slightly narrower than its text would cut or
    // wrap it: 41.2 becomes 42.
    return std::ceil(boundingRect(text, {0, withHeight}, font, 0).width());
}

double height(const std::string& text, double withWidth, const UIFont& font) {
    return std::ceil(boundingRect(text, {withWidth, 0}, font, 0).height());
}

// Measures the text at the label's present width, so layout must have set the frame first. The
// 1e-9 absorbs rounding noise: a height of 60.0000000001 with lines of 20 counts as 3 lines, not
// 4. A line height of 0 gives 0 instead of a division by zero.
int requiredLineCount(const UILabel& label) {
    double h = boundingRect(label.text(), {label.frame().width(), 0}, label.font(), 0).height();
    double line = label.font().lineHeight();
    return line > 0 ? int(std::ceil(h / line - 1e-9)) : 0;
}

void enableMultilineTitle(UIButton& button) {
    auto& label = button.titleLabel();
    if (!label) return;
    // Zero means no limit on the number of lines.
    label->setNumberOfLines(0);
    label->textAlignment = NSTextAlignment::center;
    label->lineBreakMode = NSLineBreakMode::byWordWrapping;
    // The button's natural size follows the wrapped label within its content insets.
    button.invalidateIntrinsicContentSize();
}

namespace {
// to_chars without a precision writes the shortest text that reads back as the same double, with a
// point in any locale. 64 bytes are enough for every double, so ec needs no check. Texts such as
// "1e-05" or "nan" get no ".0".
std::string shortest(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, end);
    // Whole numbers keep one decimal, as the stored texts have them (1.0, not 1).
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}
} // namespace

// Red 1.2, green 0.5, blue 0 and alpha 1 give "1.0/0.5/0.0/1.0": values above 1 are cut to 1.
std::string componentsText(const UIColor& c) {
    auto cap = [](double v) { return v > 1 ? 1.0 : v; };
    return shortest(cap(c.red)) + "/" + shortest(cap(c.green)) + "/" + shortest(cap(c.blue)) + "/" + shortest(cap(c.alpha));
}

// Four numbers are red, green, blue and alpha; three get alpha 1. Any other count, or a piece that
// is not a number, gives nothing. Empty pieces are skipped, so "/1.0/0.5/0.0/" still reads as
// three numbers.
std::optional<UIColor> colorFromComponentsText(std::string_view text) {
    std::vector<double> parts;
    size_t start = 0;
    // start may equal the size after a trailing slash; substr allows that and returns an empty
    // piece.
    while (start <= text.size()) {
        size_t slash = text.find('/', start);
        std::string_view piece = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!piece.empty()) {
            double v = 0;
            auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
            // from_chars stops at the first character it cannot use, so the end is checked as
            // well: "0.5x" is refused.
            if (ec != std::errc() || ptr != piece.data() + piece.size()) return std::nullopt;
            parts.push_back(v);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.size() == 4) return UIColor(parts[0], parts[1], parts[2], parts[3]);
    if (parts.size() == 3) return UIColor(parts[0], parts[1], parts[2], 1);
    return std::nullopt;
}

// Finds the text field by its place in the bar's view tree, then puts a spinner into the field's
// left view or takes it out again. A different view tree leaves field empty, and turning loading
// on then does nothing.
void setLoading(UISearchBar& bar, bool loading) {
    // The bar's views two levels down, in order.
    std::vector<std::shared_ptr<UIView>> secondLevel;
    for (auto& sub : bar.subviews())
        for (auto& subsub : sub->subviews()) secondLevel.push_back(subsub);
    std::shared_ptr<UITextField> field;
    if (!secondLevel.empty())
        for (auto& v : secondLevel.back()->subviews())
            if ((field = std::dynamic_pointer_cast<UITextField>(v))) break;
    std::shared_ptr<UIActivityIndicatorView> existing;
    if (field && field->leftView())
        for (auto& v : field->leftView()->subviews())
            if ((existing = std::dynamic_pointer_cast<UIActivityIndicatorView>(v))) break;
    if (loading) {
        // A spinner already there is kept, so repeated calls do not pile up more of them.
        if (existing || !field) return;
        auto indicator = UIActivityIndicatorView::make(UIActivityIndicatorView::Style::medium);
        indicator->startAnimating();
        indicator->setBackgroundColor(UIColor::clear());
        // The transparent picture hides the search icon under the spinner; the spinner's centre
        // {11, 7} is the middle of its 22 by 14 points.
        bar.setImage(UIImage::transparent({22, 14}, 1), UISearchBar::Icon::search, UIControlState::normal);
        field->leftViewMode = UITextField::ViewMode::always;
        if (auto left = field->leftView()) {
            left->addSubview(indicator);
            indicator->setCenter({11, 7});
        }
    } else {
        // Stays null when the second level holds no image view.
        std::shared_ptr<UIImage> background;
        for (auto& v : secondLevel)
            if (auto iv = std::dynamic_pointer_cast<UIImageView>(v)) {
                background = iv->image();
                break;
            }
        bar.setImage(background, UISearchBar::Icon::search, UIControlState::normal);
        if (existing) existing->removeFromSuperview();
    }
}

bool isLoading(const UISearchBar& bar) {
    auto left = bar.searchTextField()->leftView();
    if (!left) return false;
    for (auto& v : left->subviews())
        if (std::dynamic_pointer_cast<UIActivityIndicatorView>(v)) return true;
    return false;
}

// Covers section 0 only, and no rows once the data source is gone. The table has to allow multiple
// selection, or each row selected replaces the one before.
void selectAllRows(UITableView& tableView) {
    auto source = tableView.dataSource.lock();
    int rows = source ? source->numberOfRowsInSection(tableView, 0) : 0;
    for (int row = 0; row < rows; ++row)
        tableView.selectRow(IndexPath(row, 0), true, UITableView::ScrollPosition::none);
}

void deselectAllRows(UITableView& tableView, bool animated) {
    // Goes by the selected paths, so rows in every section are cleared, not just section 0.
    for (const auto& indexPath : tableView.indexPathsForSelectedRows()) tableView.deselectRow(indexPath, animated);
}

// Like selectAllRows, this needs multiple selection and stays in section 0. Each call also asks
// for its item to be centred, so the last item decides the final scroll position.
void selectAllItems(UICollectionView& collectionView) {
    int items = collectionView.numberOfItemsInSection(0);
    for (int item = 0; item < items; ++item)
        collectionView.selectItem(IndexPath(item, 0), true, UICollectionView::ScrollPosition::centeredHorizontally);
}

void deselectAllItems(UICollectionView& collectionView, bool animated) {
    for (const auto& indexPath : collectionView.indexPathsForSelectedItems())
        collectionView.deselectItem(indexPath, animated);
}
