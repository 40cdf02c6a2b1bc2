#pragma once
// The resource screen's statistics row, folder rows and account headers. Main thread only.

#include "Corvane_iOS/Model/MediaType.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>
#include <map>
#include <memory>

class MediaInfoSettingsCell : public UITableViewCell {
public:
    MediaInfoSettingsCell();
    std::weak_ptr<UILabel> movieCountLabel, tvCountlabel, othersCountLabel, updateDateLabel, totalCountLabel;
    std::map<MediaType, int64_t> mediaTypeCount{{MediaType::Movie, 0}, {MediaType::TV, 0}, {MediaType::Video, 0}};
    // Titles per kind and files in all, of the enabled items outside privacy folders, and the
    // last library update.
    void updateMediaInfo();
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::vector<std::shared_ptr<UILabel>> labels_;
};

class FileSourceSettingsCell : public UITableViewCell {
public:
    FileSourceSettingsCell();
    std::weak_ptr<UILabel> providerNameLabel;
    std::weak_ptr<UIButton> selectedBtn;
    // Hears the new state after a tap flipped the button.
    std::function<void(bool)> stateChanged;
    void selectAction();
    void prepareForReuse() override;
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIButton> button_;
};

class FileSourceSettingsHeaderView : public UIView {
public:
    FileSourceSettingsHeaderView();
    std::weak_ptr<UILabel> fileProvideNameLabel;
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::shared_ptr<UILabel> label_;
};

// The interface files of the header view ("FileSourceSettingsHeaderView") and the folder row
// ("FileSourceSettingsCell").
void registerResourceSettingsNibs();
