/*
 * Checks which pictures a set of scene files leads to, and that preloading loads them. The first
 * tests write small scene files into a temporary folder on the search path and compare the
 * returned list exactly, order included. The last one works on the real resources: it lists their
 * pictures, preloads the same files, then asks the texture cache for each picture and watches its
 * count.
 */
#include "app/ScenePictures.h"

#include "core/Director.h"
#include "render/TextureCache.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class ScenePicturesTest : public testsupport::TempSearchPathTest
{
protected:
    // Adds the format and version envelope, so a test passes only the root node's JSON.
    void write(const std::string& name, const std::string& root)
    {
        testsupport::writeFile(m_dir / name, R"({ "format": "scene", "version": 1, "root": )" + root + " }");
    }
};

} // namespace

TEST_F(ScenePicturesTest, ListsEachPictureOnceInFileOrderThroughIncludedFiles)
{
    write("screen.ccbi", R"({ "type": "layer", "children": [
        { "type": "sprite", "picture": "bg.png" },
        { "type": "menu", "children": [
            { "type": "menuItemImage", "normal": "btn1.png", "selected": "btn2.png" } ] },
        { "type": "sceneFile", "file": "panel.ccbi" },
        { "type": "sceneFile", "file": "screen.ccbi" },
        { "type": "sceneFile", "file": "absent.ccbi" },
        { "type": "sprite", "picture": "bg.png" },
        { "type": "sprite" } ] })");
    write("panel.ccbi", R"({ "type": "node", "children": [
        { "type": "progressBar", "picture": "bar.png" },
        { "type": "sprite", "picture": "btn1.png" } ] })");
    write("other.ccbi", R"({ "type": "sprite", "picture": "icon.jpg" })");

    // The panel's pictures come where screen.ccbi includes it, so bar.png precedes icon.jpg. Its
    // btn1.png is already listed, and naming panel.ccbi again as the third argument adds nothing.
    const std::vector<std::string> expected = {"bg.png", "btn1.png", "btn2.png", "bar.png", "icon.jpg"};
    EXPECT_EQ(ScenePictures::listPictures({"screen.ccbi", "other.ccbi", "panel.ccbi"}), expected)
        << "a file that includes itself, a missing one and a repeated picture add nothing";
}

TEST_F(ScenePicturesTest, AFileThatDoesNotParseAddsNothing)
{
    testsupport::writeFile(m_dir / "broken.ccbi", R"({ "format": "scene", "root": { "type": "sprite", )");
    write("fine.ccbi", R"({ "type": "sprite", "picture": "a.png" })");
    EXPECT_EQ(ScenePictures::listPictures({"broken.ccbi", "fine.ccbi"}), std::vector<std::string>{"a.png"});
}

TEST(ScenePictures, TheSplashAndStartMenuPicturesAreInTheTextureCacheBeforeTheirScenes)
{
    eng::TestHost host;
    testsupport::ScopedSearchPaths paths({SB_TEST_RESOURCES});
    const std::vector<std::string> files = {"cover.ccbi", "startmenu.ccbi"};
    const std::vector<std::string> pictures = ScenePictures::listPictures(files);
    // Guards the loop below, which would pass without checking anything on an empty list.
    ASSERT_GT(pictures.size(), 10u);
    eng::TextureCache* textures = eng::Director::getInstance()->getTextureCache();
    ScenePictures::preload(files);
    for (const std::string& picture : pictures)
    {
        eng::Texture2D* texture = nullptr;
        eng::Rect rect;
        // Counted before the lookup, because getPicture may itself load a missing texture; a
        // higher count afterwards means preload had not loaded it.
        const size_t before = textures->getTextureCount();
        EXPECT_TRUE(textures->getPicture(picture, texture, rect)) << picture;
        EXPECT_EQ(textures->getTextureCount(), before) << picture << " was not loaded ahead";
    }
}
