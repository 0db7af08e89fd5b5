#pragma once

#include <QMetaType>
#include <QString>

class QSqlError;

namespace EventStorage {

// Result of a store operation. Success is an empty message with code -1; anything else
// is a failure. The code is SQLite's result code of the failed statement, or the
// QFileDevice::FileError of a failed file operation.
class Error
{
public:
    Error();
    Error(const QString& message, int code);

    // The message and native number of a Qt SQL error.
    static Error fromSqlError(const QSqlError& sqlError);

    QString message() const { return m_message; }
    int code() const { return m_code; }

    bool isError() const;

    // Out of memory, I/O error, cannot open: worth running the statement again at once.
    bool isTransient() const;

    // Corrupt, cannot open, authorisation, format, not a database: the file is unusable
    // and the store's owner recreates it.
    bool isDatabaseCorrupted() const;

    // The file could not be opened at all (no folder, no right to write it): the fault may
    // lie around the file, not in it.
    bool isCannotOpen() const;

private:
    QString m_message;
    int m_code;
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::Error)
