// The page's interface file: the header block over the rows, in one vertical scroll view, and
// the not-found view beside it; registered under the storyboard "MediaServer".
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Detail/DetailPageLayout.h"
#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"
#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaStreamItemCell.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// Builds the detail page's view tree in code and positions it by hand.
// buildMediaServerItemDetailView creates the views, stores them in the page's outlets, connects
// the buttons and hands the root view to the page as its last step. From then on layoutSubviews of
// the root reads those outlets back and computes the frames from top to bottom. The superviews
// keep the views alive while the layout locks them weakly, so the tree has to stay attached to its
// root. The registration at the end has to run before the storyboard "MediaServer" is asked for
// the page.
constexpr double kMargin = 16;

// Positions every view from the page's outlets and constraints; hidden views take no room, so
// the header closes up around what the item has.
class MediaServerItemDetailRootView : public UIView {
public:
    // Weak because the page is given this view through setView; a strong pointer back would form a
    // cycle that keeps both alive.
    std::weak_ptr<MediaServerItemDetailVC> page;
    // The facts row and the buttons row have no outlet on the page, so the root remembers them
    // itself for the layout.
    std::weak_ptr<UIStackView> factsRow;
    std::weak_ptr<UIView> buttonsRow;

    // The order of the calls on the column is the order of the views on screen, because column.y
    // moves down as they are placed. Moving a call moves the view. Nothing is laid out once the
    // page is gone.
    void layoutSubviews() override {
        UIView::layoutSubviews();
        auto vc = page.lock();
        if (!vc) return;
        // Comes before the check of the scroll view, so the not-found view is positioned even when
        // the header outlets are empty.
        DetailPageLayout::layoutNotFound(*this, vc->notFoundStackView.lock());
        auto scroll = vc->contentScrollView.lock();
        auto top = vc->topView.lock();
        if (!scroll || !top) return;
        DetailPageLayout::HeaderColumn column(*this, *scroll, vc->mediaBackgroundImageView.lock(),
                                              vc->logoImageView.lock(), vc->topViewRatioConstraint, kMargin);
        const double w = column.width, inner = column.inner;
        column.placeFitted(vc->nameLabel.lock());
        if (auto facts = factsRow.lock()) {
            // Visibility has to be settled before the row is placed: a row without facts to show
            // is hidden first, and so takes no height.
            facts->setHidden(!DetailPageLayout::showsFacts(*facts));
            column.place(facts, 22);
        }
        column.placeFitted(vc->metaInfoLabel.lock());
        column.placeFitted(vc->genersLabel.lock());
        column.place(vc->progressBar.lock(), 4, 12);
        if (auto buttons = buttonsRow.lock()) {
            // This row is placed by hand at the column's current y, since its buttons share the
            // width among themselves. Their frames below are relative to the row, which is why x
            // starts at 0.
            buttons->setFrame({kMargin, column.y, inner, 44});
            const double playW = vc->playButtonWidthConstraint ? vc->playButtonWidthConstraint->constant() : 0;
            double x = 0;
            if (auto play = vc->playBtn.lock()) {
                // A width constant of 0 or less counts as not set and gives 45 percent of the
                // inner width; a set width is capped at 60 percent. With inner = 358, a constant
                // of 0 gives 161.1, 120 stays 120, and 300 is cut to 214.8.
                play->setFrame({0, 0, playW > 0 ? std::min(playW, inner * 0.6) : inner * 0.45, 44});
                x = play->frame().maxX() + 10;
            }
            int icons = 0;
            // Counts the visible icons before the pull-down is sized, because it has to know how
            // much room they need. Each takes 54 points, 44 for the button and 10 for the gap
            // before it.
            for (const auto& button : {vc->addFavBtn.lock(), vc->addToPlaylistBtn.lock(), vc->addFlagBtn.lock()})
                icons += button && !button->isHidden();
            if (auto source = vc->mediaSourceView.lock(); source && !source->isHidden()) {
                // The icons keep their room; the pull-down takes what is left.
                const double sw = std::max(60.0, inner - x - icons * 54.0);
                // With inner = 358, x = 171.1 and two visible icons, the width is 358 - 171.1 -
                // 108 = 78.9. The icons then start at 260 and 314, and the last one ends exactly
                // at 358. The width does not drop below 60.
                source->setFrame({x, 0, sw, 44});
                // The button lives inside the source view, so it takes the bounds and not the
                // frame, and only after the frame has been set.
                if (auto button = vc->mediaSourceBtn.lock()) button->setFrame(source->bounds());
                x += sw + 10;
            }
            for (const auto& button : {vc->addFavBtn.lock(), vc->addToPlaylistBtn.lock(), vc->addFlagBtn.lock()}) {
                // A hidden icon does not advance x, so the icons after it close the gap.
                if (!button || button->isHidden()) continue;
                button->setFrame({x, 0, 44, 44});
                x += 54;
            }
            // The row was not placed through the column, so its height of 44 and a gap of 12 are
            // added here; without this the overview would start on top of the buttons.
            column.y += 44 + 12;
        }
        // Takes over where the column stopped: column.y is the bottom of the header content so
        // far, from which the overview, the header view and the rows below it are arranged.
        DetailPageLayout::layoutBelowHeader(*this, *scroll,
                                            {vc->spoilerView.lock(), vc->overviewLabel.lock(), vc->expandAllBtn.lock(), top,
                                             vc->contentCollectionView.lock(), vc->collectionHeightConstraint},
                                            column.y, w, kMargin, inner);
    }
};

