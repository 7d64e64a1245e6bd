/*
 * Runs the HTTP client against a local server and checks what each request's completion receives,
 * on which thread and when. A test sends a request with a completion that records into a Seen,
 * then pumps frames until the record is filled, because answers are delivered only inside a frame.
 * Waiting without frames is used on purpose where an answer should arrive but stay undelivered.
 * The client is a process-wide instance that is created on first use and destroyed after each
 * test, so a shut-down client or a failed library does not carry over.
 */
#include "net/HttpClient.h"

#include "base/Log.h"
#include "net/CurlLibrary.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using testsupport::pumpFramesUntil;
using testsupport::waitUntil;

/// What one completion saw.
struct Seen
{
    // Empty until the completion has run, which keeps "not called" apart from a call that reports
    // an error.
    std::optional<eng::HttpResponse> response;
    std::thread::id thread;
};

class HttpClientTest : public ::testing::Test
{
protected:
    // Many of these tests provoke failures, so the log is kept off the error stream until
    // TearDown.
    void SetUp() override { eng::setLogToStderr(false); }
    void TearDown() override
    {
        // Done while the host and the server still exist, since both are members and outlive
        // TearDown.
        eng::HttpClient::destroyInstance();
        eng::setLogToStderr(true);
    }

    static eng::HttpClient* client() { return eng::HttpClient::getInstance(); }

    /// Sends `request` with a completion that records into `seen`.
    static eng::HttpClient::RequestId sendInto(eng::HttpRequest request, Seen& seen)
    {
        // The record is captured by reference, so it must stay alive until the completion has run
        // or can no longer run.
        request.onComplete = [&seen](const eng::HttpResponse& response)
        {
            seen.response = response;
            seen.thread = std::this_thread::get_id();
        };
        return client()->send(std::move(request));
    }

    static eng::HttpRequest get(const std::string& url, const std::string& tag = "")
    {
        eng::HttpRequest request;
        request.url = url;
        request.tag = tag;
        return request;
    }

    eng::TestHost host;
    testsupport::LocalHttpServer server;
};

TEST_F(HttpClientTest, TheCompletionRunsInAFrameOnTheMainThread)
{
    server.answer("/hello", 200, "hi");
    Seen seen;
    const eng::HttpClient::RequestId id = sendInto(get(server.url("/hello"), "greeting"), seen);
    // An id of 0 means that the request was refused, as it is after a shutdown.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(client()->getOutstandingCount(), 1u);

    // The answer is in, but without a frame nobody hears of it.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/hello") == 1; }));
    // The server counts a request when it arrives, and the answer needs a moment more to reach the
    // client. The pause makes sure that it is the missing frame that holds the completion back.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(seen.response);

    ASSERT_TRUE(pumpFramesUntil([&] { return seen.response.has_value(); }));
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_TRUE(seen.response->isComplete());
    EXPECT_EQ(seen.response->status, 200);
    EXPECT_EQ(seen.response->body, "hi");
    EXPECT_EQ(seen.response->tag, "greeting");
    EXPECT_EQ(seen.response->requestId, id);
    EXPECT_EQ(client()->getOutstandingCount(), 0u);
}

TEST_F(HttpClientTest, GetAndPostCarryTheirHeadersAndBody)
{
    // The answer joins method, header and body, so one comparison covers all three.
    server.route("/echo",
                 [](const httplib::Request& request, httplib::Response& response)
                 {
                     response.set_content(request.method + "|" + request.get_header_value("X-Probe") + "|" +
                                              request.body,
                                          "text/plain");
                 });
    struct Case
    {
        eng::HttpRequest::Method method;
        std::string body;
        std::string expected;
    };
    // The last body holds a zero byte, so both strings are built with explicit lengths; without
    // them they would end at that byte. The expected 12 are the 9 characters of "POST|yes|" and
    // the 3 bytes sent.
    const Case cases[] = {
        {eng::HttpRequest::Method::Get, "", "GET|yes|"},
        {eng::HttpRequest::Method::Post, "name=a%20b&x=1", "POST|yes|name=a%20b&x=1"},
        {eng::HttpRequest::Method::Post, std::string("\0\x01\xff", 3),
         std::string("POST|yes|\0\x01\xff", 12)},
    };
    for (const Case& c : cases)
    {
        eng::HttpRequest request = get(server.url("/echo"));
        request.method = c.method;
        request.body = c.body;
        request.headers = {"X-Probe: yes"};
        Seen seen;
        sendInto(request, seen);
        ASSERT_TRUE(pumpFramesUntil([&] { return seen.response.has_value(); })) << c.expected;
        EXPECT_EQ(seen.response->status, 200);
        EXPECT_EQ(seen.response->body, c.expected);
    }
}

