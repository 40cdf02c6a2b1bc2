/*
 * Views for the resource settings table: a statistics row, a folder row with a check button, and
 * an account header. The statistics row pulls its numbers from the database and the shared
 * settings whenever it is asked to update. The folder row knows nothing of the store: it flips its
 * button and passes the new state to a callback that the table's owner sets for the folder shown.
 * The views own their subviews strongly and hand out weak outlets to them. The registration
 * function ties the folder row and the header to the names they are later dequeued by.
 */
#include "Corvane_iOS/Settings/ResourceSettingsCells.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

namespace {
std::shared_ptr<UILabel> label(double size, bool bold = false) {
    auto l = UILabel::make();
    l->setFont(bold ? UIFont::boldSystemFont(size) : UIFont::systemFont(size));
    return l;
}
} // namespace

// ---- Statistics ---------------------------------------------------------------------------

MediaInfoSettingsCell::MediaInfoSettingsCell() {
    selectionStyle = SelectionStyle::none;
    for (int i = 0; i < 5; ++i) {
        // Indexes 0 to 2 are the counts in bold 16 point, 3 is the update date in regular 16, and
        // 4 is the total in regular 14. Layout and the outlets below rely on this order.
        labels_.push_back(label(i == 4 ? 14 : 16, i < 3));
        contentView()->addSubview(labels_.back());
    }
    labels_[3]->textColor = UIColor::secondaryLabel();
    labels_[4]->textColor = UIColor::secondaryLabel();
    movieCountLabel = labels_[0];
    tvCountlabel = labels_[1];
    othersCountLabel = labels_[2];
    updateDateLabel = labels_[3];
    totalCountLabel = labels_[4];
    labels_[0]->accessibilityIdentifier = "resource.movies";
    labels_[1]->accessibilityIdentifier = "resource.tv";
    labels_[2]->accessibilityIdentifier = "resource.videos";
    labels_[3]->accessibilityIdentifier = "resource.lastUpdate";
    labels_[4]->accessibilityIdentifier = "resource.total";
}

CGSize MediaInfoSettingsCell::sizeThatFits(const CGSize& size) const { return {size.width, 160}; }

void MediaInfoSettingsCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const auto b = contentView()->bounds();
    // The three counts share the width left after 16 points on each side. With a width of 332,
    // third is 100, so they start at 16, 116 and 216 and end at 316.
    const double third = (b.width() - 32) / 3;
    for (int i = 0; i < 3; ++i) labels_[i]->setFrame({16 + i * third, 24, third, 60});
    labels_[3]->setFrame({16, 92, b.width() - 32, 24});
    labels_[4]->setFrame({16, 120, b.width() - 32, 24});
}

void MediaInfoSettingsCell::updateMediaInfo() {
    auto& store = LocalDBManager::shared();
    for (const auto& [type, count] : store.getDisplayMediaItemCount()) mediaTypeCount[type] = count;
    auto shown = [&](MediaType type) {
        // Looked up with find, so a kind absent from the map reads as 0 and no entry is added by
        // asking.
        auto it = mediaTypeCount.find(type);
        return std::to_string(it == mediaTypeCount.end() ? 0 : it->second);
    };
    const std::pair<std::weak_ptr<UILabel>*, std::pair<MediaType, const char*>> counts[] = {
        {&movieCountLabel, {MediaType::Movie, "Preferences.Resource.Movies"}},
        {&tvCountlabel, {MediaType::TV, "Preferences.Resource.TVShows"}},
        {&othersCountLabel, {MediaType::Video, "Preferences.Resource.Others"}}};
    for (const auto& [outlet, what] : counts)
        if (auto l = outlet->lock()) {
            // Two lines are needed because the number and its localized caption are joined by a
            // line break.
            l->setNumberOfLines(2);
            l->setText(shown(what.first) + "\n" + localized(what.second));
        }
    const auto last = SharedSettings::lastCorvaneUpdateDate();
    if (auto l = updateDateLabel.lock())
        l->setText(filledFormat(localized("Corvane.Home.LastUpdate"), last ? dateAndTimeString(*last, " ") : "--"));
    // If the count cannot be read, the error is logged and the label shows 0.
    int64_t total = 0;
    if (auto files = store.getAllEnabledMediaItemsCount(); files.ok()) total = *files;
    else CXLogger::error("Could not getAllEnabledMediaItemsCount: " + files.error().localizedDescription());
    if (auto l = totalCountLabel.lock())
        l->setText(filledFormat(localized("Preferences.Resource.TotalFiles"), std::to_string(total)));
}

// ---- Folder rows --------------------------------------------------------------------------

FileSourceSettingsCell::FileSourceSettingsCell() {
    label_ = label(16);
    button_ = UIButton::make(UIButton::ButtonType::custom);
    button_->setImage(UIImage::systemImage("circle"));
    button_->setImage(UIImage::systemImage("checkmark.circle.fill"), UIControlState::selected);
    button_->accessibilityIdentifier = "resource.folderSwitch";
    contentView()->addSubview(label_);
    contentView()->addSubview(button_);
    providerNameLabel = label_;
    selectedBtn = button_;
    button_->addTarget([this](UIControl&) { selectAction(); }, UIControlEvents::touchUpInside);
}

// Flips the button first, then reports the state it now has. Both the button's own tap and a
// selected table row come through here. Setting the button's state directly while a row is being
// filled does not call the callback.
void FileSourceSettingsCell::selectAction() {
    auto button = selectedBtn.lock();
    if (!button) return;
    button->setSelected(!button->isSelected());
    if (stateChanged) stateChanged(button->isSelected());
}

void FileSourceSettingsCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    // The callback captured the folder of the previous use, so it must go before the cell stands
    // for another one. The button is enabled again too, as a switch under way may have left it
    // disabled.
    stateChanged = nullptr;
    button_->setEnabled(true);
}

CGSize FileSourceSettingsCell::sizeThatFits(const CGSize& size) const { return {size.width, 48}; }

void FileSourceSettingsCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const auto b = contentView()->bounds();
    button_->setFrame({b.width() - 16 - 32, (b.height() - 32) / 2, 32, 32});
    // The 72 points are the 16 on the left, the 32 wide button with its 16 on the right, and a gap
    // of 8. At a width of 320 the label spans 16 to 264 and the button 272 to 304. The max keeps
    // the width from going negative while the cell is still narrower than that.
    label_->setFrame({16, 0, std::max(0.0, b.width() - 72), b.height()});
}

// ---- Account header -----------------------------------------------------------------------

FileSourceSettingsHeaderView::FileSourceSettingsHeaderView() {
    label_ = label(13, true);
    label_->textColor = UIColor::secondaryLabel();
    addSubview(label_);
    fileProvideNameLabel = label_;
}

CGSize FileSourceSettingsHeaderView::sizeThatFits(const CGSize& size) const { return {size.width, 30}; }

void FileSourceSettingsHeaderView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto b = bounds();
    label_->setFrame({20, 0, std::max(0.0, b.width() - 40), b.height()});
}

void registerResourceSettingsNibs() {
    // Every screen that loads calls this, yet the names are registered a single time per process.
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib("FileSourceSettingsHeaderView", [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<FileSourceSettingsHeaderView>()};
        });
        UINib::registerNib("FileSourceSettingsCell", [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<FileSourceSettingsCell>()};
        });
    });
}
