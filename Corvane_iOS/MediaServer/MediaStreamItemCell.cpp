/*
 * Turns a media stream into the texts of its card and shows them. mediaStreamRows picks the
 * properties worth showing, and the cell first hides all rows, then fills and reveals those
 * picked. The row list macro generates the enum, the outlets, the lookup, the hiding and the
 * building, so one entry there keeps them in step. The views are built once per cell and only
 * change text and visibility afterwards.
 */
#include "Corvane_iOS/MediaServer/MediaStreamItemCell.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

using R = MediaStreamRow;
using S = MediaServerStreamType;

// Rounds to thousandths, prints three decimals, then strips zeros: 29.97 prints as "29.970" and
// becomes "29.97". For 25 the text "25.000" stops at "25.0", because the last zero follows the
// point.
std::string frameRateText(double rate) {
    const double rounded = std::round(rate * 1000) / 1000; // half away from zero
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", rounded);
    std::string out = text;
    while (out.size() > 1 && out.back() == '0' && out[out.size() - 2] != '.') out.pop_back();
    return out;
}

// Leaves out what says nothing: missing or empty texts and numbers that are missing, zero or
// negative. Flags differ, as a known false is still shown as the localized "no". The order here
// does not set the order on screen, which comes from the row list.
std::vector<std::pair<MediaStreamRow, std::string>> mediaStreamRows(const MediaServerMediaStream& s) {
    std::vector<std::pair<R, std::string>> out;
    auto text = [&](R row, const std::optional<std::string>& value) {
        if (value && !value->empty()) out.emplace_back(row, *value);
    };
    auto number = [&](R row, const std::optional<int64_t>& value, const char* unit) {
        if (value && *value > 0) out.emplace_back(row, std::to_string(*value) + unit);
    };
    auto yesNo = [](bool on) { return localized(on ? "MediaServer.Stream.Yes" : "MediaServer.Stream.No"); };
    text(R::titleRow, s.displayTitle);
    text(R::embeddedTitleRow, s.title);
    text(R::languageRow, s.displayLanguage);
    if (s.codec && !s.codec->empty()) {
        std::string upper = *s.codec;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a non-ASCII char can be.
        for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        out.emplace_back(R::codecRow, upper);
    }
    text(R::channelLayoutRow, s.channelLayout);
    number(R::channelsRow, s.channels, " ch");
    number(R::sampleRateRow, s.sampleRate, " Hz");
    text(R::profileRow, s.profile);
    number(R::levelRow, s.level, "");
    // A zero on either side makes the product zero, so a size such as 0x1080 gives no row.
    if (s.width && s.height && *s.width * *s.height > 0)
        out.emplace_back(R::resolutionRow, std::to_string(*s.width) + "x" + std::to_string(*s.height));
    text(R::aspectRatioRow, s.aspectRatio);
    if (s.isInterlaced) out.emplace_back(R::interlacedRow, yesNo(*s.isInterlaced));
    if (s.averageFrameRate && *s.averageFrameRate > 0) out.emplace_back(R::frameRateRow, frameRateText(*s.averageFrameRate));
    if (s.bitRate && *s.bitRate > 0) out.emplace_back(R::bitRateRow, std::to_string(*s.bitRate / 1000) + " kbps");
    text(R::videoRangeRow, s.videoRange);
    text(R::colorPrimariesRow, s.colorPrimaries);
    text(R::colorSpaceRow, s.colorSpace);
    text(R::colorTransferRow, s.colorTransfer);
    number(R::bitDepthRow, s.bitDepth, " bit");
    text(R::pixelFormatRow, s.pixelFormat);
    number(R::refFramesRow, s.refFrames, "");
    text(R::colorRangeRow, s.colorRange);
    text(R::colorTrcRow, s.colorTrc);
    text(R::chromaSubsamplingRow, s.chromaSubsampling);
    text(R::chromaLocationRow, s.chromaLocation);
    text(R::scanTypeRow, s.scanType);
    // The type is optional, and an empty one differs from Video: a stream of unknown type still
    // gets the default row, but not the forced row below, which needs Subtitle.
    if (s.isDefault && s.type != S::Video) out.emplace_back(R::defaultRow, yesNo(*s.isDefault));
    if (s.isForced && s.type == S::Subtitle) out.emplace_back(R::forcedRow, yesNo(*s.isForced));
    return out;
}

// Either pointer is null once its view is gone, and callers check each one. The names are only
// used pasted to a suffix, which is what lets the list contain the keyword "default".
std::pair<std::shared_ptr<UIStackView>, std::shared_ptr<UILabel>> MediaStreamItemCell::row(MediaStreamRow which) const {
    switch (which) {
#define MEDIA_STREAM_ROW_LOOKUP(name, key) \
    case R::name##Row: return {name##StackView.lock(), name##ValueLabel.lock()};
        MEDIA_STREAM_ROWS(MEDIA_STREAM_ROW_LOOKUP)
#undef MEDIA_STREAM_ROW_LOOKUP
    }
    return {};
}

void MediaStreamItemCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto bg = bgView.lock()) bg->layer().cornerRadius = 6;
}

// Every row is hidden before any is filled, so a reused card keeps no row from its previous
// stream; the old texts remain in the hidden labels. Passing no stream leaves just the empty card.
void MediaStreamItemCell::setMediaServerMediaStream(std::optional<MediaServerMediaStream> stream) {
    stream_ = std::move(stream);
#define MEDIA_STREAM_ROW_HIDE(name, key) \
    if (auto v = name##StackView.lock()) v->setHidden(true);
    MEDIA_STREAM_ROWS(MEDIA_STREAM_ROW_HIDE)
#undef MEDIA_STREAM_ROW_HIDE
    auto icon = iconImage.lock();
    auto type = typeLabel.lock();
    // A kind without its own look (attachment, none, no stream) clears both, so a reused card
    // never shows the kind of the stream it showed before.
    const char* iconName = nullptr;
    const char* titleKey = nullptr;
    if (stream_ && stream_->type) switch (*stream_->type) {
        case S::Video: iconName = "ic_stream_video", titleKey = "MediaServer.Stream.Video"; break;
        case S::Audio: iconName = "ic_stream_audio", titleKey = "MediaServer.Stream.Audio"; break;
        case S::Subtitle: iconName = "ic_stream_subtitle", titleKey = "MediaServer.Stream.Subtitle"; break;
        case S::Attachment: break;
        }
    if (icon) icon->setImage(iconName ? UIImage::named(iconName) : nullptr);
    if (type) type->setText(titleKey ? localized(titleKey) : std::string());
    if (!stream_) return;
    for (const auto& [which, value] : mediaStreamRows(*stream_)) {
        auto [stack, label] = row(which);
        if (label) label->setText(value);
        if (stack) stack->setHidden(false);
    }
    setNeedsLayout();
}

namespace {

// Lays the card out at 240 by 360 points with margins of 12: the rows are 240 - 24 = 216 wide and
// end at 44 + 304 = 348. The background and the rows stretch with the card.
std::vector<std::shared_ptr<UIView>> buildMediaStreamItemCell() {
    auto cell = std::make_shared<MediaStreamItemCell>(CGRect{0, 0, 240, 360});
    auto bg = UIView::make({0, 0, 240, 360});
    bg->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    bg->setBackgroundColor(UIColor::named("SecondaryBackgroundColor").value_or(UIColor::secondarySystemBackground()));
    auto icon = std::make_shared<UIImageView>(CGRect{12, 12, 22, 22});
    icon->accessibilityIdentifier = "stream.icon";
    auto type = UILabel::make();
    type->setFrame({42, 12, 186, 22});
    type->setFont(UIFont::boldSystemFont(15));
    type->accessibilityIdentifier = "stream.type";
    auto rows = UIStackView::make();
    rows->setAxis(UIStackView::Axis::vertical);
    rows->setSpacing(4);
    rows->setFrame({12, 44, 216, 304});
    rows->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    // Adds one caption and value pair, hidden until a stream fills it. The outlets are weak, so it
    // is the stack inside the rows view that keeps both alive.
    auto add = [&](const char* captionKey, std::weak_ptr<UIStackView>& stackOutlet, std::weak_ptr<UILabel>& valueOutlet) {
        auto caption = UILabel::make();
        caption->setText(localized(captionKey));
        caption->setFont(UIFont::systemFont(12));
        caption->textColor = UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel());
        auto value = UILabel::make();
        value->setFont(UIFont::systemFont(12));
        value->textAlignment = NSTextAlignment::right;
        auto stack = UIStackView::make({caption, value});
        // Caption and value each take half of the row's width.
        stack->setDistribution(UIStackView::Distribution::fillEqually);
        stack->setHidden(true);
        rows->addArrangedSubview(stack);
        stackOutlet = stack;
        valueOutlet = value;
    };
// Expands in list order, which fixes the order of the rows from top to bottom.
#define MEDIA_STREAM_ROW_BUILD(name, key) add(key, cell->name##StackView, cell->name##ValueLabel);
    MEDIA_STREAM_ROWS(MEDIA_STREAM_ROW_BUILD)
#undef MEDIA_STREAM_ROW_BUILD
    cell->contentView()->addSubview(bg);
    cell->contentView()->addSubview(icon);
    cell->contentView()->addSubview(type);
    // From here the cell's view tree owns the rows; without it they would vanish when this
    // function returns and the outlets would be empty.
    cell->contentView()->addSubview(rows);
    cell->bgView = bg;
    cell->iconImage = icon;
    cell->typeLabel = type;
    return {cell};
}

} // namespace

void registerMediaStreamItemCellNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(MediaStreamItemCell::className, buildMediaStreamItemCell); });
}
