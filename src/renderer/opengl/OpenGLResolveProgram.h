// OpenGLResolveProgram: the back end's own resolve of a multisampled picture held in a
// texture: a fragment program of the shading language fills one rectangle over the target
// (placed by the fixed function's vertex stage), each pixel the mean of its samples, summed
// in sample order from zero and scaled by one over their count, as the driver's own resolve
// of a frame buffer copy computes it. A software driver keeps the code it generates for such
// a program in its shader cache between runs, where the code of its own resolve is made anew
// by every process: a window's first presented frame took some 25 ms less with the program
// and a kept cache.
//
// The program is made for one sample count, in the context current when it is made, and is
// drawn only with that context current.
#pragma once

#include <cstdint>

namespace QOR {

class OpenGLResolveProgram {
public:
    // Whether the driver offers what the program needs: the shading language at version
    // 1.30 and multisampled textures.
    static bool IsAvailable();

    OpenGLResolveProgram() = default;
    ~OpenGLResolveProgram();
    OpenGLResolveProgram(const OpenGLResolveProgram&) = delete;
    OpenGLResolveProgram& operator=(const OpenGLResolveProgram&) = delete;

    // Compiles and links the program for pictures of that many samples; false (and no
    // program) where the driver refuses it.
    bool Make(int samples);
    bool IsMade() const { return m_program != 0; }
    int GetSamples() const { return m_samples; }
    // Deletes the program (with its context current).
    void Release();
    // Draws the multisampled texture's pixels resolved, one to one, into the draw frame
    // buffer's rectangle of the texture's size from its bottom left corner. The pixels are
    // written whatever the per-fragment state; the state is left as it was.
    void Resolve(uint32_t texture, int width, int height) const;

private:
    uint32_t m_program = 0;
    int m_samples = 0;
};

}  // namespace QOR
