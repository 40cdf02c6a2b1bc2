#pragma once
// The frame a poster tile shows while it is the selected one, and the tile name's colour with
// it: a selected tile takes a double click on its frame. Main queue.

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>

// Styles the hidden frame and attaches a double-tap recognizer that calls `doubleClick`; the
// tile keeps the recognizer it is given back.
inline std::shared_ptr<UITapGestureRecognizer> setUpSelectionFrame(UIView& frame, std::function<void()> doubleClick) {
    frame.setHidden(true);
    frame.layer().cornerRadius = 6;
    frame.layer().borderColor = UIColor::named("MainTintColor").value_or(UIColor::systemBlue());
    frame.layer().borderWidth = 2;
    frame.setBackgroundColor(UIColor::named("CellSelectedColorForEdit").value_or(UIColor(0.18, 0.42, 1, 0.12)));
    auto doubleTap = std::make_shared<UITapGestureRecognizer>([doubleClick = std::move(doubleClick)](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizer::State::ended) doubleClick();
    });
    doubleTap->numberOfTapsRequired = 2;
    doubleTap->delaysTouchesBegan = true;
    frame.addGestureRecognizer(doubleTap);
    return doubleTap;
}

// The tile's name in the tint colour while selected.
inline void showNameSelected(UILabel& name, bool selected) {
    name.textColor = UIColor::named(selected ? "MainTintColor" : "TextColor")
                         .value_or(selected ? UIColor::systemBlue() : UIColor::label());
    name.setNeedsDisplay();
}
