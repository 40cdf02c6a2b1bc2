// Handing a resolved item to the open core screen: link files resolved to the address they
// hold, the options rebuilt for the item, and the item, its list position and its versions
// published on the screen's view model. Main thread.

#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainQueueAnswer.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int effectivePort(const URL& url) {
    if (auto port = url.port()) return *port;
    return lowercased(url.scheme().value_or("")) == "https" ? 443 : 80;
}

// A link file may name only a web address: anything else (a file on this machine, an engine's
// special protocol) would let a text file on a share open what it likes.
std::optional<URL> linkAddress(const std::optional<std::string>& text) {
    if (!text || !SharedUtils::isPlayableStrmAddress(*text)) return std::nullopt;
    auto url = URL::string(trimmed(*text));
    if (!url) return std::nullopt;
    auto scheme = lowercased(url->scheme().value_or(""));
    if ((scheme != "http" && scheme != "https") || url->host().value_or("").empty()) return std::nullopt;
    return url;
}

bool sameOrigin(const URL& a, const URL& b) {
    return lowercased(a.scheme().value_or("")) == lowercased(b.scheme().value_or("")) &&
           lowercased(a.host().value_or("")) == lowercased(b.host().value_or("")) &&
           effectivePort(a) == effectivePort(b);
}

// The address for a log line: no user, password or query, which may carry credentials.
std::string loggable(const std::string& text) {
    auto url = URL::string(trimmed(text));
    if (!url) return "(not an address)";
    std::string out = url->scheme().value_or("") + "://" + url->host().value_or("");
    if (auto port = url->port()) out += ":" + std::to_string(*port);
    return out + url->path();
}

} // namespace

void PlayLauncher::handOver(std::optional<PlayableMediaItem> item, CoreLaunch launch,
                            std::shared_ptr<CXOptions> options,
                            std::shared_ptr<KZPlayerViewModel> viewModel) {
    if (!item) {
        viewModel->dismissPlayer();
        return;
    }
    if (item->fileExtension == "strm" && !item->isFromMediaServer) {
        auto linkFile = *item;
        parseStrmPlayItem(linkFile, [this, linkFile, launch = std::move(launch), options,
                                     viewModel](std::optional<std::string> text) mutable {
            auto address = linkAddress(text);
            if (!address) {
                showPlaybackFailedAlert();
                return;
            }
            auto played = linkFile;
            // The source's credential goes only where the link file itself was read from.
            if (!sameOrigin(*address, linkFile.url)) {
                played.basicAccessToken.reset();
                played.bearerAccessToken.reset();
            }
            played.url = *address;
            publish(std::move(played), std::move(launch), options, viewModel);
        });
        return;
    }
    publish(std::move(*item), std::move(launch), options, viewModel);
}

void PlayLauncher::publish(PlayableMediaItem item, CoreLaunch launch,
                           const std::shared_ptr<CXOptions>& options,
                           const std::shared_ptr<KZPlayerViewModel>& viewModel) {
    options->playableMediaItem = item;
    options->fileSourceProvider = launch.fileSourceProvider;
    options->mediaServerFileProvider = launch.mediaServerFileProvider;
    options->plexServerFileProvider = launch.plexServerFileProvider;
    options->sameFolderSubtitleList = launch.sameFolderSubtitleList;
    options->cloudDriveSubtitleList = launch.cloudDriveSubtitleList;
    options->mediaServerExternalSubtitleList = launch.mediaServerExternalSubtitleList;
    options->setupOptions();

    viewModel->subtitles.set(options->externalSubtitleParams());
    viewModel->url.set(item.url);
    viewModel->searchText.set(item.subtitleSearchName);
    launcherSetPlayIndex = launch.index;
    viewModel->currentPlayListItemIndex.set(launch.index);
    viewModel->playlistItems.set(launch.list);
    // The title reads as the library shows the item ("Show S1 E2 - Episode"); the search name
    // ("Show S01E02") is only what a subtitle search starts from. An item without a title (one
    // opened with parameters) keeps the search name.
    viewModel->title.set(item.title.empty() ? item.subtitleSearchName : item.title);

    int versionIndex = -1;
    if (options->selectedCloudMediaSource) {
        auto& list = options->cloudMediaSourceList;
        auto found = std::find_if(list.begin(), list.end(), [&](const CloudDriveMediaSource& source) {
            return source.id == options->selectedCloudMediaSource->id;
        });
        versionIndex = found == list.end() ? -1 : static_cast<int>(found - list.begin());
    }
    if (options->selectedMediaServerMediaSource && !options->mediaServerMediaSourceList.empty()) {
        auto& list = options->mediaServerMediaSourceList;
        auto found = std::find_if(list.begin(), list.end(), [&](const MediaServerMediaSource& source) {
            return source.id == options->selectedMediaServerMediaSource->id;
        });
        if (found != list.end()) versionIndex = static_cast<int>(found - list.begin());
    }
    launcherSetPlayVersionIndex = versionIndex;

    KZPlayerViewModel::Versions versions;
    for (auto& source : options->cloudMediaSourceList)
        versions.push_back(std::make_shared<CloudDriveVersion>(source));
    for (auto& source : options->mediaServerMediaSourceList)
        versions.push_back(std::make_shared<MediaServerVersion>(source));
    bool driveWithoutVersions = item.fileSourceType == FileSourceProviderType::BaiduDrive ||
                                item.fileSourceType == FileSourceProviderType::Drive115;
    if (!versions.empty() && !driveWithoutVersions) {
        viewModel->playItemVersions.set(versions);
        viewModel->currentPlayListItemVersionIndex.set(versionIndex);
    } else {
        // The previous item's versions belong to another file: none are offered for this one.
        viewModel->playItemVersions.set({});
        viewModel->currentPlayListItemVersionIndex.set(-1);
    }

    viewModel->playingCloudDriveResource = !(item.fileSourceType == FileSourceProviderType::Local ||
                                             item.fileSourceType == FileSourceProviderType::SMB);
    viewModel->mediaItemEndCreditTime = item.endCreditTime;
    viewModel->mediaItemIntroTime = item.introTime;
    viewModel->overview.set(item.overview);
    viewModel->posterImage.set(item.backdropImage);
}

