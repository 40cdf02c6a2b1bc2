// The page's interface file: the header block over the rows, in one vertical scroll view, and
// the not-found view beside it; registered under the storyboard "Home".
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Detail/DetailPageLayout.h"
#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"
#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"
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

// Side margin in points, shared by the header column, the buttons row and the part below the
// header.
constexpr double kMargin = 16;

// Positions every view of the page from the page's outlets and constraints; hidden views take
// no room, so the header closes up around what the record has.
class MediaDetailRootView : public UIView {
public:
    // Weak because the controller owns this view through setView; a strong pointer back would keep
    // both alive.
    std::weak_ptr<MediaDetailVC> page;
    // The builder stores these two rows on the root itself, while the other views are reached
    // through the controller's outlets.
    std::weak_ptr<UIStackView> factsRow;
    std::weak_ptr<UIView> buttonsRow;

    // Works from top to bottom with column.y as the running position: the buttons row starts at it
    // and advances it by hand, and the part below the header begins where it ends. The order of
    // the calls is therefore the order on the page.
    void layoutSubviews() override {
        UIView::layoutSubviews();
        auto vc = page.lock();
        if (!vc) return;
        // Placed before the scroll view and header are checked, so the not-found view gets its
        // layout even if one of those is missing.
        DetailPageLayout::layoutNotFound(*this, vc->notFoundView.lock());
        auto scroll = vc->contentScrollView.lock();
        auto top = vc->topView.lock();
        if (!scroll || !top) return;
        DetailPageLayout::HeaderColumn column(*this, *scroll, vc->posterImgView.lock(),
                                              vc->logoImgView.lock(), vc->topViewRatioConstraint, kMargin);
        const double w = column.width, inner = column.inner;
        column.placeFitted(vc->mediaNameLabel.lock());
        if (auto facts = factsRow.lock()) {
            // Decided before placing, because a hidden row takes no room, and decided again on
            // each pass, so facts shown or hidden since the last one count.
            facts->setHidden(!DetailPageLayout::showsFacts(*facts));
            column.place(facts, 22);
        }
        column.placeFitted(vc->genresLabel.lock());
        column.placeFitted(vc->countLabel.lock());
        column.place(vc->progressView.lock(), 4, 12);
        if (auto buttons = buttonsRow.lock()) {
            buttons->setFrame({kMargin, column.y, inner, 44});
            // A constant of 0, the value the builder starts with, means no width was asked for;
            // the button then takes 45 percent of the row.
            const double playW = vc->playButtonWidthConstraint ? vc->playButtonWidthConstraint->constant() : 0;
            // With the version pull-down a narrow row is full: the icons narrow so that the last
            // one stays inside the row, where it can be clicked.
            auto source = vc->mediaSourceView.lock();
            // True only with a live, visible source view, which is why source is used below
            // without another null check.
            const bool withSource = source && !source->isHidden();
            const int count = withSource ? 4 : 3;
            double x = 0;
            // Without a play button x stays 0 and the icons share the whole row.
            if (auto play = vc->playBtn.lock()) {
                play->setFrame({0, 0, playW > 0 ? playW : inner * 0.45, 44});
                x = play->frame().maxX();
            }
            // Example with inner 288 and no fixed play width: x is 129.6 and room 158.4. With four
            // icons the gap works out at -4.4 and is raised to 4, and side becomes (158.4 - 16) /
            // 4 = 35.6. Four icons and four gaps then fill the 158.4 exactly. With inner 358 and
            // three icons both values reach their upper limits, 12 and 44.
            const double room = inner - x;
            const double gap = std::clamp((room - count * 44.0) / count, 4.0, 12.0);
            // The icons fit while room is at least 28 points for each, the sum of the two lower
            // limits. The gap must be settled first, since the side is what remains after it.
            const double side = std::clamp((room - count * gap) / count, 24.0, 44.0);
            x += gap;
            if (withSource) {
                source->setFrame({x, 0, side, 44});
                // The button fills its container, so it uses the container's own coordinates and
                // not the row's.
                if (auto button = vc->mediaSourceBtn.lock()) button->setFrame(source->bounds());
                x += side + gap;
            }
            for (const auto& button : {vc->addFavoriteBtn.lock(), vc->addPlaylistBtn.lock(), vc->addFlagBtn.lock()}) {
                // Skipped before x moves, so a missing button leaves no hole and the next one
                // takes its place.
                if (!button) continue;
                button->setFrame({x, 0, side, 44});
                // Spacing between these icons stops at 8, while the gap after the play button can
                // grow to 12.
                x += side + std::min(gap, 8.0);
            }
            // The row's height plus the space under it, added by hand because the row was not
            // placed through the column.
            column.y += 44 + 12;
        }
        // Has to come last: it needs the final column.y, which is known only after the header's
        // views have been placed.
        DetailPageLayout::layoutBelowHeader(*this, *scroll,
                                            {vc->spoilerView.lock(), vc->overviewLabel.lock(), vc->overviewExpandBtn.lock(), top,
                                             vc->contentCollectionView.lock(), vc->collectionHeightConstraint},
                                            column.y, w, kMargin, inner);
    }
};

