// Operations that change the server or move contents: folders, moves, copies, removal, links,
// uploads, downloads, reads and writes. Each runs on a control connection of its own, tells
// the delegate its outcome and registers its undo.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UUID.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// The view is given its length of 3 because the set includes a NUL; built from the literal alone
// it would end before that NUL, and a NUL in a path would pass.
bool hasLineBreak(const std::string& path) {
    return path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// Puts exactly one slash in when the folder has none at its end: "/docs" and "/docs/" with "a"
// both give "/docs/a", and an empty folder gives "/a".
std::string joined(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Gives a path one leading slash and no trailing one, so that "docs/", "/docs" and "//docs//" are
// the same operation path and the same cache key. An empty path or one of slashes alone becomes
// "/". Doubled slashes inside the path stay.
std::string normalised(const std::string& path) {
    size_t first = path.find_first_not_of('/');
    if (first == std::string::npos) return "/";
    std::string result = "/" + path.substr(first);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

NSError fileExists(const std::string& path) {
    return cocoaError(NSFileWriteFileExistsError, path);
}

// A local file read by position.
class LocalFile {
public:
    // Opening can fail without a sign here, so the caller asks isOpen before the first read. The
    // object owns the descriptor until it is destroyed; the upload shares one object by
    // shared_ptr, so the descriptor stays open as long as a chunk may still be asked for.
    explicit LocalFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LocalFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    // pread takes the position with each call and leaves the descriptor's own offset alone, so a
    // chunk can be read again or out of order. Near the end the result is shorter than maximum,
    // and at the end it is empty: with 10 bytes, position 8 and maximum 4 give 2 bytes.
    Result<Data> read(int64_t position, size_t maximum) const {
        std::string buffer(maximum, '\0');
        ssize_t n = ::pread(fd_, buffer.data(), maximum, position);
        if (n < 0) return posixError(errno);
        buffer.resize(static_cast<size_t>(n));
        return Data(buffer);
    }

private:
    int fd_;
};

} // namespace

std::shared_ptr<FileProvider> FTPFileProvider::copy() const {
    return copyProvider();
}

// Common start of the operations here: checks the paths, asks the delegate, makes the progress,
// logs in on a new control connection and then runs body. Body takes over the logged-in connection
// and has to end it, through endOperation or a QUIT of its own. failed hears of a refused path or
// a failed login; later errors are body's to report.
std::shared_ptr<Progress> FTPFileProvider::startOperation(const FileOperationType& operation,
                                                          bool askDelegate, int64_t total,
                                                          std::vector<std::string> paths,
                                                          OperationCompletion failed, OperationBody body) {
    for (const auto& path : paths) {
        if (!hasLineBreak(path)) continue;
        // Nothing is sent: the name would add commands of its own.
        dispatch_queue()->async([failed, error = urlError(NSURLErrorBadURL, url(""))] { failed(error); });
        return nullptr;
    }
    // Asked before the connection is made, so a refusal costs no traffic. Null is then returned
    // and neither failed nor body runs.
    if (askDelegate)
        if (auto delegate = fileOperationDelegate())
            if (!delegate->fileProviderShouldDo(sharedOperations(), operation)) return nullptr;
    auto progress = makeOperationProgress(operation, total);
    auto control = makeControlConnection(operation.jsonText().value_or(""));
    // The login's completion holds the progress and the control connection, so a strong reference
    // from the progress back to the connection would tie the two together. The weak one lets the
    // connection go when the operation is over.
    std::weak_ptr<FileProviderStreamTask> weakControl = control;
    progress->setCancellationHandler([weakControl] {
        if (auto task = weakControl.lock()) task->cancel();
    });
    auto self = sharedFTP();
    connectAndLogin(control, [self, control, progress, failed, body](std::optional<NSError> error) {
        if (error) {
            // The connection is of no use after a failed login and is closed here, since body,
            // which would have ended it, does not run.
            control->cancel();
            return self->dispatch_queue()->async([failed, error] { failed(error); });
        }
        body(control, progress);
    });
    return progress;
}

// Common end of an operation whose login succeeded: says goodbye to the server, finishes the
// progress, then reports on the dispatch queue. Call it once per operation, as it sends QUIT and
// calls completion each time.
void FTPFileProvider::endOperation(const std::shared_ptr<FileProviderStreamTask>& control,
                                   const FileOperationType& operation,
                                   const std::shared_ptr<Progress>& progress, std::optional<NSError> error,
                                   OperationCompletion completion, bool undoable) {
    // The reply to QUIT is not waited for.
    sendCommand("QUIT", control, 4, nullptr,
                [control](std::optional<std::string>, std::optional<NSError>) { control->cancel(); });
    // After an error there is nothing left to cancel, so the handler goes and takes its reference
    // to the task with it.
    if (error && progress) progress->setCancellationHandler(nullptr);
    // The total can still be -1 for an unknown size or 0 for an empty file; both then count 1 as
    // completed. A known total of 5000 counts 5000.
    if (!error && progress) progress->setCompletedUnitCount(std::max<int64_t>(progress->totalUnitCount(), 1));
    auto self = sharedFTP();
    dispatch_queue()->async([self, operation, error, completion, undoable] {
        // The undo is registered before completion runs, so a caller can already undo from within
        // its completion. The delegate hears last.
        if (!error && undoable && self->canUndo(operation)) self->registerUndo(operation);
        if (completion) completion(error);
        self->notifyDelegate(operation, error);
    });
}

// Sends the steps one at a time, each after the reply to the one before, by calling itself with
// the rest of the list. A step is a verb, a path and the reply it accepts. The first error ends
// the sequence, with the remaining steps unsent; an empty list succeeds at once.
void FTPFileProvider::sendSequence(const std::shared_ptr<FileProviderStreamTask>& control,
                                   std::vector<std::tuple<std::string, std::string, std::string>> steps,
                                   OperationCompletion completion, std::function<void()> onStep) {
    if (steps.empty()) return completion(std::nullopt);
    // auto copies the step. The copy is needed, because the erase on the next line destroys the
    // first element.
    auto [verb, path, accepted] = steps.front();
    steps.erase(steps.begin());
    // A step with an empty path sends its verb without an argument. Otherwise the path is turned
    // into the server's form for the command, while the path as given goes on to sendExpecting.
    auto line = commandLine(verb, path.empty() ? std::string() : serverPath(path));
    if (!line) return completion(line.error());
    auto self = sharedFTP();
    sendExpecting(control, *line, path, accepted,
                  [self, control, steps = std::move(steps), completion,
                   onStep = std::move(onStep)](std::optional<NSError> error) mutable {
                      if (error) return completion(error);
                      // Counted after the reply was accepted, so removeTree's progress does not
                      // include a refused command.
                      if (onStep) onStep();
                      self->sendSequence(control, std::move(steps), completion, std::move(onStep));
                  });
}

// With overwrite, next runs at once, inside this call, and nothing is looked up. Otherwise next
// runs when the lookup is done, with a "file exists" error if an item was found and with no error
// if none was.
void FTPFileProvider::whenAbsent(const std::string& path, bool overwrite, OperationCompletion next) {
    if (overwrite) return next(std::nullopt);
    attributesOfItem(path, [path, next](std::shared_ptr<FileObject> item, std::optional<NSError>) {
        next(item ? std::optional<NSError>(fileExists(path)) : std::nullopt);
    });
}

std::shared_ptr<Progress>
FTPFileProvider::runCommands(const FileOperationType& operation, std::vector<std::string> paths,
                             std::vector<std::tuple<std::string, std::string, std::string>> steps,
                             OperationCompletion completionHandler) {
    // For operations that are a fixed list of commands on one connection. The steps are sent once
    // the login is through, and the outcome of the sequence goes to endOperation whether it
    // succeeded or not.
    auto self = sharedFTP();
    // Tells the completion first and the delegate second, in the order endOperation keeps, so
    // callers see the same order whether the failure came before or after the login.
    auto failed = [self, operation, completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(error);
        self->notifyDelegate(operation, error);
    };
    return startOperation(operation, true, 1, std::move(paths), failed,
                          [self, operation, steps, completionHandler](auto control, auto progress) {
                              self->sendSequence(control, steps, [=](std::optional<NSError> error) {
                                  self->endOperation(control, operation, progress, error, completionHandler);
                              });
                          });
}

std::shared_ptr<Progress> FTPFileProvider::create(const std::string& folder, const std::string& at,
                                                  OperationCompletion completionHandler) {
    // Joined first and normalised after, so the slashes of either argument do not matter: "new/"
    // at "/docs" gives "/docs/new", and "new" at "" gives "/new".
    const std::string path = normalised(joined(at, folder));
    return runCommands(FileOperationType::create(path), {path}, {{"MKD", path, "2"}},
                       std::move(completionHandler));
}

std::shared_ptr<Progress> FTPFileProvider::moveItem(const std::string& path, const std::string& to,
                                                    bool overwrite, OperationCompletion completionHandler) {
    const auto operation = FileOperationType::move(normalised(path), normalised(to));
    auto self = sharedFTP();
    if (!overwrite) {
        // The check needs a connection of its own, before the operation starts.
        auto progress = makeOperationProgress(operation);
        // With a free destination the method calls itself with overwrite set, which skips this
        // branch and goes on to the commands. With a taken one the error is reported here, since
        // no operation has been started that could end through endOperation.
        whenAbsent(operation.second.value(), false, [=](std::optional<NSError> error) {
            if (error) {
                if (completionHandler) completionHandler(error);
                return self->notifyDelegate(operation, error);
            }
            self->moveItem(path, to, true, completionHandler);
        });
        return progress;
    }
    // RNFR and RNTO are one rename in two commands and have to follow each other on the same
    // connection. 350 means that the server has the source and waits for the new name; without it
    // RNTO is not sent.
    return runCommands(operation, {operation.first, *operation.second},
                       {{"RNFR", operation.first, "350"}, {"RNTO", *operation.second, "2"}},
                       std::move(completionHandler));
}

std::shared_ptr<Progress> FTPFileProvider::copyItem(const std::string& path, const std::string& to,
                                                    bool overwrite, OperationCompletion completionHandler) {
    const auto operation = FileOperationType::copy(normalised(path), normalised(to));
    auto self = sharedFTP();
    auto failed = [self, operation, completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(error);
        self->notifyDelegate(operation, error);
    };
    return startOperation(
        operation, true, 1, {operation.first, *operation.second}, failed, [=](auto control, auto progress) {
            // Checked inside the operation here, unlike moveItem, so the control connection is
            // already logged in while the lookup runs, and a taken destination has to go through
            // endOperation to close it.
            self->whenAbsent(*operation.second, overwrite, [=](std::optional<NSError> error) {
                if (error) return self->endOperation(control, operation, progress, error, completionHandler);
                // The server-side copy works like a rename: CPFR names the source and has to be
                // answered with 350 before CPTO names the destination. Line breaks in either path
                // were refused by startOperation before the login.
                auto from = self->commandLine("SITE CPFR", self->serverPath(operation.first));
                self->sendCommand(
                    *from, control, 4, nullptr,
                    [=](std::optional<std::string> reply, std::optional<NSError> error) {
                        if (error)
                            return self->endOperation(control, operation, progress, error, completionHandler);
                        // 350 commits the operation to the server-side copy: a later refusal of
                        // CPTO is the final result and does not lead to the temporary file.
                        if (reply && reply->compare(0, 3, "350") == 0)
                            return self->sendSequence(control, {{"SITE CPTO", *operation.second, "2"}},
                                                      [=](std::optional<NSError> error) {
                                                          self->endOperation(control, operation, progress,
                                                                             error, completionHandler);
                                                      });
                        // No copy on the server (vsftpd refuses unknown SITE commands with 550,
                        // others with 500): through a temporary file, which goes whatever the
                        // outcome. A missing source shows in the retrieve.
                        self->copyThroughTemporaryFile(control, operation, progress,
                                                       [=](std::optional<NSError> error) {
                                                           self->endOperation(control, operation, progress,
                                                                              error, completionHandler);
                                                       });
                    });
            });
        });
}

void FTPFileProvider::copyThroughTemporaryFile(const std::shared_ptr<FileProviderStreamTask>& control,
                                               const FileOperationType& operation,
                                               const std::shared_ptr<Progress>& progress,
                                               OperationCompletion completion) {
    const std::string temporary =
        (std::filesystem::temp_directory_path() / ("lumora-ftp-copy-" + UUID().uuidString())).string();
    // One descriptor serves both halves: the retrieve writes through it and the store reads
    // through it, so it is opened for both. Mode 0600 keeps the contents from other local users
    // while they lie in the temporary folder.
    auto file =
        std::make_shared<int>(::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (*file < 0) return completion(cocoaError(NSFileWriteUnknownError, temporary));
    // Closes and removes the temporary file. It runs once on each way out after the file was
    // opened: when the retrieve fails, or when the store ends with or without an error.
    auto cleanup = [file, temporary] {
        ::close(*file);
        ::unlink(temporary.c_str());
    };
    auto self = sharedFTP();
    // The copy counts as two units, one for the download and one for the upload. A Progress made
    // between becomeCurrent and resignCurrent becomes a child that fills one unit, so a finished
    // download and half an upload stand at (1 + 0.5) / 2 = 75 percent.
    progress->setTotalUnitCount(2);
    progress->becomeCurrent(1);
    auto download = Progress::make(-1); // the retrieve learns no size
    progress->resignCurrent();
    retrieve(
        control, operation.first, 0, -1, nullptr,
        [file, temporary, download](int64_t position, const Data& chunk) -> std::optional<NSError> {
            // Each chunk is written at the position it came with. A short write counts as a
            // failure too, as on a full disk, so an incomplete file is not uploaded; the error
            // returned here goes back to the retrieve.
            if (::pwrite(*file, chunk.data(), chunk.size(), position) != static_cast<ssize_t>(chunk.size()))
                return cocoaError(NSFileWriteUnknownError, temporary);
            download->setCompletedUnitCount(position + static_cast<int64_t>(chunk.size()));
            return std::nullopt;
        },
        [=](std::optional<NSError> error) {
            if (error) {
                cleanup();
                return completion(error);
            }
            // The size of the temporary file is the number of bytes that arrived, the first point
            // at which it is known. It completes the download's progress and is the size announced
            // to store. Moving the descriptor's offset does no harm, as the reads use pread.
            const auto size = static_cast<int64_t>(::lseek(*file, 0, SEEK_END));
            download->setCompletedUnitCount(size);
            download->setTotalUnitCount(size);
            progress->becomeCurrent(1);
            auto upload = Progress::make(size);
            progress->resignCurrent();
            // Starts after the retrieve has completed, because both use the same control
            // connection, where one transfer has to end before the next begins.
            self->store(
                control, *operation.second, size,
                [file](int64_t position, size_t maximum) -> Result<Data> {
                    std::string buffer(maximum, '\0');
                    ssize_t n = ::pread(*file, buffer.data(), maximum, position);
                    if (n < 0) return posixError(errno);
                    buffer.resize(static_cast<size_t>(n));
                    return Data(buffer);
                },
                nullptr, [upload](int64_t, int64_t sent, int64_t) { upload->setCompletedUnitCount(sent); },
                [cleanup, completion](std::optional<NSError> error) {
                    cleanup();
                    completion(error);
                });
        });
}

std::shared_ptr<Progress> FTPFileProvider::removeItem(const std::string& path,
                                                      OperationCompletion completionHandler) {
    return removeTree(FileOperationType::remove(normalised(path)), std::move(completionHandler));
}

std::shared_ptr<Progress> FTPFileProvider::deleteItem(const std::string& path,
                                                      OperationCompletion completionHandler) {
    // Nothing is sent. The caller still hears, rather than waiting for a completion that
    // would never come.
    if (completionHandler)
        dispatch_queue()->async([completionHandler, error = cocoaError(NSFeatureUnsupportedError, path)] {
            completionHandler(error);
        });
    return nullptr;
}

// A file goes with DELE. A folder goes with SITE RMDIR where the server allows it; otherwise
// it is listed to its bottom, then its files go and its folders from the deepest up. Each reply is
// judged: the first refusal stops the removal and is reported with its path.
std::shared_ptr<Progress> FTPFileProvider::removeTree(const FileOperationType& operation,
                                                      OperationCompletion completionHandler) {
    // The three attempts run in turn on one control connection: DELE, SITE RMDIR, then the listed
    // items. A connection error ends the removal at once, while a refusal leads to the next
    // attempt.
    auto self = sharedFTP();
    const std::string path = operation.first;
    auto failed = [self, operation, completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(error);
        self->notifyDelegate(operation, error);
    };
    return startOperation(operation, true, 1, {path}, failed, [=](auto control, auto progress) {
        auto end = [=](std::optional<NSError> error) {
            self->endOperation(control, operation, progress, error, completionHandler);
        };
        // Takes DELE's refusal along, because that is the answer to report if the listing shows
        // that the path was not a folder after all.
        auto removeListed = [=](NSError refused) {
            self->listRecursively(
                path, nullptr, nullptr,
                [=](std::vector<std::shared_ptr<FileObject>> items, std::optional<NSError> listError) {
                    // Neither a file nor a folder that can be listed: DELE's answer stands.
                    if (listError) return end(refused);
                    std::vector<std::tuple<std::string, std::string, std::string>> steps;
                    std::vector<std::string> folders;
                    for (const auto& item : items) {
                        // Names in the listing come from the server and have not been through
                        // startOperation's check. The whole list is looked through before the
                        // first command goes out, so one bad name stops the removal while the
                        // listed items are still there.
                        if (hasLineBreak(item->path()))
                            return end(urlError(NSURLErrorBadURL, self->url(item->path())));
                        if (item->isDirectory())
                            folders.push_back(item->path());
                        else
                            steps.emplace_back("DELE", item->path(), "2");
                    }
                    // RMD needs an empty folder, so children go before parents. More slashes means
                    // deeper: "/a/b/c" has 3 and goes before "/a/b" with 2. The order among
                    // folders of equal depth does not matter, as neither can contain the other.
                    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
                        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
                    });
                    for (const auto& folder : folders)
                        steps.emplace_back("RMD", folder, "2");
                    // The folder itself goes last, after what it held. It is added by hand here,
                    // separately from the listed folders.
                    steps.emplace_back("RMD", path, "2");
                    // One unit of the removal's progress, counted command by command.
                    progress->becomeCurrent(1);
                    // For three files and two subfolders there are six steps with the folder
                    // itself, so each accepted command moves the removal on by a sixth.
                    auto removed = Progress::make(static_cast<int64_t>(steps.size()));
                    progress->resignCurrent();
                    self->sendSequence(control, std::move(steps), end, [removed] {
                        removed->setCompletedUnitCount(removed->completedUnitCount() + 1);
                    });
                });
        };
        auto line = self->commandLine("DELE", self->serverPath(path));
        self->sendCommand(
            *line, control, 4, nullptr, [=](std::optional<std::string> reply, std::optional<NSError> error) {
                if (error) return end(error);
                if (reply && reply->compare(0, 1, "2") == 0) return end(std::nullopt);
                // Made now, while DELE's reply is at hand, and used if the path turns out not to
                // be a folder that can be listed.
                const NSError refused = FileProviderFTPError(reply.value_or(""), path).nsError();
                auto rmdir = self->commandLine("SITE RMDIR", self->serverPath(path));
                self->sendCommand(*rmdir, control, 4, nullptr,
                                  [=](std::optional<std::string> reply, std::optional<NSError> error) {
                                      if (error) return end(error);
                                      if (!reply || reply->empty())
                                          return end(urlError(NSURLErrorBadServerResponse, self->url(path)));
                                      if (reply->compare(0, 1, "2") == 0) return end(std::nullopt);
                                      // Item by item: servers without the command answer 500 or 502, and
                                      // vsftpd refuses every SITE command to anonymous users with 550. A
                                      // path that is no folder either keeps DELE's answer.
                                      removeListed(refused);
                                  });
            });
    });
}

void FTPFileProvider::createSymbolicLink(const std::string& at, const std::string& withDestinationPath,
                                         OperationCompletion completionHandler) {
    const auto operation = FileOperationType::link(normalised(at), withDestinationPath);
    auto self = sharedFTP();
    auto failed = [self, operation, completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(error);
        self->notifyDelegate(operation, error);
    };
    // The Progress is not handed on, as the method returns nothing; the outcome reaches the caller
    // through the completion and the delegate. The target is checked for line breaks along with
    // the link's path, since both end up in a command.
    startOperation(
        operation, true, 1, {operation.first, withDestinationPath}, failed, [=](auto control, auto progress) {
            // The server reads a relative target from its working folder: the link's own.
            const std::string link = operation.first;
            // "/docs/link" gives the parent "/docs" and the name "link". For "/link" the parent is
            // empty, and CWD is sent with "/" instead.
            const std::string parent = link.substr(0, link.find_last_of('/'));
            const std::string name = link.substr(link.find_last_of('/') + 1);
            // An absolute target is a path of this provider and is turned into the server's form.
            // A relative one, such as "../file", goes out untouched, since the CWD below gives it
            // its meaning.
            const std::string target = withDestinationPath.starts_with("/")
                                           ? self->serverPath(withDestinationPath)
                                           : withDestinationPath;
            // The change of folder affects this control connection alone, which the operation
            // closes at its end, so other operations keep their working folder.
            self->sendSequence(
                control, {{"CWD", parent.empty() ? "/" : parent, "2"}}, [=](std::optional<NSError> error) {
                    if (error)
                        return self->endOperation(control, operation, progress, error, completionHandler);
                    auto line = self->commandLine("SITE SYMLINK", target + " " + name);
                    self->sendExpecting(control, *line, link, "2", [=](std::optional<NSError> error) {
                        self->endOperation(control, operation, progress, error, completionHandler);
                    });
                });
        });
}

// ---- Uploads, downloads, reads and writes ----

std::shared_ptr<Progress> FTPFileProvider::upload(const FileOperationType& operation, const std::string& to,
                                                  int64_t size, bool overwrite, ChunkSource source,
                                                  std::shared_ptr<void> keepAlive,
                                                  OperationCompletion completionHandler) {
    // Shared by the upload of a local file and by writeContents, which differ in their chunk
    // source. The last completion below mentions keepAlive so that the nested lambdas capture it,
    // and what the source reads from lives until the transfer has ended.
    auto self = sharedFTP();
    auto failed = [self, operation, completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(error);
        self->notifyDelegate(operation, error);
    };
    return startOperation(operation, true, size, {to}, failed, [=](auto control, auto progress) {
        self->whenAbsent(to, overwrite, [=](std::optional<NSError> error) {
            if (error) return self->endOperation(control, operation, progress, error, completionHandler);
            std::weak_ptr<Progress> weakProgress = progress;
            // Starts once the destination is known to be free or may be overwritten. The source is
            // asked for chunks by position, and size may be -1 when it is not known.
            self->store(
                control, to, size, source,
                [weakProgress](std::shared_ptr<FileProviderStreamTask> data) {
                    std::weak_ptr<FileProviderStreamTask> weakData = data;
                    // Replaces the handler set by startOperation: from now on cancelling the
                    // progress cancels the data connection, not the control connection, so
                    // endOperation can still send its QUIT on the latter.
                    if (auto progress = weakProgress.lock())
                        progress->setCancellationHandler([weakData] {
                            if (auto task = weakData.lock()) task->cancel();
                        });
                },
                [self, operation, weakProgress](int64_t, int64_t sent, int64_t total) {
                    auto progress = weakProgress.lock();
                    if (!progress) return;
                    // The total is set again with each report, because the progress may have
                    // started with an unknown one. The delegate then gets the fraction worked out
                    // from both counts.
                    progress->setTotalUnitCount(total);
                    progress->setCompletedUnitCount(sent);
                    self->notifyDelegate(operation, progress->fractionCompleted());
                },
                [=](std::optional<NSError> error) {
                    (void)keepAlive;
                    self->endOperation(control, operation, progress, error, completionHandler);
                });
        });
    });
}

std::shared_ptr<Progress> FTPFileProvider::copyItem(const URL& localFile, const std::string& to,
                                                    bool overwrite, OperationCompletion completionHandler) {
    const std::string local = localFile.path();
    std::error_code code;
    auto status = std::filesystem::status(local, code);
    // status follows symbolic links, so a link to a regular file is accepted. Something that
    // exists but is no regular file is reported as a folder, and a failed lookup as a missing
    // file. The answer comes over the queue, and no connection is made.
    if (code || !std::filesystem::exists(status) || !std::filesystem::is_regular_file(status)) {
        const long error =
            !code && std::filesystem::exists(status) ? NSURLErrorFileIsDirectory : NSURLErrorFileDoesNotExist;
        dispatch_queue()->async([completionHandler, error = urlError(error, localFile)] {
            if (completionHandler) completionHandler(error);
        });
        return nullptr;
    }
    auto file = std::make_shared<LocalFile>(local);
    if (!file->isOpen()) {
        dispatch_queue()->async([completionHandler, error = cocoaError(NSFileReadNoPermissionError, local)] {
            if (completionHandler) completionHandler(error);
        });
        return nullptr;
    }
    // If the size cannot be read, code is set and the upload starts with -1, an unknown size,
    // instead of failing.
    const auto size = static_cast<int64_t>(std::filesystem::file_size(local, code));
    return upload(
        FileOperationType::copy(local, normalised(to)), normalised(to), code ? -1 : size, overwrite,
        [file](int64_t position, size_t maximum) { return file->read(position, maximum); }, file,
        std::move(completionHandler));
}

std::shared_ptr<Progress> FTPFileProvider::writeContents(const std::string& path,
                                                         std::optional<Data> contents, bool, bool overwrite,
                                                         OperationCompletion completionHandler) {
    // Without contents an empty file is written. The bytes are held by a shared_ptr, so the chunk
    // source and keepAlive refer to one copy of them.
    auto bytes = std::make_shared<Data>(contents.value_or(Data()));
    return upload(
        FileOperationType::modify(normalised(path)), normalised(path), static_cast<int64_t>(bytes->size()),
        overwrite,
        [bytes](int64_t position, size_t maximum) -> Result<Data> {
            // The check has to come first, as the subtraction below it would wrap around for a
            // position beyond the end. Ten bytes asked for in chunks of 4 come as 4, 4 and 2, then
            // as empty data, which marks the end.
            if (position >= static_cast<int64_t>(bytes->size())) return Data();
            const size_t count = std::min(maximum, bytes->size() - static_cast<size_t>(position));
            return Data(std::string(reinterpret_cast<const char*>(bytes->data()) + position, count));
        },
        bytes, std::move(completionHandler));
}

std::shared_ptr<Progress> FTPFileProvider::copyItem(const std::string& path, const URL& toLocalURL,
                                                    OperationCompletion completionHandler) {
    const auto operation = FileOperationType::copy(normalised(path), toLocalURL.path());
    // The temporary name starts with a dot and carries a new UUID: "/tmp/a.txt" is received as
    // "/tmp/.a.txt.<UUID>.part". Two downloads to one destination therefore do not write into each
    // other's file.
    const std::filesystem::path destination = toLocalURL.path();
    // Beside the destination, so that the finished file is renamed into place.
    const std::string temporary = (destination.parent_path() / ("." + destination.filename().string() + "." +
                                                                UUID().uuidString() + ".part"))
                                      .string();
    auto self = sharedFTP();
    auto failed = [self, operation, completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(error);
        self->notifyDelegate(operation, error);
    };
    return startOperation(operation, true, -1, {operation.first}, failed, [=](auto control, auto progress) {
        // Created after the login, so a failed login or a refusal by the delegate leaves no file
        // behind.
        auto file =
            std::make_shared<int>(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (*file < 0)
            return self->endOperation(control, operation, progress,
                                      cocoaError(NSFileWriteUnknownError, destination.string()),
                                      completionHandler, false);
        // Asks for the item for the sake of its size. Without an answer the download goes ahead
        // all the same, with the total left at -1.
        self->attributesOfItem(
            operation.first, [=](std::shared_ptr<FileObject> item, std::optional<NSError>) {
                const int64_t total = item ? item->size() : -1;
                if (total >= 0) progress->setTotalUnitCount(total);
                std::weak_ptr<Progress> weakProgress = progress;
                self->retrieve(
                    control, operation.first, 0, -1,
                    [weakProgress](std::shared_ptr<FileProviderStreamTask> data) {
                        std::weak_ptr<FileProviderStreamTask> weakData = data;
                        // Once the data connection exists, cancelling acts on it. The retrieve
                        // then ends with its completion, which closes and removes the partial
                        // file.
                        if (auto progress = weakProgress.lock())
                            progress->setCancellationHandler([weakData] {
                                if (auto task = weakData.lock()) task->cancel();
                            });
                    },
                    [=](int64_t position, const Data& chunk) -> std::optional<NSError> {
                        // An error returned from here is meant to end the transfer: with a chunk
                        // missing, the file must not reach the rename below.
                        if (::pwrite(*file, chunk.data(), chunk.size(), position) !=
                            static_cast<ssize_t>(chunk.size()))
                            return cocoaError(NSFileWriteUnknownError, destination.string());
                        if (auto progress = weakProgress.lock()) {
                            progress->setCompletedUnitCount(position + static_cast<int64_t>(chunk.size()));
                            self->notifyDelegate(operation, progress->fractionCompleted());
                        }
                        return std::nullopt;
                    },
                    [=](std::optional<NSError> error) {
                        ::close(*file);
                        // Only a whole file replaces the destination; a part goes.
                        if (!error) {
                            // The rename replaces an existing destination in one step, so a reader
                            // sees the old file or the whole new one. If it fails, error is set
                            // here, and the next check removes the temporary file.
                            std::error_code code;
                            std::filesystem::rename(temporary, destination, code);
                            if (code) error = cocoaError(NSFileWriteUnknownError, destination.string());
                        }
                        if (error) ::unlink(temporary.c_str());
                        // The copy is a local file: nothing on the server to undo.
                        self->endOperation(control, operation, progress, error, completionHandler, false);
                    });
            });
    });
}

// Nothing is returned without a cache or with useCache off. An empty entry counts as absent, so an
// empty file is fetched again each time. The key is the URL of the normalised path and has to
// match the one cacheFile builds.
std::optional<Data> FTPFileProvider::cachedFile(const std::string& path) const {
    auto cache = this->cache();
    if (!cache || !useCache()) return std::nullopt;
    URLRequest request;
    request.url = url(normalised(path));
    auto cached = cache->cachedResponse(request);
    if (!cached || cached->data.empty()) return std::nullopt;
    return cached->data;
}

// Asks for a cache but not for useCache, which governs reading. The entry needs a response to go
// with it, so one with status 200 is made up for the FTP URL.
void FTPFileProvider::cacheFile(const std::string& path, const Data& data) const {
    auto cache = this->cache();
    if (!cache) return;
    URLRequest request;
    request.url = url(normalised(path));
    cache->storeCachedResponse(CachedURLResponse{HTTPURLResponse(*request.url, 200), data, Date::now()},
                               request);
}

std::shared_ptr<Progress> FTPFileProvider::contents(const std::string& path, int64_t offset, int64_t length,
                                                    DataCompletion completionHandler) {
    // Collects the chunks in the order they arrive, without looking at their positions, and hands
    // over the buffer at the end. After an error the part already received is dropped and the
    // completion gets the error alone.
    auto buffer = std::make_shared<Data>();
    auto done = std::make_shared<DataCompletion>(std::move(completionHandler));
    return contents(
        path, offset, length, nullptr, [buffer](int64_t, const Data& chunk) { buffer->append(chunk); },
        [buffer, done](std::optional<NSError> error) {
            if (error) return (*done)(*error);
            (*done)(std::move(*buffer));
        });
}

std::shared_ptr<Progress> FTPFileProvider::contents(const std::string& path, int64_t offset, int64_t length,
                                                    ResponseHandler, ChunkHandler progressHandler,
                                                    OperationCompletion completionHandler) {
    const auto operation = FileOperationType::fetch(normalised(path));
    // Judged by the offset as it was passed in, before a negative one is raised to 0. A negative
    // length means up to the end of the file.
    const bool wholeFile = offset == 0 && length < 0;
    if (offset < 0) offset = 0;
    if (auto cached = cachedFile(path)) {
        // A range of a cached whole file is a slice of it, handed over as one chunk.
        const auto size = static_cast<int64_t>(cached->size());
        // Both ends are cut to the cached size. With 100 bytes cached, offset 90 and length 20
        // give from 90 and count 10; offset 150 gives from 100 and count 0, and then no chunk is
        // handed over but the read still succeeds.
        const int64_t from = std::min(offset, size);
        const int64_t count = length < 0 ? size - from : std::min(length, size - from);
        Data slice(
            std::string(reinterpret_cast<const char*>(cached->data()) + from, static_cast<size_t>(count)));
        auto progress = makeOperationProgress(operation, count);
        // The handlers run from the queue and not inside this call, in the order chunk, progress,
        // completion.
        dispatch_queue()->async([progress, progressHandler, completionHandler, slice, from, count] {
            if (progressHandler && count > 0) progressHandler(from, slice);
            progress->setCompletedUnitCount(count);
            if (completionHandler) completionHandler(std::nullopt);
        });
        return progress;
    }
    auto self = sharedFTP();
    auto whole = std::make_shared<Data>();
    auto failed = [completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(error);
    };
    // Reading changes nothing, so the delegate is not asked, and neither failed nor the completion
    // below notifies it.
    return startOperation(
        operation, false, length < 0 ? -1 : length, {operation.first}, failed,
        [=](auto control, auto progress) {
            std::weak_ptr<Progress> weakProgress = progress;
            self->retrieve(
                control, operation.first, offset, length,
                [weakProgress](std::shared_ptr<FileProviderStreamTask> data) {
                    std::weak_ptr<FileProviderStreamTask> weakData = data;
                    if (auto progress = weakProgress.lock())
                        progress->setCancellationHandler([weakData] {
                            if (auto task = weakData.lock()) task->cancel();
                        });
                },
                [=](int64_t position, const Data& chunk) -> std::optional<NSError> {
                    // The second copy in memory is made when it can be cached at the end; a range,
                    // or a provider without a cache, does not pay for it.
                    if (wholeFile && self->cache()) whole->append(chunk);
                    if (progressHandler) progressHandler(position, chunk);
                    if (auto progress = weakProgress.lock())
                        progress->setCompletedUnitCount(position - offset +
                                                        static_cast<int64_t>(chunk.size()));
                    return std::nullopt;
                },
                [=](std::optional<NSError> error) {
                    // Only a whole file is cached: a range would answer later reads wrongly.
                    if (!error && wholeFile) self->cacheFile(operation.first, *whole);
                    // Sent here instead of through endOperation, which would also notify the
                    // delegate and offer an undo. The connection is cancelled once the QUIT is
                    // answered or has failed, and the completion does not wait for that.
                    self->sendCommand(
                        "QUIT", control, 4, nullptr,
                        [control](std::optional<std::string>, std::optional<NSError>) { control->cancel(); });
                    if (completionHandler) completionHandler(error);
                });
        });
}
