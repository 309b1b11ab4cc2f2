#include "ui/UiHelpers.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>

#include "common/Seams.h"
#include "settings/AppState.h"
#include "settings/IniFile.h"
#include "ui/MainWindow.h"

namespace usws {

void fillComboBox(QComboBox* combo, const std::vector<std::string>& items, const std::string& selected) {
    combo->clear();
    int hit = -1;
    for (const auto& item : items) {
        combo->addItem(qs(item));
        if (item == selected) hit = combo->count() - 1;
    }
    combo->setCurrentIndex(hit);
    if (hit < 0 && combo->isEditable()) combo->setEditText(QString());
}

void applyInputFontSize(MainWindow& w, int size) {
    AppState& st = w.state();
    st.inputFontSize = size;
    ini::writeValue(st.settingsPath(), "set", "ztdx", std::to_string(size));
    for (const char* box : {"超声所见编辑框", "超声提示编辑框", "备注编辑框"}) {
        if (auto* e = w.named<QPlainTextEdit>(box)) {
            QFont f = e->font();
            f.setPointSize(size);
            e->setFont(f);
        }
    }
    if (auto* combo = w.named<QComboBox>("字体大小组合框")) {
        const int sizes[] = {9, 10, 11, 12, 14};
        for (int i = 0; i < 5; ++i)
            if (sizes[i] == size) combo->setCurrentIndex(i);
    }
}

void installDialogHandlers(QWidget* parent) {
    MessageBox::setHandler([parent](const ShownMessage& m) {
        QMessageBox box(parent);
        box.setWindowTitle(qs(m.title));
        box.setText(qs(m.text));
        box.setIcon(m.icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon);
        if (m.question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
            box.button(QMessageBox::No)->setText(QStringLiteral("否"));
            if (m.defaultNo) box.setDefaultButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
            box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        }
        int r = box.exec();
        return m.question ? r == QMessageBox::Yes : true;
    });
    FileDialog::setHandler([parent](const FileDialogRequest& r) {
        QFileDialog dlg(parent, qs(r.title), qs(r.directory), qs(r.filter));
        dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(r.folder ? QFileDialog::Directory : r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (r.folder) dlg.setOption(QFileDialog::ShowDirsOnly);
        if (!r.defaultSuffix.empty()) dlg.setDefaultSuffix(qs(r.defaultSuffix));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
        return ss(dlg.selectedFiles().first());
    });
}

}  // namespace usws
