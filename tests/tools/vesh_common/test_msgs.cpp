// Wire layouts of the serial-over-IP datagrams and the hex text conversions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "veshcommon/feedbackmsg.h"
#include "veshcommon/hextext.h"
#include "veshcommon/veshinitmsg.h"
#include "veshcommon/veshmsg.h"

namespace {

// Pins the byte layout of three datagrams and the conversions between hex text and bytes. Input
// for the decoders is written by hand with PutU32, and encoder output is read at fixed offsets
// with GetU32, so a mistake shared by an encoder and its decoder still shows. Numbers go most
// significant byte first, and a variable text follows a length field that counts its own four
// bytes as well. The refusal cases bend one part of an otherwise good datagram.
void PutU32(std::vector<UInt8>& io_vec, UInt32 i_u32)
{
    io_vec.push_back(static_cast<UInt8>(i_u32 >> 24));
    io_vec.push_back(static_cast<UInt8>(i_u32 >> 16));
    io_vec.push_back(static_cast<UInt8>(i_u32 >> 8));
    io_vec.push_back(static_cast<UInt8>(i_u32));
}

// The caller must make sure that four bytes exist from i_uPos on, as the index is not checked.
// Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
UInt32 GetU32(const std::vector<UInt8>& i_vec, size_t i_uPos)
{
    return (UInt32(i_vec[i_uPos]) << 24) | (UInt32(i_vec[i_uPos + 1]) << 16) | (UInt32(i_vec[i_uPos + 2]) << 8) |
           UInt32(i_vec[i_uPos + 3]);
}

// A 0x3002 datagram written byte by byte, with the two length fields as
// given (so they can lie).
std::vector<UInt8> VeshDatagram(const std::string& i_strContent, const std::string& i_strPath, UInt32 i_u32ContentField,
                                UInt32 i_u32PathField, UInt32 i_u32Total)
{
    // The fixed part is 69 bytes: six head numbers (24), nine line settings (36), the parity
    // character at offset 60, and two length fields of 4 bytes.
    std::vector<UInt8> vec;
    PutU32(vec, i_u32Total);
    PutU32(vec, 0x3002);
    for (UInt32 u : {7u, 1u, 0u, 0u})
        PutU32(vec, u);
    // In order: Baudrate, DataBit, StopBit, HexMode, NeedReturn, NeedEnter, DtrDsr, RtsCts, Time.
    // Mostly different values make swapped fields show up in the decode test.
    for (UInt32 u : {9600u, 7u, 2u, 1u, 1u, 0u, 3u, 4u, 25u})
        PutU32(vec, u);
    vec.push_back('E');
    PutU32(vec, i_u32ContentField);
    vec.insert(vec.end(), i_strContent.begin(), i_strContent.end());
    PutU32(vec, i_u32PathField);
    vec.insert(vec.end(), i_strPath.begin(), i_strPath.end());
    return vec;
}

// Builds a datagram whose lengths agree. For "A\0B" and "/dev/ttyS0" the fields are 3 + 4 = 7 and
// 10 + 4 = 14, and the total is 69 + 3 + 10 = 82.
std::vector<UInt8> GoodVesh(const std::string& i_strContent, const std::string& i_strPath)
{
    UInt32 u32C = static_cast<UInt32>(i_strContent.size());
    UInt32 u32P = static_cast<UInt32>(i_strPath.size());
    return VeshDatagram(i_strContent, i_strPath, u32C + 4, u32P + 4, 69 + u32C + u32P);
}

TEST(VeshMsg, DecodesEveryFieldAndKeepsZeroBytesOfTheContent)
{
    // The explicit length keeps the zero byte and the B; without it the string would end after
    // "A".
    std::string strContent("A\0B", 3);
    std::vector<UInt8> vec = GoodVesh(strContent, "/dev/ttyS0");
    ASSERT_EQ(vec.size(), 82u);
    CVeshMsg objMsg;
    ASSERT_EQ(objMsg.Decode(vec.data(), static_cast<UInt32>(vec.size())), 0);
    EXPECT_EQ(objMsg.Head.TotalLength, 82u);
    EXPECT_EQ(objMsg.Head.CommandID, 0x3002u);
    EXPECT_EQ(objMsg.Head.SequenceID, 7u);
    EXPECT_EQ(objMsg.Head.Version, 1u);
    EXPECT_EQ(objMsg.Baudrate, 9600u);
    EXPECT_EQ(objMsg.DataBit, 7u);
    EXPECT_EQ(objMsg.StopBit, 2u);
    EXPECT_EQ(objMsg.HexMode, 1u);
    EXPECT_EQ(objMsg.NeedReturn, 1u);
    EXPECT_EQ(objMsg.NeedEnter, 0u);
    EXPECT_EQ(objMsg.DtrDsr, 3u);
    EXPECT_EQ(objMsg.RtsCts, 4u);
    EXPECT_EQ(objMsg.Time, 25u);
    EXPECT_EQ(objMsg.CRMode, 'E');
    EXPECT_EQ(objMsg.Content, strContent);
    EXPECT_EQ(objMsg.UartPort, "/dev/ttyS0");

    T_UartCfg stCfg = objMsg.ToUartCfg();
    EXPECT_EQ(stCfg.Baudrate, 9600u);
    EXPECT_EQ(stCfg.Time, 25u);
    EXPECT_EQ(stCfg.CRMode, 'E');
    EXPECT_EQ(stCfg.UartPort, "/dev/ttyS0");
}

TEST(VeshMsg, EncodeWritesTheToolsDatagram)
{
    // Empty content and "/dev/ttyS0": 79 bytes, length fields 4 and 14.
    CVeshMsg objOut(115200, 8, 1, 0, 1, 1, 'n', "", "/dev/ttyS0");
    // Encode gets a bare pointer and no size, so the buffer must be made with GetEncodedLength
    // first.
    std::vector<UInt8> vec(objOut.GetEncodedLength());
    ASSERT_EQ(objOut.Encode(vec.data()), 79u);
    EXPECT_EQ(GetU32(vec, 0), 79u);
    EXPECT_EQ(GetU32(vec, 4), 0x3002u);
    EXPECT_EQ(GetU32(vec, 8), 0u);
    EXPECT_EQ(GetU32(vec, 12), 1u);
    EXPECT_EQ(GetU32(vec, 48), 0u);   // DtrDsr
    EXPECT_EQ(GetU32(vec, 52), 0u);   // RtsCts
    EXPECT_EQ(GetU32(vec, 56), 100u); // Time of the tool
    EXPECT_EQ(vec[60], 'n');
    // The single parity byte at 60 puts the length fields at the odd offsets 61 and 65, so they
    // have to be read byte by byte.
    EXPECT_EQ(GetU32(vec, 61), 4u);
    EXPECT_EQ(GetU32(vec, 65), 14u);
    EXPECT_EQ(std::string(vec.begin() + 69, vec.end()), "/dev/ttyS0");
    EXPECT_EQ(objOut.Head.TotalLength, 79u);

    // Raw content with a zero byte goes out whole and reads back whole.
    CVeshMsg objRaw(9600, 8, 1, 2, 0, 0, 'o', std::string("x\0y", 3), "/dev/ttyAMA1");
    std::vector<UInt8> vecRaw(objRaw.GetEncodedLength());
    objRaw.Encode(vecRaw.data());
    CVeshMsg objIn;
    ASSERT_EQ(objIn.Decode(vecRaw.data(), static_cast<UInt32>(vecRaw.size())), 0);
    EXPECT_EQ(objIn.Content, std::string("x\0y", 3));
    EXPECT_EQ(objIn.UartPort, "/dev/ttyAMA1");
    EXPECT_EQ(objIn.CRMode, 'o');
}

TEST(VeshMsg, RefusesLengthsThatDoNotAddUp)
{
    const std::string strC = "41 0d";
    const std::string strP = "/dev/ttyS0";
    // The matching fields for these texts are 9 and 14, with a total of 84; a row departs from
    // them in one place.
    const UInt32 u32Good = 69 + 5 + 10;
    // The huge fields would wrap a 32-bit sum of offset and length, so adding first and comparing
    // afterwards could let them through. A content field of 10 swallows the first byte of the path
    // field, which then reads 0x00000E2F, far past the end. In the last row all lengths agree, so
    // the zero byte alone is the reason for refusal.
    struct Case {
        const char* pszName;
        std::vector<UInt8> vecData;
    } aCases[] = {
        {"total says more", VeshDatagram(strC, strP, 9, 14, u32Good + 1)},
        {"content field past the end", VeshDatagram(strC, strP, 0xFFFFFFF0u, 14, u32Good)},
        {"content field below its own size", VeshDatagram(strC, strP, 3, 14, u32Good)},
        {"content field one too long", VeshDatagram(strC, strP, 10, 14, u32Good)},
        {"path field too short", VeshDatagram(strC, strP, 9, 13, u32Good)},
        {"path field past the end", VeshDatagram(strC, strP, 9, 0xFFFFFFFFu, u32Good)},
        {"path field below its own size", VeshDatagram(strC, strP, 9, 2, u32Good)},
        {"zero byte in the path", GoodVesh(strC, std::string("/dev/tty\0S0", 11))},
    };
    for (Case& c : aCases) {
        CVeshMsg objMsg;
        EXPECT_EQ(objMsg.Decode(c.vecData.data(), static_cast<UInt32>(c.vecData.size())), -1) << c.pszName;
        // A refused datagram must not leave a port name behind that a caller could go on to open.
        EXPECT_TRUE(objMsg.UartPort.empty()) << c.pszName;
    }
    // Shorter than the fixed part, with a TotalLength that says so.
    std::vector<UInt8> vecShort = VeshDatagram("", "", 4, 4, 68);
    // Now 68 bytes long with a total of 68, so the total check passes and the missing byte of the
    // path field has to be noticed.
    vecShort.pop_back();
    CVeshMsg objMsg;
    EXPECT_EQ(objMsg.Decode(vecShort.data(), static_cast<UInt32>(vecShort.size())), -1);
    // Empty content and path are well formed.
    std::vector<UInt8> vecEmpty = GoodVesh("", "");
    // The same object decodes well after a refusal, here with the smallest good size of 69 bytes.
    EXPECT_EQ(objMsg.Decode(vecEmpty.data(), static_cast<UInt32>(vecEmpty.size())), 0);
}

TEST(VeshInitMsg, ReadsAddressAndPortOfExactlyThirtyBytes)
{
    std::vector<UInt8> vec;
    PutU32(vec, 30);
    PutU32(vec, 0x3001);
    for (int i = 0; i < 4; ++i)
        PutU32(vec, 0);
    // Address 0xE2020000 is 3791781888, and the two port bytes 0x1388 are 5000. With the 24-byte
    // head that makes 30 bytes.
    for (UInt8 b : {0xE2, 0x02, 0x00, 0x00, 0x13, 0x88})
        vec.push_back(b);
    CVeshInitMsg objMsg;
    ASSERT_EQ(objMsg.Decode(vec.data(), 30), 0);
    EXPECT_EQ(objMsg.IP, 3791781888u);
    EXPECT_EQ(objMsg.Port, 5000u);

    std::vector<UInt8> vecLong = vec;
    vecLong.push_back(0);
    // The total is raised to 31 to match the extra byte, so the refusal comes from the size itself
    // and not from a mismatch.
    vecLong[3] = 31;
    CVeshInitMsg objLong;
    EXPECT_EQ(objLong.Decode(vecLong.data(), 31), -1);
    EXPECT_EQ(objLong.Decode(vec.data(), 29), -1);
    EXPECT_EQ(objLong.IP, 0u);
}

TEST(FeedBackMsg, LayoutForHostAndData)
{
    // Four-character host, five data bytes: 42 bytes.
    CFeedBackMsg objMsg("host", 0x101, "41 0D");
    // The 0xAA fill makes any byte that Encode skips stand out from the expected zeros.
    std::vector<UInt8> vec(objMsg.GetEncodedLength(), 0xAA);
    ASSERT_EQ(objMsg.Encode(vec.data()), 42u);
    EXPECT_EQ(GetU32(vec, 0), 42u);
    EXPECT_EQ(GetU32(vec, 4), 0x2001u);
    EXPECT_EQ(GetU32(vec, 8), 0u);
    EXPECT_EQ(GetU32(vec, 12), 1u);
    EXPECT_EQ(GetU32(vec, 16), 0u);
    EXPECT_EQ(GetU32(vec, 20), 0u);
    // The host field is 4 + 4 = 8. The sum is 24 head bytes, 8 for the host, 1 for the hex setting
    // and 4 + 5 for the data, 42 in all.
    EXPECT_EQ(GetU32(vec, 24), 8u);
    EXPECT_EQ(std::string(vec.begin() + 28, vec.begin() + 32), "host");
    EXPECT_EQ(vec[32], 0x01); // low byte of the hex setting
    EXPECT_EQ(GetU32(vec, 33), 9u);
    EXPECT_EQ(std::string(vec.begin() + 37, vec.end()), "41 0D");

    // Raw data keeps every byte after a zero byte.
    std::string strRaw("\x01\x00\x02", 3);
    CFeedBackMsg objRaw("h", 2, strRaw);
    std::vector<UInt8> vecRaw(objRaw.GetEncodedLength());
    objRaw.Encode(vecRaw.data());
    // The one-letter host moves the data field to 24 + 4 + 1 + 1 = 30; it holds 4 + 3 = 7.
    EXPECT_EQ(GetU32(vecRaw, 30), 7u);
    EXPECT_EQ(std::string(vecRaw.begin() + 34, vecRaw.end()), strRaw);
}

TEST(HexText, ContentToBytes)
{
    // A token is read as a hex number and cut to its low byte: "100" gives 00, "-1" gives FF, "4g"
    // stops at 04 and "zz" gives 00. A zero byte ends the text. That literal is written in two
    // pieces because "\042" in one piece would be a single octal escape.
    struct Case {
        std::string strText;
        std::string strBytes;
    } aCases[] = {
        {"41 0d", std::string("\x41\x0D", 2)},
        {"  41   0d  ", std::string("\x41\x0D", 2)},
        {"00 ff 100 0x7f -1 zz 4g", std::string("\x00\xFF\x00\x7F\xFF\x00\x04", 7)},
        {"", ""},
        {"   ", ""},
        {std::string("41\0"
                     "42",
                     5),
         "\x41"},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(HexTextToBytes(c.strText), c.strBytes) << c.strText;

    // Only the first 1024 characters count: 342 tokens "ab " fill 1026.
    std::string strLong;
    for (int i = 0; i < 342; ++i)
        strLong += "ab ";
    // 341 tokens fill 1023 characters, so character 1024 is the "a" of the last token, which still
    // yields a byte.
    EXPECT_EQ(HexTextToBytes(strLong).size(), 342u);
    strLong = std::string(1023, ' ') + "12";
    // The limit falls between the two digits: "1" is character 1024 and "2" is dropped.
    EXPECT_EQ(HexTextToBytes(strLong), std::string("\x01", 1));
}

TEST(HexText, BytesToText)
{
    const UInt8 au8Bytes[] = {0x41, 0x0A, 0xFF};
    EXPECT_EQ(ToHexText(au8Bytes, 3), "41 0A FF");
    EXPECT_EQ(ToHexText(au8Bytes, 0), "");
    std::vector<UInt8> vecFull(5120, 0x5A);
    // Three characters per byte less the blank missing after the last: 5120 * 3 - 1 = 15359.
    EXPECT_EQ(ToHexText(vecFull.data(), 5120).size(), 15359u);
    EXPECT_EQ(DigitToChar(9), '9');
    EXPECT_EQ(DigitToChar(10), 'A');
    EXPECT_EQ(DigitToChar(35), 'Z');
    // Past 'Z' the digits go on with lower-case letters.
    EXPECT_EQ(DigitToChar(36), 'a');
}

} // namespace
