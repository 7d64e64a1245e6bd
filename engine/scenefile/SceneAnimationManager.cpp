/*
 * Drives node properties and callbacks from the frame steps of one action on the root node. Each
 * step enters advance(), which writes the tracks for the new time, then fires the callbacks passed
 * since the last step, and at the end hands over to a chained timeline within the same frame.
 * Handlers may start, stop or replace timelines meanwhile, so m_generation is compared after each
 * handler call before older pointers are used again. m_running points into m_timelines and
 * m_runningTracks holds raw node pointers, so changing either source means stopping or looking the
 * nodes up again. The first start records what replayFromStart() restores, so nodes should be
 * registered before it.
 */
#include "scenefile/SceneAnimationManager.h"

#include "action/Action.h"
#include "base/Log.h"
#include "node/Node.h"
#include "node/Sprite.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace eng
{

/// Steps its manager's running timeline every frame; runs on the file's root, so the
/// timeline moves, pauses and stops with it.
class TimelineAction : public Action
{
public:
    explicit TimelineAction(SceneAnimationManager* manager) : m_manager(manager) {}
    // Clears the manager's raw m_pAction even if the action is deleted without stop(). After a
    // stop() this second report changes nothing, because m_pAction no longer matches.
    ~TimelineAction() override
    {
        if (m_manager)
        {
            m_manager->onActionGone(this);
        }
    }

    void step(float dt) override { m_manager->advance(dt); }
    // An action the manager has let go of counts as done even when a new timeline is running, as
    // after stop() and runTimeline() in one handler; the new timeline then has its own action.
    bool isDone() const override { return m_manager->m_pAction != this || !m_manager->isRunning(); }
    void stop() override
    {
        Action::stop();
        m_manager->onActionGone(this);
    }
    Action* clone() const override
    {
        Action* copy = new TimelineAction(m_manager.get());
        copy->autorelease();
        return copy;
    }

private:
    // Only this direction owns: the manager's m_pAction is a raw pointer, so the two form no
    // reference cycle.
    RefPtr<SceneAnimationManager> m_manager;
};

namespace
{

/// Timelines end on the frame their time is up, despite float sums of frame times.
constexpr float kTimeEpsilon = 1e-5f;
/// Chained timelines started within one frame at most (a zero-length loop must not spin).
constexpr int kMaxPassesPerFrame = 8;

// Turns linear progress t in 0..1 into the weight of the later keyframe. QuadInOut joins two
// parabolas at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float ease(SceneEasing easing, float t)
{
    switch (easing)
    {
    case SceneEasing::Linear:
        return t;
    case SceneEasing::Instant:
        return 0.0f;
    case SceneEasing::QuadIn:
        return t * t;
    case SceneEasing::QuadOut:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case SceneEasing::QuadInOut:
        return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    }
    return t;
}

uint8_t lerpByte(float a, float b, float t)
{
    // Clamps before the cast so the value fits a byte, and rounds instead of truncating: 0 to 255
    // at t = 0.5 is 127.5, stored as 128.
    return static_cast<uint8_t>(std::lround(std::clamp(a + (b - a) * t, 0.0f, 255.0f)));
}

} // namespace

SceneAnimationManager* SceneAnimationManager::create(Node* root)
{
    return createAutoreleased<SceneAnimationManager>(root);
}

bool SceneAnimationManager::init(Node* root)
{
    m_root = root;
    return root != nullptr;
}

SceneAnimationManager::~SceneAnimationManager() = default;

void SceneAnimationManager::setTimelines(std::vector<SceneTimeline> timelines, const std::string& autoPlay)
{
    // Must come before the vector is replaced, since m_running points into it. The generation bump
    // in stop() also makes a pass that is calling a handler right now return without touching the
    // old timelines.
    stop();
    m_timelines = std::move(timelines);
    m_autoPlay = autoPlay;
}

void SceneAnimationManager::setNode(int index, Node* node)
{
    // The root is only remembered by index and kept out of m_nodes, whose RefPtr would form a
    // cycle with a root that holds this manager.
    if (node == m_root)
    {
        m_rootIndex = index;
        m_nodes.erase(index);
    }
    else
    {
        m_nodes[index] = node;
    }
    // Replacing an entry may release the old node, which m_runningTracks would still point to.
    if (m_running)
    {
        findRunningNodes();
    }
}

void SceneAnimationManager::findRunningNodes()
{
    const std::vector<SceneTrack>& tracks = m_running->tracks;
    m_runningTracks.resize(tracks.size());
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        m_runningTracks[t].node = trackNode(tracks[t].node);
    }
}

