// PassFixture: the recording renderer of the pipeline fixture set up for an extra pass: a
// recording render target for its type, a scene camera that sees 100 units far, a cull state
// in force and colour writes on, so that what the pass changes and puts back shows in the
// log and in a RendererSnapshot.
#pragma once

#include "graphics/CullState.h"
#include "scene/Camera.h"
#include "support/PipelineTestSupport.h"
#include "support/RecordingFrameBuffer.h"
#include "support/RendererSnapshot.h"

namespace QOR::Test {

class PassFixture : public PipelineFixture {
protected:
    void SetUp() override {
        PipelineFixture::SetUp();
        view->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        renderer.SetCamera(view, true);
        renderer.SetCullState(cull);
        renderer.SetColorMask(true, true, true, true);
        renderer.Clear();
    }
    void TearDown() override { renderer.SetCamera(nullptr, false); }

    RecordingFrameBuffers buffers{RT_OPENGL};
    ObjectPointer<Camera> view = new Camera(true);
    ObjectPointer<CullState> cull = new CullState;
};

}  // namespace QOR::Test
