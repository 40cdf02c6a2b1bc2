/*
 * Builds FTP providers and carries their commands over a control connection. The make factory
 * checks and normalises the base URL before a provider exists, and decode and copyProvider go
 * through it too. The session, its delegate and the settings then sit behind one mutex.
 * sendCommand and sendCommands check the text for line breaks and pass it to startExchange, which
 * writes it once; an Exchange then reads again and again until FTPReplyReader finds the replies
 * complete, malformed or too long.
 */
#include "ArdoFileProvider/FTP/FTPFileProvider.h"

#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/FTP/FTPReplyReader.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/SessionDelegate.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Operation.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UUID.h"

#include <algorithm>
#include <cctype>

namespace {

// Every reply read asks for at most this much.
constexpr int64_t replyReadLimit = 4096;

// NUL anywhere, or a CR or LF that is not part of a CR LF line break.
bool hasStrayLineBreak(const std::string& command) {
    // "A\r\nB" passes: the CR sees an LF after it and the LF sees a CR before it. "A\n" is caught
    // at the LF, and "A\r" because nothing follows the CR.
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (c == '\0') return true;
        if (c == '\r' && (i + 1 >= command.size() || command[i + 1] != '\n')) return true;
        if (c == '\n' && (i == 0 || command[i - 1] != '\r')) return true;
    }
    return false;
}

// Tells the reader how many commands are to be answered. "USER a\r\nPASS b" holds one break and
// gives 2. A CR LF at the end would count as one more line, so commands come without it and
// startExchange adds the last one.
int commandLineCount(const std::string& command) {
    int count = 1;
    for (size_t at = command.find("\r\n"); at != std::string::npos; at = command.find("\r\n", at + 2))
        ++count;
    return count;
}

// State of one write and the reads that follow it. The callback of the pending write or read holds
// the owning pointer, so the exchange lives as long as an operation is outstanding and goes away
// after the last one.
struct Exchange {
    std::shared_ptr<FileProviderStreamTask> task;
    FTPReplyReader reader;
    double requestTimeout;
    double resourceTimeout;
    std::optional<URL> rootURL;
    FTPFileProvider::PreliminaryReplyHandler onPreliminaryReply;
    FTPFileProvider::CommandCompletion completion;
    FTPFileProvider::RepliesCompletion onReplies; // instead of `completion`: one reply per command

    // The errors of a reply too large, made up front (a read must not need the provider).
    NSError lineTooLong, replyTooLong;

    // The timeouts, URL, handlers and ready-made errors are left for startExchange, which must
    // fill them in before the write starts; the two timeouts hold no defined value until then.
    Exchange(std::shared_ptr<FileProviderStreamTask> task, int commands, size_t lineLimit, size_t replyLimit)
        : task(std::move(task)), reader(commands, lineLimit, replyLimit) {}

    // onReplies has to be tested first: for sendCommands the other handler is null and must not be
    // called.
    void fail(NSError error) {
        if (onReplies) return onReplies({}, std::move(error));
        completion(std::nullopt, std::move(error));
    }

    // Starts a single read; onRead starts the next one, so two reads never feed the reader at
    // once.
    static void readReply(const std::shared_ptr<Exchange>& exchange) {
        // A 1xx reply is followed by its final one only when the transfer ends: that may take
        // as long as the whole load may.
        double timeout =
            exchange->reader.sawPreliminary() ? exchange->resourceTimeout : exchange->requestTimeout;
        // A minimum of 1 byte lets the read return as soon as anything arrives. Asking for more
        // could wait out the timeout on a short reply that is already there in full.
        exchange->task->readData(
            1, replyReadLimit, timeout,
            [exchange](std::optional<Data> data, bool atEOF, std::optional<NSError> error) {
                exchange->onRead(std::move(data), atEOF, std::move(error));
            });
    }

