/*
 * Names KZPlayer as the engine a layer uses when make() is given no factory of its own.
 */
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"

std::shared_ptr<MediaPlayerProtocol> KZPlayerLayer::makeDefaultEngine(const URL& url,
                                                                      std::shared_ptr<KZOptions> options) {
    return KZPlayer::make(url, std::move(options));
}
