#pragma once
// One hit of the online subtitle search: name, language, type, five stars and a download
// button that gives way to a spinner and then a success or failure mark.

#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>
#include <memory>
#include <optional>

class UIActivityIndicatorView;
class UIButton;
class UIImageView;
class UILabel;
class UIStackView;

enum class SubtitleDownloadState { unknown, downloading, succeed, failed };

struct SubtitleItem {
    ArdoSubtitleItem subtitle;
    SubtitleDownloadState state = SubtitleDownloadState::unknown;
};

// The current locale's name for the language's code, else its own name.
std::string languageDisplayName(const ArdoSubtitleLanguage& language);

class OnlineSubtitleCell : public UITableViewCell {
public:
    static constexpr const char* identifier = "OnlineSubtitleCell";
    OnlineSubtitleCell();

    std::shared_ptr<UILabel> subTitleLabel, subLangLabel, subTypeLabel;
    std::shared_ptr<UIStackView> ratingImageStackView;
    std::shared_ptr<UIButton> downloadBtn;
    std::shared_ptr<UIActivityIndicatorView> loadingIndicator;
    std::shared_ptr<UIImageView> stateImageView;
    std::function<void()> downloadAction;

    const std::optional<SubtitleItem>& subtitleItem() const { return subtitleItem_; }
    void setSubtitleItem(std::optional<SubtitleItem> item);
    SubtitleDownloadState state() const { return state_; }
    void setState(SubtitleDownloadState state);
    int64_t rating() const { return rating_; }
    void setRating(int64_t rating);
    virtual void updateRatingStars();
    // The star images' names, in order (tests and screenshots read them).
    std::vector<std::string> starNames() const;

    void layoutSubviews() override;

private:
    std::optional<SubtitleItem> subtitleItem_;
    SubtitleDownloadState state_ = SubtitleDownloadState::unknown;
    int64_t rating_ = 0;
    std::vector<std::string> starNames_;
};
