#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IField;

// A phone-book contact: an id and a list of coded fields.
class IAddressBookItem : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IField* firstField() const = 0;
    virtual const IField* nextField() const = 0;
    virtual void setId(const char* id) = 0;
    virtual void addField(const IField* field) = 0;
    virtual void release() = 0;
};

} // namespace nuvv
