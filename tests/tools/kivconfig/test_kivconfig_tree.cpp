// The parameter tree's rules that no model table reaches: IDs past the tenth
// child and at the 36-child limit, removal gaps, and the text forms of values.
#include <string>

#include <gtest/gtest.h>

#include "paramconvert.h"
#include "paramnode.h"
#include "timingtext.h"

namespace {

// Grows parameter trees from an empty root through GetOrAddChild and compares the ID text of the
// nodes that come back. An ID is a kind letter followed by one character per level, so the order
// of the calls decides the expected texts. The later tests need no tree: they turn texts into
// values and back through the convert functions, which write through a pointer and report success
// separately, and they rewrite timing texts in place.
TEST(KivConfigTree, IdsFollowSiblingIndicesAndSurviveRemoval)
{
    static const char* const s_apszTitles[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
                                               "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23",
                                               "24", "25", "26", "27", "28", "29", "30", "31", "32", "33", "34", "35"};
    CParamNode objRoot;
    EXPECT_STREQ(objRoot.GetOrAddChild("A")->GetID(), "M0");
    CParamNode* pM1 = objRoot.GetOrAddChild("B");
    // Children are found by title, so asking for "B" again returns the same node. Asking for "b"
    // adds a third child at index 2, which is why "C" further down sits at index 3.
    EXPECT_EQ(objRoot.GetOrAddChild("B"), pM1);
    EXPECT_NE(objRoot.GetOrAddChild("b"), pM1); // titles are case-sensitive
    CParamNode* pLast = nullptr;
    for (const char* pszTitle : s_apszTitles)
        pLast = pM1->GetOrAddChild(pszTitle);
    // The titles equal the sibling indices, so "10" has index 10, written 'A': M, 1 for "B", A.
    // Index 35 gives 'Z'.
    EXPECT_STREQ(pM1->GetOrAddChild("10")->GetID(), "M1A");
    EXPECT_STREQ(pLast->GetID(), "M1Z");
    EXPECT_EQ(pLast->GetDepth(), 2u);

    // A parameter leaf changes only its kind letter.
    CParamNode* pLeaf = pM1->GetOrAddChild("10")->GetOrAddChild("x");
    // SetAttr turns the node into a parameter even with a null attribute: M1A0 becomes P1A0.
    pLeaf->SetAttr(nullptr);
    EXPECT_STREQ(pLeaf->GetID(), "P1A0");

    // Removing a child leaves a gap; the next new child takes the index
    // after the last one.
    CParamNode* pGroup = objRoot.GetOrAddChild("C");
    CParamNode* pFirst = pGroup->GetOrAddChild("a");
    CParamNode* pSecond = pGroup->GetOrAddChild("b");
    pGroup->RemoveChild(pFirst);
    EXPECT_EQ(pGroup->GetFirstChild(), pSecond);
    // "C" is child 3 of the root and "b" keeps index 1 after "a" has gone, so "c" gets 2: M32.
    // Reusing the gap would give M30.
    EXPECT_STREQ(pGroup->GetOrAddChild("c")->GetID(), "M32");
    pGroup->RemoveChild(pGroup->GetOrAddChild("c"));
    // With "c" removed, "b" at index 1 is the last child again, so index 2 is given out a second
    // time.
    EXPECT_STREQ(pGroup->GetOrAddChild("d")->GetID(), "M32");
}

TEST(KivConfigTree, MoreThanThirtySixChildrenIsAProgrammingError)
{
    EXPECT_EQ(GetIDChar(35), 'Z');
    // EXPECT_DEATH runs the call in a child process, so the failed assertion does not end the test
    // run. The text is a regular expression, hence the escaped plus.
    EXPECT_DEATH(GetIDChar(36), "i_u32ModuleCnt <= 9 \\+ 26");
}

TEST(KivConfigTree, ValueTexts)
{
    struct BoolCase {
        const char* pszText;
        bool bValid;
        Bool bValue;
    };
    // Numbers may have leading blanks and trailing text (" 7x" is true), while words must match
    // exactly: " y" and "ENABLE" are refused.
    const BoolCase aBools[] = {
        {"1", true, TRUE},      {" 7x", true, TRUE},      {"0", true, FALSE},       {"-0", true, FALSE},
        {"true", true, TRUE},   {"y", true, TRUE},        {"Enable", true, TRUE},   {"enable", true, TRUE},
        {"false", true, FALSE}, {"n", true, FALSE},       {"Disable", true, FALSE}, {"disable", true, FALSE},
        {"yes", false, FALSE},  {"ENABLE", false, FALSE}, {"", false, FALSE},       {" y", false, FALSE},
    };
    for (const BoolCase& c : aBools) {
        Bool bValue = 2; // neither: shows an untouched value
        EXPECT_EQ(ConvertStr2Value(E_ATTR_BOOL, c.pszText, &bValue) != FALSE, c.bValid) << c.pszText;
        EXPECT_EQ(bValue, c.bValid ? c.bValue : 2) << c.pszText;
    }
    Bool bTrue = TRUE;
    EXPECT_EQ(ConvertValue2Str(E_ATTR_BOOL, &bTrue, BOOL_TEXT_YES_NO), "y");
    EXPECT_EQ(ConvertValue2Str(E_ATTR_BOOL, &bTrue, BOOL_TEXT_ENABLE), "Enable");
    EXPECT_EQ(ConvertValue2Str(E_ATTR_BOOL, &bTrue, BOOL_TEXT_TRUE_FALSE), "true");

    UInt32 u32Value = 7;
    EXPECT_FALSE(ConvertStr2Value(E_ATTR_UINT, "abc", &u32Value));
    // A refused text leaves the old 7 in place, so a caller can preset a default.
    EXPECT_EQ(u32Value, 7u);
    EXPECT_TRUE(ConvertStr2Value(E_ATTR_UINT, "12kbps", &u32Value));
    EXPECT_EQ(ConvertValue2Str(E_ATTR_UINT, &u32Value, 0), "12");
    SInt32 s32Value = 0;
    EXPECT_TRUE(ConvertStr2Value(E_ATTR_INT, "-100", &s32Value));
    EXPECT_EQ(ConvertValue2Str(E_ATTR_INT, &s32Value, 0), "-100");
}

TEST(KivConfigTree, TimingTexts)
{
    // Without an underscore there is no rate to mark with '@', yet "Hz" is still appended: AUTO
    // becomes AUTOHz.
    const std::pair<const char*, const char*> aCases[] = {
        {"1080P_60", "1080P@60Hz"}, {"1920X1080_60", "1920x1080@60Hz"}, {"AUTO", "AUTOHz"}, {"NTSC", "NTSCHz"}};
    for (const auto& c : aCases) {
        std::string strText = c.first;
        TimingToExported(&strText);
        EXPECT_EQ(strText, c.second);
        TimingToStored(&strText);
        EXPECT_EQ(strText, c.first);
    }
    std::string strText = "AUTO";
    // A text without the "Hz" ending passes unchanged, so converting an already stored text does
    // no harm.
    TimingToStored(&strText);
    EXPECT_EQ(strText, "AUTO");
    EXPECT_TRUE(IsTimingTitle("HDMI output timing"));
    EXPECT_FALSE(IsTimingTitle("Output Timing"));
}

} // namespace
