// MediaSingleton: what every media service shares: one process-wide instance, created on
// first request, and the initialised flag that its Initialize sets and its Terminate clears.
// Asking for the instance of a service that was not initialised shows the fatal message
// "<name> has not been initialized yet!" (the instance is made all the same). A service T
// derives from MediaSingleton<T> and names itself in SERVICE_NAME.
#pragma once

#include <string>

#include "system/System.h"

namespace QOR {

template <class T> class MediaSingleton {
public:
    static T* GetInstance() {
        if (!ms_instance) {
            if (!ms_initialized)
                DisplayFatalMessage(std::string(T::SERVICE_NAME) +
                                    " has not been initialized yet!");
            ms_instance = new T;
        }
        return ms_instance;
    }
    static bool IsInitialized() { return ms_initialized; }
    static bool HasInstance() { return ms_instance != nullptr; }

protected:
    MediaSingleton() = default;
    ~MediaSingleton() = default;

    static void DestroyInstance() {
        T* instance = ms_instance;
        ms_instance = nullptr;
        delete instance;
    }

    static inline T* ms_instance = nullptr;
    static inline bool ms_initialized = false;
};

}  // namespace QOR
