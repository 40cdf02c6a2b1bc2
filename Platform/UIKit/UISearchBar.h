#pragma once
// A search field in a bar. Its views, two levels down: a background image view, then a
// container holding the search text field, whose left view shows the search icon.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UITextField.h"

#include <string>

class UISearchBar;

// What the bar reports of its field and buttons; every call on the main thread.
class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual void searchBarTextDidBeginEditing(UISearchBar&) {}
    virtual void searchBarTextDidEndEditing(UISearchBar&) {}
    virtual void searchBarCancelButtonClicked(UISearchBar&) {}
    // The keyboard's search (return) key; the field keeps the keyboard until told otherwise.
    virtual void searchBarSearchButtonClicked(UISearchBar&) {}
    // Every edit by typing, pasting or deleting; setText reports nothing.
    virtual void searchBarTextDidChange(UISearchBar&, const std::string&) {}
};

class UISearchBar : public UIView {
public:
    enum class Icon { search, clear };
    explicit UISearchBar(const CGRect& frame = {0, 0, 375, 56});

    const std::shared_ptr<UITextField>& searchTextField() const { return field_; }
    std::weak_ptr<UISearchBarDelegate> delegate;
    std::optional<std::string> text() const { return field_->text(); }
    void setText(std::optional<std::string> text) { field_->setText(std::move(text)); }
    void setPlaceholder(std::string text);
    // The Cancel button right of the field; shown only on request.
    const std::shared_ptr<UIButton>& cancelButton() const { return cancel_; }
    bool showsCancelButton() const { return !cancel_->isHidden(); }
    void setShowsCancelButton(bool shows, bool animated);
    // The icon's picture; nullptr or an empty picture brings back the standard magnifier.
    void setImage(std::shared_ptr<UIImage> image, Icon icon, unsigned state);
    std::shared_ptr<UIImage> image(Icon icon, unsigned state) const;
    // The standard magnifier.
    static std::shared_ptr<UIImage> standardSearchIcon();

    void layoutSubviews() override;

private:
    std::shared_ptr<UIView> content_;
    std::shared_ptr<UIImageView> background_;
    std::shared_ptr<UIView> container_;
    std::shared_ptr<UITextField> field_;
    std::shared_ptr<UIImage> searchIcon_;
    std::shared_ptr<UIButton> cancel_;
};
