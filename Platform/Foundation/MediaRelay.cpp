#include "Platform/Foundation/MediaRelay.h"

#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/URL.h"

struct MediaRelay::Item {
    std::string address;
    Headers engineHeaders;
};

bool MediaRelay::needed(const std::string& address, const Headers& headers) {
    if (CredentialedAddress::hasCredential(headers)) return true;
    auto url = URL::string(address);
    return url && (url->user() || url->password());
}

std::shared_ptr<MediaRelay> MediaRelay::open(const std::string&, const Headers&, bool, std::string* error) {
    if (error) *error = "The media relay is not available yet.";
    return nullptr;
}

MediaRelay::MediaRelay(std::shared_ptr<Item> item) : item_(std::move(item)) {}

MediaRelay::~MediaRelay() {
    close();
}

const std::string& MediaRelay::address() const {
    return item_->address;
}

const MediaRelay::Headers& MediaRelay::engineHeaders() const {
    return item_->engineHeaders;
}

void MediaRelay::close() {}
