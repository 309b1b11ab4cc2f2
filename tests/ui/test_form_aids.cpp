#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "common/Text.h"
#include "report/QuickRemark.h"
#include "settings/IniFile.h"
#include "support/WorkstationFixture.h"
#include "ui/diagnosis/DiagnosisFormAids.h"

using namespace usws;

namespace {

class FormAidsTest : public test::WorkstationTest {
protected:
    QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        for (QMenu* sub : menu->findChildren<QMenu*>())
            for (QAction* a : sub->actions())
                if (a->text() == text) return a;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    QMenu* menu(const char* name) { return window().findChild<QMenu*>(QString::fromUtf8(name)); }
};

TEST_F(FormAidsTest, SexBoxClicksAndDoubleClicks) {
    start();
    auto* sex = find<QLineEdit>("性别编辑框");
    auto* label = find<QLabel>("性别标签");
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(sex->text(), QStringLiteral("男"));
    QTest::mouseClick(sex, Qt::LeftButton);
    EXPECT_EQ(sex->text(), QStringLiteral("女"));
    sex->setText(QStringLiteral("x"));
    QTest::mouseClick(sex, Qt::LeftButton);
    EXPECT_EQ(sex->text(), QStringLiteral("男"));
    // A double click is a click, then the double click: it always ends with "女".
    for (QWidget* target : {static_cast<QWidget*>(sex), static_cast<QWidget*>(label)}) {
        for (const char* before : {"", "男", "女"}) {
            sex->setText(QString::fromUtf8(before));
            QTest::mouseClick(target, Qt::LeftButton);
            QTest::mouseDClick(target, Qt::LeftButton);
            EXPECT_EQ(sex->text(), QStringLiteral("女")) << before;
        }
    }
}

TEST_F(FormAidsTest, AgeUnitAndAddressMenus) {
    start();
    QTest::mousePress(find<QLabel>("年龄标签"), Qt::RightButton);
    QMenu* age = menu("年龄单位右键");
    ASSERT_NE(age, nullptr);
    EXPECT_TRUE(age->isVisible());
    action(age, QStringLiteral("月"))->trigger();
    EXPECT_EQ(find<QLabel>("岁标签")->text(), QStringLiteral("月"));
    age->hide();

    QMenu* addr = menu("地址标识右键");
    ASSERT_NE(addr, nullptr);
    const int boxX = find<QWidget>("地址编辑框")->x();
    const int deptW = find<QWidget>("送检科室组合框")->width();
    action(addr, QStringLiteral("住院号"))->trigger();
    EXPECT_EQ(find<QLabel>("地址标签")->text(), QStringLiteral("住院号"));
    EXPECT_EQ(find<QWidget>("地址编辑框")->x(), boxX + 10);
    EXPECT_EQ(find<QWidget>("送检科室组合框")->width(), deptW - 10);
    EXPECT_EQ(ini::readValue(setDll(), "dz", "dzh"), "1");
    action(addr, QStringLiteral("床号"))->trigger();
    EXPECT_EQ(find<QWidget>("地址编辑框")->x(), boxX);
    EXPECT_EQ(find<QWidget>("送检科室组合框")->width(), deptW);
    // The choice survives a restart.
    ws_.reset();
    start();
    EXPECT_EQ(find<QLabel>("地址标签")->text(), QStringLiteral("床号"));
}

TEST_F(FormAidsTest, ReportMenuOffersTheClickedBoxClearOnlyWhenItHoldsText) {
    start();
    auto* impression = find<QPlainTextEdit>("超声提示编辑框");
    auto* findings = find<QPlainTextEdit>("超声所见编辑框");
    QMenu* m = menu("报告右键");
    ASSERT_NE(m, nullptr);
    auto visibleClears = [&] {
        int n = 0;
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("清空") && a->isVisible()) ++n;
        return n;
    };
    impression->setPlainText(QStringLiteral("  　 "));
    QTest::mousePress(impression->viewport(), Qt::RightButton);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(visibleClears(), 0);  // only "字体大小"
    m->hide();

    findings->setPlainText(QStringLiteral("肝脏大小正常。"));
    impression->setPlainText(QStringLiteral("脂肪肝。"));
    QTest::mousePress(findings->viewport(), Qt::RightButton);
    EXPECT_EQ(visibleClears(), 1);
    for (QAction* a : m->actions())
        if (a->text() == QStringLiteral("清空") && a->isVisible()) a->trigger();
    m->hide();
    EXPECT_TRUE(findings->toPlainText().isEmpty());
    EXPECT_EQ(impression->toPlainText(), QStringLiteral("脂肪肝。"));

    // The remark box opens the menu on release.
    auto* remark = find<QPlainTextEdit>("备注编辑框");
    QTest::mousePress(remark->viewport(), Qt::RightButton);
    EXPECT_FALSE(m->isVisible());
    QTest::mouseRelease(remark->viewport(), Qt::RightButton);
    EXPECT_TRUE(m->isVisible());
    m->hide();

