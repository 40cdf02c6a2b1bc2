/*
 * Checks an avatar address, downloads its bytes and decodes them into a picture for the caller.
 */
#include "Corvane_iOS/Settings/TraktAvatarLoad.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URL.h"

#include <algorithm>
#include <cctype>

void loadTraktAvatar(const std::string& address, std::function<void(std::shared_ptr<UIImage>)> done) {
    auto url = URL::string(address);
    auto scheme = url ? url->scheme().value_or("") : "";
    // Schemes ignore case, so "HTTPS" must pass like "https". Taking unsigned char keeps tolower
    // defined for bytes above 127.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // An address that does not parse or has another scheme ends here without a log line or a call
    // to done.
    if (!url || (scheme != "https" && scheme != "http")) return;
    ImageDownloader::shared().retrieveImage({url->absoluteString(), *url}, [done = std::move(done)](Result<Data> bytes) {
        if (!bytes) {
            CXLogger::error("Error: " + bytes.error().localizedDescription());
            return;
        }
        // Decoding happens on the main queue too, just before done.
        DispatchQueue::main()->async([done, data = *bytes] {
            auto picture = UIImage::fromData(data);
            if (!picture) {
                CXLogger::error("Error: the avatar is no image");
                return;
            }
            done(picture);
        });
    });
}
