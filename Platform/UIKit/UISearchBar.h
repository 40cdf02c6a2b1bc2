#pragma once
// A search field in a bar. Its views, two levels down: a background image view, then a
// container holding the search text field, whose left view shows the search icon, and the
// Cancel button when it is shown. The delegate hears the field's editing, its text changes,
// the return key (the keyboard's search button) and the Cancel button. Main queue only.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UITextField.h"

#include <memory>
#include <optional>
#include <string>

class UISearchBar;

class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual void searchBarTextDidBeginEditing(UISearchBar&) {}
    virtual void searchBarTextDidEndEditing(UISearchBar&) {}
    virtual void searchBarCancelButtonClicked(UISearchBar&) {}
    virtual void searchBarSearchButtonClicked(UISearchBar&) {}
    virtual void textDidChange(UISearchBar&, const std::string&) {}
};

class UISearchBar : public UIView {
public:
    static std::shared_ptr<UISearchBar> make(const CGRect& frame = {0, 0, 375, 56}) {
        auto bar = std::make_shared<UISearchBar>(frame);
        bar->wire();
        return bar;
    }
    enum class Icon { search, clear };
    explicit UISearchBar(const CGRect& frame = {0, 0, 375, 56});

    const std::shared_ptr<UITextField>& searchTextField() const { return field_; }
    // The icon's picture; nullptr or an empty picture brings back the standard magnifier.
    void setImage(std::shared_ptr<UIImage> image, Icon icon, unsigned state);
    std::shared_ptr<UIImage> image(Icon icon, unsigned state) const;
    // The standard magnifier.
    static std::shared_ptr<UIImage> standardSearchIcon();

    std::weak_ptr<UISearchBarDelegate> delegate;
    std::optional<std::string> text() const { return field_->text(); }
    // Sets the text as typing would not: the delegate is not told.
    void setText(std::optional<std::string> text);
    void setPlaceholder(std::string text) { field_->placeholder = std::move(text); }
    const std::string& placeholder() const { return field_->placeholder; }
    bool showsCancelButton() const { return showsCancel_; }
    // The button slides in at the trailing edge, the field giving way.
    void setShowsCancelButton(bool shows, bool animated);
    const std::shared_ptr<UIButton>& cancelButton() const { return cancel_; }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isFirstResponder(); }

    void layoutSubviews() override;

private:
    void wire();
    std::shared_ptr<UIButton> cancel_;
    bool showsCancel_ = false;
    bool settingText_ = false;
    std::shared_ptr<UIView> content_;
    std::shared_ptr<UIImageView> background_;
    std::shared_ptr<UIView> container_;
    std::shared_ptr<UITextField> field_;
    std::shared_ptr<UIImage> searchIcon_;
};
