// KFbxSceneTeardown: marks, for its life, a scene that is destroyed with everything it holds.
// The objects that go with it (the scene and the sources of its root, which it destroys one by
// one) let go of each other at the connection points alone: neither end is told, since neither
// outlives the teardown. A link with an object that stays, or with one whose class acts on
// being disconnected, is let go of with every event, in the order it always was.
#pragma once

namespace QOR::Fbx {

class KFbxConnectionPoint;
class KFbxObject;
class KFbxProperty;
class KFbxScene;

class KFbxSceneTeardown {
public:
    explicit KFbxSceneTeardown(KFbxScene& scene);
    ~KFbxSceneTeardown();
    KFbxSceneTeardown(const KFbxSceneTeardown&) = delete;
    KFbxSceneTeardown& operator=(const KFbxSceneTeardown&) = delete;

    // Whether the destroyed object may let go of links untold: a scene is torn down on this
    // thread and the object's class does not act on disconnections.
    static bool MayLetGoQuietly(const KFbxObject& destroyed);
    // Whether the other end of a link (a property and its point) goes untold with the scenes
    // torn down on this thread: its owner is one of them or a source of one of their roots,
    // and its class does not act on disconnections. Asked only while a teardown is on.
    static bool GoesQuietly(const KFbxProperty& other, const KFbxConnectionPoint* otherPoint);

private:
    const KFbxScene* mScene;
    const KFbxConnectionPoint* mRoot;
    KFbxSceneTeardown* mOuter;
};

}  // namespace QOR::Fbx
