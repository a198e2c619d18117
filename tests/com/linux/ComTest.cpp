// The COM layer without a bus: identities, automation strings and variants,
// the class and running-object tables, apartments, connection points and the
// server component's function table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "host/linux/TrassantTransport.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/OleServer.h"
#include "platform/com/Variant.h"
#include "tests/com/ComObjects.h"
#include "tests/com/TestHostIds.h"
#include "tests/support/InApartment.h"
#include "tests/support/VtableSlot.h"

namespace {

constexpr GUID kLocalClass = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(Guid, BusNamesFollowTheClassIds) {
    // The build's service files are written from these names.
    EXPECT_EQ(Trassant_tlb::TrassantBusName(), TRASSANT_BUS_NAME);
    EXPECT_EQ(ClassBusName(CLSID_TestHost), TRASSANT_TEST_HOST_BUS_NAME);
}

TEST(Variant, CopyIsDeepAndClearFreesOrRefuses) {
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = BstrFromText(u"маршрут");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal) << "the text must be duplicated";
    EXPECT_EQ(TextFromBstr(copy.bstrVal), u"маршрут");
    // Freeing the original leaves the copy intact (asan sees a shared text).
    EXPECT_EQ(VariantClear(&text), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(text.bstrVal, nullptr);
    EXPECT_EQ(TextFromBstr(copy.bstrVal), u"маршрут");
    // Copying over a text frees the text that was there.
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 42;
    ASSERT_EQ(VariantCopy(&copy, &number), S_OK);
    EXPECT_EQ(copy.vt, VT_I4);
    EXPECT_EQ(copy.lVal, 42);

    // A type the layer does not know is refused and left as it was.
    for (VARTYPE vt : {VARTYPE(VT_VARIANT), VARTYPE(VT_ARRAY | VT_I4), VARTYPE(0x7F)}) {
        SCOPED_TRACE(vt);
        VARIANT odd;
        VariantInit(&odd);
        odd.vt = vt;
        EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
        EXPECT_EQ(odd.vt, vt);
        EXPECT_EQ(VariantCopy(&copy, &odd), DISP_E_BADVARTYPE);
        EXPECT_EQ(copy.vt, VT_I4) << "a refused copy leaves the destination";
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

using ClassTable = testsupport::InApartment;

// What the class table does on both systems is in ComPortableTest. Unlike the
// system's, this layer's table is the process's: a factory registered on one
// thread is found from every thread and makes its object there.
TEST_F(ClassTable, FactoryServesEveryThread) {
    CountedObject obj;
    DWORD cookie = 0;
    int calls = 0;
    ASSERT_EQ(RegisterHandingOut(kLocalClass, obj, calls, &cookie), S_OK);
    IUnknown* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_SERVER, IID_IUnknown, (void**)&p),
              S_OK);
    EXPECT_EQ(p, &obj);
    if (p) p->Release();
    std::thread([&] {
        CoInitialize(nullptr);
        IUnknown* q = nullptr;
        EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_SERVER, IID_IUnknown, (void**)&q),
                  S_OK);
        EXPECT_EQ(q, &obj);
        if (q) q->Release();
        CoUninitialize();
    }).join();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(CoRevokeClassFactory(cookie), S_OK);
    EXPECT_EQ(obj.refs, 1u);
}

TEST_F(ClassTable, ClassWithoutFactoryOrProxyIsNotRegistered) {
    IUnknown* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_ALL, IID_IUnknown, (void**)&p),
              REGDB_E_CLASSNOTREG);
}

using RunningObjects = testsupport::InApartment;

TEST_F(RunningObjects, SeenOnlyInTheirApartment) {
    IUnknown* p = nullptr;
    EXPECT_EQ(GetActiveObject(kLocalClass, nullptr, &p), MK_E_UNAVAILABLE);

    CountedObject obj;
    DWORD reg = 0;
    ASSERT_EQ(RegisterActiveObject(&obj, kLocalClass, ACTIVEOBJECT_STRONG, &reg), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    ASSERT_EQ(GetActiveObject(kLocalClass, nullptr, &p), S_OK);
    EXPECT_EQ(p, &obj);
    p->Release();

    std::thread([&] {
        CoInitialize(nullptr);
        IUnknown* q = nullptr;
        EXPECT_EQ(GetActiveObject(kLocalClass, nullptr, &q), MK_E_UNAVAILABLE);
        EXPECT_EQ(RevokeActiveObject(reg, nullptr), E_INVALIDARG);
        CoUninitialize();
    }).join();

    EXPECT_EQ(RevokeActiveObject(reg, nullptr), S_OK);
    EXPECT_EQ(obj.refs, 1u);
    EXPECT_EQ(GetActiveObject(kLocalClass, nullptr, &p), MK_E_UNAVAILABLE);
}

TEST(RunningObjectsEnd, LeavingTheApartmentReleasesThem) {
    CountedObject obj;
    CoInitialize(nullptr);
    DWORD reg = 0;
    ASSERT_EQ(RegisterActiveObject(&obj, kLocalClass, ACTIVEOBJECT_STRONG, &reg), S_OK);
    CoUninitialize();
    EXPECT_EQ(obj.refs, 1u);
    CoInitialize(nullptr);
    IUnknown* p = nullptr;
    EXPECT_EQ(GetActiveObject(kLocalClass, nullptr, &p), MK_E_UNAVAILABLE);
    CoUninitialize();
}

} // namespace
