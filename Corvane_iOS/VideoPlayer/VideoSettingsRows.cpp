/*
 * Builds the styled labels, buttons, fields and rows from which the settings pages are put
 * together. The builders keep no state: each call returns a new view that the caller owns, and the
 * caller attaches actions and menus. Text arguments are localisation keys, looked up once at build
 * time, while id arguments become accessibility identifiers unchanged.
 */
#include "Corvane_iOS/VideoPlayer/VideoSettingsRows.h"

#include "Corvane_iOS/App/Foundation/Localized.h"

namespace settingsrows {

std::shared_ptr<UILabel> titleLabel(const std::string& key) {
    auto label = UILabel::make();
    label->setText(localized(key));
    label->setFont(UIFont::systemFont(15));
    label->textColor = UIColor::label();
    return label;
}

std::shared_ptr<UILabel> headerLabel(const std::string& key) {
    auto label = UILabel::make();
    label->setText(localized(key));
    label->setFont(UIFont::boldSystemFont(13));
    label->textColor = UIColor::secondaryLabel();
    return label;
}

std::shared_ptr<UIStackView> row(std::vector<std::shared_ptr<UIView>> views, double height) {
    auto stack = UIStackView::make(std::move(views));
    stack->setAxis(UIStackView::Axis::horizontal);
    stack->setSpacing(10);
    stack->setAlignment(UIStackView::Alignment::center);
    // Only the height carries meaning here; the width of 0 has to be replaced by whatever lays the
    // row out.
    stack->setFrame({{0, 0}, {0, height}});
    return stack;
}

std::shared_ptr<UIButton> menuButton(const std::string& id) {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->accessibilityIdentifier = id;
    // A tap opens the menu directly, so the button does nothing useful until the caller has
    // assigned one. The caller also sets the title, which starts empty.
    button->showsMenuAsPrimaryAction = true;
    button->setBackgroundColor(UIColor::systemGray().withAlphaComponent(0.18));
    button->layer().cornerRadius = 8;
    button->titleLabel()->setFont(UIFont::systemFont(14));
    return button;
}

std::shared_ptr<UIButton> lockButton(const std::string& id) {
    auto button = UIButton::make(UIButton::ButtonType::custom);
    button->accessibilityIdentifier = id;
    button->accessibilityLabel = localized("VideoSettings.Lock");
    // Template rendering discards the image's own colours, so the tint set below colours both
    // locks. If the open image cannot be found, the normal state gets no image.
    button->setImage(UIImage::named("ic_player_lock_open") ? UIImage::named("ic_player_lock_open")->withRenderingMode(
                                                                 UIImage::RenderingMode::alwaysTemplate)
                                                           : nullptr);
    // The closed lock belongs to the selected state, so callers switch the drawing with
    // setSelected alone and need not swap images.
    if (auto closed = UIImage::named("ic_player_lock_closed"))
        button->setImage(closed->withRenderingMode(UIImage::RenderingMode::alwaysTemplate), UIControlState::selected);
    button->setTintColor(UIColor::secondaryLabel());
    return button;
}

std::shared_ptr<UIButton> textButton(const std::string& key, const std::string& id, int tag) {
    // A custom button leaves the look of the selected state to the colours given below, where a
    // system button would add its own tinting.
    auto button = UIButton::make(UIButton::ButtonType::custom);
    button->setTitle(localized(key));
    button->accessibilityIdentifier = id;
    button->tag = tag;
    button->titleLabel()->setFont(UIFont::systemFont(14));
    button->setTitleColor(UIColor::label());
    button->setTitleColor(UIColor::white(), UIControlState::selected);
    button->setBackgroundColorForState(UIColor::systemGray().withAlphaComponent(0.18), UIControlState::normal);
    // Falls back to system blue when the asset catalogue has no such colour, so a selected button
    // still stands out behind its white title.
    button->setBackgroundColorForState(UIColor::named("AccentColor").value_or(UIColor::systemBlue()),
                                       UIControlState::selected);
    button->layer().cornerRadius = 8;
    return button;
}

std::shared_ptr<UITextField> secondsField(const std::string& id) {
    auto field = UITextField::make();
    field->accessibilityIdentifier = id;
    field->borderStyle = UITextField::BorderStyle::roundedRect;
    field->textAlignment = NSTextAlignment::center;
    field->font = UIFont::systemFont(14);
    // The fixed frame gives the field a width of its own, which an empty text could not provide.
    field->setFrame({{0, 0}, {80, 32}});
    return field;
}

std::shared_ptr<UIView> separator() {
    auto line = UIView::make({{0, 0}, {0, 1}});
    line->setBackgroundColor(UIColor::separator());
    return line;
}

} // namespace settingsrows
