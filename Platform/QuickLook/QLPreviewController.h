#pragma once
// A full-screen preview of one file from its data source: a picture, or a GIF that plays with
// its own frame delays. Presented modally; main thread.

#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>

class QLPreviewController;
class UIImageView;

class QLPreviewControllerDataSource {
public:
    virtual ~QLPreviewControllerDataSource() = default;
    virtual int numberOfPreviewItemsInPreviewController(QLPreviewController& controller) = 0;
    virtual std::optional<URL> previewItemAtIndex(QLPreviewController& controller, int index) = 0;
};

class QLPreviewController : public UIViewController {
public:
    std::weak_ptr<QLPreviewControllerDataSource> dataSource;
    int currentPreviewItemIndex = 0;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Asks the data source again.
    void reloadData();

    // The file shown; none when the source gave none.
    const std::optional<URL>& currentItem() const { return currentItem_; }
    std::shared_ptr<UIImageView> imageView() const { return imageView_; }

private:
    std::optional<URL> currentItem_;
    std::shared_ptr<UIImageView> imageView_;
};
