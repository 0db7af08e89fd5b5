#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class GiphyStickersManager;
class GiphyView;
class PickerTabButton;
class QButtonGroup;
class QLineEdit;
class QStackedLayout;

// The GIF picker: a recent tab and a search tab over two columns of previews from the GIF
// manager's models. Typing searches (the manager waits for a pause); a click reports the GIF's
// original URL. Hiding forgets the search and empties both lists.
class GiphyWidget : public QWidget
{
    Q_OBJECT

public:
    enum Tab { RecentTab = 0, SearchTab = 1 };

    GiphyWidget(GiphyStickersManager* manager, QWidget* parent);

    QLineEdit* searchField() const { return m_search; }
    QButtonGroup* tabs() const { return m_tabs; }
    GiphyView* searchView() const { return m_searchView; }
    GiphyView* recentView() const { return m_recentView; }
    GiphyView* currentView() const;

signals:
    void giphySelected(QUrl originalUrl);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* createTopBar();
    void showTab(int id);

    QPointer<GiphyStickersManager> m_manager;
    QButtonGroup* m_tabs;
    PickerTabButton* m_recentButton;
    PickerTabButton* m_searchButton;
    QLineEdit* m_search;
    QStackedLayout* m_stack;
    GiphyView* m_searchView;
    GiphyView* m_recentView;
};
