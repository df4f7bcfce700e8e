/*
 * Keeps the toolkit's error state in variables shared by all callers. PushError3ds fills the list
 * from the front, looking up each text by code, and turns to the overflow entry once the list is
 * full. ClearErrors3ds alone lowers the pending flag, so a recorded error stays visible to later
 * calls until then.
 */
#include "fbx/formats/3ds/Errors3ds.h"

namespace QOR::Fbx {

namespace {

// Indexed by code, so the order must follow Error3ds. The table covers codes 0 to 19; ERR_GET_FAIL
// (20) and ERR_PUT_FAIL (21) have no entry and get UNKNOWN_TEXT.
constexpr const char* ERROR_TEXTS[] = {
    "NO_FTK_ERRORS: No errors are pending",
    "ERR_NO_MEM: Not enough memory to complete operation",
    "ERR_INVALID_ARG: The argument passed to the function is invalid.  Usually caused"
    " by a NULL pointer or an out of range numeric argument.",
    "ERR_INVALID_DATA: The structure passed as an argument to the function has invali"
    "d or out of range data in its fields.",
    "ERR_INVALID_CHUNK: An invalid chunk structure was encountered while reading the "
    "database. Usually caused by a corrupt database or file",
    "ERR_INVALID_DATABASE: The database passed as an argument has not be created yet.",
    "ERR_WRONG_DATABASE: The database passed as an argument is the wrong kind of data"
    "base for this function.",
    "ERR_UNFOUND_CHUNK: The database is missing important file chunks needed to fill "
    "out the requested structure.  Usually caused by a corrupt database or file",
    "ERR_WRONG_OBJECT: The name passed to the functions exists, but is not the type o"
    "f object asked for.  For example, asking for a mesh object with the GetCameraByN"
    "ame3ds function.",
    "ERR_NO_SUCH_FILE: The filename passed as an argument for reading does not exist",
    "ERR_INIT_FAILED: Failed to initialize structure passed as an argument",
    "ERR_OPENING_FILE: Could not open requested file",
    "ERR_CLOSING_FILE: Could not close requested file",
    "ERR_READING_FILE: Error occurred while reading file",
    "ERR_CREATING_DATABASE: Error occurred while creating database",
    "ERR_READING_DATABASE: Error occurred while reading database",
    "ERR_WRITING_DATABASE: Error occurred while writing database",
    "ERR_WRITING_FILE: Error occurred while writing file",
    "ERR_STRING_TOO_LONG: String encountered in file, structure, or as an argument wa"
    "s longer than expected.  Possibly caused by an uninitialized pointer, corrupt fi"
    "le or database",
    "ERR_TOO_MANY_FILES: The toolkit has reached its maximum open file limit of 252 f"
    "iles.",
};
constexpr const char* UNKNOWN_TEXT = "Unknown error code was encountered";
constexpr const char* OVERFLOW_TEXT = "N_ERRORS: More errors were reported then could be recorded.";

ErrorEntry3ds g_list[ERROR_LIST_SIZE3DS];
ErrorEntry3ds g_overflow;
bool g_pending = false;

}  // namespace

const char* ErrorText3ds(int32_t code) {
    if (code >= 0 && code < int32_t(sizeof(ERROR_TEXTS) / sizeof(ERROR_TEXTS[0])))
        return ERROR_TEXTS[code];
    if (code == N_ERRORS) return OVERFLOW_TEXT;
    return UNKNOWN_TEXT;
}

void PushError3ds(int32_t code) {
    if (code == 0) return;
    g_pending = true;
    // The first entry with code 0 ends the recorded errors. Stopping one short of the array keeps
    // the last entry as that end mark: of 20 entries, 19 take errors.
    for (int i = 0; i < ERROR_LIST_SIZE3DS - 1; ++i) {
        if (g_list[i].code != 0) continue;
        g_list[i] = {code, ErrorText3ds(code)};
        g_list[i + 1] = {0, ErrorText3ds(0)};
        return;
    }
    // The 20th error is kept here with its own code; a 21st replaces it with N_ERRORS.
    if (g_overflow.code == 0)
        g_overflow = {code, ErrorText3ds(code)};
    else
        g_overflow = {N_ERRORS, OVERFLOW_TEXT};
}

bool ErrorPending3ds() { return g_pending; }

void ClearErrors3ds() {
    // Cleared entries have a null text, unlike the end mark PushError3ds writes, which has the
    // text of code 0.
    for (ErrorEntry3ds& entry : g_list) entry = {};
    g_overflow = {};
    g_pending = false;
}

// An index outside the list gives a shared blank entry (code 0, null text), so the returned
// reference is valid for any index.
const ErrorEntry3ds& ErrorEntry3dsAt(int index) {
    static const ErrorEntry3ds NONE;
    return index >= 0 && index < ERROR_LIST_SIZE3DS ? g_list[index] : NONE;
}

const ErrorEntry3ds& OverflowError3ds() { return g_overflow; }

int32_t FirstError3ds() { return g_list[0].code; }

}  // namespace QOR::Fbx
