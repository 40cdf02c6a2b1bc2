#pragma once
// A view a collection view hands out again once it scrolled away: cells, and the headers and
// footers of sections. A cell adds a content view that fills it, and the selected and
// highlighted looks a subclass may show. Main thread only.

#include "Platform/UIKit/UIView.h"

#include <string>

class UICollectionReusableView : public UIView {
public:
    explicit UICollectionReusableView(const CGRect& frame = {}) : UIView(frame) {}

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before the view is handed out again by dequeue.
    virtual void prepareForReuse() {}

private:
    friend class UICollectionView;
    template <class> friend class ReusePool;
    std::string reuseIdentifier_;
};

class UICollectionViewCell : public UICollectionReusableView {
public:
    explicit UICollectionViewCell(const CGRect& frame = {});

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    void layoutSubviews() override;

private:
    friend class UICollectionView;
    std::shared_ptr<UIView> contentView_;
    bool selected_ = false, highlighted_ = false;
};
