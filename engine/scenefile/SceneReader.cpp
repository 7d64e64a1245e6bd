/*
 * Turns a parsed scene document into a live node tree and connects it to the owner and the root.
 * SceneReader gets the document from text or straight from the caller, clears what the previous
 * build left and hands over to a SceneBuilder that lives for one build. The builder makes the
 * nodes depth first, noting each in a flat list, and the later passes for timelines, bindings and
 * load notices work from that list. Binding records, unknown classes and the animation manager are
 * written into the reader, and a nested file's records are copied up into the reader that included
 * it.
 */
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
#include "scenefile/SceneDocumentCache.h"
#include "scenefile/SceneHooks.h"

#include <algorithm>
#include <set>

namespace eng
{

/// Makes the nodes of one parsed file and binds them.
class SceneBuilder
{
public:
    // Only references and a plain pointer are kept, so the reader, the document and the owner must
    // outlive the builder.
    SceneBuilder(SceneReader& reader, const SceneDocument& document, Ref* owner)
        : m_reader(reader), m_document(document), m_owner(owner)
    {
    }

    // The order of the steps matters. makeNode() fills the list that the later passes read.
    // Members and custom properties are bound before selectors and callbacks are resolved and
    // before onNodeLoaded() runs, so those hooks can already use them. The auto-play timeline
    // starts last, when the callbacks it may fire are set and the nodes have been told they are
    // loaded.
    Node* build(const Size& parentSize)
    {
        const SceneNodeSpec& root = m_document.root;
        // A reader that nests this file asks for this name, so a root without a class still
        // reports its type name.
        m_reader.m_rootClassName = root.className.empty() ? sceneNodeTypeName(root.type) : root.className;
        // m_root is null until this returns, so nothing that resolves a Root target may run inside
        // makeNode().
        m_root = makeNode(root, nullptr, parentSize);
        SceneAnimationManager* manager = SceneAnimationManager::create(m_root);
        m_reader.m_animationManager = manager;
        buildTimelines(*manager);
        bindMembersAndProperties();
        bindSelectors();
        reportMissingMembers();
        bindCallbacks(*manager);
        // The root gets its manager before onNodeLoaded(), so a listener there can already work
        // with the timelines.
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
        // Points into the document's own spec tree and is valid only as long as the document is.
        const SceneNodeSpec* description;
        Node* node;
        // Null for a nested root, and also when neither the class nor the node type has a loader;
        // onNodeLoaded() is handed it as it is.
        NodeLoader* loader;
        // The size this node's position was resolved against, kept so that its position keyframes
        // are resolved against the same one.
        Size parentSize;
        /// The class name as the files give it (a nested root's from its own file).
        std::string className;
        /// The root of a nested file: its own reader bound and told it already.
        bool nested;
    };

    const char* file() const { return m_document.fileName.c_str(); }

    // Gives null for an Owner target when the read had no owner. The callers put the result
    // through dynamic_cast, which turns null into null, so a missing owner ends up as a target
    // that takes nothing.
    Ref* targetOf(SceneTarget target) const
    {
        return target == SceneTarget::Owner ? m_owner : static_cast<Ref*>(m_root);
    }

    static const char* targetName(SceneTarget target) { return target == SceneTarget::Owner ? "owner" : "root"; }

    // ---- nodes ----

    Node* makeNode(const SceneNodeSpec& description, Node* parent, const Size& parentSize)
    {
        NodeLoader* loader = nullptr;
        Node* node = nullptr;
        const bool nested = description.type == SceneNodeType::SceneFile;
        std::string className = description.className.empty() ? sceneNodeTypeName(description.type) : description.className;
        if (nested)
        {
            // On success this replaces the type name in className with the class name of the
            // nested file's root.
            node = readNested(description, parentSize, className);
        }
        else
        {
            node = createWithLoader(description, parent, loader);
        }
        // The entry goes in before the children, so that its position equals the depth-first index
        // the tracks use. A root with children A and B, where A has a child C, gives root 0, A 1,
        // C 2, B 3.
        m_made.push_back({&description, node, loader, parentSize, className, nested});
        // The common keys come after the type settings, so a size or color given in the file has
        // the last word over whatever a picture or text brought along.
        applyTypeSettings(*node, description);
        applyCommon(*node, description, parentSize);
        // Read only after both steps above, because the children resolve their sizes and positions
        // against this node's final size.
        const Size inner = node->getContentSize();
        for (const SceneNodeSpec& childSpec : description.children)
        {
            // The child's whole subtree is finished before the child is attached. The recursion
            // also appends to m_made, which may move its entries, so no reference to one may be
            // held across this call.
            Node* child = makeNode(childSpec, node, inner);
            node->addChild(child, childSpec.zOrder, childSpec.tag);
        }
        return node;
    }