    action(m, QStringLiteral("四号14磅"))->trigger();
    EXPECT_EQ(state().inputFontSize, 14);
    EXPECT_EQ(remark->font().pointSize(), 14);
    EXPECT_EQ(ini::readValue(setDll(), "set", "ztdx"), "14");
}

TEST_F(FormAidsTest, CaptionDoubleClickEmptiesItsBox) {
    start();
    const std::pair<const char*, const char*> pairs[] = {
        {"超声所见透明标签", "超声所见编辑框"}, {"超声提示透明标签", "超声提示编辑框"}, {"备注透明标签", "备注编辑框"}};
    for (const auto& [caption, box] : pairs) find<QPlainTextEdit>(box)->setPlainText(QStringLiteral("文字"));
    QTest::mouseDClick(find<QLabel>("超声提示透明标签"), Qt::LeftButton);
    EXPECT_TRUE(find<QPlainTextEdit>("超声提示编辑框")->toPlainText().isEmpty());
    EXPECT_FALSE(find<QPlainTextEdit>("超声所见编辑框")->toPlainText().isEmpty());
    QTest::mouseDClick(find<QLabel>("超声所见透明标签"), Qt::LeftButton);
    QTest::mouseDClick(find<QLabel>("备注透明标签"), Qt::LeftButton);
    for (const auto& [caption, box] : pairs) EXPECT_TRUE(find<QPlainTextEdit>(box)->toPlainText().isEmpty()) << caption;
}

// Chinese arrives from the input method as a committed string.
void typeWithInputMethod(QWidget* w, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

TEST_F(FormAidsTest, DepartmentBoxOffersItsReferringDoctors) {
    test::writeFile(setDll(), toGb18030("[sjks]\r\n内科=王医生§李医生§\r\n外科=赵医生§\r\n"));
    start();
    auto* dept = find<QComboBox>("送检科室组合框");
    auto* doctor = find<QComboBox>("送检医师组合框");

    // Chosen with no department shown before: a typed doctor stays.
    doctor->setEditText(QStringLiteral("手写"));
    emit dept->textActivated(QStringLiteral("内科"));
    EXPECT_EQ(doctor->count(), 2);
    EXPECT_EQ(doctor->currentIndex(), -1);
    EXPECT_EQ(doctor->currentText(), QStringLiteral("手写"));
    EXPECT_EQ(window().hintLine()->text(), DiagnosisFormAids::paperHint(false));

    // Switching from 内科 to 外科 (the list opened while 内科 showed) clears it.
    dept->setCurrentIndex(0);
    dept->showPopup();
    dept->hidePopup();
    dept->setCurrentIndex(1);
    emit dept->textActivated(QStringLiteral("外科"));
    EXPECT_EQ(doctor->count(), 1);
    EXPECT_TRUE(doctor->currentText().isEmpty());

    // Typing a department that is not listed empties the doctors; clearing the text leaves none.
    QLineEdit* edit = dept->lineEdit();
    edit->clear();
    typeWithInputMethod(edit, QStringLiteral("眼科"));
    EXPECT_EQ(doctor->count(), 0);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(doctor->count(), 0);
    typeWithInputMethod(edit, QStringLiteral("内 科"));
    EXPECT_EQ(doctor->count(), 2);  // spaces do not count
}

TEST_F(FormAidsTest, NameClickShowsThePaperHint) {
    test::writeFile(setDll(), "[set]\r\nbgdzz=1\r\n");
    start();
    QTest::mouseClick(find<QLineEdit>("姓名编辑框"), Qt::LeftButton);
    EXPECT_EQ(window().hintLine()->text(), DiagnosisFormAids::paperHint(true));
}

TEST_F(FormAidsTest, QuickRemarkReplacesTheRemark) {
    start();
    auto* button = find<QPushButton>("快速备注按钮");
    auto* remark = find<QPlainTextEdit>("备注编辑框");
    remark->setPlainText(QStringLiteral("旧的备注"));
    button->click();
    button->click();
    EXPECT_EQ(remark->toPlainText(), QString::fromUtf8(report::kGeneralRemark));  // one copy, old text gone
    EXPECT_EQ(report::quickRemark(false, true), report::kFetalRemark);
    EXPECT_EQ(report::quickRemark(true, false), report::kFetalRemark);
    EXPECT_EQ(report::quickRemark(false, false), report::kGeneralRemark);
    if (auto* midLate = test::findNamed<QAbstractButton>(window(), "早中孕选择框")) {
        midLate->setChecked(true);
        button->click();
        EXPECT_EQ(remark->toPlainText(), QString::fromUtf8(report::kFetalRemark));
    }
}

}  // namespace
