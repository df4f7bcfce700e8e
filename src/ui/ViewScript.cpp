// QOR.View: the script class through which scripts hold views and which every binding that
// takes a view accepts, subclasses included. Its own methods and constants come with the
// views; until then a view answers the methods of QOR.EventHandler and QOR.ViewContainer.
#include "ui/View.h"

namespace QOR {

namespace {

constexpr ObjectMethod METHODS[] = {
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(View, EventHandler::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