    // Tries the loader of the class, then the loader of the node type, then a plain node. An
    // unregistered class on a Sprite entry thus still goes to the Sprite loader and can take its
    // sprite keys. The loader that was picked goes back through the reference parameter.
    Node* createWithLoader(const SceneNodeSpec& description, Node* parent, NodeLoader*& loader)
    {
        NodeLoaderLibrary* library = m_reader.m_library.get();
        const char* typeName = sceneNodeTypeName(description.type);
        if (!description.className.empty())
        {
            loader = library->getNodeLoader(description.className);
            if (!loader)
            {
                log("%s:%d: class %s is not registered; made as a plain %s", file(), description.line,
                    description.className.c_str(), typeName);
                // Added once per node: an unregistered class used by three nodes is listed three
                // times.
                m_reader.m_unknownClasses.push_back(description.className);
            }
        }
        if (!loader)
        {
            // Reached both by an entry without a class and by one whose class has no loader.
            loader = library->getNodeLoader(typeName);
        }
        Node* node = loader ? loader->createNode(parent, &m_reader) : nullptr;
        if (!node)
        {
            log("%s:%d: no node made for %s; made as a plain node", file(), description.line,
                description.className.empty() ? typeName : description.className.c_str());
            node = Node::create();
        }
        node->setName(description.name);
        // Stored even if the class had no loader, so the node keeps the name the file gives it.
        node->setSceneClassName(description.className);
        return node;
    }

    // The nested file is read by a reader of its own that shares the loader library and the owner.
    // Its Root targets therefore mean its own root, while its Owner targets mean the same owner as
    // here.
    Node* readNested(const SceneNodeSpec& description, const Size& parentSize, std::string& className)
    {
        // Unlike text(), at() has no fallback, so a SceneFile entry must carry a "file" key.
        const std::string nestedFile = description.settings.at("file").asString();
        Node* node = nullptr;
        // A reader at depth kMaxNesting - 1 opens no further file, which is what ends a file that
        // includes itself.
        if (m_reader.m_depth + 1 >= SceneReader::kMaxNesting)
        {
            log("%s:%d: scene files nested too deep at %s (a file that includes itself?)", file(), description.line,
                nestedFile.c_str());
        }
        else
        {
            SceneReader* nestedReader = SceneReader::create(m_reader.m_library.get());
            // Must be set before the read, because the nested builder checks it for the files it
            // includes in turn.
            nestedReader->m_depth = m_reader.m_depth + 1;
            node = nestedReader->readNodeGraphFromFile(nestedFile, m_owner, parentSize);
            // Done while nodes are still being made, so the nested records stand ahead of this
            // file's own records of the same kind. After a failed read there are none to add.
            appendRecords(*nestedReader);
            if (node)
            {
                className = nestedReader->getRootClassName();
            }
        }
        if (!node)
        {
            log("%s:%d: nested scene file %s could not be read; an empty node stands in", file(), description.line,
                nestedFile.c_str());
            node = Node::create();
        }
        // The name from the including file wins, but an empty one leaves the name the nested root
        // got from its own file.
        if (!description.name.empty())
        {
            node->setName(description.name);
        }
        return node;
    }

    // Copies one level up. The nested reader has already gathered the records of the files below
    // it, so those arrive here as well.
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

