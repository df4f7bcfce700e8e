// Script: a piece of script code attached to one scene object, its owner. The code is the
// script's own text or a script file found on the search path. Compiling runs the code once
// in a script machine with the local Obj bound to the owner's box, so that the code defines
// the owner's event handlers (functions stored on Obj land in the box's environment table);
// initializing calls the owner's "Init" handler once; Call runs one handler on the owner.
// Saved with its owner in native object files (type "QOR.Script", factory "Script").
//
// The owner holds its script with a counted pointer that lives in the owner's class (a
// scene object, in a layer above this one). That class installs SetOwnerField at start-up,
// answering the address of its script field for an object of its kind (null for others),
// and, when it dies, calls Reset on the script it holds before releasing it, so that the
// script never keeps the address of a dead owner.
//
// Record after Object's: owner link ID (4), text (string), then from 4.25 on the from-file
// flag (1) and the file name (string).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object/Object.h"

namespace QOR {

class VirtualMachine;

class Script : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
public:
    // The owner's counted script field, or null when the object holds no scripts.
    using OwnerField = ObjectPointer<Script>* (*)(Object& owner);
    static void SetOwnerField(OwnerField field);

    Script();
    Script(Object* owner, bool fromFile);
    Script(Object* owner, const std::string& file);
    // Text script; with an owner, named after it with ".lua" appended.
    Script(Object* owner, const char* characters, int length);
    ~Script() override;

    QOR_DECLARE_STREAM_OVERRIDES

    // ---- Operations of scripts, in their fixed order -----------------------------------

    virtual bool Compile(VirtualMachine* machine);
    virtual bool Initialize();
    // Runs "<owner reference>:<call>;" (call names a handler with its arguments).
    virtual bool Call(const std::string& call);
    // Unparents the script and forgets the machine, compiled and initialized.
    virtual void Reset();
    virtual void SetText(const std::string& text);
    // A null text or a length of 0 leaves no text (from-file unchanged).
    virtual void SetText(const char* characters, int length);
    virtual std::string GetText() const;
    // The text buffer (null when none) and its length.
    virtual const char* GetTextPointer(int& length) const;
    // A non-empty name makes the script a file script.
    virtual void SetFile(const std::string& name);
    virtual std::string GetFile() const;
    virtual uint64_t GetExtraDiskUsed() const { return 0; }
    virtual bool LoadText(Stream& stream);
    virtual void SaveText(Stream& stream) const;
    // "QOR.__objects[<owner ID>]", or "" without owner.
    virtual std::string GetReference() const;

    // ---- Attachment ------------------------------------------------------------------------

    Object* GetOwner() const { return m_owner; }
    // Moves the script to another owner (null unparents it); see the class comment. An
    // owner of a kind without a script field is refused with a log line, and the script
    // stays where it was.
    void SetObject(Object* owner);

    bool IsCompiled() const { return m_compiled; }
    bool IsInitialized() const { return m_initialized; }
    bool IsFromFile() const { return m_fromFile; }
    VirtualMachine* GetMachine() const { return m_machine; }

private:
    // Pushes the owner's box into the machine (not owned); 0 when it cannot.
    int PushOwner(VirtualMachine* machine) const;

    bool m_compiled = false;
    bool m_initialized = false;
    bool m_fromFile = false;
    std::string m_file;
    Object* m_owner = nullptr;  // not counted
    std::unique_ptr<char[]> m_text;
    int32_t m_textLength = 0;
    // The machine of the last successful Compile. Kept apart from the binding fields, which
    // follow the script's own box into whatever machine pushes it.
    VirtualMachine* m_machine = nullptr;
};

}  // namespace QOR
