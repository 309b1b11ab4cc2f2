// What Qt itself puts on the screen: its own dialogs in Chinese (the file dialog and its overwrite
// question, answered 否 by Enter) and window titles without an application name added.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "app/ExamWorkstation.h"
#include "common/Seams.h"
#include "support/TestSupport.h"
#include "ui/UiHelpers.h"

using namespace usws;

namespace {

class QtDialogTexts : public test::TempDirTest {
protected:
    void TearDown() override {
        if (translator_) QCoreApplication::removeTranslator(translator_);
        delete translator_;
        test::TempDirTest::TearDown();
    }
    QTranslator* translator_ = nullptr;
};

template <class T>
T* modal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

}  // namespace

// 新建数据库 on an existing file: the save dialog of the program's own file-dialog handler and Qt's
// overwrite question read in Chinese, and Enter keeps the file (否 is the default).
TEST_F(QtDialogTexts, SaveDialogAndOverwriteQuestionInChinese) {
    translator_ = installQtTranslations(*qApp);
    ASSERT_NE(translator_, nullptr) << "qtbase_zh_CN.qm in Qt's translations folder";
    const std::string existing = path("超声.edb");
    test::writeFile(existing, "old database");
    QWidget parent;
    installDialogHandlers(&parent);

    QStringList dialogTexts, questionButtons;
    QString question;
    bool defaultIsNo = false, dialogStayed = false;
    QTimer::singleShot(50, [&] {
        auto* dlg = modal<QFileDialog>();
        if (!dlg) return;
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) dialogTexts << l->text();
        for (QAbstractButton* b : dlg->findChild<QDialogButtonBox*>()->buttons()) dialogTexts << b->text();
        QTimer::singleShot(50, [&] {
            if (auto* box = modal<QMessageBox>()) {
                question = box->text();
                for (QAbstractButton* b : box->buttons()) questionButtons << b->text();
                defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
                QTest::keyClick(box, Qt::Key_Return);
            }
            QTimer::singleShot(50, [&] {
                if (auto* again = modal<QFileDialog>()) {
                    dialogStayed = true;
                    again->reject();
                }
            });
        });
        dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(existing));
        QMetaObject::invokeMethod(dlg, "accept");  // asks the overwrite question, answered above
    });
    const std::string chosen = FileDialog::getSaveFileName("新建数据库", path(), "超声数据库 (*.edb)", "edb");

    EXPECT_EQ(chosen, "");
    EXPECT_EQ(test::readFile(existing), "old database");
    const QString shown = dialogTexts.join(QLatin1Char('|'));
    for (const char* english : {"Look in", "File name", "Files of type", "Save", "Cancel"})
        EXPECT_FALSE(shown.contains(QLatin1String(english))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("文件名"))) << shown.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("已经存在")) || question.contains(QStringLiteral("已存在")))
        << question.toStdString();
    EXPECT_FALSE(question.contains(QLatin1String("already exists")));
    EXPECT_TRUE(questionButtons.join(QString()).contains(QStringLiteral("否"))) << questionButtons.join('|').toStdString();
    EXPECT_TRUE(defaultIsNo);
    EXPECT_TRUE(dialogStayed);
}

// Qt adds the application display name to every window and message box title once one is set
// ("提示 — 澄影超声工作站"); the workstation sets none, so titles are exactly their captions.
TEST_F(QtDialogTexts, NoApplicationNameAddedToTitles) {
    const QString name = QCoreApplication::applicationName();
    const QFont font = QApplication::font();
    translator_ = setUpApplication(*qApp);
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("usws"));
    // Unset, the display name follows the application name, and Qt adds nothing to titles.
    QCoreApplication::setApplicationName(QStringLiteral("another-name"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("another-name"));
    QCoreApplication::setApplicationName(name);
    QApplication::setFont(font);
}