TEST_F(HttpClientTest, EveryTransferEndsWithAnAnswerOrAnError)
{
    // The handler is held far longer than the client's time-out, so the client has to give up by
    // itself.
    server.route("/slow",
                 [this](const httplib::Request&, httplib::Response& response)
                 {
                     server.hold();
                     response.set_content("late", "text/plain");
                 });
    server.answer("/missing", 404, "gone");
    struct Case
    {
        std::string name;
        std::string url;
        long status; ///< 0: no answer, an error instead
        std::string body;
    };
    // The first four end without an HTTP answer for different reasons, and a completion must still
    // run for each. The local file shows that a URL scheme the transfer library may know is not
    // served here.
    const Case cases[] = {
        {"slower than its time-out", server.url("/slow"), 0, ""},
        {"nothing listens", "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/", 0, ""},
        {"not a URL", "no scheme here", 0, ""},
        {"a local file", "file:///etc/hostname", 0, ""},
        {"an answer other than 200", server.url("/missing"), 404, "gone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        eng::HttpRequest request = get(c.url, c.name);
        request.connectTimeout = 300ms;
        request.totalTimeout = 300ms;
        Seen seen;
        sendInto(request, seen);
        // The limit of 3 s is ten times the time-out of the request, so a failure here means that
        // no completion came at all.
        ASSERT_TRUE(pumpFramesUntil([&] { return seen.response.has_value(); }, 3s));
        EXPECT_EQ(seen.response->status, c.status);
        EXPECT_EQ(seen.response->body, c.body);
        // Complete means that an answer arrived, whatever its status: the 404 counts as complete
        // and its body is kept.
        EXPECT_EQ(seen.response->isComplete(), c.status != 0) << seen.response->error;
        EXPECT_EQ(seen.response->tag, c.name);
    }
}

TEST_F(HttpClientTest, ShutdownAbortsWhatRunsAndDeliversNothingAfterwards)
{
    server.route("/slow", [this](const httplib::Request&, httplib::Response&) { server.hold(); });
    server.answer("/quick", 200, "done");
    Seen slow;
    Seen quick;
    sendInto(get(server.url("/slow")), slow);
    sendInto(get(server.url("/quick")), quick);
    // Both requests have to be at the server first, so that the shutdown meets one running
    // transfer and one that is finished but undelivered.
    ASSERT_TRUE(waitUntil([&] { return server.holdingCount() == 1 && server.requestCount("/quick") == 1; }));
    std::this_thread::sleep_for(50ms); // the quick answer reaches the client, undelivered

    client()->shutdown();
    // It did not wait for the held answer (the server would hold it for a minute).
    EXPECT_EQ(server.holdingCount(), 1);
    EXPECT_TRUE(client()->isShutDown());
    EXPECT_EQ(client()->getOutstandingCount(), 0u);

    Seen late;
    // A client that is shut down refuses new requests with the id 0 and does not run their
    // completion.
    EXPECT_EQ(sendInto(get(server.url("/quick")), late), 0u);
    server.release();
    // Frames after the release give a stray delivery the chance to show itself.
    host.runFrames(30);
    EXPECT_FALSE(slow.response);
    EXPECT_FALSE(quick.response);
    EXPECT_FALSE(late.response);
    // Still the one request from before the shutdown, so the refused one never reached the server.
    EXPECT_EQ(server.requestCount("/quick"), 1);
}

TEST_F(HttpClientTest, WithoutItsTransportEveryRequestFailsSayingWhyAndNothingIsSent)
{
    server.answer("/x", 200, "x");
    struct Case
    {
        const char* libraryFile;
        const char* said;
    };
    const Case cases[] = {
        {"libcurl-absent.so.4", "cannot load libcurl-absent.so.4"},
        {"libz.so.1", "libz.so.1 has no curl_global_init"}, // a library, but not libcurl
    };
    for (const Case& c : cases)
    {
        // Set while no client exists: each pass ends by destroying it, and the next send creates
        // one that uses this file.
        eng::HttpClient::setLibraryFile(c.libraryFile);
        // Two requests in a row check that the reason is repeated, not just given when loading
        // first fails.
        Seen first;
        Seen later;
        // The request is accepted with a valid id even though it cannot be sent. The failure comes
        // through the completion, so callers need only one path for errors.
        ASSERT_NE(sendInto(get(server.url("/x")), first), 0u);
        ASSERT_TRUE(pumpFramesUntil([&] { return first.response.has_value(); })) << c.libraryFile;
        ASSERT_NE(sendInto(get(server.url("/x")), later), 0u);
        ASSERT_TRUE(pumpFramesUntil([&] { return later.response.has_value(); })) << c.libraryFile;
        for (const Seen* seen : {&first, &later})
        {
            EXPECT_FALSE(seen->response->isComplete());
            EXPECT_EQ(seen->response->status, 0);
            EXPECT_NE(seen->response->error.find(c.said), std::string::npos) << seen->response->error;
        }
        eng::HttpClient::destroyInstance(); // stops at once: no transfer runs
    }
    EXPECT_EQ(server.requestCount("/x"), 0);

    // The file name outlives the client, so it is put back for later tests. The request that
    // follows shows that a failed load does not spoil a later good one.
    eng::HttpClient::setLibraryFile(eng::CurlLibrary::kFileName);
    Seen real;
    sendInto(get(server.url("/x")), real);
    ASSERT_TRUE(pumpFramesUntil([&] { return real.response.has_value(); }));
    EXPECT_EQ(real.response->status, 200) << real.response->error;
}

TEST_F(HttpClientTest, CancelledOrDroppedCompletionsDoNotRun)
{
    server.answer("/a", 200, "a");
    Seen cancelled;
    Seen kept;
    // Cancelled straight after sending, before any frame could deliver the answer.
    client()->cancel(sendInto(get(server.url("/a")), cancelled));
    sendInto(get(server.url("/a")), kept);
    ASSERT_TRUE(pumpFramesUntil([&] { return kept.response.has_value(); }));
    // The kept request was sent second, so by now the cancelled one would normally have been
    // answered too; five more frames cover a late delivery.
    host.runFrames(5);
    EXPECT_FALSE(cancelled.response);

    // A completion that drops the client: no completion runs after it, and the delivery
    // loop survives the client's end (both answers usually wait for the same frame).
    int ran = 0;
    for (int i = 0; i < 2; ++i)
    {
        eng::HttpRequest dropping = get(server.url("/a"));
        dropping.onComplete = [&ran](const eng::HttpResponse&)
        {
            ++ran;
            eng::HttpClient::destroyInstance();
        };
        client()->send(dropping);
    }
    // The four are the cancelled and the kept request plus the two new ones. Cancelling suppresses
    // the completion, but the count relies on the request still reaching the server.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/a") == 4; }));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(pumpFramesUntil([&] { return ran > 0; }));
    host.runFrames(5);
    // One, although two answers were waiting: the first completion destroyed the client and the
    // second was dropped with it.
    EXPECT_EQ(ran, 1);
    // peekInstance is used because getInstance would create a new client and hide the result.
    EXPECT_EQ(eng::HttpClient::peekInstance(), nullptr);
}

} // namespace

