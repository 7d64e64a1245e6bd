#pragma once

#include "base/Service.h"
#include "scenefile/SceneDocument.h"

#include <map>
#include <memory>
#include <string>

namespace eng
{

/// Parsed scene files by file name, so a piece made many times in a race (a coin's picture)
/// is parsed once. An entry serves only the very text it was parsed from: a file whose text
/// changed is parsed again, so the cache can never show stale content.
class SceneDocumentCache : public Service<SceneDocumentCache>
{
public:
    /// The document of `text` read from `fileName`; null (with `error` set as
    /// parseSceneDocument sets it) when the text does not parse. Texts without a file name
    /// are parsed every time.
    std::shared_ptr<const SceneDocument> parse(const std::string& text, const std::string& fileName,
                                               std::string& error);
    size_t getEntryCount() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    friend class Service<SceneDocumentCache>;
    struct Entry
    {
        std::string text;
        std::shared_ptr<const SceneDocument> document;
    };

    std::map<std::string, Entry> m_entries;
};

} // namespace eng
