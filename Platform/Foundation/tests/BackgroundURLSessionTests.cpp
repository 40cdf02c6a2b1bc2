/*
 * Runs BackgroundURLSession end to end against nginx, in-process fake servers and a server with a
 * self-signed certificate. A Recorder is the delegate: it stores what it hears under a mutex, and
 * the tests block on its waits, then check the order of events, the bodies by hash and the
 * requests the server saw. The fixture opens sessions on one folder per test with a sealer from
 * one SecretStore, so a later session on that folder takes over what an earlier one left. Many
 * tests follow one pattern: wait for some bytes, suspend, change something on the server or disk,
 * resume.
 */
#include "Platform/Foundation/BackgroundURLSession.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Security/Crypto.h"
#include "Platform/Security/SecretStore.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"
#include "tests/support/SelfSignedServer.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as the empty string, so a search in a missing table or log
// finds nothing instead of throwing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it is flushed and closed at the end of the statement, before a caller
// publishes or reads the file.
void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Random content makes a chunk that is lost, doubled or put at the wrong offset change the hash,
// which a repeated pattern could hide.
std::string randomBytes(size_t count) { return *Crypto::randomBytes(count); }

// Gives -1 when the path cannot be read. That includes the empty path partialFile() returns when
// it finds nothing, so the lower bounds checked on the result fail then.
int64_t sizeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

// What the delegate heard, in order; the finished file's bytes are read during the call.
class Recorder : public BackgroundURLSessionDelegate {
public:
    // One record serves all four kinds. The three counts are filled for "write", body and status
    // for "finish", error for "complete"; the rest keep their defaults.
    struct Event {
        std::string kind;  // "write", "finish", "complete", "events"
        uint64_t task = 0;
        int64_t delta = 0, total = 0, expected = 0;
        std::string body;
        std::optional<NSError> error;
        int status = 0;
    };

    void didWriteData(BackgroundURLSession&, BackgroundDownloadTask& task, int64_t delta, int64_t total,
                      int64_t expected) override {
        Event event = make("write", task.taskIdentifier());
        event.delta = delta;
        event.total = total;
        event.expected = expected;
        add(event);
    }
    // The body has to be read inside this call, because the session removes the file afterwards.
    // lastLocation is written without the lock but before add(), whose mutex makes it visible to a
    // test that has since waited for a later event.
    void didFinishDownloadingTo(BackgroundURLSession&, BackgroundDownloadTask& task, const URL& location) override {
        Event event = make("finish", task.taskIdentifier());
        event.body = readAll(location.path());
        // Status 0 stands for a task that has no response yet, which the tests can tell from any
        // HTTP status.
        event.status = task.response() ? task.response()->statusCode : 0;
        lastLocation = location.path();
        add(event);
    }
    void didCompleteWithError(BackgroundURLSession&, BackgroundDownloadTask& task,
                              const std::optional<NSError>& error) override {
        Event event = make("complete", task.taskIdentifier());
        event.error = error;
        add(event);
    }
    // This event belongs to the session and not to a task, so it is stored under identifier 0.
    void urlSessionDidFinishEvents(BackgroundURLSession&) override { add(make("events", 0)); }

    // Waits for the condition over the events; fails the test when it does not come.
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& condition) {
        // The condition runs with mutex_ held, so it must not call events() or of(), which lock
        // the same non-recursive mutex. It is looked at once at the start, again after an added
        // event wakes the wait, and a last time when the 60 seconds are over; that last result is
        // returned.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return condition(events_); });
    }
    // Returns as soon as the completion is recorded. In these tests the completion comes after the
    // "finish" event, so both are there to read once this returns true.
    bool waitForCompletion(uint64_t task) {
        return waitFor([task](const auto& events) {
            return std::any_of(events.begin(), events.end(),
                               [task](const Event& e) { return e.kind == "complete" && e.task == task; });
        });
    }
    // A copy, so that tests can index and iterate while the delegate queue goes on adding events.
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Session-wide "events" entries are included whatever the task, in their place among the
    // task's own. A test that looks for a task's last two events therefore counts from the end and
    // not from the start.
    std::vector<Event> of(uint64_t task) {
        std::vector<Event> out;
        for (auto& e : events())
            if (e.task == task || e.kind == "events") out.push_back(e);
        return out;
    }
    std::string lastLocation;

