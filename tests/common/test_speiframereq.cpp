// The switch message layout shared by the decoders (build) and the
// encoders (parse): the bytes of a built message and the checks of a
// received one at every length limit.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/speiframereq.h"

namespace {

// Writes each word most significant byte first, whatever the host's byte order, so 0x1000 becomes
// 00 00 10 00. The tail follows as raw bytes, with no terminator or padding.
std::vector<UInt8> Words(std::initializer_list<UInt32> i_lstWords, const std::string& i_strTail = "")
{
    std::vector<UInt8> vec;
    for (UInt32 u32 : i_lstWords) {
        // The index must be signed: after the shift by 0 it drops to -1, which ends the loop.
        for (int i = 3; i >= 0; --i)
            vec.push_back(static_cast<UInt8>(u32 >> (8 * i)));
    }
    vec.insert(vec.end(), i_strTail.begin(), i_strTail.end());
    return vec;
}

} // namespace

TEST(SpeIFrameReq, BuildsTheDecodersMessage)
{
    UInt8 au8Buf[128];
    // A non-zero fill exposes any zero word the builder leaves unwritten, as well as a write past
    // the end.
    std::memset(au8Buf, 0xEE, sizeof(au8Buf));
    ASSERT_EQ(BuildSpeIFrameReq(7, "001122334455", au8Buf, sizeof(au8Buf)), 48u);
    // Nine words take 36 bytes and the name 12, hence 48. The last word counts itself too: 4 + 12
    // = 16.
    EXPECT_EQ(std::vector<UInt8>(au8Buf, au8Buf + 48), Words({48, 0x1000, 0, 1, 0, 0, 0, 7, 16}, "001122334455"));
    EXPECT_EQ(au8Buf[48], 0xEE) << "nothing written past the message";
    // The buffer still holds the previous message, so the 7 and 16 in it must be overwritten with
    // 9 and 4.
    EXPECT_EQ(BuildSpeIFrameReq(9, "", au8Buf, sizeof(au8Buf)), 36u);
    EXPECT_EQ(std::vector<UInt8>(au8Buf, au8Buf + 36), Words({36, 0x1000, 0, 1, 0, 0, 0, 9, 4}));
    // One byte short of the 48 needed, then too small even for the nine words: both give 0.
    EXPECT_EQ(BuildSpeIFrameReq(9, "001122334455", au8Buf, 47), 0u);
    EXPECT_EQ(BuildSpeIFrameReq(9, "001122334455", au8Buf, 20), 0u);
}

TEST(SpeIFrameReq, ParseChecksEveryLength)
{
    // Rows mostly break one rule each. Length 17 claims 13 name bytes where 12 remain; 32 +
    // 0xFFFFFFF0 wraps to 16 in 32 bits, so a plain sum check would accept it. The 35-byte row
    // states its true total, leaving only its shortness to reject.
    const struct Case {
        const char* pszName;
        std::vector<UInt8> vecData;
        E_SpeIFrameReqCheck eWant;
        std::string strName;
    } aCases[] = {
        {"48-byte message", Words({48, 0x1000, 0, 1, 0, 0, 0, 7, 16}, "001122334455"), SPE_IFRAME_REQ_OK,
         "001122334455"},
        {"empty name", Words({36, 0, 0, 0, 0, 0, 0, 7, 4}), SPE_IFRAME_REQ_OK, ""},
        {"name shorter than the rest", Words({48, 0, 0, 0, 0, 0, 0, 7, 8}, "0011AABBCCDD"), SPE_IFRAME_REQ_OK, "0011"},
        {"TotalLength one short", Words({47, 0, 0, 0, 0, 0, 0, 7, 16}, "001122334455"), SPE_IFRAME_REQ_BAD_TOTAL, ""},
        {"TotalLength one long", Words({49, 0, 0, 0, 0, 0, 0, 7, 16}, "001122334455"), SPE_IFRAME_REQ_BAD_TOTAL, ""},
        {"name length 3", Words({48, 0, 0, 0, 0, 0, 0, 7, 3}, "001122334455"), SPE_IFRAME_REQ_BAD_NAME_LEN, ""},
        {"name length 0", Words({48, 0, 0, 0, 0, 0, 0, 7, 0}, "001122334455"), SPE_IFRAME_REQ_BAD_NAME_LEN, ""},
        {"name one past the end", Words({48, 0, 0, 0, 0, 0, 0, 7, 17}, "001122334455"), SPE_IFRAME_REQ_BAD_NAME_LEN,
         ""},
        {"name length wrapping 32 bits", Words({48, 0, 0, 0, 0, 0, 0, 7, 0xFFFFFFF0u}, "001122334455"),
         SPE_IFRAME_REQ_BAD_NAME_LEN, ""},
        {"name length 2^32-1", Words({48, 0, 0, 0, 0, 0, 0, 7, 0xFFFFFFFFu}, "001122334455"),
         SPE_IFRAME_REQ_BAD_NAME_LEN, ""},
        {"35 bytes", Words({35, 0, 0, 0, 0, 0, 0, 0}, "abc"), SPE_IFRAME_REQ_SHORT, ""},
        {"3 bytes", {0, 0, 3}, SPE_IFRAME_REQ_SHORT, ""},
        {"nothing", {}, SPE_IFRAME_REQ_SHORT, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // An exact-size copy: a read past the datagram is a heap overflow
        // under the sanitizer builds.
        std::vector<UInt8> vecExact(c.vecData);
        T_SpeIFrameReq stReq;
        EXPECT_EQ(ParseSpeIFrameReq(vecExact.data(), static_cast<UInt32>(vecExact.size()), &stReq), c.eWant);
        if (c.eWant == SPE_IFRAME_REQ_OK) {
            EXPECT_EQ(stReq.SwitchSeq, 7u);
            // Built from pointer and length because the message carries no terminator; the length
            // excludes the 4 bytes of the length word.
            EXPECT_EQ(std::string(stReq.pTxNameValue, stReq.u32TxNameValueLen), c.strName);
        } else {
            EXPECT_EQ(stReq.pTxNameValue, nullptr);
        }
    }
}
