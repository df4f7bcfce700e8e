// The Twofish block cipher (128-bit blocks, 16 rounds) with its key and cipher instances:
// keys of 128, 192 or 256 bits; modes ECB, CBC and 1-bit CFB. The encrypted file uses ECB
// with 128-bit keys on single blocks.
#pragma once

#include <cstdint>

namespace QOR::Fbx {

enum ETwofishMode {
    eTWOFISH_ECB = 1,
    eTWOFISH_CBC = 2,
    eTWOFISH_CFB1 = 3
};
enum ETwofishDirection {
    eTWOFISH_ENCRYPT = 0,
    eTWOFISH_DECRYPT = 1
};

// Results of the routines besides the number of bits processed.
enum ETwofishResult {
    eTWOFISH_BAD_KEY_INSTANCE = -3,
    eTWOFISH_BAD_CIPHER_STATE = -5,
    eTWOFISH_BAD_INPUT_LENGTH = -6
};

// The bytes F, I, S, H in memory order.
constexpr uint32_t TWOFISH_VALID_SIGNATURE = 0x48534946u;

struct TwofishKeyInstance {
    uint8_t direction = eTWOFISH_DECRYPT;
    int keyLength = 128;  // bits
    int rounds = 16;
    uint32_t key32[8] = {};  // key bytes as little-endian words, unused words zero
    uint32_t keySignature = 0;
    uint32_t sboxKeys[4] = {};
    uint32_t subKeys[40] = {};         // whitening keys 0 to 7, round keys 8 to 39
    uint32_t sboxTables[4][256] = {};  // key-dependent S-boxes combined with the MDS matrix
};

struct TwofishCipherInstance {
    int mode = eTWOFISH_ECB;
    uint8_t iv[16] = {};
    uint32_t cipherSignature = TWOFISH_VALID_SIGNATURE;
};

// Fills a key instance from its key words and length: 1, or -3 when the length is not 128,
// 192 or 256 bits (or more than 40 subkeys are asked for).
int TwofishSetKey(TwofishKeyInstance& key);
// Sets key32 from bytes (length / 8 of them) and calls TwofishSetKey.
int TwofishMakeKey(TwofishKeyInstance& key, const uint8_t* bytes, int lengthBits);
// The number of bits processed, or -5 (bad cipher instance), -3 (bad key instance) or -6
// (a length that is not a multiple of 128 bits for ECB and CBC). CBC and CFB update the
// cipher instance's vector.
int TwofishEncrypt(TwofishCipherInstance& cipher, const TwofishKeyInstance& key,
                   const uint8_t* input, int lengthBits, uint8_t* output);
int TwofishDecrypt(TwofishCipherInstance& cipher, const TwofishKeyInstance& key,
                   const uint8_t* input, int lengthBits, uint8_t* output);

}  // namespace QOR::Fbx
