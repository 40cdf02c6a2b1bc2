#pragma once
// A button: a title and an image per control state, laid out side by side, with
// target-action. The system type draws its title in the tint colour and dims when pressed.

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <map>
#include <memory>

class UIMenu;

class UIButton : public UIControl {
public:
    enum class ButtonType { custom, system };
    static std::shared_ptr<UIButton> make(ButtonType type = ButtonType::system) { return std::make_shared<UIButton>(type); }
    explicit UIButton(ButtonType type = ButtonType::system, const CGRect& frame = {});

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state = UIControlState::normal);
    std::optional<std::string> title(unsigned state) const;
    std::optional<std::string> currentTitle() const;
    void setTitleColor(std::optional<UIColor> color, unsigned state = UIControlState::normal);
    void setImage(std::shared_ptr<UIImage> image, unsigned state = UIControlState::normal);
    std::shared_ptr<UIImage> image(unsigned state) const;
    std::shared_ptr<UIImage> currentImage() const;
    void setBackgroundColorForState(std::optional<UIColor> color, unsigned state);

    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    UIEdgeInsets contentEdgeInsets{6, 12, 6, 12};
    double imageTitleSpacing = 6;
    // The commands the button offers. With showsMenuAsPrimaryAction a touch on the button opens
    // the menu at once, in place of its actions.
    std::shared_ptr<UIMenu> menu;
    bool showsMenuAsPrimaryAction = false;
    // Whether choosing from the primary-action menu also makes that command the button's
    // title; kept false here: the menu's handlers decide.
    bool changesSelectionAsPrimaryAction = false;
    // Whether the image dims with the rest while the button is pressed.
    bool adjustsImageWhenHighlighted = true;

    // Notices of the primary-action menu, for subclasses: every opening, and every closing (by a
    // choice or a tap beside it).
    virtual void contextMenuInteractionWillDisplayMenu() {}
    virtual void contextMenuInteractionWillEnd() {}

    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;
    void tintColorDidChange() override { update(); }
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;

protected:
    void stateDidChange() override { update(); }

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void update();

    ButtonType type_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, UIColor> titleColors_;
    std::map<unsigned, std::shared_ptr<UIImage>> images_;
    std::map<unsigned, UIColor> backgrounds_;
};
