#pragma once
// What the library's detail page and a media server's item page lay out alike: the overview
// block under the header, the sections below it, the scroll extent, and the small views both
// build. Main queue.

#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace DetailPageLayout {

// The page's views that the layout below reads; hidden or missing views take no room.
struct Parts {
    std::shared_ptr<UIView> spoiler;
    std::shared_ptr<UILabel> overview;
    std::shared_ptr<UIButton> expand;
    std::shared_ptr<UIView> top;
    std::shared_ptr<UICollectionView> collection;
    std::shared_ptr<NSLayoutConstraint> collectionHeight;
};

// The not-found view over the safe area, its texts across its middle.
inline void layoutNotFound(UIView& root, const std::shared_ptr<UIView>& notFound) {
    if (!notFound) return;
    notFound->setFrame(root.safeAreaFrame());
    const CGRect n = notFound->bounds();
    for (const auto& sub : notFound->subviews()) sub->setFrame({20, n.midY() - 40, n.width() - 40, 80});
}

// The top of the header, the same on both pages: the scroll view over the page, the picture at
// 9:16 of the width (a set ratio constant gives its height instead, as a tablet does) with the
// logo over its foot. Then `place` stacks views down the margins from under the picture;
// hidden or missing views take no room.
class HeaderColumn {
public:
    HeaderColumn(UIView& root, UIScrollView& scroll, const std::shared_ptr<UIView>& picture,
                 const std::shared_ptr<UIView>& logo, const std::shared_ptr<NSLayoutConstraint>& ratio, double margin)
        : width(root.bounds().width()), inner(width - 2 * margin), margin_(margin) {
        scroll.setFrame(root.bounds());
        const double constant = ratio ? ratio->constant() : 0;
        const double pictureH = constant > 0 ? constant : width * 9 / 16;
        if (picture) picture->setFrame({0, 0, width, pictureH});
        if (logo) logo->setFrame({margin, pictureH - 76, std::min(width * 0.5, 260.0), 64});
        y = pictureH + 12;
    }

    void place(const std::shared_ptr<UIView>& v, double height, double gap = 8) {
        if (!v || v->isHidden()) return;
        v->setFrame({margin_, y, inner, height});
        y += height + gap;
    }
    // A view as tall as its text at the column's width.
    void placeFitted(const std::shared_ptr<UIView>& v) {
        if (v) place(v, v->sizeThatFits({inner, 0}).height);
    }

    const double width, inner;
    double y = 0;

private:
    double margin_;
};

// Places the overview block at `y` (then the header ends), the sections under the header and
// sets the scroll extent; `inner` is the width between the margins.
inline void layoutBelowHeader(UIView& root, UIScrollView& scroll, const Parts& parts, double y, double w,
                              double margin, double inner) {
    if (parts.spoiler && !parts.spoiler->isHidden()) {
        double sy = 0;
        if (parts.overview && !parts.overview->isHidden()) {
            const double h = parts.overview->sizeThatFits({inner, 0}).height;
            parts.overview->setFrame({0, 0, inner, h});
            sy = h + 4;
        }
        if (parts.expand && !parts.expand->isHidden()) {
            parts.expand->setFrame({inner - 120, sy, 120, 28});
            sy += 28;
        }
        parts.spoiler->setFrame({margin, y, inner, sy});
        y += sy + 12;
    }
    parts.top->setFrame({0, 0, w, y});
    const double topH = parts.top->isHidden() ? 0 : y;
    double collectionH = parts.collectionHeight ? parts.collectionHeight->constant() : 0;
    if (parts.collection) {
        if (parts.collection->isHidden()) collectionH = 0;
        parts.collection->setFrame({0, topH, w, collectionH});
    }
    scroll.setContentSize({w, topH + collectionH + root.safeAreaInsets().bottom});
}

// The bordered age rating: as wide as its text with a little room around it.
class CertificationBadge : public UIView {
public:
    std::weak_ptr<UILabel> text;
    CGSize intrinsicContentSize() const override {
        auto l = text.lock();
        if (!l) return {0, 0};
        CGSize s = l->intrinsicContentSize();
        return {s.width + 8, s.height + 4};
    }
    void layoutSubviews() override {
        if (auto l = text.lock()) l->setFrame(CGRect{4, 2, bounds().width() - 8, bounds().height() - 4});
    }
};

inline std::shared_ptr<UILabel> label(double size, double weight = UIFont::Weight::regular, int lines = 1) {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(size, weight));
    l->setNumberOfLines(lines);
    l->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    return l;
}

// The header's picture, filling its frame over the second background while it loads.
inline std::shared_ptr<UIImageView> headerPicture(std::shared_ptr<UIImage> placeholder) {
    auto picture = UIImageView::make(std::move(placeholder));
    picture->contentMode = UIViewContentMode::scaleAspectFill;
    picture->setClipsToBounds(true);
    picture->setBackgroundColor(UIColor::named("SecondBackgroundColor").value_or(UIColor::secondarySystemBackground()));
    return picture;
}

inline std::shared_ptr<UIImageView> headerLogo() {
    auto logo = UIImageView::make(nullptr);
    logo->contentMode = UIViewContentMode::scaleAspectFit;
    return logo;
}

// The rating's star, tinted and as big as the rating's text.
inline std::shared_ptr<UIImageView> ratingStar() {
    auto star = UIImageView::make(UIImage::systemImage("star.fill"));
    star->setTintColor(UIColor::named("RatingColor").value_or(UIColor::systemBlue()));
    star->setFrame({0, 0, 14, 14});
    return star;
}

// The age-rating badge around its label.
inline std::shared_ptr<CertificationBadge> certificationBadge(const std::shared_ptr<UILabel>& text) {
    auto badge = std::make_shared<CertificationBadge>();
    badge->addSubview(text);
    badge->text = text;
    return badge;
}

// The row of facts under the name: rating, dates, badge and the like, side by side, each as
// wide as its content. A spacer after them takes the row's spare width, so the last fact shown
// (a bordered badge, say) is not stretched across the page.
inline std::shared_ptr<UIStackView> factsRow(std::vector<std::shared_ptr<UIView>> facts) {
    facts.push_back(UIView::make());
    auto row = UIStackView::make(std::move(facts));
    row->setAxis(UIStackView::Axis::horizontal);
    row->setSpacing(12);
    row->setAlignment(UIStackView::Alignment::center);
    return row;
}

// Whether a facts row has a fact to show (its spacer aside).
inline bool showsFacts(const UIStackView& row) {
    const auto& parts = row.arrangedSubviews();
    return parts.size() > 1 && std::any_of(parts.begin(), parts.end() - 1, [](const auto& v) { return !v->isHidden(); });
}

// The wide play button in the tint colour, titled `title`.
inline std::shared_ptr<UIButton> playButton(const std::string& title) {
    auto play = UIButton::make(UIButton::ButtonType::system);
    play->setImage(UIImage::systemImage("play.fill"));
    play->setTitle(title);
    play->setBackgroundColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    play->setTitleColor(UIColor::white());
    play->setTintColor(UIColor::white());
    play->layer().cornerRadius = 22;
    return play;
}

} // namespace DetailPageLayout
