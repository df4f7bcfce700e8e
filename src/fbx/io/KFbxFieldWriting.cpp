// KFbx: writing fields, values and nested blocks. Binary values are a type code and a payload;
// ASCII values are texts separated by commas: numbers as the shortest text that reads back to
// the same value, strings and characters in double quotes with the escapes "&quot;", "&lf;" and
// "&cr;", raw bytes as quoted base64.
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "fbx/core/KFbxNumberText.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxByteOrder.h"
#include "fbx/io/KFbxFileImpl.h"

namespace QOR::Fbx {

namespace {

// Used for single characters and for strings in ASCII. A double quote written as it is would close
// the string early.
const struct {
    char character;
    const char* escape;
} ESCAPES[] = {{'"', "&quot;"}, {'\n', "&lf;"}, {'\r', "&cr;"}};

const char* EscapeOf(char c) {
    for (const auto& escape : ESCAPES)
        if (escape.character == c) return escape.escape;
    return nullptr;
}

// Characters that would end or start a token, or name an array, are written in quotes.
bool NeedsQuotes(char c) {
    const auto u = uint8_t(c);
    // strchr also finds the terminator when asked for a zero character, but the first test has
    // already caught that one.
    return u <= 0x20 || u >= 0x7F || std::strchr(",:@{};*", c) != nullptr;
}

// Runs one value write: the sticky checks, the open-field check, the form's encoding, the
// value count and the stream check. binary() answers false when it wrote nothing.
template <typename Binary, typename Ascii>
void WriteValue(KFbxFileImpl& impl, Binary binary, Ascii ascii) {
    if (!impl.CanWrite()) return;
    impl.BeginValue();
    if (impl.mBinary) {
        // A value that was not written is not counted either, so the counter stays in step with
        // the output.
        if (!binary()) return;
    } else {
        ascii();
    }
    // Raised only after the encoding has run, because the ASCII string branch reads the counter to
    // decide whether a comma comes first.
    ++impl.mValueCounter;
    impl.CheckStream();
}

// Takes the value for the binary form and ready text for the ASCII one. T sets the payload size
// and has to fit the code as the reader loads it: two bytes for 'Y', four for 'I' and 'F', eight
// for 'L' and 'D'.
template <typename T> void WriteNumber(KFbxFileImpl& impl, char code, T value, const char* text) {
    WriteValue(
        impl,
        [&] {
            uint8_t bytes[sizeof(T)];
            ByteOrder::Store(bytes, value, impl.mByteSwap);
            return impl.WriteBinaryValue(code, bytes, sizeof bytes);
        },
        [&] { impl.WriteAsciiValue(text, std::strlen(text)); });
}

// The signedness of T matters only for the text; the binary form stores the bits as they are.
template <typename T> void WriteInteger(KFbxFileImpl& impl, char code, T value) {
    char text[NumberText::ROOM];
    if constexpr (std::is_signed_v<T>)
        NumberText::PrintInteger(text, int64_t(value));
    else
        NumberText::PrintUnsigned(text, uint64_t(value));
    WriteNumber(impl, code, value, text);
}

}  // namespace

void KFbx::FieldWriteBegin(const char* name) { mImpl->FieldWriteBegin(name); }
void KFbx::FieldWriteEnd() { mImpl->FieldWriteEnd(); }
void KFbx::FieldWriteBlockBegin() { mImpl->FieldWriteBlockBegin(); }
void KFbx::FieldWriteBlockEnd() { mImpl->FieldWriteBlockEnd(); }

void KFbx::FieldWriteChar(char value) {
    KFbxFileImpl& impl = *mImpl;
    WriteValue(
        impl, [&] { return impl.WriteBinaryValue('C', &value, 1); },
        [&] {
            const char* escape = EscapeOf(value);
            if (escape) return impl.WriteAsciiValue(escape, std::strlen(escape));
            if (!NeedsQuotes(value)) return impl.WriteAsciiValue(&value, 1);
            // A comma is written as a quoted comma, while the letter A goes out bare. The zero
            // character becomes an empty pair of quotes, so no zero byte gets into the text.
            const char quoted[3] = {'"', value, '"'};
            impl.WriteAsciiValue(value ? quoted : "\"\"", value ? 3 : 2);
        });
}

void KFbx::FieldWriteByte(int8_t value) { WriteInteger(*mImpl, 'Z', value); }
void KFbx::FieldWriteUByte(uint8_t value) { WriteInteger(*mImpl, 'Z', value); }
void KFbx::FieldWriteShort(int16_t value) { WriteInteger(*mImpl, 'Y', value); }
void KFbx::FieldWriteUShort(uint16_t value) { WriteInteger(*mImpl, 'Y', value); }
void KFbx::FieldWriteInt(int32_t value) { WriteInteger(*mImpl, 'I', value); }
// 4294967295 is stored as four bytes of 0xFF in binary and as its digits in ASCII; FieldReadInt
// returns -1 for both.
void KFbx::FieldWriteUInt(uint32_t value) { WriteInteger(*mImpl, 'I', value); }
// Stored as a 32-bit 0 or 1, which FieldReadBool reads back through FieldReadInt.
void KFbx::FieldWriteBool(bool value) { WriteInteger(*mImpl, 'I', int32_t(value ? 1 : 0)); }
void KFbx::FieldWriteInt64(int64_t value) { WriteInteger(*mImpl, 'L', value); }
void KFbx::FieldWriteUInt64(uint64_t value) { WriteInteger(*mImpl, 'L', value); }

void KFbx::FieldWriteFloat(float value) {
    char text[NumberText::ROOM];
    // Made from the float and not from a widened double: 0.1f gives 0.1, where the shortest text
    // for the same value as a double is 0.10000000149011612.
    NumberText::PrintShortest(text, value);
    WriteNumber(*mImpl, 'F', value, text);
}

void KFbx::FieldWriteDouble(double value) {
    char text[NumberText::ROOM];
    NumberText::PrintShortest(text, value);
    WriteNumber(*mImpl, 'D', value, text);
}

void KFbx::FieldWriteDoubles(const double* values, int n) {
    // Each value is written on its own with its own type code or comma; with n of 0 or less
    // nothing is written.
    for (int i = 0; i < n; ++i) FieldWriteDouble(values[i]);
}

void KFbx::FieldWriteString(const char* value) {
    KFbxFileImpl& impl = *mImpl;
    // Checked before strlen, which needs a real string. The error is set only if writing is still
    // possible.
    if (!value) {
        if (impl.CanWrite()) impl.SetError(eInvalidData, "Write field error : NULL value");
        return;
    }
    // The string ends at its first zero byte here; a caller of WriteStringBytes gives the length
    // itself.
    WriteStringBytes(value, std::strlen(value));
}

void KFbx::WriteStringBytes(const char* bytes, size_t length) {
    KFbxFileImpl& impl = *mImpl;
    WriteValue(
        impl,
        [&] {
            // An object name class::name is stored as name, 0x00, 0x01, class.
            const std::string_view text(bytes, length);
            // The first separator splits the text: Model::Cube is stored as Cube, 0x00, 0x01,
            // Model, eleven bytes as before. In A::B::C the class is A and the name B::C, and
            // FieldReadString joins them to the same text again.
            const size_t separator = text.find("::");
            std::string stored;
            if (separator != std::string_view::npos) {
                stored.assign(text.substr(separator + 2));
                stored.push_back('\0');
                stored.push_back('\x01');
                stored.append(text.substr(0, separator));
            } else {
                stored.assign(text);
            }
            // The length goes into a 32-bit head, so the size is checked before it is narrowed.
            if (stored.size() > size_t(KFbxFileImpl::MAX_OFFSET)) {
                impl.SetError(eWriteError, "Write error : record beyond 4 GiB");
                return false;
            }
            uint8_t head[4];
            ByteOrder::Store(head, uint32_t(stored.size()), impl.mByteSwap);
            return impl.WriteBinaryValue('S', head, sizeof head, stored.data(), stored.size());
        },
        [&] {
            // The counter is 1 before a field's first value, so only later values get a comma.
            impl.WriteText(impl.mValueCounter > 1 ? ", \"" : "\"");
            // Start of the stretch not yet written. Plain characters go out in whole stretches
            // between escapes: for a"b the loop writes a and &quot; and moves run to 2, and the
            // write after the loop adds the b.
            size_t run = 0;
            for (size_t i = 0; i < length; ++i) {
                const char* escape = EscapeOf(bytes[i]);
                if (!escape) continue;
                impl.Write(bytes + run, i - run);
                impl.WriteText(escape);
                run = i + 1;
            }
            impl.Write(bytes + run, length - run);
            impl.WriteText("\"");
            // The closing quote is 1 and the opening is 1, or 3 with comma and space: five plain
            // characters add 7 columns as the first value and 9 as a later one.
            impl.AddColumn(int64_t(length) + 1 + (impl.mValueCounter > 1 ? 3 : 1));
        });
}

bool KFbx::FieldWriteRaw(const void* data, int size) {
    KFbxFileImpl& impl = *mImpl;
    // Does the checks of WriteValue itself, since each failure has to reach the caller as false.
    if (!impl.CanWrite()) return false;
    if (size < 0 || size > GetMaxRawDataSize()) {
        impl.SetError(eInvalidData, "Raw data size too large for current file mode");
        return false;
    }
    // The counter is 0 as long as no field is open.
    if (impl.mValueCounter == 0) {
        impl.SetError(eInvalidData, "Write field error : Field not opened");
        return false;
    }
    // Null is refused even for a size of 0. A size of 0 with a real pointer is written, and
    // FieldReadRaw then returns null for it.
    if (!data) {
        impl.SetError(eInvalidData, "Write field error : NULL value");
        return false;
    }
    if (impl.mBinary) {
        uint8_t head[4];
        ByteOrder::Store(head, uint32_t(size), impl.mByteSwap);
        if (!impl.WriteBinaryValue('R', head, sizeof head, data, size_t(size))) return false;
    } else {
        impl.WriteAsciiRaw(data, size_t(size));
    }
    ++impl.mValueCounter;
    impl.CheckStream();
    // CheckStream gives no result, so a failed stream is seen through the error state.
    return !impl.HasError();
}

void KFbx::FieldWriteTime(KTime time) {
    // The same limit as in FieldReadTime: above version 2000 the time is an integer of ticks, up
    // to and including it a real number of seconds. Reader and writer must change together, as
    // ASCII text does not show which of the two it holds.
    if (GetCurrentSectionVersion() > 2000)
        FieldWriteInt64(time.Get());
    else
        FieldWriteDouble(time.GetSecondDouble());
}

// ----- Named writes -----

void KFbx::FieldWriteCharNamed(const char* name, char value) {
    // The field is ended even if the value could not be written, so begin and end stay paired; the
    // named writes return nothing, and a failure shows only in the error state.
    FieldWriteBegin(name);
    FieldWriteChar(value);
    FieldWriteEnd();
}

void KFbx::FieldWriteStringNamed(const char* name, const char* value) {
    FieldWriteBegin(name);
    FieldWriteString(value);
    FieldWriteEnd();
}

void KFbx::FieldWriteIntNamed(const char* name, int value) {
    FieldWriteBegin(name);
    FieldWriteInt(value);
    FieldWriteEnd();
}

void KFbx::FieldWriteBoolNamed(const char* name, bool value) {
    FieldWriteBegin(name);
    FieldWriteBool(value);
    FieldWriteEnd();
}

void KFbx::FieldWriteInt64Named(const char* name, int64_t value) {
    FieldWriteBegin(name);
    FieldWriteInt64(value);
    FieldWriteEnd();
}

void KFbx::FieldWriteDoubleNamed(const char* name, double value) {
    FieldWriteBegin(name);
    FieldWriteDouble(value);
    FieldWriteEnd();
}

void KFbx::FieldWriteDoublesNamed(const char* name, const double* values, int n) {
    // The n values share one field, as FieldReadDoublesNamed expects.
    FieldWriteBegin(name);
    FieldWriteDoubles(values, n);
    FieldWriteEnd();
}

void KFbx::FieldWriteTimeNamed(const char* name, KTime time) {
    FieldWriteBegin(name);
    FieldWriteTime(time);
    FieldWriteEnd();
}

void KFbx::FieldWriteTimeSpanNamed(const char* name, KTime start, KTime stop) {
    FieldWriteBegin(name);
    // Start goes before stop, because the reader tells them apart by position alone.
    FieldWriteTime(start);
    FieldWriteTime(stop);
    FieldWriteEnd();
}

}  // namespace QOR::Fbx