TEST_F(HttpClientTest, AnAnswerLongerThanItsBoundFailsAndOneAtTheBoundArrivesWhole)
{
    constexpr size_t kBound = 100000; // more than one read of the socket
    server.answer("/at", 200, std::string(kBound, 'a'));
    server.answer("/over", 200, std::string(kBound + 1, 'a'));
    // The bound itself is still allowed: 100000 bytes arrive whole and 100001 fail.
    for (const bool over : {false, true})
    {
        SCOPED_TRACE(over ? "one byte over" : "at the bound");
        eng::HttpRequest request = get(server.url(over ? "/over" : "/at"));
        request.maxBodyBytes = kBound;
        Seen seen;
        sendInto(request, seen);
        ASSERT_TRUE(pumpFramesUntil([&] { return seen.response.has_value(); }, 3s));
        EXPECT_EQ(seen.response->isComplete(), !over) << seen.response->error;
        // A body that grows too long is dropped entirely, so a caller never sees its first part.
        EXPECT_EQ(seen.response->body.size(), over ? 0 : kBound);
    }
}

TEST_F(HttpClientTest, AMultipartPostSendsItsPartsWithoutWaitingForAContinue)
{
    // The handler runs on a thread of the server, so the lock covers its write and the reads at
    // the end of the test.
    std::mutex mutex;
    httplib::Request received;
    server.route("/form",
                 [&](const httplib::Request& request, httplib::Response& response)
                 {
                     std::lock_guard<std::mutex> lock(mutex);
                     received = request;
                     response.set_content("ok", "text/plain");
                 });
    // Built with its length because of the zero byte: three letters and three raw bytes make 6.
    const std::string bytes("run\0\x01\xff", 6);
    eng::HttpRequest request = get(server.url("/form"));
    request.method = eng::HttpRequest::Method::Post;
    // A header name with nothing after the colon tells libcurl to leave that header out, which
    // stops it from waiting for a 100-continue before it sends the body.
    request.headers = {"Expect:"};
    // Each part is a name, its content, a file name and a content type. Empty strings for the last
    // two make it a plain form field.
    request.parts = {{"file", bytes, "pvpMap2.rep", "application/octet-stream"},
                     {"mapName", "pvpMap2", "", ""}};
    // Large enough that curl would otherwise ask for a 100-continue.
    request.parts.push_back({"data", std::string(200000, 'f'), "", ""});
    Seen seen;
    sendInto(request, seen);
    ASSERT_TRUE(pumpFramesUntil([&] { return seen.response.has_value(); }));
    EXPECT_EQ(seen.response->body, "ok");
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(received.has_header("Expect"));
    ASSERT_TRUE(received.is_multipart_form_data());
    ASSERT_TRUE(received.has_file("file"));
    EXPECT_EQ(received.get_file_value("file").filename, "pvpMap2.rep");
    EXPECT_EQ(received.get_file_value("file").content, bytes);
    EXPECT_EQ(received.get_file_value("mapName").content, "pvpMap2");
    EXPECT_EQ(received.get_file_value("data").content.size(), 200000u);
}

