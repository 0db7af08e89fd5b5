/*
 * Throws a RestError made of the given status and message.
 */
#include "resterror.h"

void RestError::raise(int status, const QString& message)
{
    throw RestError{status, message};
}
