#pragma once
// One item of a tab bar: title, image and selected image, a tag and a badge.

#include "Platform/UIKit/UIImage.h"

#include <memory>
#include <optional>
#include <string>

class UITabBarItem {
public:
    UITabBarItem(std::string title, std::shared_ptr<UIImage> image, std::shared_ptr<UIImage> selectedImage, int tag = 0)
        : title(std::move(title)), image(std::move(image)), selectedImage(std::move(selectedImage)), tag(tag) {}

    std::string title;
    std::shared_ptr<UIImage> image;
    std::shared_ptr<UIImage> selectedImage;
    int tag = 0;
    std::optional<std::string> badgeValue;
};
