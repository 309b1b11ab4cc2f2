#pragma once
#include <QWidget>

#include "ui/records/RecordsControls.h"

namespace usws {

// Page 2 "记录": the frame with the record tree and the export filters, the read-only record form,
// the search group and the export and print buttons. The record store fills the tree, form and
// search group when it attaches.
class RecordsPage : public QWidget {
    Q_OBJECT
public:
    explicit RecordsPage(QWidget* parent = nullptr);
    const RecordsControls& controls() const { return ui_; }

private:
    RecordsControls ui_;
};

}  // namespace usws
