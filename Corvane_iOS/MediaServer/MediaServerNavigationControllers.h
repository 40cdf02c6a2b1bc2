#pragma once
// The navigation controllers of a server's Home, Favourites and Search tabs and of the combined
// search. Each gives its bar the media-server look again after every screen it shows but the
// item detail page, which manages a transparent bar of its own; the status bar follows the top
// screen. Main queue.

#include "Platform/UIKit/UINavigationController.h"

#include <memory>

// "NaviBgColor" background, "TextColor" title and tint, the separator colour as the bottom
// line; standard and scroll-edge alike. The media-server tab's controller uses it too.
void applyMediaServerBarLook(UINavigationBar& bar);

class MediaServerBarLookNC : public UINavigationController, public UINavigationControllerDelegate {
public:
    using UINavigationController::UINavigationController;
    void viewDidLoad() override;
    UIStatusBarStyle preferredStatusBarStyle() const override;
    void didShow(UINavigationController&, UIViewController& shown, bool animated) override;
};

class MediaServerHomeNC : public MediaServerBarLookNC {
public:
    static constexpr const char* className = "MediaServerHomeNC";
    using MediaServerBarLookNC::MediaServerBarLookNC;
};

class MediaServerSearchNC : public MediaServerBarLookNC {
public:
    static constexpr const char* className = "MediaServerSearchNC";
    using MediaServerBarLookNC::MediaServerBarLookNC;
};

class MediaServerFavoriteNC : public MediaServerBarLookNC {
public:
    static constexpr const char* className = "MediaServerFavoriteNC";
    using MediaServerBarLookNC::MediaServerBarLookNC;
};

class MediaServerCombinedSearchNC : public MediaServerBarLookNC {
public:
    static constexpr const char* className = "MediaServerCombinedSearchNC";
    using MediaServerBarLookNC::MediaServerBarLookNC;
};
