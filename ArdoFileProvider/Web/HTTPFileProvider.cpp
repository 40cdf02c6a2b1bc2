/*
 * Holds what HTTP-based file providers share: the base URL, the cache settings, the trust policy
 * and one URLSession that is made on first use. Requests, listings and error mapping are left to
 * subclasses, and calling one that was not overridden ends the process. Handler tables are
 * prepared under the session's description, so a session needs its description before its tables
 * and its tables before its tasks. mutex_ guards the session, its delegate and the settings that
 * can change later.
 */
#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/UUID.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Relative paths resolve against the last slash: "file" against "/dav" gives "/file", but against
// "/dav/" it gives "/dav/file". A URL that already ends in a slash keeps its text, and an absent
// one stays absent.
std::optional<URL> withTrailingSlash(const std::optional<URL>& url) {
    if (!url) return std::nullopt;
    const std::string& text = url->absoluteString();
    if (text.ends_with("/")) return URL::string(text);
    return URL::string(text + "/");
}

} // namespace

HTTPFileProvider::HTTPFileProvider(const std::string& type, std::optional<URL> baseURL,
                                   std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache)
    : baseURL_(withTrailingSlash(baseURL)), cache_(std::move(cache)) {
    setCredential(std::move(credential));
    // With type "WebDAV" the queues are called "FileProvider.WebDAV" and
    // "FileProvider.WebDAV.Operation". The second is the one session() hands to the URLSession.
    std::string label = "FileProvider." + type;
    setDispatch_queue(DispatchQueue::make(label, DispatchQueue::Attributes::concurrent));
    setOperation_queue(OperationQueue::make(label + ".Operation"));
}

// Lets the session wind down. With the delegate this provider recorded, the delegate stays until
// the session is invalid; with any other, the handler tables are removed right here.
HTTPFileProvider::~HTTPFileProvider() {
    std::shared_ptr<URLSession> session;
    std::shared_ptr<SessionDelegate> delegate;
    {
        // The pointers are moved out under the lock and used after it is released, so nothing the
        // session does while being invalidated runs with mutex_ held.
        std::lock_guard lock(mutex_);
        session = std::move(session_);
        delegate = std::move(sessionDelegate_);
    }
    // A provider that was never asked for its session has nothing to wind down.
    if (!session) return;
    // The delegate outlives the provider until the session is done, so that the closures of
    // running tasks still answer their callers (with the cancellation) before the session's
    // table entries go.
    if (delegate && session->delegate() == delegate)
        delegate->retainUntilInvalid();
    else
        removeHandlerTables(session->sessionDescription());
    // Either way the session takes no new tasks; the setting decides whether running ones are
    // cancelled or may finish.
    if (cancelsTasksWhenReleased())
        session->invalidateAndCancel();
    else
        session->finishTasksAndInvalidate();
}

// Reports the missing override and ends the process. It does not return, which is why the
// value-returning methods below that call it have no return statement.
void HTTPFileProvider::abstract(const char* name) {
    std::fprintf(stderr,
                 "ArdoFileProvider/HTTPFileProvider: HTTPFileProvider is an abstract class. Please implement "
                 "%s in subclass.\n",
                 name);
    std::fflush(stderr);
    std::abort();
}

// Works only while a shared_ptr owns the provider, so not from the constructor or the destructor.
std::shared_ptr<HTTPFileProvider> HTTPFileProvider::self() {
    return std::dynamic_pointer_cast<HTTPFileProvider>(shared_from_this());
}

std::weak_ptr<HTTPFileProvider> HTTPFileProvider::weakSelf() {
    return self();
}

std::shared_ptr<URLSession> HTTPFileProvider::session() {
    // Held through the whole creation, so that two threads asking for the first time get the same
    // session and not one each.
    std::lock_guard lock(mutex_);
    if (session_) return session_;
    // Weak, because the provider holds the session and its delegate; a strong pointer back would
    // close a cycle and the destructor would never run.
    std::weak_ptr<FileProviderOperations> owner =
        std::dynamic_pointer_cast<FileProviderOperations>(shared_from_this());
    auto delegate = std::make_shared<SessionDelegate>(owner);
    URLSessionConfiguration configuration = URLSessionConfiguration::defaultConfiguration();
    configuration.urlCache = cache_;
    // Cached answers are served by runDataTask when useCache says so, never behind its back:
    // the session itself only keeps answers in the cache.
    configuration.requestCachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    // Copies the policy's current answer: a later setServerTrustPolicy does not change this
    // configuration. The field is read directly because the getter would lock mutex_ a second
    // time.
    configuration.tlsCertificateVerification = serverTrustPolicy_.evaluates();
    auto session = URLSession::make(configuration, delegate, operation_queue());
    // A fresh UUID keeps this session's tables apart from those of other sessions. It has to be
    // set before the next line, which uses it as the key.
    session->setSessionDescription(UUID().uuidString());
    prepareHandlerTables(session->sessionDescription());
    sessionDelegate_ = delegate;
    session_ = session;
    return session_;
}

