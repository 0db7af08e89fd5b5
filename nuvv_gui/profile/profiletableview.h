#pragma once

#include <QMargins>
#include <QTableView>

class ProfileItemDelegate;

// A borderless table without headers or selection that shows a profile model, with its
// value cells laid out as rich text and their links turned into requests.
class ProfileTableView : public QTableView
{
    Q_OBJECT
public:
    explicit ProfileTableView(bool highlightLinks, QWidget* parent = nullptr);

    bool fitToContents() const { return m_fitToContents; }
    void setFitToContents(bool fit);
    QMargins extraViewportMargins() const { return m_extraViewportMargins; }
    void setExtraViewportMargins(const QMargins& margins);
    ProfileItemDelegate* profileDelegate() const { return m_delegate; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Link schemes that a click hands to the desktop; "tel" stays in the client.
    static bool isOpenableScheme(const QString& scheme);

signals:
    void phoneNumberClicked(const QString& number);
    void addNewRowClicked(const QModelIndex& index);

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void updateGeometries() override;

private:
    void onLinkHovered(const QModelIndex& index, const QString& link);
    void onLinkClicked(const QModelIndex& index, const QString& link);
    void onContextMenuRequested(const QModelIndex& index, const QPoint& pos, const QPoint& globalPos);

    ProfileItemDelegate* m_delegate;
    QMargins m_extraViewportMargins;
    bool m_fitToContents = false;
};
