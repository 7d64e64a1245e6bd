#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace eng
{

struct CurlLibrary;

/// What came back for one request. `error` is empty exactly when a whole HTTP answer
/// arrived (whatever its status); otherwise it says why not and `status` is 0.
struct HttpResponse
{
    long status = 0;
    /// The answer's body as received (bytes, not necessarily text); empty when the request
    /// had it written to a file.
    std::string body;
    std::string error;
    /// The request's tag, handed back unchanged, and the id `HttpClient::send` gave it.
    std::string tag;
    uint64_t requestId = 0;

    bool isComplete() const { return error.empty(); }
};

/// One part of a multipart form: a field, or a file when it has a file name.
struct HttpFormPart
{
    std::string name;
    /// The field's value, or the file's bytes.
    std::string value;
    std::string fileName;
    /// "" for none (curl sends file parts as application/octet-stream then).
    std::string contentType;
};

/// One request. The worker reads everything but `onComplete`, which stays on the main thread.
struct HttpRequest
{
    enum class Method
    {
        Get,
        /// Sends `body` as it is, with the headers given (curl's form content type unless one
        /// of them sets Content-Type).
        Post,
    };
    using Completion = std::function<void(const HttpResponse&)>;

    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kDefaultTotalTimeout{20000};
    static constexpr size_t kDefaultMaxBodyBytes = 8 * 1024 * 1024;

    Method method = Method::Get;
    std::string url;
    /// Whole header lines, "Name: value".
    std::vector<std::string> headers;
    std::string body;
    /// A Post with parts is sent as a multipart form of them, and `body` is not sent. (A
    /// header line "Expect:" keeps curl from waiting for a 100-continue first.)
    std::vector<HttpFormPart> parts;
    /// When set, the answer body is written into this file as it arrives (created or
    /// truncated by the worker when the transfer starts), not into `HttpResponse::body`; the
    /// same bound applies. A transfer that does not complete removes the file.
    std::string saveToFile;
    std::string tag;
    /// Longest wait for the connection, and for the whole transfer from its start (at least
    /// 1 ms: there is no "no limit").
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;
    std::chrono::milliseconds totalTimeout = kDefaultTotalTimeout;
    /// Largest answer body taken in; a longer one ends the transfer as failed, so an endless
    /// answer cannot fill the memory before the time-out.
    size_t maxBodyBytes = kDefaultMaxBodyBytes;
    /// Called on the main thread, from the director's scheduler, once the transfer ended.
    Completion onComplete;
};

/// Performs HTTP requests on one worker thread (several transfers at once) and delivers each
/// completion on the main thread, from a per-frame update on the director's scheduler that
/// runs while requests are out. Time-outs end every transfer, so a dead or slow server holds
/// nothing up. `shutdown` (or `destroyInstance`) ends the worker: queued requests are dropped,
/// running transfers aborted, the thread joined, and no completion runs after it.
///
/// The transport, libcurl, is loaded by the worker when the first client starts (see
/// CurlLibrary), so the program does not link it at start-up; when it cannot be loaded,
/// every request completes as failed, saying why.
///
/// Everything but the worker itself is main-thread only.
class HttpClient
{
public:
    using RequestId = uint64_t;

    static HttpClient* getInstance();
    /// The client if it exists, without making one.
    static HttpClient* peekInstance() { return m_instance; }
    /// Shuts the client down and drops it; the next getInstance starts a fresh one.
    static void destroyInstance();
    /// The libcurl file clients made from now on load (CurlLibrary::kFileName unless set).
    static void setLibraryFile(const std::string& fileName);

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Queues `request`; its completion follows on the main thread. Returns the request's id,
    /// or 0 when the client is shut down (nothing is sent and no completion follows).
    RequestId send(HttpRequest request);
    /// Drops the completion of a request that has not completed yet (its transfer still runs
    /// to its end or time-out). Unknown or finished ids are ignored.
    void cancel(RequestId id);
    /// Stops the worker for good; see the class comment. Later sends are refused.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }
    /// Requests whose completion has not run (nor been cancelled) yet.
    size_t getOutstandingCount() const { return m_completions.size(); }

private:
    struct Job;
    struct Finished
    {
        RequestId id;
        HttpResponse response;
    };

    HttpClient();
    void run();
    /// Without a transport: fails every request that comes until the client stops.
    void failUntilStopped(const std::string& why);
    /// Wakes the worker for new requests or the stop.
    void wake();
    static void dropFile(Job& job);
    void deliverFinished();
    void watchForCompletions();
    void stopWatching();

    static HttpClient* m_instance;
    static std::string s_libraryFile;

    // Main thread only.
    std::unordered_map<RequestId, HttpRequest::Completion> m_completions;
    RequestId m_lastId = 0;
    bool m_shutDown = false;
    /// destroyInstance from inside a completion waits until the delivery loop is done with us.
    bool m_delivering = false;
    bool m_deleteAfterDelivery = false;

    // Shared with the worker, under m_mutex.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Job>> m_queue;
    std::vector<Finished> m_finished;
    bool m_stopping = false;

    /// The worker's curl multi handle and the calls, set by the worker once libcurl is loaded
    /// (the main thread wakes the worker through them, else through m_wake).
    void* m_multi = nullptr;
    const CurlLibrary* m_curl = nullptr;
    std::condition_variable m_wake;

    const std::string m_libraryFile;
    std::thread m_worker;
};

} // namespace eng
