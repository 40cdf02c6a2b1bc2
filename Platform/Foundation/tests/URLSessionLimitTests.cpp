// What a hostile server can make a session hold: bodies without end, declared lengths past the
// bound, and compressed answers that inflate a thousandfold.

#include "Platform/Foundation/URLSession.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "tests/support/HttpFake.h"
#include "tests/support/TricklingServer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

using namespace std::chrono_literals;

namespace {

constexpr int64_t MiB = 1 << 20;

struct Outcome {
    std::optional<Data> data;
    std::optional<NSError> error;
    std::string fileContents;
    int64_t streamed = 0; // bytes a delegate heard
};

// One load's end, from its completion handler or its delegate.
class Ending : public URLSessionDataDelegate {
public:
    URLSession::DataCompletion handler() {
        return
            [this](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError> error) {
                std::lock_guard lock(mutex_);
                outcome_.data = std::move(data);
                outcome_.error = std::move(error);
                end();
            };
    }
    URLSession::DownloadCompletion fileHandler() {
        return [this](std::optional<URL> file, std::optional<HTTPURLResponse>, std::optional<NSError> error) {
            std::lock_guard lock(mutex_);
            if (file) {
                std::ifstream in(file->path(), std::ios::binary);
                outcome_.fileContents.assign(std::istreambuf_iterator<char>(in), {});
            }
            outcome_.error = std::move(error);
            end();
        };
    }
    void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
        std::lock_guard lock(mutex_);
        outcome_.streamed += static_cast<int64_t>(data.size());
    }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<NSError>& error) override {
        std::lock_guard lock(mutex_);
        outcome_.error = error;
        end();
    }
    Outcome wait() {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(ended_.wait_for(lock, 60s, [&] { return done_; })) << "the load did not end";
        return outcome_;
    }

private:
    void end() {
        done_ = true;
        ended_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    Outcome outcome_;
};

