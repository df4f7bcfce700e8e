// Inverse kinematics: a chain of scene objects (joints) moved so that chosen points of the
// chain (effectors) come as close as they can to chosen points elsewhere (targets).
//   IKGoal: one (target, effector, weight).
//   IKJoint: the scene object it moves (a plain pointer), which local translation components
//     and Euler angles may change, their limits, and the goals it works towards.
//   IKController: the joints from the root of the chain to its end and every goal. Each
//     update runs Iterations passes; in a pass every joint in turn takes, axis by axis, one
//     constrained step of translation and then of rotation, kept only when it strictly
//     lowers the sum of squared goal distances. The joints below a joint that moved get
//     their world placements again. All solver arithmetic is single precision.
// A joint without its object and a goal without target or effector take no part.
//
// Records (after Object's, or Controller's for the controller):
//   IKGoal: Weight (float), the target and effector links.
//   IKJoint: AllowTranslation (3 bytes), MinTranslation, MaxTranslation (3 floats each),
//     AllowRotation, MinRotation, MaxRotation, the goal count, the joint object link, the
//     goal links.
//   IKController: JointQuantity, GoalQuantity, Iterations (int32), OrderEndToRoot (1 byte),
//     the joint links, the goal links.
// Script class QOR.IKController: IKControllerScript.cpp (goals and joints have none).
#pragma once

#include <vector>

#include "animation/Controller.h"
#include "math/Math.h"
#include "math/Vector3.h"

namespace QOR {

class Spatial;

class IKGoal : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    IKGoal();
    IKGoal(Spatial* target, Spatial* effector, float weight);
    ~IKGoal() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES

    Spatial* GetTarget() const;
    Spatial* GetEffector() const;
    // The world translations of the target and the effector.
    Vector3f GetTargetPosition() const;
    Vector3f GetEffectorPosition() const;
    bool IsComplete() const { return m_target && m_effector; }

    float Weight = 1.0f;

private:
    ObjectPointer<Object> m_target;
    ObjectPointer<Object> m_effector;
};

class IKJoint : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    IKJoint();
    IKJoint(Spatial* object, const std::vector<IKGoal*>& goals);
    ~IKJoint() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES

    Spatial* GetJointObject() const { return m_object; }
    int GetGoalQuantity() const { return int(m_goals.size()); }
    IKGoal* GetGoal(int i) const;

    // World = parent's World * Local (or Local without a parent).
    void UpdateWorldSRT();
    // World's rotation and translation from the parent and Local; World's scale stays.
    void UpdateWorldRT();
    // Column i of the parent's World rotation, or the unit axis i without a parent.
    Vector3f GetAxis(int i) const;
    // One constrained step along / about axis i; true when Local changed.
    bool UpdateLocalT(int i);
    bool UpdateLocalR(int i);

    bool AllowTranslation[3] = {false, false, false};
    float MinTranslation[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    float MaxTranslation[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    bool AllowRotation[3] = {false, false, false};
    float MinRotation[3] = {-Math<float>::PI, -Math<float>::PI, -Math<float>::PI};
    float MaxRotation[3] = {Math<float>::PI, Math<float>::PI, Math<float>::PI};

private:
    Spatial* m_object = nullptr;
    std::vector<ObjectPointer<IKGoal>> m_goals;
};

class IKController : public Controller {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(IKController)

public:
    IKController();
    // The chain and its goals (references taken); 128 iterations, end to root.
    IKController(const std::vector<IKJoint*>& joints, const std::vector<IKGoal*>& goals);
    ~IKController() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;
    bool Update(double applicationTime) override;

    int GetJointQuantity() const { return int(m_joints.size()); }
    int GetGoalQuantity() const { return int(m_goals.size()); }
    IKJoint* GetJoint(int i) const;
    IKGoal* GetGoal(int i) const;

    int32_t Iterations = 0;
    bool OrderEndToRoot = false;

private:
    // World placements again for joints r to the end of the chain.
    void UpdateWorldFrom(int r);

    std::vector<ObjectPointer<IKJoint>> m_joints;
    std::vector<ObjectPointer<IKGoal>> m_goals;
};

}  // namespace QOR
