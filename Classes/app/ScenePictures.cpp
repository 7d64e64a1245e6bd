/*
 * Walks scene files for the pictures they name and fetches these through the director's texture
 * cache, with no node made. listFile and listNode call each other: a file leads to its root node,
 * and a node that includes a scene file leads back to listFile. One Listing travels through the
 * whole walk, so repeats are dropped across all the files given and not just within one.
 */
#include "app/ScenePictures.h"

#include "core/Director.h"
#include "platform/FileUtils.h"
#include "render/TextureCache.h"
#include "scenefile/SceneDocument.h"
#include "scenefile/SceneDocumentCache.h"

#include <set>

namespace
{

/// Settings that name a picture a node shows.
constexpr const char* kPictureSettings[] = {"picture", "normal", "selected", "disabled"};

// The vector keeps the order in which pictures were first met, which the sorted sets cannot; the
// sets only tell whether a name was met before.
struct Listing
{
    std::vector<std::string> pictures;
    std::set<std::string> seenPictures;
    std::set<std::string> seenFiles;
};

void listFile(const std::string& fileName, Listing& listing);

void listNode(const eng::SceneNodeSpec& node, Listing& listing)
{
    for (const char* key : kPictureSettings)
    {
        const auto setting = node.settings.find(key);
        if (setting != node.settings.end())
        {
            const std::string path = setting->second.asString();
            // insert reports true only for a new path, so pictures a, b, a are listed as a, b.
            if (!path.empty() && listing.seenPictures.insert(path).second)
            {
                listing.pictures.push_back(path);
            }
        }
    }
    if (node.type == eng::SceneNodeType::SceneFile)
    {
        const auto file = node.settings.find("file");
        if (file != node.settings.end())
        {
            // An included file's pictures enter the list before those of this node's own children.
            listFile(file->second.asString(), listing);
        }
    }
    for (const eng::SceneNodeSpec& child : node.children)
    {
        listNode(child, listing);
    }
}

void listFile(const std::string& fileName, Listing& listing)
{
    // The name is recorded before the file is parsed, which also ends longer loops: when A
    // includes B and B includes A, the second A returns here.
    if (fileName.empty() || !listing.seenFiles.insert(fileName).second)
    {
        return; // also ends a file that includes itself
    }
    std::string error;
    const std::shared_ptr<const eng::SceneDocument> document = eng::SceneDocumentCache::getInstance()->parse(
        eng::FileUtils::getInstance()->getStringFromFile(fileName), fileName, error);
    if (document)
    {
        listNode(document->root, listing);
    }
}

} // namespace

std::vector<std::string> ScenePictures::listPictures(const std::vector<std::string>& sceneFiles)
{
    Listing listing;
    for (const std::string& file : sceneFiles)
    {
        listFile(file, listing);
    }
    return listing.pictures;
}

void ScenePictures::preload(const std::vector<std::string>& sceneFiles)
{
    // The returned references are dropped at once, so it is the cache that has to keep the
    // textures.
    textures(sceneFiles);
}

std::vector<eng::RefPtr<eng::Texture2D>> ScenePictures::textures(const std::vector<std::string>& sceneFiles)
{
    eng::TextureCache* cache = eng::Director::getInstance()->getTextureCache();
    std::vector<eng::RefPtr<eng::Texture2D>> found;
    std::set<eng::Texture2D*> seen; // pictures of one sheet share its texture
    for (const std::string& path : listPictures(sceneFiles))
    {
        eng::Texture2D* texture = nullptr;
        eng::Rect rect;
        // A picture the cache cannot give is skipped, and three pictures on one sheet add a single
        // texture.
        if (cache->getPicture(path, texture, rect) && seen.insert(texture).second)
        {
            found.emplace_back(texture);
        }
    }
    return found;
}
