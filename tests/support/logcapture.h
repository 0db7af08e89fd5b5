#pragma once

#include <QStringList>
#include <QtGlobal>

namespace NuvvTest {

// Collects every message logged while it exists (instead of printing it), for tests that
// check what was or was not logged. One at a time.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    // The messages so far, each prefixed with its level: "debug: ", "info: ",
    // "warning: ", "critical: ".
    QStringList messages() const;

private:
    Q_DISABLE_COPY(LogCapture)
    QtMessageHandler m_previous;
};

} // namespace NuvvTest
