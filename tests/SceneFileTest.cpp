// Scene files: member, selector and custom-property binding, timelines (callback times,
// auto-play, chaining), per-cent layout across design widths, broken files, the edit box.

#include "base/Ref.h"
#include "base/RefPtr.h"
#include "core/Director.h"
#include "data/GameUtil.h"
#include "node/EditBox.h"
#include "node/Label.h"
#include "node/Layer.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "scenefile/SceneAnimationManager.h"
#include "scenefile/SceneBindings.h"
#include "scenefile/SceneReader.h"
#include "scenefile/ScenePiece.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/// A screen class as the game writes them: tables for members and selectors, the loaded
/// hook, and a holder for its timelines.
class ProbeLayer : public eng::Layer,
                   public eng::BoundSelectors<ProbeLayer>,
                   public eng::BoundMembers<ProbeLayer>,
                   public eng::NodeLoadedListener,
                   public eng::AnimationManagerHolder
{
public:
    static ProbeLayer* create() { return eng::createAutoreleased<ProbeLayer>(); }
    static const eng::SelectorTable<ProbeLayer>& sceneSelectors();
    static const eng::MemberTable<ProbeLayer>& sceneMembers();

    bool onAssignCCBCustomProperty(eng::Ref* target, const std::string& name, const eng::SceneValue& value) override
    {
        if (target != this)
        {
            return false;
        }
        properties.emplace_back(name, value);
        return true;
    }
    void onNodeLoaded(eng::Node* node, eng::NodeLoader*) override
    {
        ++loadedCount;
        titleBoundWhenLoaded = node == this && m_pTitle;
        managerWhenLoaded = m_pManager.get();
    }
    void setAnimationManager(eng::SceneAnimationManager* manager) override { m_pManager = manager; }

    void onPlayBtnClicked(eng::Ref* sender) { pressedBy.push_back(sender); }
    void onBeat() { beatFrames.push_back(eng::Director::getInstance()->getTotalFrames()); }
    void onDone() { doneFrames.push_back(eng::Director::getInstance()->getTotalFrames()); }

    eng::RefPtr<eng::Label> m_pTitle;
    eng::RefPtr<eng::Label> m_pTitleAgain; // declared under the same name, after m_pTitle
    eng::RefPtr<eng::Sprite> m_pIcon;
    eng::RefPtr<eng::Label> m_pWrongKind;
    eng::RefPtr<eng::Node> m_pMissing;
    eng::RefPtr<eng::SceneAnimationManager> m_pManager;

    std::vector<std::pair<std::string, eng::SceneValue>> properties;
    std::vector<eng::Ref*> pressedBy;
    std::vector<uint64_t> beatFrames;
    std::vector<uint64_t> doneFrames;
    int loadedCount = 0;
    bool titleBoundWhenLoaded = false;
    eng::SceneAnimationManager* managerWhenLoaded = nullptr;
};
ENG_NODE_LOADER(ProbeLayer);

ENG_SCENE_MEMBERS(ProbeLayer,
                  {"m_pTitle", &ProbeLayer::m_pTitle},
                  {"m_pTitle", &ProbeLayer::m_pTitleAgain},
                  {"m_pIcon", &ProbeLayer::m_pIcon},
                  {"m_pWrongKind", &ProbeLayer::m_pWrongKind},
                  {"m_pMissing", &ProbeLayer::m_pMissing})
ENG_SCENE_SELECTORS(ProbeLayer,
                    {"onPlayBtnClicked", &ProbeLayer::onPlayBtnClicked},
                    {"onBeat", &ProbeLayer::onBeat},
                    {"onDone", &ProbeLayer::onDone})

/// A typical screen file: two members, a second binding of the same name, a member of the
/// wrong kind, a button with a known and one with an unknown selector, custom properties.
const char* const kScreenFile = R"({
  "format": "scene", "version": 1,
  "root": {
    "type": "layer", "class": "ProbeLayer",
    "customProperties": { "speed": 0.5, "rule": "0.5;0;100", "night": true },
    "children": [
      { "type": "label", "name": "title", "text": "Hello", "member": "m_pTitle" },
      { "type": "sprite", "name": "icon1", "member": "m_pIcon" },
      { "type": "sprite", "name": "icon2", "member": "m_pIcon" },
      { "type": "sprite", "name": "notALabel", "member": "m_pWrongKind" },
      { "type": "menu", "children": [
          { "type": "menuItemImage", "name": "play", "normal": "none.png", "selector": "onPlayBtnClicked" },
          { "type": "menuItemImage", "name": "mute", "normal": "none.png", "selector": "onMuteBtnClicked" } ] }
    ]
  }
})";

