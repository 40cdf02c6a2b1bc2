/*
 * Makes the background download for a queued task whose file lies on a cloud drive or a WebDAV
 * server. registerDownloadTaskBuilders gives the manager one builder for each driver type. A
 * drive's builder renews the token, makes the provider, checks that it is reachable, runs the link
 * step from the driveKinds table and hands the result to requestFor, which fills in the record and
 * creates the request. WebDAV has a shorter path of its own. Tasks are held weakly between the
 * asynchronous steps, and a step that fails ends in an answer without a download.
 */
#include "Corvane_iOS/Downloads/DownloadTaskBuilders.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileObject.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileObject.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileObject.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileObject.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileObject.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileObject.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/BackgroundURLSession.h"
#include "Platform/Foundation/URLRequest.h"

#include <atomic>

namespace {

using Answer = std::function<void(DownloadTaskBuildAnswer)>;
using T = CXBackgroundTaskDriverType;

// The builder's one answer: later calls are dropped.
Answer answerOnce(Answer answer) {
    // Shared, because copying a std::function copies its captures: all copies of the answer must
    // see the same flag. exchange lets exactly one caller find false, even if two answer at the
    // same time.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answer = std::move(answer), answered](DownloadTaskBuildAnswer result) {
        if (!answered->exchange(true)) answer(std::move(result));
    };
}

// A value that was never stored stays absent and is not passed to the cipher.
std::optional<std::string> deciphered(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    return aesDecrypted(*stored);
}

// What a drive's link step found for the record.
struct Link {
    // Stays empty when `request` is set; requestFor then leaves the record's link alone.
    std::string url;
    // Absent when the step learned no size; the size already in the record is kept then.
    std::optional<int64_t> size;
    // Dropbox: the provider's own request instead of a link.
    std::optional<URLRequest> request;
};

using LinkFound = std::function<void(std::optional<Link> link, std::optional<NSError> error)>;
using LinkStep = std::function<void(const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info,
                                    const FileSourceProvider& given, LinkFound found)>;

// Selects the branch in requestFor: the task's own common request, the one with Yun139's headers,
// or the one the link step supplied.
enum class Request { common, yun139, provider };

// One drive kind: the provider class it must make, how it finds the link, whether the record
// keeps the token, and which request carries it.
struct DriveKind {
    // Run before the link step, which casts the provider to the same class and uses the result
    // without a null test. A new entry must name the same class in both places.
    std::function<bool(const std::shared_ptr<FileProvider>&)> isExpectedProvider;
    LinkStep link;
    // When false, the record's bearer token is cleared and not merely left as it was.
    bool writesToken = true;
    Request request = Request::common;
};

// Also false for a null provider, since casting a null pointer gives null.
template <class Provider> std::function<bool(const std::shared_ptr<FileProvider>&)> providerOf() {
    return [](const std::shared_ptr<FileProvider>& provider) {
        return std::dynamic_pointer_cast<Provider>(provider) != nullptr;
    };
}

// The file object's attributes on `path`, then `then` with the object when it is a `File`.
template <class File>
void withFile(const std::shared_ptr<FileProvider>& provider, const std::string& path, LinkFound found,
              std::function<void(std::shared_ptr<File>, LinkFound)> then) {
    // A failed lookup and an object of another class end the same way: no link and no error, as
    // the error passed here is not forwarded.
    provider->attributesOfItem(path, [found, then](std::shared_ptr<FileObject> file, std::optional<NSError>) {
        auto typed = std::dynamic_pointer_cast<File>(file);
        if (!typed) return found(std::nullopt, std::nullopt);
        then(typed, found);
    });
}

// The file object's own download link and size.
template <class File> LinkStep attributesLink() {
    return [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info, const FileSourceProvider&,
              LinkFound found) {
        withFile<File>(provider, info.sourcePath, found, [](std::shared_ptr<File> file, LinkFound found) {
            auto link = file->downloadURL();
            // An empty link counts as none, so the failure shows here and not later as a request
            // without a URL.
            if (!link || link->empty()) return found(std::nullopt, std::nullopt);
            found(Link{*link, file->size(), std::nullopt}, std::nullopt);
        });
    };
}

