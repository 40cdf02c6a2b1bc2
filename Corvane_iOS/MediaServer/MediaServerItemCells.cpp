#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Corvane_iOS/SharedUI/SelectionFrame.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// The width limit is joined on with "&", so the address is expected to carry a query already: one
// ending in "?tag=1" ends in "?tag=1&maxWidth=400". Unset or empty text gives no URL, which lets
// callers fall through to their next choice.
std::optional<URL> artworkWithWidth(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return URL::string(*text + "&maxWidth=400");
}

// A tile's artwork load, or its absence. Any earlier load of the view is cancelled first: a
// reused tile must never receive the picture of the item it showed before.
void showArtwork(const std::shared_ptr<UIImageView>& view, const std::optional<URL>& url,
                 const char* placeholder = "ic_media_detail_default") {
    // Without a URL the view is left blank with no load running, so a caller may put its own
    // picture there afterwards. The placeholder name is used only when a load starts.
    if (!view) return;
    cancelImageLoad(*view);
    view->setImage(nullptr);
    if (!url) return;
    ImageViewLoadOptions options;
    options.placeholderName = placeholder;
    // The default loader checks server certificates as the clients' own requests do: these
    // addresses may carry the server's token.
    loadImage(view, ImageResource{url->absoluteString(), *url}, options);
}

// The bar is for items begun but not finished: 0.35 shows it, while 0, 1 and an unset value hide
// it. Hiding is done explicitly because a reused tile may still show the bar of its last item.
void showProgress(const std::weak_ptr<CXProgressBar>& bar, const std::optional<double>& progress) {
    auto view = bar.lock();
    if (!view) return;
    const bool shown = progress && *progress > 0 && *progress < 1;
    view->setHidden(!shown);
    if (shown) view->setProgress(static_cast<float>(*progress));
}

// A season or an episode goes under its series' name, with its own name beside its season's
// name or its numbers.
void showUnderItsSeries(const MediaServerItem& item, MediaServerItemTexts& texts) {
    // Without a series name the caller's texts stay as they were: the item's own name and an empty
    // second line.
    if (!item.seriesName) return;
    texts.name = *item.seriesName;
    // Season "Season 2" with the item name "Finale" gives "Season 2 - Finale". An episode with
    // parent number 1, number 3 and name "Pilot" gives "S1:E3 - Pilot", without zero padding. If
    // either number is missing, the name stands alone.
    if (item.type == MediaServerItemType::Season)
        texts.detail = item.seasonName ? *item.seasonName + " - " + item.name : item.name;
    else
        texts.detail = item.parentIndexNumber && item.indexNumber
                           ? "S" + std::to_string(*item.parentIndexNumber) + ":E" + std::to_string(*item.indexNumber) +
                                 " - " + item.name
                           : item.name;
}

} // namespace

// Texts for the wide tile. The name and an empty detail are the starting point, so an item of no
// type or of a type not handled below still shows its name.
MediaServerItemTexts backdropTexts(const MediaServerItem& item) {
    MediaServerItemTexts texts{item.name, ""};
    if (!item.type) return texts;
    switch (*item.type) {
    case MediaServerItemType::Movie:
        if (item.productionYear) texts.detail = std::to_string(*item.productionYear);
        break;
    case MediaServerItemType::Series:
        // Both ends are needed here: 2008 with an end in 2013 reads "2008 - 2013". With either one
        // missing the detail stays empty, whereas verticalTileTexts shows a start year by itself
        // or as still running.
        if (item.productionYear && item.endDate)
            texts.detail = std::to_string(*item.productionYear) + " - " + yearString(*item.endDate);
        break;
    case MediaServerItemType::Season:
    case MediaServerItemType::Episode: showUnderItsSeries(item, texts); break;
    default: break;
    }
    return texts;
}