    // Ends in exactly one of three ways: a failure, a completion, or another read. Each path that
    // calls a final handler returns at once, so that handler runs once per exchange.
    void onRead(std::optional<Data> data, bool atEOF, std::optional<NSError> error) {
        if (error) return fail(std::move(*error));
        // Nothing read at the end of the stream means the connection is gone. Nothing read while
        // it is still open counts as a bad response, which also keeps the exchange from reading in
        // an endless circle.
        if (!data || data->empty()) {
            return fail(atEOF ? urlError(NSURLErrorNetworkConnectionLost, rootURL)
                              : urlError(NSURLErrorCannotParseResponse, rootURL));
        }
        // The data is fed before atEOF is looked at, so a final reply that arrives together with
        // the server's close still completes. The end of the stream is a failure just when the
        // reader needs more.
        switch (reader.feed(*data)) {
        case FTPReplyReader::Status::malformed:
            return fail(urlError(NSURLErrorCannotParseResponse, rootURL));
        case FTPReplyReader::Status::tooLong:
            return fail(reader.lineTooLong() ? lineTooLong : replyTooLong);
        case FTPReplyReader::Status::complete:
            if (onReplies) return onReplies(reader.replies(), std::nullopt);
            return completion(reader.text(), std::nullopt);
        case FTPReplyReader::Status::needMore:
            break;
        }
        if (atEOF) return fail(urlError(NSURLErrorNetworkConnectionLost, rootURL));
        // Taken before the next read starts, since that read's callback feeds the same reader. The
        // handler is called last, with the read already under way, so slow work in it does not put
        // off asking for the final reply.
        const bool preliminary = reader.takePreliminary();
        auto self = shared();
        readReply(self);
        if (preliminary && onPreliminaryReply) onPreliminaryReply(std::nullopt);
    }

    // Set by startExchange right after construction. It is weak because an owning pointer to
    // itself would keep the exchange alive for good; lock() succeeds in onRead because the read
    // callback owns the exchange while it runs.
    std::weak_ptr<Exchange> weak;
    std::shared_ptr<Exchange> shared() { return weak.lock(); }
};

} // namespace

// These words are what encode stores and modeFrom looks for, so changing one makes archives
// already written lose their mode.
std::string FTPFileProvider::textOf(Mode mode) {
    switch (mode) {
    case Mode::default_:
        return "default";
    case Mode::passive:
        return "passive";
    case Mode::active:
        return "active";
    case Mode::extendedPassive:
        return "extendedPassive";
    }
    // Reached just for a value outside the enumerators, for instance one cast from an integer.
    return "default";
}

