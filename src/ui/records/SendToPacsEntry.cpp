#include "ui/records/SendToPacsEntry.h"

#include <QAction>
#include <QMenu>

#include "records/ExamDatabase.h"
#include "ui/records/RecordTree.h"

namespace usws {

QAction* addSendToPacsEntry(RecordTreeController& tree, std::function<void(int index)> send) {
    QMenu* menu = tree.menu();
    menu->addSeparator()->setObjectName(QStringLiteral("-"));
    QAction* action = menu->addAction(QStringLiteral("发送到PACS"));
    action->setObjectName(QStringLiteral("发送到PACS"));
    QObject::connect(action, &QAction::triggered, menu, [send = std::move(send), &tree] {
        const int s = tree.selectedItem();
        if (s >= 0) send(s);
    });
    // Only an examination goes to the PACS.
    QObject::connect(menu, &QMenu::aboutToShow, action, [action, &tree] {
        const int s = tree.selectedItem();
        action->setVisible(s >= 0 && tree.itemImage(s) < records::img::FolderClosed);
    });
    return action;
}

}  // namespace usws