/// Timelines: "count" beats at 0, 0.5 and 1 s and fades the title in; "intro" auto-plays
/// and chains into "count".
const char* const kTimelineFile = R"({
  "format": "scene", "version": 1,
  "root": {
    "type": "layer", "class": "ProbeLayer",
    "children": [
      { "type": "label", "text": "x", "member": "m_pTitle", "opacity": 0,
        "animation": { "count": { "opacity": [ { "time": 0, "value": 0 }, { "time": 1, "value": 255 } ] } } }
    ]
  },
  "timelines": [
    { "name": "intro", "length": 0.25, "next": "count", "callbacks": [ { "time": 0.25, "name": "onDone" } ] },
    { "name": "count", "length": 1,
      "callbacks": [ { "time": 0, "name": "onBeat" }, { "time": 0.5, "name": "onBeat" }, { "time": 1, "name": "onBeat" } ] }
  ],
  "autoPlay": "intro"
})";

} // namespace

class SceneFileTest : public testsupport::TempSearchPathTest
{
protected:
    void writeFile(const std::string& name, const std::string& text) { testsupport::writeFile(m_dir / name, text); }

    /// Reads `text` as "probe.ccbi" with the probe class registered.
    ProbeLayer* readProbe(const std::string& text, eng::SceneReader** readerOut = nullptr)
    {
        writeFile("probe.ccbi", text);
        eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
        library->registerNodeLoader("ProbeLayer", ProbeLayerLoader::loader());
        eng::SceneReader* reader = eng::SceneReader::create(library);
        if (readerOut)
        {
            *readerOut = reader;
        }
        return dynamic_cast<ProbeLayer*>(reader->readNodeGraphFromFile("probe.ccbi"));
    }

    eng::TestHost m_host{eng::Size(1136.0f, 640.0f), eng::Size(1136.0f, 640.0f)};
};

