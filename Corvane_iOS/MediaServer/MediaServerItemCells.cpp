#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

std::optional<URL> artworkWithWidth(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return URL::string(*text + "&maxWidth=400");
}

// A tile's artwork load, or its absence. Any earlier load of the view is cancelled first: a
// reused tile must never receive the picture of the item it showed before.
void showArtwork(const std::shared_ptr<UIImageView>& view, const std::optional<URL>& url) {
    if (!view) return;
    cancelImageLoad(*view);
    view->setImage(nullptr);
    if (!url) return;
    ImageViewLoadOptions options;
    options.placeholderName = "ic_media_detail_default";
    // The default loader checks server certificates as the clients' own requests do: these
    // addresses may carry the server's token.
    loadImage(view, ImageResource{url->absoluteString(), *url}, options);
}

void showProgress(const std::weak_ptr<CXProgressBar>& bar, const std::optional<double>& progress) {
    auto view = bar.lock();
    if (!view) return;
    const bool shown = progress && *progress > 0 && *progress < 1;
    view->setHidden(!shown);
    if (shown) view->setProgress(static_cast<float>(*progress));
}

} // namespace

MediaServerItemTexts backdropTexts(const MediaServerItem& item) {
    MediaServerItemTexts texts{item.name, ""};
    if (!item.type) return texts;
    switch (*item.type) {
    case MediaServerItemType::Movie:
        if (item.productionYear) texts.detail = std::to_string(*item.productionYear);
        break;
    case MediaServerItemType::Series:
        if (item.productionYear && item.endDate)
            texts.detail = std::to_string(*item.productionYear) + " - " + yearString(*item.endDate);
        break;
    case MediaServerItemType::Season:
        if (item.seriesName) {
            texts.name = *item.seriesName;
            texts.detail = item.seasonName ? *item.seasonName + " - " + item.name : item.name;
        }
        break;
    case MediaServerItemType::Episode:
        if (item.seriesName) {
            texts.name = *item.seriesName;
            texts.detail = item.parentIndexNumber && item.indexNumber
                               ? "S" + std::to_string(*item.parentIndexNumber) + ":E" +
                                     std::to_string(*item.indexNumber) + " - " + item.name
                               : item.name;
        }
        break;
    default: break;
    }
    return texts;
}

MediaServerItemTexts posterTexts(const MediaServerItem& item) {
    MediaServerItemTexts texts{item.name, ""};
    if (!item.productionYear) return texts;
    texts.detail = std::to_string(*item.productionYear);
    if (item.type == MediaServerItemType::Series) {
        if (item.endDate) texts.detail += " - " + yearString(*item.endDate);
        else texts.detail += " - " + localized("MediaServer.Now.Title");
    }
    return texts;
}

std::optional<URL> backdropArtworkURL(const MediaServerItem& item) {
    if (!item.backdropImages.empty())
        if (auto url = artworkWithWidth(item.backdropImages.front())) return url;
    if (auto url = artworkWithWidth(item.primaryImage)) return url;
    return artworkWithWidth(item.seriesPrimaryImage);
}

std::optional<URL> posterArtworkURL(const MediaServerItem& item) {
    if (auto url = artworkWithWidth(item.primaryImage)) return url;
    if (auto url = artworkWithWidth(item.seriesPrimaryImage)) return url;
    if (!item.backdropImages.empty()) return artworkWithWidth(item.backdropImages.front());
    return std::nullopt;
}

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
        v->layer().masksToBounds = false;
        v->layer().shadowOffset = {0, 2};
        v->layer().shadowRadius = 4;
        v->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        v->layer().shadowOpacity = 1;
    }
}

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
    if (playAction) playAction(mediaServerItem);
}

void MediaServerItemVerticalCell::configure() {
    auto name = nameLabel.lock();
    auto year = yearLabel.lock();
    if (name) name->setText("");
    if (year) year->setText("");
    if (auto v = progressBar.lock()) v->setHidden(true);
    if (auto v = watchView.lock()) v->setHidden(true);
    auto background = backgroundImgView.lock();
    auto center = centerImageView.lock();
    if (center) center->setHidden(true);
    if (!mediaServerItem) {
        if (background) showArtwork(background, std::nullopt);
        return;
    }
    const auto& item = *mediaServerItem;
    showProgress(progressBar, item.progress);
    if (auto v = watchView.lock()) v->setHidden(item.isPlayed != true);
    auto texts = posterTexts(item);
    if (name) name->setText(texts.name);
    if (year) year->setText(texts.detail);
    auto url = posterArtworkURL(item);
    showArtwork(background, url);
    if (url) return;
    if (auto picture = plexSectionPictureName(item); !picture.empty()) {
        if (background) background->setImage(UIImage::named(picture));
        return;
    }
    auto placeholder = centerPlaceholderName(item);
    if (center) {
        center->setImage(UIImage::named(placeholder.empty() ? "ic_media_default" : placeholder));
        center->setHidden(false);
    }
}

void MediaServerItemVerticalCell::updateSelection() {
    if (auto name = nameLabel.lock())
        name->textColor = UIColor::named(cellSelected ? "MainTintColor" : "TextColor")
                              .value_or(cellSelected ? UIColor::systemBlue() : UIColor::label());
}

