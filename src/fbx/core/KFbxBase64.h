// Base64 with the standard alphabet ("A-Z", "a-z", "0-9", "+", "/") and "=" padding, for
// binary values carried in the toolkit's texts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Fbx {

class KString;

// The text of length bytes, written over out; "" for no bytes.
void Base64Encode(const void* bytes, size_t length, KString& out);
// Decodes up to length characters of text into buffer (at most bufferSize bytes); the
// number of bytes written. Decoding stops at "=", at a character outside the alphabet
// (white space is skipped) or when the buffer is full.
size_t Base64Decode(const char* text, size_t length, void* buffer, size_t bufferSize);
// The strict form, for raw values in FBX files: the length must be a multiple of 4, the
// buffer must hold length * 3 / 4 bytes, and every character before the first "=" must be of
// the alphabet (no white space). The number of bytes decoded, or -1.
int64_t Base64DecodeChecked(const char* text, size_t length, void* buffer, size_t bufferSize);

}  // namespace QOR::Fbx
