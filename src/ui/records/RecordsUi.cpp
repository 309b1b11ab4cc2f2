#include "ui/records/RecordsUi.h"

#include <QTreeWidget>

#include "ui/login/LoginController.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/SearchPanel.h"

namespace usws {

RecordsUi::RecordsUi(MainWindow& w) : QObject(&w), w_(w) {
    setObjectName(QStringLiteral("记录存储界面"));
    const RecordsControls& page = w.controls().records;
    form_ = std::make_unique<RecordsForm>(w, page.form);
    tree_ = std::make_unique<RecordTreeController>(w, page.frame, *form_);
    search_ = std::make_unique<SearchPanel>(w, page.search, *tree_, *form_);
    login_ = std::make_unique<LoginController>(w, w.controls().login, *tree_);
    // Owned here, not by the window's object tree.
    for (QObject* o : std::initializer_list<QObject*>{form_.get(), tree_.get(), search_.get(), login_.get()}) o->setParent(nullptr);
    // Opening the 记录 page puts the focus into the search results.
    w.setRecordsPageFocus(search_->results());

    // Everything on the 记录 page belongs to the database that is open: another one empties the
    // page and the list, and a deletion makes the list again (its indexes moved).
    connect(tree_.get(), &RecordTreeController::cleared, this, [this] {
        search_->clearResults();
        form_->clearAll();
    });
    connect(tree_.get(), &RecordTreeController::rowsDeleted, this, [this] { search_->refresh(); });
}

RecordsUi::~RecordsUi() = default;

RecordsUiControls RecordsUi::controls() const { return {form_->controls(), search_->controls(), tree_->controls()}; }

void RecordsUi::showRow(int k) { form_->showRow(k); }
void RecordsUi::showLastRow() { form_->showLastRow(); }

RecordsUi* attachRecords(MainWindow& w) { return new RecordsUi(w);
}

}  // namespace usws