// Keeps "no URL" as "no link", which buildDriveTask turns into an answer without a download.
std::optional<Link> linkOf(const std::optional<URL>& url, std::optional<int64_t> size) {
    if (!url) return std::nullopt;
    return Link{url->absoluteString(), size, std::nullopt};
}

// The table is built on first use and never changes or goes away before the program ends. The
// asynchronous steps in buildDriveTask rely on this, as they hold references to its entries.
// Adding an entry is enough to have the drive registered.
const std::map<T, DriveKind>& driveKinds() {
    static const std::map<T, DriveKind> kinds = {
        {T::Dropbox,
         {providerOf<DropboxFileProvider>(),
          [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info, const FileSourceProvider&,
             LinkFound found) {
              auto dropbox = std::dynamic_pointer_cast<DropboxFileProvider>(provider);
              // Needs no lookup first: the provider builds the request from the path, so neither
              // link nor size is known, and the entry must use Request::provider.
              found(Link{"", std::nullopt, dropbox->downloadRequest(info.sourcePath)}, std::nullopt);
          },
          true, Request::provider}},
        {T::OneDrive, {providerOf<OneDriveFileProvider>(), attributesLink<FileObject>(), false}},
        {T::GoogleDrive, {providerOf<GoogleDriveFileProvider>(), attributesLink<GoogleDriveFileObject>()}},
        {T::BaiduDrive,
         {providerOf<BaiduDriveFileProvider>(),
          [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info, const FileSourceProvider&,
             LinkFound found) {
              // Looks the file up by its id and not by its path. The id may be dereferenced here
              // because buildDriveTask turns away records without one.
              withFile<BaiduDriveFileObject>(
                  provider, *info.cloudDriveFileID, found,
                  [provider](std::shared_ptr<BaiduDriveFileObject> file, LinkFound found) {
                      // Read only now, when the lookup has answered; without a credential there is
                      // no link, as the token has to go into it.
                      auto credential = provider->credential();
                      auto link = file->downloadURL();
                      if (!link || !credential) return found(std::nullopt, std::nullopt);
                      // Joined with "&", so the drive's link must already have a query part. The
                      // token becomes part of the link that is written to the record.
                      found(Link{*link + "&access_token=" + credential->password.value_or(""), file->size(),
                                 std::nullopt},
                            std::nullopt);
                  });
          }}},
        {T::AliyunDrive,
         {providerOf<AliyunDriveFileProvider>(),
          [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info, const FileSourceProvider&,
             LinkFound found) {
              // No size is passed on, so the record keeps the one it has.
              std::dynamic_pointer_cast<AliyunDriveFileProvider>(provider)->getDownloadUrl(
                  info.sourcePath, [found](std::optional<URL> link, std::shared_ptr<FileObject>, std::optional<Date>,
                                           std::optional<NSError>) { found(linkOf(link, std::nullopt), std::nullopt); });
          }}},
        {T::Premiumize, {providerOf<PremiumizeFileProvider>(), attributesLink<PremiumizeFileObject>()}},
        {T::Yun139,
         {providerOf<Yun139FileProvider>(),
          [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info,
             const FileSourceProvider& given, LinkFound found) {
              auto drive = std::dynamic_pointer_cast<Yun139FileProvider>(provider);
              // Copied, like the path below, because `given` and `info` are references that may be
              // gone when the drive answers.
              auto owner = given.name;
              withFile<Yun139FileObject>(provider, info.sourcePath, found,
                                         [drive, owner, path = info.sourcePath](std::shared_ptr<Yun139FileObject> file,
                                                                                LinkFound found) {
                                             // The size comes from this first lookup; the second
                                             // call returns just the link text, so the size is
                                             // carried along in its closure.
                                             auto size = file->size();
                                             drive->downloadRequest(
                                                 path, owner,
                                                 [found, size](std::optional<std::string> text, std::optional<NSError>) {
                                                     if (!text || text->empty()) return found(std::nullopt, std::nullopt);
                                                     found(Link{*text, size, std::nullopt}, std::nullopt);
                                                 });
                                         });
          },
          true, Request::yun139}},
        {T::Drive123,
         {providerOf<Drive123FileProvider>(),
          [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info, const FileSourceProvider&,
             LinkFound found) {
              auto drive = std::dynamic_pointer_cast<Drive123FileProvider>(provider);
              withFile<Drive123FileObject>(
                  provider, info.sourcePath, found,
                  [drive, path = info.sourcePath](std::shared_ptr<Drive123FileObject> file, LinkFound found) {
                      auto size = file->size();
                      // The link comes from a second call; the size is the one the attributes
                      // gave, not one from the file object passed here.
                      drive->getDownloadInfo(path, [found, size](std::optional<URL> link, std::shared_ptr<FileObject>,
                                                                 std::optional<Date>, std::optional<NSError> error) {
                          // The drive's refusal goes back with the empty answer: 5113 is its rate limit.
                          found(linkOf(link, size), link ? std::nullopt : error);
                      });
                  });
          }}},
        {T::Drive115,
         {providerOf<Drive115FileProvider>(),
          [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info, const FileSourceProvider&,
             LinkFound found) {
              auto drive = std::dynamic_pointer_cast<Drive115FileProvider>(provider);
              // Shared by both ways to a pick code. It holds the drive and the answer by value,
              // since it may run after this step has returned.
              auto fetch = [drive, found](const std::string& pickCode) {
                  drive->getDownloadURL(pickCode, [found](std::optional<URL> link, std::shared_ptr<Drive115FileObject> file,
                                                          std::optional<Date>, std::optional<NSError>) {
                      // The file object is needed for its size, so a link without one counts as a
                      // failure.
                      if (!link || !file) return found(std::nullopt, std::nullopt);
                      found(linkOf(link, file->size()), std::nullopt);
                  });
              };
              // With a pick code in the record the attributes lookup is saved; otherwise the code
              // is taken from the file object first.
              if (info.pickCode115) return fetch(*info.pickCode115);
              provider->attributesOfItem(info.sourcePath, [found, fetch](std::shared_ptr<FileObject> file,
                                                                         std::optional<NSError>) {
                  auto pickCode = file ? file->pickCode115() : std::nullopt;
                  if (!pickCode) return found(std::nullopt, std::nullopt);
                  fetch(*pickCode);
              });
          }}},
        {T::Drive189,
         {providerOf<Drive189FileProvider>(),
          [](const std::shared_ptr<FileProvider>& provider, const CXDownloadTaskInfo& info, const FileSourceProvider&,
             LinkFound found) {
              auto drive = std::dynamic_pointer_cast<Drive189FileProvider>(provider);
              withFile<Drive189FileObject>(
                  provider, info.sourcePath, found,
                  [drive, path = info.sourcePath](std::shared_ptr<Drive189FileObject> file, LinkFound found) {
                      auto size = file->size();
                      // This call's error is dropped: a refusal goes back as a missing link
                      // without a reason.
                      drive->downloadURL(path, [found, size](std::optional<URL> link, std::optional<NSError>) {
                          found(linkOf(link, size), std::nullopt);
                      });
                  });
          }}},
    };
    return kinds;
}