Node* SceneAnimationManager::trackNode(int index) const
{
    if (index == m_rootIndex)
    {
        return m_root;
    }
    const auto it = m_nodes.find(index);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

// The first match wins among equal names. The pointer is valid until setTimelines() replaces the
// vector.
const SceneTimeline* SceneAnimationManager::findTimeline(const std::string& name) const
{
    for (const SceneTimeline& timeline : m_timelines)
    {
        if (timeline.name == name)
        {
            return &timeline;
        }
    }
    return nullptr;
}

bool SceneAnimationManager::hasTimeline(const std::string& name) const
{
    return findTimeline(name) != nullptr;
}

std::vector<std::string> SceneAnimationManager::getTimelineNames() const
{
    std::vector<std::string> names;
    for (const SceneTimeline& timeline : m_timelines)
    {
        names.push_back(timeline.name);
    }
    return names;
}

float SceneAnimationManager::getTimelineLength(const std::string& name) const
{
    const SceneTimeline* timeline = findTimeline(name);
    return timeline ? timeline->length : 0.0f;
}

std::string SceneAnimationManager::getRunningTimelineName() const
{
    return m_running ? m_running->name : std::string();
}

void SceneAnimationManager::setCallback(const std::string& name, SceneCallback callback)
{
    if (callback)
    {
        m_callbacks[name] = std::move(callback);
    }
    else
    {
        m_callbacks.erase(name);
    }
}

bool SceneAnimationManager::hasCallback(const std::string& name) const
{
    return m_callbacks.count(name) != 0;
}

std::vector<std::string> SceneAnimationManager::getCallbackNames() const
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const SceneTimeline& timeline : m_timelines)
    {
        for (const SceneCallbackKey& key : timeline.callbacks)
        {
            // insert() reports whether the name is new, so names come out once each, in order of
            // first use.
            if (seen.insert(key.name).second)
            {
                names.push_back(key.name);
            }
        }
    }
    return names;
}

bool SceneAnimationManager::runTimeline(const std::string& name)
{
    const SceneTimeline* timeline = findTimeline(name);
    if (!timeline)
    {
        log("SceneAnimationManager: no timeline named \"%s\"", name.c_str());
        return false;
    }
    start(timeline, true);
    return true;
}

bool SceneAnimationManager::runAutoPlayTimeline()
{
    // The empty check keeps runTimeline() from logging a missing timeline when none is marked.
    return !m_autoPlay.empty() && runTimeline(m_autoPlay);
}

void SceneAnimationManager::recordStartValues()
{
    m_startRecorded = true;
    for (const SceneTimeline& timeline : m_timelines)
    {
        for (const SceneTrack& track : timeline.tracks)
        {
            Node* node = trackNode(track.node);
            if (!node)
                continue;
            // One picture track with a known node rules out replay for the whole file; the other
            // properties are still recorded.
            if (track.property == SceneTrackProperty::Picture)
            {
                m_startReplayable = false;
                continue;
            }
            // A property animated by several timelines is recorded once per track. The entries
            // hold the same value, as nothing has been stepped yet, so restoring it repeatedly
            // does no harm.
            StartValue value;
            value.node = node;
            value.property = track.property;
            value.vec = track.property == SceneTrackProperty::Scale ? Vec2(node->getScaleX(), node->getScaleY())
                                                                    : node->getPosition();
            value.number = track.property == SceneTrackProperty::Rotation ? node->getRotation()
                                                                          : static_cast<float>(node->getOpacity());
            value.flag = node->isVisible();
            value.color = node->getColor();
            m_startValues.push_back(value);
        }
    }
}