// Puts a caller's session in place of the lazily made one; null is ignored. A description that is
// already set is kept, an empty one gets a new UUID.
void HTTPFileProvider::setSession(std::shared_ptr<URLSession> session) {
    if (!session) return;
    if (session->sessionDescription().empty()) session->setSessionDescription(UUID().uuidString());
    // Null when the session's delegate is of another type; startTransfer then skips observing
    // progress.
    auto delegate = std::dynamic_pointer_cast<SessionDelegate>(session->delegate());
    // Done before the session is stored, so no other thread can get it from session() while its
    // tables are still missing.
    prepareHandlerTables(session->sessionDescription());
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    sessionDelegate_ = std::move(delegate);
}

// Unlike sessionKey(), this does not create the session: the result is null until session() or
// setSession() has stored a delegate.
std::shared_ptr<SessionDelegate> HTTPFileProvider::sessionDelegate() const {
    std::lock_guard lock(mutex_);
    return sessionDelegate_;
}

std::string HTTPFileProvider::sessionKey() {
    return session()->sessionDescription();
}

bool HTTPFileProvider::useCache() const {
    std::lock_guard lock(mutex_);
    return useCache_;
}
void HTTPFileProvider::setUseCache(bool use) {
    std::lock_guard lock(mutex_);
    useCache_ = use;
}
bool HTTPFileProvider::validatingCache() const {
    std::lock_guard lock(mutex_);
    return validatingCache_;
}
void HTTPFileProvider::setValidatingCache(bool validate) {
    std::lock_guard lock(mutex_);
    validatingCache_ = validate;
}
ServerTrustPolicy HTTPFileProvider::serverTrustPolicy() const {
    std::lock_guard lock(mutex_);
    return serverTrustPolicy_;
}
void HTTPFileProvider::setServerTrustPolicy(ServerTrustPolicy policy) {
    std::lock_guard lock(mutex_);
    serverTrustPolicy_ = policy;
}

// Saves only the user name of the credential, not its password, and leaves out the base URL or the
// credential when there is none.
ResourceValues HTTPFileProvider::encode() const {
    ResourceValues archive;
    if (baseURL_) archive["baseURL"] = *baseURL_;
    if (auto credential = this->credential(); credential && credential->user)
        archive["credential"] = *credential->user;
    archive["useCache"] = useCache();
    archive["validatingCache"] = validatingCache();
    return archive;
}

// This and the other methods that only call abstract() must be overridden. Calling one aborts and
// does not go through the completion handler.
void HTTPFileProvider::contentsOfDirectory(const std::string&, ListingCompletion) {
    abstract("contentsOfDirectory(parent:completionHandler:)");
}
void HTTPFileProvider::attributesOfItem(const std::string&, ItemCompletion) {
    abstract("attributesOfItem(path:completionHandler:)");
}
void HTTPFileProvider::storageProperties(StorageCompletion) {
    abstract("storageProperties(completionHandler:)");
}
std::shared_ptr<Progress> HTTPFileProvider::searchFiles(const std::string&, bool, const FilePredicate&,
                                                        FoundItemHandler, ListingCompletion) {
    abstract("searchFiles(path:recursive:query:foundItemHandler:completionHandler:)");
}
std::shared_ptr<FileProvider> HTTPFileProvider::copy() const {
    abstract("copy(with:)");
}
URLRequest HTTPFileProvider::request(const FileOperationType&, bool, const ResourceValues&) {
    abstract("request(for:overwrite:attributes:)");
}
NSError HTTPFileProvider::serverError(FileProviderHTTPErrorCode, const std::string&,
                                      const std::optional<Data>&) {
    abstract("serverError(with:path:data:)");
}
// Unlike its neighbours this has a usable default: a subclass that doesn't override it reports no
// error from the response body.
std::optional<NSError> HTTPFileProvider::multiStatusError(const FileOperationType&, const Data&) {
    return std::nullopt;
}

std::shared_ptr<Progress> HTTPFileProvider::searchVideos(const std::string&, std::optional<std::string>,
                                                         FoundItemHandler, OperationCompletion) {
    return Progress::make(-1);
}

// Marks the progress as a download whatever the operation is; the rest comes from
// makeOperationProgress.
std::shared_ptr<Progress> HTTPFileProvider::transferProgress(const FileOperationType& operation,
                                                             int64_t total) {
    auto progress = makeOperationProgress(operation, total);
    progress->setUserInfoObject(std::string(NSProgressFileOperationKindDownloading),
                                NSProgressFileOperationKindKey);
    return progress;
}

// Links task and progress both ways, with the task's advance going to the progress and a cancelled
// progress cancelling the task, and only then starts the task. Resuming earlier could let a quick
// task run before it is observed.
void HTTPFileProvider::startTransfer(const std::shared_ptr<URLSessionTask>& task,
                                     const std::shared_ptr<Progress>& progress,
                                     const FileOperationType& operation, SessionDelegate::ObserveKind kind) {
    task->setTaskDescription(operation.jsonText().value_or(""));
    if (auto delegate = sessionDelegate()) delegate->observeProgress(task, progress, kind);
    // The handler lives as long as the progress, which a caller may keep for long; a weak pointer
    // avoids holding the task all that time, and cancelling after the task is gone does nothing.
    std::weak_ptr<URLSessionTask> weakTask = task;
    progress->setCancellationHandler([weakTask] {
        if (auto running = weakTask.lock()) running->cancel();
    });
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    task->resume();
}
