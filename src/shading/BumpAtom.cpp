#include "shading/BumpAtom.h"

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(BumpAtom, "QOR.BumpAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(BumpAtom)
QOR_REGISTER_FACTORY(BumpAtom)

namespace {

// The version that added the bump strength.
constexpr StreamVersion VERSION_STRENGTH(4, 17);

}  // namespace

BumpAtom::~BumpAtom() = default;

float BumpAtom::GetParallaxRatio() const {
    ImageCatalog* catalog = ImageCatalog::GetActive();
    const Image* image = catalog ? catalog->Find(ImageName, true) : nullptr;
    return image && Image::HasAlpha(image->GetFormat()) ? ParallaxRatio : 0.0f;
}

void BumpAtom::Load(Stream& stream, StreamLink* link) {
    TextureAtom::Load(stream, link);
    if (stream.HasFailed() || !stream.ReadInt(ParallaxRatio)) return;
    if (stream.GetVersion().IsAtLeast(VERSION_STRENGTH)) stream.ReadInt(BumpStrength);
}

void BumpAtom::Save(Stream& stream) const {
    TextureAtom::Save(stream);
    stream.WriteValue(ParallaxRatio);
    stream.WriteValue(BumpStrength);
}

uint64_t BumpAtom::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size = TextureAtom::GetDiskUsed(version) + Stream::SizeOf(ParallaxRatio);
    if (version.IsAtLeast(VERSION_STRENGTH)) size += Stream::SizeOf(BumpStrength);
    return size;
}

std::unique_ptr<StringTree> BumpAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(TextureAtom::SaveStrings(nullptr));
    tree->Append(StringTree::FormatFloat("parallaxRatio =", ParallaxRatio));
    tree->Append(StringTree::FormatFloat("bumpStrength =", BumpStrength));
    return tree;
}

void BumpAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<BumpAtom> copy = new BumpAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

void BumpAtom::CloneData(Object* clone, CloneMap* map) const {
    TextureAtom::CloneData(clone, map);
    auto* copy = DynamicCast<BumpAtom>(clone);
    if (!copy) return;
    copy->CoordUnit = CoordUnit;
    copy->ParallaxRatio = ParallaxRatio;
    copy->BumpStrength = BumpStrength;
}

}  // namespace QOR
