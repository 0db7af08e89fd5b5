#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSharedData>

namespace talk {

class JsonViewObject;
class SharedData;

// Private part of every value record: the shared reference count and the record type.
class SharedDataPrivate : public QSharedData
{
public:
    explicit SharedDataPrivate(int type);
    SharedDataPrivate(const SharedDataPrivate& other);
    SharedDataPrivate& operator=(const SharedDataPrivate&) = delete;
    virtual ~SharedDataPrivate();

    // Records whose JSON is the program's own call these base bodies first; they read
    // and write "type".
    virtual void fromJson(const QJsonObject& json) = 0;
    virtual QJsonObject toJson() const = 0;
    // The indented JSON text of toJson(); records of long cached lists write it directly.
    virtual QByteArray toJsonText() const;
    // Records that read a stored form's JSON in place say so; fromJsonView() then reads
    // it as fromJson() reads the same document. The others read it through fromJson().
    virtual bool readsJsonView() const;
    virtual void fromJsonView(const JsonViewObject& json);
    virtual void updateFrom(const SharedData& other);
    virtual SharedDataPrivate* clone() const = 0;

    int type;
};

// Handle of every value record: one pointer to a private part shared between copies
// and copied only before a write.
class SharedData
{
public:
    explicit SharedData(SharedDataPrivate* d);
    SharedData(const SharedData& other);
    SharedData& operator=(const SharedData& other);
    virtual ~SharedData();

    void detach();

    int type() const;
    bool isValid() const;

    void fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    void updateFrom(const SharedData& other);

    QByteArray toBinaryData() const;
    void fromBinaryData(const QByteArray& data);
    static QJsonObject jsonFromBinaryData(const QByteArray& data);

    // Number of handles sharing the private part (0 for a handle without one).
    int refCount() const;
    bool isSharedWith(const SharedData& other) const { return d_ptr == other.d_ptr; }
    // A record's private part, for the merges of records of one family.
    static const SharedDataPrivate* privateOf(const SharedData& record) { return record.d_ptr; }

protected:
    template <class P>
    const P* d_func() const
    {
        return static_cast<const P*>(d_ptr);
    }
    // The private part for a write: detaches first.
    template <class P>
    P* writable()
    {
        detach();
        return static_cast<P*>(d_ptr);
    }
    // The setter convention: detach and assign only when the value changes.
    template <class P, class T, class V>
    bool setField(T P::*member, const V& value)
    {
        if (static_cast<const P*>(d_ptr)->*member == value)
            return false;
        writable<P>()->*member = value;
        return true;
    }

    SharedDataPrivate* d_ptr;

private:
    void release();
};

} // namespace talk