TEST_F(SceneFileTest, MembersBindFirstDeclaredSlotAndHoldAReference)
{
    eng::RefPtr<ProbeLayer> probe = readProbe(kScreenFile);
    ASSERT_TRUE(probe);
    eng::ReleasePool::getInstance()->drain(); // so reference counts show who holds what

    // The first slot declared under a name takes the node; the later one stays empty.
    ASSERT_TRUE(probe->m_pTitle);
    EXPECT_EQ(probe->m_pTitle->getString(), "Hello");
    EXPECT_FALSE(probe->m_pTitleAgain);

    // Bound twice: the member holds the second node and gave the first one back.
    ASSERT_TRUE(probe->m_pIcon);
    EXPECT_EQ(probe->m_pIcon->getName(), "icon2");
    eng::Node* first = probe->getChildByName("icon1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getReferenceCount(), 1u); // only its parent
    EXPECT_EQ(probe->m_pIcon->getReferenceCount(), 2u);

    // A node of another kind is refused; a declared member missing from the file is logged.
    EXPECT_FALSE(probe->m_pWrongKind);
    EXPECT_TRUE(m_log.saw("m_pWrongKind"));
    EXPECT_FALSE(probe->m_pMissing);
    EXPECT_TRUE(m_log.saw("member m_pMissing of ProbeLayer is not in the file"));

    // A declared member handed no node logs and goes on, leaving the member as it was.
    eng::RefPtr<eng::Label> title = probe->m_pTitle;
    EXPECT_TRUE(probe->onAssignCCBMemberVariable(probe.get(), "m_pMissing", nullptr));
    EXPECT_FALSE(probe->m_pMissing);
    EXPECT_TRUE(m_log.saw("member m_pMissing receives no node"));
    // Another target's bindings are not this object's.
    EXPECT_FALSE(probe->onAssignCCBMemberVariable(title.get(), "m_pTitle", title.get()));

    // Members are held until the screen goes: the label outlives its removal from the tree.
    title->removeFromParent();
    EXPECT_EQ(title->getReferenceCount(), 2u); // the test and the member

    // The loaded hook ran once, after the bindings and with the manager handed over.
    EXPECT_EQ(probe->loadedCount, 1);
    EXPECT_TRUE(probe->titleBoundWhenLoaded);
    EXPECT_NE(probe->managerWhenLoaded, nullptr);
}

TEST_F(SceneFileTest, SelectorsAndCustomPropertiesReachTheRoot)
{
    eng::SceneReader* reader = nullptr;
    ProbeLayer* probe = readProbe(kScreenFile, &reader);
    ASSERT_NE(probe, nullptr);

    auto* play = dynamic_cast<eng::MenuItem*>(probe->findDescendantByName("play"));
    auto* mute = dynamic_cast<eng::MenuItem*>(probe->findDescendantByName("mute"));
    ASSERT_NE(play, nullptr);
    ASSERT_NE(mute, nullptr);
    play->activate();
    mute->activate();
    ASSERT_EQ(probe->pressedBy.size(), 1u);
    EXPECT_EQ(probe->pressedBy[0], play); // menu callbacks get their item as sender
    EXPECT_TRUE(m_log.saw("selector onMuteBtnClicked is not known to its target (root)"));

    // Custom properties in file order, each keeping its kind and readable in every form.
    ASSERT_EQ(probe->properties.size(), 3u);
    EXPECT_EQ(probe->properties[0].first, "speed");
    EXPECT_FLOAT_EQ(probe->properties[0].second.asFloat(), 0.5f);
    EXPECT_EQ(probe->properties[0].second.asString(), "0.5");
    EXPECT_EQ(probe->properties[1].first, "rule");
    EXPECT_EQ(probe->properties[1].second.getType(), eng::SceneValue::Type::Text);
    EXPECT_EQ(probe->properties[1].second.asString(), "0.5;0;100");
    EXPECT_EQ(probe->properties[2].first, "night");
    EXPECT_TRUE(probe->properties[2].second.asBool());

    // What the file binds, as sceneview prints it.
    std::vector<std::string> members;
    for (const auto& record : reader->getMemberRecords())
    {
        members.push_back(record.name + (record.taken ? "" : "?"));
    }
    EXPECT_EQ(members, (std::vector<std::string>{"m_pTitle", "m_pIcon", "m_pIcon", "m_pWrongKind"}));
    ASSERT_EQ(reader->getSelectorRecords().size(), 2u);
    EXPECT_FALSE(reader->getSelectorRecords()[1].taken);
}

TEST_F(SceneFileTest, OwnerBindingsGoToTheObjectGivenToTheReader)
{
    // A plain root: "owner" members, selectors and callbacks reach the owner, "root" ones
    // find no hook on the plain layer.
    const char* const text = R"({ "format": "scene", "version": 1,
      "root": { "type": "layer", "children": [
        { "type": "label", "member": { "name": "m_pTitle", "target": "owner" } },
        { "type": "label", "member": "m_pTitle" },
        { "type": "menu", "children": [ { "type": "menuItemImage", "name": "play", "normal": "none.png",
            "selector": { "name": "onPlayBtnClicked", "target": "owner" } } ] } ] },
      "timelines": [ { "name": "t", "length": 0, "callbacks": [ { "time": 0, "name": "onBeat", "target": "owner" } ] } ],
      "autoPlay": "t" })";
    eng::RefPtr<ProbeLayer> owner = ProbeLayer::create();
    eng::SceneReader* reader = eng::SceneReader::create();
    eng::Node* root = reader->readNodeGraphFromString(text, "owned.ccbi", owner.get(), eng::Size(960.0f, 640.0f));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(owner->m_pTitle);
    EXPECT_TRUE(m_log.saw("owned.ccbi:4: member m_pTitle is not taken by its target (root)"));
    dynamic_cast<eng::MenuItem*>(root->findDescendantByName("play"))->activate();
    EXPECT_EQ(owner->pressedBy.size(), 1u);

    eng::Scene* scene = eng::Scene::create();
    scene->addChild(root);
    m_host.runScene(scene);
    m_host.runFrames(1);
    EXPECT_EQ(owner->beatFrames.size(), 1u); // a zero-length timeline fires its callback once
}

