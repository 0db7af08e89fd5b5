#pragma once

#include <QLineEdit>

class QAction;

// The search field of the contact and conversation searches: a magnifier at the leading
// edge, a clear icon at the trailing edge while there is text, Escape to clear, and
// optionally the colours of the application's colour scheme.
class SearchLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchLineEdit(QWidget* parent = nullptr);

    bool isClearActionEnabled() const;
    void setClearActionEnabled(bool enabled);
    bool followsColorScheme() const;
    // Takes effect at the next polish or colour-scheme change; set it right after construction.
    void setFollowColorScheme(bool follow);

    QAction* magnifierAction() const;
    QAction* clearAction() const;

signals:
    // The user cancelled the search, with Escape or the clear icon.
    void cancelTriggered();

public slots:
    void updateClearAction();
    void emitCancel();

protected:
    bool event(QEvent* event) override;

private:
    void applyColorScheme();

    QAction* m_magnifierAction;
    QAction* m_clearAction;
    bool m_clearActionEnabled = true;
    bool m_followColorScheme = false;
};