bool SceneAnimationManager::replayFromStart()
{
    if (!canReplayFromStart())
        return false;
    stop();
    // Restoring is needed because applyTracks() leaves a property alone until its first keyframe,
    // so it would otherwise keep the value of the last run. m_startRecorded stays set, so later
    // starts do not overwrite these values.
    for (const StartValue& value : m_startValues)
    {
        Node* node = value.node;
        switch (value.property)
        {
        case SceneTrackProperty::Position:
            node->setPosition(value.vec);
            break;
        case SceneTrackProperty::Scale:
            node->setScaleX(value.vec.x);
            node->setScaleY(value.vec.y);
            break;
        case SceneTrackProperty::Rotation:
            node->setRotation(value.number);
            break;
        case SceneTrackProperty::Opacity:
            node->setOpacity(static_cast<uint8_t>(value.number));
            break;
        case SceneTrackProperty::Visible:
            node->setVisible(value.flag);
            break;
        case SceneTrackProperty::Color:
            node->setColor(value.color);
            break;
        case SceneTrackProperty::Picture:
            break;
        }
    }
    return runAutoPlayTimeline();
}

void SceneAnimationManager::start(const SceneTimeline* timeline, bool firstStepAtZero)
{
    if (!m_startRecorded)
        recordStartValues();
    m_running = timeline;
    ++m_generation;
    m_elapsed = 0.0f;
    m_firstStep = firstStepAtZero;
    // Fresh entries reset shownPicture to -1, so a restarted timeline sets its first picture
    // again.
    m_runningTracks.assign(timeline->tracks.size(), RunningTrack());
    findRunningNodes();
    // An action that is still attached is reused, so chained or replaced timelines are never
    // stepped twice per frame.
    if (!m_pAction && m_root)
    {
        TimelineAction* action = new TimelineAction(this);
        m_pAction = action;
        m_root->runAction(action);
        action->release();
    }
}

void SceneAnimationManager::stop()
{
    // Removing the action can drop the last reference to this manager, while members are still
    // used below.
    RefPtr<SceneAnimationManager> keep(this);
    m_running = nullptr;
    ++m_generation;
    if (TimelineAction* action = m_pAction)
    {
        // Cleared before stopAction(), so the action's report through onActionGone() finds no
        // match and does not end the timeline a second time.
        m_pAction = nullptr;
        if (m_root)
        {
            m_root->stopAction(action);
        }
    }
}

void SceneAnimationManager::onActionGone(TimelineAction* action)
{
    if (m_pAction == action)
    {
        // The root was cleaned up (or went away): the timeline ends with it.
        m_pAction = nullptr;
        m_running = nullptr;
        ++m_generation;
    }
}

void SceneAnimationManager::advance(float dt)
{
    if (!m_running)
    {
        return;
    }
    // A handler may release the manager or stop the action that holds it; this keeps the members
    // valid until the pass returns.
    RefPtr<SceneAnimationManager> keep(this);
    float from = m_elapsed;
    float to = m_elapsed + dt;
    bool includeFrom = false;
    // The first step ignores dt and covers just time 0, so a long frame before it skips nothing
    // and callbacks at 0 fire.
    if (m_firstStep)
    {
        m_firstStep = false;
        from = to = 0.0f;
        includeFrom = true;
    }
    for (int pass = 0; pass < kMaxPassesPerFrame && m_running; ++pass)
    {
        const uint64_t generation = m_generation;
        const SceneTimeline* timeline = m_running;
        // With length 1.0, elapsed 0.99 and dt 0.03, to is 1.02: the tracks are applied at 1.0 and
        // 0.02 is left for the chained timeline.
        const bool ends = to + kTimeEpsilon >= timeline->length;
        const float at = ends ? timeline->length : to;
        m_elapsed = at;
        applyTracks(at);
        // Runs after applyTracks(), so handlers see the nodes at their values for this time.
        if (!fireCallbacks(from, at, includeFrom, generation) || !ends)
        {
            return;
        }
        // Read before finishRunning(), whose handler may replace the timelines and leave this
        // pointer dangling.
        const float leftover = std::max(0.0f, to - timeline->length);
        if (!finishRunning())
        {
            return;
        }
        from = 0.0f;
        to = leftover;
        // A chained timeline starts without m_firstStep, so its callbacks at time 0 have to be let
        // in here.
        includeFrom = true;
    }
}

