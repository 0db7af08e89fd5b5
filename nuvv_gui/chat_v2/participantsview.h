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
    bool event(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void applyColorScheme();
};
