/*
 * Adds a "历史检查" toggle button to the diagnosis page and a panel that opens over the lower part of
 * the video group to show the earlier examinations of the patient the form describes. Edits to
 * name, sex, age, address or exam date, and each login, restart a single-shot timer. When the
 * timer fires, `refresh` reads the form through `FilingController::formRecord` and asks
 * `records::resolveFormPatient` for the patient. It then lists that patient's history or offers
 * candidates for the physician to confirm. A confirmed patient key is kept together with the name
 * it was confirmed for, and a patient choice source registered in the constructor (and removed in
 * the destructor) reports it for rows with that name. A history row can open a read-only report,
 * replace the form's findings or be shown beside the current form, and `attachHistoryPanel` also
 * adds an other-visits submenu to the record tree's menu.
 */
#include "ui/diagnosis/HistoryPanel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/Codes.h"
#include "common/Text.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

// The pause after the last key before the patient is looked up.
constexpr int kPauseMs = 400;

// Any code other than male is shown with the female text.
QString sexText(int sex) { return QString::fromUtf8(codes::sexText(sex == codes::kMale ? codes::kMale : codes::kFemale)); }

// Reads as name, sex, then issuer and id joined by a full-width colon.
QString patientText(const records::Patient& p) {
    return qs(p.name) + " " + sexText(p.sex) + "  " + qs(p.issuer) + "：" + qs(p.id);
}

