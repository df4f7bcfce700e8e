// System: the bottom layer of the viewer, a set of static services with process-wide state
// and no instances. It holds the one log sink, the run-time clock, byte order and bounded
// text operations, UTF-8 paths and addresses, whole-file loading from folders, archives and
// web or FTP servers, the search directories, compression and the progress hook.
//
// Paths are UTF-8 texts everywhere. Buffers returned by the loaders are allocated with new[]
// and released by the caller with delete[]; their lengths are 32-bit byte counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace QOR {

class ArchiveAccess;
namespace Platform {
struct DownloadLimits;
}

// Receiver of progress reports: (user object, current amount, total amount, phase).
// Downloads report phases 0, 1, 2 (start, each step, end); loading tasks 3, 4, 5.
typedef void (*ProgressCallback)(void* userObject, double current, double total, int phase);

// UTF-8 <-> UTF-16 text conversion at the boundary to wide-character interfaces. Invalid
// sequences become U+FFFD; no failure is reported.
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);

// Information message: logs "<caption>: <text>" and shows it. The caption is the last
// component of System::LogPrefix, or "QOR 3D" when the prefix has none.
void DisplayMessage(const std::string& text);
// Error message: logs it, shows it, then asks the application to quit with exit code 1.
void DisplayFatalMessage(const std::string& text);

class System {
public:
    // Ordered list of strings, appended at the back (tokens, directory listings, removed
    // search entries).
    using TokenList = std::deque<std::string>;

    // Access modes of GetPath.
    enum SearchMode {
        SM_READ = 0,
        SM_WRITE = 1,
        SM_READ_WRITE = 2
    };

    // Operating-system vendor codes.
    enum OSVendor {
        OSV_APPLE = 0,
        OSV_MICROSOFT = 1,
        OSV_UNKNOWN = 2
    };

    // Operating-system version ids (names in GetOSVersionName).
    enum OSVersionId {
        VER_OSX_PANTHER_OR_BELOW = 0,
        VER_OSX_TIGER = 1,
        VER_OSX_LEOPARD = 2,
        VER_OSX_SNOW_LEOPARD = 3,
        VER_WINDOWS_95 = 4,
        VER_WINDOWS_98 = 5,
        VER_WINDOWS_ME = 6,
        VER_WINDOWS_NT = 7,
        VER_WINDOWS_2000 = 8,
        VER_WINDOWS_XP = 9,
        VER_WINDOWS_2003 = 10,
        VER_WINDOWS_VISTA = 11,
        VER_WINDOWS_7 = 12,
        VER_UNKNOWN = 13
    };

    // Size of LogPrefix and of the GetPath result buffer, terminator included.
    static constexpr size_t PATH_BUFFER_SIZE = 1024;

    // ---- Logging, clock, files, progress, OS identification ---------------------------

    // Writes "Time = %.3f", a space unless the format begins with ']', then the message, to
    // standard error and to LogPrefix + "Log.txt"; flushes both. Returns the number of
    // characters written to standard error.
    static int Log(const char* format, ...);
    // The log entry point every caller uses (set to Log).
    static int (*LogFunction)(const char* format, ...);
    // Path prefix of the log file and other diagnostic files; empty until start-up sets it.
    static char LogPrefix[PATH_BUFFER_SIZE];

    // Seconds since the first call (which returns 0), millisecond resolution.
    static double GetTime();

    // Opens a file by UTF-8 path with a C runtime mode ("rb", "wb", "ab", "r", "w", "r+").
    // '\' is read as a separator; a missing file is looked up once more ignoring case.
    static FILE* Fopen(const char* path, const char* mode);
    // Formatted output to a stream; -1 when the stream or the format is null.
    static int Fprintf(FILE* file, const char* format, ...);
    static int Fclose(FILE* file);

