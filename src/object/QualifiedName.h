// QualifiedName: the parts of an object's qualified name, the flags of
// Object::GetQualifiedName. They combine as bits: QN_TYPE | QN_NAME gives "Node \"arm\"", and
// QN_LOG, the form of binding and log messages, gives "Node \"arm\" (12)" ("Node (12)" for an
// unnamed node).
#pragma once

namespace QOR {

enum QualifiedNamePart : int {
    QN_PREFIX = 1,  // "QOR."
    QN_TYPE = 2,    // the class name
    QN_NAME = 4,    // the quoted name; the class name and the ID when the name is empty
    QN_ID = 8,      // " (ID)"
    QN_LOG = QN_TYPE | QN_NAME | QN_ID
};

}  // namespace QOR