using DetailPageLayout::label;

std::shared_ptr<UIButton> iconButton(const char* symbol) {
    auto b = UIButton::make(UIButton::ButtonType::system);
    b->setImage(UIImage::systemImage(symbol));
    b->setBackgroundColor(UIColor::named("SecondBackgroundColor").value_or(UIColor::secondarySystemBackground()));
    // Half of the 44-point height, which makes an icon of the full 44 by 44 size a circle.
    b->layer().cornerRadius = 22;
    return b;
}

} // namespace

// Builds the view tree, hands its views to the controller's outlets, connects the buttons, and
// sets the root as the controller's view at the end. The controller must already be held by a
// shared_ptr, because shared_from_this throws otherwise.
void buildMediaDetailVCView(MediaDetailVC& vc) {
    auto root = std::make_shared<MediaDetailRootView>();
    // A starting size only; the subviews are positioned from layoutSubviews.
    root->setFrame({0, 0, 390, 844});
    root->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    root->page = std::static_pointer_cast<MediaDetailVC>(vc.shared_from_this());

    auto scroll = std::make_shared<MediaDetailScrollView>();
    scroll->showsVerticalScrollIndicator = false;
    root->addSubview(scroll);
    auto top = UIView::make();
    scroll->addSubview(top);

    auto poster = DetailPageLayout::headerPicture(UIImage::named("ic_media_detail_default"));
    top->addSubview(poster);
    auto logo = DetailPageLayout::headerLogo();
    top->addSubview(logo);

    auto name = label(22, UIFont::Weight::bold, 0);
    top->addSubview(name);

    auto star = DetailPageLayout::ratingStar();
    auto rating = label(14, UIFont::Weight::semibold);
    auto ratingStack = UIStackView::make(std::vector<std::shared_ptr<UIView>>{star, rating});
    ratingStack->setAxis(UIStackView::Axis::horizontal);
    ratingStack->setSpacing(4);
    const auto second = UIColor::named("TextSecondTitleColor").value_or(UIColor::secondaryLabel());
    // Makes the quiet text in the secondary colour: the plain facts, the word beside the watched
    // mark and the genres.
    auto factLabel = [&] {
        auto l = label(13);
        l->textColor = second;
        return l;
    };
    auto releaseDate = factLabel();
    auto duration = factLabel();
    auto resolution = factLabel();
    auto certification = label(11, UIFont::Weight::medium);
    auto certificationView = DetailPageLayout::certificationBadge(certification);
    auto country = factLabel();
    // The watched mark is a fact of the item, not a control: beside the others, with its word,
    // so that it is not taken for a fourth button of the row below.
    auto watchedMark = UIImageView::make(UIImage::systemImage("checkmark.circle.fill"));
    auto watchedWord = factLabel();
    watchedWord->setText(localized("Home.Title.MediaType.Watched"));
    auto watched = UIStackView::make(std::vector<std::shared_ptr<UIView>>{watchedMark, watchedWord});
    watched->setAxis(UIStackView::Axis::horizontal);
    watched->setSpacing(4);
    // Starts hidden; the controller reaches it through watchedStackView.
    watched->setHidden(true);
    auto facts =
        DetailPageLayout::factsRow({watched, ratingStack, releaseDate, duration, resolution, certificationView, country});
    top->addSubview(facts);

    auto genres = factLabel();
    // Zero means no limit, so a long list of genres wraps instead of being cut.
    genres->setNumberOfLines(0);
    top->addSubview(genres);
    auto count = label(13, UIFont::Weight::medium);
    top->addSubview(count);
    auto progress = CXProgressBar::make({0, 0, 100, 4});
    // The bar's own white fill would vanish on the light page.
    progress->setProgressColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    progress->setHidden(true);
    top->addSubview(progress);

    auto buttons = UIView::make();
    auto play = DetailPageLayout::playButton(localized("MediaItemDetail.Btn.Play"));
    buttons->addSubview(play);
    auto sourceView = UIView::make();
    // While this container is hidden the layout counts three icons instead of four. Hiding it
    // hides the button inside as well, so the two cannot get out of step.
    sourceView->setHidden(true);
    auto sourceBtn = iconButton("chevron.down");
    sourceView->addSubview(sourceBtn);
    buttons->addSubview(sourceView);
    auto favorite = iconButton("star");
    auto playlist = iconButton("plus");
    auto flag = iconButton("checkmark.circle");
    // The three toggles show their state: filled or checked while selected.
    favorite->setImage(UIImage::systemImage("star.fill"), UIControlState::selected);
    playlist->setImage(UIImage::systemImage("checkmark"), UIControlState::selected);
    flag->setImage(UIImage::systemImage("checkmark.circle.fill"), UIControlState::selected);
    buttons->addSubview(favorite);
    buttons->addSubview(playlist);
    buttons->addSubview(flag);
    top->addSubview(buttons);

    auto spoiler = UIView::make();
    // The collapsed line limit. overviewExpandBtnAction switches the label between this and the
    // number of lines the text needs.
    auto overview = label(14, UIFont::Weight::regular, vc.kMaxOverviewLines);
    overview->textColor = second;
    spoiler->addSubview(overview);
    auto expand = UIButton::make(UIButton::ButtonType::system);
    expand->setHidden(true);
    spoiler->addSubview(expand);
    top->addSubview(spoiler);

    auto collection = std::make_shared<UICollectionView>(CGRect{}, std::make_shared<UICollectionViewFlowLayout>());
    collection->setBackgroundColor(UIColor::clear());
    // The page's scroll view does the scrolling. The collection therefore needs a frame as tall as
    // its content, and its height constraint is passed to the layout for that.
    collection->isScrollEnabled = false;
    scroll->addSubview(collection);

    auto notFound = UIView::make();
    notFound->setHidden(true);
    auto notFoundText = label(17, UIFont::Weight::semibold, 0);
    notFoundText->setText(localized("MediaItemDetail.NotFound"));
    notFoundText->textAlignment = NSTextAlignment::center;
    notFoundText->textColor = second;
    notFound->addSubview(notFoundText);
    // Added to the root and not to the scroll view, so it does not move with the content; being
    // added last, it lies in front.
    root->addSubview(notFound);

    root->factsRow = facts;
    root->buttonsRow = buttons;
    vc.posterImgView = poster;
    vc.contentScrollView = scroll;
    vc.mediaNameLabel = name;
    vc.watchedStackView = watched;
    vc.ratingStackView = ratingStack;
    vc.ratingLabel = rating;
    vc.durationLabel = duration;
    vc.resolutionLabel = resolution;
    vc.releaseDateLabel = releaseDate;
    vc.genresLabel = genres;
    vc.certificationView = certificationView;
    vc.certificationLabel = certification;
    vc.countryLabel = country;
    vc.overviewLabel = overview;
    vc.countLabel = count;
    vc.overviewExpandBtn = expand;
    vc.playBtn = play;
    vc.mediaSourceView = sourceView;
    vc.mediaSourceBtn = sourceBtn;
    vc.addFavoriteBtn = favorite;
    vc.addPlaylistBtn = playlist;
    vc.addFlagBtn = flag;
    vc.logoImgView = logo;
    vc.contentCollectionView = collection;
    vc.progressView = progress;
    vc.topView = top;
    vc.spoilerView = spoiler;
    vc.notFoundView = notFound;
    // These three carry numbers that the layout code reads by hand. For the play button, zero
    // selects the 45 percent share.
    vc.collectionHeightConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    vc.playButtonWidthConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    vc.topViewRatioConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());

    // Buttons reach the page's actions, which hold it weakly.
    std::weak_ptr<MediaDetailVC> weak = root->page;
    // Each handler passes the address of the control that was pressed, because the toggling
    // actions return at once on a null sender. If the page is gone, the press does nothing.
    play->addTarget([weak](UIControl& sender) {
        if (auto self = weak.lock()) self->playAction(&sender);
    }, UIControlEvents::touchUpInside);
    expand->addTarget([weak](UIControl& sender) {
        if (auto self = weak.lock()) self->overviewExpandBtnAction(&sender);
    }, UIControlEvents::touchUpInside);
    favorite->addTarget([weak](UIControl& sender) {
        if (auto self = weak.lock()) self->addFavoriteAction(&sender);
    }, UIControlEvents::touchUpInside);
    playlist->addTarget([weak](UIControl& sender) {
        if (auto self = weak.lock()) self->addPlaylistAction(&sender);
    }, UIControlEvents::touchUpInside);
    flag->addTarget([weak](UIControl& sender) {
        if (auto self = weak.lock()) self->addFlagAction(&sender);
    }, UIControlEvents::touchUpInside);
    // Done last, so the controller receives a complete tree with its outlets filled. From here on
    // it keeps the root alive, and the root keeps the subviews.
    vc.setView(root);
}

// May be called repeatedly and from several threads: the first call registers and the others wait
// for it to finish. The storyboard receives a factory, so each instantiation makes a new
// controller.
void registerMediaDetailInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("Home", MediaDetailVC::className,
                                             [] { return std::make_shared<MediaDetailVC>(); });
        registerHomeViewInterfaceFiles();
        registerLibraryViewInterfaceFiles();
        // Uses a once_flag of its own, so this nested call_once cannot deadlock on the one running
        // here.
        registerMediaDetailTileInterfaceFiles();
    });
}
