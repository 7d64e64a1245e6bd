/*
 * Picks the server's URLs from the launch option, the environment or the build settings, in that
 * order. Both URL methods ask launchServerUrl first and treat an empty result as nothing named.
 */
#include "net/ServerAddress.h"

#include "BuildSettings.h"
#include "app/AppDelegate.h"

#include <cstdlib>

namespace
{
/// The server named at launch, else by the environment variable; empty for neither.
std::string launchServerUrl()
{
    // An empty launch option falls through to the environment instead of hiding it.
    if (AppDelegate::m_instance && !AppDelegate::m_instance->getLaunchOptions().serverUrl.empty())
    {
        return AppDelegate::m_instance->getLaunchOptions().serverUrl;
    }
    const char* fromEnvironment = std::getenv(ServerAddress::kEnvironmentVariable);
    return fromEnvironment ? fromEnvironment : "";
}
} // namespace

std::string ServerAddress::baseUrl()
{
    const std::string given = launchServerUrl();
    return given.empty() ? std::string(BuildSettings::kServerUrl) : withSlash(given);
}

std::string ServerAddress::netTimeUrl()
{
    const std::string given = launchServerUrl();
    return given.empty() ? std::string(BuildSettings::kNetTimeUrl) : withSlash(given) + "time";
}

std::string ServerAddress::withSlash(const std::string& url)
{
    // The empty check has to come first, since back() on an empty string is undefined.
    return !url.empty() && url.back() == '/' ? url : url + "/";
}
