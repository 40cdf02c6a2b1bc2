/*
 * Copies a provider's file record into a plain value and derives the source kind from the record's
 * run-time class. The constructor calls each accessor once and asks fileSourceTypeOfClass for the
 * kind, which walks a fixed table of class tests. Nothing in the result points back to the record,
 * so the record has to live only as long as the constructor runs.
 */
#include "Corvane_iOS/Model/VideoFileObject.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileObject.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileObject.h"
#include "ArdoFileProvider/Drives/Drive115FileObject.h"
#include "ArdoFileProvider/Drives/Drive123FileObject.h"
#include "ArdoFileProvider/Drives/Drive189FileObject.h"
#include "ArdoFileProvider/Drives/DropboxFileObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/OneDriveFileObject.h"
#include "ArdoFileProvider/Drives/PremiumizeFileObject.h"
#include "ArdoFileProvider/Drives/Yun139FileObject.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "ArdoFileProvider/SMB/SMBFileObject.h"
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"

#include <array>

namespace {

// Casting the pointer gives null on a mismatch, where casting a reference would throw. The test
// also holds for classes derived from Class, so in the table below a derived class must stand
// before its base to get a kind of its own.
template <class Class> bool isA(const FileObject& object) {
    return dynamic_cast<const Class*>(&object) != nullptr;
}

// One table row: a plain function pointer, which an isA instantiation converts to, and the kind it
// stands for.
struct ClassKind {
    bool (*matches)(const FileObject&);
    FileSourceProviderType type;
};

// Tested in this order; the first class the record is an instance of decides.
constexpr std::array<ClassKind, 13> classKinds{{
    {isA<GoogleDriveFileObject>, FileSourceProviderType::GoogleDrive},
    {isA<OneDriveFileObject>, FileSourceProviderType::OneDrive},
    {isA<DropboxFileObject>, FileSourceProviderType::Dropbox},
    {isA<BaiduDriveFileObject>, FileSourceProviderType::BaiduDrive},
    {isA<AliyunDriveFileObject>, FileSourceProviderType::AliyunDrive},
    {isA<LocalFileObject>, FileSourceProviderType::Local},
    {isA<SMBFileObject>, FileSourceProviderType::SMB},
    {isA<WebDavFileObject>, FileSourceProviderType::WebDAV},
    {isA<PremiumizeFileObject>, FileSourceProviderType::Premiumize},
    {isA<Yun139FileObject>, FileSourceProviderType::Yun139},
    {isA<Drive123FileObject>, FileSourceProviderType::Drive123},
    {isA<Drive115FileObject>, FileSourceProviderType::Drive115},
    {isA<Drive189FileObject>, FileSourceProviderType::Drive189},
}};

} // namespace

FileSourceProviderType fileSourceTypeOfClass(const FileObject& fileObject) {
    for (const auto& kind : classKinds)
        if (kind.matches(fileObject)) return kind.type;
    // A class that no row matches lands here, so a new provider class reads as Local until it gets
    // a row.
    return FileSourceProviderType::Local;
}

VideoFileObject::VideoFileObject(const FileObject& file)
    : id(file.resourceIdentifier()), isLocalFile(file.isLocalFile()),
      isFromCloudDrive(file.isFromCloudDrive()), name(file.name()), path(file.path()),
      realPath(file.realPath()), fileSize(file.size()), fileParent(file.parent()),
      creationDate(file.creationDate()), modifiedDate(file.modifiedDate()),
      thumbnailLink(file.thumbnailLink()), contentHash(file.contentHash()),
      fileSourceType(fileSourceTypeOfClass(file)) {
    // These three are set in the body because each is assigned only when the record has a value;
    // otherwise the optional stays empty.
    if (auto seconds = file.videoDuration()) videoDuration = static_cast<double>(*seconds);
    if (auto width = file.videoWidth()) videoWidth = *width;
    if (auto height = file.videoHeight()) videoHeight = *height;
}