    // Applies just the keys that are present; for the others the node keeps what its loader, its
    // type settings or its nested file gave it.
    void applyCommon(Node& node, const SceneNodeSpec& description, const Size& parentSize)
    {
        if (description.size)
        {
            node.setContentSize(description.size->resolve(parentSize));
        }
        if (description.anchor)
        {
            node.setAnchorPoint(*description.anchor);
        }
        if (description.position)
        {
            node.setPosition(description.position->resolve(parentSize));
        }
        if (description.scale)
        {
            node.setScaleX(description.scale->x);
            node.setScaleY(description.scale->y);
        }
        if (description.rotation)
        {
            node.setRotation(*description.rotation);
        }
        if (description.visible)
        {
            node.setVisible(*description.visible);
        }
        if (description.opacity)
        {
            node.setOpacity(static_cast<uint8_t>(*description.opacity));
        }
        if (description.color)
        {
            node.setColor(*description.color);
        }
        // Children get their z order and tag through addChild() in makeNode(). The root has no
        // such call here, so it takes them directly. Comparing addresses works because the specs
        // are passed by reference from the document and never copied.
        if (&description == &m_document.root)
        {
            node.setZOrder(description.zOrder);
            node.setTag(description.tag);
        }
    }

    // ---- type settings ----

    template <class T>
    T* typed(Node& node, const SceneNodeSpec& description)
    {
        // A registered class may make a node of another type than the entry names. Then the type
        // keys are skipped with a log line, while the common keys, children and bindings still go
        // ahead.
        T* made = dynamic_cast<T*>(&node);
        if (!made)
        {
            log("%s:%d: %s is not a %s; its %s keys are skipped", file(), description.line,
                description.className.empty() ? "the node" : description.className.c_str(), sceneNodeTypeName(description.type),
                sceneNodeTypeName(description.type));
        }
        return made;
    }