private:
    static Event make(std::string kind, uint64_t task) {
        Event event;
        event.kind = std::move(kind);
        event.task = task;
        return event;
    }
    // Delegate calls arrive on the session's queue while the test thread waits, so the push and
    // the wake-up both happen under the lock.
    void add(Event event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Gives each test a transfer folder of its own and a fresh Recorder. Sessions are opened by the
// test itself, because several tests need two in a row on the same folder.
class BackgroundSessionTest : public ::testing::Test {
protected:
    // The folder is cleared before the test, not after it: a table left by an earlier run would
    // otherwise bring its tasks into this one. The test's name keeps the folders of different
    // tests apart.
    void SetUp() override {
        folder = FileManager::defaultManager().temporaryDirectory() + "/transfers-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        recorder = std::make_shared<Recorder>();
    }
    // Reads folder at the time of the call, so a test can point it elsewhere between sessions.
    // Identifier, folder and sealer are the same on repeated calls, which lets a second session
    // open the records the first one sealed.
    std::shared_ptr<BackgroundURLSession> open(std::shared_ptr<Recorder> delegate = nullptr) {
        BackgroundURLSession::Options options;
        options.folder = folder;
        options.sealer = store.transferSealer("transfer-service");
        return BackgroundURLSession::make("lumora.downloads", delegate ? delegate : recorder, options);
    }
    // Waits until the running task has written at least `bytes` to its partial file.
    bool waitForBytes(BackgroundDownloadTask& task, int64_t bytes) {
        // The condition reads the task's counter instead of the events, yet it is looked at again
        // only when an event is added. Progress events are what drive it.
        return recorder->waitFor([&](const auto&) { return task.countOfBytesReceived() >= bytes; });
    }
    // Gives the first ".part" file in directory order, so it suits tests with one unfinished
    // transfer at a time. Empty when there is none; the iterator throws when the folder itself
    // does not exist.
    std::string partialFile() {
        for (auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".part") return entry.path().string();
        return {};
    }

    // Lies beside the transfer folder and not in it, so a test that deletes the transfer folder
    // leaves the secrets in place.
    SecretStore store{FileManager::defaultManager().temporaryDirectory() + "/transfer-secrets"};
    std::string folder;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(BackgroundSessionTest, FinishesByteExactWithOrderedEventsAndRemovesTheTemporaryFile) {
    Peers::requireNginx();
    // 3 << 20 is 3,145,728 bytes, enough for the limit on the number of events below to mean
    // something.
    std::string body = randomBytes(3 << 20);
    std::string local = FileManager::defaultManager().temporaryDirectory() + "/whole.bin";
    writeAll(local, body);
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(Peers::publish(local))));
    task->setTaskDescription("whole");
    EXPECT_EQ(task->state(), BackgroundDownloadTask::State::suspended) << "made, not yet resumed";
    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));

    auto events = recorder->of(task->taskIdentifier());
    // Also guards the indexing below: size() - 2 would wrap round on a list with fewer than two
    // events.
    ASSERT_GE(events.size(), 3u);
    int64_t summed = 0;
    // The last two events are the finish and the completion; all before them must be writes. With
    // five events, indexes 0 to 2 are checked. Writing i + 2 on the left avoids an unsigned
    // subtraction.
    for (size_t i = 0; i + 2 < events.size(); ++i) {
        ASSERT_EQ(events[i].kind, "write") << i;
        summed += events[i].delta;
        EXPECT_EQ(events[i].total, summed) << "totals are the running sum of the deltas";
        EXPECT_EQ(events[i].expected, int64_t(body.size()));
    }
    EXPECT_EQ(summed, int64_t(body.size()));
    // 3,145,728 / 16,384 is 192, so the whole list must stay below 192 events.
    EXPECT_LT(events.size(), size_t(body.size() / 16384)) << "progress is coalesced, not one event per chunk";
    ASSERT_EQ(events[events.size() - 2].kind, "finish");
    EXPECT_EQ(events[events.size() - 2].status, 200) << "the response is set before the file is handed over";
    EXPECT_EQ(Crypto::sha256(events[events.size() - 2].body), Crypto::sha256(body));
    EXPECT_FALSE(events.back().error.has_value());
    EXPECT_EQ(task->state(), BackgroundDownloadTask::State::completed);
    EXPECT_FALSE(std::filesystem::exists(recorder->lastLocation)) << "what the delegate left is removed";
    EXPECT_TRUE(partialFile().empty());
}

TEST_F(BackgroundSessionTest, SuspendKeepsThePartialFileAndResumeContinuesByRange) {
    Peers::requireNginx();
    std::string body = randomBytes(800 << 10);
    std::string local = FileManager::defaultManager().temporaryDirectory() + "/paused.bin";
    writeAll(local, body);
    // The process id in the published name makes it unique to this run, so the search in nginx's
    // log cannot match a line an earlier run left there.
    std::string name = std::filesystem::path(Peers::publish(local, "paused-" + std::to_string(::getpid()) + ".bin"))
                           .filename().string();
    std::string address = Peers::nginxURL() + "/slow" + Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) +
                          "/" + name;
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(address)));
    task->resume();
    ASSERT_TRUE(waitForBytes(*task, 128 << 10));
    task->suspend();
    EXPECT_EQ(task->state(), BackgroundDownloadTask::State::suspended);
    // Read after suspend() has returned, and the test counts on the file not growing from then on:
    // the range in the log has to start at exactly this size.
    int64_t kept = sizeOf(partialFile());
    ASSERT_GE(kept, 128 << 10);
    ASSERT_LT(kept, int64_t(body.size())) << "the transfer was still running when suspended";
    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));

    auto events = recorder->of(task->taskIdentifier());
    ASSERT_EQ(events[events.size() - 2].kind, "finish");
    // The response is that of the last request. 206 shows that the server sent the rest and not
    // the whole file.
    EXPECT_EQ(events[events.size() - 2].status, 206);
    EXPECT_EQ(Crypto::sha256(events[events.size() - 2].body), Crypto::sha256(body));
    EXPECT_FALSE(events.back().error.has_value());
    std::string log = readAll(Peers::nginxSlowLog());
    // nginx writes a double quote in its log as the four characters \x22. The searched text ends
    // there, so it asks that the If-Range value begin with a quote, as a strong ETag does and a
    // date does not.
    EXPECT_NE(log.find(name + " status=206 range=\"bytes=" + std::to_string(kept) + "-\" if_range=\"\\x22"),
              std::string::npos)
        << "the continued request starts at the partial file's size, guarded by the ETag:\n" << log;
}

