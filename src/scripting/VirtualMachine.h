// VirtualMachine: one Lua 5.1 state in which every engine class is a script class under the
// global table QOR. The application owns one machine, every window makes its own, and the
// capability-profile reader makes short-lived ones. A machine registers the engine classes in
// one fixed order, then hands its state to an external loader (the toolkit's classes); it
// runs script files and texts, publishes the scene objects "root" and "user", and releases
// the script side of every engine object when it is reset or destroyed.
//
// The registration order names classes of layers above this one. The machine keeps it as a
// table of slots, one per class name; each class fills its slot with its registration
// function during static initialisation (VirtualMachine::SetClassRegistration, usually
// through QOR_IMPLEMENT_SCRIPT_CLASS of scripting/ObjectScript.h), and RegisterClasses walks
// the slots in order, skipping the ones no linked class has filled.
//
// Inside each state:
//   QOR               the namespace table ("namespace QOR")
//   QOR.__objects     object ID -> the object's script box (strong)
//   QOR.__classes     registry metatable of a class -> its RuntimeType (light userdata)
//   QOR.X             the class table of each registered class X
//   root, user        the published scene objects, while set
//
// Every machine alive in the process is known by pointer, and FromState finds the machine
// that owns a state; all of this runs on the user-interface thread.
#pragma once

#include <set>

struct lua_State;

namespace QOR {

class Object;

class VirtualMachine {
public:
    // External loader: registers further classes in the state; nonzero on success.
    using Loader = int (*)(lua_State* state);
    // Registration of one engine class in a machine; true on success.
    using ClassRegistration = bool (*)(VirtualMachine* machine);
    using MachineSet = std::set<VirtualMachine*>;

    // Opens the state (OpenValueTypes), enters the machine in the process-wide tables, runs
    // LuaSocket's script modules when preload is set, creates QOR.__objects and
    // QOR.__classes and registers the classes (RegisterClasses with the loader).
    explicit VirtualMachine(Loader loader = nullptr, bool preload = false);
    VirtualMachine(const VirtualMachine&) = delete;
    VirtualMachine& operator=(const VirtualMachine&) = delete;

    // Reset, removes the tables and the machine from the process-wide tables, closes the
    // state and releases user and root.
    virtual ~VirtualMachine();
    // Locates the file on the search directories and runs it protected; the chunk's results
    // stay on the stack on success. Logs "Error: cannot locate file %s!" or "Error: %s".
    virtual bool RunFile(const char* name);
    // Runs the text protected; a null text is false without a log line.
    virtual bool RunString(const char* text);
    // Releases root and user and every box of QOR.__objects, then collects the garbage.
    virtual void Reset();
    // Registers the filled slots in order, then calls the loader (when given). Raises
    // "VirtualMachine cannot instantiate QOR.%s class!" for a failing class. Answers the
    // number of values it had to pop to restore the stack (0 when balanced).
    virtual int RegisterClasses(Loader loader);

    lua_State* GetState() const { return m_state; }
    // Push the table and answer its stack index (GetNamespaceTable creates QOR when
    // needed); the objects and classes tables answer 0 with nothing pushed when missing.
    int GetNamespaceTable();
    int GetObjectsTable();
    int GetClassesTable();

    // Hold the object with a counted reference (null releases) and publish its box, not
    // owned, as the global "root" / "user" (nil for none); publish again when unchanged.
    void SetRoot(Object* object);
    void SetUser(Object* object);
    Object* GetRoot() const { return m_root; }
    Object* GetUser() const { return m_user; }

    // Logs "> VM: <text>\n"; the text is cut at 2047 characters.
    static void Print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

    // The live machine of a state, or null (also for a null state).
    static VirtualMachine* FromState(lua_State* state);
    // Whether the pointer is a live machine (false for null and for destroyed machines).
    static bool IsValid(const VirtualMachine* machine);
    // The live machines, ordered by address.
    static MachineSet::const_iterator GetFirst();
    static MachineSet::const_iterator GetEnd();

    // ---- The registration order ----------------------------------------------------------

    // Number of slots, and the class name (without "QOR.") of a slot (null outside).
    static int GetClassQuantity();
    static const char* GetClassName(int slot);
    // Fills the slot of a class name; false for a name that is not in the order. Meant for
    // static initialisation; a later call replaces the function.
    static bool SetClassRegistration(const char* className, ClassRegistration registration);
    // The function in the slot of a class name, or null.
    static ClassRegistration GetClassRegistration(const char* className);

private:
    void Publish(const char* global, Object* object);

    lua_State* m_state = nullptr;
    Object* m_root = nullptr;  // counted
    Object* m_user = nullptr;  // counted
};

}  // namespace QOR
