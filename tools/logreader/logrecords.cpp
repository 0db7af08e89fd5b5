/*
 * Cuts a log into records that cover it without a gap, and, once a caller has set their read
 * flags, gives either the unread stretches or the text of the rest.
 */
#include "logrecords.h"

QVector<Record> clientRecords(const QByteArray& text)
{
    QVector<Record> records;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\r' && text.at(i) != '\n')
            continue;
        // A pair ends one record, not two: "a\r\nb" gives {0, 3} and {3, 1}.
        if (text.at(i) == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        records.append({start, i + 1 - start, true});
        start = i + 1;
    }
    if (start < text.size())
        records.append({start, int(text.size()) - start, true});
    return records;
}

QVector<Stretch> unreadableStretches(const QVector<Record>& records)
{
    QVector<Stretch> stretches;
    for (const Record& record : records) {
        if (record.read)
            continue;
        // Unread records {0, 4} and {4, 6} become one stretch from 0 to 10; a read one between
        // them would keep them apart.
        if (!stretches.isEmpty() && stretches.last().end == record.offset)
            stretches.last().end = record.offset + record.size;
        else
            stretches.append({record.offset, record.offset + record.size});
    }
    return stretches;
}

QByteArray readableText(const QByteArray& text, const QVector<Record>& records)
{
    QByteArray readable;
    for (const Record& record : records) {
        if (record.read)
            readable += text.mid(record.offset, record.size);
    }
    return readable;
}