// Widest picture first: the first backdrop, then the item's own primary image, then that of its
// series. A backdrop entry that yields no URL does not end the search, but later backdrops are not
// tried.
std::optional<URL> backdropArtworkURL(const MediaServerItem& item) {
    if (!item.backdropImages.empty())
        if (auto url = artworkWithWidth(item.backdropImages.front())) return url;
    if (auto url = artworkWithWidth(item.primaryImage)) return url;
    return artworkWithWidth(item.seriesPrimaryImage);
}

// The picture for the middle of a wide tile that has no artwork. An empty name means there is
// none, and configure then tries plexSectionPictureName. Videos are tested first, so the
// collection type matters only for containers.
std::string centerPlaceholderName(const MediaServerItem& item) {
    if (!item.type) return "";
    if (isVideo(*item.type)) return "ic_media_empty";
    if (isContainer(*item.type)) {
        if (item.collectionType == MediaServerItemCollectionType::BoxSets) return "ic_media_server_collection";
        if (item.collectionType == MediaServerItemCollectionType::Playlists) return "ic_media_server_playlist";
        return "ic_file_folder";
    }
    return "";
}

// Picture that fills the whole background of a Plex section or of the playlists entry. Comparing
// an unset type with a value is simply false, so an item without a type passes the first test and
// gets an empty name from the second.
std::string plexSectionPictureName(const MediaServerItem& item) {
    if (item.type == MediaServerItemType::PlexPlaylists) return "plex_section_playlist";
    if (item.type != MediaServerItemType::PlexSection || !item.collectionType) return "";
    switch (*item.collectionType) {
    case MediaServerItemCollectionType::TVShows: return "plex_section_tv";
    case MediaServerItemCollectionType::Movies: return "plex_section_movie";
    case MediaServerItemCollectionType::HomeVideos: return "plex_section_video";
    default: return "";
    }
}

void MediaServerItemHorizontalCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto v = centerImageView.lock()) v->setHidden(true);
    if (auto v = bgView.lock()) v->layer().cornerRadius = 6;
    if (auto v = backgroundImgView.lock()) v->layer().cornerRadius = 6;
    if (auto v = containerView.lock()) {
        // A layer that clips to its bounds would cut off its own shadow, which is drawn outside
        // them. The colour's alpha of 0.2 sets the strength, so the opacity below is left at 1.
        v->layer().masksToBounds = false;
        v->layer().shadowOffset = {0, 2};
        v->layer().shadowRadius = 4;
        v->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        v->layer().shadowOpacity = 1;
    }
}

// Works on mediaServerItem, which has to be set before the call. Texts and marks are cleared
// first, so that an empty tile shows nothing of the item it held earlier.
void MediaServerItemHorizontalCell::configure() {
    auto name = nameLabel.lock();
    auto detail = detailLabel.lock();
    if (name) name->setText("");
    if (detail) detail->setText("");
    if (auto v = progressBar.lock()) v->setHidden(true);
    if (auto v = watchView.lock()) v->setHidden(true);
    auto background = backgroundImgView.lock();
    auto center = centerImageView.lock();
    if (!mediaServerItem) {
        // An empty tile must not keep a load of its previous item either.
        if (background) showArtwork(background, std::nullopt);
        return;
    }
    const auto& item = *mediaServerItem;
    showProgress(progressBar, item.progress);
    // An unset played flag counts as not played, because an empty optional differs from true.
    if (auto v = watchView.lock()) v->setHidden(item.isPlayed != true);
    auto texts = backdropTexts(item);
    if (name) name->setText(texts.name);
    if (detail) detail->setText(texts.detail);
    if (center) center->setHidden(true);
    auto url = backdropArtworkURL(item);
    showArtwork(background, url);
    if (url || !item.type) return;
    if (auto placeholder = centerPlaceholderName(item); !placeholder.empty()) {
        if (center) {
            center->setImage(UIImage::named(placeholder));
            center->setHidden(false);
        }
        return;
    }
    if (auto picture = plexSectionPictureName(item); !picture.empty() && background)
        background->setImage(UIImage::named(picture));
}

