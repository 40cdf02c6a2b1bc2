/*
 * Builds the home screen's view tree in code and registers the storyboard entry that creates its
 * controller. The builder makes the views, hangs them into the root or the navigation bar, wires
 * the search and add-source buttons, and then hands the same views to the root for layout and to
 * the controller as outlets. The root view places everything by frames at each layout pass, so the
 * builder sets hardly any sizes itself. Registration runs once per process and also covers the
 * list, detail and row interface files.
 */
#include "Corvane_iOS/Home/HomeInterfaceFiles.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"
#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"
#include "Corvane_iOS/Lists/MediaTypeListVC.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

namespace {

// The screen's root: the content fills the safe area, the empty state and the searching text sit
// in its middle.
class HomeRootView : public UIView {
public:
    // Weak, because the view hierarchy owns these views; each one is tested before it is placed.
    std::weak_ptr<UIView> content;
    std::weak_ptr<UIView> collection;
    std::weak_ptr<UIView> searching;
    std::weak_ptr<UIView> empty;

    void layoutSubviews() override {
        UIView::layoutSubviews();
        CGRect safe = safeAreaFrame();
        auto c = content.lock();
        // Without the content view there is nothing to place the others in.
        if (!c) return;
        c->setFrame(safe);
        // The other views are children of the content view, so they are placed in its bounds and
        // not in the safe area's coordinates.
        CGRect b = c->bounds();
        if (auto v = collection.lock()) v->setFrame(b);
        // A band 60 high around the middle with 20 free on each side: 350 wide in a content view
        // of 390.
        if (auto v = searching.lock()) v->setFrame({20, b.midY() - 30, b.width() - 40, 60});
        if (auto v = empty.lock()) {
            CGSize size = v->intrinsicContentSize();
            // At most 320 wide, and 20 from each side on narrow screens: a width of 390 gives 320,
            // a width of 320 gives 280. The height follows the stack's own size but is at least
            // 200.
            double w = std::min(b.width() - 40, 320.0);
            double h = std::max(size.height, 200.0);
            v->setFrame({b.midX() - w / 2, b.midY() - h / 2, w, h});
        }
    }
};

// The logo and the busy animation share the place at the bar's leading edge.
class HomeLogoView : public UIView {
public:
    HomeLogoView() : UIView(CGRect{0, 0, 30, 30}) {}
    CGSize intrinsicContentSize() const override { return {30, 30}; }
    void layoutSubviews() override {
        // Both subviews get the full bounds, so they lie exactly on top of each other.
        for (auto& sub : subviews()) sub->setFrame(bounds());
    }
};

} // namespace

// The controller must already be owned by a shared pointer, because the button closures take a
// weak reference through shared_from_this().
void buildHomeVCView(HomeVC& vc) {
    auto root = std::make_shared<HomeRootView>();
    // A starting size only; the layout pass works from the current safe area and bounds.
    root->setFrame({0, 0, 390, 844});
    root->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    auto content = UIView::make();
    root->addSubview(content);

    auto collection = std::make_shared<UICollectionView>(CGRect{}, std::make_shared<UICollectionViewFlowLayout>());
    collection->setBackgroundColor(UIColor::clear());
    content->addSubview(collection);

    auto searching = UILabel::make();
    searching->setText(localized("Home.Searching"));
    searching->setFont(UIFont::systemFont(15));
    searching->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
    searching->textAlignment = NSTextAlignment::center;
    searching->setNumberOfLines(0);
    // This text and the empty state both start hidden; nothing in the builder shows them.
    searching->setHidden(true);
    content->addSubview(searching);

    auto image = UIImageView::make(UIImage::named("ic_home_empty"));
    image->contentMode = UIViewContentMode::scaleAspectFit;
    auto heading = UILabel::make();
    heading->setText(localized("Home.Empty.Title"));
    heading->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    heading->textAlignment = NSTextAlignment::center;
    auto message = UILabel::make();
    message->setText(localized("Home.Empty.Message"));
    message->setFont(UIFont::systemFont(14));
    message->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
    message->textAlignment = NSTextAlignment::center;
    message->setNumberOfLines(0);
    auto addSource = UIButton::make(UIButton::ButtonType::system);
    addSource->setTitle(localized("Home.Empty.AddSource"));
    addSource->accessibilityIdentifier = "home.addSource";
    // The order of this list is the order on screen, from top to bottom.
    auto empty = UIStackView::make({image, heading, message, addSource});
    empty->setAxis(UIStackView::Axis::vertical);
    empty->setAlignment(UIStackView::Alignment::fill);
    empty->setSpacing(10);
    empty->setHidden(true);
    content->addSubview(empty);

    auto logo = std::make_shared<HomeLogoView>();
    auto logoImage = UIImageView::make(UIImage::named("ic_home_logo"));
    logoImage->contentMode = UIViewContentMode::scaleAspectFit;
    auto busy = std::make_shared<AnimationView>("ic_loading");
    busy->contentMode = UIViewContentMode::scaleAspectFit;
    logo->addSubview(logoImage);
    // Added after the logo picture, so the animation is drawn above it. Neither is hidden here;
    // the controller gets both as outlets.
    logo->addSubview(busy);
    vc.navigationItem.leftBarButtonItems = {UIBarButtonItem::make(logo)};

    auto menuButton = UIButton::make(UIButton::ButtonType::system);
    menuButton->setImage(UIImage::systemImage("ellipsis.circle"));
    menuButton->setFrame({0, 0, 30, 30});
    auto searchButton = UIButton::make(UIButton::ButtonType::system);
    searchButton->setImage(UIImage::systemImage("magnifyingglass"));
    searchButton->setFrame({0, 0, 30, 30});
    searchButton->accessibilityIdentifier = "home.search";
    // The first item stands nearest the trailing edge, so the menu is outermost and the search
    // button sits beside it.
    vc.navigationItem.rightBarButtonItems = {UIBarButtonItem::make(menuButton), UIBarButtonItem::make(searchButton)};
    // Weakly: the buttons live in the screen's own bar and view.
    std::weak_ptr<HomeVC> weak = std::static_pointer_cast<HomeVC>(vc.shared_from_this());
    searchButton->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->searchAction();
        },
        UIControlEvents::touchUpInside);
    addSource->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->addFileSourceAction();
        },
        UIControlEvents::touchUpInside);

    // Until these are set the root's layout pass returns early. The views outlive this function
    // because their superviews hold them.
    root->content = content;
    root->collection = collection;
    root->searching = searching;
    root->empty = empty;
    vc.contentView = content;
    vc.mediaCollectionView = collection;
    vc.searchingLabel = searching;
    vc.emptyStackView = empty;
    vc.logoView = logoImage;
    vc.refreshView = busy;
    // The menu button gets no action here; it is only handed over as an outlet.
    vc.actionMenuBtn = menuButton;
    // The view is handed over last, when the outlets are already filled.
    vc.setView(root);
}

void registerHomeInterfaceFiles() {
    // Later calls return without registering again, and a call from another thread waits until the
    // first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // The factory makes a new controller each time it is run; nothing is shared between
        // instances.
        UIStoryboard::registerViewController("Home", "HomeVC", [] { return std::make_shared<HomeVC>(); }, true);
        registerMediaTypeListInterfaceFiles();
        registerMediaDetailInterfaceFiles();
        registerHomeViewInterfaceFiles();
        registerLibraryViewInterfaceFiles();
    });
}