// One earlier report: its picture and texts, read only.
QWidget* reportView(const records::ExamRecord& r, QWidget* parent, const QString& title) {
    // Picture on top when the record has one, then caption and read-only text for findings,
    // impression and remark, all in one vertical layout.
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->addWidget(new QLabel(title, box));
    if (!r.picture.empty()) {
        // `QImage::fromData` finds the image format from the bytes; scaling keeps the aspect ratio
        // inside 472 × 184.
        QImage img = QImage::fromData(QByteArray::fromRawData(r.picture.data(), qsizetype(r.picture.size())));
        auto* pic = new QLabel(box);
        pic->setPixmap(QPixmap::fromImage(img.scaled(472, 184, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        l->addWidget(pic);
    }
    // Adds a caption label and a read-only text box of at least `height` pixels; the heights 140,
    // 70 and 40 follow the form's three boxes.
    auto text = [&](const QString& caption, const std::string& body, int height) {
        l->addWidget(new QLabel(caption, box));
        auto* e = new QPlainTextEdit(qs(body), box);
        e->setReadOnly(true);
        e->setMinimumHeight(height);
        l->addWidget(e);
    };
    text(QStringLiteral("超声所见："), r.findings, 140);
    text(QStringLiteral("超声提示："), r.impression, 70);
    text(QStringLiteral("备注："), r.remark, 40);
    return box;
}

}  // namespace

HistoryController::HistoryController(MainWindow& w, const DiagnosisControls& form, FilingController& filing)
    : QObject(&w), w_(w), form_(form), filing_(filing) {
    setObjectName(QStringLiteral("历史检查控制器"));
    QWidget* page = w.page(MainWindow::DiagnosisPageIndex);

    // In the free place of the row under the form, between 工作列表 and 新建.
    ui_.toggle = named(new QPushButton(QStringLiteral("历史检查"), page), "历史检查按钮");
    ui_.toggle->setGeometry(770, 643 - kPageTop, 110, 28);
    ui_.toggle->setCheckable(true);

    // Over the lower part of the video group while open.
    const QRect video = form.video->geometry();
    ui_.strip = named(new QFrame(page), "历史检查面板");
    ui_.strip->setFrameShape(QFrame::StyledPanel);
    ui_.strip->setAutoFillBackground(true);
    // `QRect::bottom()` is y + height − 1, so the `+ 1` puts the strip's last row on the video
    // group's last row; with the page's video height of 396 the strip starts 166 below the group's
    // top.
    ui_.strip->setGeometry(video.x(), video.bottom() - 230 + 1, video.width(), 230);
    ui_.patient = named(new QLabel(ui_.strip), "历史患者标签");
    ui_.patient->setGeometry(8, 4, 444, 22);
    ui_.list = named(new QTreeWidget(ui_.strip), "历史检查列表");
    ui_.list->setGeometry(6, 28, 448, 162);
    ui_.list->setColumnCount(3);
    ui_.list->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("检查医师"), QStringLiteral("超声提示")});
    ui_.list->setRootIsDecorated(false);
    ui_.list->setColumnWidth(0, 84);
    ui_.list->setColumnWidth(1, 70);
    // The same place as the history: only one of the two shows.
    ui_.candidates = named(new QTreeWidget(ui_.strip), "候选患者列表");
    // Shares the history list's rectangle; `fillCandidates` decides which of the two is visible.
    ui_.candidates->setGeometry(ui_.list->geometry());
    ui_.candidates->setColumnCount(5);
    ui_.candidates->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("患者编号"),
                                     QStringLiteral("出生日期"), QStringLiteral("检查次数")});
    ui_.candidates->setRootIsDecorated(false);
    ui_.candidates->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.candidates->setColumnWidth(0, 70);
    ui_.candidates->setColumnWidth(1, 36);
    ui_.candidates->setColumnWidth(2, 180);
    ui_.candidates->setColumnWidth(3, 80);
    ui_.candidates->hide();
    ui_.confirm = named(new QPushButton(QStringLiteral("是同一患者"), ui_.strip), "确认同一患者按钮");
    ui_.confirm->setGeometry(6, 196, 100, 28);
    ui_.copyFindings = named(new QPushButton(QStringLiteral("复制所见"), ui_.strip), "复制所见按钮");
    ui_.copyFindings->setGeometry(258, 196, 96, 28);
    ui_.compare = named(new QPushButton(QStringLiteral("对比"), ui_.strip), "对比按钮");
    ui_.compare->setGeometry(358, 196, 96, 28);
    ui_.strip->hide();
    // The strip is hidden until the toggle opens it and raised above its siblings such as the
    // video group; it is raised again on each open, because widgets added later would otherwise
    // cover it.
    ui_.strip->raise();

    connect(ui_.toggle, &QPushButton::toggled, this, [this](bool open) {
        ui_.strip->setVisible(open);
        if (open) ui_.strip->raise();
    });
    connect(ui_.confirm, &QPushButton::clicked, this, &HistoryController::confirmCandidate);
    connect(ui_.candidates, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now) { ui_.confirm->setEnabled(now != nullptr); });
    connect(ui_.list, &QTreeWidget::itemClicked, this, [this] { showReport(); });
    connect(ui_.copyFindings, &QPushButton::clicked, this, &HistoryController::copyFindings);
    connect(ui_.compare, &QPushButton::clicked, this, &HistoryController::compare);

    // Each change restarts the single-shot timer, so the look-up runs once, 400 ms after the last
    // change; for example, three keys typed 100 ms apart give one `refresh`, 400 ms after the
    // third.
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    connect(&pause_, &QTimer::timeout, this, &HistoryController::refresh);
    auto later = [this] { pause_.start(); };
    const PatientLine& p = form.patient;
    for (QLineEdit* e : {p.name, p.sex, p.age, p.address}) connect(e, &QLineEdit::textChanged, this, later);
    // A confirmation is for the name it was given to: another name (新建 clears it) drops it at once.
    connect(p.name, &QLineEdit::textChanged, this, [this](const QString& name) {
        // Compared after removing spaces, the same way `formRecord` cleans the name, so a change
        // that only adds spaces keeps the confirmation.
        if (removeSpaces(ss(name)) != confirmedName_) confirmed_ = 0;
    });
    connect(form.examDate, &QDateTimeEdit::dateTimeChanged, this, later);
    // After a login the database may have changed, so the look-up runs again.
    connect(&w, &MainWindow::loggedIn, this, later);
    connect(&filing, &FilingController::filed, this, [this](int index) {
        // What was just filed is this patient's: the next look-up keeps showing them.
        if (auto* db = w_.store().exam())
            if (auto p = records::patientOfExamination(*db, index)) {
                // The filed examination's patient becomes the confirmed one for the name now on
                // the form, and `refresh` runs at once rather than after the pause.
                confirmed_ = p->key;
                confirmedName_ = formRow().name;
            }
        refresh();
    });
    // A confirmed candidate is the filed examination's patient while the form shows that name.
    choiceSource_ = records::addPatientChoiceSource([this](const records::ExamRecord& row) {
        records::PatientChoice who;
        // A confirmation counts only for a row with the same name; for any other row the choice is
        // returned empty.
        if (confirmed_ > 0 && row.name == confirmedName_) who.confirmed = confirmed_;
        return who;
    });
    refresh();
}

// The source captures `this`, so it must be removed before the controller goes away.
HistoryController::~HistoryController() { records::removePatientChoiceSource(choiceSource_); }


records::ExamRecord HistoryController::formRow() const { return filing_.formRecord(); }

