// ItemBoxState: the script side of one tree or list item (ItemScriptBinding.h).
#pragma once

namespace QOR {

class VirtualMachine;

struct ItemBoxState {
    bool pushed = false;
    bool owned = false;
    void** box = nullptr;  // the pointer cell inside the box
    VirtualMachine* vm = nullptr;
};

}  // namespace QOR
