// Reference table and hash table.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "baselib/hashtable.h"
#include "baselib/reftable.h"

namespace {

// A record with its own key bytes.
struct Rec {
    // The record hands its own address to objRef, and Resolve later gives that address back
    // through GetObject, so a record has to stay where it is while it is registered.
    explicit Rec(const char* i_pszKey)
    {
        // At most 31 bytes are copied into the zeroed array, so a terminator remains even for a
        // longer key and the strlen below ends inside szKey.
        std::strncpy(szKey, i_pszKey, sizeof(szKey) - 1);
        objRef.Set(this, CPLString(szKey, static_cast<UInt32>(std::strlen(szKey))));
    }
    char szKey[32] = {};
    CRef objRef;
};

} // namespace

TEST(HashString, SampledBytesTimesLength)
{
    struct Case {
        std::string bytes;
        UInt32 hash;
    };
    // The rows fit five samples at positions 0, q, 2q, 3q and length - 1, with q = length / 4,
    // summed and multiplied by the length. For "abcdefgh", q is 2 and the samples are a, c, e, g
    // and h. The 0xff row gives 4 * 1275 = 5100 only if bytes are read as unsigned.
    const Case cases[] = {
        {std::string("\x01\x00\x00\x00", 4), 4},       // 4 x (1)
        {"a", 1 * (97 * 5)},                           // q = 0: p[0] five times
        {"abcdefgh", 8 * (97 + 99 + 101 + 103 + 104)}, // q = 2
        {std::string("\xff\xff\xff\xff", 4), 4 * 255 * 5},
    };
    for (const Case& c : cases) {
        std::string s = c.bytes;
        // The length is passed explicitly because the first row holds zero bytes that a terminator
        // search would stop at.
        CPLString str(&s[0], static_cast<UInt32>(s.size()));
        EXPECT_EQ(CRefTableUtils::HashString(&str), c.hash) << c.bytes;
    }
}

TEST(RefTable, RegisterResolveReleaseAndDuplicates)
{
    CRefTable table(1193);
    Rec a("alpha"), a2("alpha"), b("beta");
    EXPECT_EQ(table.Register(&a.objRef), 0);
    // Result 1 reports that the key is already present. a2 is not linked, which is why the table
    // counts two records after three calls.
    EXPECT_EQ(table.Register(&a2.objRef), 1);
    EXPECT_EQ(table.Register(&b.objRef), 0);
    EXPECT_EQ(table.GetNumRefsInTable(), 2u);

    char szKey[] = "alpha";
    CPLString key(szKey, 5);
    // Resolve takes a reference that the caller must give back with Release; the count goes 0, 1,
    // 0 here.
    CRef* p = table.Resolve(&key);
    ASSERT_EQ(p, &a.objRef);
    EXPECT_EQ(p->GetObject(), &a);
    EXPECT_EQ(a.objRef.GetRefCount(), 1u);
    table.Release(p);
    EXPECT_EQ(a.objRef.GetRefCount(), 0u);

    char szAbsent[] = "alph";
    // A proper prefix of "alpha" must miss, so equal leading bytes alone are no match.
    CPLString absent(szAbsent, 4);
    EXPECT_EQ(table.Resolve(&absent), nullptr);

    // RegisterOrResolve: new key adds, existing key resolves.
    Rec c("gamma");
    // Null means the record was linked and no reference was taken. Otherwise the existing record
    // comes back with its count raised, and the one passed in stays out of the table.
    EXPECT_EQ(table.RegisterOrResolve(&c.objRef), nullptr);
    Rec c2("gamma");
    EXPECT_EQ(table.RegisterOrResolve(&c2.objRef), &c.objRef);
    EXPECT_EQ(c.objRef.GetRefCount(), 1u);
    // The reference from the call above is still held, so this refuses at once instead of waiting
    // as UnRegister does.
    EXPECT_FALSE(table.UnRegisterIfFree(&c.objRef));
    table.Release(&c.objRef);
    EXPECT_TRUE(table.UnRegisterIfFree(&c.objRef));

    table.UnRegister(&a.objRef);
    table.UnRegister(&a.objRef); // not linked any more: nothing
    table.UnRegister(&b.objRef);
    EXPECT_EQ(table.GetNumRefsInTable(), 0u);
    EXPECT_EQ(table.Resolve(&key), nullptr);
}