void MediaServerItemHorizontalCell::playActionSent(UIControl*) {
    // Passes the item the tile holds at the moment of the press, not the one it had when the
    // button was wired. It may be empty, so the receiver has to check.
    if (playAction) playAction(mediaServerItem);
}

// Texts for the tall tile. They differ from backdropTexts only for a series.
MediaServerItemTexts verticalTileTexts(const MediaServerItem& item) {
    MediaServerItemTexts texts{item.name, ""};
    if (!item.type) return texts;
    switch (*item.type) {
    case MediaServerItemType::Movie:
        if (item.productionYear) texts.detail = std::to_string(*item.productionYear);
        break;
    case MediaServerItemType::Series:
        if (!item.productionYear) break;
        texts.detail = std::to_string(*item.productionYear);
        // For a series begun in 2019: no end date gives "2019 - " and the localized word for now,
        // an end in 2022 gives "2019 - 2022", and an end in 2019 leaves just "2019" instead of
        // repeating the year.
        if (!item.endDate) texts.detail += " - " + localized("MediaServer.Now.Title");
        else if (Calendar::current().component(CalendarComponent::year, *item.endDate) != *item.productionYear)
            texts.detail += " - " + yearString(*item.endDate);
        break;
    case MediaServerItemType::Season:
    case MediaServerItemType::Episode: showUnderItsSeries(item, texts); break;
    default: break;
    }
    return texts;
}

// The series' picture comes first here, the reverse of the wide tile, so an episode appears under
// its series' poster. Backdrops are not considered.
std::optional<URL> verticalTileArtworkURL(const MediaServerItem& item) {
    if (auto url = artworkWithWidth(item.seriesPrimaryImage)) return url;
    return artworkWithWidth(item.primaryImage);
}

// Coarser than centerPlaceholderName: all containers get the folder picture, whatever their
// collection type.
std::string verticalTilePlaceholderName(const MediaServerItem& item) {
    if (!item.type) return "";
    if (isVideo(*item.type)) return "ic_media_empty";
    if (isContainer(*item.type)) return "ic_file_folder";
    return "";
}

void MediaServerItemVerticalCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto v = centerImageView.lock()) v->setHidden(true);
    if (auto v = bgView.lock()) v->layer().cornerRadius = 6;
    if (auto v = containerView.lock()) {
        v->layer().masksToBounds = false;
        v->layer().shadowOffset = {0, 2};
        v->layer().shadowRadius = 4;
        v->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        v->layer().shadowOpacity = 1;
    }
    auto frame = selectedView.lock();
    if (!frame) return;
    // The frame sits inside this cell, so a strong reference in its closure would keep the cell
    // alive for good. Calling shared() also requires that the cell is already owned by a
    // shared_ptr, as it is when verticalCellNib makes it.
    std::weak_ptr<MediaServerItemVerticalCell> weak = std::static_pointer_cast<MediaServerItemVerticalCell>(shared());
    doubleTap_ = setUpSelectionFrame(*frame, [weak] {
        if (auto self = weak.lock()) self->doubleClickAction();
    });
}

// Keeps the flag, the frame's visibility and the name's look in step; changing one of them
// elsewhere would let them drift apart. configure does not touch the selection, so whoever reuses
// a tile has to set it again.
void MediaServerItemVerticalCell::setCellSelected(bool selected) {
    cellSelected_ = selected;
    if (auto frame = selectedView.lock()) frame->setHidden(!selected);
    if (auto name = nameLabel.lock()) showNameSelected(*name, selected);
}

void MediaServerItemVerticalCell::doubleClickAction() {
    if (doubleClick) doubleClick();
}