TEST_F(BackgroundSessionTest, ATaskRunningWhenTheProcessEndedContinuesInTheNextFromItsBytes) {
    Peers::requireNginx();
    std::string body = randomBytes(900 << 10);
    std::string local = FileManager::defaultManager().temporaryDirectory() + "/restart.bin";
    writeAll(local, body);
    std::string name = std::filesystem::path(Peers::publish(local, "restart-" + std::to_string(::getpid()) + ".bin"))
                           .filename().string();
    // The same marker is in the query here and in the Authorization header below, so one search
    // for it in the table covers both places.
    std::string address = Peers::nginxURL() + "/slow" + Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) +
                          "/" + name + "?token=s3cr3t-query";
    uint64_t identifier = 0;
    {
        auto first = open();
        URLRequest request(*URL::string(address));
        request.setValue("Bearer s3cr3t-header", "Authorization");
        auto task = first->downloadTask(request);
        task->setTaskDescription("{\"name\":\"restart\"}");
        task->resume();
        identifier = task->taskIdentifier();
        ASSERT_TRUE(waitForBytes(*task, 128 << 10));
        // Read while the task is running, so this is the table a sudden end of the process would
        // leave.
        std::string table = readAll(folder + "/tasks.json");
        EXPECT_EQ(table.find("s3cr3t"), std::string::npos) << "credentials are kept sealed:\n" << table;
        EXPECT_EQ(table.find(name), std::string::npos) << "the request's address too";
        // The session goes away as it does when the process ends: its table still says running.
    }
    // Measured after the scope has let go of the first session, since the file may still grow
    // until then. The continued request must start at this size.
    int64_t kept = sizeOf(partialFile());
    ASSERT_GT(kept, 0);

    auto next = std::make_shared<Recorder>();
    auto second = open(next);
    std::vector<std::shared_ptr<BackgroundDownloadTask>> answer;
    bool answered = false;
    // The callback writes to plain locals. They are read after the wait for the "events" entry,
    // and the test relies on the answer being handed out before that entry is recorded.
    second->getTasks([&](auto tasks) {
        answer = tasks;
        // The ended task's completion has not come before the answer.
        EXPECT_TRUE(next->events().empty());
        answered = true;
    });
    // Waits for the closing "events" entry and not for the completion, so that the count of
    // exactly two events below is taken when the start-up reports are over.
    ASSERT_TRUE(next->waitFor([](const auto& events) { return !events.empty() && events.back().kind == "events"; }));
    ASSERT_TRUE(answered);
    ASSERT_EQ(answer.size(), 1u);
    auto& ended = answer[0];
    EXPECT_EQ(ended->taskIdentifier(), identifier);
    EXPECT_EQ(ended->taskDescription(), "{\"name\":\"restart\"}");
    EXPECT_EQ(ended->state(), BackgroundDownloadTask::State::completed);
    auto error = ended->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    EXPECT_EQ(error->userInfo[NSURLErrorBackgroundTaskCancelledReasonKey], "0");
    auto events = next->events();
    ASSERT_EQ(events.size(), 2u) << "one completion, then one end of events";
    EXPECT_EQ(events[0].kind, "complete");
    // Resume data travels in the error's userInfo as Base64 text and has to be decoded before it
    // is handed back to a session.
    auto resumeData = Data::fromBase64(error->userInfo[NSURLSessionDownloadTaskResumeData]);
    ASSERT_TRUE(resumeData);
    EXPECT_EQ(resumeData->toString().find("s3cr3t"), std::string::npos) << "resume data is sealed too";

    auto continued = second->downloadTask(*resumeData);
    ASSERT_TRUE(continued);
    // The header was set in the first session and is not repeated here, so it can only have come
    // out of the sealed request inside the resume data.
    EXPECT_EQ(continued->originalRequest().value("Authorization"), "Bearer s3cr3t-header");
    continued->resume();
    ASSERT_TRUE(next->waitForCompletion(continued->taskIdentifier()));
    // This list also holds the "events" entry recorded before the continued task began, which is
    // why the finish is looked up from the end.
    auto finished = next->of(continued->taskIdentifier());
    ASSERT_GE(finished.size(), 2u);
    ASSERT_EQ(finished[finished.size() - 2].kind, "finish");
    EXPECT_EQ(Crypto::sha256(finished[finished.size() - 2].body), Crypto::sha256(body));
    std::string log = readAll(Peers::nginxSlowLog());
    // The query in the logged request shows that the sealed address was restored whole, and the
    // status that the server accepted the range.
    EXPECT_NE(log.find(name + "?token=s3cr3t-query status=206 range=\"bytes=" + std::to_string(kept) + "-\""),
              std::string::npos)
        << log;

    // Resume data of another session, or altered, is refused.
    std::string altered = resumeData->toString();
    // Flipping one bit in the middle leaves the length and the beginning as they were, so a check
    // of those alone would not notice the change.
    altered[altered.size() / 2] ^= 1;
    EXPECT_FALSE(second->downloadTask(Data(std::string_view(altered))));
    EXPECT_FALSE(second->downloadTask(Data(std::string_view("LRD0unknown"))));
}

TEST_F(BackgroundSessionTest, AFileReplacedBetweenRunsIsFetchedAgainFromZero) {
    Peers::requireNginx();
    // 716,800 and 665,600 bytes. As the new file is the shorter one, old bytes left at either end
    // would show in the hash.
    std::string before = randomBytes(700 << 10), after = randomBytes(650 << 10);
    std::string local = FileManager::defaultManager().temporaryDirectory() + "/replaced.bin";
    writeAll(local, before);
    std::string served = Peers::publish(local, "replaced-" + std::to_string(::getpid()) + ".bin");
    std::string name = std::filesystem::path(served).filename().string();
    std::string onDisk = Peers::publishDirectory() + "/" + name;
    std::string address = Peers::nginxURL() + "/slow" + Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) +
                          "/" + name;
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(address)));
    task->resume();
    ASSERT_TRUE(waitForBytes(*task, 100 << 10));
    task->suspend();
    // Another file under the same name, with another modification time and size (another ETag).
    std::string replacement = onDisk + ".new";
    // Written under another name and then renamed over the served file, so a request finds either
    // the old file or the new one, never a half-written one. The mode is opened up so that an
    // nginx worker running as another user can read it.
    writeAll(replacement, after);
    ::chmod(replacement.c_str(), 0644);
    // nginx makes its ETag from the modification time in whole seconds and the length. The five
    // seconds make sure the time differs even when both files are written within the same second.
    std::filesystem::last_write_time(replacement, std::filesystem::last_write_time(onDisk) + 5s);
    std::filesystem::rename(replacement, onDisk);
    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    auto events = recorder->of(task->taskIdentifier());
    ASSERT_EQ(events[events.size() - 2].kind, "finish");
    EXPECT_EQ(events[events.size() - 2].status, 200);
    EXPECT_EQ(Crypto::sha256(events[events.size() - 2].body), Crypto::sha256(after))
        << "nothing of the old file may stay in front of the new one";
    std::string log = readAll(Peers::nginxSlowLog());
    // A logged range together with status 200 shows that the session did ask to continue and
    // accepted the whole file in answer, rather than dropping its bytes unasked.
    EXPECT_NE(log.find(name + " status=200 range=\"bytes="), std::string::npos)
        << "the range was asked with If-Range and answered whole:\n" << log;
}

