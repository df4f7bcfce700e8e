// QOR.QORSpatialView: the viewer's 3D view, published to the window's scripts as "view".
#include "viewer/QORSpatialView.h"

namespace QOR {

namespace {

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(QORSpatialView),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(QORSpatialView, SpatialView::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
