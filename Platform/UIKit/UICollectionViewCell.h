#pragma once
// A cell of a collection view: a content view that fills it, a reuse identifier, and the
// selected and highlighted looks a subclass may show. Main thread only.

#include "Platform/UIKit/UIView.h"

#include <string>

class UICollectionViewCell : public UIView {
public:
    explicit UICollectionViewCell(const CGRect& frame = {});

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    // Called before a cell is handed out again by dequeue.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    friend class UICollectionView;
    std::shared_ptr<UIView> contentView_;
    std::string reuseIdentifier_;
    bool selected_ = false, highlighted_ = false;
};
