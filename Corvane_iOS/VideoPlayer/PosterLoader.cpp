#include "Corvane_iOS/VideoPlayer/PosterLoader.h"

#include "Corvane_iOS/SharedUI/ImageDownloader.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIImageView.h"

void loadPoster(const std::shared_ptr<UIImageView>& imageView, const URL& url, const std::string& placeholderName) {
    if (!imageView) return;
    imageView->setImage(UIImage::named(placeholderName));
    std::weak_ptr<UIImageView> weak = imageView;
    ImageDownloader::shared().downloadImage(url, [weak](Result<Data> result) {
        if (!result) return;
        auto image = UIImage::fromData(result.value());
        if (!image) return;
        DispatchQueue::main()->async([weak, image] {
            if (auto view = weak.lock()) view->setImage(image);
        });
    });
}
