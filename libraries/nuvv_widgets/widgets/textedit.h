#pragma once

#include <QTextCursor>
#include <QTextEdit>

// The rich-text editor of the composer and of multi-line fields: Return reports
// returnPressed (Shift+Return breaks the line), the height can follow the content, the text
// can be limited in length, pastes come in as plain text, pasted pictures are saved as JPEG
// files and shown inline, and copying turns inline emoticon pictures back into their text.
class TextEdit : public QTextEdit
{
    Q_OBJECT

public:
    // Image format properties where the composer keeps the text an inline picture stands
    // for; the first one wins when both are set.
    enum ImageTextProperty { ImageText = 1, ImageFallbackText = 2 };

    explicit TextEdit(QWidget* parent = nullptr);

    bool autoResize() const;
    void setAutoResize(bool autoResize);
    int maximumAutoHeight() const;
    void setMaximumAutoHeight(int height);
    // 0 for no limit.
    int maxLength() const;
    void setMaxLength(int length);

signals:
    void returnPressed();

public slots:
    void updateTextEditGeometry();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void enforceMaxLength();
    void onContentsChanged();
    void insertImage(QTextCursor cursor, const QImage& image);

    int m_lastHeight = 0;
    int m_maximumAutoHeight = QWIDGETSIZE_MAX;
    int m_maxLength = 0;
    bool m_autoResize = false;
};
