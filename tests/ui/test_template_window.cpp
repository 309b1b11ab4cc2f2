// The window "个人模板" on a started workstation with the shipped template file.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "common/Text.h"
#include "settings/IniFile.h"
#include "support/WorkstationFixture.h"
#include "templates/TemplateDefaults.h"
#include "ui/templates/TemplateWindow.h"

using namespace usws;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

class TemplateWindowTest : public test::WorkstationTest {
protected:
    // Opens the window the way a user does, by clicking the main window's 个人模板按钮, then looks it up
    // by object name among the main window's children and caches it in tw_. Every helper below
    // reads tw_, so each test calls open() first.
    TemplateWindow& open() {
        start();
        resetSeams();  // messages are recorded, not shown
        auto* button = find<QAbstractButton>("个人模板按钮");
        button->click();
        tw_ = window().findChild<TemplateWindow*>(q("个人模板"));
        EXPECT_NE(tw_, nullptr);
        return *tw_;
    }
    // Searches only the template window's children by object name and reports the name when
    // nothing is found. Report boxes owned by the main window, such as 超声所见编辑框, are reached
    // through find instead.
    template <class T>
    T* in(const char* name) {
        T* w = tw_->findChild<T*>(q(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The template file sits in the fixture's run directory. fileBytes reads it as raw bytes, so
    // comparisons also cover encoding and line endings, not only text.
    std::string templateFile() const { return path("run") + "/个人模板.txt"; }
    std::string fileBytes() const { return test::readFile(templateFile()); }
    // Only two levels are searched: a top-level organ label, then that organ's direct children.
    // For example, node("胰腺", "水肿型胰腺炎") skips 肝脏 and 胆囊, then walks 胰腺's children. When nothing
    // matches, it records a failure naming organ/disease and returns null.
    QTreeWidgetItem* node(const char* organ, const char* disease = nullptr) {
        for (int i = 0; i < tw_->tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* o = tw_->tree()->topLevelItem(i);
            if (o->text(0) != q(organ)) continue;
            if (!disease) return o;
            for (int k = 0; k < o->childCount(); ++k)
                if (o->child(k)->text(0) == q(disease)) return o->child(k);
        }
        ADD_FAILURE() << organ << "/" << (disease ? disease : "");
        return nullptr;
    }
    // Setting the tree's current item is how these tests drive the combos and text boxes of
    // whichever page is shown.
    void select(const char* organ, const char* disease = nullptr) { tw_->tree()->setCurrentItem(node(organ, disease)); }
    // The Page value is passed directly as the tab index. This relies on the enum following tab
    // order: 编辑模板 at index 0 and 调用模板 at index 1, as OpensOnTheShippedFile checks.
    void showPage(TemplateWindow::Page p) { in<QTabWidget>("个人模板高级选择夹")->setCurrentIndex(p); }
    // Collects the texts in combo order, so a comparison checks ordering as well as content.
    QStringList items(QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    }
    QStringList topLevel() {
        QStringList l;
        for (int i = 0; i < tw_->tree()->topLevelItemCount(); ++i) l << tw_->tree()->topLevelItem(i)->text(0);
        return l;
    }
    // Looks in the menu's own actions first, then in the actions of every QMenu child of the menu,
    // so entries kept in a submenu, like the font sizes, are also found. The first match by text
    // wins.
    QAction* action(QMenu* menu, const char* text) {
        for (QAction* a : menu->actions())
            if (a->text() == q(text)) return a;
        for (QMenu* sub : menu->findChildren<QMenu*>())
            for (QAction* a : sub->actions())
                if (a->text() == q(text)) return a;
        ADD_FAILURE() << text;
        return nullptr;
    }

    TemplateWindow* tw_ = nullptr;
};

// The shipped file is used unchanged. Organs start collapsed, and UserRole holds a 1-based
// position among siblings: organs 1 to 3 in tree order.
TEST_F(TemplateWindowTest, OpensOnTheShippedFile) {
    TemplateWindow& tw = open();
    EXPECT_EQ(fileBytes(), templates::defaultTemplateFileBytes());
    EXPECT_EQ(tw.windowTitle(), q("个人模板"));
    EXPECT_EQ(tw.height(), 343);
    EXPECT_EQ(tw.y(), 0);
    EXPECT_EQ(topLevel(), (QStringList{q("肝脏"), q("胆囊"), q("胰腺")}));
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* o = tw.tree()->topLevelItem(i);
        EXPECT_FALSE(o->isExpanded());
        EXPECT_EQ(o->data(0, Qt::UserRole).toInt(), i + 1);
        EXPECT_FALSE(o->icon(0).isNull());
    }
    // 水肿型胰腺炎 is the third child of 胰腺 (正常, 胰腺未显示, 水肿型胰腺炎), hence 3.
    EXPECT_EQ(node("胰腺", "水肿型胰腺炎")->data(0, Qt::UserRole).toInt(), 3);
    // Both organ combos list the organs in tree order, but none is selected when the window opens.
    for (const char* combo : {"编辑器官组合框", "调用器官组合框"}) {
        EXPECT_EQ(items(in<QComboBox>(combo)), (QStringList{q("肝脏"), q("胆囊"), q("胰腺")})) << combo;
        EXPECT_EQ(in<QComboBox>(combo)->currentIndex(), -1) << combo;
    }
    for (const char* combo : {"编辑疾病组合框", "调用疾病组合框"}) EXPECT_EQ(in<QComboBox>(combo)->currentIndex(), -1);
    EXPECT_EQ(in<QTabWidget>("个人模板高级选择夹")->tabText(0), q("编辑模板"));
    EXPECT_EQ(in<QTabWidget>("个人模板高级选择夹")->tabText(1), q("调用模板"));

    // A second click brings the same window forward.
    find<QAbstractButton>("个人模板按钮")->click();
    // A count of one shows that the second click reused the existing window instead of creating
    // another.
    EXPECT_EQ(window().findChildren<TemplateWindow*>().size(), 1);
}

// Calling appends the template to the report with no separator. Findings "肝脏正常。" plus the 胆囊结石
// description gives the concatenated text checked below.
TEST_F(TemplateWindowTest, CallingGallstoneIntoTheReport) {
    open();
    auto* findings = find<QPlainTextEdit>("超声所见编辑框");
    auto* impression = find<QPlainTextEdit>("超声提示编辑框");
    findings->setPlainText(q("肝脏正常。"));
    showPage(TemplateWindow::CallPage);
    select("胆囊", "胆囊结石");
    EXPECT_EQ(in<QComboBox>("调用器官组合框")->currentText(), q("胆囊"));
    EXPECT_EQ(in<QComboBox>("调用疾病组合框")->currentText(), q("胆囊结石"));
    // Selecting a disease in the tree fills the call disease combo with every disease of that
    // organ, not just the selected one.
    EXPECT_EQ(items(in<QComboBox>("调用疾病组合框")), (QStringList{q("正常"), q("胆囊结石")}));
    EXPECT_EQ(in<QPlainTextEdit>("调用描述编辑框")->toPlainText(), q("胆囊内见一高回声团伴声影，大小mmXmm，随体位移动。"));
    EXPECT_EQ(in<QPlainTextEdit>("调用结论编辑框")->toPlainText(), q("胆囊结石。"));

    in<QPushButton>("调用确认按钮")->click();
    EXPECT_EQ(findings->toPlainText(), q("肝脏正常。胆囊内见一高回声团伴声影，大小mmXmm，随体位移动。"));
    EXPECT_EQ(impression->toPlainText(), q("胆囊结石。"));
    // Edited call texts are appended as edited, trailing spaces dropped; the window stays open.
    in<QPlainTextEdit>("调用结论编辑框")->setPlainText(q("胆囊多发结石。  "));
    in<QPushButton>("调用确认按钮")->click();
    // Each confirm appends again rather than replacing, so the impression now holds both
    // conclusions.
    EXPECT_EQ(impression->toPlainText(), q("胆囊结石。胆囊多发结石。"));
    EXPECT_TRUE(tw_->isVisible());
    // Calling never touches the template file.
    EXPECT_EQ(fileBytes(), templates::defaultTemplateFileBytes());
}

// 复原 on the call page reloads both boxes from the stored template of the selected organ and
// disease, including a box the user had emptied. It writes nothing to the file.
TEST_F(TemplateWindowTest, RestoreOnTheCallPageNeverWrites) {
    open();
    showPage(TemplateWindow::CallPage);
    select("肝脏", "肝囊肿");
    in<QPlainTextEdit>("调用描述编辑框")->setPlainText(q("改过的描述"));
    in<QPlainTextEdit>("调用结论编辑框")->clear();
    in<QPushButton>("调用复原按钮")->click();
    EXPECT_EQ(in<QPlainTextEdit>("调用结论编辑框")->toPlainText(), q("肝囊肿。"));
    EXPECT_TRUE(in<QPlainTextEdit>("调用描述编辑框")->toPlainText().startsWith(q("肝叶实质内")));
    EXPECT_EQ(fileBytes(), templates::defaultTemplateFileBytes());
}

// setCurrentIndex does not emit QComboBox::activated, so the test emits it to act like a user's
// choice.
TEST_F(TemplateWindowTest, CombosOnTheCallPage) {
    open();
    auto* organ = in<QComboBox>("调用器官组合框");
    auto* disease = in<QComboBox>("调用疾病组合框");
    organ->setCurrentIndex(2);
    emit organ->activated(2);
    EXPECT_EQ(tw_->currentOrgan(TemplateWindow::CallPage), "胰腺");
    EXPECT_EQ(items(disease), (QStringList{q("正常"), q("胰腺未显示"), q("水肿型胰腺炎")}));
    // Choosing an organ refills the disease list but leaves no disease selected.
    EXPECT_EQ(disease->currentIndex(), -1);
    disease->setCurrentIndex(1);
    emit disease->activated(1);
    EXPECT_EQ(in<QPlainTextEdit>("调用描述编辑框")->toPlainText(), q("胰腺因胃肠气干扰未显示。"));
    // Another organ empties both boxes.
    organ->setCurrentIndex(0);
    emit organ->activated(0);
    EXPECT_TRUE(in<QPlainTextEdit>("调用描述编辑框")->toPlainText().isEmpty());
    EXPECT_EQ(items(disease), (QStringList{q("正常"), q("肝囊肿")}));
}

// Text typed into the editable organ combo must not survive a tree selection: selecting 胆囊/正常 puts
// 胆囊 back. In the shipped file, 胆囊/正常 has an empty conclusion.
TEST_F(TemplateWindowTest, EditPageTakesTheOrganAgainWhenItsTextWasRetyped) {
    open();
    showPage(TemplateWindow::EditPage);
    auto* organ = in<QComboBox>("编辑器官组合框");
    select("胆囊", "胆囊结石");
    EXPECT_EQ(organ->currentText(), q("胆囊"));
    EXPECT_EQ(in<QPlainTextEdit>("编辑结论编辑框")->toPlainText(), q("胆囊结石。"));
    organ->setEditText(q("新器官"));
    select("胆囊", "正常");
    EXPECT_EQ(organ->currentText(), q("胆囊"));
    EXPECT_EQ(in<QComboBox>("编辑疾病组合框")->currentText(), q("正常"));
    EXPECT_TRUE(in<QPlainTextEdit>("编辑结论编辑框")->toPlainText().isEmpty());
    // The call page was left alone.
    EXPECT_TRUE(tw_->currentOrgan(TemplateWindow::CallPage).empty());
}

// Each refused save shows exactly one 提示 box and leaves the file byte-for-byte unchanged.
TEST_F(TemplateWindowTest, SavingANewOrganAndTheRefusals) {
    open();
    showPage(TemplateWindow::EditPage);
    auto* organ = in<QComboBox>("编辑器官组合框");
    auto* disease = in<QComboBox>("编辑疾病组合框");
    in<QPlainTextEdit>("编辑描述编辑框")->setPlainText(q("脾脏大小正常，\n实质回声均匀。"));
    in<QPlainTextEdit>("编辑结论编辑框")->setPlainText(q("脾未见异常。 "));

    const std::string before = fileBytes();
    struct Refusal {
        const char *organ, *disease, *message;
    };
    // In the second case the organ "脾 脏" is acceptable. The refusal comes from the disease, which
    // is a lone full-width space, so that counts as blank too. In the third case, ']' is refused
    // in organ names, which are written inside square brackets as section headers.
    for (const Refusal& r : {Refusal{"  ", "正常", "器官名称不能为空！"}, Refusal{"脾 脏", "　", "疾病名称不能为空！"},
                             Refusal{"脾]脏", "正常", "器官名称不能含有“]”！"}}) {
        MessageBox::clearShown();
        organ->setEditText(q(r.organ));
        disease->setEditText(q(r.disease));
        in<QPushButton>("编辑保存按钮")->click();
        ASSERT_EQ(MessageBox::shown().size(), 1u);
        EXPECT_EQ(MessageBox::shown()[0].text, r.message);
        EXPECT_EQ(MessageBox::shown()[0].title, "提示");
        EXPECT_EQ(fileBytes(), before);
    }

    MessageBox::clearShown();
    // Spaces are removed from inside accepted names as well as from their ends: " 脾 脏" is saved as
    // 脾脏 and "正 常" as 正常.
    organ->setEditText(q(" 脾 脏"));
    disease->setEditText(q("正 常"));
    in<QPushButton>("编辑保存按钮")->click();
    EXPECT_TRUE(MessageBox::shown().empty());
    // Worked record: a new organ is appended as a "[脾脏]" header line. It is followed by "正常=" and
    // the description, whose line break is written as backslash-n, then ★◎◆, then the conclusion
    // with its trailing space trimmed. Lines end in CRLF, and the file is GB18030.
    EXPECT_EQ(fileBytes(), before + toGb18030("[脾脏]\r\n正常=脾脏大小正常，\\n实质回声均匀。★◎◆脾未见异常。\r\n"));
    // The new organ goes to the end of the tree, expanded. The edit combos show the saved names,
    // and the call organ combo gains an entry without being selected.
    EXPECT_EQ(topLevel(), (QStringList{q("肝脏"), q("胆囊"), q("胰腺"), q("脾脏")}));
    EXPECT_TRUE(node("脾脏")->isExpanded());
    EXPECT_EQ(organ->currentText(), q("脾脏"));
    EXPECT_EQ(disease->currentText(), q("正常"));
    EXPECT_EQ(items(in<QComboBox>("调用器官组合框")).size(), 4);
    EXPECT_EQ(in<QComboBox>("调用器官组合框")->currentIndex(), -1);

    // Read back through the call page, line break included.
    showPage(TemplateWindow::CallPage);
    select("脾脏", "正常");
    // The escaped backslash-n comes back as a real line break.
    EXPECT_EQ(in<QPlainTextEdit>("调用描述编辑框")->toPlainText(), q("脾脏大小正常，\n实质回声均匀。"));

    // 复原 on the edit page reloads only while the combos still name the current template.
    showPage(TemplateWindow::EditPage);
    in<QPlainTextEdit>("编辑结论编辑框")->setPlainText(q("临时"));
    // The disease combo no longer names the loaded template, so 复原 leaves the edited conclusion
    // alone.
    disease->setEditText(q("别的"));
    in<QPushButton>("编辑复原按钮")->click();
    EXPECT_EQ(in<QPlainTextEdit>("编辑结论编辑框")->toPlainText(), q("临时"));
    // Once the name matches the stored template again, 复原 reloads its conclusion.
    disease->setEditText(q("正常"));
    in<QPushButton>("编辑复原按钮")->click();
    EXPECT_EQ(in<QPlainTextEdit>("编辑结论编辑框")->toPlainText(), q("脾未见异常。"));
}

TEST_F(TemplateWindowTest, InputMenuClearsOnlyTheClickedBoxAndSetsTheFontSize) {
    open();
    showPage(TemplateWindow::CallPage);
    auto* desc = in<QPlainTextEdit>("调用描述编辑框");
    auto* concl = in<QPlainTextEdit>("调用结论编辑框");
    QMenu* menu = tw_->inputMenu();
    // Counts visible actions whose object name ends in 清空. The expected name shows that a clear
    // entry is named after its box: the box name plus 清空.
    auto visibleClears = [&] {
        int n = 0;
        for (QAction* a : menu->actions())
            if (a->objectName().endsWith(q("清空")) && a->isVisible()) ++n;
        return n;
    };
    // Right-clicking an empty box shows no clear entry.
    QTest::mousePress(desc->viewport(), Qt::RightButton);
    EXPECT_EQ(visibleClears(), 0);
    menu->hide();
    desc->setPlainText(q("描述"));
    concl->setPlainText(q("结论"));
    // With both boxes filled, right-clicking the description shows exactly one clear entry, the
    // one for that box.
    QTest::mousePress(desc->viewport(), Qt::RightButton);
    EXPECT_EQ(visibleClears(), 1);
    QAction* clear = nullptr;
    for (QAction* a : menu->actions())
        if (a->isVisible() && a->objectName().endsWith(q("清空"))) clear = a;
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->objectName(), q("调用描述编辑框清空"));
    menu->hide();
    // Triggering after the menu is hidden still clears only the description, leaving the
    // conclusion as typed.
    clear->trigger();
    EXPECT_TRUE(desc->toPlainText().isEmpty());
    EXPECT_EQ(concl->toPlainText(), q("结论"));

    // The 12-point entry resizes the four template boxes and the report findings box. It also
    // records the size in the state and writes "12" under key ztdx of section set in the settings
    // file.
    action(menu, "小四12磅")->trigger();
    for (const char* box : {"编辑描述编辑框", "编辑结论编辑框", "调用描述编辑框", "调用结论编辑框"})
        EXPECT_EQ(in<QPlainTextEdit>(box)->font().pointSize(), 12) << box;
    EXPECT_EQ(find<QPlainTextEdit>("超声所见编辑框")->font().pointSize(), 12);
    EXPECT_EQ(state().inputFontSize, 12);
    EXPECT_EQ(ini::readValue(setDll(), "set", "ztdx"), "12");
}

// A move takes two steps: mark an item with 平移此项, then select the target and choose to place it
// before or after.
TEST_F(TemplateWindowTest, TreeMenuMovesRenamesAndDeletes) {
    open();
    // Move 胰腺 before 肝脏.
    select("胰腺");
    action(tw_->treeMenu(), "平移此项")->trigger();
    select("肝脏");
    action(tw_->treeMenu(), "移动到此项前")->trigger();
    EXPECT_EQ(topLevel(), (QStringList{q("胰腺"), q("肝脏"), q("胆囊")}));
    // After the move, the target stays current and the call organ combo follows the new tree
    // order.
    EXPECT_EQ(tw_->tree()->currentItem(), node("肝脏"));
    EXPECT_EQ(items(in<QComboBox>("调用器官组合框")), (QStringList{q("胰腺"), q("肝脏"), q("胆囊")}));

    // A refused move says why and changes nothing.
    const std::string before = fileBytes();
    MessageBox::clearShown();
    select("胆囊", "正常");
    action(tw_->treeMenu(), "平移此项")->trigger();
    select("肝脏", "肝囊肿");
    action(tw_->treeMenu(), "移动到此项后")->trigger();
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].text, "同一器官项内不许有两个同名疾病，本次平移取消。");
    EXPECT_EQ(fileBytes(), before);

    // Rename a disease by editing its label; the call page showing it follows.
    showPage(TemplateWindow::CallPage);
    select("胆囊", "胆囊结石");
    action(tw_->treeMenu(), "重命名")->trigger();
    // 重命名 opens an inline line editor on the item. "胆囊 多发结石" is stored as 胆囊多发结石, with spaces
    // removed as on saving, and the item is made non-editable again afterwards.
    auto* editor = tw_->tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(q("胆囊 多发结石"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view commits the edit queued
    EXPECT_EQ(node("胆囊", "胆囊多发结石")->text(0), q("胆囊多发结石"));
    EXPECT_EQ(in<QComboBox>("调用疾病组合框")->currentText(), q("胆囊多发结石"));
    EXPECT_EQ(tw_->store().diseases("胆囊"), (std::vector<std::string>{"正常", "胆囊多发结石"}));
    EXPECT_FALSE(node("胆囊", "胆囊多发结石")->flags() & Qt::ItemIsEditable);

    // Renaming an organ to a name in use is refused and the label goes back.
    MessageBox::clearShown();
    // Flushes the deletion of the first editor so that findChild returns the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the first editor
    select("胆囊");
    action(tw_->treeMenu(), "重命名")->trigger();
    editor = tw_->tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(q("肝脏"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view commits the edit queued
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].text, "已有同名器官，本次重命名取消。");
    // After the move the order is 胰腺, 肝脏, 胆囊, so index 2 is 胆囊 with its old label.
    EXPECT_EQ(tw_->tree()->topLevelItem(2)->text(0), q("胆囊"));

    // Deleting the disease shown on the call page clears that page.
    select("胆囊", "胆囊多发结石");
    action(tw_->treeMenu(), "删除此项")->trigger();
    EXPECT_EQ(node("胆囊")->childCount(), 1);
    EXPECT_EQ(in<QComboBox>("调用疾病组合框")->currentIndex(), -1);
    EXPECT_EQ(items(in<QComboBox>("调用疾病组合框")), (QStringList{q("正常")}));
    EXPECT_TRUE(in<QPlainTextEdit>("调用描述编辑框")->toPlainText().isEmpty());
    // Deleting the organ removes it from both organ combos.
    select("胆囊");
    action(tw_->treeMenu(), "删除此项")->trigger();
    EXPECT_EQ(topLevel(), (QStringList{q("胰腺"), q("肝脏")}));
    EXPECT_EQ(items(in<QComboBox>("编辑器官组合框")), (QStringList{q("胰腺"), q("肝脏")}));
    EXPECT_EQ(in<QComboBox>("调用器官组合框")->currentIndex(), -1);
    EXPECT_EQ(tw_->store().organs(), (std::vector<std::string>{"胰腺", "肝脏"}));
}

// The window is made active so that focus changes really happen. Moving focus to a text box drops
// the mark, so the later 移动到此项前 does nothing and the file stays as shipped.
TEST_F(TemplateWindowTest, TheMarkIsLostWhenTheTreeLosesTheFocus) {
    TemplateWindow& tw = open();
    tw.show();
    tw.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tw));
    tw.tree()->setFocus();
    select("胰腺");
    action(tw.treeMenu(), "平移此项")->trigger();
    EXPECT_TRUE(tw.store().hasMark());
    in<QPlainTextEdit>("调用描述编辑框")->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(tw.store().hasMark());
    tw.tree()->setFocus();
    select("肝脏");
    action(tw.treeMenu(), "移动到此项前")->trigger();
    EXPECT_EQ(fileBytes(), templates::defaultTemplateFileBytes());
}

