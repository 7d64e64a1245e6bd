/*
 * Runs HTTP transfers on one worker thread through a curl multi handle and hands the results back
 * on the main thread. `send` keeps the completion in `m_completions` and passes the rest as a Job
 * through `m_queue`; the worker's response comes back through `m_finished`, and `deliverFinished`
 * pairs the two again by id. `m_mutex` guards both lists, the stop flag and the published curl
 * handles, while completions stay with the main thread and need no lock. `shutdown` must join the
 * worker before it cleans the multi handle up, because the worker polls that handle until it
 * leaves `run`.
 */
#include "net/HttpClient.h"

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "net/CurlLibrary.h"

#include <algorithm>
#include <cstdio>

namespace eng
{

namespace
{
/// Where the transfer's body goes (the response, or a file when one is open) and its bound.
struct BodySink
{
    std::string& body;
    // Stays 0 until `run` copies the request's limit in; at 0 any byte of body would count as too
    // much.
    size_t maxBytes = 0;
    bool& tooLarge;
    std::FILE* file = nullptr;
    size_t received = 0;
    bool writeFailed = false;
    bool fileCreated = false; ///< the file is this transfer's to remove
};

} // namespace

/// One transfer as the worker sees it: the request without its completion, the curl handle
/// and what has arrived so far.
struct HttpClient::Job
{
    RequestId id = 0;
    HttpRequest request;
    HttpResponse response;
    const CurlLibrary* curl = nullptr; ///< set with `easy`
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* form = nullptr;
    // curl writes into this buffer during the transfer, so it has to live as long as `easy`.
    char errorText[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;
    // Refers to two members of the same Job, and curl is given its address, so a Job must stay
    // where it was made; it is passed around by unique_ptr for that reason.
    BodySink sink{response.body, 0, tooLarge};

    // The easy handle goes first because it still points at the form and the header list. `curl`
    // is null for a job the worker never took up, which then has nothing of curl's to free. The
    // handle must be out of the multi handle by now.
    ~Job()
    {
        if (curl)
        {
            if (easy)
            {
                curl->easy_cleanup(easy);
            }
            curl->mime_free(form);
            curl->slist_free_all(headers);
        }
        closeFile();
    }
    /// Closes the answer's file; false when its last bytes could not be written.
    bool closeFile()
    {
        if (!sink.file)
        {
            return true;
        }
        // fclose flushes what is still buffered, so a full disk may show only here. Clearing the
        // pointer makes a second call, from `dropFile` or the destructor, harmless.
        const bool closed = std::fclose(sink.file) == 0;
        sink.file = nullptr;
        return closed;
    }
};

HttpClient* HttpClient::m_instance = nullptr;
std::string HttpClient::s_libraryFile = CurlLibrary::kFileName;

namespace
{
/// The worker sleeps this long at most when nothing happens; sends and shutdown wake it.
constexpr int kIdleWaitMs = 1000;

// curl calls this from `multi_perform`, on the worker thread, once for each piece of the body that
// arrives.
size_t appendBody(char* data, size_t size, size_t count, void* sink)
{
    BodySink& target = *static_cast<BodySink*>(sink);
    const size_t bytes = size * count;
    // Compares with the room left, not with a sum that could overflow. With a limit of 100 and 90
    // received, 10 more bytes pass and 11 are refused; the min keeps the subtraction from wrapping
    // below zero.
    if (bytes > target.maxBytes - std::min(target.maxBytes, target.received))
    {
        // Fewer bytes taken than given ends the transfer with a write error.
        target.tooLarge = true;
        return 0;
    }
    if (target.file)
    {
        if (std::fwrite(data, 1, bytes, target.file) != bytes)
        {
            target.writeFailed = true;
            return 0;
        }
    }
    else
    {
        target.body.append(data, bytes);
    }
    target.received += bytes;
    return bytes;
}

long milliseconds(std::chrono::milliseconds value)
{
    // curl reads 0 as "no limit", which would let a silent server hold the transfer forever.
    return std::max<long>(1, static_cast<long>(value.count()));
}

/// A multipart form of `parts` for `easy`; null when curl cannot make one.
curl_mime* makeForm(const CurlLibrary& curl, CURL* easy, const std::vector<HttpFormPart>& parts)
{
    curl_mime* form = curl.mime_init(easy);
    if (!form)
    {
        return nullptr;
    }
    for (const HttpFormPart& field : parts)
    {
        curl_mimepart* part = curl.mime_addpart(form);
        if (!part || curl.mime_name(part, field.name.c_str()) != CURLE_OK ||
            curl.mime_data(part, field.value.data(), field.value.size()) != CURLE_OK ||
            (!field.fileName.empty() && curl.mime_filename(part, field.fileName.c_str()) != CURLE_OK) ||
            (!field.contentType.empty() && curl.mime_type(part, field.contentType.c_str()) != CURLE_OK))
        {
            // Frees the parts added so far along with the form. The caller stores the null
            // returned here, so the Job does not free it again.
            curl.mime_free(form);
            return nullptr;
        }
    }
    return form;
}

/// Sets the curl handle up for the request; false (with the reason) when it cannot start.
bool prepare(const CurlLibrary& curl, CURL*& easy, curl_slist*& headerList, curl_mime*& form, char* errorText,
             HttpRequest& request, BodySink& body, std::string& error)
{
    // `easy`, `headerList` and `form` are the Job's own fields, so whatever is set up before a
    // failure is released by its destructor.
    easy = curl.easy_init();
    if (!easy)
    {
        error = "cannot start the transfer";
        return false;
    }
    if (!request.saveToFile.empty())
    {
        body.file = std::fopen(request.saveToFile.c_str(), "wb");
        if (!body.file)
        {
            error = "cannot write " + request.saveToFile;
            return false;
        }
        // Set only after the open succeeded, so a path that could not be opened is not deleted
        // later. An existing file is emptied by the open and does get removed if the transfer
        // fails.
        body.fileCreated = true;
    }
    curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // An HTTP client: a URL never makes it read local files or speak another protocol.
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Time-outs by signal are not allowed off the main thread.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.connectTimeout));
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(request.totalTimeout));
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (const std::string& line : request.headers)
    {
        headerList = curl.slist_append(headerList, line.c_str());
    }
    // curl keeps the pointer and does not copy the list, so the Job holds it until the easy handle
    // is gone.
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    switch (request.method)
    {
    case HttpRequest::Method::Get:
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    case HttpRequest::Method::Post:
        if (!request.parts.empty())
        {
            form = makeForm(curl, easy, request.parts);
            if (!form)
            {
                error = "cannot build the form";
                return false;
            }
            curl.easy_setopt(easy, CURLOPT_MIMEPOST, form);
            break;
        }
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. POSTFIELDS is not copied either:
        // `request.body` must stay unchanged until the transfer ends.
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        break;
    }
    return true;
}

} // namespace

