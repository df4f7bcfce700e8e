// OutlineText: a text in a vector font shown as the lines of its glyph outlines. It keeps its
// text, font description and scale, gets its vector font from a renderer, and rebuilds its
// buffers (Update) whenever the text or the scale changes; between rebuilds it is ordinary
// line geometry, drawn, culled, picked, cloned and streamed as such. With scale 1 a glyph unit
// of 26.6 becomes 1/1000 world unit, so a 12-point text is about 0.77 units high.
//
// Record: the line record, then the text part of TextState. Script class QOR.OutlineText:
// TextScript.cpp.
#pragma once

#include "renderer/text/TextState.h"
#include "scene/Polyline.h"

namespace QOR {

class OutlineText : public Polyline {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(OutlineText)

public:
    // The factory's and the clone's text: empty, no renderer, no font.
    OutlineText();
    // The renderer's vector font of the face and style; then Update.
    OutlineText(const std::string& text, Renderer* renderer, const std::string& face, int size,
                bool bold, bool italic);
    // The given font (its face, size and style copied); then Update.
    OutlineText(const std::string& text, Renderer* renderer, Font* font);
    ~OutlineText() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // Stores the renderer only.
    void SetRenderer(Renderer* renderer) { m_state.renderer = renderer; }
    Renderer* GetRenderer() const { return m_state.renderer; }
    // Holds the font and copies its description; no rebuild.
    void SetFont(Font* font) { m_state.SetFont(font); }
    Font* GetFont() const { return m_state.font.Get(); }
    // Rebuilds the outline geometry; false (nothing changed) without a font or geometry.
    bool Update();

    void SetText(const std::string& text) { m_state.text = text; }
    const std::string& GetText() const { return m_state.text; }
    void SetScale(float scale) { m_state.scale = scale; }
    float GetScale() const { return m_state.scale; }
    const TextState& GetState() const { return m_state; }

private:
    TextState m_state;
};

}  // namespace QOR