TEST_F(BackgroundSessionTest, AnswersAndFailuresReachTheDelegateAsTheyAre) {
    HttpFake fake;
    fake.route("/missing", HttpFake::Response::withStatus(404, "<html>not here</html>"));
    fake.route("/forbidden", HttpFake::Response::withStatus(403, "expired link"));
    auto chunked = HttpFake::Response::bytes(randomBytes(200000));
    // Chunked framing announces no length, so the transfer has to finish correctly without knowing
    // the total in advance.
    chunked.framing = HttpFake::Framing::chunked;
    std::string chunkedBody = chunked.body;
    fake.route("/chunked", chunked);
    // The body is 15 bytes long, matching 0-14 in the header, so the answer is well formed. What
    // is wrong is that nobody asked for a range.
    auto part = HttpFake::Response::withStatus(206, "the first bytes");
    part.headers = {{"Content-Range", "bytes 0-14/100000"}};
    fake.route("/part", part);
    SelfSignedServer untrusted({{"GET", "/video", 200, "video"}});
    ASSERT_TRUE(untrusted.ready());

    // An HTTP error status is not a transfer error: the 404 and 403 pages are handed over as
    // finished files with their status and no error. An error code is expected where no usable
    // answer came at all.
    struct Case {
        std::string address;
        int status;           // of the finished file's response; 0: no file
        std::string body;     // the file handed over
        long errorCode;       // 0: none
    };
    // One session serves all the cases, so the events are picked out by task identifier.
    auto session = open();
    for (const auto& c : std::vector<Case>{
             {fake.url("/missing"), 404, "<html>not here</html>", 0},
             {fake.url("/forbidden"), 403, "expired link", 0},
             {fake.url("/chunked"), 200, chunkedBody, 0},
             // A part of the file to a request for all of it is not the file.
             {fake.url("/part"), 0, "", NSURLErrorBadServerResponse},
             {untrusted.url("/video"), 0, "", NSURLErrorServerCertificateUntrusted},
         }) {
        auto task = session->downloadTask(URLRequest(*URL::string(c.address)));
        task->resume();
        ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier())) << c.address;
        auto events = recorder->of(task->taskIdentifier());
        auto finish = std::find_if(events.begin(), events.end(), [](auto& e) { return e.kind == "finish"; });
        // A status of 0 in the table means that no "finish" event may exist, not that its status
        // is zero.
        if (c.status) {
            ASSERT_NE(finish, events.end()) << c.address;
            EXPECT_EQ(finish->status, c.status) << c.address;
            EXPECT_EQ(finish->body, c.body) << c.address;
        } else {
            EXPECT_EQ(finish, events.end()) << c.address;
        }
        auto error = events.back().error;
        EXPECT_EQ(error ? error->code : 0, c.errorCode) << c.address;
    }
    // Checked after all cases, so failed transfers must have cleaned up their partial files as
    // well as finished ones.
    EXPECT_TRUE(partialFile().empty());
}

TEST_F(BackgroundSessionTest, AContinuedTransferAnsweredOtherwiseThanByRangeFails) {
    HttpFake fake;
    std::string body = randomBytes(400000);
    auto slow = HttpFake::Response::bytes(body);
    // 400,000 bytes at 400,000 a second take about one second, and 50,000 are there after about an
    // eighth of it. That leaves time to suspend before the end.
    slow.bytesPerSecond = 400000;
    slow.headers = {{"ETag", "\"v1\""}};
    fake.route("/file", slow);
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
    task->resume();
    ASSERT_TRUE(waitForBytes(*task, 50000));
    task->suspend();
    // The route changes while the task is suspended, so only the continued request meets the 403.
    // A first request answered with 403 ends with a file; here the bytes on disk cannot be
    // completed by that page.
    fake.route("/file", HttpFake::Response::withStatus(403, "link expired"));
    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    auto events = recorder->of(task->taskIdentifier());
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](auto& e) { return e.kind == "finish"; }))
        << "an error page is not the rest of the file";
    ASSERT_TRUE(events.back().error);
    EXPECT_EQ(events.back().error->code, NSURLErrorBadServerResponse);
}

