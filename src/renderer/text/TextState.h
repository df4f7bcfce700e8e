// TextState: what the 3D text classes (OutlineText, SolidText) keep beside their geometry: the
// text, the font description and scale, the renderer that gives them a vector font, and the
// font itself; and the rebuild of the geometry's buffers from the font's text geometry.
//
// Stream record part (after the base class's record): text (string), face (string), size
// (int32), bold, italic (1 byte each), scale (float). The renderer and the font are not
// streamed: a loaded text shows the geometry its base record carried until it is given a
// renderer and rebuilt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "renderer/text/Font.h"

namespace QOR {

class Attributes;
class Geometry;
class Stream;
class StringTree;
class VectorFont;

struct TextState {
    Renderer* renderer = nullptr;  // not counted: it must outlive a text that rebuilds
    FontPointer font;              // a VectorFont
    std::string text;              // UTF-8
    std::string face;
    int32_t size = 0;
    bool bold = false;
    bool italic = false;
    float scale = 1.0f;

    // A text of the renderer's vector font of the face and style (none without a renderer).
    void Describe(const std::string& newText, Renderer* newRenderer, const std::string& newFace,
                  int newSize, bool newBold, bool newItalic);
    // A text of a given font.
    void Describe(const std::string& newText, Renderer* newRenderer, Font* newFont);
    // Holds the font and copies its face, size and style.
    void SetFont(Font* newFont);
    // The description and the font of another text (the renderer too).
    void CopyFrom(const TextState& other);

    bool Load(Stream& stream);
    void Save(Stream& stream) const;
    uint64_t GetDiskUsed() const;
    // "text = ", "face = ", "size = ", "bold = ", "italic = ", then the scale under its label.
    void AppendStrings(StringTree& tree, const char* scaleLabel) const;

    // Rebuilds the target's buffers from the vector font's text geometry of the mode (0
    // outline, 1 polygon), positions (and texture coordinates of unit 0 when present) scaled
    // by scale / 1000. Refused, changing nothing, without a font that a renderer can give, or
    // when the font builds no geometry. Answers the index count taken over, or -1.
    int Rebuild(Geometry& target, const Attributes& layout, int mode, bool backFaces, float depth,
                float radius);
};

// While it lives, cloned geometry copies its vertex and index buffers (a text rebuilds its
// own buffers, so it must not share them with its clone).
class DeepBufferCopies {
public:
    DeepBufferCopies();
    ~DeepBufferCopies();
    DeepBufferCopies(const DeepBufferCopies&) = delete;
    DeepBufferCopies& operator=(const DeepBufferCopies&) = delete;

private:
    bool m_saved;
};

}  // namespace QOR
