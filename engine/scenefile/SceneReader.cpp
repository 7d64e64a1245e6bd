#include "scenefile/SceneReader.h"

#include "base/Log.h"
#include "core/Director.h"
#include "node/EditBox.h"
#include "node/Label.h"
#include "node/Menu.h"
#include "node/MenuItem.h"
#include "node/Node.h"
#include "node/ParticleEmitter.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"
#include "platform/FileUtils.h"
#include "render/TextureCache.h"
#include "scenefile/SceneHooks.h"

#include <algorithm>
#include <set>

namespace eng
{

/// Makes the nodes of one parsed file and binds them.
class SceneBuilder
{
public:
    SceneBuilder(SceneReader& reader, SceneDocument& document, Ref* owner)
        : m_reader(reader), m_document(document), m_owner(owner)
    {
    }

    Node* build(const Size& parentSize)
    {
        const SceneNodeSpec& root = m_document.root;
        m_reader.m_rootClassName = root.className.empty() ? sceneNodeTypeName(root.type) : root.className;
        m_root = makeNode(root, nullptr, parentSize);
        SceneAnimationManager* manager = SceneAnimationManager::create(m_root);
        m_reader.m_animationManager = manager;
        buildTimelines(*manager);
        bindMembersAndProperties();
        bindSelectors();
        reportMissingMembers();
        bindCallbacks(*manager);
        if (AnimationManagerHolder* holder = dynamic_cast<AnimationManagerHolder*>(m_root))
        {
            holder->setAnimationManager(manager);
        }
        notifyLoaded();
        if (!m_document.autoPlay.empty())
        {
            manager->runAutoPlayTimeline();
        }
        return m_root;
    }

private:
    /// One node made, in depth-first order (the file's node indices).
    struct Made
    {
        const SceneNodeSpec* spec;
        Node* node;
        NodeLoader* loader;
        Size parentSize;
        /// The class name as the files give it (a nested root's from its own file).
        std::string className;
        /// The root of a nested file: its own reader bound and told it already.
        bool nested;
    };

    const char* file() const { return m_document.fileName.c_str(); }

    Ref* targetOf(SceneTarget target) const
    {
        return target == SceneTarget::Owner ? m_owner : static_cast<Ref*>(m_root);
    }

    static const char* targetName(SceneTarget target) { return target == SceneTarget::Owner ? "owner" : "root"; }

    // ---- nodes ----

    Node* makeNode(const SceneNodeSpec& spec, Node* parent, const Size& parentSize)
    {
        NodeLoader* loader = nullptr;
        Node* node = nullptr;
        const bool nested = spec.type == SceneNodeType::SceneFile;
        std::string className = spec.className.empty() ? sceneNodeTypeName(spec.type) : spec.className;
        if (nested)
        {
            node = readNested(spec, parentSize, className);
        }
        else
        {
            node = createWithLoader(spec, parent, loader);
        }
        m_made.push_back({&spec, node, loader, parentSize, className, nested});
        applyTypeSettings(*node, spec);
        applyCommon(*node, spec, parentSize);
        const Size inner = node->getContentSize();
        for (const SceneNodeSpec& childSpec : spec.children)
        {
            Node* child = makeNode(childSpec, node, inner);
            node->addChild(child, childSpec.zOrder, childSpec.tag);
        }
        return node;
    }

    Node* createWithLoader(const SceneNodeSpec& spec, Node* parent, NodeLoader*& loader)
    {
        NodeLoaderLibrary* library = m_reader.m_library.get();
        const char* typeName = sceneNodeTypeName(spec.type);
        if (!spec.className.empty())
        {
            loader = library->getNodeLoader(spec.className);
            if (!loader)
            {
                log("%s:%d: class %s is not registered; made as a plain %s", file(), spec.line,
                    spec.className.c_str(), typeName);
                m_reader.m_unknownClasses.push_back(spec.className);
            }
        }
        if (!loader)
        {
            loader = library->getNodeLoader(typeName);
        }
        Node* node = loader ? loader->createNode(parent, &m_reader) : nullptr;
        if (!node)
        {
            log("%s:%d: no node made for %s; made as a plain node", file(), spec.line,
                spec.className.empty() ? typeName : spec.className.c_str());
            node = Node::create();
        }
        node->setName(spec.name);
        return node;
    }