// `size` zero bytes, gzip-compressed (about a thousandth of the size).
std::string gzipOfZeros(size_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string zeros(MiB, '\0'), out, buffer(256 * 1024, '\0');
    size_t left = size;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        size_t piece = std::min(left, zeros.size());
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

HttpFake::Response gzipped(std::string body) {
    auto response = HttpFake::Response::bytes(std::move(body), "text/xml");
    response.headers = {{"Content-Encoding", "gzip"}};
    response.ranges = false;
    return response;
}

void expectLimit(const Outcome& outcome, const std::string& limit) {
    ASSERT_TRUE(outcome.error) << "no error for a body past " << limit;
    EXPECT_EQ(outcome.error->domain, NSURLErrorDomain);
    EXPECT_EQ(outcome.error->code, NSURLErrorDataLengthExceedsMaximum);
    EXPECT_EQ(outcome.error->userInfo.at(URLErrorLimitKey), limit);
    EXPECT_NE(outcome.error->localizedDescription().find(limit), std::string::npos)
        << outcome.error->localizedDescription();
    EXPECT_FALSE(outcome.data);
}

URLSessionConfiguration bounded(int64_t buffered, int64_t decoded) {
    URLSessionConfiguration configuration;
    configuration.maximumBufferedBodyBytes = buffered;
    configuration.maximumDecodedBodyBytes = decoded;
    return configuration;
}

class URLSessionLimits : public ::testing::Test {
protected:
    HttpFake fake;
    std::shared_ptr<URLSession> session = URLSession::make(bounded(MiB, 4 * MiB));

    Outcome load(const std::string& path) {
        Ending ending;
        session->dataTask(*URL::string(fake.url(path)), ending.handler())->resume();
        return ending.wait();
    }
};

TEST_F(URLSessionLimits, AKeptBodyStopsAtTheBufferBound) {
    const std::string block(64 * 1024, 'x');
    struct Case {
        const char* path;
        HttpFake::Framing framing;
        size_t repeat;
    };
    // A declared length past the bound, a chunked body and one that only the connection's end
    // would end: none of them ends within what the test could hold.
    for (const Case& c : {Case{"/declared", HttpFake::Framing::contentLength, 1 << 20},
                          Case{"/chunked", HttpFake::Framing::chunked, size_t(1) << 30},
                          Case{"/until-close", HttpFake::Framing::untilClose, size_t(1) << 30}}) {
        SCOPED_TRACE(c.path);
        auto response = HttpFake::Response::bytes(block);
        response.framing = c.framing;
        response.repeat = c.repeat;
        response.ranges = false;
        fake.route(c.path, response);
        expectLimit(load(c.path), "maximumBufferedBodyBytes");
    }

    auto exact = HttpFake::Response::bytes(block);
    exact.repeat = 16; // exactly the bound
    fake.route("/exact", exact);
    auto fits = load("/exact");
    EXPECT_FALSE(fits.error);
    ASSERT_TRUE(fits.data);
    EXPECT_EQ(int64_t(fits.data->size()), MiB);
}

TEST_F(URLSessionLimits, ACompressedBodyStopsAtTheDecodedBoundKeptOrStreamed) {
    fake.route("/small.xml.gz", gzipped(gzipOfZeros(100 * 1024)));
    auto small = load("/small.xml.gz");
    EXPECT_FALSE(small.error);
    ASSERT_TRUE(small.data);
    EXPECT_EQ(small.data->toString(), std::string(100 * 1024, '\0'));

    // 16 MiB in some 16 KiB: past the decoded bound, whether the session keeps the body...
    fake.route("/bomb.xml.gz", gzipped(gzipOfZeros(16 * MiB)));
    auto streamedSession = URLSession::make(bounded(64 * MiB, 4 * MiB));
    Ending kept;
    streamedSession->dataTask(*URL::string(fake.url("/bomb.xml.gz")), kept.handler())->resume();
    expectLimit(kept.wait(), "maximumDecodedBodyBytes");

    // ... or hands it to a delegate, which hears no more than the bound.
    auto delegate = std::make_shared<Ending>();
    auto delegated = URLSession::make(bounded(64 * MiB, 4 * MiB), delegate);
    delegated->dataTask(*URL::string(fake.url("/bomb.xml.gz")))->resume();
    auto streamed = delegate->wait();
    expectLimit(streamed, "maximumDecodedBodyBytes");
    EXPECT_LE(streamed.streamed, 4 * MiB);
}

// A body grows in memory without passing its bound: doubling from an odd first read would hold
// twice the body (a gzip bomb stopped at 256 MiB held 512 MiB on the way). Here the first read
// is 1000 bytes and the body just under the bound of 1 MiB.
TEST_F(URLSessionLimits, ABodyNearItsBoundHoldsNoMoreThanTheBound) {
    const size_t size = MiB - 2000;
    TricklingServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                               std::string(1000, 'a'),
                           std::string(size - 1000, 'b'), 50ms, std::size_t{1});
    // What the session held, seen as it hands the body over (a copy would drop the spare room).
    std::promise<std::pair<size_t, size_t>> held;
    session
        ->dataTask(
            *URL::string("http://127.0.0.1:" + std::to_string(server.port()) + "/near"),
            [&held](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError> error) {
                EXPECT_FALSE(error) << error->localizedDescription();
                held.set_value(data ? std::pair(data->size(), data->bytes().capacity())
                                    : std::pair(size_t(0), size_t(0)));
            })
        ->resume();
    auto answered = held.get_future();
    ASSERT_EQ(answered.wait_for(60s), std::future_status::ready);
    auto [received, capacity] = answered.get();
    EXPECT_EQ(received, size);
    EXPECT_LE(capacity, size_t(MiB));
}