void HistoryController::refresh() {
    // Stops a pending look-up and empties the previous result first, so every path below starts
    // from no patient, no candidates and an empty list.
    pause_.stop();
    shown_.reset();
    candidates_.clear();
    ui_.list->clear();
    records::ExamDatabase* db = w_.store().exam();
    const records::ExamRecord row = formRow();
    if (confirmed_ > 0 && row.name != confirmedName_) confirmed_ = 0;  // another patient now
    // Without a database, a name or the patient tables, `shown_` and `candidates_` stay empty and
    // the text below falls through to the last branch.
    if (db && !row.name.empty() && records::hasPatientTables(db->table())) {
        records::PatientChoice who = records::patientChoiceFor(row);
        const records::FormPatient found = records::resolveFormPatient(*db, row, who);
        shown_ = found.linked;
        // Candidates are kept only when no patient is linked to the form.
        if (!shown_) candidates_ = found.candidates;
    }
    int count = 0;
    if (shown_) {
        for (const auto& h : records::patientHistory(*db, shown_->key)) {
            // The first 10 characters of the time text form the date column; the examination's uid
            // is stored so later actions find the row by id.
            auto* item = new QTreeWidgetItem(ui_.list, {qs(h.timeText.substr(0, 10)), qs(h.examiner), qs(h.firstImpressionLine)});
            item->setData(0, Qt::UserRole, qs(h.uid));
            ++count;
        }
        ui_.patient->setText(patientText(*shown_) + QStringLiteral("  共%1次检查").arg(count));
    } else if (candidates_.size() == 1) {
        const records::Patient& c = candidates_.front();
        ui_.patient->setText(QStringLiteral("可能是同一患者：") + patientText(c) + QStringLiteral("（%1次检查）").arg(c.examinations));
    } else if (!candidates_.empty()) {
        ui_.patient->setText(QStringLiteral("可能是同一患者（%1位），请选出是同一人的一位再确认").arg(candidates_.size()));
    } else {
        ui_.patient->setText(row.name.empty() ? QString() : QStringLiteral("没有这位患者的历史检查"));
    }
    fillCandidates();
    // The button shows the number of earlier examinations, "?" while candidates wait for a
    // confirmation, or just its name.
    ui_.toggle->setText(count > 0 ? QStringLiteral("历史检查（%1）").arg(count)
                                  : !candidates_.empty() ? QStringLiteral("历史检查（?）") : QStringLiteral("历史检查"));
    if (ui_.list->topLevelItemCount() > 0) ui_.list->setCurrentItem(ui_.list->topLevelItem(0));
    // Copy and compare need a history row.
    ui_.copyFindings->setEnabled(count > 0);
    ui_.compare->setEnabled(count > 0);
}

void HistoryController::fillCandidates() {
    // Candidates are shown only when no patient is linked and at least one candidate was found;
    // otherwise the history list shows.
    const bool offering = !shown_ && !candidates_.empty();
    {
        // Signals are blocked while the list is rebuilt, so `currentItemChanged` does not fire for
        // each clear and pick; the confirm button is set from the final selection after the block.
        const QSignalBlocker quiet(ui_.candidates);
        // A pick made before another look-up (a key pressed) stays while that patient is still offered.
        const QTreeWidgetItem* was = ui_.candidates->currentItem();
        // The key of the current pick is read before the list is cleared; 0 when nothing is
        // picked.
        const long long picked = was ? was->data(0, Qt::UserRole).toLongLong() : 0;
        ui_.candidates->clear();
        QTreeWidgetItem* keep = nullptr;
        for (const records::Patient& c : candidates_) {
            auto* item = new QTreeWidgetItem(ui_.candidates, {qs(c.name), sexText(c.sex), qs(c.issuer) + "：" + qs(c.id),
                                                              qs(c.birthDate), QString::number(c.examinations)});
            item->setData(0, Qt::UserRole, c.key);
            if (c.key == picked) keep = item;
        }
        // A single candidate is the one the confirmation is about; of several, none is taken for the
        // physician.
        if (!keep && candidates_.size() == 1) keep = ui_.candidates->topLevelItem(0);
        ui_.candidates->setCurrentItem(keep);
    }
    // Candidates, confirm button and history list swap places in the same rectangle.
    ui_.candidates->setVisible(offering);
    ui_.list->setVisible(!offering);
    ui_.confirm->setVisible(offering);
    ui_.confirm->setEnabled(ui_.candidates->currentItem() != nullptr);
}

void HistoryController::confirmCandidate() {
    QTreeWidgetItem* chosen = ui_.candidates->currentItem();
    // Nothing happens without a pick or without candidates.
    if (candidates_.empty() || !chosen) return;
    const long long key = chosen->data(0, Qt::UserRole).toLongLong();
    // Only a patient still offered (the list is of the last look-up).
    if (std::none_of(candidates_.begin(), candidates_.end(), [key](const records::Patient& c) { return c.key == key; })) return;
    // The confirmation is tied to the form's current name, and the look-up runs again at once.
    confirmed_ = key;
    confirmedName_ = formRow().name;
    refresh();
}

