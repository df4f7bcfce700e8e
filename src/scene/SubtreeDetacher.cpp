/*
 * Cuts a subtree's ties to the scene around it in two phases, all run from the constructor. The
 * walk over the spatials and their shading atoms redirects outside references and only queues the
 * old objects in m_pending; DropPending then deletes those whose reference count is zero. Both
 * phases depend on m_root, which decides what counts as outside and is null when the root is an
 * atom.
 */
#include "scene/SubtreeDetacher.h"

#include <vector>

#include "scene/Geometry.h"
#include "scene/SceneTraversal.h"
#include "scene/Spatial.h"
#include "scene/Triangles.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

SubtreeDetacher::SubtreeDetacher(Object* root) : m_root(root) {
    if (!root) return;
    if (auto* atom = DynamicCast<ShadingAtom>(root)) {
        // Must come before DetachAtom: with no root, IsOutside answers true for everything.
        m_root = nullptr;
        DetachAtom(atom, nullptr, nullptr);
        DropPending();
        return;
    }
    auto* spatial = DynamicCast<Spatial>(root);
    if (!spatial) return;
    if (spatial->World.IsRSMatrix() || spatial->World.IsIdentity()) {
        spatial->Local.SetRotate(spatial->World.GetRotate());
    } else {
        // A general world matrix is no rotation: the root keeps the whole world map.
        spatial->Local.SetMatrix(spatial->World.GetMatrix());
    }
    const SceneTraversal traversal(spatial, SceneTraversal::TO_SPATIALS);
    for (Spatial* s : traversal.GetSpatials()) DetachSpatial(s, spatial);
    DropPending();
}

void SubtreeDetacher::Replace(SpatialLink& link, Spatial* replacement) {
    Spatial* old = link.Get();
    if (!IsOutside(old)) return;
    m_pending.emplace_back(old);
    link = replacement;
}

void SubtreeDetacher::DropPending() {
    // If three spatials shared one outside target, three links wait here: the first deletes it,
    // the other two then read null and are skipped.
    for (SpatialLink& pending : m_pending) DropIfOrphan(pending.Get());
    m_pending.clear();
    // A freed address can be reused, so the set must not outlive the run.
    m_dropped.clear();
}

bool SubtreeDetacher::IsOutside(const Object* x) const {
    if (!m_root) return true;
    // A null reference under a real root is not outside, so unset links stay unset.
    return x && !m_root->GetObjectByID(x->GetID());
}

void SubtreeDetacher::DropIfOrphan(Object* x) {
    if (!x || m_dropped.count(x) || x->GetReferences() != 0) return;
    m_dropped.insert(x);
    delete x;
}

void SubtreeDetacher::DetachSpatial(Spatial* s, Spatial* root) {
    if (!s) return;
    // The root gets null here, as it would otherwise become its own target or occlusion scene.
    Spatial* replacement = s == root ? nullptr : root;
    if (Spatial* target = s->GetTarget(); IsOutside(target)) {
        m_pending.emplace_back(target);
        s->SetTarget(replacement);
    }
    if (auto* geometry = DynamicCast<Geometry>(s)) {
        if (Spatial* scene = geometry->GetAOScene(); IsOutside(scene)) {
            m_pending.emplace_back(scene);
            geometry->SetAOParameter(Geometry::AO_SCENE, &replacement);
        }
    }
    for (int i = 0; i < s->GetShadingAtomQuantity(false); ++i) {
        DetachAtom(s->GetShadingAtom(i, false), s, root);
    }
}

void SubtreeDetacher::DetachAtom(ShadingAtom* a, Spatial* owner, Spatial* root) {
    if (!a) return;
    auto detachPlanar = [&](PlanarTargets& planar) {
        if (Spatial* plane = planar.Plane.Get(); IsOutside(plane)) {
            m_pending.emplace_back(plane);
            // The owner serves as the plane only if it is a Triangles that SetPlane accepts;
            // otherwise the plane is cleared.
            if (!planar.SetPlane(DynamicCast<Triangles>(owner))) planar.SetPlane(nullptr);
        }
        Replace(planar.Scene, root);
    };
    auto detachCubic = [&](CubicTargets& cubic) {
        // Targets that are not dynamic keep their origin and scene, even outside ones.
        if (!cubic.IsDynamic()) return;
        Replace(cubic.Origin, owner);
        Replace(cubic.Scene, root);
    };
    if (auto* planar = DynamicCast<PlanarReflectionAtom>(a)) {
        detachPlanar(*planar);
    } else if (auto* cubic = DynamicCast<CubicReflectionAtom>(a)) {
        detachCubic(*cubic);
    } else if (auto* planarRefraction = DynamicCast<PlanarRefractionAtom>(a)) {
        detachPlanar(*planarRefraction);
    } else if (auto* cubicRefraction = DynamicCast<CubicRefractionAtom>(a)) {
        detachCubic(*cubicRefraction);
    } else if (auto* shadow = DynamicCast<ShadowLightingAtom>(a)) {
        if (Spatial* scene = shadow->GetScene(); IsOutside(scene)) {
            m_pending.emplace_back(scene);
            shadow->SetScene(root);
        }
    }
}

}  // namespace QOR
