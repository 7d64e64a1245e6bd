/*
 * Stores, removes and copies out platform functions in one ordered map, where a lookup succeeds
 * only when class, method and signature all match.
 */
#include "platform/PlatformCalls.h"

namespace eng
{

void PlatformCalls::registerStaticMethod(const std::string& className, const std::string& methodName,
                                         const std::string& signature, PlatformMethod method)
{
    m_methods[Key(className, methodName, signature)] = std::move(method);
}

void PlatformCalls::unregisterStaticMethod(const std::string& className, const std::string& methodName,
                                           const std::string& signature)
{
    m_methods.erase(Key(className, methodName, signature));
}

PlatformMethod PlatformCalls::findStaticMethod(std::string_view className, std::string_view methodName,
                                               std::string_view signature) const
{
    // KeyLess is transparent, so the views are compared with the stored strings directly and a
    // lookup builds no temporary strings.
    const auto found = m_methods.find(KeyView(className, methodName, signature));
    return found == m_methods.end() ? PlatformMethod() : found->second;
}

} // namespace eng
