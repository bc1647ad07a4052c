/*
 * Expands an AES key into round keys, encrypts single 16-byte blocks with them and builds a
 * counter-mode keystream on top. The key must be expanded before any block is encrypted, since the
 * block cipher reads both the round keys and the round count from that record. Counter mode
 * encrypts the counter block, not the data, and XORs the result into the input, so running it
 * again with the same key and starting state restores the original bytes. The one-shot entry point
 * chains these steps with local state.
 */
#include "drm_crypt_aes.h"

#include <cstring>

#include "baselib/fatalcheck.h"

namespace {

const UInt8 s_au8SBox[256] = {
    0x63, 0x7C, 0x77, 0x7B, 0xF2, 0x6B, 0x6F, 0xC5, 0x30, 0x01, 0x67, 0x2B, 0xFE, 0xD7, 0xAB, 0x76, 0xCA, 0x82, 0xC9,
    0x7D, 0xFA, 0x59, 0x47, 0xF0, 0xAD, 0xD4, 0xA2, 0xAF, 0x9C, 0xA4, 0x72, 0xC0, 0xB7, 0xFD, 0x93, 0x26, 0x36, 0x3F,
    0xF7, 0xCC, 0x34, 0xA5, 0xE5, 0xF1, 0x71, 0xD8, 0x31, 0x15, 0x04, 0xC7, 0x23, 0xC3, 0x18, 0x96, 0x05, 0x9A, 0x07,
    0x12, 0x80, 0xE2, 0xEB, 0x27, 0xB2, 0x75, 0x09, 0x83, 0x2C, 0x1A, 0x1B, 0x6E, 0x5A, 0xA0, 0x52, 0x3B, 0xD6, 0xB3,
    0x29, 0xE3, 0x2F, 0x84, 0x53, 0xD1, 0x00, 0xED, 0x20, 0xFC, 0xB1, 0x5B, 0x6A, 0xCB, 0xBE, 0x39, 0x4A, 0x4C, 0x58,
    0xCF, 0xD0, 0xEF, 0xAA, 0xFB, 0x43, 0x4D, 0x33, 0x85, 0x45, 0xF9, 0x02, 0x7F, 0x50, 0x3C, 0x9F, 0xA8, 0x51, 0xA3,
    0x40, 0x8F, 0x92, 0x9D, 0x38, 0xF5, 0xBC, 0xB6, 0xDA, 0x21, 0x10, 0xFF, 0xF3, 0xD2, 0xCD, 0x0C, 0x13, 0xEC, 0x5F,
    0x97, 0x44, 0x17, 0xC4, 0xA7, 0x7E, 0x3D, 0x64, 0x5D, 0x19, 0x73, 0x60, 0x81, 0x4F, 0xDC, 0x22, 0x2A, 0x90, 0x88,
    0x46, 0xEE, 0xB8, 0x14, 0xDE, 0x5E, 0x0B, 0xDB, 0xE0, 0x32, 0x3A, 0x0A, 0x49, 0x06, 0x24, 0x5C, 0xC2, 0xD3, 0xAC,
    0x62, 0x91, 0x95, 0xE4, 0x79, 0xE7, 0xC8, 0x37, 0x6D, 0x8D, 0xD5, 0x4E, 0xA9, 0x6C, 0x56, 0xF4, 0xEA, 0x65, 0x7A,
    0xAE, 0x08, 0xBA, 0x78, 0x25, 0x2E, 0x1C, 0xA6, 0xB4, 0xC6, 0xE8, 0xDD, 0x74, 0x1F, 0x4B, 0xBD, 0x8B, 0x8A, 0x70,
    0x3E, 0xB5, 0x66, 0x48, 0x03, 0xF6, 0x0E, 0x61, 0x35, 0x57, 0xB9, 0x86, 0xC1, 0x1D, 0x9E, 0xE1, 0xF8, 0x98, 0x11,
    0x69, 0xD9, 0x8E, 0x94, 0x9B, 0x1E, 0x87, 0xE9, 0xCE, 0x55, 0x28, 0xDF, 0x8C, 0xA1, 0x89, 0x0D, 0xBF, 0xE6, 0x42,
    0x68, 0x41, 0x99, 0x2D, 0x0F, 0xB0, 0x54, 0xBB, 0x16,
};

inline UInt32 LoadBE32(const UInt8* p)
{
    // The casts come before the shifts because a byte promotes to signed int, where moving 0x80 or
    // more up by 24 bits would not fit.
    return (UInt32)p[0] << 24 | (UInt32)p[1] << 16 | (UInt32)p[2] << 8 | (UInt32)p[3];
}

inline UInt32 SubWord(UInt32 w)
{
    return (UInt32)s_au8SBox[w >> 24] << 24 | (UInt32)s_au8SBox[(w >> 16) & 0xFF] << 16 |
           (UInt32)s_au8SBox[(w >> 8) & 0xFF] << 8 | s_au8SBox[w & 0xFF];
}

inline UInt8 XTime(UInt8 a)
{
    // Doubles in the AES field: 0x80 shifts to 0x100, the XOR gives 0x11B and the cast leaves
    // 0x1B.
    return (UInt8)((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

void AddRoundKey(UInt8 st[16], const UInt32* rk)
{
    for (int c = 0; c < 4; ++c) {
        st[4 * c] ^= (UInt8)(rk[c] >> 24);
        st[4 * c + 1] ^= (UInt8)(rk[c] >> 16);
        st[4 * c + 2] ^= (UInt8)(rk[c] >> 8);
        st[4 * c + 3] ^= (UInt8)rk[c];
    }
}

// SubBytes and ShiftRows together; the state is column-major (byte 4c+r).
void SubShift(UInt8 st[16])
{
    UInt8 t[16];
    // Row r rotates left by r columns: byte 13 (column 3, row 1) comes from byte 1. The separate
    // array keeps source bytes intact until all are read.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[4 * c + r] = s_au8SBox[st[4 * ((c + r) & 3) + r]];
    memcpy(st, t, 16);
}

void MixColumns(UInt8 st[16])
{
    for (int c = 0; c < 4; ++c) {
        UInt8* col = st + 4 * c;
        // The copies matter: col[3] still needs the old a0 after col[0] has changed.
        UInt8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        UInt8 all = a0 ^ a1 ^ a2 ^ a3;
        // Equals 2*a0 ^ 3*a1 ^ a2 ^ a3, because a0 cancels out of the XOR of all four.
        col[0] ^= all ^ XTime(a0 ^ a1);
        col[1] ^= all ^ XTime(a1 ^ a2);
        col[2] ^= all ^ XTime(a2 ^ a3);
        col[3] ^= all ^ XTime(a3 ^ a0);
    }
}

// The counter block is one 128-bit big-endian number.
void IncrementCounter(UInt8 ctr[16])
{
    // Carries leftwards only while a byte wraps to 0: a tail of 00 FF becomes 01 00, and all FF
    // wraps to zero.
    for (int i = 15; i >= 0; --i)
        if (++ctr[i] != 0)
            break;
}

} // namespace

int drm_aes_set_encrypt_key(const UInt8* userKey, UInt32 bits, DRM_AES_KEY_T* key)
{
    if (userKey == nullptr || key == nullptr)
        return -1;
    if (bits != 128 && bits != 192 && bits != 256)
        return -2;
    const UInt32 nk = bits / 32;
    key->rounds = nk + 6;
    // One four-word key per round plus the initial one: 44 words for 128 bits, 60 for 256, which
    // exactly fills rd_key.
    const UInt32 total = 4 * (key->rounds + 1);
    UInt32* w = key->rd_key;
    for (UInt32 i = 0; i < nk; ++i)
        w[i] = LoadBE32(userKey + 4 * i);
    UInt32 rcon = 0x01;
    for (UInt32 i = nk; i < total; ++i) {
        UInt32 t = w[i - 1];
        if (i % nk == 0) {
            // Rotates left by one byte, 0x01020304 to 0x02030401, before substituting; the round
            // constant touches only the top byte.
            t = SubWord(t << 8 | t >> 24) ^ (rcon << 24);
            rcon = XTime((UInt8)rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Reached only with 256-bit keys (nk 8), first at word 12.
            t = SubWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    return 0;
}

void drm_aes_encrypt(const UInt8* in, UInt8* out, const DRM_AES_KEY_T* key)
{
    KIV_ASSERT(in && out && key);
    UInt8 st[16];
    memcpy(st, in, 16);
    AddRoundKey(st, key->rd_key);
    for (UInt32 round = 1; round < key->rounds; ++round) {
        SubShift(st);
        MixColumns(st);
        AddRoundKey(st, key->rd_key + 4 * round);
    }
    // The last round has no MixColumns, so it stands outside the loop.
    SubShift(st);
    AddRoundKey(st, key->rd_key + 4 * key->rounds);
    memcpy(out, st, 16);
}

void drm_aes_ctr128_encrypt(const UInt8* in, UInt8* out, UInt32 length, const DRM_AES_KEY_T* key,
                            UInt8 ivec[DRM_AES_BLOCK_SIZE], UInt8 ecount_buf[DRM_AES_BLOCK_SIZE], UInt32* num)
{
    KIV_ASSERT(in && out && key && ecount_buf && num);
    KIV_ASSERT(*num < 16);
    UInt32 n = *num;
    for (UInt32 i = 0; i < length; ++i) {
        // Position 0 means a fresh keystream block is due. From 0, 20 bytes use two blocks and
        // leave 4, so the next call continues at ecount_buf[4].
        if (n == 0) {
            drm_aes_encrypt(ivec, ecount_buf, key);
            IncrementCounter(ivec);
        }
        out[i] = in[i] ^ ecount_buf[n];
        n = (n + 1) % 16;
    }
    *num = n;
}

UInt32 DrmAesCtr128Encode(const UInt8* i_pIn, UInt32 i_u32Len, const UInt8* i_pKey, UInt8* o_pOut)
{
    if (i_pIn == nullptr || i_u32Len == 0 || i_pKey == nullptr || o_pOut == nullptr)
        return 1;
    DRM_AES_KEY_T tKey;
    if (drm_aes_set_encrypt_key(i_pKey, 128, &tKey) != 0)
        return 1;
    UInt8 au8Counter[DRM_AES_BLOCK_SIZE] = {0};
    UInt8 au8Stream[DRM_AES_BLOCK_SIZE] = {0};
    UInt32 u32Pos = 0;
    drm_aes_ctr128_encrypt(i_pIn, o_pOut, i_u32Len, &tKey, au8Counter, au8Stream, &u32Pos);
    return 0;
}
