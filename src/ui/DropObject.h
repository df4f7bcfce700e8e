// DropObject: what the objects of desktop drag and drop share: a reference count (1 at
// construction; the last Release deletes the object) and the results their operations
// answer, which keep the values of the desktop's drag-and-drop interfaces.
#pragma once

#include <cstdint>

#include "platform/KeyCodes.h"

namespace QOR {

enum DropResult : int32_t {
    DR_OK = 0,
    DR_FALSE = 1,
    DR_DROP = 0x00040100,                 // the drag ends with a drop
    DR_CANCEL = 0x00040101,               // the drag ends without one
    DR_USE_DEFAULT_CURSORS = 0x00040102,  // the feedback is the system's
    DR_NOT_IMPLEMENTED = static_cast<int32_t>(0x80004001u),
    DR_NO_INTERFACE = static_cast<int32_t>(0x80004002u),
    DR_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu),
    DR_INVALID_ARGUMENT = static_cast<int32_t>(0x80070057u),
    DR_BAD_FORMAT = static_cast<int32_t>(0x80040064u),  // no entry of that format
    DR_ADVISE_NOT_SUPPORTED = static_cast<int32_t>(0x80040003u),
    DR_INVALID_FUNCTION = static_cast<int32_t>(0x80030001u),  // a stream's unknown origin
    DR_INVALID_POINTER = static_cast<int32_t>(0x80030009u)
};

// Drop effects (bits) and the key-state bits the choice reads.
enum DropEffect : int32_t {
    DE_NONE = 0,
    DE_COPY = 1,
    DE_MOVE = 2,
    DE_LINK = 4
};
using Platform::DKS_CONTROL;
using Platform::DKS_LEFT_BUTTON;
using Platform::DKS_SHIFT;
using Platform::DropKeyState;

// Storage kinds of a data entry (bits).
enum DropStorage : int32_t {
    DS_MEMORY = 1,
    DS_STREAM = 4
};

class DropObject {
public:
    DropObject() = default;
    DropObject(const DropObject&) = delete;
    DropObject& operator=(const DropObject&) = delete;

    int32_t AddRef() { return ++m_references; }
    // The count left; 0 when the object was deleted.
    int32_t Release() {
        const int32_t left = --m_references;
        if (left == 0) delete this;
        return left;
    }
    int32_t GetReferences() const { return m_references; }

protected:
    virtual ~DropObject() = default;

private:
    int32_t m_references = 1;
};

// Handed out as the release owner of data that the receiver must not free.
class ReleaseStub : public DropObject {};

// The effect of a drag from the key state, the allowed effects and a condition: none when
// the condition fails or a link is asked for (Control with Shift); Control asks for a copy,
// Shift for a move, which must be allowed; with neither, move when allowed, else copy.
int32_t ChooseDropEffect(int32_t keyState, int32_t allowed, bool condition);

}  // namespace QOR
