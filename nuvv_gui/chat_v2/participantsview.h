#pragma once

#include <QListView>

// The participants of a group as wrapped chips under the conversation header.
class ParticipantsView : public QListView
{
    Q_OBJECT

public:
    explicit ParticipantsView(QWidget* parent = nullptr);

    // Collapsed to this height the list shows at most two lines of chips.
    QSize minimumSizeHint() const override;

protected:
    // As high as the chips' lines: the toolkit's hint for a wrapping list is four lines of
    // text, an empty band under a single line of chips.
    QSize viewportSizeHint() const override;
    bool event(QEvent* event) override;
    // Return on the current chip acts as a click on it.
    void keyPressEvent(QKeyEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void applyColorScheme();
};
