#pragma once
// How the app's play-list entries and versions stand in the core player screen's lists: files
// of a folder, media-server items, and the drive and server versions of one entry.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "KZPlayerUI/KZPlayerItemVersion.h"
#include "KZPlayerUI/KZPlayerListItem.h"

#include <memory>

// A file of the folder a file was played from.
class FileObjectListItem : public KZPlayerListItemConvertible {
public:
    explicit FileObjectListItem(std::shared_ptr<FileObject> file) : file(std::move(file)) {}
    const std::shared_ptr<FileObject> file;

    std::string listItemIdentifier() const override { return file->name(); }
    std::string listItemTitle() const override { return file->name(); }
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::fileObject; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return std::nullopt; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override { return std::nullopt; }
};

// An item of a media server.
class MediaServerListItem : public KZPlayerListItemConvertible {
public:
    explicit MediaServerListItem(MediaServerItem item) : item(std::move(item)) {}
    const MediaServerItem item;

    std::string listItemIdentifier() const override { return item.id; }
    // An episode with season and episode numbers: "<series> <season-episode text> - <name>".
    std::string listItemTitle() const override;
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::mediaServerItem; }
    double listItemProgress() const override { return item.progress.value_or(0.0); }
    // The first image address present (thumb, primary, series primary).
    std::optional<URL> listItemThumbnail() const override;
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override {
        return SeasonEpisodeInfo{item.parentIndexNumber, item.indexNumber};
    }
};

class CloudDriveVersion : public KZPlayerItemVersionConvertible {
public:
    explicit CloudDriveVersion(CloudDriveMediaSource source) : source(std::move(source)) {}
    const CloudDriveMediaSource source;
    std::string id() const override { return source.id; }
    // An empty name stays empty; only a missing one is "NA".
    std::string shortName() const override { return source.name.value_or("NA"); }
    // The name and, when both sides are known, the smaller one with "P": "Movie 1080P". A name
    // without both sizes stands alone, with no blank after it.
    std::string displayName() const override;
    KZPlayerItemVersionType versionType() const override { return KZPlayerItemVersionType::cloudDrive; }
};

class MediaServerVersion : public KZPlayerItemVersionConvertible {
public:
    explicit MediaServerVersion(MediaServerMediaSource source) : source(std::move(source)) {}
    const MediaServerMediaSource source;
    std::string id() const override { return source.id.value_or("NA"); }
    // The server's label of the version; "udn" when it gives none. No other field is read.
    std::string shortName() const override { return source.name.value_or("udn"); }
    std::string displayName() const override { return shortName(); }
    KZPlayerItemVersionType versionType() const override { return KZPlayerItemVersionType::mediaServer; }
};
