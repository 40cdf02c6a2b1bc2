#include "ArdoFileProvider/FTP/FTPFileProvider.h"

#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "ArdoFileProvider/FTP/FTPReplyReader.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/SessionDelegate.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Operation.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UUID.h"

namespace {

// Every reply read asks for at most this much.
constexpr int64_t replyReadLimit = 4096;

// NUL anywhere, or a CR or LF that is not part of a CR LF line break.
bool hasStrayLineBreak(const std::string& command) {
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (c == '\0') return true;
        if (c == '\r' && (i + 1 >= command.size() || command[i + 1] != '\n')) return true;
        if (c == '\n' && (i == 0 || command[i - 1] != '\r')) return true;
    }
    return false;
}

int commandLineCount(const std::string& command) {
    int count = 1;
    for (size_t at = command.find("\r\n"); at != std::string::npos; at = command.find("\r\n", at + 2))
        ++count;
    return count;
}

struct Exchange {
    std::shared_ptr<FileProviderStreamTask> task;
    FTPReplyReader reader;
    double requestTimeout;
    double resourceTimeout;
    std::optional<URL> rootURL;
    FTPFileProvider::PreliminaryReplyHandler onPreliminaryReply;
    FTPFileProvider::CommandCompletion completion;

    Exchange(std::shared_ptr<FileProviderStreamTask> task, int commands)
        : task(std::move(task)), reader(commands) {}

    void fail(NSError error) { completion(std::nullopt, std::move(error)); }

    static void readReply(const std::shared_ptr<Exchange>& exchange) {
        // A 1xx reply is followed by its final one only when the transfer ends: that may take
        // as long as the whole load may.
        double timeout =
            exchange->reader.sawPreliminary() ? exchange->resourceTimeout : exchange->requestTimeout;
        exchange->task->readData(
            1, replyReadLimit, timeout,
            [exchange](std::optional<Data> data, bool atEOF, std::optional<NSError> error) {
                exchange->onRead(std::move(data), atEOF, std::move(error));
            });
    }

    void onRead(std::optional<Data> data, bool atEOF, std::optional<NSError> error) {
        if (error) return fail(std::move(*error));
        if (!data || data->empty()) {
            return fail(atEOF ? urlError(NSURLErrorNetworkConnectionLost, rootURL)
                              : urlError(NSURLErrorCannotParseResponse, rootURL));
        }
        switch (reader.feed(*data)) {
        case FTPReplyReader::Status::malformed:
            return fail(urlError(NSURLErrorCannotParseResponse, rootURL));
        case FTPReplyReader::Status::complete:
            return completion(reader.text(), std::nullopt);
        case FTPReplyReader::Status::needMore:
            break;
        }
        if (atEOF) return fail(urlError(NSURLErrorNetworkConnectionLost, rootURL));
        const bool preliminary = reader.takePreliminary();
        auto self = shared();
        readReply(self);
        if (preliminary && onPreliminaryReply) onPreliminaryReply(std::nullopt);
    }

    std::weak_ptr<Exchange> weak;
    std::shared_ptr<Exchange> shared() { return weak.lock(); }
};

} // namespace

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
    return "default";
}

std::optional<FTPFileProvider::Mode> FTPFileProvider::modeFrom(std::string_view text) {
    for (auto mode : {Mode::default_, Mode::passive, Mode::active, Mode::extendedPassive})
        if (textOf(mode) == text) return mode;
    return std::nullopt;
}

std::shared_ptr<FTPFileProvider> FTPFileProvider::make(URL baseURL, std::optional<URLCredential> credential) {
    return std::make_shared<FTPFileProvider>(std::move(baseURL), std::move(credential));
}

FTPFileProvider::FTPFileProvider(URL baseURL, std::optional<URLCredential> credential)
    : baseURL_(std::move(baseURL)),
      dispatch_queue_(DispatchQueue::make("FileProvider.FTP", DispatchQueue::Attributes::concurrent)),
      operation_queue_(OperationQueue::make("FileProvider.FTP.Operation")),
      credential_(std::move(credential)) {}

URL FTPFileProvider::url(const std::string& path) const {
    return defaultURL(path, baseURL_);
}