// Unlike the wide cell, this one receives the item as an argument and stores it itself. The second
// line, the bar and the watched mark are reset before the test for an empty item, so they are
// cleared in either case.
void MediaServerItemVerticalCell::configure(const std::optional<MediaServerItem>& item) {
    mediaServerItem = item;
    auto background = backgroundImgView.lock();
    auto center = centerImageView.lock();
    if (auto v = detailLabel.lock()) v->setText("");
    if (auto v = progressBar.lock()) v->setHidden(true);
    if (auto v = watchedView.lock()) v->setHidden(true);
    if (!item) {
        // What the tile shows stays, but a load still on its way for its last item must not land.
        if (background) cancelImageLoad(*background);
        return;
    }
    showProgress(progressBar, item->progress);
    if (auto v = watchedView.lock()) v->setHidden(item->isPlayed != true);
    auto texts = verticalTileTexts(*item);
    if (auto v = nameLabel.lock()) v->setText(texts.name);
    if (auto v = detailLabel.lock()) v->setText(texts.detail);

    // The centre picture and the folder mark are both hidden before the choice below, since the
    // last test reads the centre's visibility and must not see what a previous item left.
    if (center) center->setHidden(true);
    if (auto v = folderImageView.lock()) v->setHidden(true);
    auto url = verticalTileArtworkURL(*item);
    showArtwork(background, url, "ic_media_default");
    if (!url && item->type) {
        if (auto placeholder = verticalTilePlaceholderName(*item); !placeholder.empty() && center) {
            center->setImage(UIImage::named(placeholder));
            center->setHidden(false);
        }
    }
    // The small folder mark tells a folder with artwork apart from other tiles. When the centre
    // already shows a placeholder, the mark stays away.
    if (item->type == MediaServerItemType::Folder && (!center || center->isHidden()))
        if (auto v = folderImageView.lock()) v->setHidden(false);
}

