// The 3DS toolkit's error state: a short list of recorded error codes with their texts, an
// overflow entry and a pending flag. Every toolkit operation records its failures here and
// stops at the first pending error; the reader and writer test the flag after each call.
#pragma once

#include <cstdint>

namespace QOR::Fbx {

enum Error3ds : int32_t {
    NO_FTK_ERRORS = 0,
    ERR_NO_MEM = 1,
    ERR_INVALID_ARG = 2,
    ERR_INVALID_DATA = 3,
    ERR_INVALID_CHUNK = 4,
    ERR_INVALID_DATABASE = 5,
    ERR_WRONG_DATABASE = 6,
    ERR_UNFOUND_CHUNK = 7,
    ERR_WRONG_OBJECT = 8,
    ERR_NO_SUCH_FILE = 9,
    ERR_INIT_FAILED = 10,
    ERR_OPENING_FILE = 11,
    ERR_CLOSING_FILE = 12,
    ERR_READING_FILE = 13,
    ERR_CREATING_DATABASE = 14,
    ERR_READING_DATABASE = 15,
    ERR_WRITING_DATABASE = 16,
    ERR_WRITING_FILE = 17,
    ERR_STRING_TOO_LONG = 18,
    ERR_TOO_MANY_FILES = 19,
    ERR_GET_FAIL = 20,
    ERR_PUT_FAIL = 21,
    N_ERRORS = 22,
};

struct ErrorEntry3ds {
    int32_t code = 0;
    const char* text = nullptr;
};

constexpr int ERROR_LIST_SIZE3DS = 20;

// Records a code (0 records nothing) and sets the pending flag.
void PushError3ds(int32_t code);
const char* ErrorText3ds(int32_t code);
bool ErrorPending3ds();
// Empties the list and the overflow entry and clears the pending flag; opening a file and
// creating or reading a database start from a clear state, so that one bad file never fails
// the reads and writes after it.
void ClearErrors3ds();
const ErrorEntry3ds& ErrorEntry3dsAt(int index);
const ErrorEntry3ds& OverflowError3ds();
// The first recorded code, 0 when none.
int32_t FirstError3ds();

}  // namespace QOR::Fbx