std::shared_ptr<URLSession> FTPFileProvider::session() {
    std::lock_guard lock(mutex_);
    if (_session) return _session;
    auto delegate = std::make_shared<SessionDelegate>(std::weak_ptr<FileProviderOperations>());
    delegate->setCredential(credential_);
    auto session =
        URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate, operation_queue_);
    session->setSessionDescription(UUID().uuidString());
    prepareHandlerTables(session->sessionDescription());
    sessionDelegate_ = std::move(delegate);
    _session = session;
    return _session;
}

void FTPFileProvider::setSession(std::shared_ptr<URLSession> session) {
    if (!session) return;
    if (session->sessionDescription().empty()) session->setSessionDescription(UUID().uuidString());
    prepareHandlerTables(session->sessionDescription());
    auto delegate = std::dynamic_pointer_cast<SessionDelegate>(session->delegate());
    std::lock_guard lock(mutex_);
    _session = std::move(session);
    sessionDelegate_ = std::move(delegate);
}

std::shared_ptr<SessionDelegate> FTPFileProvider::sessionDelegate() const {
    std::lock_guard lock(mutex_);
    return sessionDelegate_;
}

std::optional<URLCredential> FTPFileProvider::credential() const {
    std::lock_guard lock(mutex_);
    return credential_;
}

void FTPFileProvider::setCredential(std::optional<URLCredential> credential) {
    std::lock_guard lock(mutex_);
    credential_ = credential;
    if (sessionDelegate_) sessionDelegate_->setCredential(std::move(credential));
}

#define FTP_PROVIDER_SETTING(Type, getter, setter, member)                                                   \
    Type FTPFileProvider::getter() const {                                                                   \
        std::lock_guard lock(mutex_);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void FTPFileProvider::setter(Type value) {                                                               \
        std::lock_guard lock(mutex_);                                                                        \
        member = std::move(value);                                                                           \
    }
FTP_PROVIDER_SETTING(FTPFileProvider::Mode, mode, setMode, mode_)
FTP_PROVIDER_SETTING(bool, securedDataConnection, setSecuredDataConnection, securedDataConnection_)
FTP_PROVIDER_SETTING(bool, supportsRFC3659, setSupportsRFC3659, supportsRFC3659_)
FTP_PROVIDER_SETTING(bool, uploadByREST, setUploadByREST, uploadByREST_)
FTP_PROVIDER_SETTING(ServerTrustPolicy, serverTrustPolicy, setServerTrustPolicy, serverTrustPolicy_)
FTP_PROVIDER_SETTING(std::optional<bool>, showHiddenFiles, setShowHiddenFiles, showHiddenFiles_)
FTP_PROVIDER_SETTING(bool, isSearchVideo, setIsSearchVideo, isSearchVideo_)
#undef FTP_PROVIDER_SETTING

Result<std::string> FTPFileProvider::commandLine(std::string_view verb, std::string_view argument) const {
    if (argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        NSError error = urlError(NSURLErrorBadURL, url(""));
        error.userInfo[NSLocalizedDescriptionKey] = "An FTP command cannot carry a name with CR, LF or NUL.";
        return error;
    }
    std::string line(verb);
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
    if (hasStrayLineBreak(command)) {
        NSError error = urlError(NSURLErrorBadURL, url(""));
        error.userInfo[NSLocalizedDescriptionKey] = "An FTP command cannot carry NUL or a lone CR or LF.";
        completionHandler(std::nullopt, std::move(error));
        return;
    }
    const auto& configuration = session()->configuration();
    auto exchange = std::make_shared<Exchange>(task, commandLineCount(command));
    exchange->weak = exchange;
    exchange->requestTimeout = configuration.timeoutIntervalForRequest;
    exchange->resourceTimeout = configuration.timeoutIntervalForResource;
    exchange->rootURL = url("");
    exchange->onPreliminaryReply = std::move(onPreliminaryReply);
    exchange->completion = std::move(completionHandler);

    task->write(Data(command + "\r\n"), exchange->requestTimeout, [exchange](std::optional<NSError> error) {
        if (error) return exchange->fail(std::move(*error));
        if (exchange->task->state() == URLSessionTask::State::suspended) exchange->task->resume();
        Exchange::readReply(exchange);
    });
}