// Writes what the link step found into the record and makes the kind's request.
DownloadTaskBuildAnswer requestFor(const std::shared_ptr<CXDownloadTask>& task, const Link& link,
                                   std::optional<std::string> token, Request request) {
    // The task's manager may be gone after the waiting; the answer is empty then and the record
    // stays untouched.
    auto manager = task->manager();
    if (!manager) return {};
    auto name = task->taskInfo().fileName;
    // Asked for here, once the link is known, and written to the record together with it, so the
    // name can differ from the one the task was queued with.
    auto freeName = manager->uniqueDownloadFileName(name).second;
    task->updateTaskInfo([&](CXDownloadTaskInfo& info) {
        if (request != Request::provider) info.downloadUrl = link.url;
        info.fileName = freeName;
        // Written even when absent, so that no token from an earlier attempt stays in the record.
        info.bearerAccessToken = token;
        if (link.size) info.fileSize = *link.size;
    });
    // The record has to be complete before this point: yun139DownloadTask reads the link and the
    // token back from it.
    switch (request) {
    case Request::common: return {task->commonDownloadTask(), std::nullopt};
    case Request::yun139: return {yun139DownloadTask(*task), std::nullopt};
    // Dereferenced unchecked: a kind with Request::provider must set `request` in its link step,
    // as Dropbox does.
    case Request::provider: return {manager->backgroundSession()->downloadTask(*link.request), std::nullopt};
    }
    return {};
}

