// Parsed scene files are kept by name, but only for the very text they came from.

#include "base/Ref.h"
#include "core/Director.h"
#include "node/Node.h"
#include "scenefile/SceneDocumentCache.h"
#include "scenefile/SceneReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string pieceWithChild(const std::string& childName)
{
    // The first literal ends inside the JSON string, just after the quote that opens the name, and
    // the second begins with the quote that closes it. The name goes in unescaped, so it must hold
    // no quotes or backslashes.
    return R"({ "format": "scene", "version": 1, "root": { "type": "node", "children": [ { "type": "node", "name": ")" +
           childName + R"(" } ] } })";
}

class SceneDocumentCacheTest : public ::testing::Test
{
protected:
    // The cache is shared by the whole process, so the exact entry counts below hold only from an
    // empty start.
    void SetUp() override { eng::SceneDocumentCache::getInstance()->clear(); }
    void TearDown() override
    {
        eng::ReleasePool::getInstance()->drain();
        eng::Director::destroyInstance();
    }

    /// Reads the piece file through a scene reader; whether the root has the named child.
    bool readHasChild(const std::string& path, const std::string& childName)
    {
        // Each call makes a new reader, so only the cache can carry anything from one read to the
        // next.
        eng::Node* root = eng::SceneReader::create()->readNodeGraphFromFile(path);
        // A failed read gives false too, just like a root without the child.
        return root && root->findDescendantByName(childName);
    }

    testsupport::TempDir m_dir;
    testsupport::LogCapture m_log;
};

TEST_F(SceneDocumentCacheTest, AFileRewrittenBetweenReadsShowsItsNewContent)
{
    const std::string path = (m_dir / "piece.ccbi").string();
    testsupport::writeFile(path, pieceWithChild("first"));
    EXPECT_TRUE(readHasChild(path, "first"));
    EXPECT_TRUE(readHasChild(path, "first"));
    EXPECT_EQ(eng::SceneDocumentCache::getInstance()->getEntryCount(), 1u);

    testsupport::writeFile(path, pieceWithChild("second"));
    EXPECT_TRUE(readHasChild(path, "second"));
    EXPECT_FALSE(readHasChild(path, "first"));

    // The name still has an entry from good text here; broken text must give null, not that older
    // tree.
    testsupport::writeFile(path, "{ not a scene");
    EXPECT_EQ(eng::SceneReader::create()->readNodeGraphFromFile(path), nullptr);
    testsupport::writeFile(path, pieceWithChild("second"));
    EXPECT_TRUE(readHasChild(path, "second")) << "a failed parse must not replace the good entry's use";
}

TEST_F(SceneDocumentCacheTest, SameTextIsParsedOnceButUnnamedTextsEveryTime)
{
    eng::SceneDocumentCache* cache = eng::SceneDocumentCache::getInstance();
    const std::string text = pieceWithChild("a");
    std::string error;
    const auto first = cache->parse(text, "a.ccbi", error);
    ASSERT_NE(first, nullptr) << error;
    // Compares pointers: the same document comes back, not an equal copy.
    EXPECT_EQ(cache->parse(text, "a.ccbi", error), first);
    EXPECT_NE(cache->parse(text, "", error), cache->parse(text, "", error));
    EXPECT_EQ(cache->parse("{", "b.ccbi", error), nullptr);
    EXPECT_FALSE(error.empty());
    // Only "a.ccbi" counts: neither the unnamed parses nor the failed "b.ccbi" leave an entry.
    EXPECT_EQ(cache->getEntryCount(), 1u);
}

} // namespace
