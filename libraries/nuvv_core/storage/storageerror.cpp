/*
 * Turns Qt's SQL errors into the stores' result value and sorts SQLite's codes by what the caller
 * can do next: run the statement again or recreate the file.
 */
#include "storage/storageerror.h"

#include <QSqlError>

namespace EventStorage {

namespace {

// SQLite's extended codes carry their primary code in the low byte.
int primaryCode(int code)
{
    // SQLITE_IOERR_READ is 266, or 0x10a, and gives 10. The code -1 passes unmasked, as it would
    // become 255.
    return code > 0 ? code & 0xff : code;
}

} // namespace

Error::Error()
    : m_code(-1)
{
}

Error::Error(const QString& message, int code)
    : m_message(message)
    , m_code(code)
{
}

Error Error::fromSqlError(const QSqlError& sqlError)
{
    bool isNumber = false;
    const int code = sqlError.nativeErrorCode().toInt(&isNumber);
    QString message = sqlError.text();
    // Without this text a failure that has neither message nor number would equal success, which
    // is an empty message with -1.
    if (message.isEmpty() && sqlError.type() != QSqlError::NoError)
        message = QStringLiteral("Unknown database error");
    return Error(message, isNumber ? code : -1);
}

bool Error::isError() const
{
    return !m_message.isEmpty() || m_code != -1;
}

bool Error::isTransient() const
{
    switch (primaryCode(m_code)) {
    case 7:  // SQLITE_NOMEM
    case 10: // SQLITE_IOERR
    case 14: // SQLITE_CANTOPEN
        return true;
    default:
        return false;
    }
}

bool Error::isCannotOpen() const
{
    return primaryCode(m_code) == 14; // SQLITE_CANTOPEN
}

bool Error::isDatabaseCorrupted() const
{
    switch (primaryCode(m_code)) {
    case 11: // SQLITE_CORRUPT
    // Also transient, so a caller can try again before recreating the file.
    case 14: // SQLITE_CANTOPEN
    case 23: // SQLITE_AUTH
    case 24: // SQLITE_FORMAT
    case 26: // SQLITE_NOTADB
        return true;
    default:
        return false;
    }
}

} // namespace EventStorage
