/*
 * Parses scene texts through parseSceneDocument and hands out the finished document as a shared
 * pointer, storing it with its text under the file name.
 */
#include "scenefile/SceneDocumentCache.h"

namespace eng
{

std::shared_ptr<const SceneDocument> SceneDocumentCache::parse(const std::string& text, const std::string& fileName,
                                                               std::string& error)
{
    if (!fileName.empty())
    {
        const auto found = m_entries.find(fileName);
        if (found != m_entries.end() && found->second.text == text)
        {
            return found->second.document;
        }
    }
    auto document = std::make_shared<SceneDocument>();
    if (!parseSceneDocument(text, fileName, *document, error))
    {
        return nullptr;
    }
    if (!fileName.empty())
    {
        // Replaces an older text's entry; holders of its document keep it alive.
        m_entries[fileName] = Entry{text, document};
    }
    return document;
}

} // namespace eng
