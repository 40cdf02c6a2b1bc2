#pragma once
// A table view as tall as its rows: its natural height is its content height, so a stack
// view or other layout around it grows and shrinks with the rows. Its width is whatever the
// surrounding layout gives.

#include "Platform/UIKit/UITableView.h"

class SelfSizedTableView : public UITableView {
public:
    explicit SelfSizedTableView(const CGRect& frame = {}, Style style = Style::plain)
        : UITableView(frame, style) {
        // Every row shows, so every row is measured: an estimate would only be corrected later.
        estimatedRowHeight = 0;
    }

    void setContentSize(const CGSize& size) override;
    CGSize intrinsicContentSize() const override;
};
