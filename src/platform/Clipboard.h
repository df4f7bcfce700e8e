// Clipboard: the desktop's clipboard (the X11 CLIPBOARD selection), shared with other
// programs. Formats are X selection targets ("UTF8_STRING", "image/png"). One owner of
// ours serves every target of one acquisition, and answers TARGETS with all of them.
//
// All X traffic runs on one thread of ours with its own display connection, started on
// first use; the calls below hand it their work and wait for the answer (at most a few
// seconds for another program's answer). Without a display every call fails.
//
// Large data moves incrementally (the INCR protocol) both ways; a transfer from another
// program is limited to 256 MB.
#pragma once

#include <string>
#include <vector>

namespace QOR::Platform {

// Takes the clipboard for the program, empty; false without a display or when the X
// server refuses.
bool AcquireClipboard();
// Offers the bytes under each target while the acquisition lasts (a later offer of a
// target replaces the earlier). False when the clipboard is not ours.
bool OfferClipboardData(const std::vector<std::string>& targets, const std::string& bytes);
// The targets that the clipboard's owner offers, in its order (TARGETS itself and the
// protocol's own targets left out); empty when nobody owns it.
std::vector<std::string> GetClipboardTargets();
// Reads the clipboard as the target; false when the owner does not offer it or gives no
// answer in time.
bool ReadClipboard(const std::string& target, std::string& bytes);
// Whether the program owns the clipboard now.
bool OwnsClipboard();
// Ends the clipboard thread (the program's data leaves the clipboard); tests and exit.
void ShutDownClipboard();

}  // namespace QOR::Platform