TEST_F(TemplateWindowTest, HintsAndMenuPosition) {
    TemplateWindow& tw = open();
    struct Case {
        const char* control;
        const char* hint;
    };
    const Case cases[] = {
        {"模板树", "个人模板树用于选择器官或疾病，鼠标右击某项可对其进行特定操作。"},
        {"编辑保存按钮", "保存当前模板内容"},
        {"调用确认按钮", "点击确认把当前内容加到超声所见及超声提示中"},
        {"编辑复原按钮", "恢复为当前器官当前疾病原来的模板内容"},
        {"调用器官组合框", "选择已录入器官"},
        {"调用疾病组合框", "选择当前器官已录入的疾病"},
        {"编辑器官组合框", "输入新的器官名或选择原有器官；只想改器官名请到个人模板树中重命名。"},
        {"编辑疾病名称标签", "输入新的疾病名或选择原有疾病；只想改疾病名请到个人模板树中重命名。"},
        {"调用描述编辑框", "修改<调用模板>页面的文字不影响原模板，点击确认加到超声所见及超声提示中。"},
        {"编辑结论标签", "<编辑模板>页面既可以添加新的个人模板，也可修改原有个人模板，编辑完点击保存。"},
    };
    // A synthetic Enter event on each control puts that control's hint into the hint label.
    for (const Case& c : cases) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(in<QWidget>(c.control), &enter);
        EXPECT_EQ(tw.hintLabel()->text(), q(c.hint)) << c.control;
    }
    // The page control shows the hint of the page on show; the bare window clears the line.
    showPage(TemplateWindow::EditPage);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(in<QTabWidget>("个人模板高级选择夹"), &enter);
    EXPECT_EQ(tw.hintLabel()->text(), q("<编辑模板>页面既可以添加新的个人模板，也可修改原有个人模板，编辑完点击保存。"));
    // A mouse move over the bare window empties the hint line.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&tw, &move);
    EXPECT_TRUE(tw.hintLabel()->text().isEmpty());

    // The menu's y position depends only on the point's offset from the tree top, and x is kept.
    // Offsets 0 and 29 both give top+25, and offset 75 gives top+85.
    const int top = tw.tree()->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_EQ(tw.treeMenuPosition(QPoint(50, top + 0)), QPoint(50, top + 25));
    EXPECT_EQ(tw.treeMenuPosition(QPoint(60, top + 29)), QPoint(60, top + 25));
    EXPECT_EQ(tw.treeMenuPosition(QPoint(70, top + 75)), QPoint(70, top + 85));
}

}  // namespace

