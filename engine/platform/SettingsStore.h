#pragma once

#include <map>
#include <string>
#include <variant>

namespace eng
{

/// The key-value settings of the game ("sound_on", "music_on", ...): booleans, integers,
/// floats and texts, kept as one JSON object in "settings.json" in the writable directory.
///
/// Every change is written through at once (settings change rarely, and a crash must not
/// lose a switch the player just flipped); the file is replaced atomically, so it is always
/// either the old or the new version. `flush` only retries a write that failed earlier.
///
/// A getter returns `defaultValue` when the key is missing or holds another type (a whole
/// number still reads as a float). A missing file gives an empty store (all defaults).
///
/// Floats are always finite: `setFloatForKey` refuses infinity and NaN (logged, the key keeps
/// what it held), and a number in the file beyond float range is dropped with a log line, so
/// the store never writes a number it could not read back.
///
/// A file that cannot be read as a JSON object is damaged: its bytes are kept aside as
/// "settings.json.damaged-<UTC yyyymmdd-hhmmss>" (with "-2", "-3"... when that name is taken),
/// the store starts from the defaults and writes a sound file at once. When the copy cannot
/// be written the damaged file is left in place and nothing is saved over it this run.
///
/// The file's place is taken from FileUtils at the first getInstance, so the host sets the
/// writable directory before anything reads a setting.
class SettingsStore
{
public:
    static SettingsStore* getInstance();
    /// Drops the in-memory copy; the next getInstance reads the file again.
    static void destroyInstance();

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    void setBoolForKey(const std::string& key, bool value);
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    void setIntegerForKey(const std::string& key, int value);
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f) const;
    void setFloatForKey(const std::string& key, float value);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;
    void setStringForKey(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const { return m_values.count(key) != 0; }
    void removeKey(const std::string& key);

    /// Writes the store if a change has not reached the file yet; true when the file is current.
    bool flush();

    /// The file the store lives in.
    const std::string& getFilePath() const { return m_path; }

private:
    explicit SettingsStore(std::string path);
    void load();
    bool keepDamagedFileAside(const std::string& text);
    using Value = std::variant<bool, int, float, std::string>;
    template <class T> T get(const std::string& key, const T& defaultValue) const;
    void set(const std::string& key, Value value);
    bool save();

    static SettingsStore* m_instance;
    std::string m_path;
    std::map<std::string, Value> m_values;
    bool m_dirty = false;
    bool m_saveBlocked = false; ///< a damaged file could not be kept aside: never write over it
};

} // namespace eng