// A client stopped by `shutdown` alone is still returned here, and its `send` refuses; only
// `destroyInstance` makes room for a new one.
HttpClient* HttpClient::getInstance()
{
    if (!m_instance)
    {
        m_instance = new HttpClient();
    }
    return m_instance;
}

void HttpClient::destroyInstance()
{
    HttpClient* client = m_instance;
    if (!client)
    {
        return;
    }
    // Cleared first, so a completion that destroys the client and then calls `getInstance` gets a
    // new one.
    m_instance = nullptr;
    client->shutdown();
    // Here we were called from a completion, with `deliverFinished` of this client still on the
    // stack; it deletes the client once its loop is over.
    if (client->m_delivering)
    {
        client->m_deleteAfterDelivery = true;
        return;
    }
    delete client;
}

void HttpClient::setLibraryFile(const std::string& fileName)
{
    s_libraryFile = fileName;
}

HttpClient::HttpClient() : m_libraryFile(s_libraryFile)
{
    // Started in the constructor's body, when all members are initialised, since `run` uses them
    // at once.
    m_worker = std::thread([this] { run(); });
}

HttpClient::~HttpClient()
{
    // Returns at once if the worker was already joined. Destroying a thread that is still joinable
    // would terminate the program.
    shutdown();
    if (m_instance == this)
    {
        m_instance = nullptr;
    }
}