namespace {

// One-line label whose colour is looked up by name among the app's colours; the fallback applies
// when that name is not found.
std::shared_ptr<UILabel> label(double size, double weight, const char* colour, UIColor fallback) {
    auto text = UILabel::make();
    text->setFont(UIFont::systemFont(size, weight));
    text->textColor = UIColor::named(colour).value_or(fallback);
    text->setNumberOfLines(1);
    return text;
}

// Filling the frame while keeping the proportions makes the picture overflow on one axis, hence
// the clipping.
std::shared_ptr<UIImageView> picture() {
    auto view = UIImageView::make();
    view->setContentMode(UIViewContentMode::scaleAspectFill);
    view->setClipsToBounds(true);
    return view;
}

// Heights of the two text lines and the gap above each. Together they take 18 + 16 + 2 * 4 = 42
// points, so a tile 228 high leaves 186 for the artwork.
constexpr double nameHeight = 18, detailHeight = 16, textGap = 4;

// Artwork over two lines of text; the artwork takes what the texts leave. The marks sit on
// the artwork's corners, the play button in its middle, the progress along its foot.
class ItemTileContent : public UIView {
public:
    using UIView::UIView;
    // Weak, because the subviews are owned by the view tree. Each tile sets only the references it
    // has, and layoutSubviews skips the rest, so one layout serves both tiles.
    std::weak_ptr<UIView> container, body, selected;
    std::weak_ptr<UIImageView> art, center, fav, folder;
    std::weak_ptr<UIView> watched;
    std::weak_ptr<UIButton> play, favButton;
    std::weak_ptr<CXProgressBar> bar;
    std::weak_ptr<UILabel> name, detail;
    void layoutSubviews() override {
        const CGRect b = bounds();
        // Never negative, even while the bounds are still smaller than the texts. The clamps
        // further down likewise keep marks from moving off the left or upper edge.
        const double h = std::max(0.0, b.height() - textGap * 2 - nameHeight - detailHeight);
        const CGRect artRect{0, 0, b.width(), h};
        // The container carries the shadow and the body the clipped background, so they must share
        // the artwork's rectangle for the shadow to follow its outline.
        for (auto* v : {&container, &body})
            if (auto view = v->lock()) view->setFrame(artRect);
        if (auto v = art.lock()) v->setFrame(artRect);
        if (auto v = center.lock()) v->setFrame({artRect.midX() - 20, artRect.midY() - 20, 40, 40});
        if (auto v = play.lock()) v->setFrame({artRect.midX() - 22, artRect.midY() - 22, 44, 44});
        // 26 is the mark's 20 plus a margin of 6: in a tile 120 wide it starts at 94 and ends at
        // 114.
        if (auto v = watched.lock()) v->setFrame({std::max(0.0, b.width() - 26), 6, 20, 20});
        if (auto v = fav.lock()) v->setFrame({6, 6, 20, 20});
        if (auto v = folder.lock()) v->setFrame({6, std::max(0.0, h - 26), 20, 20});
        // The selection frame covers the whole tile, texts included, not just the artwork.
        if (auto v = selected.lock()) v->setFrame(b);
        if (auto v = favButton.lock()) v->setFrame({6, 6, 20, 20});
        // Inset by 10 on both sides. For a tile of 120 by 228 the bar is 100 wide and starts at
        // 174, within an artwork that ends at 186. The width is kept at 1 or more for very narrow
        // bounds.
        if (auto v = bar.lock()) v->setFrame({10, std::max(0.0, h - 12), std::max(1.0, b.width() - 20), 4});
        if (auto v = name.lock()) v->setFrame({0, h + textGap, b.width(), nameHeight});
        // With an artwork height of 186 the name starts at 190 and the detail at 212, which ends
        // exactly at 228.
        if (auto v = detail.lock()) v->setFrame({0, h + textGap * 2 + nameHeight, b.width(), detailHeight});
    }
};

std::shared_ptr<UIView> watchedMark() {
    auto mark = UIImageView::make();
    mark->setImage(UIImage::named("ic_media_watched"));
    return mark;
}

// Stands in for a nib file: makes the wide cell with its views and connects its outlets. The size
// given here is only a starting one, as the content resizes with the cell.
std::vector<std::shared_ptr<UIView>> horizontalCellNib() {
    auto cell = std::make_shared<MediaServerItemHorizontalCell>(CGRect{0, 0, 280, 228});
    auto content = std::make_shared<ItemTileContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto container = UIView::make();
    auto body = UIView::make();
    body->setBackgroundColor(UIColor(0.17, 0.17, 0.18, 1));
    body->setClipsToBounds(true);
    auto art = picture();
    art->accessibilityIdentifier = "mediaserver.tile.artwork";
    auto center = UIImageView::make();
    center->setContentMode(UIViewContentMode::scaleAspectFit);
    auto play = UIButton::make(UIButton::ButtonType::custom);
    play->accessibilityIdentifier = "mediaserver.tile.play";
    play->setImage(UIImage::systemImage("play.fill", 18));
    play->setTintColor(UIColor::white());
    play->setBackgroundColor(UIColor(0, 0, 0, 0.45));
    // Half of the 44 points that layoutSubviews gives the button, which makes it a circle.
    play->layer().cornerRadius = 22;
    // The button belongs to the cell's own view tree, so a shared_ptr captured in its handler
    // would form a cycle and the cell would never be freed.
    MediaServerItemHorizontalCell* raw = cell.get();
    play->addTarget([raw](UIControl& sender) { raw->playActionSent(&sender); }, UIControlEvents::touchUpInside);
    auto fav = UIButton::make(UIButton::ButtonType::custom);
    fav->setImage(UIImage::systemImage("heart.fill", 14));
    fav->setTintColor(UIColor::systemRed());
    // The heart is a button by type but serves as a mark only; it takes no touches.
    fav->setUserInteractionEnabled(false);
    auto watched = watchedMark();
    auto bar = CXProgressBar::make({0, 0, 100, 4});
    auto name = label(14, UIFont::Weight::semibold, "MainTextColor", UIColor::label());
    auto detail = label(12, UIFont::Weight::regular, "SecondaryTextColor", UIColor::secondaryLabel());
    // The order of adding is the stacking order: shadow and background at the bottom, then the
    // artwork, then the marks and the play button above it. Moving the artwork later would cover
    // them.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{container, body, art, center, play, fav, watched, bar, name, detail})
        content->addSubview(v);
    // The same views are recorded twice: in the content for placing them and in the cell for
    // filling them. A new view needs an entry in the content, or it never gets a frame.
    content->container = container;
    content->body = body;
    content->art = art;
    content->center = center;
    content->play = play;
    content->favButton = fav;
    content->watched = watched;
    content->bar = bar;
    content->name = name;
    content->detail = detail;
    cell->contentView()->addSubview(content);
    cell->containerView = container;
    cell->bgView = body;
    cell->backgroundImgView = art;
    cell->centerImageView = center;
    cell->nameLabel = name;
    cell->detailLabel = detail;
    cell->progressBar = bar;
    cell->watchView = watched;
    cell->playBtn = play;
    cell->favBtn = fav;
    return {cell};
}

// The tall counterpart of horizontalCellNib. It has a folder mark and a selection frame, and no
// play button.
std::vector<std::shared_ptr<UIView>> verticalCellNib() {
    auto cell = std::make_shared<MediaServerItemVerticalCell>(CGRect{0, 0, 120, 228});
    auto content = std::make_shared<ItemTileContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    const UIColor tileColour(0.17, 0.17, 0.18, 1);
    // The shadow needs a filled shape under the clipped background.
    auto container = UIView::make();
    container->setBackgroundColor(tileColour);
    container->layer().cornerRadius = 6;
    auto body = UIView::make();
    body->setBackgroundColor(tileColour);
    body->setClipsToBounds(true);
    auto art = picture();
    art->accessibilityIdentifier = "mediaserver.tile.artwork";
    art->layer().cornerRadius = 6;
    art->setUserInteractionEnabled(true);
    auto center = UIImageView::make();
    center->setContentMode(UIViewContentMode::scaleAspectFit);
    auto folder = UIImageView::make();
    folder->accessibilityIdentifier = "mediaserver.tile.folder";
    folder->setImage(UIImage::named("ic_file_folder"));
    folder->setContentMode(UIViewContentMode::scaleAspectFit);
    // Starts hidden; configure reveals it for items of the folder type.
    folder->setHidden(true);
    auto fav = UIImageView::make();
    fav->setImage(UIImage::systemImage("heart.fill", 14));
    fav->setTintColor(UIColor::systemRed());
    auto watched = watchedMark();
    auto bar = CXProgressBar::make({0, 0, 100, 4});
    auto name = label(14, UIFont::Weight::semibold, "MainTextColor", UIColor::label());
    auto detail = label(12, UIFont::Weight::regular, "SecondaryTextColor", UIColor::secondaryLabel());
    auto selected = UIView::make();
    selected->accessibilityIdentifier = "mediaserver.tile.selected";
    // The selection frame is added last, so it lies above the artwork and the texts.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{container, body, art, center, folder, fav, watched, bar,
                                                              name, detail, selected})
        content->addSubview(v);
    content->container = container;
    content->body = body;
    content->art = art;
    content->center = center;
    content->folder = folder;
    content->fav = fav;
    content->watched = watched;
    content->bar = bar;
    content->name = name;
    content->detail = detail;
    content->selected = selected;
    cell->contentView()->addSubview(content);
    // These outlets are weak as well. awakeFromNib and configure lock each one before use and skip
    // any that is unset, so an outlet forgotten here shows up as a missing feature and not as a
    // crash.
    cell->containerView = container;
    cell->bgView = body;
    cell->selectedView = selected;
    cell->backgroundImgView = art;
    cell->centerImageView = center;
    cell->folderImageView = folder;
    cell->nameLabel = name;
    cell->detailLabel = detail;
    cell->progressBar = bar;
    cell->watchedView = watched;
    cell->favImgView = fav;
    return {cell};
}

} // namespace

// May be called from several places: call_once lets the first call register and makes the rest do
// nothing. The builders are filed under the cells' class names, so a lookup has to use those same
// names.
void registerMediaServerItemCellNibs() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaServerItemHorizontalCell::className, horizontalCellNib);
        UINib::registerNib(MediaServerItemVerticalCell::className, verticalCellNib);
    });
}