TEST_F(URLSessionLimits, TheDefaultsStopAGzipBombOfAQuarterGigabyte) {
    // 300 MiB of zeros in about 300 KiB: the default bound ends it, with the process alive.
    fake.route("/bomb.xml.gz", gzipped(gzipOfZeros(300 * MiB)));
    auto defaults = URLSession::make();
    EXPECT_EQ(defaults->configuration().maximumBufferedBodyBytes, 256 * MiB);
    EXPECT_EQ(defaults->configuration().maximumDecodedBodyBytes, 256 * MiB);
    Ending ending;
    defaults->dataTask(*URL::string(fake.url("/bomb.xml.gz")), ending.handler())->resume();
    expectLimit(ending.wait(), "maximumDecodedBodyBytes");
}

TEST_F(URLSessionLimits, ATaskMayHoldLessThanItsSessionAndADownloadOnlyItsOwnBound) {
    auto response = HttpFake::Response::bytes(std::string(64 * 1024, 'y'));
    response.repeat = 32; // 2 MiB: past the session's bound of 1 MiB
    fake.route("/big", response);
    fake.route("/small", HttpFake::Response::bytes(std::string(3000, 's')));

    Ending tight;
    auto task = session->dataTask(*URL::string(fake.url("/small")), tight.handler());
    task->setMaximumBufferedBodyBytes(2000);
    task->resume();
    expectLimit(tight.wait(), "maximumBufferedBodyBytes");
    EXPECT_FALSE(load("/small").error) << "the task's own bound is its own";

    Ending download;
    session->downloadTask(*URL::string(fake.url("/big")), download.fileHandler())->resume();
    auto downloaded = download.wait();
    EXPECT_FALSE(downloaded.error);
    EXPECT_EQ(int64_t(downloaded.fileContents.size()), 2 * MiB);

    // A download task's own bound holds its file: an answer without end stops there.
    auto endless = HttpFake::Response::bytes(std::string(64 * 1024, 'z'));
    endless.framing = HttpFake::Framing::chunked;
    endless.repeat = 1 << 16;  // 4 GiB, made as it goes out
    fake.route("/endless", endless);
    Ending bounded;
    auto capped = session->downloadTask(*URL::string(fake.url("/endless")), bounded.fileHandler());
    capped->setMaximumBufferedBodyBytes(3 * MiB);
    capped->resume();
    auto stopped = bounded.wait();
    expectLimit(stopped, "maximumBufferedBodyBytes");
    EXPECT_NE(stopped.error->localizedDescription().find(std::to_string(3 * MiB)), std::string::npos);
    EXPECT_LT(capped->countOfBytesReceived(), 4 * MiB);
}

} // namespace

namespace {

// A head of thousands of distinct fields, and one of a single line far past libcurl's own bound:
// each is refused with its reason, not as an unknown error.
TEST_F(URLSessionLimits, AnAnswerHeadPastItsBoundsIsRefusedByName) {
    auto many = HttpFake::Response::text("ok");
    for (int i = 0; i < 20'000; ++i)
        many.headers.emplace_back("X-Field-" + std::to_string(i), "v");
    fake.route("/many", many);
    auto giant = HttpFake::Response::text("ok");
    giant.headers.emplace_back("X-Giant", std::string(MiB, 'a'));
    fake.route("/giant", giant);
    struct Case {
        const char* path;
        const char* reason;
    };
    for (const Case& c :
         {Case{"/many", "holds more than 1000 fields"}, Case{"/giant", "longer than libcurl takes"}}) {
        SCOPED_TRACE(c.path);
        auto outcome = load(c.path);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, NSURLErrorDataLengthExceedsMaximum);
        EXPECT_EQ(outcome.error->userInfo.at(URLErrorLimitKey), "responseHead");
        EXPECT_NE(outcome.error->localizedDescription().find(c.reason), std::string::npos)
            << outcome.error->localizedDescription();
        EXPECT_FALSE(outcome.data);
    }
    // An ordinary head of a few dozen fields is read as before.
    auto usual = HttpFake::Response::text("ok");
    for (int i = 0; i < 40; ++i)
        usual.headers.emplace_back("X-Field-" + std::to_string(i), "v");
    fake.route("/usual", usual);
    auto outcome = load("/usual");
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(outcome.data->toString(), "ok");
}

} // namespace
