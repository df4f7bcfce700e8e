/*
 * Draws a range of visible entries with one effect by attaching it to each object just for the
 * length of that object's draw call. The scene graph and the renderer are reached only through the
 * EffectServices hooks. The resource methods are empty, so an effect without renderer-side
 * resources need not override them.
 */
#include "graphics/Effect.h"

#include "graphics/EffectServices.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/VisibleObject.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Effect, "QOR.Effect", Object)
QOR_IMPLEMENT_FACTORY(Effect)
QOR_REGISTER_FACTORY(Effect)

Effect::~Effect() = default;

std::unique_ptr<StringTree> Effect::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

void Effect::Draw(Renderer* renderer, Spatial*, int first, int last, const VisibleObject* items,
                  int count) {
    // Both ends are inclusive: with count 5 the highest valid last is 4. A first greater than last
    // passes this test and draws nothing.
    if (!items || first < 0 || last >= count) return;
    const EffectServices& services = EffectServices::Get();
    for (int i = first; i <= last; ++i) {
        const VisibleObject& entry = items[i];
        if (!entry.Object || entry.GlobalEffect) continue;
        if (services.AttachEffect) services.AttachEffect(entry.Object, this);
        if (services.DrawGeometry) services.DrawGeometry(renderer, entry.Object, 0);
        // Detach before moving on, so that the effect does not stay in the object's list and take
        // part in its later draws.
        if (services.DetachEffect) services.DetachEffect(entry.Object, this);
    }
}

void Effect::LoadResources(Renderer*, Geometry*) {}

void Effect::ReleaseResources(Renderer*, Geometry*) {}

}  // namespace QOR