// The fake answers ranges but ignores If-Range, as some servers do: the session itself must see
// that the rest it is sent belongs to another version.
TEST_F(BackgroundSessionTest, AContinuationOfAnotherVersionStartsAgainFromZero) {
    // before and after are the validators sent with the first and the second version. The first
    // version is 400,000 bytes long in all cases, so afterSize tells whether the length changes
    // too.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before, after;
        size_t afterSize;
    };
    const std::pair<std::string, std::string> v1{"ETag", "\"v1\""}, v2{"ETag", "\"v2\""};
    const std::pair<std::string, std::string> monday{"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"};
    const std::pair<std::string, std::string> tuesday{"Last-Modified", "Tue, 02 Jan 2024 00:00:00 GMT"};
    // Each case leaves one sign of the change: the total length, a different ETag, an ETag that is
    // missing, or Last-Modified where no ETag exists. A check of one sign alone would fail the
    // others.
    for (const auto& c : std::vector<Case>{
             {"longer, under the same ETag", {v1}, {v1}, 500000},
             {"same length, another ETag", {v1}, {v2}, 400000},
             {"same length, the ETag gone", {v1}, {}, 400000},
             {"same length, another Last-Modified", {monday}, {tuesday}, 400000},
         }) {
        HttpFake fake;
        auto slow = HttpFake::Response::bytes(randomBytes(400000));
        slow.bytesPerSecond = 400000;
        slow.headers = c.before;
        fake.route("/file", slow);
        // The sessions of all cases share the fixture's folder and Recorder. Waiting by identifier
        // therefore relies on a new session not giving out an identifier that an earlier one has
        // used.
        auto session = open();
        auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
        task->resume();
        ASSERT_TRUE(waitForBytes(*task, 50000)) << c.name;
        task->suspend();
        auto changed = HttpFake::Response::bytes(randomBytes(c.afterSize));
        changed.headers = c.after;
        fake.route("/file", changed);
        task->resume();
        ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier())) << c.name;
        auto events = recorder->of(task->taskIdentifier());
        ASSERT_GE(events.size(), 2u) << c.name;
        ASSERT_EQ(events[events.size() - 2].kind, "finish") << c.name;
        EXPECT_EQ(Crypto::sha256(events[events.size() - 2].body), Crypto::sha256(changed.body))
            << c.name << ": nothing of the old version may stay in front of the new one";
        EXPECT_FALSE(events.back().error) << c.name;
        auto requests = fake.requests("/file");
        // The second request carries a range and gets a part of the new version, which must be
        // thrown away. The third carries none and brings the file that is handed over.
        ASSERT_EQ(requests.size(), 3u) << c.name << ": the first, the continuation, the new start";
        EXPECT_NE(requests[1].range, "") << c.name;
        EXPECT_EQ(requests[2].range, "") << c.name;
    }
}

// A table from another version of the app, edited by hand or cut short: the session starts and
// keeps what it can read.
TEST_F(BackgroundSessionTest, AStoredTableOfWrongTypesOrNoJSONDoesNotStopTheSession) {
    HttpFake fake;
    auto slow = HttpFake::Response::bytes(randomBytes(300000));
    slow.bytesPerSecond = 300000;
    slow.headers = {{"ETag", "\"v1\""}};
    fake.route("/file", slow);
    // The last reference to a session may be let go on its delegate queue, and its destructor
    // writes the table: each case waits until the one before is gone.
    auto waitUntilGone = [](std::shared_ptr<BackgroundURLSession>& session) {
        // The caller's pointer comes in by reference, so reset() lets go of the caller's own
        // reference and the weak pointer can expire. The result is false when something still
        // holds the session after 60 seconds.
        std::weak_ptr<BackgroundURLSession> ended = session;
        session.reset();
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!ended.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return ended.expired();
    };
    uint64_t identifier = 0;
    {
        auto first = open();
        auto task = first->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
        task->resume();
        identifier = task->taskIdentifier();
        ASSERT_TRUE(waitForBytes(*task, 30000));
        task->suspend();
        // The task handle goes first, so the test holds nothing through it when the wait for the
        // session begins.
        task.reset();
        ASSERT_TRUE(waitUntilGone(first));
    }
    // Read once the session is gone, so it is the last table written. The edited cases below start
    // from it.
    const std::string table = readAll(folder + "/tasks.json");
    // Changes the first match. A pattern that is not in the table fails the test, because the case
    // would otherwise run on an unchanged table and prove nothing.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = table;
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from << " in " << table;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string id = "\"id\":" + std::to_string(identifier);
    // tasksKept is the number of tasks getTasks must report. setAside tells whether the stored
    // file must reappear under a "tasks.json.damaged-" name.
    struct Case {
        const char* name;
        std::string stored;
        size_t tasksKept;
        bool setAside;
    };
    // Each case in a folder of its own: a session of an earlier case may still write its table.
    const std::string original = folder;
    int index = 0;
    // The added "x" key takes over the old value and keeps the text valid JSON: "nextIdentifier":2
    // becomes "nextIdentifier":"7","x":2. A JSON object with wrong members is read as far as
    // possible and not set aside; a list or text that does not parse is set aside, and the session
    // starts empty.
    for (const auto& c : std::vector<Case>{
             {"next identifier as text", replaced("\"nextIdentifier\":", "\"nextIdentifier\":\"7\",\"x\":"), 1, false},
             {"record identifier as text", replaced(id, "\"id\":\"" + std::to_string(identifier) + "\""), 0, false},
             {"expected length as text", replaced("\"expected\":", "\"expected\":\"1\",\"x\":"), 1, false},
             {"tasks as an object", "{\"nextIdentifier\":3,\"tasks\":{\"a\":{\"id\":1}}}", 0, false},
             {"a list, not a table", "[1,2,3]", 0, true},
             {"cut short", table.substr(0, table.size() / 2), 0, true},
             {"not JSON", "\x01\x02 not a table", 0, true},
         }) {
        // open() and the checks below read folder, so changing it moves the whole case. The
        // original value is put back after the loop.
        folder = original + "-" + std::to_string(++index);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        writeAll(folder + "/tasks.json", c.stored);
        auto next = std::make_shared<Recorder>();
        auto session = open(next);
        // The promise is shared with the callback, which may still run after a failed assertion
        // has left this scope.
        auto kept = std::make_shared<std::promise<size_t>>();
        auto answer = kept->get_future();
        session->getTasks([kept](auto tasks) { kept->set_value(tasks.size()); });
        ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << c.name;
        EXPECT_EQ(answer.get(), c.tasksKept) << c.name;
        bool aside = false;
        for (auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("tasks.json.damaged-", 0) == 0) {
                aside = true;
                EXPECT_EQ(readAll(entry.path()), c.stored) << c.name << ": the damaged table is kept as it was";
            }
        EXPECT_EQ(aside, c.setAside) << c.name;
        // A new task still gets an identifier of its own.
        auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
        task->resume();
        EXPECT_GE(task->taskIdentifier(), 1u) << c.name;
        task->cancel();
    }
    folder = original;
}