// Four waits in a row: token, reachability, link step and, inside that step, the drive's own
// calls. After each return to this function the task is locked again, and a task that was removed
// meanwhile gets an empty answer.
void buildDriveTask(T driver, const std::shared_ptr<CXDownloadTask>& task, const FileSourceProvider& given,
                    Answer answer) {
    // at() throws for a type that is not in the table; the registration passes only the table's
    // own keys.
    const auto& kind = driveKinds().at(driver);
    // Checked before the token is renewed, so a record that cannot succeed costs no request.
    if (driver == T::BaiduDrive && !task->taskInfo().cloudDriveFileID) return answer({});
    std::weak_ptr<CXDownloadTask> weak = task;
    SharedUtils::refreshCloudDriverToken(given, [weak, given, answer, &kind](std::optional<FileSourceProvider> renewed) {
        auto task = weak.lock();
        if (!task || !renewed) return answer({});
        // Built from the renewed account, as `given` still has the old token. `given` is kept for
        // the link step alone, where Yun139 takes the account's name from it.
        auto config = driveConfig(*renewed);
        auto provider = config ? fileProvider(*config) : nullptr;
        if (!provider || !kind.isExpectedProvider(provider)) return answer({});
        // The account stores the token enciphered, while the record gets it in plain form for the
        // request.
        std::optional<std::string> token = kind.writesToken ? deciphered(renewed->token) : std::nullopt;
        // The closure also captures the provider, which has no other owner here and would
        // otherwise be destroyed while its call is still running.
        provider->isReachable([weak, provider, given, answer, token, &kind](bool reachable, std::optional<NSError>) {
            auto task = weak.lock();
            if (!task || !reachable) return answer({});
            kind.link(provider, task->taskInfo(), given,
                      [weak, provider, answer, token, &kind](std::optional<Link> link, std::optional<NSError> error) {
                          auto task = weak.lock();
                          // The one place where a reason can go back with the failure. Of the link
                          // steps only Drive123 supplies an error, so for the others it is absent.
                          if (!task || !link) return answer({nullptr, error});
                          answer(requestFor(task, *link, token, kind.request));
                      });
        });
    });
}

