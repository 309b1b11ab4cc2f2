#pragma once
// A started workstation logged in to a fresh examination database, with readers of the rows and the
// tree for the filing tests.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <string>
#include <vector>

#include "capture/CaptureSession.h"
#include "common/Text.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/RecordTreeModel.h"
#include "settings/IniFile.h"
#include "support/WorkstationFixture.h"
#include "ui/capture/CaptureController.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/UiHelpers.h"

namespace usws::test {

class FilingTest : public WorkstationTest {
protected:
    void TearDown() override {
        setFilingStepHook({});
        WorkstationTest::TearDown();
    }

    // Starts the workstation and logs in to a database (a new empty one unless fresh is false) the
    // way the physician does: the database named in set.dll, no password, "登录".
    void startLoggedIn(bool fresh = true) {
        if (fresh) {
            dbPath = path("exams" + std::to_string(++dbCount_) + ".edb");
            ASSERT_TRUE(records::RecordEngine::create(dbPath));
        }
        ini::writeValue(setDll(), "sjk", "sjkdz", dbPath);
        start();
        if (auto* login = test::findNamed<QPushButton>(window(), "确定登录按钮")) login->click();
        if (!window().store().exam()) {
            // No login logic attached: open the way it does.
            ASSERT_TRUE(window().store().openExam(dbPath));
            state().databasePath = dbPath;
            state().loggedIn = true;
            window().unlockWorkPages();
            emit window().loggedIn();
        }
        ASSERT_NE(window().store().exam(), nullptr);
        window().pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    }
    void stop() { ws_.reset(); }

    FilingController& filing() {
        auto* f = controllers().filing;
        EXPECT_NE(f, nullptr);
        return *f;
    }

    static std::string rowText(int index, int parent, const std::string& label) {
        return std::to_string(index) + ":" + std::to_string(parent) + ":" + label;
    }
    std::vector<std::string> dbRows() {
        std::vector<std::string> out;
        for (const auto& r : window().store().exam()->treeRows()) out.push_back(rowText(r.index, r.parent, r.name));
        return out;
    }
    // The items of "树型框1" in depth-first order, numbered by the model.
    std::vector<std::string> treeRows() {
        std::vector<std::string> out;
        auto* view = test::findNamed<QTreeView>(window(), "树型框1");
        if (!view || !view->model()) return out;
        QAbstractItemModel* m = view->model();
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int parentNumber) {
            for (int i = 0; i < m->rowCount(parent); ++i) {
                QModelIndex c = m->index(i, 0, parent);
                int n = c.data(records::RecordTreeModel::ItemNumberRole).toInt();
                out.push_back(rowText(n, parentNumber, ss(c.data().toString())));
                walk(c, n);
            }
        };
        walk(QModelIndex(), -1);
        return out;
    }

    // Types text the way a physician does: Chinese through the input method (a committed string),
    // Latin letters and digits as key presses.
    static void type(QWidget* w, const QString& text) {
        if (auto* c = qobject_cast<QComboBox*>(w)) w = c->lineEdit();
        w->setFocus();
        QString ascii;
        auto flush = [&] {
            if (!ascii.isEmpty()) QTest::keyClicks(w, ascii);
            ascii.clear();
        };
        for (QChar ch : text) {
            if (ch.unicode() < 128) {
                ascii += ch;
                continue;
            }
            flush();
            QInputMethodEvent e;
            e.setCommitString(QString(ch));
            QCoreApplication::sendEvent(w, &e);
        }
        flush();
    }
    // Types a patient into the form.
    void typePatient(const QString& name, const QString& sex, const QDateTime& when) {
        auto* n = find<QLineEdit>("姓名编辑框");
        n->clear();
        type(n, name);
        auto* s = find<QLineEdit>("性别编辑框");
        s->clear();
        type(s, sex);
        find<QDateTimeEdit>("检查日期框")->setDateTime(when);
    }

    std::string lastItem(const char* combo) {
        auto* c = find<QComboBox>(combo);
        return c && c->count() ? ss(c->itemText(c->count() - 1)) : std::string();
    }
    int itemCount(const char* combo) {
        auto* c = find<QComboBox>(combo);
        return c ? c->count() : -1;
    }

    // Places an image on the report picture as a drop on its left half does.
    bool placeReportPicture(const QByteArray& bytes) {
        auto* capture = controllers().capture;
        if (!capture) return false;
        capture->session().picture().place(bytes, false);
        if (capture->canvas()) capture->canvas()->refresh();
        return !capture->session().picture().isEmpty();
    }

    std::string dbPath;

private:
    int dbCount_ = 0;
};

}  // namespace usws::test
