#pragma once
// A search field in a bar. Its views, two levels down: a background image view, then a
// container holding the search text field, whose left view shows the search icon.

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UITextField.h"

class UISearchBar : public UIView {
public:
    enum class Icon { search, clear };
    explicit UISearchBar(const CGRect& frame = {0, 0, 375, 56});

    const std::shared_ptr<UITextField>& searchTextField() const { return field_; }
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
};
