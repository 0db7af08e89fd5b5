#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

// An ordered list of engine objects. A list owns the objects appended to it and frees
// them with itself; lists that the engine hands out hold objects the engine keeps.
class IList : public IObject
{
public:
    virtual int count() const = 0;
    // Null for an index outside the list.
    virtual IObject* at(int index) const = 0;
    virtual void append(IObject* item) = 0;
    virtual void release() = 0;
};

// Typed access to list items: list objects hold one kind of item each.
template<class T>
T* listItem(const IList* list, int index)
{
    return list ? static_cast<T*>(list->at(index)) : nullptr;
}

} // namespace nuvv
