#include "scene/SubtreeDetacher.h"

#include <vector>

#include "scene/Geometry.h"
#include "scene/Spatial.h"
#include "scene/Triangles.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// Rewrites the link when it points outside; the old object goes when nothing holds it.
void Replace(SubtreeDetacher& detacher, SpatialLink& link, Spatial* replacement, bool outside) {
    if (!outside) return;
    Spatial* old = link.Get();
    link = replacement;
    detacher.DropIfOrphan(old);
}

void DetachCubic(SubtreeDetacher& detacher, CubicTargets& cubic, Spatial* owner, Spatial* root,
                 bool originOutside, bool sceneOutside) {
    if (!cubic.IsDynamic()) return;
    Replace(detacher, cubic.Origin, owner, originOutside);
    Replace(detacher, cubic.Scene, root, sceneOutside);
}

}  // namespace

SubtreeDetacher::SubtreeDetacher(Object* root) : m_root(root) {
    if (!root) return;
    if (auto* atom = DynamicCast<ShadingAtom>(root)) {
        m_root = nullptr;
        DetachAtom(atom, nullptr, nullptr);
        m_dropped.clear();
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
    std::vector<Spatial*> spatials;
    spatial->VisitSubtree(
        [&spatials](const Spatial& s) { spatials.push_back(const_cast<Spatial*>(&s)); });
    for (Spatial* s : spatials) DetachSpatial(s, spatial);
    m_dropped.clear();
}

bool SubtreeDetacher::IsOutside(const Object* x) const {
    if (!m_root) return true;
    return x && !m_root->GetObjectByID(x->GetID());
}

void SubtreeDetacher::DropIfOrphan(Object* x) {
    if (!x || m_dropped.count(x) || x->GetReferences() != 0) return;
    m_dropped.insert(x);
    delete x;
}

void SubtreeDetacher::DetachSpatial(Spatial* s, Spatial* root) {
    if (!s) return;
    Spatial* replacement = s == root ? nullptr : root;
    if (Spatial* target = s->GetTarget(); IsOutside(target)) {
        s->SetTarget(replacement);
        DropIfOrphan(target);
    }
    if (auto* geometry = DynamicCast<Geometry>(s)) {
        if (Spatial* scene = geometry->GetAOScene(); IsOutside(scene)) {
            geometry->SetAOParameter(Geometry::AO_SCENE, &replacement);
            DropIfOrphan(scene);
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
            if (!planar.SetPlane(DynamicCast<Triangles>(owner))) planar.SetPlane(nullptr);
            DropIfOrphan(plane);
        }
        Replace(*this, planar.Scene, root, IsOutside(planar.Scene.Get()));
    };
    auto detachCubic = [&](CubicTargets& cubic) {
        DetachCubic(*this, cubic, owner, root, IsOutside(cubic.Origin.Get()),
                    IsOutside(cubic.Scene.Get()));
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
            shadow->SetScene(root);
            DropIfOrphan(scene);
        }
    }
}

}  // namespace QOR
