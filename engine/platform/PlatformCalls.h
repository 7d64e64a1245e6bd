#pragma once

#include "base/Service.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace eng
{

/// A string-to-string map as the platform side hands it around (analytics parameters).
using PlatformMap = std::map<std::string, std::string>;
/// One argument or result of a platform method; std::monostate is "nothing" (a void result).
using PlatformValue = std::variant<std::monostate, bool, int, float, std::string, PlatformMap>;
using PlatformArgs = std::vector<PlatformValue>;
/// A static method of the platform side.
using PlatformMethod = std::function<PlatformValue(const PlatformArgs& args)>;

/// The value held by `value` when it holds a T, else `fallback`.
template <class T> T platformValueOr(const PlatformValue& value, T fallback)
{
    const T* held = std::get_if<T>(&value);
    return held ? *held : fallback;
}

/// The registry of the platform side's static methods, keyed by class name, method name and
/// signature (for example "()Ljava/lang/String;"). The host fills it at start-up; the game
/// looks a method up at each call, so a method the host does not provide is simply absent.
class PlatformCalls : public Service<PlatformCalls>
{
public:
    /// Adds or replaces a method.
    void registerStaticMethod(const std::string& className, const std::string& methodName,
                              const std::string& signature, PlatformMethod method);
    void unregisterStaticMethod(const std::string& className, const std::string& methodName,
                                const std::string& signature);
    void clear() { m_methods.clear(); }
    size_t size() const { return m_methods.size(); }

    /// The method, or an empty function when none is registered under exactly this key. The
    /// result is a copy, so the registry may change while it runs.
    /// Looked up by views: some methods are called every frame (the engine's pitch).
    PlatformMethod findStaticMethod(std::string_view className, std::string_view methodName,
                                    std::string_view signature) const;

private:
    friend class Service<PlatformCalls>;
    PlatformCalls() = default;
    using Key = std::tuple<std::string, std::string, std::string>;
    using KeyView = std::tuple<std::string_view, std::string_view, std::string_view>;
    /// Orders stored keys and looked-up views alike (not every standard library compares
    /// tuples of different element types).
    struct KeyLess
    {
        using is_transparent = void;
        static KeyView view(const Key& key) { return {std::get<0>(key), std::get<1>(key), std::get<2>(key)}; }
        static const KeyView& view(const KeyView& key) { return key; }
        template <class A, class B> bool operator()(const A& a, const B& b) const { return view(a) < view(b); }
    };

    std::map<Key, PlatformMethod, KeyLess> m_methods;
};

} // namespace eng