    // Looks in settings only; number lists such as "rect" or "gravity" are kept apart in
    // description.lists.
    static bool has(const SceneNodeSpec& description, const char* key) { return description.settings.count(key) != 0; }
    static std::string text(const SceneNodeSpec& description, const char* key, const std::string& fallback = "")
    {
        const auto it = description.settings.find(key);
        return it == description.settings.end() ? fallback : it->second.asString();
    }
    static float number(const SceneNodeSpec& description, const char* key, float fallback)
    {
        const auto it = description.settings.find(key);
        return it == description.settings.end() ? fallback : it->second.asFloat();
    }
    static bool flag(const SceneNodeSpec& description, const char* key, bool fallback)
    {
        const auto it = description.settings.find(key);
        return it == description.settings.end() ? fallback : it->second.asBool();
    }
    // Reads the first two numbers without checking the length, so the list must hold at least two.
    // In the same way rgb() needs three and rgba() needs four.
    static Vec2 pair(const SceneNodeSpec& description, const char* key, const Vec2& fallback)
    {
        const auto it = description.lists.find(key);
        return it == description.lists.end() ? fallback : Vec2(it->second[0], it->second[1]);
    }
    static Color3B rgb(const SceneNodeSpec& description, const char* key, const Color3B& fallback)
    {
        const auto it = description.lists.find(key);
        if (it == description.lists.end())
        {
            return fallback;
        }
        const std::vector<float>& c = it->second;
        return {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
    }
    // The file gives channels from 0 to 255 and the result runs from 0 to 1: 255, 51, 0, 255
    // becomes 1.0, 0.2, 0.0, 1.0. The fallback is returned unscaled and must already be in the 0
    // to 1 form.
    static Color4F rgba(const SceneNodeSpec& description, const char* key, const Color4F& fallback)
    {
        const auto it = description.lists.find(key);
        if (it == description.lists.end())
        {
            return fallback;
        }
        const std::vector<float>& c = it->second;
        return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
    }

    Sprite* loadSprite(const SceneNodeSpec& description, const std::string& path)
    {
        // A failed picture shows as a sprite without a texture, not as a null sprite, so the
        // callers can hand the result on without a test.
        Sprite* sprite = Sprite::create(path);
        if (!sprite->getTexture())
        {
            log("%s:%d: picture %s could not be loaded", file(), description.line, path.c_str());
        }
        return sprite;
    }

    // There is no default case: a new node type needs its own case here, or its keys are ignored
    // without a log line.
    void applyTypeSettings(Node& node, const SceneNodeSpec& description)
    {
        switch (description.type)
        {
        // These types have no settings to apply at this point; the root of a nested file got its
        // own from the nested reader.
        case SceneNodeType::Node:
        case SceneNodeType::Layer:
        case SceneNodeType::ColorLayer:
        case SceneNodeType::SceneFile:
            return;
        case SceneNodeType::Sprite:
            if (Sprite* sprite = typed<Sprite>(node, description))
            {
                applySprite(*sprite, description);
            }
            return;
        case SceneNodeType::Label:
            if (Label* label = typed<Label>(node, description))
            {
                applyLabel(*label, description);
            }
            return;
        case SceneNodeType::Menu:
            if (Menu* menu = typed<Menu>(node, description))
            {
                menu->setEnabled(flag(description, "enabled", true));
                // The value passes through a float, which holds whole numbers exactly up to
                // 16777216.
                menu->setTouchPriority(static_cast<int>(number(description, "touchPriority", Menu::kDefaultTouchPriority)));
            }
            return;
        case SceneNodeType::MenuItemImage:
            if (MenuItemSprite* item = typed<MenuItemSprite>(node, description))
            {
                applyMenuItem(*item, description);
            }
            return;
        case SceneNodeType::ProgressBar:
            if (ProgressTimer* bar = typed<ProgressTimer>(node, description))
            {
                applyProgressBar(*bar, description);
            }
            return;
        case SceneNodeType::Particles:
            if (ParticleEmitter* emitter = typed<ParticleEmitter>(node, description))
            {
                applyParticles(*emitter, description);
            }
            return;
        case SceneNodeType::EditBox:
            if (EditBox* box = typed<EditBox>(node, description))
            {
                applyEditBox(*box, description);
            }
            return;
        }
    }

    void applySprite(Sprite& sprite, const SceneNodeSpec& description)
    {
        // The picture is only touched when the key is there, so a sprite whose loader chose a
        // picture keeps it.
        if (has(description, "picture") && !sprite.setTexture(text(description, "picture")))
        {
            log("%s:%d: picture %s could not be loaded", file(), description.line, text(description, "picture").c_str());
        }
        const auto rect = description.lists.find("rect");
        if (rect != description.lists.end())
        {
            const std::vector<float>& r = rect->second;
            // Set after the picture, so that the rect from the file has the last word.
            sprite.setTextureRect(Rect(r[0], r[1], r[2], r[3]));
        }
        // The fallback is the sprite's present state, so a flip set by its loader survives a
        // missing key.
        sprite.setFlipX(flag(description, "flipX", sprite.isFlipX()));
        sprite.setFlipY(flag(description, "flipY", sprite.isFlipY()));
    }

    // Missing keys are treated in two ways: font and text keep what the loader set, while size,
    // dimensions and alignment go back to fixed defaults.
    static void applyLabel(Label& label, const SceneNodeSpec& description)
    {
        label.setFontName(text(description, "font", label.getFontName()));
        label.setFontSize(number(description, "fontSize", 12.0f));
        const Vec2 dimensions = pair(description, "dimensions", Vec2());
        label.setDimensions(Size(dimensions.x, dimensions.y));
        const std::string alignment = text(description, "alignment", "left");
        // Any alignment other than "center" or "right" counts as left, without a log line.
        label.setHorizontalAlignment(alignment == "center"  ? TextAlignment::Center
                                     : alignment == "right" ? TextAlignment::Right
                                                            : TextAlignment::Left);
        label.setString(text(description, "text", label.getString()));
    }

    // The normal image is replaced in every case, the selected and disabled ones only when the
    // file names them, so a loader's own images for those two states stay.
    void applyMenuItem(MenuItemSprite& item, const SceneNodeSpec& description)
    {
        item.setNormalImage(loadSprite(description, text(description, "normal")));
        if (has(description, "selected"))
        {
            item.setSelectedImage(loadSprite(description, text(description, "selected")));
        }
        if (has(description, "disabled"))
        {
            item.setDisabledImage(loadSprite(description, text(description, "disabled")));
        }
        item.setEnabled(flag(description, "enabled", true));
    }

    // Every setting has a fixed fallback, so nothing a loader set on the bar earlier is kept. The
    // type is worked out first because the default midpoint depends on it: (0.5, 0.5) for radial
    // and (0, 0.5) for bar.
    void applyProgressBar(ProgressTimer& bar, const SceneNodeSpec& description)
    {
        bar.setSprite(loadSprite(description, text(description, "picture")));
        const bool radial = text(description, "barType", "bar") == "radial";
        bar.setType(radial ? ProgressTimer::Type::Radial : ProgressTimer::Type::Bar);
        bar.setMidpoint(pair(description, "midpoint", radial ? Vec2(0.5f, 0.5f) : Vec2(0.0f, 0.5f)));
        bar.setBarChangeRate(pair(description, "barChangeRate", Vec2(1.0f, 0.0f)));
        bar.setReverseDirection(flag(description, "reverse", false));
        bar.setPercentage(number(description, "percentage", 100.0f));
    }

    // Starts from the emitter's present config, so a missing key keeps the loader's value. The
    // exceptions are maxParticles and positionType, which fall back to 0 and Free.
    void applyParticles(ParticleEmitter& emitter, const SceneNodeSpec& description)
    {
        ParticleConfig config = emitter.getConfig();
        // Clamped before the cast, because converting a negative float to an unsigned type is
        // undefined: -5 becomes 0, and 12.7 becomes 12.
        config.maxParticles = static_cast<size_t>(std::max(0.0f, number(description, "maxParticles", 0.0f)));
        config.emissionRate = number(description, "emissionRate", config.emissionRate);
        config.duration = number(description, "duration", config.duration);
        config.life = number(description, "life", config.life);
        config.lifeVariance = number(description, "lifeVariance", config.lifeVariance);
        config.speed = number(description, "speed", config.speed);
        config.speedVariance = number(description, "speedVariance", config.speedVariance);
        config.angle = number(description, "angle", config.angle);
        config.angleVariance = number(description, "angleVariance", config.angleVariance);
        config.gravity = pair(description, "gravity", config.gravity);
        config.positionVariance = pair(description, "positionVariance", config.positionVariance);
        config.startSize = number(description, "startSize", config.startSize);
        config.startSizeVariance = number(description, "startSizeVariance", config.startSizeVariance);
        config.endSize = number(description, "endSize", config.endSize);
        config.endSizeVariance = number(description, "endSizeVariance", config.endSizeVariance);
        config.startColor = rgba(description, "startColor", config.startColor);
        config.startColorVariance = rgba(description, "startColorVariance", config.startColorVariance);
        config.endColor = rgba(description, "endColor", config.endColor);
        config.endColorVariance = rgba(description, "endColorVariance", config.endColorVariance);
        config.positionType = text(description, "positionType", "free") == "relative" ? ParticlePositionType::Relative
                                                                               : ParticlePositionType::Free;
        emitter.setConfig(config);
        emitter.setAutoRemoveOnFinish(flag(description, "autoRemove", false));
        if (has(description, "picture"))
        {
            // Through the sheets, as a sprite's picture: the sparks batch with the pieces around them.
            const std::string path = text(description, "picture");
            Texture2D* texture = nullptr;
            Rect rect;
            if (!Director::getInstance()->getTextureCache()->getPicture(path, texture, rect))
            {
                log("%s:%d: picture %s could not be loaded", file(), description.line, path.c_str());
            }
            emitter.setTexture(texture, rect);
        }
        // Comes last so that the restart finds the new config and texture in place.
        emitter.resetSystem();
    }

    // Every key has a fixed fallback, so values a loader gave the box are overwritten. The length
    // limit is set before the text, so it is already known when the text arrives.
    static void applyEditBox(EditBox& box, const SceneNodeSpec& description)
    {
        box.setFontName(text(description, "font", ""));
        box.setFontSize(number(description, "fontSize", 20.0f));
        box.setFontColor(rgb(description, "fontColor", Color3B::white()));
        box.setPlaceholderColor(rgb(description, "placeholderColor", Color3B::gray()));
        box.setPlaceholder(text(description, "placeholder"));
        box.setMaxLength(static_cast<int>(number(description, "maxLength", 0.0f)));
        box.setText(text(description, "text"));
    }

    // ---- timelines ----

    void buildTimelines(SceneAnimationManager& manager)
    {
        // Works on a copy, because the document is const and may be built again for another parent
        // size; the resolved keyframes belong to this build alone.
        std::vector<SceneTimeline> timelines = m_document.timelines;
        // A set, so a node moved by several tracks or timelines is handed to the manager once.
        std::set<int> animated;
        for (SceneTimeline& timeline : timelines)
        {
            for (SceneTrack& track : timeline.tracks)
            {
                animated.insert(track.node);
                // Only positions depend on the parent's size; other tracks go to the manager with
                // the values from the file.
                if (track.property != SceneTrackProperty::Position)
                {
                    continue;
                }
                // The track's node must be a valid depth-first index of this file, since it is
                // used here without a range check.
                const Size parentSize = m_made[static_cast<size_t>(track.node)].parentSize;
                for (SceneKeyframe& keyframe : track.keyframes)
                {
                    // The track holds how its positions are to be read and the keyframe holds the
                    // numbers. Joined, they go through the same resolve() as a still position in
                    // applyCommon(), so both land in the same coordinates.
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
        // Passes on the auto-play name, but build() starts the timeline only after the binding is
        // done.
        manager.setTimelines(std::move(timelines), m_document.autoPlay);
    }

    // Resolves each pair of name and target once for the whole file. A name used for Root in three
    // timelines gives one record, and the same name for Owner gives a second.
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
                // Noted before the callback is moved away below, because a moved-from callback can
                // no longer tell.
                const bool taken = static_cast<bool>(callback);
                // The manager files callbacks by name alone. When Root and Owner both know the
                // same name, the one met first in the file is kept, and both are still recorded as
                // taken.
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
        // Runs in depth-first order, so a parent's bindings are made before those of its children.
        for (const Made& made : m_made)
        {
            const SceneNodeSpec& description = *made.description;
            if (description.member)
            {
                bindMember(made);
            }
            // A nested root was given the custom properties of its own file by the nested reader;
            // this pass leaves it alone.
            if (!made.nested)
            {
                for (const auto& [name, value] : description.customProperties)
                {
                    // Custom properties are offered to the node itself, whereas members go to the
                    // root or the owner.
                    MemberAssigner* assigner = dynamic_cast<MemberAssigner*>(made.node);
                    if (!assigner || !assigner->onAssignCCBCustomProperty(made.node, name, value))
                    {
                        log("%s:%d: custom property %s is not taken by its node", file(), description.line, name.c_str());
                    }
                }
            }
        }
    }

    // The entry's member must be set, as it is dereferenced without a test; the caller checks
    // that.
    void bindMember(const Made& made)
    {
        const SceneBinding& binding = *made.description->member;
        Ref* target = targetOf(binding.target);
        MemberAssigner* assigner = dynamic_cast<MemberAssigner*>(target);
        const bool taken = assigner && assigner->onAssignCCBMemberVariable(target, binding.name, made.node);
        // Set whether or not the target took the member, so the node can be known by its binding
        // name either way.
        made.node->setBindingName(binding.name);
        if (!taken)
        {
            log("%s:%d: member %s is not taken by its target (%s)", file(), made.description->line, binding.name.c_str(),
                targetName(binding.target));
        }
        // Refused members are recorded too, told apart by the taken flag.
        m_reader.m_members.push_back({binding.name, binding.target, made.className, taken, m_document.fileName});
    }

    // Looks up each selector on its target and gives the result to the menu item as its callback.
    // Refused selectors are logged and recorded as well.
    void bindSelectors()
    {
        for (const Made& made : m_made)
        {
            if (!made.description->selector)
            {
                continue;
            }
            const SceneBinding& binding = *made.description->selector;
            Ref* target = targetOf(binding.target);
            SceneCallback callback;
            if (SelectorResolver* resolver = dynamic_cast<SelectorResolver*>(target))
            {
                callback = resolver->onResolveCCBMenuItemSelector(target, binding.name);
            }
            const bool taken = static_cast<bool>(callback);
            // Null when the entry's class made something other than a menu item. The selector is
            // then still resolved and recorded, but there is no item to hold the callback.
            MenuItem* item = dynamic_cast<MenuItem*>(made.node);
            if (item)
            {
                item->setSelectorName(binding.name);
            }
            if (item && taken)
            {
                item->setCallback(std::move(callback));
            }
            else if (!taken)
            {
                log("%s:%d: selector %s is not known to its target (%s)", file(), made.description->line,
                    binding.name.c_str(), targetName(binding.target));
            }
            m_reader.m_selectors.push_back({binding.name, binding.target, "", taken, m_document.fileName});
        }
    }

    /// Members the root's class declares that no entry of this file binds.
    void reportMissingMembers()
    {
        MemberAssigner* assigner = dynamic_cast<MemberAssigner*>(m_root);
        // A root that does not assign members declares none either, so there is nothing to
        // compare.
        if (!assigner)
        {
            return;
        }
        std::set<std::string> bound;
        for (const Made& made : m_made)
        {
            // Entries aimed at the owner do not count, since they fill no member of the root.
            if (made.description->member && made.description->member->target == SceneTarget::Root)
            {
                bound.insert(made.description->member->name);
            }
        }
        // Checks only that the file has an entry for the name. An entry the root refused was
        // already logged by bindMember(), so it is not reported twice.
        for (const std::string& name : assigner->getExpectedMemberNames())
        {
            if (!bound.count(name))
            {
                log("Assertion failed: %s: member %s of %s is not in the file; it stays null", file(), name.c_str(),
                    m_document.root.className.c_str());
            }
        }
    }

    // Walks the list backwards so that children are told before their parents: nodes made as root,
    // A, C, B are told as B, C, A, root. A listener can thus count on this file's nodes below it
    // having been told. Nested roots are skipped because their own reader told them during
    // makeNode().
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
    const SceneDocument& m_document;
    Ref* m_owner;
    Node* m_root = nullptr;
    // Only grows during makeNode(); the position of an entry is the node index used by the tracks.
    std::vector<Made> m_made;
};

SceneReader* SceneReader::create(NodeLoaderLibrary* library)
{
    return createAutoreleased<SceneReader>(library);
}

bool SceneReader::init(NodeLoaderLibrary* library)
{
    // A null library becomes the default one, so nested readers always have a library to share.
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
    // Cleared before parsing, so a failed parse does not leave the results of an earlier file
    // behind.
    forgetLastRead();
    std::string error;
    // The builder holds only a reference, so this pointer keeps the document alive until the build
    // has returned.
    const std::shared_ptr<const SceneDocument> document = SceneDocumentCache::getInstance()->parse(text, fileName, error);
    if (!document)
    {
        log("%s", error.c_str());
        return nullptr;
    }
    return readNodeGraphFromDocument(*document, owner, parentSize);
}

// Leaves the library and the nesting depth alone, because the coming read still needs both.
void SceneReader::forgetLastRead()
{
    m_animationManager = nullptr;
    m_members.clear();
    m_selectors.clear();
    m_callbacks.clear();
    m_unknownClasses.clear();
    m_rootClassName.clear();
}

Node* SceneReader::readNodeGraphFromDocument(const SceneDocument& document, Ref* owner, const Size& parentSize)
{
    // Needed here as well, since callers with a ready document, such as ScenePiece, come in at
    // this point.
    forgetLastRead();
    Size size = parentSize;
    // One side that is not positive replaces both: a parent size of 300 by 0 becomes the full
    // visible size, not 300 by the visible height.
    if (size.width <= 0.0f || size.height <= 0.0f)
    {
        size = Director::getInstance()->getVisibleSize();
    }
    // The hooks called during the build run foreign code that may drop the last other reference to
    // this reader, while the builder goes on writing to it.
    RefPtr<SceneReader> keep(this);
    SceneBuilder builder(*this, document, owner);
    return builder.build(size);
}

} // namespace eng
