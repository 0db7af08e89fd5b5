#pragma once

#include <QString>

// A request the service refuses: the HTTP status and the text of {"error": ...}.
// Thrown from anywhere in a request's handling; the transaction then rolls back.
struct RestError
{
    int status = 400;
    QString message;

    [[noreturn]] static void raise(int status, const QString& message);
};
