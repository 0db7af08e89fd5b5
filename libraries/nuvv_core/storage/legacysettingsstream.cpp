/*
 * Decodes settings by walking a QDataStream element by element instead of letting Qt load whole
 * containers. Both entry points create a Reader and ask it for the outer dictionary; readFile
 * first inflates the bytes and checks a header. For each value readVariant picks a decoder by type
 * number, and dictionaries and lists lead back into it. All steps share one stream, so the first
 * failure ends the whole read, and the caller's hash is assigned only after complete success.
 */
#include "storage/legacysettingsstream.h"

#include "util/boundedinflater.h"

#include <QIODevice>
#include <QSet>

// Applies to the bytes handed in and, for a file, also to the inflated content.
const int LegacySettingsStream::maxSize = 16 * 1024 * 1024;

namespace {

// "N00V" in stream order.
const quint32 kMagic = 0x4E303056;
// Bounds the recursion. The outer dictionary has depth 0, so containers nested up to depth 32 are
// read and one at depth 33 fails.
const int kMaxDepth = 32;

// Type numbers as the streams carry them.
const quint32 kQt4UserType = 127;
const quint32 kQt4FirstExtendedType = 128;
const quint32 kQt4ExtendedTypeShift = 97;

// Smallest stream form of one element, to check a count against the bytes left.
const qint64 kMinVariantSize = 5; // type number and null flag
const qint64 kMinStringSize = 4;  // length word
const qint64 kMinIntSize = 4;

// Reads a value with `read` and, when all of it fits, hands it over in *value.
template <class T, class Read>
bool readInto(QVariant* value, Read read)
{
    T result;
    if (!read(&result))
        return false;
    *value = QVariant::fromValue(result);
    return true;
}

class Reader
{
public:
    Reader(const QByteArray& data, int version)
        : m_stream(data)
    {
        // Must precede the first read: the version decides how values are laid out and whether
        // currentTypeNumber translates.
        m_stream.setVersion(version);
    }

    QDataStream& stream() { return m_stream; }
    bool ok() const { return m_stream.status() == QDataStream::Ok; }

    template <class Dictionary>
    bool readDictionary(Dictionary* dictionary, int depth);

private:
    bool readCount(quint32* count, qint64 minElementSize);
    bool readVariant(QVariant* value, int depth);
    bool readList(QVariantList* list, int depth);
    bool readUserType(const QByteArray& name, QVariant* value);
    template <class Container, class T>
    bool readSequence(Container* container, qint64 minElementSize);
    bool readLeaf(int type, QVariant* value);
    quint32 currentTypeNumber(quint32 streamed) const;

    QDataStream m_stream;
};

bool Reader::readCount(quint32* count, qint64 minElementSize)
{
    m_stream >> *count;
    // Compared in 64 bits, so a large count cannot turn negative. With 90 bytes left and at least
    // 9 per element, a count of 10 passes and 11 fails. An empty container passes even at the end
    // of the data.
    return ok() && qint64(*count) <= m_stream.device()->bytesAvailable() / minElementSize;
}

// T is the element as streamed and may differ in name from the container's, such as qint32 for
// int. Duplicates collapse in a set.
template <class Container, class T>
bool Reader::readSequence(Container* container, qint64 minElementSize)
{
    quint32 count = 0;
    if (!readCount(&count, minElementSize))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        T element;
        m_stream >> element;
        // Still needed after the count check, which assumes the smallest size; longer strings can
        // run out of data.
        if (!ok())
            return false;
        *container << element;
    }
    return true;
}

template <class Dictionary>
bool Reader::readDictionary(Dictionary* dictionary, int depth)
{
    quint32 count = 0;
    // Depth is tested first, so nothing is read at a refused level. An entry takes at least 4 + 5
    // = 9 bytes, for its key and its variant.
    if (depth > kMaxDepth || !readCount(&count, kMinStringSize + kMinVariantSize))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QVariant value;
        m_stream >> key;
        if (!ok() || !readVariant(&value, depth + 1))
            return false;
        // A repeated key replaces the earlier value.
        dictionary->insert(key, value);
    }
    return true;
}

// Separate from readSequence because the elements are variants: they must go through readVariant
// to keep the depth and type checks.
bool Reader::readList(QVariantList* list, int depth)
{
    quint32 count = 0;
    if (depth > kMaxDepth || !readCount(&count, kMinVariantSize))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QVariant value;
        if (!readVariant(&value, depth + 1))
            return false;
        list->append(value);
    }
    return true;
}

