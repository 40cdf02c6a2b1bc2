#pragma once
// A horizontal strip of text tabs with a short coloured underline under the selected one
// (the sub-views of a media-server library, for example). It scrolls when the tabs do not fit
// and reports taps to its delegate; the host owns the tabs and answers a tap by calling
// selectItem back, which scrolls the tab to the middle and glides the underline under it.
// The strip comes from the nib "HeaderMenu", its tabs from "HeaderMenuCell". Main thread only.

#include "Corvane_iOS/SharedUI/Controls/HeaderMenuCell.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIFont.h"

#include <string>
#include <vector>

struct HeaderMenuItem {
    std::string title;
};

class HeaderMenu;
class HeaderMenuForwarder;

class HeaderMenuDelegate {
public:
    virtual ~HeaderMenuDelegate() = default;
    virtual void headerMenu(HeaderMenu& menu, const IndexPath& didSelectItemAt) = 0;
};

class HeaderMenu : public UIView, public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
    static constexpr const char* className = "HeaderMenu";
    static constexpr double underlineWidth = 20, underlineHeight = 3, tabHeight = 52;

    static std::shared_ptr<HeaderMenu> make(const CGRect& frame = {}) {
        return std::make_shared<HeaderMenu>(frame);
    }
    explicit HeaderMenu(const CGRect& frame = {});

    const UIFont selectedFont;
    const UIFont unselectedFont; // kept beside selectedFont; cells pick their fonts themselves
    std::shared_ptr<UICollectionView> menuCollectionView() const { return menuCollectionView_.lock(); }
    // Outlet: registers the tab nib on the strip.
    void setMenuCollectionView(const std::shared_ptr<UICollectionView>& collectionView);
    std::weak_ptr<HeaderMenuDelegate> delegate;
    int currentIndex = 0;
    const UIColor underlineColor;
    const std::shared_ptr<UIView>& underlineView() const { return underlineView_; }
    std::vector<HeaderMenuItem> menuItems;
    // true: each tab as wide as its title; false: the tabs share the width equally.
    bool autoLayout = false;

    virtual void setupUnderlineView();
    virtual void selectItem(const IndexPath& indexPath);
    void moveUnderline(const IndexPath& indexPath);

    void layoutSubviews() override;

    // Strip data source and layout.
    int numberOfItemsInSection(UICollectionView& collectionView, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& collectionView,
                                                        const IndexPath& indexPath) override;
    std::optional<CGSize> sizeForItemAt(UICollectionView& collectionView, UICollectionViewFlowLayout& layout,
                                        const IndexPath& indexPath) override;
    std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                  int) override;
    std::optional<double> minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                         int) override;
    std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                              int) override;
    void didSelectItemAt(UICollectionView& collectionView, const IndexPath& indexPath) override;

private:
    void loadFromNib();

    std::weak_ptr<UICollectionView> menuCollectionView_;
    std::shared_ptr<UIView> underlineView_;
    // The strip holds its data source and delegate weakly; this forwarder lives exactly as long
    // as the menu and hands every call to it.
    std::shared_ptr<HeaderMenuForwarder> forwarder_;
};