TEST_F(BackgroundSessionTest, CancelEndsWithTheCancelledCodeAndRemovesThePartialFile) {
    HttpFake fake;
    auto slow = HttpFake::Response::bytes(randomBytes(400000));
    // The full body would take two seconds at this rate, while the 20,000 bytes waited for take
    // about a tenth of one, so the cancel arrives in mid-transfer.
    slow.bytesPerSecond = 200000;
    fake.route("/file", slow);
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
    task->resume();
    ASSERT_TRUE(waitForBytes(*task, 20000));
    task->cancel();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    auto events = recorder->of(task->taskIdentifier());
    ASSERT_TRUE(events.back().error);
    EXPECT_EQ(events.back().error->code, NSURLErrorCancelled);
    // A task ended with its process reports the same code but brings resume data. An explicit
    // cancel must not, since its partial file is removed.
    EXPECT_EQ(events.back().error->userInfo.count(NSURLSessionDownloadTaskResumeData), 0u);
    EXPECT_TRUE(partialFile().empty());
    // Read right after the completion was heard, so the table on disk must have dropped the task
    // by then.
    EXPECT_EQ(readAll(folder + "/tasks.json").find("\"id\""), std::string::npos) << "the table forgets it";
}

TEST_F(BackgroundSessionTest, CredentialHeadersStayBehindARedirectToAnotherHost) {
    HttpFake second("127.0.0.2");
    std::vector<HttpFake::Request> seen;
    std::mutex seenMutex;
    // The handler runs on the fake server's side while the test thread waits, hence the mutex
    // around seen here and at the checks below.
    second.route("/file", [&](const HttpFake::Request& request) {
        std::lock_guard lock(seenMutex);
        seen.push_back(request);
        return HttpFake::Response::bytes("the file");
    });
    HttpFake first;
    first.route("/file", HttpFake::Response::redirect(second.url("/file")));
    auto session = open();
    URLRequest request(*URL::string(first.url("/file")));
    // Besides the standard Authorization header, three service-specific names count as
    // credentials. X-Client is the counterpart: it must arrive, so dropping all headers would not
    // pass.
    for (auto* header : {"Authorization", "appid", "secretkey", "accesstoken"}) request.setValue("s3cr3t", header);
    request.setValue("kept", "X-Client");
    auto task = session->downloadTask(request);
    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    EXPECT_FALSE(recorder->events().back().error);
    std::lock_guard lock(seenMutex);
    // Needed before seen[0] is read, and it shows that the redirect was followed exactly once.
    ASSERT_EQ(seen.size(), 1u);
    for (auto* header : {"Authorization", "appid", "secretkey", "accesstoken"})
        EXPECT_EQ(seen[0].header(header), "") << header << " followed the redirect";
    EXPECT_EQ(seen[0].header("X-Client"), "kept");
}