using DetailPageLayout::label;

// The radius of 22 is half of the 44 point side that the layout gives these buttons, which makes
// them round. Change both together. The system colour steps in when the named colour is not found.
std::shared_ptr<UIButton> iconButton(const char* image, const char* id) {
    auto b = UIButton::make(UIButton::ButtonType::system);
    b->setImage(UIImage::named(image));
    b->setBackgroundColor(UIColor::named("SecondBackgroundColor").value_or(UIColor::secondarySystemBackground()));
    b->layer().cornerRadius = 22;
    b->accessibilityIdentifier = id;
    return b;
}

// Groups an icon with its text, so that the page can show or hide the pair through a single
// outlet.
std::shared_ptr<UIStackView> row(std::vector<std::shared_ptr<UIView>> views) {
    auto stack = UIStackView::make(std::move(views));
    stack->setAxis(UIStackView::Axis::horizontal);
    stack->setSpacing(4);
    stack->setAlignment(UIStackView::Alignment::center);
    return stack;
}

} // namespace

// The page must already be owned by a shared_ptr, because shared_from_this throws otherwise; this
// cannot be called from the page's constructor.
void buildMediaServerItemDetailView(MediaServerItemDetailVC& vc) {
    auto root = std::make_shared<MediaServerItemDetailRootView>();
    // A starting size only; the subviews get their places from layoutSubviews, which works with
    // the size the root has at that time.
    root->setFrame({0, 0, 390, 844});
    root->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    root->page = std::static_pointer_cast<MediaServerItemDetailVC>(vc.shared_from_this());

    auto scroll = std::make_shared<MediaServerDetailScrollView>();
    scroll->showsVerticalScrollIndicator = false;
    scroll->accessibilityIdentifier = "mediaserverdetail.scroll";
    root->addSubview(scroll);
    auto top = UIView::make();
    scroll->addSubview(top);

    // The backdrop is added first so that the logo and the texts added later are drawn over it.
    auto backdrop = DetailPageLayout::headerPicture(nullptr);
    top->addSubview(backdrop);
    auto logo = DetailPageLayout::headerLogo();
    top->addSubview(logo);

    auto name = label(22, UIFont::Weight::bold, 0);
    top->addSubview(name);

    const auto second = UIColor::named("TextSecondTitleColor").value_or(UIColor::secondaryLabel());
    auto star = DetailPageLayout::ratingStar();
    auto rating = label(14, UIFont::Weight::semibold);
    auto ratingStack = row({star, rating});
    auto tomato = UIImageView::make(UIImage::named("ic_tomato_good"));
    tomato->setFrame({0, 0, 16, 16});
    auto tomatoText = label(14, UIFont::Weight::semibold);
    auto tomatoStack = row({tomato, tomatoText});
    auto watchedMark = UIImageView::make(UIImage::systemImage("checkmark.circle.fill"));
    watchedMark->setFrame({0, 0, 16, 16});
    auto watchedText = label(13);
    watchedText->textColor = second;
    watchedText->setText(localized("Home.Title.MediaType.Watched"));
    auto watched = row({watchedMark, watchedText});
    auto certification = label(11, UIFont::Weight::medium);
    auto certificationView = DetailPageLayout::certificationBadge(certification);
    auto facts = DetailPageLayout::factsRow({ratingStack, tomatoStack, certificationView, watched});
    top->addSubview(facts);

    auto meta = label(13);
    meta->textColor = second;
    meta->setNumberOfLines(0);
    top->addSubview(meta);
    auto genres = label(13);
    genres->textColor = second;
    genres->setNumberOfLines(0);
    top->addSubview(genres);
    auto progress = CXProgressBar::make({0, 0, 100, 4});
    progress->setHidden(true);
    top->addSubview(progress);

    auto buttons = UIView::make();
    auto play = DetailPageLayout::playButton(localized("MediaItemDetail.Btn.Play"));
    play->accessibilityIdentifier = "mediaserverdetail.play";
    buttons->addSubview(play);
    auto sourceView = UIView::make();
    // Starts hidden, so the layout gives the version pull-down no room until it is shown.
    sourceView->setHidden(true);
    auto sourceBtn = UIButton::make(UIButton::ButtonType::system);
    sourceBtn->accessibilityIdentifier = "mediaserverdetail.version";
    sourceBtn->setBackgroundColor(UIColor::named("SecondBackgroundColor").value_or(UIColor::secondarySystemBackground()));
    sourceBtn->layer().cornerRadius = 22;
    sourceView->addSubview(sourceBtn);
    buttons->addSubview(sourceView);
    auto favorite = iconButton("ios_favorite_unselected", "mediaserverdetail.favorite");
    auto playlist = iconButton("ic_add_playlist", "mediaserverdetail.playlist");
    playlist->setImage(UIImage::systemImage("plus"));
    auto flag = iconButton("ios_flag_unselected", "mediaserverdetail.flag");
    buttons->addSubview(favorite);
    buttons->addSubview(playlist);
    buttons->addSubview(flag);
    top->addSubview(buttons);

    auto spoiler = UIView::make();
    // Uses the same line limit that overviewExpandBtnAction restores when the text is collapsed
    // again.
    auto overview = label(14, UIFont::Weight::regular, vc.kMaxOverviewLines);
    overview->textColor = second;
    spoiler->addSubview(overview);
    auto expand = UIButton::make(UIButton::ButtonType::system);
    expand->setHidden(true);
    spoiler->addSubview(expand);
    top->addSubview(spoiler);

    auto collection = std::make_shared<UICollectionView>(CGRect{}, std::make_shared<UICollectionViewFlowLayout>());
    collection->accessibilityIdentifier = "mediaserverdetail.sections";
    collection->setBackgroundColor(UIColor::clear());
    // The list's own scrolling is off because it sits inside the outer scroll view. It has to be
    // as tall as its content, which is what collectionHeightConstraint is handed to the layout
    // for; rows beyond its height could not be reached.
    collection->isScrollEnabled = false;
    scroll->addSubview(collection);

    auto notFound = UIView::make();
    notFound->setHidden(true);
    auto notFoundText = label(17, UIFont::Weight::semibold, 0);
    notFoundText->setText(localized("MediaServer.Detail.NotFound"));
    notFoundText->textAlignment = NSTextAlignment::center;
    notFoundText->textColor = second;
    notFound->addSubview(notFoundText);
    // Attached to the root and not to the scroll view, so it does not move with the content.
    root->addSubview(notFound);

    root->factsRow = facts;
    root->buttonsRow = buttons;
    vc.notFoundStackView = notFound;
    vc.topView = top;
    vc.contentScrollView = scroll;
    vc.contentCollectionView = collection;
    vc.mediaBackgroundImageView = backdrop;
    vc.logoImageView = logo;
    vc.nameLabel = name;
    vc.spoilerView = spoiler;
    vc.ratingStackView = ratingStack;
    vc.ratingLabel = rating;
    vc.watchedStackView = watched;
    vc.rottenTomatoStackView = tomatoStack;
    vc.rottenTomatoImgView = tomato;
    vc.rottenTomatoLabel = tomatoText;
    vc.metaInfoLabel = meta;
    vc.genersLabel = genres;
    vc.cerificationView = certificationView;
    vc.certificationLabel = certification;
    vc.overviewLabel = overview;
    vc.expandAllBtn = expand;
    vc.progressBar = progress;
    vc.playBtn = play;
    vc.mediaSourceView = sourceView;
    vc.mediaSourceBtn = sourceBtn;
    vc.addFlagBtn = flag;
    vc.addFavBtn = favorite;
    vc.addToPlaylistBtn = playlist;
    vc.collectionHeightConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    // Created with 0, which the layout reads as no fixed width, so the play button starts at its
    // share of the row.
    vc.playButtonWidthConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    vc.topViewRatioConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());

    // Buttons reach the page's actions, which hold it weakly.
    std::weak_ptr<MediaServerItemDetailVC> weak = root->page;
    // The outer lambda may capture by reference because it is used only within this function. The
    // handler it installs outlives the call, so that one copies the weak pointer and the member
    // pointer.
    auto connect = [&weak](const std::shared_ptr<UIButton>& button, void (MediaServerItemDetailVC::*action)(UIControl*)) {
        button->addTarget([weak, action](UIControl& sender) {
            if (auto self = weak.lock()) ((*self).*action)(&sender);
        }, UIControlEvents::touchUpInside);
    };
    connect(play, &MediaServerItemDetailVC::playAction);
    connect(expand, &MediaServerItemDetailVC::overviewExpandBtnAction);
    connect(favorite, &MediaServerItemDetailVC::addFavStatusAction);
    connect(playlist, &MediaServerItemDetailVC::addToPlaylistAction);
    connect(flag, &MediaServerItemDetailVC::markPlayedStatusAction);
    // Comes after the outlets and targets are set, so the page receives a finished tree.
    vc.setView(root);
}

// Also registers the tiles and small views the page's rows draw on, so a caller needs just this
// one call. The once flag makes repeated calls harmless, and a concurrent caller waits until the
// first has finished.
void registerMediaServerItemDetailInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerHomeViewInterfaceFiles();
        registerLibraryViewInterfaceFiles();
        registerMediaDetailTileInterfaceFiles();
        registerMediaServerItemCellNibs();
        registerMediaServerSmallViewNibs();
        registerMediaStreamItemCellNib();
        // The factory creates a new page each time it runs, so two opened items do not share
        // state.
        UIStoryboard::registerViewController("MediaServer", MediaServerItemDetailVC::className,
                                             [] { return std::make_shared<MediaServerItemDetailVC>(); });
    });
}
