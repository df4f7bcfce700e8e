/*
 * Clones normal-map texture atoms and works out their effective parallax ratio. CloneData copies
 * the stored ratio, not the effective one, so a copy made while the image has no alpha still keeps
 * the setting.
 */
#include "shading/BumpAtom.h"

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(BumpAtom, "QOR.BumpAtom", TextureAtom)

BumpAtom::~BumpAtom() = default;

void BumpAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // Building a plain BumpAtom here would cut a subclass object down to this type.
    if (!IsExactly(TYPE)) {
        TextureAtom::CreateClone(clone, map);
        return;
    }
    ObjectPointer<BumpAtom> copy = new BumpAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

void BumpAtom::CloneData(Object* clone, CloneMap* map) const {
    TextureAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<BumpAtom>(clone)) {
        copy->CoordUnit = CoordUnit;
        copy->m_parallaxRatio = m_parallaxRatio;
        copy->m_bumpStrength = m_bumpStrength;
    }
}

float BumpAtom::GetParallaxRatio() const {
    ImageCatalog* catalog = ImageCatalog::GetActive();
    const Image* image = catalog ? catalog->Find(ImageName, true) : nullptr;
    return Image::HasAlpha(image) ? m_parallaxRatio : 0.0f;
}

}  // namespace QOR