// 重命名 chosen with the mouse: a right click on the disease, a click on the menu entry. The label
// editor must open and take the typed name, as it does when the entry is chosen by keyboard.
TEST_F(TemplateWindowTest, RenameChosenWithTheMouseOpensTheLabelEditor) {
    open();
    tw_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tw_));
    QTreeWidget* tree = tw_->tree();
    node("胆囊")->setExpanded(true);
    // 胆囊 is expanded so that the disease row has a visible rectangle to click.
    const QPoint at = tree->visualItemRect(node("胆囊", "胆囊结石")).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
    // A synthetic mouse click produces no QContextMenuEvent, so the test sends one itself.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &rightClick);  // what the platform sends after a right click
    QMenu* menu = tw_->treeMenu();
    // Waits up to two seconds for the tree menu to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(tree->currentItem(), node("胆囊", "胆囊结石"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action(menu, "重命名")).center());
    // The inline editor is the index widget of the current item, or null while no edit is open.
    auto editor = [&] { return qobject_cast<QLineEdit*>(tree->indexWidget(tree->currentIndex())); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, 2000));
    QTest::qWait(50);  // the menu's closing must not take the editor away
    ASSERT_NE(editor(), nullptr);
    ASSERT_TRUE(editor()->isVisible());
    QLineEdit* e = editor();
    e->selectAll();
    // insert delivers the whole name as one insertion rather than key by key.
    e->insert(q("胆结石"));  // as an input method types it
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
    // The rename reached the store: 胆囊 now holds 正常 and 胆结石.
    EXPECT_EQ(tw_->store().diseases("胆囊"), (std::vector<std::string>{"正常", "胆结石"}));
}