TEST_F(HttpClientTest, AnAnswerSavedToAFileArrivesThereWholeOrNotAtAll)
{
    testsupport::TempDir dir;
    constexpr size_t kBound = 100000;
    // Starts with a zero byte to show that the file is written as raw bytes, and is exactly as
    // long as the bound: 2 + 99998.
    const std::string body = std::string("\0\x01", 2) + std::string(kBound - 2, 'r');
    server.answer("/at", 200, body);
    server.answer("/over", 200, body + "x");
    server.answer("/missing", 404, "no run");
    struct Case
    {
        const char* path;
        bool complete;
        long status;
        bool fileKept;
    };
    const Case cases[] = {
        {"/at", true, 200, true},
        {"/missing", true, 404, true}, // the caller reads the status
        {"/over", false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::filesystem::path file = dir.path() / "answer.part";
        // Older content lies at the target each time, so a pass shows that it is replaced and not
        // appended to.
        testsupport::writeFile(file, "older content");
        eng::HttpRequest request = get(server.url(c.path));
        request.saveToFile = file.string();
        request.maxBodyBytes = kBound;
        Seen seen;
        sendInto(request, seen);
        ASSERT_TRUE(pumpFramesUntil([&] { return seen.response.has_value(); }, 3s));
        EXPECT_EQ(seen.response->isComplete(), c.complete) << seen.response->error;
        EXPECT_EQ(seen.response->status, c.status);
        EXPECT_EQ(seen.response->body, "") << "the body went to the file";
        // When the answer exceeds the bound the file is removed, and the older content with it, so
        // a file that exists after a request holds a whole answer.
        ASSERT_EQ(std::filesystem::exists(file), c.fileKept);
        if (c.status == 200)
        {
            EXPECT_EQ(testsupport::readBytes(file), std::vector<uint8_t>(body.begin(), body.end()));
        }
    }

    // A file that cannot be made fails the request before anything is sent.
    eng::HttpRequest request = get(server.url("/at"));
    // The folder does not exist, so the file cannot be opened.
    request.saveToFile = (dir.path() / "no folder" / "answer.part").string();
    Seen seen;
    sendInto(request, seen);
    ASSERT_TRUE(pumpFramesUntil([&] { return seen.response.has_value(); }, 3s));
    EXPECT_FALSE(seen.response->isComplete());
    EXPECT_NE(seen.response->error.find("cannot write"), std::string::npos);
}