// Takes the account as given, without renewing a token or testing reachability. It asks for the
// file's attributes, then for a link to it, and creates the common request from the completed
// record.
void buildWebDAVTask(const std::shared_ptr<CXDownloadTask>& task, const FileSourceProvider& record, Answer answer) {
    // Without server, scheme and port no address can be made, so the builder gives up before it
    // creates a provider.
    if (!record.server || !record.httpScheme || !record.httpPort) return answer({});
    WebDAVServerConfig config;
    config.name = record.name;
    config.server = *record.server;
    config.httpScheme = *record.httpScheme;
    config.httpPort = *record.httpPort;
    config.path = record.path;
    // An account without a user or password keeps these absent.
    config.user = deciphered(record.username);
    config.password = deciphered(record.password);
    auto webdav = std::dynamic_pointer_cast<WebDAVFileProvider>(fileProvider(config));
    if (!webdav) return answer({});
    std::weak_ptr<CXDownloadTask> weak = task;
    webdav->attributesOfItem(task->taskInfo().sourcePath, [weak, webdav, answer](std::shared_ptr<FileObject> file,
                                                                                   std::optional<NSError>) {
        // Just a test that the task still exists; it is not held during the next call but locked
        // anew when the link arrives.
        if (!file || !weak.lock()) return answer({});
        webdav->playableURL(file->path(), [weak, webdav, answer](std::optional<URL> link) {
            auto task = weak.lock();
            auto manager = task ? task->manager() : nullptr;
            if (!link || !manager) return answer({});
            auto freeName = manager->uniqueDownloadFileName(task->taskInfo().fileName).second;
            // A link that leads elsewhere (a redirect to storage) must not get the account's login,
            // and an account without one sends none: the provider's token of an empty login is
            // still the encoding of ":".
            auto login = webdav->credential();
            bool hasLogin = login && (!login->user.value_or("").empty() || !login->password.value_or("").empty());
            std::optional<std::string> basic;
            // Both conditions must hold, otherwise `basic` stays absent and the record is written
            // without a login.
            if (hasLogin && webdav->needUseBasicAccessToken()) basic = webdav->webDavBasicAccessToken();
            task->updateTaskInfo([&](CXDownloadTaskInfo& info) {
                // Link, name and login are written before commonDownloadTask is called. The size
                // is not touched, so the record keeps the one it had.
                info.downloadUrl = link->absoluteString();
                info.fileName = freeName;
                info.basicAccessToken = basic;
            });
            answer({task->commonDownloadTask(), std::nullopt});
        });
    });
}

} // namespace

// Works from the record alone, so link and bearer token must be in it before the call, as
// requestFor ensures. Without a usable link or a manager the result is null, which requestFor
// passes on as an answer without a download.
std::shared_ptr<BackgroundDownloadTask> yun139DownloadTask(CXDownloadTask& task) {
    auto info = task.taskInfo();
    auto url = URL::string(info.downloadUrl);
    auto manager = task.manager();
    if (!url || info.downloadUrl.empty() || !manager) return nullptr;
    // The open platform's id and secret are the app's own credentials (deployment settings,
    // the secret deciphered once); neither is ever logged.
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    request.setValue(DriveCredentials::yun139AppId(), "appid");
    request.setValue(DriveCredentials::yun139AppSecret(), "secretkey");
    // A missing token or device identifier is sent as an empty header value and does not stop the
    // request.
    request.setValue(info.bearerAccessToken.value_or(""), "accesstoken");
    request.setValue(SharedUtils::deviceIdentifier().value_or(""), "deviceid");
    request.setValue("10004", "channelid");
    return manager->backgroundSession()->downloadTask(request);
}

// Gives the manager one builder for WebDAV and one for each entry of driveKinds. Each wraps the
// answer in answerOnce first, so the manager hears from a build once at most, even if a provider
// calls back twice.
void registerDownloadTaskBuilders(CXDataTaskManager& manager) {
    manager.setDownloadTaskBuilder(T::WebDAV, [](const std::shared_ptr<CXDownloadTask>& task,
                                                 const FileSourceProvider& provider, const FileSource&,
                                                 std::function<void(DownloadTaskBuildAnswer)> answer) {
        buildWebDAVTask(task, provider, answerOnce(std::move(answer)));
    });
    for (const auto& [driver, kind] : driveKinds()) {
        (void)kind;
        // The driver type is captured by value; the entry itself is looked up again when a build
        // starts.
        manager.setDownloadTaskBuilder(driver, [driver](const std::shared_ptr<CXDownloadTask>& task,
                                                        const FileSourceProvider& provider, const FileSource&,
                                                        std::function<void(DownloadTaskBuildAnswer)> answer) {
            buildDriveTask(driver, task, provider, answerOnce(std::move(answer)));
        });
    }
}
