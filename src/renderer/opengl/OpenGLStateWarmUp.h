// OpenGLStateWarmUp: a software rasteriser makes the machine code of a drawing state the
// first time something is drawn in it, and keeps that code in its disk cache, where any
// context of the process finds it. A first start (an empty cache) spent most of its way to
// the first frame making that code, one state after the other, while other cores idled.
// Started once the master renderer has the driver loaded, a thread with a surfaceless context
// of its own draws a small triangle in each state of a window's interface (the menu bar's
// texts, the view's texts and its toolbar's pictures) into frame buffers of the kinds the
// window draws them into, while the program reads its scripts and makes its window: the
// window's context then reads the code from the cache. Nothing it draws is shown or read,
// so what the window shows stays the same.
#pragma once

namespace QOR {

class OpenGLStateWarmUp {
public:
    // Starts the thread, once in a process (a later master finds the code in the cache);
    // it ends by itself, at once where no surfaceless context can be made or the driver
    // draws on a graphics card.
    static void Start();
    // Asks the thread to stop after the state it is drawing and waits for it.
    static void Stop();
};

}  // namespace QOR
