/*
 * Turns standard input into line signals: the notifier calls read() when bytes wait, and a chunk's
 * complete lines go out while a line without its newline yet stays in m_pending.
 */
#include "inputlines.h"

#include <QSocketNotifier>

#include <unistd.h>

InputLines::InputLines(QObject* parent)
    : QObject(parent)
    , m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &InputLines::read);
}

void InputLines::read()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // At its end the input stays readable, so an enabled notifier would fire without pause.
        m_notifier->setEnabled(false);
        emit ended();
        return;
    }
    m_pending.append(buffer, int(count));
    int end = -1;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            emit lineRead(line);
    }
}