    static void SetProgressCallback(ProgressCallback callback, void* userObject);
    // Returns the installed callback; stores its user object through userObject when that
    // is not null.
    static ProgressCallback GetProgressCallback(void** userObject);
    // False when no callback is installed; otherwise reports and returns true.
    static bool ReportProgress(double current, double total, int phase);

    static int GetOSVersion();
    static const char* GetOSVersionName();
    static int GetOSVendor();
    // Classifies the running operating system. False only when the query itself failed.
    static bool DetectOSVersion();
    // Windows major version << 16 | minor version; 0 when there is none.
    static uint32_t GetVersion();

    // ---- Byte order and bounded text operations ---------------------------------------

    static void SwapBytes(int itemSize, int count, void* data);
    // Readers: source first, destination last. Results are byte counts.
    static int Read1(const void* source, int count, void* destination);
    static int Read2le(const void* source, int count, void* destination);
    static int Read4le(const void* source, int count, void* destination);
    static int Read8le(const void* source, int count, void* destination);
    static int Read2be(const void* source, int count, void* destination);
    static int Read4be(const void* source, int count, void* destination);
    // Writers: destination first, source last.
    static int Write2le(void* destination, int count, const void* source);
    static int Write4le(void* destination, int count, const void* source);
    static int Write8le(void* destination, int count, const void* source);
    static int WriteToFile1(FILE* file, int count, const void* source);
    static int WriteToFile4le(FILE* file, int count, const void* source);

    // Bounded operations: on overflow or bad arguments they write nothing beyond the given
    // size, leave an empty text and return null (or -1 for Sprintf).
    static void* Memcpy(void* destination, size_t destinationSize, const void* source,
                        size_t count);
    static int Sprintf(char* destination, size_t destinationSize, const char* format, ...);
    static char* Strcpy(char* destination, size_t destinationSize, const char* source);
    static char16_t* Wcscpy(char16_t* destination, size_t destinationSize, const char16_t* source);
    static char* Strcat(char* destination, size_t destinationSize, const char* source);
    static char* Strncpy(char* destination, size_t destinationSize, const char* source,
                         size_t count);

    static int RoundUpToPowerOfTwo(int value);

    // ---- Paths and addresses -----------------------------------------------------------

    static std::string NormalizePath(const char* text, bool addTrailing = false);
    static std::string NormalizePath(const std::string& text, bool addTrailing = false);
    static std::string NativePath(const char* text);
    static std::string NativePath(const std::string& text);
    static std::string GetLastComponent(const std::string& path);
    static std::string RemoveLastComponent(const std::string& path);
    static std::string LocateComponent(const std::string& path, const std::string& name);
    static std::string AbsolutePath(const std::string& text);
    static void ParsePath(const std::string& path, std::string& name, std::string& directory);
    static void ParseExtension(const std::string& path, std::string& base, std::string& extension,
                               bool lowerCase = false);
    static bool IsUNCPath(const std::string& path);
    static bool IsFTP(const std::string& text);
    static bool IsHTTP(const std::string& text);
    static bool IsLocal(const std::string& text);
    // Removes a "file:///" or "file://localhost" prefix in place; false for ftp and http.
    static bool StripFileURL(std::string& text);
    static bool IsAbsolutePath(const std::string& path);
    static bool IsArchiveExtension(const std::string& extension);
    static bool IsArchivePath(const std::string& path);
    static std::string GetArchivePath(const std::string& path);
    static int ParseTokens(const std::string& text, TokenList& tokens);

    // ---- Compression (bare zlib streams) ----------------------------------------------

