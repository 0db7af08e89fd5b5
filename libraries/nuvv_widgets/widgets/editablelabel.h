#pragma once

#include <QWidget>

class Button;
class ElidedLabel;
class QIcon;
class QLineEdit;
class QStackedLayout;
class QValidator;

// A label that turns into a line edit when clicked, for status texts, names and titles.
// Return or leaving the editor commits the simplified text; Escape goes back unchanged.
class EditableLabel : public QWidget
{
    Q_OBJECT

public:
    explicit EditableLabel(QWidget* parent = nullptr);

    // The stored text: simplified, with one trailing space kept when the text ended with one.
    QString text() const;
    void setText(const QString& text);

    QString placeholderText() const;
    void setPlaceholderText(const QString& text);

    void setMaxLength(int length);
    void setValidator(const QValidator* validator);

    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    void setEditButtonIcon(const QIcon& icon);

    // The text is a name someone else may have chosen: the label shows it isolated
    // (Util::isolatedName), while the editor and text() keep it as written.
    void setShowsOthersName(bool othersName);

    // True while the line edit is shown.
    bool isEditing() const;

signals:
    void textChanged(const QString& text);
    void returnPressed(const QString& text);
    void editingFinished(const QString& text);

public slots:
    void editingFinishedTriggered();
    void cancelTriggered();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startEditing();
    void showLabelPage();
    void applyText(const QString& text, bool commit);
    void setEditButtonShown(bool shown);
    void showInLabel(const QString& text);

    ElidedLabel* m_label;
    Button* m_editButton;
    QWidget* m_labelPage;
    QLineEdit* m_lineEdit;
    QStackedLayout* m_stack;
    QString m_text;
    bool m_readOnly = false;
    bool m_editing = false;
    bool m_othersName = false;
};