TEST_F(SceneFileTest, TimelinesAutoPlayChainAndFireCallbacksOnTheirFrames)
{
    ProbeLayer* probe = readProbe(kTimelineFile);
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(probe->m_pManager);
    eng::SceneAnimationManager* manager = probe->m_pManager.get();
    std::vector<std::string> finished;
    manager->setFinishedCallback([&](const std::string& name) { finished.push_back(name); });

    // The auto-play timeline waits for the root to be on screen.
    EXPECT_EQ(manager->getRunningTimelineName(), "intro");
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(probe);
    m_host.runScene(scene); // the scene enters at the end of this frame
    const uint64_t start = eng::Director::getInstance()->getTotalFrames();
    m_host.runFrames(16);   // time 0 of "intro", then 15 frames: 0.25 s, "count" starts on that frame

    ASSERT_EQ(probe->doneFrames.size(), 1u);
    EXPECT_EQ(probe->doneFrames[0], start + 15);
    EXPECT_EQ(finished, std::vector<std::string>{"intro"});
    EXPECT_EQ(manager->getRunningTimelineName(), "count");

    m_host.runFrames(30);
    EXPECT_EQ(probe->m_pTitle->getOpacity(), 128); // half way through the fade
    m_host.runFrames(30);
    // Beats at 0, 0.5 and 1 s of "count", each on the frame its time is reached, once.
    EXPECT_EQ(probe->beatFrames, (std::vector<uint64_t>{start + 15, start + 45, start + 75}));
    EXPECT_EQ(finished, (std::vector<std::string>{"intro", "count"}));
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(probe->m_pTitle->getOpacity(), 255);

    // Run again by name: from the start, with the first beat at once.
    EXPECT_TRUE(manager->runTimeline("count"));
    m_host.runFrames(1);
    EXPECT_EQ(probe->beatFrames.size(), 4u);
    EXPECT_EQ(probe->m_pTitle->getOpacity(), 0);
    EXPECT_FALSE(manager->runTimeline("nope"));
    EXPECT_TRUE(m_log.saw("no timeline named \"nope\""));
}

TEST_F(SceneFileTest, ANodeBoundWhileItsTimelineRunsIsAnimatedFromThen)
{
    eng::Layer* root = eng::Layer::create();
    eng::Node* child = eng::Node::create();
    root->addChild(child);
    eng::SceneAnimationManager* manager = eng::SceneAnimationManager::create(root);
    eng::RefPtr<eng::SceneAnimationManager> keep(manager);
    eng::SceneTrack track;
    track.node = 1;
    track.property = eng::SceneTrackProperty::Opacity;
    track.keyframes.resize(2);
    track.keyframes[1].time = 1.0f;
    track.keyframes[1].number = 255.0f;
    eng::SceneTimeline fade;
    fade.name = "fade";
    fade.length = 1.0f;
    fade.tracks = {track};
    manager->setTimelines({fade}, "");
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(root);
    m_host.runScene(scene);

    ASSERT_TRUE(manager->runTimeline("fade"));
    m_host.runFrames(15);
    EXPECT_EQ(child->getOpacity(), 255); // not bound yet: left alone
    manager->setNode(1, child);
    m_host.runFrames(16); // the first step is the timeline's time 0: 0.5 s now
    EXPECT_EQ(child->getOpacity(), 128); // half way, from the node's binding on
}

TEST_F(SceneFileTest, PerCentAndCornerPositionsFollowTheDesignWidth)
{
    writeFile("layout.ccbi", R"({
      "format": "scene", "version": 1,
      "root": { "type": "layer", "size": { "width": 100, "height": 100, "unit": "percent" }, "children": [
        { "type": "node", "name": "centre", "position": { "x": 50, "y": 25, "unit": "percent" } },
        { "type": "node", "name": "back", "position": { "x": 40, "y": 30, "corner": "topRight" } },
        { "type": "node", "name": "mixed", "position": { "x": 10, "y": 20, "xUnit": "percent", "corner": "bottomRight" },
          "size": { "width": 50, "height": 10, "widthUnit": "percent" } } ] }
    })");
    struct Case
    {
        float width;
        eng::Vec2 centre, back, mixed;
        float mixedWidth;
    };
    const Case cases[] = {
        {960.0f, {480.0f, 160.0f}, {920.0f, 610.0f}, {864.0f, 20.0f}, 480.0f},
        {1136.0f, {568.0f, 160.0f}, {1096.0f, 610.0f}, {1022.4f, 20.0f}, 568.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        eng::TestHost host(eng::Size(c.width, 640.0f), eng::Size(c.width, 640.0f));
        eng::Node* root = GameUtil::ccbNodeInVisible("Unused", nullptr, "layout.ccbi", nullptr);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getContentSize(), eng::Size(c.width, 640.0f));
        EXPECT_TRUE(root->getChildByName("centre")->getPosition().equals(c.centre));
        EXPECT_TRUE(root->getChildByName("back")->getPosition().equals(c.back));
        eng::Node* mixed = root->getChildByName("mixed");
        EXPECT_TRUE(mixed->getPosition().equals(c.mixed, 1e-3f));
        EXPECT_FLOAT_EQ(mixed->getContentSize().width, c.mixedWidth);
        EXPECT_FLOAT_EQ(mixed->getContentSize().height, 10.0f);
    }
}

