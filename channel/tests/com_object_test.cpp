/*
 * Checks the COM rules that the ComObject template has to keep for a class with two unrelated
 * interface branches: interface lookup, a single identity, refusal of unknown interfaces, and
 * reference counting that ends in deletion. Sample supplies stub methods, and two global counters
 * record when units and objects come and go.
 */
#include "channel/win32/com_object.h"

#include <gtest/gtest.h>
#include <ocidl.h>

namespace qz {
namespace {

int g_units = 0;  // a module count, as a COM server keeps one
// Passed to ComObject as the unit type; its constructor and destructor tie the count to the
// object's lifetime.
struct CountedUnit {
    CountedUnit() { ++g_units; }
    ~CountedUnit() { --g_units; }
};

int g_destroyed = 0;

// IPersistStream derives from IPersist; IRunnableObject stands for a second,
// unrelated interface.
class Sample final : public ComObject<Sample, ComBases<IPersistStream, IPersist>, IRunnableObject, CountedUnit> {
public:
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP GetRunningClass(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP Run(LPBINDCTX) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) IsRunning() override { return FALSE; }
    STDMETHODIMP LockRunning(BOOL, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SetContainedObject(BOOL) override { return E_NOTIMPL; }

private:
    // Private, so outside code cannot delete a Sample or put one on the stack; its life ends
    // through Release.
    ~Sample() override { ++g_destroyed; }
};

TEST(ComObject, AnswersItsInterfacesAndTheirBasesWithOneIdentity) {
    const auto object = Sample::create();
    ASSERT_TRUE(object);
    Microsoft::WRL::ComPtr<IUnknown> identity;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &identity), S_OK);

    // IPersist is expected at the IPersistStream address because it is a base of that interface,
    // while IRunnableObject has an address of its own.
    struct Case {
        const char* name;
        const IID& iid;
        void* face;
    } cases[] = {
        {"IPersistStream", IID_IPersistStream, static_cast<IPersistStream*>(object.Get())},
        {"IPersist", IID_IPersist, static_cast<IPersistStream*>(object.Get())},
        {"IRunnableObject", IID_IRunnableObject, static_cast<IRunnableObject*>(object.Get())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* got = nullptr;
        ASSERT_EQ(object->QueryInterface(c.iid, &got), S_OK);
        EXPECT_EQ(got, c.face);
        Microsoft::WRL::ComPtr<IUnknown> back;
        ASSERT_EQ(static_cast<IUnknown*>(got)->QueryInterface(IID_IUnknown, &back), S_OK);
        // COM requires one IUnknown pointer per object, whichever interface is asked; clients
        // compare it to tell objects apart.
        EXPECT_EQ(back.Get(), identity.Get());
        // A successful QueryInterface adds a reference, and a raw pointer does not give it back by
        // itself.
        static_cast<IUnknown*>(got)->Release();
    }
}

TEST(ComObject, RefusesOtherInterfacesAndNullOutPointers) {
    const auto object = Sample::create();
    // Starts non-null so that the null check proves the refusal cleared it.
    void* got = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &got), E_NOINTERFACE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ComObject, HoldsItsUnitUntilTheLastReleaseDeletesIt) {
    // Reset because objects of earlier tests have already raised the counter.
    g_destroyed = 0;
    const int before = g_units;
    // Detach hands over the single reference without releasing it, so AddRef returns 2. After the
    // second Release raw is dangling, and only the counters may be read.
    Sample* raw = Sample::create().Detach();
    EXPECT_EQ(g_units, before + 1);
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_units, before);
}

}  // namespace
}  // namespace qz
