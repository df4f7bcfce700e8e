// QOR.View: the script class through which scripts hold views; every binding that takes a
// view accepts it and its subclasses. A view answers the methods of QOR.EventHandler and
// QOR.ViewContainer.
#include "ui/View.h"

namespace QOR {

namespace {

constexpr ObjectMethod METHODS[] = {
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(View, EventHandler::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
