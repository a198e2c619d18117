// What the platform's COM layer gives on both systems: GUID texts, the BSTR
// layout, TOleServer's operations, apartments, the in-process class table of
// one thread, and the connection point objects of this process use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/Trassant_tlb.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/OleServer.h"
#include "tests/com/ComObjects.h"
#include "tests/support/InApartment.h"
#include "tests/support/VtableSlot.h"

namespace {

// A class id that CoCreateInstance finds only while a test has a factory registered under it; the
// other tests use it to show what happens with no factory or no apartment.
constexpr GUID kLocalClass = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

using testsupport::VtableSlot;

TEST(Guid, RegistryFormBothWays) {
    EXPECT_EQ(GuidToString(Trassant_tlb::CLSID_TrassantAutomation),
              "{B3E2A9D4-71C5-4E6F-8A2B-5C9D0E1F2A37}");
    OLECHAR buf[39];
    // The registry form has 38 characters, and StringFromGUID2 counts the terminating NUL as well,
    // so it needs 39 units and returns 39; with room for only 38 it writes nothing usable and
    // returns 0.
    EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 39), 39);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf)), u"{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 38), 0);

    GUID g{};
    // Parsing accepts lower-case hex; the refused texts are empty, one digit short, a non-hex
    // digit, missing braces, and a wrong separator.
    ASSERT_TRUE(GuidFromString("{b3e2a9d4-71c5-4e6f-8a2b-5c9d0e1f2a37}", &g));
    EXPECT_EQ(g, Trassant_tlb::CLSID_TrassantAutomation);
    for (const char* bad : {"", "{B3E2A9D4-71C5-4E6F-8A2B-5C9D0E1F2A3}",
                            "{B3E2A9D4-71C5-4E6F-8A2B-5C9D0E1F2A3G}",
                            "B3E2A9D4-71C5-4E6F-8A2B-5C9D0E1F2A37--", "{B3E2A9D4+71C5-4E6F-8A2B-5C9D0E1F2A37}"})
        EXPECT_FALSE(GuidFromString(bad, &g)) << bad;
}

// The system's BSTR units under their char16_t name.
const OLECHAR* Units(const char16_t* text) {
    // The cast only relabels the pointer, so it depends on OLECHAR being a 16-bit unit like
    // char16_t.
    return reinterpret_cast<const OLECHAR*>(text);
}

// The byte length stored in the 4 bytes before the first unit.
std::uint32_t PrefixOf(BSTR b) {
    std::uint32_t bytes = 0;
    // The BSTR pointer sits just past a 4-byte prefix that counts bytes, not units: "тра" is 3
    // units and so 6 bytes. memcpy reads the prefix without assuming it is aligned.
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(b) - 4, 4);
    return bytes;
}

TEST(Bstr, AllocationLayout) {
    const OLECHAR withNul[] = {u'a', 0, u'b'};
    struct Case {
        const char* what;
        const OLECHAR* text;
        UINT len;
        std::u16string units; // what the BSTR holds
    } cases[] = {
        {"no text: zero units", nullptr, 3, std::u16string(3, u'\0')},
        {"empty", Units(u""), 0, u""},
        {"inner NUL kept", withNul, 3, std::u16string(u"a\0b", 3)},
        {"cut to len", Units(u"трасса"), 3, u"тра"},
    };
    // Each case checks the same length three ways: units, bytes at twice the units, and the raw
    // prefix. A null source with len 3 still allocates three zero units.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BSTR b = SysAllocStringLen(c.text, c.len);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SysStringLen(b), c.len);
        EXPECT_EQ(SysStringByteLen(b), c.len * 2);
        EXPECT_EQ(PrefixOf(b), c.len * 2);
        EXPECT_EQ(TextFromBstr(b), c.units);
        EXPECT_EQ(b[c.len], 0) << "terminator after the last unit";
        SysFreeString(b);
    }
    // A null BSTR acts as the empty string: allocating from null gives null, its length is 0, its
    // text is empty, and freeing it is allowed.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(TextFromBstr(nullptr), u"");
    SysFreeString(nullptr);
    // Unlike SysAllocStringLen, SysAllocString stops at the first NUL, so the same three units
    // give a length of 1.
    BSTR upToNul = SysAllocString(withNul);
    EXPECT_EQ(SysStringLen(upToNul), 1u);
    SysFreeString(upToNul);
}

