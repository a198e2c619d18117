// TObject, TComponent and the notify event: the object model the forms, the
// controls and the automation client share.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // Runs just before destruction, while the object is still whole. Destroy an
    // object with Free() (or FreeAndNil / TObjectDeleter) so it gets this call.
    virtual void BeforeDestruction() {}
    // BeforeDestruction, then delete. Does nothing on a null pointer.
    static void Free(TObject* object);
};

template <class T>
void FreeAndNil(T*& object) {
    TObject* o = object;
    object = nullptr;
    TObject::Free(o);
}

struct TObjectDeleter {
    void operator()(TObject* o) const { TObject::Free(o); }
};
template <class T>
using TObjectPtr = std::unique_ptr<T, TObjectDeleter>;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component with an owner: the owner destroys what it owns, last inserted first.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const UnicodeString& Name() const { return name_; }
    void SetName(const UnicodeString& name) { name_ = name; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }

    // Frees every owned component now.
    void DestroyComponents();

private:
    void InsertComponent(TComponent* c) { components_.push_back(c); }
    void RemoveComponent(TComponent* c);

    TComponent* owner_ = nullptr;
    UnicodeString name_;
    std::vector<TComponent*> components_;
};
