#include "net/CurlLibrary.h"

#include "base/Log.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace eng
{
namespace
{

/// One file's outcome: the calls, or why there are none.
struct Loaded
{
    std::unique_ptr<CurlLibrary> library;
    std::string error;
};

template <class Call> bool lookUp(void* handle, const char* name, Call& call, std::string& missing)
{
    call = reinterpret_cast<Call>(::dlsym(handle, name));
    if (!call && missing.empty())
    {
        missing = name;
    }
    return call != nullptr;
}

Loaded load(const std::string& fileName)
{
    Loaded loaded;
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* why = ::dlerror();
        loaded.error = "cannot load " + fileName + (why ? std::string(": ") + why : std::string());
        return loaded;
    }
    auto library = std::make_unique<CurlLibrary>();
    std::string missing;
#define ENG_CURL_LOOKUP(name) lookUp(handle, "curl_" #name, library->name, missing);
    ENG_CURL_CALLS(ENG_CURL_LOOKUP)
#undef ENG_CURL_LOOKUP
    if (!missing.empty())
    {
        loaded.error = fileName + " has no " + missing;
        ::dlclose(handle);
        return loaded;
    }
    const CURLcode init = library->global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK)
    {
        loaded.error = "curl_global_init failed: " + std::string(library->easy_strerror(init));
        return loaded; // left loaded: a library that began its set-up may not be unloaded
    }
    loaded.library = std::move(library);
    return loaded;
}

} // namespace

const CurlLibrary* CurlLibrary::get(const std::string& fileName, std::string& error)
{
    // Never destroyed: a client's worker that is still starting while the program exits
    // calls through a table here after static destructors have run (the libraries stay
    // loaded to the end anyway).
    static auto* s_mutex = new std::mutex;
    static auto* s_loaded = new std::map<std::string, Loaded>;
    std::lock_guard lock(*s_mutex);
    auto found = s_loaded->find(fileName);
    if (found == s_loaded->end())
    {
        found = s_loaded->emplace(fileName, load(fileName)).first;
        if (found->second.library)
        {
            log("HttpClient: %s loaded for the first transfer", fileName.c_str());
        }
        else
        {
            log("HttpClient: no HTTP transport (%s); every request fails", found->second.error.c_str());
        }
    }
    error = found->second.error;
    return found->second.library.get();
}

} // namespace eng