// Components derived from TOleServer rely on its operations sitting in the
// table in this order, one after the other.
TEST(OleServer, VirtualOperationsInTableOrder) {
    // Probe derives from TOleServer so the member pointers are taken from inside the class.
    // VtableSlot gives each function's index in the virtual table, and a negative index means the
    // function is not virtual.
    struct Probe : TOleServer {
        static std::vector<long> Slots() {
            return {VtableSlot(&Probe::InitServerData), VtableSlot(&Probe::GetServer),
                    VtableSlot(&Probe::InvokeEvent), VtableSlot(&Probe::Connect),
                    VtableSlot(&Probe::Disconnect)};
        }
    };
    const std::vector<long> slots = Probe::Slots();
    ASSERT_GE(slots[0], 0) << "InitServerData is not virtual";
    for (std::size_t i = 1; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], slots[0] + long(i)) << "operation " << i;
    // TObject's BeforeDestruction must come before the whole TOleServer block in the table.
    EXPECT_LT(VtableSlot(&TObject::BeforeDestruction), slots[0]);
}

TEST(Apartment, NestsAndIsPerThread) {
    EXPECT_FALSE(CoIsInitialized());
    IUnknown* p = nullptr;
    // Before CoInitialize, both creation and GetActiveObject fail with CO_E_NOTINITIALIZED,
    // whatever the class.
    EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_ALL, IID_IUnknown, (void**)&p),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(GetActiveObject(kLocalClass, nullptr, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A second CoInitialize on the same thread returns S_FALSE and nests, so the first
    // CoUninitialize leaves the apartment in place. Another thread does not see it.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    std::thread([] { EXPECT_FALSE(CoIsInitialized()); }).join();
    CoUninitialize();
    EXPECT_TRUE(CoIsInitialized());
    CoUninitialize();
    EXPECT_FALSE(CoIsInitialized());
    CoUninitialize(); // one too many does no harm
}

using testsupport::InApartment;

// The class table as a test registers its fake host in it: made on the
// registering thread, no aggregation, gone when revoked.
TEST_F(InApartment, ClassFactoryServesItsThreadUntilRevoked) {
    CountedObject obj;
    DWORD cookie = 0;
    int calls = 0;
    ASSERT_EQ(RegisterHandingOut(kLocalClass, obj, calls, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    IUnknown* p = nullptr;
    // The registered factory answers both contexts and returns obj itself with one AddRef, which
    // the Release below undoes.
    EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               IID_IUnknown, (void**)&p),
              S_OK);
    EXPECT_EQ(p, &obj);
    if (p) p->Release();
    // Creating with an outer object is refused before the factory is asked, so calls stays at 1.
    EXPECT_EQ(CoCreateInstance(kLocalClass, &obj, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CoRevokeClassFactory(cookie), S_OK);
    // A cookie revokes only once; after that the class is no longer registered.
    EXPECT_EQ(CoRevokeClassFactory(cookie), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&p),
              REGDB_E_CLASSNOTREG);
    // refs back at 1 shows that every reference handed out was released.
    EXPECT_EQ(obj.refs, 1u);
}

// A container holding one point, as the bus proxy and test doubles do.
struct Container final : IConnectionPointContainer {
    std::atomic<ULONG> refs{1};
    TConnectionPoint point{this, this, IID_IDispatch};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
};

TEST(ConnectionPoint, AdviseFireUnadvise) {
    Container c;
    int firsts = 0, lasts = 0;
    c.point.hookCtx = &firsts;
    c.point.onFirstSink = [](void* n) -> HRESULT {
        ++*static_cast<int*>(n);
        return S_OK;
    };
    RecordingSink a, b, refuses;
    refuses.answersDispatch = false;
    DWORD ca = 0, cb = 0, cr = 7;
    // A sink that does not answer IDispatch is refused, and the cookie is cleared from 7 to 0.
    // onFirstSink runs once for the first accepted sink, not again for the second.
    EXPECT_EQ(c.point.Advise(&refuses, &cr), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cr, 0u);
    ASSERT_EQ(c.point.Advise(&a, &ca), S_OK);
    ASSERT_EQ(c.point.Advise(&b, &cb), S_OK);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);
    EXPECT_EQ(firsts, 1);
    // The point holds one reference on each accepted sink.
    EXPECT_EQ(a.refs, 2u);

    c.point.Fire(205);
    EXPECT_EQ(c.point.Unadvise(cb), S_OK);
    // A cookie unadvises once. After b is dropped, only a receives 201, and b's reference is
    // released.
    EXPECT_EQ(c.point.Unadvise(cb), CONNECT_E_NOCONNECTION);
    c.point.Fire(201);
    EXPECT_EQ(a.got, (std::vector<DISPID>{205, 201}));
    EXPECT_EQ(b.got, (std::vector<DISPID>{205}));
    EXPECT_EQ(b.refs, 1u);

    c.point.hookCtx = &lasts;
    // onNoSinks runs when the last sink leaves. Afterwards neither the sink nor the container
    // keeps a reference from the point.
    c.point.onNoSinks = [](void* n) { ++*static_cast<int*>(n); };
    EXPECT_EQ(c.point.Unadvise(ca), S_OK);
    EXPECT_EQ(lasts, 1);
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(c.refs, 1u);
}

