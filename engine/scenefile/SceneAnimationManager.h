#pragma once

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Ref.h"
#include "base/RefPtr.h"
#include "scenefile/SceneDocument.h"
#include "scenefile/SceneHooks.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng
{

class Node;
class TimelineAction;

/// Plays the timelines of one scene file on the nodes the file made. One manager per file
/// read (a nested file has its own); the reader builds it and hands it out.
///
/// A running timeline is stepped by an action on the file's root, so it moves only while
/// the root is in a running scene, pauses with it, and stops when the root is cleaned up.
/// Its first frame sets time 0; every later frame adds its dt. Tracks between two keyframes
/// interpolate (by the earlier keyframe's easing); before a track's first keyframe the
/// property keeps its value, after its last it holds the last value. A callback keyframe
/// fires once, on the frame its time is reached. At the end the last values are applied,
/// the remaining callbacks fire, the finished callback is told, and a chained next timeline
/// starts with the time left over from that frame.
///
/// Lifetime: the manager keeps the animated nodes below the root alive, never the root;
/// it is meant to live no longer than its root (a RefPtr member of the root is the usual
/// holder, see AnimationManagerHolder). A running timeline keeps its manager alive.
class SceneAnimationManager : public Ref
{
public:
    using FinishedCallback = std::function<void(const std::string& timelineName)>;

    ~SceneAnimationManager() override;

    /// Runs the timeline `name` from its start, replacing the one running. False (logged)
    /// when the file has no timeline of that name.
    bool runTimeline(const std::string& name);
    /// Runs the auto-play timeline; false when the file marks none.
    bool runAutoPlayTimeline();
    /// Stops the running timeline where it is (no callbacks, no chaining).
    void stop();
    /// Stops what runs, puts every property the timelines animate back to its value when the
    /// first timeline started (the nodes as the file made them) and runs the auto-play
    /// timeline from its start, as on a fresh read. False (nothing done) when no timeline
    /// has started yet, the file marks no auto-play timeline, or a timeline swaps pictures
    /// (their start is not kept).
    bool replayFromStart();
    bool canReplayFromStart() const { return m_startRecorded && m_startReplayable && findTimeline(m_autoPlay); }

    bool isRunning() const { return m_running != nullptr; }
    /// The running timeline's name, or "".
    std::string getRunningTimelineName() const;
    /// Seconds into the running timeline.
    float getElapsed() const { return m_elapsed; }
    bool hasTimeline(const std::string& name) const;
    std::vector<std::string> getTimelineNames() const;
    /// Length in seconds of a timeline (0 when unknown).
    float getTimelineLength(const std::string& name) const;
    /// The auto-play timeline's name, or "".
    const std::string& getAutoPlayTimelineName() const { return m_autoPlay; }

    /// Called each time a timeline reaches its end (before a chained one starts).
    void setFinishedCallback(FinishedCallback callback) { m_finished = std::move(callback); }
    /// Sets the handler of the callback keyframes named `name` (overriding what the file's
    /// target resolved). Unresolved names do nothing when reached.
    void setCallback(const std::string& name, SceneCallback callback);
    /// Every callback name used by the file's timelines.
    std::vector<std::string> getCallbackNames() const;
    /// Whether a handler is set for a callback name.
    bool hasCallback(const std::string& name) const;

    Node* getRootNode() const { return m_root; }

    /// Advances the running timeline by `dt` seconds (the timeline action calls it; tools
    /// and tests may too).
    void advance(float dt);

    // ---- built by the reader ----
    static SceneAnimationManager* create(Node* root);
    bool init(Node* root);
    /// Takes the file's timelines (position keyframes already in points).
    void setTimelines(std::vector<SceneTimeline> timelines, const std::string& autoPlay);
    /// The node that track index `index` animates.
    void setNode(int index, Node* node);

private:
    friend class TimelineAction;

    const SceneTimeline* findTimeline(const std::string& name) const;
    void start(const SceneTimeline* timeline, bool firstStepAtZero);
    Node* trackNode(int index) const;
    void applyTracks(float time);
    /// Fires the callbacks of the running timeline in (from, to] ([from, to] with
    /// `includeFrom`); false when one of them started or stopped a timeline.
    bool fireCallbacks(float from, float to, bool includeFrom, uint64_t generation);
    /// Ends the running timeline; true when a chained one took its place.
    bool finishRunning();
    void onActionGone(TimelineAction* action);
    /// Keeps the value of every animated property, before the first timeline moves any.
    void recordStartValues();

    /// An animated property's value before any timeline ran.
    struct StartValue
    {
        Node* node = nullptr; // kept alive by m_nodes
        SceneTrackProperty property = SceneTrackProperty::Position;
        Vec2 vec;
        float number = 0.0f;
        bool flag = true;
        Color3B color;
    };

    Node* m_root = nullptr;
    std::vector<SceneTimeline> m_timelines;
    std::map<int, RefPtr<Node>> m_nodes;
    int m_rootIndex = -1;
    std::map<std::string, SceneCallback> m_callbacks;
    std::string m_autoPlay;
    FinishedCallback m_finished;

    const SceneTimeline* m_running = nullptr;
    TimelineAction* m_pAction = nullptr; // owned by the action manager; it tells us when it goes
    float m_elapsed = 0.0f;
    bool m_firstStep = true;
    std::vector<StartValue> m_startValues;
    bool m_startRecorded = false;
    bool m_startReplayable = true;
    /// Per track of the running timeline: its node (kept alive by m_nodes or the root), found
    /// once when the timeline starts, and the picture keyframe shown last (-1 none).
    struct RunningTrack
    {
        Node* node = nullptr;
        int shownPicture = -1;
    };
    std::vector<RunningTrack> m_runningTracks;
    void findRunningNodes();
    /// Bumped on every start and stop, so a callback that starts or stops a timeline ends
    /// the pass that called it.
    uint64_t m_generation = 0;
};

} // namespace eng