// ---------------------------------------------------------------- main thread

HttpClient::RequestId HttpClient::send(HttpRequest request)
{
    if (m_shutDown)
    {
        log("HttpClient: shut down, not sending %s", request.url.c_str());
        return 0;
    }
    auto job = std::make_unique<Job>();
    // Counts from 1, which leaves 0 free to mean "not sent".
    job->id = ++m_lastId;
    job->response.tag = request.tag;
    job->response.requestId = job->id;
    m_completions.emplace(job->id, std::move(request.onComplete));
    // A moved-from function is left in an unspecified state; clearing it makes sure nothing of the
    // callback travels to the worker.
    request.onComplete = nullptr;
    job->request = std::move(request);
    const RequestId id = job->id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    wake();
    watchForCompletions();
    return id;
}

// Only the callback is forgotten. When the response arrives, `deliverFinished` finds no entry for
// the id and skips it.
void HttpClient::cancel(RequestId id)
{
    m_completions.erase(id);
}

// A wake-up cannot be lost while the worker is still loading: callers change the queue or the stop
// flag first, and the worker looks at both before it sleeps. Once the handle is set, a wake-up
// sent before the poll makes that poll return at once.
void HttpClient::wake()
{
    CURLM* multi = nullptr;
    const CurlLibrary* curl = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        multi = static_cast<CURLM*>(m_multi);
        curl = m_curl;
    }
    // Only shutdown, after joining the worker, cleans the handle up: it outlives this call.
    if (multi)
    {
        curl->multi_wakeup(multi);
    }
    else
    {
        m_wake.notify_all(); // still loading the transport, or without one
    }
}

void HttpClient::shutdown()
{
    if (!m_worker.joinable())
    {
        return;
    }
    m_shutDown = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    wake();
    // Waits for the loading of the library too, if the worker is still at it. From here on this
    // thread is alone, so the lists are cleared without the lock.
    m_worker.join();
    if (m_multi)
    {
        m_curl->multi_cleanup(static_cast<CURLM*>(m_multi));
        m_multi = nullptr;
    }
    m_queue.clear();
    m_finished.clear();
    // When a completion called us, this also makes the delivery loop skip the rest of its batch.
    m_completions.clear();
    stopWatching();
}

void HttpClient::watchForCompletions()
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (!scheduler->hasUpdate(this))
    {
        scheduler->scheduleUpdate(this, 0, [this](float) { deliverFinished(); });
    }
}

void HttpClient::stopWatching()
{
    // Peeks, so that stopping a client after the director is gone does not create a new director.
    if (Director* director = Director::peekInstance())
    {
        director->getScheduler()->unscheduleUpdate(this);
    }
}

void HttpClient::deliverFinished()
{
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Takes the whole batch and lets go of the lock, because a completion may call `send`,
        // which locks the same mutex.
        finished.swap(m_finished);
    }
    m_delivering = true;
    for (Finished& done : finished)
    {
        const auto found = m_completions.find(done.id);
        if (found == m_completions.end())
        {
            continue; // cancelled, or dropped by a shutdown from an earlier completion
        }
        // Moved out and erased before the call: the completion may send or cancel, which changes
        // the map and could invalidate `found`.
        const HttpRequest::Completion completion = std::move(found->second);
        m_completions.erase(found);
        if (completion)
        {
            completion(done.response);
        }
    }
    m_delivering = false;
    if (m_deleteAfterDelivery)
    {
        // `destroyInstance` has already joined the worker. No member may be touched after this.
        delete this;
        return;
    }
    // Requests sent by the completions above are in the map already, so the update keeps running
    // for them.
    if (m_completions.empty())
    {
        stopWatching();
    }
}

// ---------------------------------------------------------------- worker thread

void HttpClient::dropFile(Job& job)
{
    // A file the transfer did not complete holds a part of an answer at best.
    job.closeFile();
    if (job.sink.fileCreated)
    {
        std::remove(job.request.saveToFile.c_str());
    }
}

