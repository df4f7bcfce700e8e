/*
 * Enciphers and deciphers data with Twofish. Key setup derives the whitening and round subkeys
 * through the h function, then folds the key-dependent S-boxes and the MDS matrix into four lookup
 * tables, all held in the caller's key instance. Setup has to come first, because encryption and
 * decryption reject an instance that lacks the signature setup writes. Both directions share one
 * routine that handles the modes and, for CBC and CFB1, keeps the chaining vector in the cipher
 * instance, so a later call carries on where the last one stopped.
 */
#include "fbx/core/Twofish.h"

#include <cstring>
#include <utility>

namespace QOR::Fbx {

namespace {

// The 4-bit permutations t0 to t3 of q0 and q1.
constexpr uint8_t Q_NIBBLES[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

constexpr uint8_t Ror4(uint8_t x) { return uint8_t(((x >> 1) | (x << 3)) & 0xF); }

// Two rounds of mixing the nibbles and substituting them through t0, t1 and then t2, t3. For which
// 0 and x 0x00, the first lookups give a = 0x8 and b = 0xE, the second mix gives a1 = 0x6 and b1 =
// 0xF, and the result is 0xA9.
constexpr uint8_t QPermute(int which, uint8_t x) {
    const auto& t = Q_NIBBLES[which];
    uint8_t a = x >> 4, b = x & 0xF;
    // The mask keeps only the lowest bit of a from 8 * a, moved to the top of the nibble.
    uint8_t a1 = a ^ b, b1 = uint8_t((a ^ Ror4(b) ^ (8 * a)) & 0xF);
    a = t[0][a1];
    b = t[1][b1];
    a1 = a ^ b;
    b1 = uint8_t((a ^ Ror4(b) ^ (8 * a)) & 0xF);
    return uint8_t((t[3][b1] << 4) | t[2][a1]);
}

// Both permutations are tabulated at compile time, so key setup does one lookup per step.
struct QTables {
    uint8_t q[2][256];
    constexpr QTables() : q{} {
        for (int i = 0; i < 256; ++i) {
            q[0][i] = QPermute(0, uint8_t(i));
            q[1][i] = QPermute(1, uint8_t(i));
        }
    }
};
constexpr QTables Q;

// Multiplication in GF(2^8) modulo the given primitive polynomial.
constexpr uint8_t GfMultiply(uint8_t a, uint8_t b, unsigned polynomial) {
    unsigned result = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1) result ^= x;
        x <<= 1;
        // Reducing at every doubling keeps x within eight bits: with 0x169, 0x80 doubles to 0x100
        // and becomes 0x69.
        if (x & 0x100) x ^= polynomial;
    }
    return uint8_t(result);
}

constexpr unsigned MDS_POLYNOMIAL = 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned RS_POLYNOMIAL = 0x14D;   // x^8 + x^6 + x^3 + x^2 + 1

constexpr uint8_t MDS[4][4] = {{0x01, 0xEF, 0x5B, 0x5B},
                               {0x5B, 0xEF, 0xEF, 0x01},
                               {0xEF, 0x5B, 0x01, 0xEF},
                               {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t RS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                              {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                              {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                              {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Column j of the MDS matrix times byte y, as a word.
constexpr uint32_t MdsColumn(int j, uint8_t y) {
    uint32_t word = 0;
    // Row i lands in byte i of the word, lowest first: column 0 times 0x01 gives 0xEFEF5B01.
    for (int i = 0; i < 4; ++i)
        word |= uint32_t(GfMultiply(MDS[i][j], y, MDS_POLYNOMIAL)) << (8 * i);
    return word;
}

inline uint8_t Byte(uint32_t word, int n) { return uint8_t(word >> (8 * n)); }
// For both rotations n must lie between 1 and 31, since a count of 0 would shift a 32-bit word by
// 32, which is undefined.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The q permutation of each byte before the XOR with key word L[stage], and after the XOR
// with L[0].
constexpr int STAGE_Q[4][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 0}, {1, 0, 0, 1}};
constexpr int LAST_Q[4] = {1, 0, 1, 0};

// Byte i of the h function's input through its chain of q permutations and key bytes.
uint8_t ByteChain(int i, uint8_t y, const uint32_t* l, int k) {
    // The key words are taken from the last down to l[0], so a shorter key just enters the chain
    // later: with k = 2 only stages 1 and 0 run.
    for (int stage = k - 1; stage >= 0; --stage)
        y = uint8_t(Q.q[STAGE_Q[stage][i]][y] ^ Byte(l[stage], i));
    return Q.q[LAST_Q[i]][y];
}

// The h function: each byte through its chain, then the MDS matrix.
uint32_t FunctionH(uint32_t x, const uint32_t* l, int k) {
    uint32_t z = 0;
    for (int i = 0; i < 4; ++i) z ^= MdsColumn(i, ByteChain(i, Byte(x, i), l, k));
    return z;
}

// RS matrix times eight key bytes (two words, even then odd), as a word.
uint32_t ReedSolomon(uint32_t even, uint32_t odd) {
    const uint8_t m[8] = {Byte(even, 0), Byte(even, 1), Byte(even, 2), Byte(even, 3),
                          Byte(odd, 0),  Byte(odd, 1),  Byte(odd, 2),  Byte(odd, 3)};
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t s = 0;
        // Addition in the field is XOR, so the products of a row are summed without carries.
        for (int j = 0; j < 8; ++j) s ^= GfMultiply(RS[i][j], m[j], RS_POLYNOMIAL);
        word |= uint32_t(s) << (8 * i);
    }
    return word;
}

inline uint32_t G(const TwofishKeyInstance& key, uint32_t x) {
    return key.sboxTables[0][Byte(x, 0)] ^ key.sboxTables[1][Byte(x, 1)] ^
           key.sboxTables[2][Byte(x, 2)] ^ key.sboxTables[3][Byte(x, 3)];
}

uint32_t LoadWord(const uint8_t* p) {
    // Each byte is widened before its shift, which keeps the top byte out of the sign bit of an
    // int and makes the result independent of the host's byte order and of alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreWord(uint8_t* p, uint32_t w) {
    for (int i = 0; i < 4; ++i) p[i] = Byte(w, i);
}

void EncryptBlock(const TwofishKeyInstance& key, const uint8_t in[16], uint8_t out[16]) {
    uint32_t r[4];
    // The whole block is loaded before anything is stored, so in and out may be the same buffer.
    for (int i = 0; i < 4; ++i) r[i] = LoadWord(in + 4 * i) ^ key.subKeys[i];
    for (int round = 0; round < key.rounds; ++round) {
        const uint32_t t0 = G(key, r[0]);
        const uint32_t t1 = G(key, Rol(r[1], 8));
        // Sums wrap modulo 2^32. Round 0 uses subkeys 8 and 9, round 15 uses 38 and 39. This word
        // is rotated after the XOR and r[3] before it; DecryptBlock relies on that order to undo
        // both.
        r[2] = Ror(r[2] ^ (t0 + t1 + key.subKeys[2 * round + 8]), 1);
        r[3] = Rol(r[3], 1) ^ (t0 + 2 * t1 + key.subKeys[2 * round + 9]);
        if (round != key.rounds - 1) {
            std::swap(r[0], r[2]);
            std::swap(r[1], r[3]);
        }
    }
    // The last round exchanges no halves.
    for (int i = 0; i < 4; ++i) StoreWord(out + 4 * i, r[i] ^ key.subKeys[4 + i]);
}

void DecryptBlock(const TwofishKeyInstance& key, const uint8_t in[16], uint8_t out[16]) {
    uint32_t r[4];
    for (int i = 0; i < 4; ++i) r[i] = LoadWord(in + 4 * i) ^ key.subKeys[4 + i];
    // Rounds run backwards with the whitening keys exchanged. r[0] and r[1] are unchanged by their
    // round, so G gives the same t0 and t1 as in encryption and the same XOR cancels them.
    for (int round = key.rounds - 1; round >= 0; --round) {
        const uint32_t t0 = G(key, r[0]);
        const uint32_t t1 = G(key, Rol(r[1], 8));
        r[2] = Rol(r[2], 1) ^ (t0 + t1 + key.subKeys[2 * round + 8]);
        r[3] = Ror(r[3] ^ (t0 + 2 * t1 + key.subKeys[2 * round + 9]), 1);
        if (round != 0) {
            std::swap(r[0], r[2]);
            std::swap(r[1], r[3]);
        }
    }
    for (int i = 0; i < 4; ++i) StoreWord(out + 4 * i, r[i] ^ key.subKeys[i]);
}

int CheckInstances(const TwofishCipherInstance& cipher, const TwofishKeyInstance& key) {
    if (cipher.cipherSignature != TWOFISH_VALID_SIGNATURE) return eTWOFISH_BAD_CIPHER_STATE;
    // The bound on rounds also keeps the highest subkey index, 2 * round + 9, at 39 or below.
    if (key.keySignature != TWOFISH_VALID_SIGNATURE || (key.rounds & 1) || key.rounds < 2 ||
        key.rounds > 16)
        return eTWOFISH_BAD_KEY_INSTANCE;
    return 0;
}

}  // namespace

int TwofishSetKey(TwofishKeyInstance& key) {
    if (key.keyLength % 64 || key.keyLength < 128 || key.keyLength > 256 || 2 * key.rounds + 8 > 40)
        return eTWOFISH_BAD_KEY_INSTANCE;
    // The number of 64-bit key parts: 2, 3 or 4.
    const int k = key.keyLength / 64;
    uint32_t even[4], odd[4];
    for (int i = 0; i < k; ++i) {
        even[i] = key.key32[2 * i];
        odd[i] = key.key32[2 * i + 1];
        // The S-box keys run in the reverse order of the key words.
        key.sboxKeys[k - 1 - i] = ReedSolomon(even[i], odd[i]);
    }
    constexpr uint32_t RHO = 0x01010101u;
    // Multiplying by RHO copies the index into all four bytes, so 5 becomes 0x05050505. With 16
    // rounds the loop runs 20 times and fills all 40 subkeys.
    for (int i = 0; i < key.rounds + 4; ++i) {
        const uint32_t a = FunctionH(uint32_t(2 * i) * RHO, even, k);
        const uint32_t b = Rol(FunctionH(uint32_t(2 * i + 1) * RHO, odd, k), 8);
        key.subKeys[2 * i] = a + b;
        key.subKeys[2 * i + 1] = Rol(a + 2 * b, 9);
    }
    // The g function h(x, S) as four tables, one per input byte: the bytes do not mix
    // before the MDS matrix, which is linear.
    for (int n = 0; n < 4; ++n)
        for (int x = 0; x < 256; ++x)
            key.sboxTables[n][x] = MdsColumn(n, ByteChain(n, uint8_t(x), key.sboxKeys, k));
    // Set only once the subkeys and tables are complete.
    key.keySignature = TWOFISH_VALID_SIGNATURE;
    return 1;
}

int TwofishMakeKey(TwofishKeyInstance& key, const uint8_t* bytes, int lengthBits) {
    key.keyLength = lengthBits;
    std::memset(key.key32, 0, sizeof key.key32);
    // Other lengths load nothing and are then refused by TwofishSetKey; 160 bits loads five words
    // but is refused too, not being a multiple of 64.
    if (lengthBits > 0 && lengthBits <= 256 && lengthBits % 32 == 0)
        for (int i = 0; i < lengthBits / 32; ++i) key.key32[i] = LoadWord(bytes + 4 * i);
    return TwofishSetKey(key);
}

namespace {

// The modes over whole blocks (ECB, CBC) or single bits (CFB1), in either direction.
int Process(TwofishCipherInstance& cipher, const TwofishKeyInstance& key, const uint8_t* input,
            int lengthBits, uint8_t* output, bool decrypt) {
    if (const int bad = CheckInstances(cipher, key)) return bad;
    if (lengthBits < 0) return eTWOFISH_BAD_INPUT_LENGTH;
    if (cipher.mode == eTWOFISH_CFB1) {
        // The enciphered vector's first bit masks each bit; the cipher-text bit is fed back.
        for (int n = 0; n < lengthBits; ++n) {
            uint8_t block[16];
            // CFB1 enciphers the vector in both directions, so DecryptBlock is not needed here.
            EncryptBlock(key, cipher.iv, block);
            // Bits are numbered from the top of each byte: n = 10 is mask 0x20 in byte 1. The
            // other bits of the output byte are preserved.
            const int bit = 0x80 >> (n & 7);
            const uint8_t in = input[n / 8] & bit;
            const uint8_t out = uint8_t(in ^ ((block[0] & 0x80) >> (n & 7)));
            output[n / 8] = uint8_t((output[n / 8] & ~bit) | out);
            const bool feedback = (decrypt ? in : out) != 0;
            // The vector shifts left by one bit as a 128-bit register, and the fed-back bit enters
            // at the bottom of its last byte.
            for (int i = 0; i < 15; ++i)
                cipher.iv[i] = uint8_t((cipher.iv[i] << 1) | (cipher.iv[i + 1] >> 7));
            cipher.iv[15] = uint8_t((cipher.iv[15] << 1) | (feedback ? 1 : 0));
        }
        return lengthBits;
    }
    if (lengthBits % 128) return eTWOFISH_BAD_INPUT_LENGTH;
    const bool chained = cipher.mode == eTWOFISH_CBC;
    for (int n = 0; n < lengthBits / 128; ++n) {
        const uint8_t* in = input + 16 * n;
        uint8_t* out = output + 16 * n;
        uint8_t block[16];
        if (decrypt) {
            std::memcpy(block, in, 16);  // in may be out
            DecryptBlock(key, block, out);
            if (chained) {
                for (int i = 0; i < 16; ++i) out[i] ^= cipher.iv[i];
                // The next block is chained to this cipher text, which out no longer holds if it
                // shares the input's buffer.
                std::memcpy(cipher.iv, block, 16);
            }
        } else {
            for (int i = 0; i < 16; ++i) block[i] = chained ? uint8_t(in[i] ^ cipher.iv[i]) : in[i];
            EncryptBlock(key, block, out);
            if (chained) std::memcpy(cipher.iv, out, 16);
        }
    }
    return lengthBits;
}

}  // namespace

int TwofishEncrypt(TwofishCipherInstance& cipher, const TwofishKeyInstance& key,
                   const uint8_t* input, int lengthBits, uint8_t* output) {
    // The function called decides the direction; the key instance's own direction field is not
    // consulted.
    return Process(cipher, key, input, lengthBits, output, false);
}

int TwofishDecrypt(TwofishCipherInstance& cipher, const TwofishKeyInstance& key,
                   const uint8_t* input, int lengthBits, uint8_t* output) {
    return Process(cipher, key, input, lengthBits, output, true);
}

}  // namespace QOR::Fbx