TEST_F(BackgroundSessionTest, ADeletedFolderIsMadeAgainAndATaskWithoutItsFileStartsFromZero) {
    HttpFake fake;
    std::string body = randomBytes(300000);
    auto slow = HttpFake::Response::bytes(body);
    slow.bytesPerSecond = 300000;
    slow.headers = {{"ETag", "\"v1\""}};
    fake.route("/file", slow);
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
    task->resume();
    ASSERT_TRUE(waitForBytes(*task, 30000));
    task->suspend();
    // Takes the partial file and the stored table away together while the task object is still
    // alive, so the session has to go on from what it holds in memory.
    std::filesystem::remove_all(folder);
    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    auto events = recorder->of(task->taskIdentifier());
    ASSERT_EQ(events[events.size() - 2].kind, "finish");
    EXPECT_EQ(Crypto::sha256(events[events.size() - 2].body), Crypto::sha256(body));
    EXPECT_EQ(fake.rangeRequestCount("/file"), 0u) << "no range asked of a file that is gone";
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask 07777 drops the file type bits and keeps the permissions. The folder made again
    // must be open to its owner alone, whatever the umask is.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// A process of its own starts a slow download and is ended in mid-transfer; this process, the
// next start on the same container, finds the task, continues from the bytes on disk and ends
// with the served file.
TEST_F(BackgroundSessionTest, ATransferEndedByKillTerminationOrQuitContinuesInTheNextStart) {
    Peers::requireNginx();
    // readlink adds no terminating zero. The zero-filled buffer and the length of one less than
    // its size make sure there is one. The probe program is expected beside the test binary.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string probe = std::filesystem::path(self).parent_path() / "transfer_restart_probe";
    // 1,228,800 bytes in all. The probe is given 204,800 as its last argument, so it should be
    // stopped with most of the file still to come.
    std::string body = randomBytes(1200 << 10);
    std::string local = FileManager::defaultManager().temporaryDirectory() + "/probe.bin";
    writeAll(local, body);

    struct Case {
        const char* how;
        int signal;  // 0: the program returns from main
    };
    for (auto c : std::vector<Case>{{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"quit", 0}}) {
        SCOPED_TRACE(c.how);
        std::string container = FileManager::defaultManager().temporaryDirectory() + "/probe-" + c.how;
        std::filesystem::remove_all(container);
        std::string name = std::filesystem::path(
                               Peers::publish(local, "probe-" + std::string(c.how) + "-" + std::to_string(::getpid()) + ".bin"))
                               .filename().string();
        std::string address = Peers::nginxSlowURL() + Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) +
                              "/" + name;

        // The child's standard output goes into the pipe. The parent closes its own copy of the
        // write end after the spawn; with that copy open, a read would never see the end of the
        // stream when the child dies early.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{probe, container, address, c.signal ? "wait" : "quit", std::to_string(200 << 10)};
        // The pointers refer to the strings in args, so args must stay unchanged until the spawn
        // has been made. The list ends with a null pointer, as posix_spawn requires.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ), 0) << probe;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string said;
        pollfd readable{out[0], POLLIN, 0};
        // Text is collected across reads because "READY" may arrive in pieces. The loop also ends
        // when the pipe closes or when nothing comes for 60 seconds.
        while (said.find("READY") == std::string::npos && ::poll(&readable, 1, 60000) > 0) {
            char buffer[256];
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, size_t(n));
        }
        ::close(out[0]);
        // The child is signalled and reaped before the READY check below can leave the test, so a
        // failed case leaves no signalled child behind as a zombie.
        if (c.signal) ::kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_NE(said.find("READY"), std::string::npos) << "the probe did not reach its bytes";
        if (c.signal) {
            // The process must have died of the signal itself. A handler that catches SIGTERM and
            // exits normally would not pass.
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }

        std::string partial;
        for (auto& entry : std::filesystem::directory_iterator(container + "/transfers"))
            if (entry.path().extension() == ".part") partial = entry.path().string();
        // Must lie between the 204,800 bytes the probe was told to reach and the full 1,228,800;
        // outside that there would be nothing to continue.
        int64_t kept = sizeOf(partial);
        ASSERT_GE(kept, 200 << 10);
        ASSERT_LT(kept, int64_t(body.size()));

        // What the ended process left, for the message of a failure below.
        const std::string table = readAll(container + "/transfers/tasks.json");
        auto next = std::make_shared<Recorder>();
        // The container's own secrets are opened here and not the fixture's store, because the
        // records to be read were sealed by the other process with these.
        SecretStore secrets(container + "/secrets");
        BackgroundURLSession::Options options;
        options.folder = container + "/transfers";
        options.sealer = secrets.transferSealer("transfer-service");
        auto session = BackgroundURLSession::make("lumora.downloads", next, options);
        // The answer may come after a failed wait has ended this case: it owns where it goes.
        auto answered = std::make_shared<std::promise<std::vector<std::shared_ptr<BackgroundDownloadTask>>>>();
        auto answer = answered->get_future();
        session->getTasks([answered](auto tasks) { answered->set_value(std::move(tasks)); });
        ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << "no answer to getTasks";
        auto tasks = answer.get();
        ASSERT_TRUE(next->waitFor([](const auto& events) { return !events.empty() && events.back().kind == "events"; }))
            << tasks.size() << " tasks; the table the ended process left:\n" << table;
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0]->taskDescription(), "probe");
        auto error = tasks[0]->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->userInfo[NSURLErrorBackgroundTaskCancelledReasonKey], "0");
        auto resumeData = Data::fromBase64(error->userInfo[NSURLSessionDownloadTaskResumeData]);
        ASSERT_TRUE(resumeData);
        auto continued = session->downloadTask(*resumeData);
        ASSERT_TRUE(continued);
        continued->resume();
        ASSERT_TRUE(next->waitForCompletion(continued->taskIdentifier()));
        auto events = next->of(continued->taskIdentifier());
        ASSERT_GE(events.size(), 2u);
        ASSERT_EQ(events[events.size() - 2].kind, "finish");
        EXPECT_EQ(Crypto::sha256(events[events.size() - 2].body), Crypto::sha256(body)) << "nothing corrupted";
        std::string log = readAll(Peers::nginxSlowLog());
        // The range must begin at exactly the size found on disk: a lower start would fetch bytes
        // twice, a higher one would leave a gap.
        EXPECT_NE(log.find(name + " status=206 range=\"bytes=" + std::to_string(kept) + "-\""), std::string::npos)
            << "the next start asks from the partial file's size (" << kept << "):\n" << log;
    }
}

