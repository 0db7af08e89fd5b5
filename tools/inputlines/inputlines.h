#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// The standard input as lines, read as they come without blocking the event loop: each
// line that is not blank arrives trimmed with lineRead; ended follows the end of the input.
class InputLines : public QObject
{
    Q_OBJECT

public:
    explicit InputLines(QObject* parent = nullptr);

signals:
    void lineRead(const QByteArray& line);
    void ended();

private:
    void read();

    QSocketNotifier* m_notifier;
    QByteArray m_pending;
};
