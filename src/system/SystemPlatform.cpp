// The platform services that the system layer offers under its own names: text
// conversion, folders and files, dialogs and message boxes, the shell, the quit request and
// downloads.
#include "system/System.h"

#include "platform/Dialogs.h"
#include "platform/Download.h"
#include "platform/FileSystem.h"
#include "platform/QuitRequest.h"
#include "platform/Shell.h"
#include "platform/TextConversion.h"

#include <cstring>
#include <new>

namespace QOR {

namespace {

// Largest download kept in memory.
constexpr size_t MAX_DOWNLOAD = size_t(1) << 30;

// SaveFileRequest cuts the proposed name to this many bytes: a 300-byte name keeps its first 259.
const size_t MAX_DEFAULT_NAME = 259;

// Passed to each download by Fetch, for HTTP and FTP alike, so a change through SetDownloadLimits
// applies from the next download on.
Platform::DownloadLimits g_downloadLimits;

// Takes the caption from the last component of System::LogPrefix, which Application's constructor
// builds from the user data folder and its own name. While that prefix yields nothing, the fixed
// caption stands in.
std::string MessageCaption() {
    const std::string last = System::GetLastComponent(System::LogPrefix);
    return last.empty() ? std::string("QOR 3D") : last;
}

// Runs one download for FetchHttp and FetchFtp. Both outputs are cleared first, so each failure
// leaves null and 0. On success the caller owns the buffer and must release it with delete[].
bool Fetch(const std::string& url, bool ftp, char*& buffer, uint32_t& length) {
    buffer = nullptr;
    length = 0;
    int error = 0;
    if (!Platform::InitializeDownloads(error)) {
        System::LogFunction("Cannot initialize Internet connection: error %d!\n", error);
        return false;
    }
    // The cap also matters for the length below: 2^30 fits in the 32 bits of the caller's count,
    // while a much larger result would be cut by the cast.
    Platform::DownloadResult result = Platform::Download(
        url, ftp,
        [](double current, double total, int phase) {
            System::ReportProgress(current, total, phase);
        },
        MAX_DOWNLOAD, g_downloadLimits);
    if (!result.ok) {
        System::LogFunction("Cannot download %s: %s\n", url.c_str(), result.error.c_str());
        return false;
    }
    const size_t size = result.data.size();
    // An empty download still gets a one-byte array, so a non-null buffer with length 0 means
    // success without content. The nothrow form turns a lack of memory into a logged failure
    // instead of an exception.
    buffer = new (std::nothrow) char[size ? size : 1];
    if (!buffer) {
        System::LogFunction("Cannot download %s: out of memory for %zu bytes\n", url.c_str(), size);
        return false;
    }
    // An empty container may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (size) std::memcpy(buffer, result.data.data(), size);
    length = static_cast<uint32_t>(size);
    return true;
}

}  // namespace

std::u16string Utf8ToWide(const std::string& text) { return Platform::Utf8ToUtf16(text); }

std::string WideToUtf8(const std::u16string& text) { return Platform::Utf16ToUtf8(text); }

void DisplayMessage(const std::string& text) {
    const std::string caption = MessageCaption();
    System::LogFunction("%s: %s\n", caption.c_str(), text.c_str());
    Platform::ShowMessage(Platform::MessageKind::Information, caption, text);
}

// The box comes before the quit request, so the user can read the text first. Once Application has
// installed its quit handler the request becomes a queued message, and the program ends when the
// loop takes it, not inside this call.
void DisplayFatalMessage(const std::string& text) {
    const std::string caption = MessageCaption() + " will now terminate.";
    System::LogFunction("%s %s\n", caption.c_str(), text.c_str());
    Platform::ShowMessage(Platform::MessageKind::Error, caption, text);
    Platform::RequestQuit(1);
}

std::string System::GetCurrDirectory() { return NormalizePath(Platform::CurrentDirectory()); }

bool System::SetCurrDirectory(const std::string& path) {
    return Platform::ChangeCurrentDirectory(path);
}

bool System::IsFile(const std::string& path) { return Platform::IsFile(path); }

bool System::IsDirectory(const std::string& path) { return Platform::IsDirectory(path); }

bool System::MakeDirectory(const std::string& path) { return Platform::MakeDirectory(path); }

bool System::MakePath(const std::string& path) { return Platform::MakePath(path); }

bool System::FileCopy(const std::string& source, const std::string& destination) {
    return Platform::CopyFile(source, destination);
}

std::string System::OpenFileRequest(const std::string& title,
                                    const std::vector<std::string>& extensions) {
    // Listed first, so the dialog has a filter even when no extension is given.
    std::vector<Platform::FileFilter> filters{{"All Files", "*.*"}};
    for (const std::string& extension : extensions) {
        // The leading dot goes from the label but stays in the pattern: ".png" gives "PNG Files"
        // with "*.png". A lone "." is left as it is.
        std::string name =
            extension.size() > 1 && extension[0] == '.' ? extension.substr(1) : extension;
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        filters.push_back({name + " Files", "*" + extension});
    }
    std::string filterText;
    for (const Platform::FileFilter& f : filters)
        filterText += (filterText.empty() ? "" : ", ") + f.name + " (" + f.pattern + ")";
    LogFunction("Open file dialog \"%s\" with %s\n", title.c_str(), filterText.c_str());
    const std::string chosen = Platform::ShowOpenFileDialog(title, filters);
    // The dialog accepts only existing files.
    if (!chosen.empty() && !IsFile(chosen)) {
        LogFunction("Open file dialog: %s is not a file\n", chosen.c_str());
        return std::string();
    }
    return chosen;
}

std::string System::SaveFileRequest(const std::string& title, const std::string& defaultName) {
    const std::string name = defaultName.substr(0, MAX_DEFAULT_NAME);
    LogFunction("Save file dialog \"%s\" for \"%s\"\n", title.c_str(), name.c_str());
    return Platform::ShowSaveFileDialog(title, name);
}

bool System::OpenURL(const std::string& target) { return Platform::OpenWithDefaultHandler(target); }

void System::RequestTermination() { Platform::RequestQuit(1); }

bool System::FetchHttp(const std::string& url, char*& buffer, uint32_t& length) {
    return Fetch(url, false, buffer, length);
}

bool System::FetchFtp(const std::string& url, char*& buffer, uint32_t& length) {
    return Fetch(url, true, buffer, length);
}

void System::SetDownloadLimits(const Platform::DownloadLimits& limits) {
    g_downloadLimits = limits;
}

const Platform::DownloadLimits& System::GetDownloadLimits() { return g_downloadLimits; }

}  // namespace QOR
