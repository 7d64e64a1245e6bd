/*
 * Keeps typed settings in a map and mirrors the whole map into one JSON file. The first
 * getInstance builds the store, which reads the file once; getters then answer from the map alone.
 * Setters and removeKey change the map, mark it dirty and save. The mark goes only after a
 * successful write, so a later set or flush tries again. When a damaged file cannot be copied
 * aside, saving stays blocked for the life of the instance.
 */
#include "platform/SettingsStore.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

#include <json/json.h>

#include <cfloat>
#include <cmath>
#include <ctime>
#include <memory>

namespace eng
{
namespace
{
/// A number a float holds and the writer gives back as a number: finite, within float range.
bool fitsFloat(double number)
{
    // The range is tested before any cast, since converting a double beyond float range is
    // undefined: 1e39 is refused, 3e38 passes.
    return std::isfinite(number) && std::fabs(number) <= FLT_MAX;
}

/// The JSON type decides the setting's type: true/false, a whole number, any other number, text.
/// False for other JSON values and for numbers beyond float range.
bool fromJson(const Json::Value& json, std::variant<bool, int, float, std::string>& value)
{
    if (json.isBool())
    {
        value = json.asBool();
    }
    else if (json.type() != Json::realValue && json.isInt())
    {
        // The type test is needed because isInt also accepts a real with a whole value: 1.0 must
        // stay a float, while 1 becomes an int.
        value = json.asInt();
    }
    else if (json.isNumeric())
    {
        // Whole numbers too large for an int land here as well: 3000000000 is stored as a float.
        const double number = json.asDouble();
        if (!fitsFloat(number))
        {
            return false;
        }
        value = static_cast<float>(number);
    }
    else if (json.isString())
    {
        value = json.asString();
    }
    else
    {
        return false;
    }
    return true;
}

Json::Value toJson(const std::variant<bool, int, float, std::string>& value)
{
    return std::visit(
        [](const auto& held)
        {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, float>)
            {
                return Json::Value(static_cast<double>(held));
            }
            else
            {
                return Json::Value(held);
            }
        },
        value);
}

/// "<path>.damaged-<UTC yyyymmdd-hhmmss>", with "-2", "-3"... while that name is taken.
std::string damagedFileName(const std::string& path)
{
    const std::time_t now = static_cast<std::time_t>(Clock::nowSeconds());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    // Two damaged files within one second share a stamp, so the count goes on until a name is free
    // and no earlier copy is overwritten.
    for (int copy = 2; FileUtils::getInstance()->isFileExist(name); ++copy)
    {
        name = base + "-" + std::to_string(copy);
    }
    return name;
}
} // namespace

SettingsStore* SettingsStore::m_instance = nullptr;

SettingsStore* SettingsStore::getInstance()
{
    if (!m_instance)
    {
        // The path is fixed here, so a later change of the writable directory does not move an
        // existing store.
        m_instance = new SettingsStore(FileUtils::getInstance()->getWritablePath() + "settings.json");
    }
    return m_instance;
}

void SettingsStore::destroyInstance()
{
    // The flush gives a write that failed earlier one more try. Pointers from getInstance are
    // invalid afterwards.
    if (m_instance)
    {
        m_instance->flush();
    }
    delete m_instance;
    m_instance = nullptr;
}

SettingsStore::SettingsStore(std::string path) : m_path(std::move(path))
{
    load();
}

void SettingsStore::load()
{
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(m_path))
    {
        return; // first run: all defaults
    }
    const std::string text = files->getStringFromFile(m_path);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // Valid JSON that is not an object, such as an array, counts as damage too, because settings
    // need named members.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject())
    {
        log("SettingsStore: \"%s\" is damaged, using the defaults", m_path.c_str());
        // The file is replaced only once its old bytes are aside. Marking the empty store dirty
        // first lets flush retry if this write fails.
        if (keepDamagedFileAside(text))
        {
            m_dirty = true;
            save();
        }
        return;
    }
    for (const std::string& key : root.getMemberNames())
    {
        // Null, arrays and nested objects do not enter the map, so the next save leaves them out.
        Value value;
        if (fromJson(root[key], value))
        {
            m_values[key] = std::move(value);
        }
        else if (root[key].isNumeric())
        {
            log("SettingsStore: \"%s\": \"%s\" is beyond float range, using its default", m_path.c_str(),
                key.c_str());
        }
    }
}