TEST_F(SceneFileTest, BrokenOrMissingFilesGiveNoNodeAndSayWhere)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"json", "{\n  \"format\": \"scene\",\n  \"version\": 1\n  \"root\": {}\n}", "broken.ccbi:4: not valid JSON"},
        {"key", "{ \"format\": \"scene\", \"version\": 1,\n  \"root\": { \"type\": \"node\",\n    \"positon\": [1, 2] } }",
         "broken.ccbi:3: unknown key \"positon\" for a node"},
        {"type", "{ \"format\": \"scene\", \"version\": 1,\n \"root\": { \"type\": \"node\", \"children\": [\n  { \"type\": \"widget\" } ] } }",
         "broken.ccbi:3: unknown node type \"widget\""},
        {"timeline", "{ \"format\": \"scene\", \"version\": 1, \"root\": { \"type\": \"node\",\n \"animation\": { \"fly\": {\n  \"scale\": [ { \"time\": 0, \"value\": 1 } ] } } } }",
         "broken.ccbi:3: track for an unknown timeline \"fly\""},
        {"format", "{ \"version\": 1, \"root\": { \"type\": \"node\" } }", "broken.ccbi:1: \"format\": \"scene\" is missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_log.clear();
        writeFile("broken.ccbi", c.text);
        eng::SceneReader* reader = eng::SceneReader::create();
        EXPECT_EQ(reader->readNodeGraphFromFile("broken.ccbi"), nullptr);
        EXPECT_EQ(reader->getAnimationManager(), nullptr);
        EXPECT_TRUE(m_log.saw(c.expected)) << (m_log.lines().empty() ? "(nothing logged)" : m_log.lines().back());
    }
    m_log.clear();
    EXPECT_EQ(eng::SceneReader::create()->readNodeGraphFromFile("gone.ccbi"), nullptr);
    EXPECT_TRUE(m_log.saw("gone.ccbi:0: scene file not found"));
}

TEST_F(SceneFileTest, APieceReadOnceMakesSeparateTreesThatEachPlayTheirOwnTimeline)
{
    writeFile("probe.ccbi", kTimelineFile);
    eng::ScenePiece piece("probe.ccbi", "ProbeLayer", ProbeLayerLoader::loader());
    ASSERT_TRUE(piece.isReady());
    // Later edits of the file do not reach a piece already read.
    writeFile("probe.ccbi", "{ \"format\": ");
    const eng::RefPtr<ProbeLayer> first = dynamic_cast<ProbeLayer*>(piece.make());
    const eng::RefPtr<ProbeLayer> second = dynamic_cast<ProbeLayer*>(piece.make());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(piece.getMadeCount(), 2u);
    EXPECT_NE(first->m_pTitle, second->m_pTitle) << "no node is shared";
    ASSERT_TRUE(first->m_pManager && second->m_pManager);
    EXPECT_NE(first->m_pManager, second->m_pManager);
    EXPECT_EQ(first->loadedCount, 1);
    EXPECT_EQ(second->loadedCount, 1);

    // Only the first is on screen: its timeline runs, the other's waits at its start.
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(first.get());
    m_host.runScene(scene);
    m_host.runFrames(46);
    EXPECT_EQ(first->m_pManager->getRunningTimelineName(), "count");
    EXPECT_EQ(first->m_pTitle->getOpacity(), 128);
    EXPECT_EQ(second->m_pManager->getRunningTimelineName(), "intro");
    EXPECT_EQ(second->m_pManager->getElapsed(), 0.0f);
    EXPECT_EQ(second->m_pTitle->getOpacity(), 0);

    m_log.clear();
    eng::ScenePiece missing("gone.ccbi", "", nullptr);
    EXPECT_FALSE(missing.isReady());
    EXPECT_EQ(missing.make(), nullptr);
    EXPECT_EQ(missing.make(), nullptr);
    EXPECT_EQ(m_log.lines().size(), 1u) << "a missing file is said once, when it is read";
    EXPECT_TRUE(m_log.saw("gone.ccbi:0: scene file not found"));
}

