/*
 * Runs a horizontal strip of tabs with an underline beneath the current one. The strip's questions
 * and taps reach the menu through a forwarder object. currentIndex is the shared state: a tap or
 * selectItem changes it and reloads, cellForItemAt reads it to style the tabs, and layoutSubviews
 * reads it to place the underline. The underline is made by setupUnderlineView, which needs the
 * strip to have a cell for the current tab; until it succeeds, moveUnderline does nothing.
 */
#include "Corvane_iOS/SharedUI/Controls/HeaderMenu.h"

#include "Corvane_iOS/SharedUI/Controls/ControlColors.h"
#include "Corvane_iOS/SharedUI/Controls/ControlsInterfaceFiles.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>

namespace {

const UIColor kSelectedTitleColor{0, 198.0 / 255.0, 123.0 / 255.0, 1};
const UIColor kOtherTitleColor{140.0 / 255.0, 140.0 / 255.0, 140.0 / 255.0, 1};
// The smallest positive normal double: no gap between tabs.
constexpr double kNoGap = DBL_MIN;

} // namespace

// Passes the strip's data source and delegate calls on to the menu. It holds a plain reference, so
// the menu can own it without a cycle, but it must not be called after the menu is gone.
class HeaderMenuForwarder : public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
    explicit HeaderMenuForwarder(HeaderMenu& menu) : menu_(menu) {}
    int numberOfItemsInSection(UICollectionView& cv, int s) override {
        return menu_.numberOfItemsInSection(cv, s);
    }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& cv, const IndexPath& ip) override {
        return menu_.cellForItemAt(cv, ip);
    }
    std::optional<CGSize> sizeForItemAt(UICollectionView& cv, UICollectionViewFlowLayout& l,
                                        const IndexPath& ip) override {
        return menu_.sizeForItemAt(cv, l, ip);
    }
    std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView& cv, UICollectionViewFlowLayout& l,
                                                  int s) override {
        return menu_.insetForSectionAt(cv, l, s);
    }
    std::optional<double> minimumLineSpacingForSectionAt(UICollectionView& cv, UICollectionViewFlowLayout& l,
                                                         int s) override {
        return menu_.minimumLineSpacingForSectionAt(cv, l, s);
    }
    std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView& cv,
                                                              UICollectionViewFlowLayout& l, int s) override {
        return menu_.minimumInteritemSpacingForSectionAt(cv, l, s);
    }
    void didSelectItemAt(UICollectionView& cv, const IndexPath& ip) override {
        menu_.didSelectItemAt(cv, ip);
    }

private:
    HeaderMenu& menu_;
};

// The forwarder gets *this while the menu is still being built and merely binds the reference; it
// has to exist before loadFromNib gives it to the strip.
HeaderMenu::HeaderMenu(const CGRect& frame)
    // The weights are the raw numbers 600 and 500, as the menu has always passed them.
    : UIView(frame), selectedFont(UIFont::systemFont(17, 600)), unselectedFont(UIFont::systemFont(15, 500)),
      underlineColor(0, 198.0 / 255.0, 123.0 / 255.0, 1),
      forwarder_(std::make_shared<HeaderMenuForwarder>(*this)) {
    loadFromNib();
}

void HeaderMenu::loadFromNib() {
    // Comes first because both the HeaderMenu nib below and the cell nib that
    // setMenuCollectionView registers are referred to by name.
    registerControlsInterfaceFiles();
    auto objects = UINib::instantiate(className);
    if (objects.empty()) {
        std::fprintf(stderr, "HeaderMenu: the nib %s has no top-level view\n", className);
        std::abort();
    }
    auto root = objects.front();
    // The nib's connections to its owner: the strip outlet, data source and delegate.
    auto strip = std::dynamic_pointer_cast<UICollectionView>(root->viewWithIdentifier("menuCollectionView"));
    if (!strip) {
        std::fprintf(stderr, "HeaderMenu: the nib %s does not connect menuCollectionView\n", className);
        std::abort();
    }
    setMenuCollectionView(strip);
    strip->dataSource = forwarder_;
    strip->delegate = forwarder_;

    root->setFrame(bounds());
    root->layer().cornerRadius = 20;
    root->layer().maskedCorners = CACornerMask::minXMinY | CACornerMask::maxXMinY;
    addSubview(root);
    setBackgroundColor(UIColor::clear());
}

void HeaderMenu::setMenuCollectionView(const std::shared_ptr<UICollectionView>& collectionView) {
    menuCollectionView_ = collectionView;
    if (collectionView) collectionView->registerNib(HeaderMenuCell::className, HeaderMenuCell::className);
}

int HeaderMenu::numberOfItemsInSection(UICollectionView&, int) {
    return int(menuItems.size());
}

