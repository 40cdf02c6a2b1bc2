/*
 * Makes the label and the text it shows. The label does not follow a selection by itself: each new
 * count needs a new text from selectedCountText.
 */
#include "Corvane_iOS/SharedUI/SelectedCountTitleLabel.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UILabel.h"

std::string selectedCountText(size_t count) {
    // The text comes from a translation file: its one placeholder is replaced, never handed to printf.
    std::string text = localized("MenuEdit.SelectedCount");
    const std::string number = std::to_string(count);
    // The first placeholder of this list found in the text is replaced, once: "%ld selected" with
    // 3 gives "3 selected". A text with none of them comes back without the number.
    for (const char* placeholder : {"%ld", "%lu", "%d", "%@"})
        if (auto at = text.find(placeholder); at != std::string::npos)
            return text.replace(at, std::char_traits<char>::length(placeholder), number);
    return text;
}

std::shared_ptr<UILabel> makeSelectedCountTitleLabel() {
    auto label = UILabel::make();
    label->setFrame({0, 0, 160, 30});
    label->textAlignment = NSTextAlignment::center;
    label->setFont(UIFont::systemFont(15, UIFont::Weight::semibold));
    label->textColor = UIColor::named("TextColor").value_or(UIColor::black());
    label->setText(selectedCountText(0));
    return label;
}
