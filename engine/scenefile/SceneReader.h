#pragma once

#include "base/Geometry.h"
#include "base/Ref.h"
#include "base/RefPtr.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneAnimationManager.h"
#include "scenefile/SceneDocument.h"

#include <string>
#include <vector>

namespace eng
{

class Node;

/// Reads scene files (docs/scene-format.md) into node trees: each entry made by the loader
/// of its class (or of its type), its properties applied, members, selectors, custom
/// properties and timeline callbacks bound through the hooks of "scenefile/SceneHooks.h",
/// then the node-loaded listeners told (children first), then the auto-play timeline
/// started.
///
/// A file that is missing or broken gives no node and one log line naming the file, the
/// line and what is wrong. A nested scene file that cannot be read is logged and its entry
/// made as a plain node, so one missing piece does not take its screen down.
class SceneReader : public Ref
{
public:
    /// A reader with `library` (null: a new default library). Autoreleased.
    static SceneReader* create(NodeLoaderLibrary* library = nullptr);
    bool init(NodeLoaderLibrary* library);

    /// Reads the file (found through FileUtils) for a parent of `parentSize` (per-cent
    /// positions and sizes of the root refer to it; width or height 0: the director's
    /// visible size). `owner` is the target of "owner" bindings (may be null). Returns the
    /// root, autoreleased, or null.
    Node* readNodeGraphFromFile(const std::string& fileName, Ref* owner = nullptr, const Size& parentSize = Size());
    /// The same from the file's text; `fileName` names it in messages.
    Node* readNodeGraphFromString(const std::string& text, const std::string& fileName, Ref* owner = nullptr,
                                  const Size& parentSize = Size());

    /// The same from a parsed document (kept by the caller for pieces made many times).
    Node* readNodeGraphFromDocument(const SceneDocument& document, Ref* owner = nullptr,
                                    const Size& parentSize = Size());

    /// The animation manager of the last file read (null before, or when it failed).
    SceneAnimationManager* getAnimationManager() const { return m_animationManager.get(); }
    NodeLoaderLibrary* getNodeLoaderLibrary() const { return m_library.get(); }

    /// What the last file read bound, for tools: one entry per binding in file order.
    struct BindingRecord
    {
        std::string name;
        SceneTarget target = SceneTarget::Root;
        /// The class (or type) of the node bound, for members; "" for callbacks.
        std::string nodeClass;
        /// True when a target took it.
        bool taken = false;
        /// The scene file that holds the binding (nested files have their own).
        std::string file;
    };
    const std::vector<BindingRecord>& getMemberRecords() const { return m_members; }
    const std::vector<BindingRecord>& getSelectorRecords() const { return m_selectors; }
    const std::vector<BindingRecord>& getCallbackRecords() const { return m_callbacks; }
    /// The class of the last file's root as the file names it (its type when it names none).
    const std::string& getRootClassName() const { return m_rootClassName; }
    /// Class names the last file used that no loader knew (made as their type instead).
    const std::vector<std::string>& getUnknownClasses() const { return m_unknownClasses; }

    /// Nested files deeper than this are refused (a file that includes itself).
    static constexpr int kMaxNesting = 16;

private:
    friend class SceneBuilder;

    /// Drops what the last file read left: its manager and its binding records.
    void forgetLastRead();

    RefPtr<NodeLoaderLibrary> m_library;
    RefPtr<SceneAnimationManager> m_animationManager;
    std::vector<BindingRecord> m_members;
    std::vector<BindingRecord> m_selectors;
    std::vector<BindingRecord> m_callbacks;
    std::vector<std::string> m_unknownClasses;
    std::string m_rootClassName;
    int m_depth = 0;
};

} // namespace eng