    static bool Compress(const char* input, uint32_t inputLength, char*& output,
                         uint32_t& outputLength);
    // Fails with a null buffer, a length of 0 and a log line on invalid, truncated or
    // oversized data; the output is capped relative to the input and absolutely.
    static bool Uncompress(const char* input, uint32_t inputLength, char*& output,
                           uint32_t& outputLength);
    // How the inflated size of a stream relates to the size its container declares.
    enum class InflatedSize {
        Exactly,  // exactly the declared size
        AtMost,   // up to the declared size
        AtLeast,  // the declared size or more; only that many bytes are kept
    };
    // Inflates a stream whose container declares its inflated size, never holding more than
    // that size: the output buffer has at most `size` bytes (fewer when the input cannot
    // inflate to that much), and inflation stops as soon as the data would pass it. Fails
    // with a null buffer, a length of 0 and a log line on invalid data and when the
    // inflated size breaks the relation; an exact or minimum size that the input cannot
    // reach fails before anything is allocated.
    static bool UncompressDeclared(const char* input, uint32_t inputLength, uint32_t size,
                                   InflatedSize relation, char*& output, uint32_t& outputLength);
    static bool CompressFile(const std::string& sourcePath, const std::string& destinationPath);

    // ---- Files and whole-file loading --------------------------------------------------

    // While on, LoadFile inflates ".qor...z" files (".qorsz", ".qoriz").
    static bool InflateOnLoad;

    static bool LoadFile(const std::string& path, char*& buffer, uint32_t& length);
    static bool LoadFileLocal(const char* path, char*& buffer, uint32_t& length);
    static bool WriteNewFile(const char* path, const char* bytes, uint32_t length);
    static bool AppendToFile(const char* path, const char* bytes, uint32_t length);
    static bool FileExists(const std::string& path);
    static bool ArchivePathExists(const std::string& path);
    static uint64_t FileLength(const std::string& path);
    // Seconds since 1970; "changed" selects the creation (birth) time. 0 when unreadable.
    static int64_t FileTime(const std::string& path, bool changed = false);
    static int64_t LastFileTime(const std::string& path);
    // Appends the folder's entry names ("." and ".." included) and returns the list's size,
    // or 0 when the folder cannot be listed.
    static int ListDirectory(const std::string& folder, TokenList& list);

    // The seam through which archive members are read; null until the object layer
    // installs it.
    static void SetArchiveAccess(ArchiveAccess* access);
    static ArchiveAccess* GetArchiveAccess();

    // ---- Search directories ------------------------------------------------------------

    static void InitializeDirectories();
    static void TerminateDirectories();
    static int GetDirectoryQuantity();
    static const char* GetDirectory(int index);
    static int GetDirectoryIndex(const char* folder);
    static bool InsertDirectory(const char* folder);
    static bool RemoveDirectory(const char* folder);
    static void RemoveDirectoriesStartingWith(const char* prefix, TokenList& removed);
    // Full path of the name in the first entry that serves the mode, in a buffer that the
    // next call overwrites; null when none does.
    static const char* GetPath(const char* name, int mode = SM_READ);

    // ---- Platform services --------------------------------------------------------------

    static std::string GetCurrDirectory();
    static bool SetCurrDirectory(const std::string& path);
    static bool IsFile(const std::string& path);
    static bool IsDirectory(const std::string& path);
    static bool MakeDirectory(const std::string& path);
    static bool MakePath(const std::string& path);
    static bool FileCopy(const std::string& source, const std::string& destination);
    // Extensions are given with their dot (".qors"). Empty result: cancelled.
    static std::string OpenFileRequest(const std::string& title,
                                       const std::vector<std::string>& extensions);
    static std::string SaveFileRequest(const std::string& title, const std::string& defaultName);
    static bool OpenURL(const std::string& target);
    static void RequestTermination();
    // Downloads into a new[] buffer; false with a null buffer and a length of 0 on failure,
    // also when the transfer breaks the download limits.
    static bool FetchHttp(const std::string& url, char*& buffer, uint32_t& length);
    static bool FetchFtp(const std::string& url, char*& buffer, uint32_t& length);
    // The limits of every later download: its overall deadline and its low-speed test
    // (Platform::DownloadLimits; the viewer's preferences set them).
    static void SetDownloadLimits(const Platform::DownloadLimits& limits);
    static const Platform::DownloadLimits& GetDownloadLimits();

private:
    System() = delete;
};

}  // namespace QOR