// ---- Link files ------------------------------------------------------------------------------

void PlayLauncher::parseStrmPlayItem(const PlayableMediaItem& playableMediaItem,
                                     std::function<void(std::optional<std::string>)> completion) {
    auto answer = MainQueueAnswer<std::optional<std::string>>::make(std::move(completion));
    if (!playableMediaItem.fileSourceProviderId || !playableMediaItem.fileSourceId) {
        answer->answer(std::nullopt);
        return;
    }
    auto item = playableMediaItem;
    SharedUtils::getFileProvider(
        item.fileSourceId, item.fileSourceProviderId, [answer, item](std::shared_ptr<FileProvider> provider) {
            if (!provider) {
                answer->answer(std::nullopt);
                return;
            }
            std::shared_ptr<FileProviderBasic> basic = provider;
            bool byId = std::dynamic_pointer_cast<BaiduDriveFileProvider>(basic) != nullptr;
            std::string path = byId ? item.cloudDriveFileID.value_or("") : item.path;
            // The provider is kept until the read ends: the read
            // itself holds it only weakly.
            SharedUtils::getStrmContentOf(path, basic, [answer, basic](std::optional<std::string> text) {
                std::printf("[parseStrmPlayItem] parseStrmPlayItem with created file provider is %s\n",
                            text ? loggable(*text).c_str() : "NA");
                answer->answer(std::move(text));
            });
        });
}

// ---- Subtitle fonts --------------------------------------------------------------------------

std::string PlayLauncher::subtitleFontsFolder() {
    return FileManager::defaultManager().documentsDirectory() + "/mpv/fonts";
}

const std::vector<std::string>& PlayLauncher::subtitleFontNames() {
    static const std::vector<std::string> names{"PingFang SC Regular",
                                                "PingFangHeiTC-W4-Proportional W4-Proportional",
                                                "PingFangHK",
                                                "Majalla",
                                                "Majalla-Bold",
                                                "Bahij_Greta_Arabic",
                                                "Bahij_Greta_Arabic-Bold"};
    return names;
}

void PlayLauncher::setupSubtitleFonts() {
    if (!UIDevice::current().isSystemVersionAtLeast(18)) return;
    auto& files = FileManager::defaultManager();
    std::string folder = subtitleFontsFolder();
    KZOptions::classSettings().fontsDir.set(folder);
    if (!files.fileExists(folder)) (void)files.createDirectory(folder, true);
    std::string oldFont = files.documentsDirectory() + "/mpv/subfont.ttf";
    if (files.fileExists(oldFont)) (void)files.removeItem(oldFont);
    std::string resources = Bundle::main().resourcePath() + "/Fonts/";
    for (auto& name : subtitleFontNames()) {
        std::string destination = folder + "/" + name + ".ttf";
        if (files.fileExists(destination)) continue;
        // A missing resource or a failed copy leaves that font out; the others still come.
        (void)files.copyItem(resources + name + ".ttf", destination);
    }
}
