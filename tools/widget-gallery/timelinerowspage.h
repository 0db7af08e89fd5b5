#pragma once

#include <QTemporaryDir>
#include <QWidget>

// The timeline rows beyond text: files sent and received peer to peer, a cloud file
// offered, a shared contact, a location and a sticker, as one chat shows them.
class TimelineRowsPage : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineRowsPage(QWidget* parent = nullptr);

private:
    // The received files the rows open; removed with the page.
    QTemporaryDir m_files;
};