// Compares with the words of textOf, so the two can't drift apart, and case counts: "Passive"
// gives nullopt. A new mode must be added to this list as well, or its text is not read back.
std::optional<FTPFileProvider::Mode> FTPFileProvider::modeFrom(std::string_view text) {
    for (auto mode : {Mode::default_, Mode::passive, Mode::active, Mode::extendedPassive})
        if (textOf(mode) == text) return mode;
    return std::nullopt;
}

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold for bytes above 127.
std::string lowercased(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::shared_ptr<FTPFileProvider> FTPFileProvider::make(const URL& baseURL, Mode mode,
                                                       std::optional<URLCredential> credential,
                                                       std::shared_ptr<URLCache> cache) {
    const std::string scheme = lowercased(baseURL.scheme().value_or(""));
    if (scheme != "ftp" && scheme != "ftps" && scheme != "ftpes") return nullptr;
    if (!baseURL.host() || baseURL.host()->empty()) return nullptr;
    URLComponents parts(baseURL);
    // A port given in the URL is kept. ftpes shares 21 with plain ftp because it begins
    // unencrypted and switches to TLS by command, while ftps speaks TLS from the start.
    if (!parts.port) parts.port = scheme == "ftps" ? 990 : 21;
    // authenticatedURL resolves relative paths against this URL, and resolution replaces whatever
    // follows the last slash. Against "/pub" the name "a" would give "/a"; against "/pub/" it
    // gives "/pub/a".
    if (parts.percentEncodedPath.empty() || parts.percentEncodedPath.back() != '/')
        parts.percentEncodedPath += '/';
    auto normalised = parts.url();
    if (!normalised) return nullptr;
    return std::make_shared<FTPFileProvider>(PrivateKey{}, *normalised, mode, std::move(credential),
                                             std::move(cache));
}

// False selects active, not default_; the other two modes can be had just through the Mode
// overload.
std::shared_ptr<FTPFileProvider> FTPFileProvider::make(const URL& baseURL, bool passive,
                                                       std::optional<URLCredential> credential,
                                                       std::shared_ptr<URLCache> cache) {
    return make(baseURL, passive ? Mode::passive : Mode::active, std::move(credential), std::move(cache));
}

FTPFileProvider::FTPFileProvider(PrivateKey, URL baseURL, Mode mode, std::optional<URLCredential> credential,
                                 std::shared_ptr<URLCache> cache)
    : baseURL_(std::move(baseURL)), mode_(mode), basePath_([this] {
          // Reads baseURL_, so that member must stay declared before basePath_, as members are
          // initialised in declaration order. "/pub/" becomes "/pub" and "/" becomes empty, which
          // lets serverPath join with a single slash.
          std::string path = baseURL_.path();
          while (!path.empty() && path.back() == '/')
              path.pop_back();
          return path;
      }()),
      cache_(std::move(cache)) {
    setDispatch_queue(DispatchQueue::make("FileProvider.FTP", DispatchQueue::Attributes::concurrent));
    setOperation_queue(OperationQueue::make("FileProvider.FTP.Operation"));
    // Calls the base version directly, as there is no session delegate yet to pass the credential
    // on to; session() hands it over when it makes one.
    FileProviderBasic::setCredential(std::move(credential));
}

// The session is moved out under the lock but shut down after the lock is released, so cancelling
// tasks does not run with mutex_ held. A provider that never made or received a session has
// nothing to undo.
FTPFileProvider::~FTPFileProvider() {
    std::shared_ptr<URLSession> session;
    {
        std::lock_guard lock(mutex_);
        session = std::move(_session);
    }
    if (!session) return;
    // The description is the key under which prepareHandlerTables registered this session, so it
    // must not change during the session's life.
    removeHandlerTables(session->sessionDescription());
    session->invalidateAndCancel();
}

// shared_from_this needs an owning shared_ptr, which make provides; this can't be called from the
// constructor. The cast down and the removal of const both keep the same ownership count.
std::shared_ptr<FTPFileProvider> FTPFileProvider::sharedFTP() const {
    return std::const_pointer_cast<FTPFileProvider>(
        std::dynamic_pointer_cast<const FTPFileProvider>(shared_from_this()));
}

// Stores the user name but not the password, so decode has to be given a full credential to log in
// with one. Settings not written here, such as uploadByREST and the limits, start from their
// defaults after decoding.
ResourceValues FTPFileProvider::encode() const {
    ResourceValues archive;
    archive["baseURL"] = baseURL_;
    if (auto credential = this->credential(); credential && credential->user)
        archive["credential"] = *credential->user;
    archive["mode"] = textOf(mode_);
    // One lock around all four reads gives a matching set; the getters would lock separately and
    // could mix values from before and after a change.
    std::lock_guard lock(mutex_);
    archive["useCache"] = useCache_;
    archive["validatingCache"] = validatingCache_;
    archive["supportsRFC3659"] = supportsRFC3659_;
    archive["securedDataConnection"] = securedDataConnection_;
    return archive;
}

// Has two ways to come back without a provider: an error when the base URL is absent, and a
// successful result holding null when make refuses the URL. Callers must test for both.
Result<std::shared_ptr<FTPFileProvider>> FTPFileProvider::decode(const ResourceValues& archive,
                                                                 std::optional<URLCredential> credential) {
    auto base = resourceValue<URL>(archive, "baseURL");
    if (!base)
        return NSError(NSCocoaErrorDomain, NSCoderValueNotFoundError,
                       {{NSLocalizedDescriptionKey, "Base URL is not set."}});
    // Text that names no known mode is treated like missing text and falls back to the
    // "passiveMode" flag. With neither present the mode is active.
    std::optional<Mode> mode;
    if (auto text = resourceValue<std::string>(archive, "mode")) mode = modeFrom(*text);
    if (!mode)
        mode = resourceValue<bool>(archive, "passiveMode").value_or(false) ? Mode::passive : Mode::active;
    // A credential passed in wins over the archived user name, which yields a credential without a
    // password.
    if (!credential)
        if (auto user = resourceValue<std::string>(archive, "credential"))
            credential = URLCredential(*user, std::nullopt);
    auto provider = make(*base, *mode, std::move(credential), nullptr);
    if (!provider) return std::shared_ptr<FTPFileProvider>();
    // Settings the archive lacks read as false.
    provider->setUseCache(resourceValue<bool>(archive, "useCache").value_or(false));
    provider->setValidatingCache(resourceValue<bool>(archive, "validatingCache").value_or(false));
    provider->setSupportsRFC3659(resourceValue<bool>(archive, "supportsRFC3659").value_or(false));
    provider->setSecuredDataConnection(resourceValue<bool>(archive, "securedDataConnection").value_or(false));
    return provider;
}

// Goes through make, so the copy has its own queues and creates its own session on first use,
// while the cache object is shared with the original.
std::shared_ptr<FTPFileProvider> FTPFileProvider::copyProvider() const {
    auto made = make(baseURL_, mode_, credential(), cache());
    if (!made) return nullptr;
    made->setDelegate(delegate());
    made->setFileOperationDelegate(fileOperationDelegate());
    made->setUseCache(useCache());
    made->setValidatingCache(validatingCache());
    made->setSecuredDataConnection(securedDataConnection());
    made->setSupportsRFC3659(supportsRFC3659());
    return made;
}

// Created on first use, with the lock held throughout, so concurrent first callers get the same
// session. The handler tables are prepared before _session is set, so nobody can start a task on a
// session that lacks them.
std::shared_ptr<URLSession> FTPFileProvider::session() {
    std::lock_guard lock(mutex_);
    if (_session) return _session;
    auto delegate = std::make_shared<SessionDelegate>(std::weak_ptr<FileProviderOperations>());
    delegate->setCredential(credential());
    auto session =
        URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate, operation_queue());
    session->setSessionDescription(UUID().uuidString());
    prepareHandlerTables(session->sessionDescription());
    sessionDelegate_ = std::move(delegate);
    _session = session;
    return _session;
}

