// CurrentRenderer: a renderer made current for a scope (or until Restore), the context that
// was current before made current again afterwards. Nothing changes when the renderer is
// current already or null.
#pragma once

#include "renderer/Renderer.h"

namespace QOR {

class CurrentRenderer {
public:
    explicit CurrentRenderer(Renderer* renderer)
        : m_renderer(renderer), m_switched(renderer && !renderer->IsCurrent()) {
        if (m_switched) {
            m_renderer->SaveContext();
            m_renderer->MakeCurrent(true);
        }
    }
    CurrentRenderer(const CurrentRenderer&) = delete;
    CurrentRenderer& operator=(const CurrentRenderer&) = delete;
    ~CurrentRenderer() { Restore(); }

    void Restore() {
        if (m_switched) m_renderer->RestoreContext();
        m_switched = false;
    }

private:
    Renderer* m_renderer;
    bool m_switched;
};

}  // namespace QOR
