// ObjectPointer: the intrusive reference-counting handle to an engine object. A handle that
// holds an object holds one reference to it; releasing the last reference deletes the
// object. Assignment references the new object before releasing the old one, so assigning
// the held object to itself is harmless.
//
// The pointee class must be complete wherever a handle is copied, assigned or destroyed.
#pragma once

#include <cstddef>
#include <utility>

namespace QOR {

template <class T> class ObjectPointer {
public:
    ObjectPointer() = default;
    ObjectPointer(std::nullptr_t) {}
    ObjectPointer(T* object) : m_object(object) {
        if (m_object) m_object->IncrementReferences();
    }
    ObjectPointer(const ObjectPointer& other) : ObjectPointer(other.m_object) {}
    template <class U> ObjectPointer(const ObjectPointer<U>& other) : ObjectPointer(other.Get()) {}
    ObjectPointer(ObjectPointer&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)) {}
    ~ObjectPointer() {
        if (m_object) m_object->DecrementReferences();
    }

    ObjectPointer& operator=(T* object) {
        if (object != m_object) {
            if (object) object->IncrementReferences();
            T* old = std::exchange(m_object, object);
            if (old) old->DecrementReferences();
        }
        return *this;
    }
    ObjectPointer& operator=(const ObjectPointer& other) { return *this = other.m_object; }
    template <class U> ObjectPointer& operator=(const ObjectPointer<U>& other) {
        return *this = other.Get();
    }
    ObjectPointer& operator=(ObjectPointer&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
            if (old) old->DecrementReferences();
        }
        return *this;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }

    void Reset() { *this = nullptr; }

private:
    T* m_object = nullptr;
};

}  // namespace QOR
