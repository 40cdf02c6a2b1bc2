#pragma once
// A row of a table view: a content view that fills it, a reuse identifier and a selected
// state. A cell that sizes itself answers sizeThatFits with the height it needs at a width;
// the base answers the platform's standard row height. Main thread only.

#include "Platform/UIKit/UIListContentConfiguration.h"
#include "Platform/UIKit/UIView.h"

#include <optional>

#include <string>

class UILabel;

class UITableViewCell : public UIView {
public:
    enum class SelectionStyle { none, defaultStyle };

    explicit UITableViewCell(const CGRect& frame = {});

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    SelectionStyle selectionStyle = SelectionStyle::defaultStyle;
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    virtual void prepareForReuse() {}

    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    friend class UITableView;
    std::shared_ptr<UIView> contentView_;
    std::string reuseIdentifier_;
    bool selected_ = false;

public:
    // Fills the cell's standard labels (made on first use) from the configuration.
    void setContentConfiguration(const UIListContentConfiguration& configuration);
    const std::optional<UIListContentConfiguration>& contentConfiguration() const { return configuration_; }
    std::shared_ptr<UILabel> textLabel() const { return textLabel_; }
    std::shared_ptr<UILabel> detailTextLabel() const { return detailTextLabel_; }

private:
    std::optional<UIListContentConfiguration> configuration_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
};
