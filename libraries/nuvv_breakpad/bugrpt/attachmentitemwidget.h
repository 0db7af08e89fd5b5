#pragma once

#include <QWidget>

class Button;
class ElidedLabel;
class QLabel;
class QModelIndex;

// One attached file's tile: the thumbnail with a round remove button on its top-right
// corner, and below it the file's path (its end kept visible) and size.
class AttachmentItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AttachmentItemWidget(QWidget* parent = nullptr);

    // Shows the row of an AttachmentModel; an invalid index changes nothing.
    void setIndex(const QModelIndex& index);
    QString filePath() const;

signals:
    void removeClicked(const QString& filePath);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_filePath;
    QLabel* m_thumbnailLabel;
    ElidedLabel* m_nameLabel;
    QLabel* m_sizeLabel;
    Button* m_removeButton;
};
