// SolidText: a text in a vector font shown as the triangles of its filled glyphs, optionally
// extruded to a depth, bevelled by a radius and closed at the back. Like OutlineText it keeps
// its text, font description and scale, and rebuilds its buffers (Update) whenever the text
// or an option changes; between rebuilds it is an ordinary triangle mesh.
//
// Record: the triangle-mesh record, the text part of TextState, then back faces (1 byte),
// extrude depth and bevel radius (floats). Script class QOR.SolidText: TextScript.cpp.
#pragma once

#include "renderer/text/TextState.h"
#include "scene/TriMesh.h"

namespace QOR {

class SolidText : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SolidText)

public:
    SolidText();
    SolidText(const std::string& text, Renderer* renderer, const std::string& face, int size,
              bool bold, bool italic);
    SolidText(const std::string& text, Renderer* renderer, Font* font);
    ~SolidText() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    void SetRenderer(Renderer* renderer) { m_state.renderer = renderer; }
    Renderer* GetRenderer() const { return m_state.renderer; }
    void SetFont(Font* font) { m_state.SetFont(font); }
    Font* GetFont() const { return m_state.font.Get(); }
    // Rebuilds the mesh; false (nothing changed) without a font or geometry.
    bool Update();

    void SetText(const std::string& text) { m_state.text = text; }
    const std::string& GetText() const { return m_state.text; }
    void SetScale(float scale) { m_state.scale = scale; }
    float GetScale() const { return m_state.scale; }
    void SetBackFaces(bool backFaces) { m_backFaces = backFaces; }
    bool GetBackFaces() const { return m_backFaces; }
    void SetExtrudeDepth(float depth) { m_extrudeDepth = depth; }
    float GetExtrudeDepth() const { return m_extrudeDepth; }
    void SetBevelRadius(float radius) { m_bevelRadius = radius; }
    float GetBevelRadius() const { return m_bevelRadius; }
    const TextState& GetState() const { return m_state; }

private:
    TextState m_state;
    bool m_backFaces = false;
    float m_extrudeDepth = 0.0f;
    float m_bevelRadius = 0.0f;
};

}  // namespace QOR
