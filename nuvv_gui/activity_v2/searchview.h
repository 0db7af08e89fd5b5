#pragma once

#include "activity_v2/conversationview.h"

#include <QPixmap>
#include <QPointer>

class AbstractSearchModel;
class RotatingPixmapAnimation;

// The ConversationView of contact search results, local (own contacts and
// conversations, with a footer button that continues the search on the service) or
// remote (users of the service, with a spinner while the service answers).
class SearchView : public ConversationView
{
    Q_OBJECT

public:
    enum SearchMode {
        LocalSearch = 0,
        RemoteSearch = 1,
    };

    explicit SearchView(QWidget* parent = nullptr);
    ~SearchView() override;

    void setModel(QAbstractItemModel* model) override;
    void setSearchMode(int mode);
    int searchMode() const { return m_searchMode; }
    bool isSpinning() const;

signals:
    void remoteSearchClicked();

public slots:
    void setSearchPredecate(const QString& predecate);

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void noResultsReceived();
    void searchRemotely();
    void showIdle();

    QPointer<AbstractSearchModel> m_searchModel;
    RotatingPixmapAnimation* m_spinner;
    QPixmap m_searchPixmap;
    int m_searchMode = LocalSearch;
    bool m_spinning = false;
};
