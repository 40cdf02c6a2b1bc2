// The login on a new control connection: TLS, greeting, "AUTH TLS", data protection, USER and
// PASS, each step started from the previous one's completion.
#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FTPReplyReader.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Foundation/URLSession.h"

#include <atomic>
#include <cctype>

namespace {

std::string lowercased(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool beginsWith(const std::optional<std::string>& reply, std::string_view prefix) {
    return reply && reply->compare(0, prefix.size(), prefix) == 0;
}

struct Login {
    std::shared_ptr<FTPFileProvider> provider;
    std::shared_ptr<FileProviderStreamTask> task;
    OperationCompletion completion;
    std::optional<FTPReplyReader> greeting;
    double timeout = 60;
    bool secured = false;

    void done(std::optional<NSError> error) {
        auto handler = std::move(completion);
        completion = nullptr;
        if (handler) handler(std::move(error));
    }
    NSError replyError(const std::string& reply) const { return FileProviderFTPError(reply, "").nsError(); }
    NSError rootError(long code) const { return urlError(code, provider->url("")); }
};

void sendUser(const std::shared_ptr<Login>& login);

void readGreeting(const std::shared_ptr<Login>& login) {
    login->task->readData(
        1, 2048, login->timeout, [login](std::optional<Data> data, bool atEOF, std::optional<NSError> error) {
            if (error) return login->done(std::move(error));
            if (!data || data->empty()) return login->done(login->rootError(NSURLErrorCannotParseResponse));
            switch (login->greeting->feed(*data)) {
            case FTPReplyReader::Status::malformed:
                return login->done(login->rootError(NSURLErrorCannotParseResponse));
            case FTPReplyReader::Status::tooLong:
                return login->done(login->provider->replyLimitError(login->greeting->lineTooLong()));
            case FTPReplyReader::Status::needMore:
                if (atEOF) return login->done(login->rootError(NSURLErrorNetworkConnectionLost));
                return readGreeting(login);
            case FTPReplyReader::Status::complete:
                break;
            }
            const std::string text = login->greeting->text();
            if (text.compare(0, 2, "22") != 0) return login->done(login->replyError(text));
            const std::string scheme = lowercased(login->provider->baseURL()->scheme().value_or(""));
            if (!login->secured && scheme == "ftpes") {
                login->provider->sendCommand(
                    "AUTH TLS", login->task, 4, nullptr,
                    [login](std::optional<std::string> reply, std::optional<NSError> error) {
                        if (error) return login->done(std::move(error));
                        if (!beginsWith(reply, "23"))
                            return login->done(login->replyError(reply.value_or("")));
                        login->task->startSecureConnection();
                        login->secured = true;
                        sendUser(login);
                    });
                return;
            }
            sendUser(login);
        });
}

void sendPassword(const std::shared_ptr<Login>& login, const std::optional<URLCredential>& credential) {
    std::string password =
        credential && credential->password ? *credential->password : login->provider->anonymousPassword();
    // The password goes out as it is: a line break in it cannot be sent, and is refused.
    auto line = login->provider->commandLine("PASS", password);
    if (!line) return login->done(line.error());
    login->provider->sendCommand(*line, login->task, 4, nullptr,
                                 [login](std::optional<std::string> reply, std::optional<NSError> error) {
                                     if (error) return login->done(std::move(error));
                                     if (!reply || reply->empty())
                                         return login->done(
                                             login->rootError(NSURLErrorUserAuthenticationRequired));
                                     if (beginsWith(reply, "23")) return login->done(std::nullopt);
                                     login->done(login->replyError(*reply));
                                 });
}

void sendUserCommand(const std::shared_ptr<Login>& login) {
    auto credential = login->provider->credential();
    std::string user = credential && credential->user ? *credential->user : "anonymous";
    auto line = login->provider->commandLine("USER", user);
    if (!line) return login->done(line.error());
    login->provider->sendCommand(
        *line, login->task, 4, nullptr,
        [login, credential](std::optional<std::string> reply, std::optional<NSError> error) {
            if (error) return login->done(std::move(error));
            if (!reply || reply->empty()) return login->done(login->rootError(NSURLErrorBadServerResponse));
            if (beginsWith(reply, "23")) return login->done(std::nullopt);
            // 332 (an account wanted) is answered with the password too.
            if (beginsWith(reply, "33")) return sendPassword(login, credential);
            login->done(login->replyError(*reply));
        });
}

// Under TLS the data connections' protection is agreed first: a refusal ends the login, as
// the data connections would otherwise run unprotected or not at all.
void sendUser(const std::shared_ptr<Login>& login) {
    if (!login->secured) return sendUserCommand(login);
    login->provider->sendCommand(
        "PBSZ 0", login->task, 4, nullptr,
        [login](std::optional<std::string> reply, std::optional<NSError> error) {
            if (error) return login->done(std::move(error));
            if (!beginsWith(reply, "2")) return login->done(login->replyError(reply.value_or("")));
            const char* prot = login->provider->securedDataConnection() ? "PROT P" : "PROT C";
            login->provider->sendCommand(
                prot, login->task, 4, nullptr,
                [login](std::optional<std::string> reply, std::optional<NSError> error) {
                    if (error) return login->done(std::move(error));
                    if (!beginsWith(reply, "2")) return login->done(login->replyError(reply.value_or("")));
                    sendUserCommand(login);
                });
        });
}

} // namespace

std::shared_ptr<FileProviderStreamTask>
FTPFileProvider::makeControlConnection(const std::string& taskDescription) {
    const std::string host = baseURL_.host().value_or("");
    const int port = baseURL_.port().value_or(21);
    auto task = session()->fpstreamTask(host, port);
    task->setServerTrustPolicy(serverTrustPolicy());
    // Each control connection keeps its TLS session under a name of its own, which its data
    // connections present: servers that demand the control connection's session on data
    // connections (proftpd, vsftpd's require_ssl_reuse) would refuse the session of another
    // control connection to the same server running at the same time.
    static std::atomic<uint64_t> connections{0};
    task->setPeerID(host + ":" + std::to_string(port) + "#ftp-control-" + std::to_string(++connections));
    // Its session is resumed by every data connection: TLS 1.2, whose sessions resume more
    // than once (a TLS 1.3 ticket may be good for one data connection only, and servers send
    // none on upload connections).
    task->setSecurityLevel(StreamSocketSecurityLevel::tlsv1);
    // Command and reply alternate: the reply's reader wakes straight from the socket.
    task->setWaitsOnSocket(true);
    if (!taskDescription.empty()) task->setTaskDescription(taskDescription);
    return task;
}

void FTPFileProvider::connectAndLogin(const std::shared_ptr<FileProviderStreamTask>& task,
                                      OperationCompletion completionHandler) {
    auto login = std::make_shared<Login>();
    login->provider = sharedFTP();
    login->task = task;
    login->completion = std::move(completionHandler);
    login->timeout = session()->configuration().timeoutIntervalForRequest;
    login->greeting.emplace(1, static_cast<size_t>(replyLineLimit()), static_cast<size_t>(replyLimit()));
    if (task->serverTrustPolicy().kind == ServerTrustPolicy::Kind::disableEvaluation)
        providerLog(ProviderLogLevel::warning,
                    "FTP: the server's certificate is not checked (the provider's trust setting)");
    if (baseURL_.port() == 990 || lowercased(baseURL_.scheme().value_or("")) == "ftps") {
        task->startSecureConnection();
        login->secured = true;
    }
    if (task->state() == URLSessionTask::State::suspended) task->resume();
    readGreeting(login);
}
