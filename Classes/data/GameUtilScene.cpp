// The scene-file and look helpers of GameUtil.
#include "data/GameUtil.h"

#include "base/RefPtr.h"
#include "core/Director.h"
#include "data/LocalLoader.h"
#include "node/Label.h"
#include "node/Node.h"
#include "node/Scene.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/ScenePiece.h"
#include "scenefile/SceneReader.h"

/// Translated labels are set smaller: translations run longer than the English keys.
static constexpr float kLocalizedFontScale = 0.8f;

// The RefPtr holds the library while the reader works, whether the caller passed it or it was made
// here. A library passed in keeps the added registration after the call.
eng::Node* GameUtil::ccbNodeInVisible(const std::string& className, eng::NodeLoader* loader,
                                      const std::string& fileName, eng::NodeLoaderLibrary* library)
{
    eng::RefPtr<eng::NodeLoaderLibrary> loaders =
        library ? library : eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    loaders->registerNodeLoader(className, loader);
    eng::SceneReader* reader = eng::SceneReader::create(loaders.get());
    eng::Director* director = eng::Director::getInstance();
    eng::Node* node = reader->readNodeGraphFromFile(fileName, nullptr, director->getVisibleSize());
    if (node)
    {
        node->setPosition(director->getVisibleOrigin());
    }
    return node;
}

// Uses the same size and origin as ccbNodeInVisible; change the two together, or a tree made from
// a piece will sit differently from one read directly.
eng::Node* GameUtil::madeInVisible(eng::ScenePiece& piece)
{
    eng::Director* director = eng::Director::getInstance();
    eng::Node* node = piece.make(nullptr, director->getVisibleSize());
    if (node)
    {
        node->setPosition(director->getVisibleOrigin());
    }
    return node;
}

eng::Scene* GameUtil::ccbSceneInVisible(const std::string& fileName, eng::SceneReader* reader)
{
    eng::RefPtr<eng::SceneReader> keep = reader ? reader : eng::SceneReader::create();
    eng::Director* director = eng::Director::getInstance();
    eng::Node* node = keep->readNodeGraphFromFile(fileName, nullptr, director->getVisibleSize());
    // Checked before the scene is created, so a failed read gives null and not an empty scene.
    if (!node)
    {
        return nullptr;
    }
    node->setPosition(director->getVisibleOrigin());
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(node);
    return scene;
}

// Walks the tree and handles labels only. Take a label "Play" at size 30: the first pass finds no
// source text, uses "Play" as key and 30 as size, and shows the translation at 24. The next pass
// gets "Play" and 30 back from the label and sets 24 again, where scaling the shown size would
// give 19.2.
void GameUtil::localization(eng::Node* node, const std::string& fontName)
{
    if (!node)
    {
        return;
    }
    const LocalLoader* texts = LocalLoader::getInstance();
    node->walk([&](eng::Node* each) {
        eng::Label* label = dynamic_cast<eng::Label*>(each);
        if (!label)
        {
            return;
        }
        // Screens localise on every entry: a label translated before is translated again
        // from its key at its own size, so it neither shrinks again nor looks its
        // translation up as a key (English texts are their own translations).
        const std::string& source = label->getSourceText();
        const std::string key = source.empty() ? trim(label->getString()) : source;
        const std::string translation = key.empty() ? std::string() : texts->stringForKey(key);
        // Labels without a translation, such as plain numbers, leave here before size or font is
        // touched.
        if (translation.empty())
        {
            return;
        }
        // A remembered size of zero or less counts as none, and the current font size is then
        // taken as the unscaled one.
        const float remembered = label->getUnscaledFontSize();
        const float unscaled = remembered > 0.0f ? remembered : label->getFontSize();
        label->showTranslation(translation, key, unscaled * kLocalizedFontScale, unscaled);
        label->setFontName(fontName);
    });
}

// Every node gets the same value, replacing its own; the earlier opacities are not kept, so a
// half-transparent child cannot be restored from here.
void GameUtil::setOpacity(eng::Node* node, uint8_t opacity)
{
    if (node)
    {
        node->walk([opacity](eng::Node* each) { each->setOpacity(opacity); });
    }
}

void GameUtil::setColor(eng::Node* node, const eng::Color3B& color)
{
    if (node)
    {
        node->walk([&color](eng::Node* each) { each->setColor(color); });
    }
}
