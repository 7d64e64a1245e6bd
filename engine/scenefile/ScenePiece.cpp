/*
 * Parses one scene file in the constructor and keeps the document together with a reader, so that
 * make() only has to build nodes from what is already in memory. A failed load leaves the document
 * null, and make() answers that with null.
 */
#include "scenefile/ScenePiece.h"

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneDocumentCache.h"

namespace eng
{

ScenePiece::ScenePiece(const std::string& fileName, const std::string& className, NodeLoader* loader)
    : m_fileName(fileName)
{
    NodeLoaderLibrary* library = NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    if (loader && !className.empty())
    {
        library->registerNodeLoader(className, loader);
    }
    m_reader = SceneReader::create(library);
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(fileName))
    {
        log("%s:0: scene file not found", fileName.c_str());
        return;
    }
    std::string error;
    m_document = SceneDocumentCache::getInstance()->parse(files->getStringFromFile(fileName), fileName, error);
    if (!m_document)
    {
        log("%s", error.c_str());
    }
}

ScenePiece::~ScenePiece() = default;

Node* ScenePiece::make(Ref* owner, const Size& parentSize)
{
    if (!m_document)
    {
        return nullptr;
    }
    // Counts calls that get as far as the reader; after a failed load it stays at zero.
    ++m_made;
    return m_reader->readNodeGraphFromDocument(*m_document, owner, parentSize);
}

} // namespace eng
