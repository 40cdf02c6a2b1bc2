# The libFuzzer build (scripts/fuzz, in build/fuzz with clang): every <Module>/fuzz/*.cpp
# becomes one fuzzer program, named after its file, whose seeds are the folder of that name
# beside it. Only the parsers and what they call are compiled, into small static libraries,
# so that this build stays short enough for every test run.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LUMORA_FUZZ needs clang (scripts/fuzz configures it)")
endif()

# Undefined behaviour stops the run like a crash, so that the fuzzer keeps the input.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

function(lumora_fuzz_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

lumora_fuzz_library(FuzzFoundation
  SOURCES Platform/Foundation/Data.cpp Platform/Foundation/Date.cpp
          Platform/Foundation/CocoaError.cpp Platform/Foundation/PropertyList.cpp
          Platform/Foundation/TextEncoding.cpp Platform/Foundation/CharacterSet.cpp
          Platform/Foundation/StringCompare.cpp Platform/Foundation/UUID.cpp
          Platform/Foundation/URL.cpp Platform/Foundation/DateFormatter.cpp
          Platform/Foundation/Locale.cpp Platform/Foundation/TimeZone.cpp Platform/Foundation/Bundle.cpp
          Platform/Foundation/StringTable.cpp Platform/Foundation/URLBookmark.cpp
          Platform/Foundation/CharsetDetector.cpp Platform/Foundation/URLComponents.cpp
          Platform/Foundation/PercentEncoding.cpp Platform/Foundation/HTTPResponseHead.cpp
          Platform/Foundation/HTTPURLResponse.cpp Platform/Foundation/HTTPHeaderFields.cpp
          Platform/Foundation/RegularExpression.cpp Platform/Foundation/JSON.cpp
          Platform/Foundation/JSONEvents.cpp
          Platform/Foundation/URLRequest.cpp Platform/Foundation/TransferRecords.cpp
          Platform/Foundation/ControlCharacters.cpp Platform/Foundation/CredentialedAddress.cpp
          Platform/Foundation/LogRedaction.cpp Platform/CoreMedia/MediaEnd.cpp
          Platform/CloudKit/CKValues.cpp Platform/CloudKit/Internal/FieldCoding.cpp
  DEPS Dep::Json Dep::Simdjson Dep::Pugixml Dep::ICU Dep::Uchardet Dep::OpenSSL)
target_compile_definitions(FuzzFoundation PRIVATE
  LUMORA_RESOURCE_DIR="${CMAKE_SOURCE_DIR}/Resources" LUMORA_VERSION="${PROJECT_VERSION}")
include(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.cmake)
lumora_build_info(${CMAKE_BINARY_DIR}/generated/BuildInfo.cpp)
target_sources(FuzzFoundation PRIVATE ${CMAKE_BINARY_DIR}/generated/BuildInfo.cpp)
lumora_fuzz_library(FuzzSubtitles
  SOURCES KZPlayerCore/Core/SubRipTimeCode.cpp KZPlayerCore/Subtitles/SubRipParser.cpp
          KZPlayerCore/Subtitles/TextScanner.cpp KZPlayerCore/Subtitles/KZParserProtocol.cpp
          KZPlayerCore/Subtitles/SubtitleEntry.cpp KZPlayerCore/Subtitles/AssScript.cpp
          KZPlayerCore/Subtitles/SubtitleServiceAnswers.cpp
  DEPS FuzzFoundation)
lumora_fuzz_library(FuzzProviderReplies
  SOURCES ArdoFileProvider/FTP/FTPReplyReader.cpp ArdoFileProvider/FTP/FTPListingParser.cpp
          ArdoFileProvider/Core/FileObject.cpp ArdoFileProvider/Core/FilePredicate.cpp
          ArdoFileProvider/Core/SyncXMLParser.cpp
          ArdoFileProvider/WebDAV/DavResponse.cpp ArdoFileProvider/Core/XMLDocument.cpp
          ArdoFileProvider/WebDAV/AlistAnswer.cpp
          ArdoFileProvider/Drives/AliyunDriveAnswer.cpp ArdoFileProvider/Drives/AliyunDriveFileObject.cpp
          ArdoFileProvider/Drives/AliyunVipInfo.cpp ArdoFileProvider/Core/CloudDriveMediaSource.cpp
          ArdoFileProvider/Drives/BaiduDriveAnswer.cpp ArdoFileProvider/Drives/BaiduDriveFileObject.cpp
          ArdoFileProvider/Drives/DropboxFileObject.cpp
          ArdoFileProvider/Drives/GoogleDriveFileObject.cpp ArdoFileProvider/Drives/OneDriveFileObject.cpp
          ArdoFileProvider/Drives/OneDriveRoute.cpp
          ArdoFileProvider/Drives/Drive189FileObject.cpp ArdoFileProvider/Drives/PremiumizeFileObject.cpp
          ArdoFileProvider/Drives/Yun139XML.cpp ArdoFileProvider/Drives/Yun139FileObject.cpp
          Platform/Foundation/XMLKeyedDecoder.cpp
          ArdoFileProvider/Drives/Drive115FileObject.cpp ArdoFileProvider/Drives/Drive123FileObject.cpp
          ArdoFileProvider/Drives/Drive115UserInfo.cpp ArdoFileProvider/Drives/DriveOpenAPIAnswer.cpp
          ArdoFileProvider/Core/ResourceKeys.cpp
          ArdoFileProvider/Core/FileProviderHTTPError.cpp ArdoFileProvider/Core/FileProviderHTTPErrorCode.cpp
          ArdoFileProvider/Drives/FileProvider115DriveError.cpp ArdoFileProvider/Drives/FileProvider123DriveError.cpp
          ArdoFileProvider/Drives/FileProvider189DriveError.cpp ArdoFileProvider/Drives/FileProviderAliyunDriveError.cpp
          ArdoFileProvider/Drives/FileProviderBaiduDriveError.cpp ArdoFileProvider/Drives/FileProviderDropboxError.cpp
          ArdoFileProvider/Drives/FileProviderGoogleDriveError.cpp ArdoFileProvider/Drives/FileProviderOneDriveError.cpp
          ArdoFileProvider/Drives/FileProviderPremiumizeDriveError.cpp
          ArdoFileProvider/Drives/FileProviderYun139DriveError.cpp ArdoFileProvider/Drives/DriveErrorBody.cpp
  DEPS FuzzMediaServerRecords FuzzFoundation Dep::Pugixml Dep::Json)
# The media-server item records and the mappings their cached form is written with.
lumora_fuzz_library(FuzzMediaServerRecords
  SOURCES ArdoFileProvider/MediaServer/MediaServerItem.cpp ArdoFileProvider/MediaServer/MediaServerItemStorage.cpp
          ArdoFileProvider/MediaServer/MediaServerMediaSource.cpp ArdoFileProvider/MediaServer/MediaServerMediaStream.cpp
          ArdoFileProvider/MediaServer/MediaServerItemType.cpp ArdoFileProvider/MediaServer/MediaServerItemCollectionType.cpp
          ArdoFileProvider/MediaServer/MediaServerPeopleType.cpp ArdoFileProvider/MediaServer/MediaServerStreamType.cpp
          ArdoFileProvider/MediaServer/MediaServerEmbyMapping.cpp ArdoFileProvider/MediaServer/MediaServerListReaders.cpp
          ArdoFileProvider/MediaServer/MediaServerPlexMapping.cpp ArdoFileProvider/MediaServer/PlexServerSection.cpp
          ArdoFileProvider/MediaServer/PlexRecord.cpp ArdoFileProvider/MediaServer/PlexMetadataPage.cpp
          ArdoFileProvider/MediaServer/PlexServer.cpp ArdoFileProvider/Web/RFCDate.cpp
          ArdoFileProvider/Core/ProviderLog.cpp
  DEPS FuzzFoundation Dep::Json)
lumora_fuzz_library(FuzzModelRecords
  SOURCES Corvane_iOS/Model/PlaylistRecords.cpp Corvane_iOS/Model/HomeResource.cpp
          Corvane_iOS/Model/ModelJSON.cpp Corvane_iOS/Model/MediaType.cpp
          Corvane_iOS/Model/LastLoadSubtitle.cpp Corvane_iOS/Model/OpenWithParams.cpp
          Corvane_iOS/Model/CachedPlayedItems.cpp
          Corvane_iOS/Model/AudioTrack.cpp Corvane_iOS/Model/AudioTrackName.cpp Corvane_iOS/Model/ChineseVariants.cpp
          Corvane_iOS/App/Foundation/LanguageNames.cpp Corvane_iOS/App/Foundation/Localized.cpp
          Corvane_iOS/App/Foundation/NumberTexts.cpp
          Corvane_iOS/Accounts/AccountAnswers.cpp
          Corvane_iOS/Trakt/TraktRecords.cpp
          Corvane_iOS/Model/FileSource.cpp Corvane_iOS/Model/FileSourceProvider.cpp
          Corvane_iOS/Model/FileSourceProviderType.cpp
          Corvane_iOS/Model/ServerConfigure.cpp Corvane_iOS/Database/RelationTrustRecords.cpp
          Corvane_iOS/Accounts/SharedUtils+StrmAddress.cpp Corvane_iOS/App/Launch/AppURLRouter+PlayRequest.cpp
          Corvane_iOS/App/Launch/SingleInstance+Message.cpp
          Corvane_iOS/Settings/PasscodeRecord.cpp
          Corvane_iOS/Sync/RecordKeyTables.cpp Corvane_iOS/Sync/SyncTypes.cpp
          Corvane_iOS/Model/MediaItemLocalInfo.cpp Corvane_iOS/Model/ModelSupport.cpp
  DEPS FuzzFoundation FuzzMediaServerRecords Dep::Json)

lumora_fuzz_library(FuzzNameAnalyzer
  SOURCES ScrapperNameAnalyzer/NamePartValue.cpp ScrapperNameAnalyzer/ScrapperNameAnalyzer.cpp
          ScrapperNameAnalyzer/NameRules.cpp ScrapperNameAnalyzer/NameText.cpp
          ScrapperNameAnalyzer/AnimeNameParser.cpp ScrapperNameAnalyzer/TitleLanguage.cpp
          Platform/NaturalLanguage/NLLanguageRecognizer.cpp
  DEPS FuzzFoundation Dep::ICU Dep::CLD2 Dep::Json)

# The queues and the file manager, for the readers that write files or hand work to a queue.
lumora_fuzz_library(FuzzDispatch
  SOURCES Platform/Foundation/FileManager.cpp Platform/Foundation/ContainerFile.cpp
          Platform/Foundation/DamagedFileAside.cpp Platform/Foundation/NSLog.cpp
          Platform/Dispatch/Clock.cpp Platform/Dispatch/ClockWait.cpp Platform/Dispatch/DispatchGroup.cpp
          Platform/Dispatch/DispatchQueue.cpp Platform/Dispatch/DispatchSemaphore.cpp
          Platform/Dispatch/DispatchWorkItem.cpp Platform/Dispatch/MainLoop.cpp
          Platform/Dispatch/Operation.cpp Platform/Dispatch/OperationQueue.cpp
          Platform/Dispatch/PermitLimiter.cpp Platform/Dispatch/Thread.cpp Platform/Dispatch/Timer.cpp
          Platform/Dispatch/Internal/Fatal.cpp Platform/Dispatch/Internal/TimerService.cpp
          Platform/Dispatch/Internal/WorkerPool.cpp
  DEPS FuzzFoundation)

# The subtitle archives' unpacking and its name rules, over libarchive, and the online
# subtitle services' answer readers.
lumora_fuzz_library(FuzzSubtitleArchives
  SOURCES ArdoSubtitleManager_iOS/ArchiveEntryNames.cpp ArdoSubtitleManager_iOS/SubtitleUnarchiver.cpp
          ArdoSubtitleManager_iOS/SubtitleFetching.cpp ArdoSubtitleManager_iOS/SubtitleTypes.cpp
          ArdoSubtitleManager_iOS/OPSubtitleAnswers.cpp ArdoSubtitleManager_iOS/ASSubtitleAnswers.cpp
  DEPS FuzzDispatch FuzzFoundation Dep::Archive Dep::Uchardet Dep::Json)

# The metadata proxy's answer readers, with the logger they write to (unconfigured, it drops
# every line) and what it needs; the metadata language is the fuzzer's own.
lumora_fuzz_library(FuzzScrapperAnswers
  SOURCES Corvane_iOS/Scraper/ScrapperAnswers.cpp Corvane_iOS/Model/TMDBJSON.cpp
          Corvane_iOS/Scraper/DNSResolverAnswers.cpp
          Corvane_iOS/Model/TMDBLanguageRules.cpp Corvane_iOS/Model/TMDBMovieInfo.cpp
          Corvane_iOS/Model/TMDBTVInfo.cpp Corvane_iOS/Model/TMDBTVSeasonsInfo.cpp
          Corvane_iOS/Model/TMDBTVEpisodeInfo.cpp Corvane_iOS/Model/TMDBMovieCollectionInfo.cpp
          Corvane_iOS/Scraper/TMDBSearchResult.cpp Corvane_iOS/Model/TMDBScrapeResult.cpp
          Corvane_iOS/Model/TMDBCreditList.cpp Corvane_iOS/Model/CreditJob.cpp
          Corvane_iOS/Model/FileNameExtractedMediaInfo.cpp Corvane_iOS/Model/TMDBRecords.cpp
          Corvane_iOS/App/Foundation/DateTexts.cpp Corvane_iOS/App/Foundation/MediaFileTypes+Han.cpp
          Corvane_iOS/App/Foundation/CXLogger.cpp Corvane_iOS/App/Foundation/RollingLogFile.cpp
          Platform/Foundation/DateComponentsFormatter.cpp
          Corvane_iOS/Scraper/LocalScrapperNFO.cpp Corvane_iOS/Model/LocalTVInfo.cpp
          Corvane_iOS/Model/LocalTVSeasonInfo.cpp Corvane_iOS/Model/LocalTVEpisodeInfo.cpp
          Corvane_iOS/Model/LocalMovieInfo.cpp
          Corvane_iOS/App/Foundation/StringCipher.cpp Corvane_iOS/App/Foundation/UserCipherKey.cpp
          Corvane_iOS/App/Foundation/AppConstants.cpp Corvane_iOS/App/Foundation/CXDefaults.cpp
          ArdoFileProvider/Drives/BaiduClientUserAgent.cpp Platform/Foundation/ProcessInfo.cpp
          Platform/Security/Crypto.cpp Platform/Foundation/UserDefaults.cpp
          Platform/Foundation/NotificationCenter.cpp
  DEPS FuzzModelRecords FuzzNameAnalyzer FuzzProviderReplies FuzzDispatch Dep::Spdlog Dep::Systemd Dep::ICU
       Dep::Json Dep::OpenSSL)
# A source's equality compares its secrets by their texts, which the cipher above reads: the two
# static libraries need each other.
target_link_libraries(FuzzModelRecords PUBLIC FuzzScrapperAnswers)

# Which library a module's fuzzers link.
set(LUMORA_FUZZ_DEPS
    "KZPlayerCore=FuzzSubtitles" "ArdoFileProvider=FuzzProviderReplies"
    "Corvane_iOS=FuzzScrapperAnswers" "Platform=FuzzFoundation"
    "ScrapperNameAnalyzer=FuzzNameAnalyzer" "ArdoSubtitleManager_iOS=FuzzSubtitleArchives")

add_custom_target(fuzz_targets)
set(fuzzers "")
foreach(pair IN LISTS LUMORA_FUZZ_DEPS)
  string(REGEX REPLACE "=.*" "" module ${pair})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${module}/*.cpp)
  list(FILTER found INCLUDE REGEX "/fuzz/[^/]+\\.cpp$")
  list(APPEND fuzzers ${found})
endforeach()
set(listing "")
foreach(f IN LISTS fuzzers)
  get_filename_component(exe ${f} NAME_WE)
  get_filename_component(dir ${f} DIRECTORY)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
  string(REGEX REPLACE "/.*" "" module ${rel})
  set(dep "")
  foreach(pair IN LISTS LUMORA_FUZZ_DEPS)
    if(pair MATCHES "^${module}=(.*)$")
      set(dep ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT dep)
    message(FATAL_ERROR "${rel}: no fuzz library for module ${module} in cmake/Fuzz.cmake")
  endif()
  add_executable(${exe} ${f})
  target_link_libraries(${exe} PRIVATE ${dep})
  target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${exe})
  # scripts/fuzz reads this list: program and seed folder per line.
  string(APPEND listing "${CMAKE_BINARY_DIR}/bin/${exe} ${dir}/${exe}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${listing}")