std::optional<records::ExamRecord> HistoryController::selectedReport() const {
    records::ExamDatabase* db = w_.store().exam();
    QTreeWidgetItem* item = ui_.list->currentItem();
    // No row without a database or a current list item.
    if (!db || !item) return std::nullopt;
    // By the examination's id: its row number may have changed since the list was filled.
    const int index = records::indexOfExamination(*db, ss(item->data(0, Qt::UserRole).toString()));
    // An id no longer found gives no report.
    if (index < 0) return std::nullopt;
    return db->row(index, true);
}

void HistoryController::showReport() {
    const auto r = selectedReport();
    if (!r) return;
    // Not modal: each click opens its own window, which is deleted when it is closed.
    auto* dlg = named(new QDialog(&w_), "历史报告窗口");
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(QStringLiteral("历史报告 ") + qs(r->timeText.substr(0, 10)));
    auto* l = new QVBoxLayout(dlg);
    l->addWidget(reportView(*r, dlg, qs(r->name + "  " + r->timeText.substr(0, 10) + "  " + r->examiner)));
    dlg->resize(520, 640);
    dlg->show();
}

void HistoryController::copyFindings() {
    const auto r = selectedReport();
    if (!r) return;
    // One edit block: a single 撤销 brings the findings back as they were.
    QTextCursor c(form_.findings->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(qs(r->findings));
    c.endEditBlock();
    form_.findings->setFocus();
}

void HistoryController::compare() {
    const auto r = selectedReport();
    if (!r) return;
    // `formRecord` fills no picture, so the right-hand side shows the current texts only.
    records::ExamRecord now = formRow();
    auto* dlg = named(new QDialog(&w_), "对比窗口");
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(QStringLiteral("对比"));
    auto* l = new QHBoxLayout(dlg);
    l->addWidget(reportView(*r, dlg, QStringLiteral("历史检查 ") + qs(r->timeText.substr(0, 10))));
    l->addWidget(reportView(now, dlg, QStringLiteral("本次检查")));
    dlg->resize(1000, 640);
    dlg->show();
}

namespace {
// On the 记录 page: the record tree's menu lists the other visits of the selected examination's
// patient; choosing one shows it.
void attachOtherVisits(MainWindow& w, RecordsUi& records) {
    RecordTreeController& tree = records.tree();
    QMenu* menu = tree.menu();
    QMenu* visits = menu->addMenu(QStringLiteral("该患者的其他检查"));
    visits->setObjectName(QStringLiteral("该患者的其他检查菜单"));
    visits->menuAction()->setObjectName(QStringLiteral("该患者的其他检查"));
    // The submenu is rebuilt each time the tree's menu opens, so it follows the current selection;
    // the connection is tied to `visits` and ends with it.
    QObject::connect(menu, &QMenu::aboutToShow, visits, [&w, &tree, visits] {
        visits->clear();
        records::ExamDatabase* db = w.store().exam();
        const int s = tree.selectedItem();
        // Without a database, a selected item or a patient for it, the submenu is hidden.
        const auto p = db && s >= 0 ? records::patientOfExamination(*db, s) : std::nullopt;
        visits->menuAction()->setVisible(p.has_value());
        if (!p) return;
        const auto items = records::patientHistory(*db, p->key, s);
        // The title carries the number of listed visits, and an empty list leaves the submenu
        // disabled.
        visits->setTitle(QStringLiteral("该患者的其他检查（%1）").arg(items.size()));
        visits->setEnabled(!items.empty());
        for (const auto& h : items) {
            QAction* a = visits->addAction(qs(h.timeText.substr(0, 10) + "  " + db->pathOf(h.index) + "  " + h.firstImpressionLine));
            // The uid is copied because `h` does not outlive the loop, while the action's slot
            // runs later.
            const std::string uid = h.uid;
            QObject::connect(a, &QAction::triggered, visits, [&w, &tree, uid] {
                // By its id: the rows may have been renumbered since the menu was filled.
                if (records::ExamDatabase* d = w.store().exam())
                    if (const int i = records::indexOfExamination(*d, uid); i >= 0) tree.selectItem(i);
            });
        }
    });
}
}  // namespace

// The submenu is added first; the controller is parented to the window, which owns it from then
// on.
HistoryController* attachHistoryPanel(MainWindow& w, FilingController& filing, RecordsUi& records) {
    attachOtherVisits(w, records);
    return new HistoryController(w, w.controls().diagnosis, filing);
}

}  // namespace usws
