// ItemCore: what tree items and list items share: the label text, a free number and integer,
// the selected flag the views draw, an optional icon (one counted reference), the state of the
// item's script box, and the reference count. The item classes add their owner and, for tree
// items, the child and attribute lists; each is bound to scripts by its own class.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ItemBoxState.h"

namespace QOR {

class Icon;

class ItemCore {
public:
    ItemCore() = default;
    ItemCore(const std::string& text, float number, int32_t integer)
        : m_text(text), m_number(number), m_integer(integer) {}
    ItemCore(const ItemCore&) = delete;
    ItemCore& operator=(const ItemCore&) = delete;
    // Releases the icon.
    virtual ~ItemCore();

    void Retain() { ++m_references; }
    // Deletes the item when the last reference goes.
    void Release();
    int32_t GetReferenceCount() const { return m_references; }

    // The flag argument changes nothing.
    virtual void Select(bool flag = true);
    virtual void Deselect() { m_selected = false; }
    bool IsSelected() const { return m_selected; }
    virtual void SetInteger(int32_t value) { m_integer = value; }
    virtual void SetNumber(float value) { m_number = value; }
    // A new text forgets the measured width.
    virtual void SetText(const std::string& text) {
        m_text = text;
        m_measuredFont = nullptr;
    }
    virtual void GetInteger(int32_t& value) const { value = m_integer; }
    virtual void GetNumber(float& value) const { value = m_number; }
    virtual void GetText(std::string& text) const { text = m_text; }
    const std::string& GetText() const { return m_text; }
    virtual void OnDoubleClick() {}
    // Whether the view must redraw the item.
    virtual bool Update() { return false; }
    // Whether the item matches a search key of the item model's find operations.
    virtual bool Matches(const void* key) const;

    // The icon gains one reference, the previous one loses one.
    void SetIcon(Icon* icon);
    Icon* GetIcon() const { return m_icon; }

    ItemBoxState& ScriptState() { return m_script; }

    // The width of the text measured last in the given font (views measure each text once,
    // not on every rebuild of their rows); false when it was not measured in that font.
    bool GetMeasuredWidth(const void* font, int32_t& width) const {
        if (!font || font != m_measuredFont) return false;
        width = m_measuredWidth;
        return true;
    }
    void SetMeasuredWidth(const void* font, int32_t width) {
        m_measuredFont = font;
        m_measuredWidth = width;
    }

private:
    std::string m_text;
    float m_number = 0.0f;
    int32_t m_integer = 0;
    bool m_selected = false;
    Icon* m_icon = nullptr;
    ItemBoxState m_script;
    int32_t m_references = 0;
    const void* m_measuredFont = nullptr;
    int32_t m_measuredWidth = 0;
};

}  // namespace QOR
