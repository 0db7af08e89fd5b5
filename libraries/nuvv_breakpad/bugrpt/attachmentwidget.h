#pragma once

#include <QWidget>

class AttachmentModel;
class AttachmentView;
class Button;

// The attachment part of the bug-report window: a header with a drop hint, Browse and a
// Screenshot menu, and a wrapping grid of tiles. It collects regular files' paths only.
class AttachmentWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AttachmentWidget(QWidget* parent = nullptr);

    QStringList files() const;
    void addFiles(const QStringList& files);

    AttachmentModel* model() const;
    AttachmentView* view() const;

signals:
    void makeScreenShot(bool fullscreen);
    // A file is about to leave the list.
    void filesRemoved();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void selectFiles();

private:
    AttachmentModel* m_model;
    AttachmentView* m_view;
};