// Null is ignored, so this can't clear the session. An existing description is kept; an empty one
// is replaced by a UUID, since sessions sharing a key would share handler tables.
void FTPFileProvider::setSession(std::shared_ptr<URLSession> session) {
    if (!session) return;
    if (session->sessionDescription().empty()) session->setSessionDescription(UUID().uuidString());
    prepareHandlerTables(session->sessionDescription());
    // A delegate of another type gives null here. sessionDelegate() then returns null too, and
    // later credential changes stay in the provider without reaching that session.
    auto delegate = std::dynamic_pointer_cast<SessionDelegate>(session->delegate());
    std::lock_guard lock(mutex_);
    _session = std::move(session);
    sessionDelegate_ = std::move(delegate);
}

std::shared_ptr<SessionDelegate> FTPFileProvider::sessionDelegate() const {
    std::lock_guard lock(mutex_);
    return sessionDelegate_;
}

// Updates the live session's delegate as well, which holds a credential of its own from when the
// session was made. Without a session the base copy is enough, as session() reads it later.
void FTPFileProvider::setCredential(std::optional<URLCredential> credential) {
    FileProviderBasic::setCredential(credential);
    if (auto delegate = sessionDelegate()) delegate->setCredential(std::move(credential));
}

// Each setting is read and written under the provider's lock; `stored` is what a write keeps
// of `value` (limits are at least 1).
#define FTP_PROVIDER_SETTING(Type, getter, setter, member, stored)                                           \
    Type FTPFileProvider::getter() const {                                                                   \
        std::lock_guard lock(mutex_);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void FTPFileProvider::setter(Type value) {                                                               \
        std::lock_guard lock(mutex_);                                                                        \
        member = stored;                                                                                     \
    }
// Getters return copies, so a cache, policy or string obtained from one stays usable when another
// thread sets a new value.
FTP_PROVIDER_SETTING(std::shared_ptr<URLCache>, cache, setCache, cache_, std::move(value))
FTP_PROVIDER_SETTING(bool, useCache, setUseCache, useCache_, value)
FTP_PROVIDER_SETTING(bool, validatingCache, setValidatingCache, validatingCache_, value)
FTP_PROVIDER_SETTING(bool, securedDataConnection, setSecuredDataConnection, securedDataConnection_, value)
FTP_PROVIDER_SETTING(bool, supportsRFC3659, setSupportsRFC3659, supportsRFC3659_, value)
FTP_PROVIDER_SETTING(bool, uploadByREST, setUploadByREST, uploadByREST_, value)
FTP_PROVIDER_SETTING(ServerTrustPolicy, serverTrustPolicy, setServerTrustPolicy, serverTrustPolicy_, std::move(value))
FTP_PROVIDER_SETTING(std::string, anonymousPassword, setAnonymousPassword, anonymousPassword_, std::move(value))
FTP_PROVIDER_SETTING(int, walkConnectionLimit, setWalkConnectionLimit, walkConnectionLimit_, std::max(1, value))
FTP_PROVIDER_SETTING(int, walkDepthLimit, setWalkDepthLimit, walkDepthLimit_, std::max(1, value))
FTP_PROVIDER_SETTING(int64_t, replyLineLimit, setReplyLineLimit, replyLineLimit_, std::max<int64_t>(1, value))
FTP_PROVIDER_SETTING(int64_t, replyLimit, setReplyLimit, replyLimit_, std::max<int64_t>(1, value))
FTP_PROVIDER_SETTING(int64_t, listingSizeLimit, setListingSizeLimit, listingSizeLimit_, std::max<int64_t>(1, value))
FTP_PROVIDER_SETTING(int64_t, listingEntryLimit, setListingEntryLimit, listingEntryLimit_,
                     std::max<int64_t>(1, value))
#undef FTP_PROVIDER_SETTING

NSError FTPFileProvider::limitError(const std::string& what, int64_t limit, const std::string& setting,
                                    const std::string& path) const {
    // The message names the setting so that its reader knows which limit to raise. With replyLimit
    // at 500 it says "The FTP server's reply is over the limit of 500 (the replyLimit setting)."
    NSError error = urlError(NSURLErrorDataLengthExceedsMaximum, url(path));
    error.userInfo[NSLocalizedDescriptionKey] =
        what + " is over the limit of " + std::to_string(limit) + " (the " + setting + " setting).";
    return error;
}

NSError FTPFileProvider::replyLimitError(bool lineTooLong) const {
    return lineTooLong ? limitError("The FTP server's reply line", replyLineLimit(), "replyLineLimit")
                       : limitError("The FTP server's reply", replyLimit(), "replyLimit");
}

// With a base path of "/pub", "/a/b/" gives "/pub/a/b" and an empty path gives "/pub". With no
// base path an empty path gives "/", so the result always starts with a slash.
std::string FTPFileProvider::serverPath(const std::string& path) const {
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    std::string joined = basePath_;
    if (!relative.empty()) joined += "/" + relative;
    return joined.empty() ? "/" : joined;
}

// The result carries the user name and password in its text, so treat it as a secret. Without a
// credential both are cleared, even if the base URL held some. No path, or one that trims to
// nothing, gives the base itself.
URL FTPFileProvider::authenticatedURL(std::optional<std::string> path) const {
    std::string encoded;
    if (path) {
        std::string trimmedPath = *path;
        auto strip = [](char c) { return c == '/' || c == ' '; };
        // A leading slash would make the path absolute, and resolving it would drop the base path:
        // "/a" against "/pub/" gives "/a", not "/pub/a".
        while (!trimmedPath.empty() && strip(trimmedPath.front()))
            trimmedPath.erase(0, 1);
        while (!trimmedPath.empty() && strip(trimmedPath.back()))
            trimmedPath.pop_back();
        encoded = addingPercentEncoding(trimmedPath, filePathAllowedCharacterSet()).value_or(*path);
    }
    URLComponents parts(baseURL_);
    auto credential = this->credential();
    parts.setUser(credential ? credential->user : std::nullopt);
    parts.setPassword(credential ? credential->password : std::nullopt);
    URL base = parts.url().value_or(baseURL_);
    if (encoded.empty()) return base;
    return URL::resolve(encoded, base).value_or(base);
}

// Reports null, and does so from the queue, so the handler does not run inside the caller's own
// call.
void FTPFileProvider::storageProperties(StorageCompletion completionHandler) {
    dispatch_queue()->async([completionHandler = std::move(completionHandler)] {
        if (completionHandler) completionHandler(nullptr);
    });
}

// Builds one line without its ending, which startExchange adds: "CWD" and "/pub" give "CWD /pub".
// A break in a name would end the command early, and the rest would reach the server as a command
// of its own.
Result<std::string> FTPFileProvider::commandLine(std::string_view verb, std::string_view argument) const {
    // The explicit length of 3 is needed: built from the bare literal, the view would stop at the
    // NUL and not look for it.
    if (argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        NSError error = urlError(NSURLErrorBadURL, url(""));
        error.userInfo[NSLocalizedDescriptionKey] = "An FTP command cannot carry a name with CR, LF or NUL.";
        return error;
    }
    std::string line(verb);
    // An empty argument leaves the verb alone, without a trailing space.
    if (!argument.empty()) {
        line += ' ';
        line += argument;
    }
    return line;
}

void FTPFileProvider::sendCommand(const std::string& command,
                                  const std::shared_ptr<FileProviderStreamTask>& task, int minLength,
                                  PreliminaryReplyHandler onPreliminaryReply,
                                  CommandCompletion completionHandler) {
    // Unlike sendCommands, this accepts several lines joined by CR LF, and their replies come back
    // as one text. Refused text reaches the handler before this call returns, with nothing sent.
    if (hasStrayLineBreak(command)) {
        NSError error = urlError(NSURLErrorBadURL, url(""));
        error.userInfo[NSLocalizedDescriptionKey] = "An FTP command cannot carry NUL or a lone CR or LF.";
        completionHandler(std::nullopt, std::move(error));
        return;
    }
    startExchange(command, task, std::move(onPreliminaryReply), std::move(completionHandler), nullptr);
}

void FTPFileProvider::sendCommands(const std::vector<std::string>& commands,
                                   const std::shared_ptr<FileProviderStreamTask>& task,
                                   RepliesCompletion completionHandler) {
    std::string joined;
    for (const auto& command : commands) {
        // Each entry must be exactly one line, or the number of replies would no longer match the
        // number of commands. One bad entry refuses the whole batch before anything is written.
        if (command.empty() || command.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            NSError error = urlError(NSURLErrorBadURL, url(""));
            error.userInfo[NSLocalizedDescriptionKey] = "An FTP command cannot carry NUL, CR or LF.";
            completionHandler({}, std::move(error));
            return;
        }
        // The test for an empty string finds the first command reliably because empty commands
        // were refused above. "A" and "B" join to "A\r\nB".
        joined += (joined.empty() ? "" : "\r\n") + command;
    }
    startExchange(joined, task, nullptr, nullptr, std::move(completionHandler));
}

void FTPFileProvider::startExchange(const std::string& command,
                                    const std::shared_ptr<FileProviderStreamTask>& task,
                                    PreliminaryReplyHandler onPreliminaryReply,
                                    CommandCompletion completionHandler, RepliesCompletion onReplies) {
    const auto& configuration = session()->configuration();
    // The casts to size_t rely on the setters keeping both limits at 1 or more; a negative limit
    // would turn into a huge one.
    auto exchange =
        std::make_shared<Exchange>(task, commandLineCount(command), static_cast<size_t>(replyLineLimit()),
                                   static_cast<size_t>(replyLimit()));
    // Must be set before the write starts, because onRead gets its owning pointer from here to
    // start the next read.
    exchange->weak = exchange;
    exchange->lineTooLong = replyLimitError(true);
    exchange->replyTooLong = replyLimitError(false);
    exchange->requestTimeout = configuration.timeoutIntervalForRequest;
    exchange->resourceTimeout = configuration.timeoutIntervalForResource;
    exchange->rootURL = url("");
    exchange->onPreliminaryReply = std::move(onPreliminaryReply);
    exchange->completion = std::move(completionHandler);
    exchange->onReplies = std::move(onReplies);

    // All lines go out in a single write and reading begins when that write is reported done.
    // After a write error no read is started, so the handler hears of the failure once. The
    // callback holds the exchange and not the provider.
    task->write(Data(command + "\r\n"), exchange->requestTimeout, [exchange](std::optional<NSError> error) {
        if (error) return exchange->fail(std::move(*error));
        if (exchange->task->state() == URLSessionTask::State::suspended) exchange->task->resume();
        Exchange::readReply(exchange);
    });
}
