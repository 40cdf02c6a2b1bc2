#pragma once
// The image downloader bound to an image view. A load shows its placeholder at once and the
// picture when it arrives, on the main queue. The view keeps one load at a time: a new load,
// cancelImageLoad() or an image set on the view directly cancels the earlier one, whose answer
// is then dropped. Main thread.
//
// A picture is decoded at the size it is drawn: the view's size when the load starts (or
// drawnSize) at the main screen's scale, covering it with its aspect kept and never above the
// picture's own size, so a grid's posters never exist at their full size. A view not laid out
// yet, sized by its picture, gets the picture at its own size.
//
// With blackAndWhite the picture is turned grey (Rec. 601 luma) off the main thread, and the
// grey form is cached under its own key (blackAndWhiteCacheKey), apart from the colour bytes.

#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/UIKit/CGGeometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIImage;
class UIImageView;

struct ImageViewLoadOptions {
    std::string placeholderName;
    // Shown while loading and when nothing loads; wins over placeholderName.
    std::shared_ptr<UIImage> placeholderImage;
    bool blackAndWhite = false;
    ImageDownloader::Modifier modifier;
    // In points; wins over the view's size.
    std::optional<CGSize> drawnSize;
    // Once per load, on the main queue: true when the picture was shown; false when it failed,
    // there was nothing to load, or the load was cancelled or replaced.
    std::function<void(bool loaded)> completion;
};

// Without a resource the view shows the placeholder and nothing is loaded.
void loadImage(const std::shared_ptr<UIImageView>& view, std::optional<ImageResource> resource,
               ImageViewLoadOptions options = {});
void cancelImageLoad(UIImageView& view);

// The grey form of a picture: every pixel's Rec. 601 luma (0.299 R + 0.587 G + 0.114 B) in all
// three channels, alpha kept. nullptr for a picture without pixels (a vector drawing).
std::shared_ptr<UIImage> blackAndWhiteImage(const UIImage& image);
std::string blackAndWhiteCacheKey(const std::string& cacheKey);
