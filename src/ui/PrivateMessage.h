// The private messages that reach a toolkit window through the message queue: the timer
// service's ticks, posted by the timer thread, and the commands and redisplay requests that
// a window posts to itself.
#pragma once

#include <cstdint>

namespace QOR {

// First parameter of each; the second is always 0.
enum PrivateMessage : uint32_t {
    MSG_TIMER_TICK = 0x9000,   // a single timer's tick: the timer record's serial
    MSG_TIMER_EVENT = 0x9001,  // an identified timer's tick: the timer record's serial
    MSG_COMMAND = 0x9002,      // a posted command: its id
    MSG_REDISPLAY = 0x9003     // a request to redraw the whole window: 0
};

}  // namespace QOR
