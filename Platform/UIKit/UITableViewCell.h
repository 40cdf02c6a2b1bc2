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
    // Set by the table when it enters or leaves edit mode, and on the cells it lays out then.
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // Shown behind the content while the row is selected, unless the selection style is none.
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);
    // The three-line grip the table shows at the trailing edge of a row it lets the user move,
    // while editing; the content view ends before it. Null while not shown.
    const std::shared_ptr<UIView>& reorderControl() const { return reorderControl_; }
    // How far the table moved the content in for the row's editing style.
    double editingIndentation() const { return editingIndentation_; }

    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    friend class UITableView;
    template <class> friend class ReusePool;
    std::shared_ptr<UIView> contentView_;
    std::string reuseIdentifier_;
    bool selected_ = false;
    bool editing_ = false;
    std::shared_ptr<UIView> selectedBackgroundView_;
    std::shared_ptr<UIView> reorderControl_;
    double editingIndentation_ = 0;
    void setEditingControls(bool reorder, double indentation);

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