bool SettingsStore::keepDamagedFileAside(const std::string& text)
{
    const std::string aside = damagedFileName(m_path);
    if (!FileUtils::writeFileAtomically(aside, text.data(), text.size()))
    {
        log("SettingsStore: cannot keep the damaged \"%s\" as \"%s\"; no setting is saved over it",
            m_path.c_str(), aside.c_str());
        // From here on save refuses to write, and changes live in memory only.
        m_saveBlocked = true;
        return false;
    }
    log("SettingsStore: the damaged file is kept as \"%s\"", aside.c_str());
    return true;
}

template <class T> T SettingsStore::get(const std::string& key, const T& defaultValue) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
    {
        return defaultValue;
    }
    // get_if gives null when the key holds another type, so a text read as a bool yields the
    // default.
    const T* held = std::get_if<T>(&found->second);
    return held ? *held : defaultValue;
}

bool SettingsStore::getBoolForKey(const std::string& key, bool defaultValue) const
{
    return get<bool>(key, defaultValue);
}

void SettingsStore::setBoolForKey(const std::string& key, bool value)
{
    set(key, value);
}

int SettingsStore::getIntegerForKey(const std::string& key, int defaultValue) const
{
    return get<int>(key, defaultValue);
}

void SettingsStore::setIntegerForKey(const std::string& key, int value)
{
    set(key, value);
}

float SettingsStore::getFloatForKey(const std::string& key, float defaultValue) const
{
    // A hand-edited file may hold a whole number where a float is meant ("volume": 1).
    const auto found = m_values.find(key);
    if (found != m_values.end())
    {
        // An int 1 becomes 1.0f here. The reverse does not happen: getIntegerForKey on a stored
        // float returns the default.
        if (const int* whole = std::get_if<int>(&found->second))
        {
            return static_cast<float>(*whole);
        }
    }
    return get<float>(key, defaultValue);
}

void SettingsStore::setFloatForKey(const std::string& key, float value)
{
    // The file could not hold it: JSON has no infinity or NaN.
    if (!std::isfinite(value))
    {
        log("SettingsStore: \"%s\" cannot be %f; kept as it was", key.c_str(), static_cast<double>(value));
        return;
    }
    set(key, value);
}

std::string SettingsStore::getStringForKey(const std::string& key, const std::string& defaultValue) const
{
    return get<std::string>(key, defaultValue);
}

void SettingsStore::setStringForKey(const std::string& key, const std::string& value)
{
    set(key, value);
}

void SettingsStore::removeKey(const std::string& key)
{
    if (m_values.erase(key) != 0)
    {
        m_dirty = true;
        save();
    }
}

bool SettingsStore::flush()
{
    // A store without changes answers true and touches no file; a dirty one answers false while
    // saving is blocked.
    return !m_dirty || save();
}

void SettingsStore::set(const std::string& key, Value value)
{
    const auto found = m_values.find(key);
    // Equality covers the type as well as the value, so int 1 replaces bool true. While the store
    // is dirty even an unchanged value goes on to save, which retries the failed write.
    if (found != m_values.end() && found->second == value && !m_dirty)
    {
        return;
    }
    m_values[key] = std::move(value);
    m_dirty = true;
    save();
}

bool SettingsStore::save()
{
    if (m_saveBlocked)
    {
        return false;
    }
    Json::Value root(Json::objectValue);
    for (const auto& [key, value] : m_values)
    {
        root[key] = toJson(value);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, root) + "\n";
    if (!FileUtils::writeFileAtomically(m_path, text.data(), text.size()))
    {
        log("SettingsStore: cannot save \"%s\"", m_path.c_str());
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace eng
