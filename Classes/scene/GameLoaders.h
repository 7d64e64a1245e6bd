#pragma once

namespace eng
{
class NodeLoaderLibrary;
}

/// The game's classes that scene files create by name. Every class with a loader adds one
/// line to the table in GameLoaders.cpp, so screens, tools and tests share one registry.
class GameLoaders
{
public:
    /// Registers the loader of every game class in `library`.
    static void registerAll(eng::NodeLoaderLibrary* library);
    /// A library with the engine's node types and every game class (autoreleased).
    static eng::NodeLoaderLibrary* newLibrary();
};
