// AES (FIPS-197) block encryption and CTR mode (NIST SP 800-38A) for the
// muxer's optional payload scrambling of key-frame TS packets.
//
// This is obfuscation, not protection: every scrambled packet restarts the
// counter at zero, so all of them are XORed with the same keystream prefix,
// and the key travels in the muxer's configuration in clear.
#ifndef TSLIB_DRM_CRYPT_AES_H
#define TSLIB_DRM_CRYPT_AES_H

#include "baselib/ostypes.h"

#define DRM_AES_MAXNR 14
#define DRM_AES_BLOCK_SIZE 16

typedef struct {
    UInt32 rd_key[4 * (DRM_AES_MAXNR + 1)]; // round keys, big-endian column words
    UInt32 rounds;                          // 10, 12 or 14
} DRM_AES_KEY_T;

// 0; -1 for a null key or record; -2 for a size other than 128, 192 or 256 bits.
int drm_aes_set_encrypt_key(const UInt8* userKey, UInt32 bits, DRM_AES_KEY_T* key);

// Encrypts one 16-byte block.
void drm_aes_encrypt(const UInt8* in, UInt8* out, const DRM_AES_KEY_T* key);

// CTR mode over length bytes; the counter block, keystream block and position
// in it carry the state from one call to the next.
void drm_aes_ctr128_encrypt(const UInt8* in, UInt8* out, UInt32 length, const DRM_AES_KEY_T* key,
                            UInt8 ivec[DRM_AES_BLOCK_SIZE], UInt8 ecount_buf[DRM_AES_BLOCK_SIZE], UInt32* num);

// One-shot CTR with a 128-bit key and a zero counter block. 0, or 1 for a
// null pointer, zero length or a key that cannot be expanded (output untouched).
UInt32 DrmAesCtr128Encode(const UInt8* i_pIn, UInt32 i_u32Len, const UInt8* i_pKey, UInt8* o_pOut);

#endif
