/*
 * Lays four lists side by side in a grid, all fed from the one SimulatedAccount that hangs on the
 * Factory. The conversation and contact views take the account's own models, the search view gets
 * a model made here, and the two call views share one calls model. Without a Factory there is no
 * account, and the page holds a single explanatory label instead.
 */
#include "listspage.h"

#include "simulatedaccount.h"

#include "activity_v2/callsview.h"
#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/searchview.h"
#include "factory.h"
#include "models/callsmodel.h"
#include "models/conversationmodel.h"
#include "models/localsearchmodel.h"
#include "models/rosteritemmodel.h"
#include "statuscontroller.h"
#include "talk/talk.h"
#include "util/fonts.h"

#include <QGridLayout>
#include <QLabel>

namespace {

ConversationItemDelegate* delegateWith(int mask)
{
    auto* delegate = new ConversationItemDelegate;
    delegate->partMask = mask;
    return delegate;
}

} // namespace

ListsPage::ListsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setHorizontalSpacing(24);
    layout->setVerticalSpacing(8);
    int column = 0;
    // The column is captured by reference and raised after each list, so a caption in row 0 and
    // its list in row 1 share a column and the next call moves right.
    const auto addList = [this, layout, &column](const QString& caption, QWidget* list) {
        auto* label = new QLabel(caption, this);
        label->setFont(Fonts::bold11());
        layout->addWidget(label, 0, column);
        list->setFixedSize(270, 420);
        layout->addWidget(list, 1, column++, Qt::AlignTop);
    };

    Factory* factory = Factory::instance();
    SimulatedAccount* account = SimulatedAccount::of(factory);
    if (!account) {
        layout->addWidget(new QLabel(tr("No account: the lists need the client's Factory."), this), 0, 0);
        return;
    }

    auto* conversations = new ConversationView(this);
    conversations->setItemDelegate(delegateWith(1775));
    conversations->setEmptyListText(tr("No chat history"));
    conversations->setModel(account->conversations());
    addList(tr("Conversations"), conversations);

    auto* contacts = new ConversationView(this);
    contacts->setItemDelegate(delegateWith(63));
    contacts->setModel(account->contacts());
    addList(tr("Contacts"), contacts);

    auto* search = new SearchView(this);
    search->setItemDelegate(delegateWith(63));
    // Parented to the search view, so the model goes away together with the view that shows it.
    auto* found = new LocalSearchModel(account->talk(), factory->accountsController(), factory->statusController(),
                                       search);
    search->setModel(found);
    search->setSearchPredecate(QStringLiteral("a"));
    addList(tr("Search for \"a\""), search);

    auto* calls = new QWidget(this);
    auto* callsLayout = new QVBoxLayout(calls);
    callsLayout->setContentsMargins(0, 0, 0, 0);
    for (const int popup : {0, 1})
        callsLayout->addWidget(new CallsView(account->calls(), account->talk()->mediaEngine(), popup, calls));
    callsLayout->addStretch(1);
    addList(tr("Calls: list, pop-up"), calls);
    // Four lists leave column at 4, so the spare width goes to the empty column 4 and the spare
    // height to the empty row 2, keeping the lists packed at the top left.
    layout->setColumnStretch(column, 1);
    layout->setRowStretch(2, 1);
}
