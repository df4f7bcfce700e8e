// Stand-ins for the view's script events and scene processing until those are merged: no
// handler is called and nothing is walked.
#include "viewer/QORSpatialView.h"

namespace QOR {

bool QORSpatialView::FireKeyEvent(const char*, int32_t, int32_t, int32_t) { return false; }
void QORSpatialView::SendQuitEvents(VirtualMachine*) {}
void QORSpatialView::ProcessScene(Spatial*, bool) {}
void QORSpatialView::UpdateScene(bool, bool) {}

}  // namespace QOR