void HttpClient::failUntilStopped(const std::string& why)
{
    const std::string error = "no HTTP transport: " + why;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        // The condition is tested before sleeping, so requests queued while the library was
        // loading are answered at once.
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
        {
            return;
        }
        for (std::unique_ptr<Job>& job : m_queue)
        {
            job->response.error = error;
            m_finished.push_back({job->id, std::move(job->response)});
        }
        m_queue.clear();
    }
}

void HttpClient::run()
{
    // Loading here keeps the main thread from waiting for the library at the first request.
    std::string why;
    const CurlLibrary* curl = CurlLibrary::get(m_libraryFile, why);
    CURLM* multi = curl ? curl->multi_init() : nullptr;
    if (curl && !multi)
    {
        why = "no curl multi handle";
        log("HttpClient: %s; every request fails", why.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Both are published under one lock, so `wake` sees either the pair or no handle.
        m_curl = curl;
        m_multi = multi;
    }
    if (!multi)
    {
        failUntilStopped(why);
        return;
    }
    // Keyed by easy handle, since that is how curl's messages name a transfer. A rehash moves only
    // the pointers, not the Jobs curl points into.
    std::unordered_map<CURL*, std::unique_ptr<Job>> running;
    std::vector<std::unique_ptr<Job>> incoming;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
            {
                break;
            }
            // `incoming` is empty at this point, so the swap empties the queue as well.
            incoming.swap(m_queue);
        }
        for (std::unique_ptr<Job>& job : incoming)
        {
            job->sink.maxBytes = job->request.maxBodyBytes;
            std::string error;
            // Set before `prepare`, so that the destructor can free a half-made setup.
            job->curl = curl;
            if (!prepare(*curl, job->easy, job->headers, job->form, job->errorText, job->request, job->sink,
                         error) ||
                curl->multi_add_handle(multi, job->easy) != CURLM_OK)
            {
                job->response.error = error.empty() ? "cannot start the transfer" : error;
                // The file goes before the response is posted, so the completion does not find a
                // partial one. The job itself stays in `incoming` and is freed by the clear below.
                dropFile(*job);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_finished.push_back({job->id, std::move(job->response)});
                continue;
            }
            CURL* easy = job->easy;
            running.emplace(easy, std::move(job));
        }
        incoming.clear();

        int active = 0;
        curl->multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl->multi_info_read(multi, &left))
        {
            if (message->msg != CURLMSG_DONE)
            {
                continue;
            }
            // The message dies with the handle's removal.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            curl->multi_remove_handle(multi, easy);
            const auto found = running.find(easy);
            if (found == running.end())
            {
                continue;
            }
            Job& job = *found->second;
            // Closing comes before posting, so the completion finds the file fully written. A
            // failed last flush turns a transfer curl calls successful into a failure.
            const bool fileWritten = job.closeFile() && !job.sink.writeFailed;
            if (result == CURLE_OK && fileWritten)
            {
                curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &job.response.status);
            }
            else
            {
                // The sink's own reasons come first, because curl reports both of them merely as a
                // write error. `errorText` may be empty; then curl's general text for the code is
                // used.
                job.response.error =
                    job.tooLarge ? "answer larger than " + std::to_string(job.request.maxBodyBytes) + " bytes"
                    : !fileWritten     ? "cannot write " + job.request.saveToFile
                    : job.errorText[0] ? job.errorText
                                       : curl->easy_strerror(result);
                job.response.body.clear();
                dropFile(job);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_finished.push_back({job.id, std::move(job.response)});
            }
            running.erase(found);
        }
        // Sleeps until a socket is ready, `wake` is called, a timer of curl's is due or the limit
        // is reached.
        curl->multi_poll(multi, nullptr, 0, kIdleWaitMs, nullptr);
    }
    // Leaving aborts whatever still runs; nothing of it is reported.
    for (auto& [easy, job] : running)
    {
        curl->multi_remove_handle(multi, easy);
        dropFile(*job);
    }
    // Cleans up the easy handles while the multi handle still exists; `shutdown` cleans that one
    // up after the join.
    running.clear();
}

} // namespace eng