TEST_F(SceneFileTest, NestedFilesUnknownClassesAndTheirOwnTimelines)
{
    writeFile("effect/spark.ccbi", R"({ "format": "scene", "version": 1,
      "root": { "type": "sprite", "class": "SparkNode", "scale": 2,
        "animation": { "spin": { "rotation": [ { "time": 0, "value": 0 }, { "time": 1, "value": 90 } ] } } },
      "timelines": [ { "name": "spin", "length": 1 } ], "autoPlay": "spin" })");
    writeFile("host.ccbi", R"({ "format": "scene", "version": 1,
      "root": { "type": "layer", "class": "ProbeLayer", "children": [
        { "type": "sceneFile", "file": "effect/spark.ccbi", "name": "spark", "position": [10, 20] },
        { "type": "sceneFile", "file": "effect/none.ccbi", "name": "hole" } ] } })");
    eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    library->registerNodeLoader("ProbeLayer", ProbeLayerLoader::loader());
    eng::SceneReader* reader = eng::SceneReader::create(library);
    eng::Node* root = reader->readNodeGraphFromFile("host.ccbi");
    ASSERT_NE(root, nullptr);

    // The nested root keeps its own look and takes the entry's position; its class is
    // unknown, so it is a plain sprite (and said so).
    auto* spark = dynamic_cast<eng::Sprite*>(root->getChildByName("spark"));
    ASSERT_NE(spark, nullptr);
    EXPECT_FLOAT_EQ(spark->getScale(), 2.0f);
    EXPECT_EQ(spark->getPosition(), eng::Vec2(10.0f, 20.0f));
    EXPECT_EQ(reader->getUnknownClasses(), std::vector<std::string>{"SparkNode"});
    EXPECT_TRUE(m_log.saw("class SparkNode is not registered; made as a plain sprite"));
    // A missing nested file leaves an empty node in its place.
    EXPECT_NE(root->getChildByName("hole"), nullptr);
    EXPECT_TRUE(m_log.saw("nested scene file effect/none.ccbi could not be read"));

    // The nested file's auto-play runs on its own once on screen.
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(root);
    m_host.runScene(scene);
    m_host.runFrames(31); // time 0, then 30 frames
    EXPECT_NEAR(spark->getRotation(), 45.0f, 0.01f);
}

TEST_F(SceneFileTest, EditBoxTakesTypedTextWhileFocused)
{
    writeFile("name.ccbi", R"({ "format": "scene", "version": 1,
      "root": { "type": "layer", "children": [
        { "type": "editBox", "name": "name", "size": [200, 40], "position": [300, 300],
          "placeholder": "Your name", "maxLength": 4 } ] } })");
    eng::Node* root = eng::SceneReader::create()->readNodeGraphFromFile("name.ccbi");
    ASSERT_NE(root, nullptr);
    auto* box = dynamic_cast<eng::EditBox*>(root->getChildByName("name"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getLabel()->getString(), "Your name");

    struct Changes : eng::EditBoxDelegate
    {
        void editBoxTextChanged(eng::EditBox*, const std::string& text) override { texts.push_back(text); }
        void editBoxReturn(eng::EditBox*) override { ++returns; }
        std::vector<std::string> texts;
        int returns = 0;
    } changes;
    box->setDelegate(&changes);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(root);
    m_host.runScene(scene);

    eng::TextInput* input = eng::TextInput::getInstance();
    input->insertText("ignored");
    EXPECT_EQ(box->getText(), ""); // not focused yet
    m_host.tap(eng::Vec2(300.0f, 300.0f));
    m_host.runFrames(1);
    ASSERT_TRUE(box->isEditing());
    input->insertText("J\xC3\xB6r\n"); // "Jör" and a stray control character
    input->insertText("gen");          // cut at four characters
    input->deleteBackward();           // removes one character, not one byte
    input->deleteBackward();
    EXPECT_EQ(box->getText(), "J\xC3\xB6");
    EXPECT_EQ(changes.texts, (std::vector<std::string>{"J\xC3\xB6r", "J\xC3\xB6rg", "J\xC3\xB6r", "J\xC3\xB6"}));

    // A touch elsewhere ends editing; typing then goes nowhere.
    m_host.tap(eng::Vec2(900.0f, 100.0f));
    m_host.runFrames(1);
    EXPECT_FALSE(box->isEditing());
    input->insertText("x");
    EXPECT_EQ(box->getText(), "J\xC3\xB6");
    box->beginEditing();
    input->insertReturn();
    EXPECT_EQ(changes.returns, 1);
    EXPECT_FALSE(box->isEditing());
    box->setDelegate(nullptr);
}