quint32 Reader::currentTypeNumber(quint32 streamed) const
{
    if (m_stream.version() >= QDataStream::Qt_5_0)
        return streamed;
    // Qt 4 numbered its user type and its extended core types differently.
    if (streamed == kQt4UserType)
        return QMetaType::User;
    // For example, 129 becomes 129 - 97 = 32, which is QMetaType::Long in Qt 5.
    if (streamed >= kQt4FirstExtendedType)
        return streamed - kQt4ExtendedTypeShift;
    return streamed;
}

// Names must match exactly. An unknown one fails the read, since its length in the stream cannot
// be told and the next value could not be found.
bool Reader::readUserType(const QByteArray& name, QVariant* value)
{
    if (name == "QSet<QString>") {
        return readInto<QSet<QString>>(value, [&](QSet<QString>* set) {
            return readSequence<QSet<QString>, QString>(set, kMinStringSize);
        });
    }
    if (name == "QSet<int>")
        return readInto<QSet<int>>(value, [&](QSet<int>* set) { return readSequence<QSet<int>, qint32>(set, kMinIntSize); });
    if (name == "QList<int>")
        return readInto<QList<int>>(value, [&](QList<int>* list) { return readSequence<QList<int>, qint32>(list, kMinIntSize); });
    return false;
}

// Values whose own stream readers have a fixed size or read no more than the data holds.
bool isPlainType(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QUuid:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::SChar:
        return true;
    // The number comes from the stream and can be anything, so an unlisted type stops here before
    // it reaches QMetaType::load.
    default:
        return false;
    }
}

bool Reader::readLeaf(int type, QVariant* value)
{
    if (!isPlainType(type))
        return false;
    // Creates a default value of the type, which load then fills in place.
    QVariant leaf(type, nullptr);
    if (!QMetaType::load(m_stream, type, leaf.data()) || !ok())
        return false;
    *value = leaf;
    return true;
}

bool Reader::readVariant(QVariant* value, int depth)
{
    quint32 streamed = 0;
    // Read to move past its byte; the choice of decoder does not depend on it.
    qint8 isNull = 0;
    m_stream >> streamed >> isNull;
    if (!ok())
        return false;
    const quint32 type = currentTypeNumber(streamed);
    switch (type) {
    case QMetaType::UnknownType:
        if (m_stream.version() < QDataStream::Qt_5_0) {
            // Qt 4 wrote an empty text after an invalid value.
            QString unused;
            m_stream >> unused;
        }
        *value = QVariant();
        return ok();
    case QMetaType::QVariantHash:
        // Depth is passed on unchanged because the container that holds this value has already
        // added one.
        return readInto<QVariantHash>(value, [&](QVariantHash* hash) { return readDictionary(hash, depth); });
    case QMetaType::QVariantMap:
        return readInto<QVariantMap>(value, [&](QVariantMap* map) { return readDictionary(map, depth); });
    case QMetaType::QVariantList:
        return readInto<QVariantList>(value, [&](QVariantList* list) { return readList(list, depth); });
    case QMetaType::QStringList:
        return readInto<QStringList>(value, [&](QStringList* list) {
            return readSequence<QStringList, QString>(list, kMinStringSize);
        });
    case QMetaType::User: {
        QByteArray name;
        m_stream >> name;
        if (!ok())
            return false;
        // The name was written with its terminating zero.
        if (name.endsWith('\0'))
            name.chop(1);
        return readUserType(name, value);
    }
    default:
        return readLeaf(int(type), value);
    }
}

} // namespace

bool LegacySettingsStream::readFile(const QByteArray& file, QVariantHash* settings)
{
    if (file.size() > maxSize)
        return false;
    const QByteArray content = BoundedInflater::uncompress(file, maxSize);
    // An empty result is refused as well, since even an empty hash needs the header and a count.
    if (content.isEmpty())
        return false;
    Reader reader(content, QDataStream::Qt_4_6);
    quint32 magic = 0;
    // The second header number is read only to reach the hash behind it.
    quint32 unused = 0;
    reader.stream() >> magic >> unused;
    if (!reader.ok() || magic != kMagic)
        return false;
    // Filled locally, so a failure halfway leaves the caller's hash as it was.
    QVariantHash hash;
    if (!reader.readDictionary(&hash, 0))
        return false;
    *settings = hash;
    return true;
}

bool LegacySettingsStream::readHash(const QByteArray& data, int streamVersion, QVariantHash* settings)
{
    if (data.size() > maxSize)
        return false;
    // The caller must pass the version the data was written with; one below Qt 5.0 also turns on
    // the translation of type numbers.
    Reader reader(data, streamVersion);
    QVariantHash hash;
    if (!reader.readDictionary(&hash, 0))
        return false;
    *settings = hash;
    return true;
}
