#pragma once
// Loads a picture into an image view through the shared image downloader, cached under its
// address: the placeholder shows at once and the picture replaces it when it arrives (on the
// main queue). A view gone by then, or a failed load, keeps what it shows; a later load or
// image on the view drops this one. Main thread only.

#include "Platform/Foundation/URL.h"

#include <memory>
#include <string>

class UIImageView;

void loadPoster(const std::shared_ptr<UIImageView>& imageView, const URL& url, const std::string& placeholderName);
