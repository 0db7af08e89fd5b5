/*
 * Implements the reference-counted handle behind the value records, together with the default
 * behaviour of their private parts. Copies of a handle share one private part; detach() clones it
 * before a write when others hold it too, and release() deletes it with the last reference. For
 * storage a record becomes JSON text, which is compressed and then Base64-encoded. Reading goes
 * through a JSON document or, for records that support it, through a view of the text in place.
 */
#include "talk/shareddata.h"

#include "talk/jsonvalue.h"
#include "talk/storedcompression.h"
#include "util/logging.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace talk {

namespace {

// A stored record is far below this; a larger one is damage, not data.
constexpr int kMaxStoredSize = 16 * 1024 * 1024;

// Both failures end in a warning and an empty object, so the caller still runs its normal reading
// code, only with no keys to find.
QJsonObject objectOfStoredDocument(const QJsonDocument& document, const QJsonParseError& error)
{
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcCore) << "Unable to read stored record:" << error.error << error.errorString();
        return QJsonObject();
    }
    if (!document.isObject()) {
        qCWarning(lcCore) << "Stored record is not a JSON object";
        return QJsonObject();
    }
    return document.object();
}

} // namespace

SharedDataPrivate::SharedDataPrivate(int type)
    : type(type)
{
}

// The reference count starts again at zero instead of being copied, since no handle points to the
// clone yet. A clone() written with the copy constructor relies on this.
SharedDataPrivate::SharedDataPrivate(const SharedDataPrivate& other)
    : QSharedData()
    , type(other.type)
{
}

SharedDataPrivate::~SharedDataPrivate() = default;

void SharedDataPrivate::fromJson(const QJsonObject& json)
{
    type = json::toInt(json.value(QLatin1String("type")));
}

QJsonObject SharedDataPrivate::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1String("type"), type);
    return json;
}

QByteArray SharedDataPrivate::toJsonText() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

bool SharedDataPrivate::readsJsonView() const
{
    return false;
}

void SharedDataPrivate::fromJsonView(const JsonViewObject&)
{
}

void SharedDataPrivate::updateFrom(const SharedData&)
{
}

SharedData::SharedData(SharedDataPrivate* d)
    : d_ptr(d)
{
    if (d_ptr)
        d_ptr->ref.ref();
}

SharedData::SharedData(const SharedData& other)
    : d_ptr(other.d_ptr)
{
    if (d_ptr)
        d_ptr->ref.ref();
}

SharedData& SharedData::operator=(const SharedData& other)
{
    // Needed for self-assignment: release() clears d_ptr, so without this return the handle would
    // read back its own null pointer and leave a reference that is never dropped.
    if (other.d_ptr == d_ptr)
        return *this;
    if (other.d_ptr)
        other.d_ptr->ref.ref();
    release();
    d_ptr = other.d_ptr;
    return *this;
}

SharedData::~SharedData()
{
    release();
}

void SharedData::release()
{
    // deref() returns false when the count reaches zero, so the last handle deletes the private
    // part.
    if (d_ptr && !d_ptr->ref.deref())
        delete d_ptr;
    d_ptr = nullptr;
}

// With three handles on one part, the detaching one gets a clone with count 1 and the old part
// drops to 2. A sole owner keeps its part, so repeated writes do not copy.
void SharedData::detach()
{
    if (!d_ptr || d_ptr->ref.loadRelaxed() == 1)
        return;
    // The clone must be made before release(), which clears d_ptr and gives up this handle's hold
    // on the source.
    SharedDataPrivate* copy = d_ptr->clone();
    copy->ref.ref();
    release();
    d_ptr = copy;
}

int SharedData::type() const
{
    return d_ptr ? d_ptr->type : 0;
}

bool SharedData::isValid() const
{
    return type() != 0;
}

void SharedData::fromJson(const QJsonObject& json)
{
    if (d_ptr)
        d_ptr->fromJson(json);
}

QJsonObject SharedData::toJson() const
{
    return d_ptr ? d_ptr->toJson() : QJsonObject();
}

void SharedData::updateFrom(const SharedData& other)
{
    if (d_ptr)
        d_ptr->updateFrom(other);
}

QByteArray SharedData::toBinaryData() const
{
    // A handle without a private part is stored as an empty JSON object, so the stored form is
    // still a readable document.
    const QByteArray text =
        d_ptr ? d_ptr->toJsonText() : QJsonDocument(QJsonObject()).toJson(QJsonDocument::Indented);
    return compressForStorage(text).toBase64();
}

void SharedData::fromBinaryData(const QByteArray& data)
{
    if (!d_ptr || !d_ptr->readsJsonView()) {
        fromJson(jsonFromBinaryData(data));
        return;
    }
    // Plain text is read in place, without building a document.
    bool viewed = false;
    QJsonParseError error;
    const QJsonDocument document =
        documentFromStorage(data, kMaxStoredSize, &error, [this, &viewed](const JsonViewObject& json) {
            // Setting the flag tells the code below that the record is already filled and the
            // returned document is not to be read.
            d_ptr->fromJsonView(json);
            viewed = true;
            return true;
        });
    // If the view was not used, the document takes the ordinary path, where an error leads to a
    // warning and an empty object.
    if (!viewed)
        fromJson(objectOfStoredDocument(document, error));
}

QJsonObject SharedData::jsonFromBinaryData(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = documentFromStorage(data, kMaxStoredSize, &error);
    return objectOfStoredDocument(document, error);
}

int SharedData::refCount() const
{
    return d_ptr ? d_ptr->ref.loadRelaxed() : 0;
}

} // namespace talk
