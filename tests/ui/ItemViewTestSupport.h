// What the tree and list view tests share: a renderer whose characters are 10 pixels wide and
// whose lines are 14 high with a descender of -2, keeping every text it draws.
#pragma once

#include <string>
#include <vector>

#include "support/RecordingRenderer.h"
#include "support/StyleTestSupport.h"

namespace QOR::Test {

class ItemRenderer : public StyleRenderer {
public:
    Font* GetFont(int) override { return &m_font; }
    Vector3f GetFontHeight(Font*) override { return Vector3f(14.0f, -2.0f, 12.0f); }
    Vector3f GetTextExtentW(Font*, const char16_t* text, std::vector<float>*) override {
        return Vector3f(10.0f * float(std::u16string(text).size()), 14.0f, 0.0f);
    }
    void DrawTextW(int x, int y, const ColorRGBA&, const char16_t* text, Font*, bool) override {
        texts.push_back({x, y, text});
    }
    struct Text {
        int x, y;
        std::u16string text;
    };
    std::vector<Text> texts;

private:
    RecordingTextureFont m_font{this, "unused", 12, false, false};
};

}  // namespace QOR::Test