// The container sits on a small tmpfs in a mount namespace of its own: the test runs itself
// again inside one, where the mount cannot touch the machine.
TEST_F(BackgroundSessionTest, AFullDiskEndsTheTaskWithENOSPCAndFreesWhatItWrote) {
    // The variable tells the two runs apart. The outer run finds it unset, starts the inner one
    // and returns; the inner run finds the mount's path in it and does the actual test.
    if (!std::getenv("LUMORA_DISK_FULL_INSIDE")) {
        std::string home = FileManager::defaultManager().temporaryDirectory() + "/full-disk";
        std::filesystem::create_directories(home);
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // The arguments after the script become $0 to $3: "sh", the folder, this binary and the
        // filter. Exit code 97 marks a failed mount, so that it can be told from a failed test.
        // Since the mount belongs to the new namespace, it goes away with the last process in it.
        auto run = Subprocess::run(
            {"unshare", "--mount", "--propagation", "private", "sh", "-c",
             "mount -t tmpfs -o size=1m,mode=0700 lumora-full \"$1\" || exit 97\n"
             "LUMORA_DISK_FULL_INSIDE=\"$1\" exec \"$2\" --gtest_filter=\"$3\"",
             "sh", home, self, "BackgroundSessionTest.AFullDiskEndsTheTaskWithENOSPCAndFreesWhatItWrote"});
        ASSERT_NE(run.exitCode, 97) << "cannot mount a tmpfs (this test needs root): " << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        // The exit code is not enough: googletest also returns 0 when the filter matches no test,
        // for example after a rename.
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }
    HttpFake fake;
    // Three times the size of the 1 MiB tmpfs, so the disk fills up well before the end of the
    // body.
    std::string body = randomBytes(3 << 20);
    fake.route("/big", HttpFake::Response::bytes(body));
    // Does not use open(), because the transfer folder has to lie on the small mount. The secrets
    // stay in the fixture's store outside it.
    BackgroundURLSession::Options options;
    options.sealer = store.transferSealer("transfer-service");
    options.folder = std::string(std::getenv("LUMORA_DISK_FULL_INSIDE")) + "/transfers";
    auto session = BackgroundURLSession::make("lumora.downloads", recorder, options);
    auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/big"))));
    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    auto events = recorder->of(task->taskIdentifier());
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](auto& e) { return e.kind == "finish"; }));
    auto error = events.back().error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSPOSIXErrorDomain);
    // 28 is ENOSPC on Linux.
    EXPECT_EQ(error->code, 28);
    for (auto& entry : std::filesystem::directory_iterator(session->folder()))
        EXPECT_NE(entry.path().extension(), ".part") << "the partial file is removed to free the disk";
}

} // namespace

namespace {

// A link put in the place of a suspended transfer's partial file, before it goes on.
TEST_F(BackgroundSessionTest, APartialFileReplacedByALinkLeavesItsTargetAloneAndStartsAgainFromZero) {
    HttpFake fake;
    std::string body = randomBytes(400000);
    auto slow = HttpFake::Response::bytes(body);
    slow.bytesPerSecond = 400000;
    slow.headers = {{"ETag", "\"v1\""}};
    fake.route("/file", slow);
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
    task->resume();
    ASSERT_TRUE(waitForBytes(*task, 50000));
    task->suspend();
    std::string partial = partialFile();
    ASSERT_FALSE(partial.empty());

    // The target lies outside the transfer folder, so a write through the link would change a file
    // the session has no business with.
    std::string target = FileManager::defaultManager().homeDirectory() + "/../planted-target.bin";
    // Its length is known and differs from the partial file's. A session that took the size
    // through the link would ask for a range from 120,000, which the range count below would show.
    std::string targetBytes = randomBytes(120000);
    writeAll(target, targetBytes);
    // create_symlink fails on a name that exists, so the real partial file has to go first.
    std::filesystem::remove(partial);
    std::filesystem::create_symlink(target, partial);

    task->resume();
    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    EXPECT_EQ(Crypto::sha256(readAll(target)), Crypto::sha256(targetBytes))
        << "nothing is appended to the target";
    auto events = recorder->of(task->taskIdentifier());
    ASSERT_GE(events.size(), 2u);
    ASSERT_EQ(events[events.size() - 2].kind, "finish");
    EXPECT_EQ(events[events.size() - 2].status, 200);
    EXPECT_EQ(Crypto::sha256(events[events.size() - 2].body), Crypto::sha256(body))
        << "the finished file holds the download's bytes only";
    EXPECT_FALSE(events.back().error.has_value());
    EXPECT_EQ(fake.rangeRequestCount("/file"), 0u) << "no range asked after the target's size";
    // The entry's symlink_status() looks at the link itself; status() would follow it and report
    // the target's regular file. The loop gathers with |=, so one match among the entries is
    // enough.
    bool linkKept = false;
    for (auto& entry : std::filesystem::directory_iterator(folder))
        linkKept |= entry.path().filename().string().starts_with(
                        std::filesystem::path(partial).filename().string() + ".link-") &&
                    std::filesystem::is_symlink(entry.symlink_status());
    EXPECT_TRUE(linkKept) << "the link is set aside, not removed";
}

} // namespace

namespace {

// The partial file replaced by a link while the transfer writes it: what is handed over would be
// the link's target, so the transfer fails instead, and the target keeps its bytes.
TEST_F(BackgroundSessionTest, APartialFileReplacedByALinkWhileWrittenFailsTheTransferAndHandsNothingOver) {
    HttpFake fake;
    std::string body = randomBytes(400000);
    auto slow = HttpFake::Response::bytes(body);
    // Two seconds for the whole body, which leaves time to swap the file after the first 50,000
    // bytes.
    slow.bytesPerSecond = 200000;
    fake.route("/file", slow);
    auto session = open();
    auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/file"))));
    task->resume();
    ASSERT_TRUE(waitForBytes(*task, 50000));
    std::string partial = partialFile();
    ASSERT_FALSE(partial.empty());
    std::string target = FileManager::defaultManager().homeDirectory() + "/../planted-while-written.bin";
    std::string targetBytes = randomBytes(100000);
    writeAll(target, targetBytes);
    // A rename does not disturb an open descriptor: a writer that has the file open goes on
    // writing to the moved file, while the old name now leads to the link's target.
    std::filesystem::rename(partial, partial + ".moved");
    std::filesystem::create_symlink(target, partial);
    // Guards the premise: had all bytes arrived before the swap, the outcome would say nothing
    // about a link put in place during the writing.
    ASSERT_LT(task->countOfBytesReceived(), int64_t(body.size())) << "the transfer had ended already";

    ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
    auto events = recorder->of(task->taskIdentifier());
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](auto& e) { return e.kind == "finish"; }))
        << "the link's target is not the download";
    // Any error will do here. What counts is that no file was handed over and that the target is
    // unchanged.
    ASSERT_TRUE(events.back().error);
    EXPECT_EQ(Crypto::sha256(readAll(target)), Crypto::sha256(targetBytes));
}

} // namespace
