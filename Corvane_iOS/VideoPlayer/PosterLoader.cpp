#include "Corvane_iOS/VideoPlayer/PosterLoader.h"

#include "Corvane_iOS/SharedUI/ImageViewLoading.h"

void loadPoster(const std::shared_ptr<UIImageView>& imageView, const URL& url, const std::string& placeholderName) {
    ImageViewLoadOptions options;
    options.placeholderName = placeholderName;
    loadImage(imageView, ImageResource{url.absoluteString(), url}, std::move(options));
}