// The first sink's subscription to the source fails (the bus connection is
// gone, the wrong thread, a refused match): the sink is not kept, no cookie is
// handed out, and the next sink tries to subscribe again.
TEST(ConnectionPoint, FailedSubscriptionRefusesTheSinkAndIsRetried) {
    Container c;
    struct Subscription {
        HRESULT result = S_OK;
        int calls = 0;
    } subscription;
    c.point.hookCtx = &subscription;
    c.point.onFirstSink = [](void* ctx) {
        auto* s = static_cast<Subscription*>(ctx);
        ++s->calls;
        return s->result;
    };
    RecordingSink a;
    for (HRESULT refusal : {RPC_E_DISCONNECTED, RPC_E_WRONG_THREAD, E_FAIL}) {
        SCOPED_TRACE(refusal);
        subscription.result = refusal;
        DWORD cookie = 7;
        // Advise passes the hook's failure through unchanged. Because no sink was kept, each later
        // Advise calls the hook again: three refusals and one success make 4 calls.
        EXPECT_EQ(c.point.Advise(&a, &cookie), refusal);
        EXPECT_EQ(cookie, 0u);
        EXPECT_EQ(c.point.SinkCount(), 0u);
        EXPECT_EQ(a.refs, 1u) << "a refused sink must not be held";
    }
    EXPECT_EQ(subscription.calls, 3);
    c.point.Fire(205);
    EXPECT_TRUE(a.got.empty());

    subscription.result = S_OK;
    DWORD cookie = 0;
    ASSERT_EQ(c.point.Advise(&a, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(subscription.calls, 4);
    c.point.Fire(205);
    EXPECT_EQ(a.got, std::vector<DISPID>{205});
    EXPECT_EQ(c.point.Unadvise(cookie), S_OK);
    EXPECT_EQ(a.refs, 1u);
}

TEST(ConnectionPoint, SinkUnadvisingOtherDuringNotification) {
    Container c;
    RecordingSink first, second;
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(c.point.Advise(&first, &c1), S_OK);
    ASSERT_EQ(c.point.Advise(&second, &c2), S_OK);
    // These are static because `during` is a plain function pointer and its lambda cannot capture.
    static DWORD toDrop;
    static TConnectionPoint* point;
    toDrop = c2;
    point = &c.point;
    first.during = [](RecordingSink*) { point->Unadvise(toDrop); };
    // first runs before second and unadvises it during the same Fire, so second is never invoked
    // and its reference is already released.
    c.point.Fire(203);
    EXPECT_EQ(first.got.size(), 1u);
    EXPECT_TRUE(second.got.empty()); // unadvised before its turn
    EXPECT_EQ(second.refs, 1u);
    // UnadviseAll releases the sink that is still connected.
    c.point.UnadviseAll();
    EXPECT_EQ(first.refs, 1u);
}

} // namespace