bool SceneAnimationManager::fireCallbacks(float from, float to, bool includeFrom, uint64_t generation)
{
    for (const SceneCallbackKey& key : m_running->callbacks)
    {
        // Both bounds shift by the same epsilon, so consecutive windows neither overlap nor leave
        // a gap: a key at 0.5 fires in the step ending at 0.5 and is left out of the one starting
        // there.
        const bool reached = includeFrom ? key.time >= from - kTimeEpsilon : key.time > from + kTimeEpsilon;
        if (!reached || key.time > to + kTimeEpsilon)
        {
            continue;
        }
        const auto it = m_callbacks.find(key.name);
        if (it != m_callbacks.end())
        {
            const SceneCallback callback = it->second; // the handler may replace itself
            callback(m_root);
            // After a change the loop must not go on, as m_running may be null or its callbacks
            // freed.
            if (generation != m_generation)
            {
                return false;
            }
        }
    }
    return true;
}

bool SceneAnimationManager::finishRunning()
{
    // Copied because the finished handler may replace the timelines that own the string.
    const std::string name = m_running->name;
    const SceneTimeline* next = m_running->next.empty() ? nullptr : findTimeline(m_running->next);
    m_running = nullptr;
    // Taken after the timeline is cleared, so only a start or stop made by the handler differs
    // from it. In that case the handler's choice stands and next, which may be dangling, is not
    // used.
    const uint64_t generation = ++m_generation;
    if (m_finished)
    {
        const FinishedCallback finished = m_finished;
        finished(name);
        if (generation != m_generation)
        {
            return false;
        }
    }
    if (!next)
    {
        return false;
    }
    start(next, false);
    return true;
}

void SceneAnimationManager::applyTracks(float time)
{
    const std::vector<SceneTrack>& tracks = m_running->tracks;
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        const SceneTrack& track = tracks[t];
        Node* node = m_runningTracks[t].node;
        const std::vector<SceneKeyframe>& keys = track.keyframes;
        if (!node || keys.empty() || time + kTimeEpsilon < keys.front().time)
        {
            continue;
        }
        size_t i = 0;
        // Finds the last keyframe already reached, which relies on keyframes sorted by time. Among
        // equal times the later one wins.
        while (i + 1 < keys.size() && keys[i + 1].time <= time + kTimeEpsilon)
        {
            ++i;
        }
        const SceneKeyframe& a = keys[i];
        const SceneKeyframe& b = i + 1 < keys.size() ? keys[i + 1] : a;
        const float span = b.time - a.time;
        // Past the last keyframe b is a, so span is 0 and u = 0 holds its value. Otherwise, keys
        // 10 at 0 s and 20 at 1 s give 12.5 at 0.25 s when linear, or 10.625 with QuadIn. The
        // clamp absorbs a time that lies just before a.time within the epsilon.
        const float u = span > 0.0f ? ease(a.easing, std::clamp((time - a.time) / span, 0.0f, 1.0f)) : 0.0f;
        switch (track.property)
        {
        case SceneTrackProperty::Position:
            node->setPosition(Vec2::lerp(a.vec, b.vec, u));
            break;
        case SceneTrackProperty::Scale:
            node->setScaleX(a.vec.x + (b.vec.x - a.vec.x) * u);
            node->setScaleY(a.vec.y + (b.vec.y - a.vec.y) * u);
            break;
        case SceneTrackProperty::Rotation:
            node->setRotation(a.number + (b.number - a.number) * u);
            break;
        case SceneTrackProperty::Opacity:
            node->setOpacity(lerpByte(a.number, b.number, u));
            break;
        case SceneTrackProperty::Visible:
            // A flag cannot be blended, so it switches when its keyframe is reached, whatever the
            // easing.
            node->setVisible(a.flag);
            break;
        case SceneTrackProperty::Color:
            node->setColor({lerpByte(a.color.r, b.color.r, u), lerpByte(a.color.g, b.color.g, u),
                            lerpByte(a.color.b, b.color.b, u)});
            break;
        case SceneTrackProperty::Picture:
            // Sets the texture only when the keyframe changes, not on every frame.
            if (m_runningTracks[t].shownPicture != static_cast<int>(i))
            {
                m_runningTracks[t].shownPicture = static_cast<int>(i);
                if (Sprite* sprite = dynamic_cast<Sprite*>(node))
                {
                    sprite->setTexture(a.text);
                }
            }
            break;
        }
    }
}

} // namespace eng
