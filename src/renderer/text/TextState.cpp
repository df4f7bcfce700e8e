/*
 * Keeps a text with its font description, streams both and turns them into geometry buffers. The
 * description is stored beside the font because a loaded text has no font; Rebuild can then create
 * one from it through the renderer. Rebuild has the font lay out the text as a temporary geometry,
 * gives that geometry's buffers to the target and scales them in place.
 */
#include "renderer/text/TextState.h"

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/TextConversion.h"
#include "renderer/Renderer.h"
#include "renderer/text/VectorFont.h"
#include "scene/Geometry.h"
#include "system/System.h"

namespace QOR {

void TextState::Describe(const std::string& newText, Renderer* newRenderer,
                         const std::string& newFace, int newSize, bool newBold, bool newItalic) {
    text = newText;
    face = newFace;
    size = newSize;
    bold = newBold;
    italic = newItalic;
    renderer = newRenderer;
    if (renderer) font = renderer->CreateVectorFont(face.c_str(), size, bold, italic);
}

void TextState::Describe(const std::string& newText, Renderer* newRenderer, Font* newFont) {
    text = newText;
    renderer = newRenderer;
    SetFont(newFont);
}

// The flag is shared by all geometry, so it affects every clone made during this object's
// lifetime.
DeepBufferCopies::DeepBufferCopies() : m_saved(Geometry::DeepCloneBuffers) {
    Geometry::DeepCloneBuffers = true;
}

// Restores the value found, not false, so an inner guard does not end the effect of an outer one.
DeepBufferCopies::~DeepBufferCopies() { Geometry::DeepCloneBuffers = m_saved; }

void TextState::SetFont(Font* newFont) {
    font = newFont;
    // Clearing the font keeps the description, from which Rebuild can create a font again.
    if (!newFont) return;
    face = newFont->GetFaceName();
    size = newFont->GetSize();
    bold = newFont->GetBold();
    italic = newFont->GetItalic();
}

void TextState::CopyFrom(const TextState& other) {
    SetFont(other.font.Get());
    renderer = other.renderer;
    text = other.text;
    // Copied even after SetFont, which leaves these fields alone when the other text holds no
    // font.
    face = other.face;
    size = other.size;
    bold = other.bold;
    italic = other.italic;
    scale = other.scale;
}

bool TextState::Load(Stream& stream) {
    return stream.ReadString(text) && stream.ReadString(face) && stream.ReadInt(size) &&
           stream.ReadBool(bold) && stream.ReadBool(italic) && stream.ReadInt(scale);
}

void TextState::Save(Stream& stream) const {
    stream.WriteString(text);
    stream.WriteString(face);
    stream.WriteValue(size);
    stream.WriteBool(bold);
    stream.WriteBool(italic);
    stream.WriteValue(scale);
}

uint64_t TextState::GetDiskUsed() const {
    return Stream::SizeOf(text, face, size, bold, italic, scale);
}

void TextState::AppendStrings(StringTree& tree, const char* scaleLabel) const {
    tree.Append(StringTree::FormatString("text = ", text.c_str()));
    tree.Append(StringTree::FormatString("face = ", face.c_str()));
    tree.Append(StringTree::FormatInt("size = ", size));
    tree.Append(StringTree::FormatBool("bold = ", bold));
    tree.Append(StringTree::FormatBool("italic = ", italic));
    tree.Append(StringTree::FormatFloat(scaleLabel, scale));
}

int TextState::Rebuild(Geometry& target, const Attributes& layout, int mode, bool backFaces,
                       float depth, float radius) {
    // A font already held is used as it is, even if the description fields have changed since.
    if (!font && renderer) font = renderer->CreateVectorFont(face.c_str(), size, bold, italic);
    // The type check must precede the static_cast to VectorFont below.
    if (!font || font->GetFontType() != Font::FT_VECTOR) {
        System::LogFunction("%s: no vector font for \"%s\"; the text is not rebuilt\n",
                            target.GetType()->GetName(), face.c_str());
        return -1;
    }
    const std::u16string wide = Platform::Utf8ToUtf16(text);
    ObjectPointer<Geometry> built =
        static_cast<VectorFont*>(font.Get())
            ->CreateTextGeometry(wide.c_str(), layout, mode, backFaces, depth, radius);
    if (!built) return -1;
    // Must run before the buffers are replaced, while the target still has those its renderer
    // resources were made for.
    if (renderer && target.GetVertices() && target.GetIndices())
        renderer->ReleaseGeometryResources(&target);
    VertexBuffer* vertices = built->GetVertices();
    target.SetVertices(vertices);
    target.SetIndices(built->GetIndices());
    // At scale 2 the factor is 0.002, so a coordinate of 1500 becomes 3. Since z is scaled too,
    // extrusion and bevel shrink with the glyphs.
    const float factor = scale / 1000.0f;
    const bool tcoords = vertices->GetAttributes().HasTCoord(0);
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        float* position = vertices->Position3(i);
        for (int k = 0; k < 3; ++k) position[k] *= factor;
        if (tcoords) {
            float* uv = vertices->TCoord(0, i);
            uv[0] *= factor;
            uv[1] *= factor;
        }
    }
    // An empty text succeeds with 0, so callers must test for -1 to detect a refusal.
    return built->GetIndices()->GetIndexQuantity();
}

}  // namespace QOR
