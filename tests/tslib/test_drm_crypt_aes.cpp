// AES block cipher against the FIPS-197 vectors and the CTR one-shot used to
// scramble TS payloads.
#include <vector>

#include <gtest/gtest.h>

#include "drm_crypt_aes.h"

namespace {

// Hex turns digit pairs into bytes, so keys and expected outputs can be written as text; a lone
// last digit is ignored. The tests work upwards from there: key setup with single-block
// encryption, then the one-shot counter mode, then the stateful counter call, which is compared
// with the one-shot result. The last test covers refused arguments.
std::vector<UInt8> Hex(const char* s)
{
    std::vector<UInt8> v;
    for (; s[0] && s[1]; s += 2)
        v.push_back((UInt8)std::stoul(std::string(s, 2), nullptr, 16));
    return v;
}

} // namespace

TEST(DrmAes, FipsAppendixCVectors)
{
    struct {
        UInt32 u32Bits;
        const char* pszKey;
        const char* pszOut;
    } aCases[] = {
        {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const std::vector<UInt8> vecPlain = Hex("00112233445566778899aabbccddeeff");
    for (const auto& c : aCases) {
        DRM_AES_KEY_T tKey;
        ASSERT_EQ(drm_aes_set_encrypt_key(Hex(c.pszKey).data(), c.u32Bits, &tKey), 0);
        // The round count follows from the key size: 128 bits give 10, 192 give 12 and 256 give
        // 14.
        EXPECT_EQ(tKey.rounds, c.u32Bits / 32 + 6);
        UInt8 au8Out[16];
        drm_aes_encrypt(vecPlain.data(), au8Out, &tKey);
        EXPECT_EQ(std::vector<UInt8>(au8Out, au8Out + 16), Hex(c.pszOut)) << c.u32Bits;
    }
    DRM_AES_KEY_T tKey;
    UInt8 au8Key[32] = {0};
    EXPECT_EQ(drm_aes_set_encrypt_key(nullptr, 128, &tKey), -1);
    EXPECT_EQ(drm_aes_set_encrypt_key(au8Key, 128, nullptr), -1);
    // An unsupported key size has its own code, distinct from the -1 for a null pointer.
    EXPECT_EQ(drm_aes_set_encrypt_key(au8Key, 64, &tKey), -2);
}

TEST(DrmAes, CtrKeystreamAndRoundTrip)
{
    const UInt8 au8ZeroKey[16] = {0};
    // XOR with zero input leaves the keystream itself in the output, so it can be compared
    // directly.
    std::vector<UInt8> vecZero(32, 0), vecOut(32, 0);
    ASSERT_EQ(DrmAesCtr128Encode(vecZero.data(), 32, au8ZeroKey, vecOut.data()), 0u);
    // Block 0 = AES(0, 00..00), block 1 = AES(0, 00..01).
    EXPECT_EQ(vecOut, Hex("66e94bd4ef8a2c3b884cfa59ca342b2e58e2fccefa7e3061367f1d57a4e7455a"));

    const UInt8 au8Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 173 is ten blocks of 16 plus 13 bytes, so the partial last block is covered as well.
    std::vector<UInt8> vecIn(173);
    for (size_t i = 0; i < vecIn.size(); ++i)
        vecIn[i] = (UInt8)(i * 7 + 3);
    std::vector<UInt8> vecEnc(vecIn.size()), vecDec(vecIn.size());
    ASSERT_EQ(DrmAesCtr128Encode(vecIn.data(), (UInt32)vecIn.size(), au8Key, vecEnc.data()), 0u);
    EXPECT_NE(vecEnc, vecIn);
    // Encrypting again decrypts: the one-shot takes no counter, so both calls produce the same
    // keystream and the two XORs cancel.
    ASSERT_EQ(DrmAesCtr128Encode(vecEnc.data(), (UInt32)vecEnc.size(), au8Key, vecDec.data()), 0u);
    EXPECT_EQ(vecDec, vecIn);
    // In place works too.
    ASSERT_EQ(DrmAesCtr128Encode(vecEnc.data(), (UInt32)vecEnc.size(), au8Key, vecEnc.data()), 0u);
    EXPECT_EQ(vecEnc, vecIn);

    // The state carried between calls continues the keystream mid-block.
    DRM_AES_KEY_T tKey;
    ASSERT_EQ(drm_aes_set_encrypt_key(au8Key, 128, &tKey), 0);
    // The zero counter matches the one-shot's starting point. Counter, keystream block and offset
    // must pass untouched from one call to the next.
    UInt8 au8Ctr[16] = {0}, au8Stream[16] = {0};
    UInt32 u32Num = 0;
    std::vector<UInt8> vecParts(vecIn.size());
    drm_aes_ctr128_encrypt(vecIn.data(), vecParts.data(), 5, &tKey, au8Ctr, au8Stream, &u32Num);
    EXPECT_EQ(u32Num, 5u);
    // Starts at offset 5, so the first 11 bytes use up the block left by the previous call; the
    // other 157 take nine full blocks and 13 bytes of a tenth.
    drm_aes_ctr128_encrypt(vecIn.data() + 5, vecParts.data() + 5, 168, &tKey, au8Ctr, au8Stream, &u32Num);
    std::vector<UInt8> vecWhole(vecIn.size());
    DrmAesCtr128Encode(vecIn.data(), (UInt32)vecIn.size(), au8Key, vecWhole.data());
    EXPECT_EQ(vecParts, vecWhole);
}

TEST(DrmAes, CtrRejectsBadArgumentsWithoutTouchingOutput)
{
    const UInt8 au8Key[16] = {0};
    UInt8 au8In[4] = {1, 2, 3, 4};
    UInt8 au8Out[4] = {9, 9, 9, 9};
    EXPECT_EQ(DrmAesCtr128Encode(au8In, 0, au8Key, au8Out), 1u);
    EXPECT_EQ(DrmAesCtr128Encode(nullptr, 4, au8Key, au8Out), 1u);
    EXPECT_EQ(DrmAesCtr128Encode(au8In, 4, nullptr, au8Out), 1u);
    EXPECT_EQ(DrmAesCtr128Encode(au8In, 4, au8Key, nullptr), 1u);
    // Checked once after all the calls, so a write by any of the three that were given this buffer
    // would show.
    for (UInt8 b : au8Out)
        EXPECT_EQ(b, 9);
}
