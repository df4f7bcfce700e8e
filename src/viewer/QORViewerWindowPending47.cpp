// Stand-ins for the Open Recent and scene-cache operations of the viewer window that the
// preferences window calls, until their real definitions arrive.
#include "viewer/QORViewerWindow.h"

namespace QOR {

void QORViewerWindow::ResetVisits(bool) {}

int QORViewerWindow::PurgeSceneCache(uint32_t) { return 0; }

bool QORViewerWindow::OnPrefsChanged(uint32_t, bool) { return true; }

}  // namespace QOR