namespace {

std::shared_ptr<UILabel> label(double size, double weight, const char* colour, UIColor fallback) {
    auto text = UILabel::make();
    text->setFont(UIFont::systemFont(size, weight));
    text->textColor = UIColor::named(colour).value_or(fallback);
    text->setNumberOfLines(1);
    return text;
}

std::shared_ptr<UIImageView> picture() {
    auto view = UIImageView::make();
    view->setContentMode(UIViewContentMode::scaleAspectFill);
    view->setClipsToBounds(true);
    return view;
}

constexpr double nameHeight = 18, detailHeight = 16, textGap = 4;

// Artwork over two lines of text; the artwork takes what the texts leave. The marks sit on
// the artwork's corners, the play button in its middle, the progress along its foot.
class ItemTileContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> container, body;
    std::weak_ptr<UIImageView> art, center, fav;
    std::weak_ptr<UIView> watched;
    std::weak_ptr<UIButton> play, favButton;
    std::weak_ptr<CXProgressBar> bar;
    std::weak_ptr<UILabel> name, detail;
    void layoutSubviews() override {
        const CGRect b = bounds();
        const double h = std::max(0.0, b.height() - textGap * 2 - nameHeight - detailHeight);
        const CGRect artRect{0, 0, b.width(), h};
        for (auto* v : {&container, &body})
            if (auto view = v->lock()) view->setFrame(artRect);
        if (auto v = art.lock()) v->setFrame(artRect);
        if (auto v = center.lock()) v->setFrame({artRect.midX() - 20, artRect.midY() - 20, 40, 40});
        if (auto v = play.lock()) v->setFrame({artRect.midX() - 22, artRect.midY() - 22, 44, 44});
        if (auto v = watched.lock()) v->setFrame({std::max(0.0, b.width() - 26), 6, 20, 20});
        if (auto v = fav.lock()) v->setFrame({6, 6, 20, 20});
        if (auto v = favButton.lock()) v->setFrame({6, 6, 20, 20});
        if (auto v = bar.lock()) v->setFrame({10, std::max(0.0, h - 12), std::max(1.0, b.width() - 20), 4});
        if (auto v = name.lock()) v->setFrame({0, h + textGap, b.width(), nameHeight});
        if (auto v = detail.lock()) v->setFrame({0, h + textGap * 2 + nameHeight, b.width(), detailHeight});
    }
};

std::shared_ptr<UIView> watchedMark() {
    auto mark = UIImageView::make();
    mark->setImage(UIImage::named("ic_media_watched"));
    return mark;
}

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
    play->layer().cornerRadius = 22;
    MediaServerItemHorizontalCell* raw = cell.get();
    play->addTarget([raw](UIControl& sender) { raw->playActionSent(&sender); }, UIControlEvents::touchUpInside);
    auto fav = UIButton::make(UIButton::ButtonType::custom);
    fav->setImage(UIImage::systemImage("heart.fill", 14));
    fav->setTintColor(UIColor::systemRed());
    fav->setUserInteractionEnabled(false);
    auto watched = watchedMark();
    auto bar = CXProgressBar::make({0, 0, 100, 4});
    auto name = label(14, UIFont::Weight::semibold, "MainTextColor", UIColor::label());
    auto detail = label(12, UIFont::Weight::regular, "SecondaryTextColor", UIColor::secondaryLabel());
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{container, body, art, center, play, fav, watched, bar, name, detail})
        content->addSubview(v);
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

std::vector<std::shared_ptr<UIView>> verticalCellNib() {
    auto cell = std::make_shared<MediaServerItemVerticalCell>(CGRect{0, 0, 120, 228});
    auto content = std::make_shared<ItemTileContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto body = UIView::make();
    body->setBackgroundColor(UIColor(0.17, 0.17, 0.18, 1));
    body->layer().cornerRadius = 6;
    body->setClipsToBounds(true);
    auto art = picture();
    art->accessibilityIdentifier = "mediaserver.tile.artwork";
    art->layer().cornerRadius = 6;
    art->setUserInteractionEnabled(true);
    auto center = UIImageView::make();
    center->setContentMode(UIViewContentMode::scaleAspectFit);
    auto fav = UIImageView::make();
    fav->setImage(UIImage::systemImage("heart.fill", 14));
    fav->setTintColor(UIColor::systemRed());
    auto watched = watchedMark();
    auto bar = CXProgressBar::make({0, 0, 100, 4});
    auto name = label(14, UIFont::Weight::semibold, "MainTextColor", UIColor::label());
    auto year = label(12, UIFont::Weight::regular, "SecondaryTextColor", UIColor::secondaryLabel());
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{body, art, center, fav, watched, bar, name, year})
        content->addSubview(v);
    content->body = body;
    content->art = art;
    content->center = center;
    content->fav = fav;
    content->watched = watched;
    content->bar = bar;
    content->name = name;
    content->detail = year;
    cell->contentView()->addSubview(content);
    cell->backgroundImgView = art;
    cell->centerImageView = center;
    cell->nameLabel = name;
    cell->yearLabel = year;
    cell->progressBar = bar;
    cell->watchView = watched;
    cell->favImgView = fav;
    return {cell};
}

} // namespace

void registerMediaServerItemCellNibs() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaServerItemHorizontalCell::className, horizontalCellNib);
        UINib::registerNib(MediaServerItemVerticalCell::className, verticalCellNib);
    });
}
