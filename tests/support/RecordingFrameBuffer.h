// RecordingFrameBuffer: a render target double for the back ends that have none in the test
// build. Its enables and disables go into the recording renderer's log ("FrameBuffer Enable
// <texture name>", "FrameBuffer Disable"), so that the order of target binds, clears and draws
// of a pass can be read from one log. RecordingFrameBuffers installs it for one renderer type
// for the lifetime of a fixture (and counts what it created and destroyed).
#pragma once

#include <string>

#include "graphics/FrameBuffer.h"
#include "graphics/Texture.h"
#include "support/RecordingRenderer.h"

namespace QOR {
namespace Test {

class RecordingFrameBuffer : public FrameBuffer {
public:
    RecordingFrameBuffer(int format, int depth, int stencil, Renderer* renderer, Texture* texture)
        : FrameBuffer(format, depth, stencil, 0, 0, renderer, texture) {}
    void Enable(bool resume) override {
        FrameBuffer::Enable(resume);
        Note(std::string("FrameBuffer Enable ") + (m_texture ? m_texture->GetName() : ""));
    }
    void Disable(bool suspend) override {
        FrameBuffer::Disable(suspend);
        Note("FrameBuffer Disable");
    }
    bool HasOuterTarget() const override { return false; }
    void SetCubeFace(int face) override { Note("FrameBuffer SetCubeFace " + std::to_string(face)); }
    void ReadBack(bool) override {}
    void OnTextureChanged(Texture*) override {}

private:
    void Note(const std::string& line) const {
        if (auto* device = dynamic_cast<RecordingDevice*>(m_renderer)) device->Log.push_back(line);
    }
};

class RecordingFrameBuffers {
public:
    // The functions installed before come back at the end (a back end's own, when a test
    // process also draws with it).
    explicit RecordingFrameBuffers(int type)
        : m_type(type),
          m_creator(FrameBuffer::GetCreator(type)),
          m_destroyer(FrameBuffer::GetDestroyer(type)),
          m_copier(FrameBuffer::GetCopier(type)) {
        Created() = Destroyed() = 0;
        FrameBuffer::SetFunctions(type, &Create, &Destroy, nullptr);
    }
    ~RecordingFrameBuffers() {
        FrameBuffer::SetFunctions(m_type, m_creator, m_destroyer, m_copier);
    }
    RecordingFrameBuffers(const RecordingFrameBuffers&) = delete;
    RecordingFrameBuffers& operator=(const RecordingFrameBuffers&) = delete;

    static int& Created() {
        static int count = 0;
        return count;
    }
    static int& Destroyed() {
        static int count = 0;
        return count;
    }

private:
    static FrameBuffer* Create(int format, int depth, int stencil, int, int, Renderer* renderer,
                               Texture* texture) {
        if (!texture) return nullptr;
        ++Created();
        return new RecordingFrameBuffer(format, depth, stencil, renderer, texture);
    }
    static void Destroy(FrameBuffer* buffer) {
        ++Destroyed();
        delete buffer;
    }

    int m_type;
    FrameBuffer::Creator m_creator;
    FrameBuffer::Destroyer m_destroyer;
    FrameBuffer::Copier m_copier;
};

}  // namespace Test
}  // namespace QOR
