// The setting of the view tests: a render window of 200 x 100 over a window system in memory,
// drawn by a renderer that keeps every rectangle it fills, and panels made of simple views
// whose fill colours tell them apart. Frame() plays the window's paint.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/Main.h"
#include "object/ObjectPointer.h"
#include "platform/MessageQueue.h"
#include "support/RecordingWindowSystem.h"
#include "support/StyleTestSupport.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleView.h"

namespace QOR::Test {

class ViewWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!Object::FindFactory("ViewContainer")) Main::Initialize();
        window = new RenderWindow("views", Rectangle(0, 0, 200, 100), ColorRGBA(0, 0, 0, 1),
                                  Window::TYPE_DOCUMENT, 0);
        renderer = new StyleRenderer;
        window->SetRenderer(renderer);
        ASSERT_TRUE(window->OnInitialize());
    }
    void TearDown() override {
        if (window) window->OnTerminate();
        window = nullptr;
        Platform::Message message;
        while (Platform::MessageQueue::Main().Pop(message)) {}
    }

    // A panel whose fill colour's red channel is its number / 100 (alpha as given).
    SimpleView* Panel(int number, const Rectangle& rect, float alpha = 1.0f) {
        return new SimpleView(window.Get(), "p" + std::to_string(number), rect,
                              ColorRGBA(number / 100.0f, 0, 0, alpha), true);
    }
    static int NumberOf(const StyleRenderer::Drawn& drawn) {
        return int(drawn.color.r * 100.0f + 0.5f);
    }
    // Paints a frame and answers the fills it made as (panel number, rectangle).
    std::vector<std::pair<int, Rectangle>> Frame() {
        renderer->Reset();
        window->OnDisplay();
        std::vector<std::pair<int, Rectangle>> fills;
        for (const StyleRenderer::Drawn& drawn : renderer->Draws) {
            fills.emplace_back(NumberOf(drawn), drawn.rect);
        }
        return fills;
    }

    RecordingWindowSystem windowSystem;
    ObjectPointer<RenderWindow> window;
    StyleRenderer* renderer = nullptr;  // owned by the window
};

}  // namespace QOR::Test