std::shared_ptr<UICollectionViewCell> HeaderMenu::cellForItemAt(UICollectionView& collectionView,
                                                                const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<HeaderMenuCell>(
        collectionView.dequeueReusableCell(HeaderMenuCell::className, indexPath));
    // An index past the end makes at() throw, so menuItems and the strip must be kept in step: a
    // changed list needs a reload.
    const HeaderMenuItem& item = menuItems.at(size_t(indexPath.item));
    cell->title = item.title;
    if (auto label = cell->titleLabel.lock()) {
        label->setText(item.title);
        // Font and colour are written for both cases, because a reused cell still has the look of
        // the tab it showed before.
        bool selected = indexPath.item == currentIndex;
        label->setFont(selected ? UIFont::systemFont(17, 600) : UIFont::systemFont(15, 500));
        label->textColor = selected ? kSelectedTitleColor : kOtherTitleColor;
    }
    return cell;
}

// With autoLayout a title measuring 50 gives a tab 62 wide; otherwise the tabs share the width
// evenly, so four tabs in a strip 375 wide get (375 - 32) / 4 = 85.75 each.
std::optional<CGSize> HeaderMenu::sizeForItemAt(UICollectionView& collectionView, UICollectionViewFlowLayout&,
                                                const IndexPath& indexPath) {
    if (autoLayout) {
        // A width of 0 measures without a bound: the title on one line.
        CGRect box = boundingRect(menuItems.at(size_t(indexPath.item)).title, {0, tabHeight}, selectedFont);
        return CGSize{box.width() + 12, tabHeight};
    }
    return CGSize{(collectionView.bounds().width() - 32) / double(menuItems.size()), tabHeight};
}

std::optional<UIEdgeInsets> HeaderMenu::insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                          int) {
    // The 16 at either side make up the 32 that sizeForItemAt takes off the strip's width.
    return UIEdgeInsets{0, 16, 0, 16};
}

std::optional<double> HeaderMenu::minimumLineSpacingForSectionAt(UICollectionView&,
                                                                 UICollectionViewFlowLayout&, int) {
    return kNoGap;
}

std::optional<double> HeaderMenu::minimumInteritemSpacingForSectionAt(UICollectionView&,
                                                                      UICollectionViewFlowLayout&, int) {
    return kNoGap;
}

void HeaderMenu::didSelectItemAt(UICollectionView& collectionView, const IndexPath& indexPath) {
    // The delegate may drop the last outside reference to the menu during its call; this one keeps
    // the menu alive until the function ends.
    auto keep = shared();
    // The delegate hears of the tap before the menu changes its own selection.
    if (auto d = delegate.lock()) d->headerMenu(*this, indexPath);
    currentIndex = indexPath.item;
    collectionView.reloadData();
}

void HeaderMenu::selectItem(const IndexPath& indexPath) {
    auto strip = menuCollectionView();
    if (!strip) return;
    strip->scrollToItem(indexPath, UICollectionView::ScrollPosition::centeredHorizontally, true);
    UIView::animate(0.25, [&] { moveUnderline(indexPath); });
    // Set before the reload because cellForItemAt compares against it; moveUnderline above takes
    // its target from the index path instead.
    currentIndex = indexPath.item;
    strip->reloadData();
}

// Does nothing once the underline exists. The frame is in the strip's coordinates, so the
// underline scrolls with the tabs. With a tab 80 wide at x 16 and an underline 20 wide, it starts
// at 16 + 40 - 10 = 46.
void HeaderMenu::setupUnderlineView() {
    if (underlineView_) return;
    auto strip = menuCollectionView();
    if (!strip) return;
    auto cell = std::dynamic_pointer_cast<HeaderMenuCell>(strip->cellForItem({currentIndex, 0}));
    if (!cell) return; // nothing on screen yet; a later call tries again
    CGRect f = cell->frame();
    underlineView_ = UIView::make({f.minX() + f.width() * 0.5 - underlineWidth * 0.5,
                                   cell->contentView()->frame().height() - underlineHeight, underlineWidth,
                                   underlineHeight});
    underlineView_->layer().cornerRadius = 1.5;
    underlineView_->setBackgroundColor(underlineColor);
    strip->addSubview(underlineView_);
}

void HeaderMenu::moveUnderline(const IndexPath& indexPath) {
    auto strip = menuCollectionView();
    if (!strip || !underlineView_) return;
    // The layout's frame, not the cell's: a tab still scrolling into view has no cell yet.
    auto frame = strip->frameForItem(indexPath);
    if (!frame) return;
    CGRect f = *frame;
    // Works on a copy of the current frame, so the vertical position and the size are kept and x
    // alone changes.
    CGRect u = underlineView_->frame();
    u.origin.x = f.minX() + f.width() * 0.5 - 10;
    underlineView_->setFrame(u);
}

void HeaderMenu::layoutSubviews() {
    UIView::layoutSubviews();
    if (auto strip = menuCollectionView()) strip->collectionViewLayout().invalidateLayout();
    std::weak_ptr<UIView> weak = shared();
    // The block cannot run until this pass on the main thread has returned, which gives the strip
    // room to lay out its tabs first; the weak reference keeps a waiting block from prolonging the
    // menu's life.
    DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<HeaderMenu>(weak.lock());
        if (!self) return;
        UIView::animate(0.25, [&] { self->moveUnderline({self->currentIndex, 0}); });
    });
}
