#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "scenefile/SceneDocument.h"
#include "scenefile/SceneReader.h"

#include <memory>
#include <string>

namespace eng
{

class Node;
class NodeLoader;
class NodeLoaderLibrary;

/// One scene file read once and made into fresh node trees many times. The file's parsed
/// document and a reader with its loader library are kept, so each tree costs only its
/// building; every tree is what `SceneReader::readNodeGraphFromFile` would make of the file.
/// For the pieces a screen makes by the dozen (a race's coins and effects).
class ScenePiece
{
public:
    /// Reads `fileName` with a default library that also knows `className` by `loader`
    /// (both may be empty / null). A file that cannot be read or parsed is logged once and
    /// makes nothing.
    ScenePiece(const std::string& fileName, const std::string& className, NodeLoader* loader);
    ~ScenePiece();
    ScenePiece(const ScenePiece&) = delete;
    ScenePiece& operator=(const ScenePiece&) = delete;

    bool isReady() const { return m_document != nullptr; }
    const std::string& getFileName() const { return m_fileName; }
    /// A fresh tree for a parent of `parentSize` (as the reader's), autoreleased; null
    /// when the file could not be read.
    Node* make(Ref* owner = nullptr, const Size& parentSize = Size());
    /// How many trees this piece has made.
    size_t getMadeCount() const { return m_made; }

private:
    std::string m_fileName;
    std::shared_ptr<const SceneDocument> m_document;
    RefPtr<SceneReader> m_reader;
    size_t m_made = 0;
};

} // namespace eng
