#pragma once
// A view's own layout pass changes its subviews and content (adds a cell, sizes it, sets the
// content size), and each of those marks the view for layout again. The pass making them
// already answers that mark; left standing, it makes the next drain lay the view out a second
// time for nothing. While an OwnLayoutChanges lives, marks on its view are dropped (marks on any
// other view, the moved subviews' own included, are kept). Main thread only.

class UIView;

class OwnLayoutChanges {
public:
    explicit OwnLayoutChanges(const UIView& view);
    ~OwnLayoutChanges();
    OwnLayoutChanges(const OwnLayoutChanges&) = delete;
    OwnLayoutChanges& operator=(const OwnLayoutChanges&) = delete;

private:
    const UIView* previous_;
};