    Node* readNested(const SceneNodeSpec& spec, const Size& parentSize, std::string& className)
    {
        const std::string nestedFile = spec.settings.at("file").asString();
        Node* node = nullptr;
        if (m_reader.m_depth + 1 >= SceneReader::kMaxNesting)
        {
            log("%s:%d: scene files nested too deep at %s (a file that includes itself?)", file(), spec.line,
                nestedFile.c_str());
        }
        else
        {
            SceneReader* nestedReader = SceneReader::create(m_reader.m_library.get());
            nestedReader->m_depth = m_reader.m_depth + 1;
            node = nestedReader->readNodeGraphFromFile(nestedFile, m_owner, parentSize);
            appendRecords(*nestedReader);
            if (node)
            {
                className = nestedReader->getRootClassName();
            }
        }
        if (!node)
        {
            log("%s:%d: nested scene file %s could not be read; an empty node stands in", file(), spec.line,
                nestedFile.c_str());
            node = Node::create();
        }
        if (!spec.name.empty())
        {
            node->setName(spec.name);
        }
        return node;
    }

    void appendRecords(const SceneReader& nested)
    {
        auto append = [](std::vector<SceneReader::BindingRecord>& to, const std::vector<SceneReader::BindingRecord>& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(m_reader.m_members, nested.m_members);
        append(m_reader.m_selectors, nested.m_selectors);
        append(m_reader.m_callbacks, nested.m_callbacks);
        m_reader.m_unknownClasses.insert(m_reader.m_unknownClasses.end(), nested.m_unknownClasses.begin(),
                                         nested.m_unknownClasses.end());
    }

    void applyCommon(Node& node, const SceneNodeSpec& spec, const Size& parentSize)
    {
        if (spec.size)
        {
            node.setContentSize(spec.size->resolve(parentSize));
        }
        if (spec.anchor)
        {
            node.setAnchorPoint(*spec.anchor);
        }
        if (spec.position)
        {
            node.setPosition(spec.position->resolve(parentSize));
        }
        if (spec.scale)
        {
            node.setScaleX(spec.scale->x);
            node.setScaleY(spec.scale->y);
        }
        if (spec.rotation)
        {
            node.setRotation(*spec.rotation);
        }
        if (spec.visible)
        {
            node.setVisible(*spec.visible);
        }
        if (spec.opacity)
        {
            node.setOpacity(static_cast<uint8_t>(*spec.opacity));
        }
        if (spec.color)
        {
            node.setColor(*spec.color);
        }
        if (&spec == &m_document.root)
        {
            node.setZOrder(spec.zOrder);
            node.setTag(spec.tag);
        }
    }

    // ---- type settings ----

    template <class T>
    T* typed(Node& node, const SceneNodeSpec& spec)
    {
        T* made = dynamic_cast<T*>(&node);
        if (!made)
        {
            log("%s:%d: %s is not a %s; its %s keys are skipped", file(), spec.line,
                spec.className.empty() ? "the node" : spec.className.c_str(), sceneNodeTypeName(spec.type),
                sceneNodeTypeName(spec.type));
        }
        return made;
    }

    static bool has(const SceneNodeSpec& spec, const char* key) { return spec.settings.count(key) != 0; }
    static std::string text(const SceneNodeSpec& spec, const char* key, const std::string& fallback = "")
    {
        const auto it = spec.settings.find(key);
        return it == spec.settings.end() ? fallback : it->second.asString();
    }
    static float number(const SceneNodeSpec& spec, const char* key, float fallback)
    {
        const auto it = spec.settings.find(key);
        return it == spec.settings.end() ? fallback : it->second.asFloat();
    }
    static bool flag(const SceneNodeSpec& spec, const char* key, bool fallback)
    {
        const auto it = spec.settings.find(key);
        return it == spec.settings.end() ? fallback : it->second.asBool();
    }
    static Vec2 pair(const SceneNodeSpec& spec, const char* key, const Vec2& fallback)
    {
        const auto it = spec.lists.find(key);
        return it == spec.lists.end() ? fallback : Vec2(it->second[0], it->second[1]);
    }
    static Color3B rgb(const SceneNodeSpec& spec, const char* key, const Color3B& fallback)
    {
        const auto it = spec.lists.find(key);
        if (it == spec.lists.end())
        {
            return fallback;
        }
        const std::vector<float>& c = it->second;
        return {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
    }
    static Color4F rgba(const SceneNodeSpec& spec, const char* key, const Color4F& fallback)
    {
        const auto it = spec.lists.find(key);
        if (it == spec.lists.end())
        {
            return fallback;
        }
        const std::vector<float>& c = it->second;
        return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
    }

    Sprite* loadSprite(const SceneNodeSpec& spec, const std::string& path)
    {
        Sprite* sprite = Sprite::create(path);
        if (!sprite->getTexture())
        {
            log("%s:%d: picture %s could not be loaded", file(), spec.line, path.c_str());
        }
        return sprite;
    }

    void applyTypeSettings(Node& node, const SceneNodeSpec& spec)
    {
        switch (spec.type)
        {
        case SceneNodeType::Node:
        case SceneNodeType::Layer:
        case SceneNodeType::ColorLayer:
        case SceneNodeType::SceneFile:
            return;
        case SceneNodeType::Sprite:
            if (Sprite* sprite = typed<Sprite>(node, spec))
            {
                applySprite(*sprite, spec);
            }
            return;
        case SceneNodeType::Label:
            if (Label* label = typed<Label>(node, spec))
            {
                applyLabel(*label, spec);
            }
            return;
        case SceneNodeType::Menu:
            if (Menu* menu = typed<Menu>(node, spec))
            {
                menu->setEnabled(flag(spec, "enabled", true));
                menu->setTouchPriority(static_cast<int>(number(spec, "touchPriority", Menu::kDefaultTouchPriority)));
            }
            return;
        case SceneNodeType::MenuItemImage:
            if (MenuItemSprite* item = typed<MenuItemSprite>(node, spec))
            {
                applyMenuItem(*item, spec);
            }
            return;
        case SceneNodeType::ProgressBar:
            if (ProgressTimer* bar = typed<ProgressTimer>(node, spec))
            {
                applyProgressBar(*bar, spec);
            }
            return;
        case SceneNodeType::Particles:
            if (ParticleEmitter* emitter = typed<ParticleEmitter>(node, spec))
            {
                applyParticles(*emitter, spec);
            }
            return;
        case SceneNodeType::EditBox:
            if (EditBox* box = typed<EditBox>(node, spec))
            {
                applyEditBox(*box, spec);
            }
            return;
        }
    }

    void applySprite(Sprite& sprite, const SceneNodeSpec& spec)
    {
        if (has(spec, "picture") && !sprite.setTexture(text(spec, "picture")))
        {
            log("%s:%d: picture %s could not be loaded", file(), spec.line, text(spec, "picture").c_str());
        }
        const auto rect = spec.lists.find("rect");
        if (rect != spec.lists.end())
        {
            const std::vector<float>& r = rect->second;
            sprite.setTextureRect(Rect(r[0], r[1], r[2], r[3]));
        }
        sprite.setFlipX(flag(spec, "flipX", sprite.isFlipX()));
        sprite.setFlipY(flag(spec, "flipY", sprite.isFlipY()));
    }

    static void applyLabel(Label& label, const SceneNodeSpec& spec)
    {
        label.setFontName(text(spec, "font", label.getFontName()));
        label.setFontSize(number(spec, "fontSize", 12.0f));
        const Vec2 dimensions = pair(spec, "dimensions", Vec2());
        label.setDimensions(Size(dimensions.x, dimensions.y));
        const std::string alignment = text(spec, "alignment", "left");
        label.setHorizontalAlignment(alignment == "center"  ? TextAlignment::Center
                                     : alignment == "right" ? TextAlignment::Right
                                                            : TextAlignment::Left);
        label.setString(text(spec, "text", label.getString()));
    }

    void applyMenuItem(MenuItemSprite& item, const SceneNodeSpec& spec)
    {
        item.setNormalImage(loadSprite(spec, text(spec, "normal")));
        if (has(spec, "selected"))
        {
            item.setSelectedImage(loadSprite(spec, text(spec, "selected")));
        }
        if (has(spec, "disabled"))
        {
            item.setDisabledImage(loadSprite(spec, text(spec, "disabled")));
        }
        item.setEnabled(flag(spec, "enabled", true));
    }

    void applyProgressBar(ProgressTimer& bar, const SceneNodeSpec& spec)
    {
        bar.setSprite(loadSprite(spec, text(spec, "picture")));
        const bool radial = text(spec, "barType", "bar") == "radial";
        bar.setType(radial ? ProgressTimer::Type::Radial : ProgressTimer::Type::Bar);
        bar.setMidpoint(pair(spec, "midpoint", radial ? Vec2(0.5f, 0.5f) : Vec2(0.0f, 0.5f)));
        bar.setBarChangeRate(pair(spec, "barChangeRate", Vec2(1.0f, 0.0f)));
        bar.setReverseDirection(flag(spec, "reverse", false));
        bar.setPercentage(number(spec, "percentage", 100.0f));
    }

    void applyParticles(ParticleEmitter& emitter, const SceneNodeSpec& spec)
    {
        ParticleConfig config = emitter.getConfig();
        config.maxParticles = static_cast<size_t>(std::max(0.0f, number(spec, "maxParticles", 0.0f)));
        config.emissionRate = number(spec, "emissionRate", config.emissionRate);
        config.duration = number(spec, "duration", config.duration);
        config.life = number(spec, "life", config.life);
        config.lifeVariance = number(spec, "lifeVariance", config.lifeVariance);
        config.speed = number(spec, "speed", config.speed);
        config.speedVariance = number(spec, "speedVariance", config.speedVariance);
        config.angle = number(spec, "angle", config.angle);
        config.angleVariance = number(spec, "angleVariance", config.angleVariance);
        config.gravity = pair(spec, "gravity", config.gravity);
        config.positionVariance = pair(spec, "positionVariance", config.positionVariance);
        config.startSize = number(spec, "startSize", config.startSize);
        config.startSizeVariance = number(spec, "startSizeVariance", config.startSizeVariance);
        config.endSize = number(spec, "endSize", config.endSize);
        config.endSizeVariance = number(spec, "endSizeVariance", config.endSizeVariance);
        config.startColor = rgba(spec, "startColor", config.startColor);
        config.startColorVariance = rgba(spec, "startColorVariance", config.startColorVariance);
        config.endColor = rgba(spec, "endColor", config.endColor);
        config.endColorVariance = rgba(spec, "endColorVariance", config.endColorVariance);
        config.positionType = text(spec, "positionType", "free") == "relative" ? ParticlePositionType::Relative
                                                                               : ParticlePositionType::Free;
        emitter.setConfig(config);
        emitter.setAutoRemoveOnFinish(flag(spec, "autoRemove", false));
        if (has(spec, "picture"))
        {
            const std::string path = text(spec, "picture");
            Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(path);
            if (!texture)
            {
                log("%s:%d: picture %s could not be loaded", file(), spec.line, path.c_str());
            }
            emitter.setTexture(texture);
        }
        emitter.resetSystem();
    }

    static void applyEditBox(EditBox& box, const SceneNodeSpec& spec)
    {
        box.setFontName(text(spec, "font", ""));
        box.setFontSize(number(spec, "fontSize", 20.0f));
        box.setFontColor(rgb(spec, "fontColor", Color3B::white()));
        box.setPlaceholderColor(rgb(spec, "placeholderColor", Color3B::gray()));
        box.setPlaceholder(text(spec, "placeholder"));
        box.setMaxLength(static_cast<int>(number(spec, "maxLength", 0.0f)));
        box.setText(text(spec, "text"));
    }

    // ---- timelines ----

    void buildTimelines(SceneAnimationManager& manager)
    {
        std::vector<SceneTimeline> timelines = m_document.timelines;
        std::set<int> animated;
        for (SceneTimeline& timeline : timelines)
        {
            for (SceneTrack& track : timeline.tracks)
            {
                animated.insert(track.node);
                if (track.property != SceneTrackProperty::Position)
                {
                    continue;
                }
                const Size parentSize = m_made[static_cast<size_t>(track.node)].parentSize;
                for (SceneKeyframe& keyframe : track.keyframes)
                {
                    ScenePosition position = track.positionForm;
                    position.value = keyframe.vec;
                    keyframe.vec = position.resolve(parentSize);
                }
            }
        }
        for (int index : animated)
        {
            manager.setNode(index, m_made[static_cast<size_t>(index)].node);
        }
        manager.setTimelines(std::move(timelines), m_document.autoPlay);
    }

    void bindCallbacks(SceneAnimationManager& manager)
    {
        std::set<std::pair<std::string, SceneTarget>> seen;
        for (const SceneTimeline& timeline : m_document.timelines)
        {
            for (const SceneCallbackKey& key : timeline.callbacks)
            {
                if (!seen.insert({key.name, key.target}).second)
                {
                    continue;
                }
                Ref* target = targetOf(key.target);
                SceneCallback callback;
                if (SelectorResolver* resolver = dynamic_cast<SelectorResolver*>(target))
                {
                    callback = resolver->onResolveCCBCallFuncSelector(target, key.name);
                }
                const bool taken = static_cast<bool>(callback);
                if (taken && !manager.hasCallback(key.name))
                {
                    manager.setCallback(key.name, std::move(callback));
                }
                else if (!taken)
                {
                    log("%s: timeline \"%s\": callback %s is not known to its target (%s)", file(),
                        timeline.name.c_str(), key.name.c_str(), targetName(key.target));
                }
                m_reader.m_callbacks.push_back({key.name, key.target, "", taken, m_document.fileName});
            }
        }
    }

    // ---- bindings ----

    void bindMembersAndProperties()
    {
        for (const Made& made : m_made)
        {
            const SceneNodeSpec& spec = *made.spec;
            if (spec.member)
            {
                bindMember(made);
            }
            if (!made.nested)
            {
                for (const auto& [name, value] : spec.customProperties)
                {
                    MemberAssigner* assigner = dynamic_cast<MemberAssigner*>(made.node);
                    if (!assigner || !assigner->onAssignCCBCustomProperty(made.node, name, value))
                    {
                        log("%s:%d: custom property %s is not taken by its node", file(), spec.line, name.c_str());
                    }
                }
            }
        }
    }

    void bindMember(const Made& made)
    {
        const SceneBinding& binding = *made.spec->member;
        Ref* target = targetOf(binding.target);
        MemberAssigner* assigner = dynamic_cast<MemberAssigner*>(target);
        const bool taken = assigner && assigner->onAssignCCBMemberVariable(target, binding.name, made.node);
        if (!taken)
        {
            log("%s:%d: member %s is not taken by its target (%s)", file(), made.spec->line, binding.name.c_str(),
                targetName(binding.target));
        }
        m_reader.m_members.push_back({binding.name, binding.target, made.className, taken, m_document.fileName});
    }

    void bindSelectors()
    {
        for (const Made& made : m_made)
        {
            if (!made.spec->selector)
            {
                continue;
            }
            const SceneBinding& binding = *made.spec->selector;
            Ref* target = targetOf(binding.target);
            SceneCallback callback;
            if (SelectorResolver* resolver = dynamic_cast<SelectorResolver*>(target))
            {
                callback = resolver->onResolveCCBMenuItemSelector(target, binding.name);
            }
            const bool taken = static_cast<bool>(callback);
            if (MenuItem* item = dynamic_cast<MenuItem*>(made.node); item && taken)
            {
                item->setCallback(std::move(callback));
            }
            else if (!taken)
            {
                log("%s:%d: selector %s is not known to its target (%s)", file(), made.spec->line,
                    binding.name.c_str(), targetName(binding.target));
            }
            m_reader.m_selectors.push_back({binding.name, binding.target, "", taken, m_document.fileName});
        }
    }

    /// Members the root's class declares that no entry of this file binds.
    void reportMissingMembers()
    {
        MemberAssigner* assigner = dynamic_cast<MemberAssigner*>(m_root);
        if (!assigner)
        {
            return;
        }
        std::set<std::string> bound;
        for (const Made& made : m_made)
        {
            if (made.spec->member && made.spec->member->target == SceneTarget::Root)
            {
                bound.insert(made.spec->member->name);
            }
        }
        for (const std::string& name : assigner->getExpectedMemberNames())
        {
            if (!bound.count(name))
            {
                log("Assertion failed: %s: member %s of %s is not in the file; it stays null", file(), name.c_str(),
                    m_document.root.className.c_str());
            }
        }
    }

    void notifyLoaded()
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
        {
            if (it->nested)
            {
                continue;
            }
            if (NodeLoadedListener* listener = dynamic_cast<NodeLoadedListener*>(it->node))
            {
                listener->onNodeLoaded(it->node, it->loader);
            }
        }
    }

    SceneReader& m_reader;
    SceneDocument& m_document;
    Ref* m_owner;
    Node* m_root = nullptr;
    std::vector<Made> m_made;
};

SceneReader* SceneReader::create(NodeLoaderLibrary* library)
{
    return createAutoreleased<SceneReader>(library);
}

bool SceneReader::init(NodeLoaderLibrary* library)
{
    m_library = library ? library : NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    return true;
}

Node* SceneReader::readNodeGraphFromFile(const std::string& fileName, Ref* owner, const Size& parentSize)
{
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(fileName))
    {
        m_animationManager = nullptr;
        log("%s:0: scene file not found", fileName.c_str());
        return nullptr;
    }
    return readNodeGraphFromString(files->getStringFromFile(fileName), fileName, owner, parentSize);
}

Node* SceneReader::readNodeGraphFromString(const std::string& text, const std::string& fileName, Ref* owner,
                                           const Size& parentSize)
{
    m_animationManager = nullptr;
    m_members.clear();
    m_selectors.clear();
    m_callbacks.clear();
    m_unknownClasses.clear();
    m_rootClassName.clear();
    SceneDocument document;
    std::string error;
    if (!parseSceneDocument(text, fileName, document, error))
    {
        log("%s", error.c_str());
        return nullptr;
    }
    Size size = parentSize;
    if (size.width <= 0.0f || size.height <= 0.0f)
    {
        size = Director::getInstance()->getVisibleSize();
    }
    RefPtr<SceneReader> keep(this);
    SceneBuilder builder(*this, document, owner);
    return builder.build(size);
}

} // namespace eng