TEST(RefTable, CollidingKeysInOneBucket)
{
    // One bucket: every key shares the chain; lookups still compare bytes.
    CRefTable table(1);
    Rec a("k1"), b("k2"), c("k3");
    ASSERT_EQ(table.Register(&a.objRef), 0);
    ASSERT_EQ(table.Register(&b.objRef), 0);
    ASSERT_EQ(table.Register(&c.objRef), 0);
    // b was registered second of three, so it has a neighbour on each side whether the chain grows
    // at its head or its tail.
    table.UnRegister(&b.objRef); // middle of the chain
    char s1[] = "k1", s2[] = "k2", s3[] = "k3";
    CPLString k1(s1, 2), k2(s2, 2), k3(s3, 2);
    EXPECT_EQ(table.Resolve(&k2), nullptr);
    CRef* p1 = table.Resolve(&k1);
    CRef* p3 = table.Resolve(&k3);
    EXPECT_EQ(p1, &a.objRef);
    EXPECT_EQ(p3, &c.objRef);
    table.Release(p1);
    table.Release(p3);
    table.UnRegister(&a.objRef);
    table.UnRegister(&c.objRef);
}

TEST(RefTable, UnRegisterWaitsForTheHolder)
{
    CRefTable table(1193);
    Rec a("held");
    ASSERT_EQ(table.Register(&a.objRef), 0);
    char szKey[] = "held";
    CPLString key(szKey, 4);
    CRef* p = table.Resolve(&key);
    ASSERT_NE(p, nullptr);
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The flag is set before Release. UnRegister can return as soon as the reference is gone,
        // so the opposite order could let the test read false after a correct wait.
        released = true;
        table.Release(p);
    });
    table.UnRegister(&a.objRef, 0);
    EXPECT_TRUE(released.load());
    EXPECT_EQ(table.Resolve(&key), nullptr);
    holder.join();
}

TEST(RefTable, SwapReplacesTheRecordWithTheSameKey)
{
    CRefTable table(1193);
    Rec oldRec("ctx"), newRec("ctx");
    ASSERT_EQ(table.Register(&oldRec.objRef), 0);
    // The old record is found by key and unlinked as the new one goes in, so the count stays at 1.
    table.Swap(&newRec.objRef);
    char szKey[] = "ctx";
    CPLString key(szKey, 3);
    CRef* p = table.Resolve(&key);
    EXPECT_EQ(p, &newRec.objRef);
    table.Release(p);
    table.UnRegister(&oldRec.objRef); // not linked: returns at once
    EXPECT_EQ(table.GetNumRefsInTable(), 1u);
    table.UnRegister(&newRec.objRef);
}

TEST(RefTableDeathTest, Misuse)
{
    // Each block runs in a child process that must die with matching text on stderr. Here the
    // table has no record with the key, so Swap has nothing to replace.
    EXPECT_DEATH(
        {
            CRefTable table(7);
            Rec a("none");
            table.Swap(&a.objRef);
        },
        "pOld != nullptr");
    // The record is registered but never resolved, so Release meets a count of 0.
    EXPECT_DEATH(
        {
            CRefTable table(7);
            Rec a("x");
            table.Register(&a.objRef);
            table.Release(&a.objRef);
        },
        "kMaxRefCount");
    EXPECT_DEATH(
        {
            CPLString empty;
            CRefTableUtils::HashString(&empty);
        },
        "fatal check failed");
}
