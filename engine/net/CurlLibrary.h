#pragma once

#include <curl/curl.h>

#include <string>

namespace eng
{

// The libcurl calls the HTTP client makes, one line each.
#define ENG_CURL_CALLS(X)                                                                                    \
    X(global_init)                                                                                           \
    X(easy_init)                                                                                             \
    X(easy_cleanup)                                                                                          \
    X(easy_setopt)                                                                                           \
    X(easy_getinfo)                                                                                          \
    X(easy_strerror)                                                                                         \
    X(slist_append)                                                                                          \
    X(slist_free_all)                                                                                        \
    X(mime_init)                                                                                             \
    X(mime_addpart)                                                                                          \
    X(mime_name)                                                                                             \
    X(mime_data)                                                                                             \
    X(mime_filename)                                                                                         \
    X(mime_type)                                                                                             \
    X(mime_free)                                                                                             \
    X(multi_init)                                                                                            \
    X(multi_cleanup)                                                                                         \
    X(multi_wakeup)                                                                                          \
    X(multi_add_handle)                                                                                      \
    X(multi_remove_handle)                                                                                   \
    X(multi_perform)                                                                                         \
    X(multi_info_read)                                                                                       \
    X(multi_poll)

/// libcurl, loaded when the first transfer needs it instead of linked into the program:
/// the library and the thirty-odd it pulls in would otherwise be loaded and linked on every
/// start, long before the game talks to a server. The header still gives the types and
/// constants; the calls are looked up by name (`curl_` + the member's name).
struct CurlLibrary
{
    static constexpr const char* kFileName = "libcurl.so.4";

#define ENG_CURL_MEMBER(name) decltype(&curl_##name) name = nullptr;
    ENG_CURL_CALLS(ENG_CURL_MEMBER)
#undef ENG_CURL_MEMBER

    /// The library in `fileName` with every call found and curl_global_init done, loaded the
    /// first time it is asked for (from any thread) and kept for the rest of the process;
    /// null when it cannot be loaded or lacks a call, with the reason in `error` (and a log
    /// line the first time).
    static const CurlLibrary* get(const std::string& fileName, std::string& error);
};

} // namespace eng
