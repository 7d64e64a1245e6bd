#pragma once

#include "base/Log.h"
#include "core/Director.h"
#include "data/GameUtil.h"
#include "node/Scene.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneReader.h"

#include <string>

/// A new scene holding the full screen `T`, read from `sceneFile` with `T`'s loader
/// registered under `className` in `library` (null: a new default library; pass one to add
/// the loaders of the pieces the layout holds); `screen` receives the screen. Null (logged)
/// when the file cannot be read or its root is not a `T`: for screens the player walks to,
/// whose opener then stays where it is (`showScreen`).
template <class T>
eng::Scene* readScreenScene(const std::string& className, eng::NodeLoader* loader,
                            const std::string& sceneFile, T*& screen,
                            eng::NodeLoaderLibrary* library = nullptr)
{
    if (!library)
    {
        library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    }
    library->registerNodeLoader(className, loader);
    eng::Scene* scene = GameUtil::ccbSceneInVisible(sceneFile, eng::SceneReader::create(library));
    screen = nullptr;
    if (scene)
    {
        for (eng::Node* child : scene->getChildren())
        {
            if ((screen = dynamic_cast<T*>(child)))
            {
                return scene;
            }
        }
    }
    eng::log("%s: %s could not be read as a %s", className.c_str(), sceneFile.c_str(), className.c_str());
    return nullptr;
}

/// As `readScreenScene`, but when the file cannot be read the scene holds a bare
/// `T::create()`: the screen comes up without its layout instead of leaving the game on a
/// black screen.
template <class T>
eng::Scene* loadScreenScene(const std::string& className, eng::NodeLoader* loader,
                            const std::string& sceneFile, T*& screen,
                            eng::NodeLoaderLibrary* library = nullptr)
{
    if (eng::Scene* scene = readScreenScene(className, loader, sceneFile, screen, library))
    {
        return scene;
    }
    eng::log("%s: showing the screen without its layout", className.c_str());
    eng::Scene* scene = eng::Scene::create();
    screen = T::create();
    scene->addChild(screen);
    return scene;
}

/// Replaces the running scene with `next`; with no scene (its file could not be read, logged
/// there) the player stays on the current screen, which keeps working. True when replaced.
inline bool showScreen(eng::Scene* next)
{
    if (!next)
    {
        eng::log("the next screen could not be made; staying on this one");
        return false;
    }
    eng::Director::getInstance()->replaceScene(next);
    return true;
}
