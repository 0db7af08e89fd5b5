#pragma once

#include <QWidget>

// The application shell's own pieces: the main window's menu bar, the tray pictures of
// each presence with and without unread conversations, the about dialog and the proxy's
// credentials dialog as they open.
class ShellPage : public QWidget
{
    Q_OBJECT

public:
    explicit ShellPage(QWidget* parent = nullptr);
};
