// Filing an examination from the diagnosis form and starting the next one, through the widgets of a
// started workstation and a real database file.
#include <QAbstractItemView>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "FilingTestUtil.h"
#include "common/Seams.h"

using namespace usws;
using namespace usws::test;
using records::ExamRecord;

namespace {

QDateTime at(int y, int m, int d, int h = 10, int min = 5) { return QDateTime(QDate(y, m, d), QTime(h, min, 0)); }

}  // namespace

// The whole road: a patient typed, organs ticked, the texts generated, filed; the examination is then
// in the database, selected in the tree and shown on the 记录 page with every field as typed.
TEST_F(FilingTest, TypedTickedGeneratedFiledAndShown) {
    startLoggedIn();
    typePatient(QStringLiteral("张 三"), QStringLiteral("男"), at(2026, 12, 13, 9, 41));
    type(find<QLineEdit>("年龄编辑框"), QStringLiteral("4 5"));
    type(find<QLineEdit>("地址编辑框"), QStringLiteral("新华路 88号"));
    type(find<QComboBox>("送检科室组合框"), QStringLiteral("内科"));
    type(find<QComboBox>("送检医师组合框"), QStringLiteral("赵 医生"));
    type(find<QComboBox>("检查医师组合框"), QStringLiteral("陈静"));
    for (const char* organ : {"肝脏选择框", "胆囊选择框", "右肾选择框"})
        QTest::mouseClick(find<QCheckBox>(organ), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("快速描述按钮"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("快速结论按钮"), Qt::LeftButton);
    type(find<QPlainTextEdit>("备注编辑框"), QStringLiteral("仅供临床参考"));
    const QString findings = find<QPlainTextEdit>("超声所见编辑框")->toPlainText();
    const QString impression = find<QPlainTextEdit>("超声提示编辑框")->toPlainText();
    ASSERT_TRUE(findings.contains(QStringLiteral("肝脏"))) << ss(findings);
    ASSERT_FALSE(impression.isEmpty());

    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    EXPECT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录成功！"));

    // The row.
    auto* db = window().store().exam();
    ASSERT_EQ(db->rowCount(), 3);
    ExamRecord r = *db->row(2);
    EXPECT_EQ(r.itemName, "13—张三");
    EXPECT_EQ(r.name, "张三");
    EXPECT_EQ(r.sex, 1);
    EXPECT_EQ(r.image, 0);
    EXPECT_EQ(r.selectedImage, 1);
    EXPECT_EQ(r.age, "45");
    EXPECT_EQ(r.ageUnit, 0);
    EXPECT_EQ(r.addressKind, 0);
    EXPECT_EQ(r.address, "新华路88号");
    EXPECT_EQ(r.department, "内科");
    EXPECT_EQ(r.referrer, "赵医生");
    EXPECT_EQ(r.examiner, "陈静");
    EXPECT_EQ(qs(r.findings), findings);
    EXPECT_EQ(qs(r.impression), impression);
    EXPECT_EQ(r.remark, "仅供临床参考");
    EXPECT_EQ(r.time, at(2026, 12, 13, 9, 41));
    EXPECT_EQ(r.parent, 1);
    EXPECT_EQ(db->row(0)->itemName, "2026年");
    EXPECT_EQ(db->row(1)->itemName, "12月");
    EXPECT_TRUE(records::checkDatabase(*db).ok);

    // The tree: three nested items, the examination selected.
    auto* tree = find<QTreeView>("树型框1");
    ASSERT_NE(tree, nullptr);
    const QModelIndex cur = tree->currentIndex();
    ASSERT_TRUE(cur.isValid());
    EXPECT_EQ(cur.data().toString(), QStringLiteral("13—张三"));
    EXPECT_EQ(cur.parent().data().toString(), QStringLiteral("12月"));
    EXPECT_EQ(cur.parent().parent().data().toString(), QStringLiteral("2026年"));
    EXPECT_FALSE(cur.parent().parent().parent().isValid());

    // The 记录 page.
    EXPECT_EQ(find<QLineEdit>("姓名记录编辑框")->text(), QStringLiteral("张三"));
    EXPECT_EQ(find<QLineEdit>("性别记录编辑框")->text(), QStringLiteral("男"));
    EXPECT_EQ(find<QLineEdit>("年龄记录编辑框")->text(), QStringLiteral("45"));
    EXPECT_EQ(find<QLabel>("岁记录标签")->text(), QStringLiteral("岁"));
    EXPECT_EQ(find<QLabel>("地址记录标签")->text(), QStringLiteral("地址"));
    EXPECT_EQ(find<QLineEdit>("地址记录编辑框")->text(), QStringLiteral("新华路88号"));
    EXPECT_EQ(find<QLineEdit>("科室记录编辑框")->text(), QStringLiteral("内科"));
    EXPECT_EQ(find<QPlainTextEdit>("描述记录编辑框")->toPlainText(), findings);
    EXPECT_EQ(find<QPlainTextEdit>("结论记录编辑框")->toPlainText(), impression);
    EXPECT_EQ(find<QPlainTextEdit>("备注记录编辑框")->toPlainText(), QStringLiteral("仅供临床参考"));
    EXPECT_EQ(find<QDateTimeEdit>("记录日期框")->date(), QDate(2026, 12, 13));
    EXPECT_EQ(find<QLineEdit>("送检医师记录编辑框")->text(), QStringLiteral("赵医生"));
    EXPECT_EQ(find<QLineEdit>("检查医师记录编辑框")->text(), QStringLiteral("陈静"));
    EXPECT_EQ(state().shownRecordNumber, 3);
    EXPECT_EQ(state().shownRecordName, "13—张三");
}

// Where a filing goes: the last year folder and its last month folder when the names match, new
// folders at the end otherwise. Each case files the dates in order and compares the whole tree.
TEST_F(FilingTest, FoldersOfSuccessiveFilings) {
    struct Case {
        const char* what;
        std::vector<QDateTime> dates;
        std::vector<std::string> rows;  // index:parent:label
    };
    const std::vector<Case> cases = {
        {"first examination", {at(2026, 3, 5)}, {"0:-1:2026年", "1:0:3月", "2:1:5—病人0"}},
        {"same day", {at(2026, 3, 5), at(2026, 3, 5, 11)}, {"0:-1:2026年", "1:0:3月", "2:1:5—病人0", "3:1:5—病人1"}},
        {"new month",
         {at(2026, 3, 5), at(2026, 4, 1)},
         {"0:-1:2026年", "1:0:3月", "2:1:5—病人0", "3:0:4月", "4:3:1—病人1"}},
        {"earlier year",
         {at(2026, 3, 5), at(2025, 3, 5)},
         {"0:-1:2026年", "1:0:3月", "2:1:5—病人0", "3:-1:2025年", "4:3:3月", "5:4:5—病人1"}},
        {"earlier month of the year",
         {at(2026, 4, 2), at(2026, 3, 30)},
         {"0:-1:2026年", "1:0:4月", "2:1:2—病人0", "3:0:3月", "4:3:30—病人1"}},
        {"back to a month that is no longer last",
         {at(2026, 3, 5), at(2026, 4, 1), at(2026, 3, 6)},
         {"0:-1:2026年", "1:0:3月", "2:1:5—病人0", "3:0:4月", "4:3:1—病人1", "5:0:3月", "6:5:6—病人2"}},
        {"new year",
         {at(2025, 12, 31), at(2026, 1, 1)},
         {"0:-1:2025年", "1:0:12月", "2:1:31—病人0", "3:-1:2026年", "4:3:1月", "5:4:1—病人1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startLoggedIn();
        for (std::size_t i = 0; i < c.dates.size(); ++i) {
            typePatient(QStringLiteral("病人%1").arg(i), QStringLiteral("女"), c.dates[i]);
            ASSERT_TRUE(filing().fileExamination());
        }
        EXPECT_EQ(dbRows(), c.rows);
        EXPECT_EQ(treeRows(), c.rows);
        EXPECT_TRUE(records::checkDatabase(*window().store().exam()).ok);
        // The last filed examination is the selected item.
        EXPECT_EQ(find<QTreeView>("树型框1")->currentIndex().data().toString(),
                  qs(c.rows.back().substr(c.rows.back().rfind(':') + 1)));
        stop();
    }
}

// Only exactly "男" is male; everything else is filed as female with the female images.
TEST_F(FilingTest, SexRules) {
    startLoggedIn();
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("男"), 1},  {QStringLiteral("女"), 2},   {QString(), 2},           {QStringLiteral("男 "), 2},
        {QStringLiteral(" 男"), 2}, {QStringLiteral("男性"), 2}, {QStringLiteral("M"), 2},
    };
    for (const auto& [text, sex] : cases) {
        typePatient(QStringLiteral("甲"), QString(), at(2026, 5, 1));
        find<QLineEdit>("性别编辑框")->setText(text);
        ASSERT_TRUE(filing().fileExamination());
        auto r = window().store().exam()->lastRow(false);
        EXPECT_EQ(r->sex, sex) << ss(text);
        EXPECT_EQ(r->image, sex == 1 ? 0 : 2) << ss(text);
        EXPECT_EQ(r->selectedImage, sex == 1 ? 1 : 3) << ss(text);
    }
}

// The age unit and the address kind come from the captions of "岁标签" and "地址标签".
TEST_F(FilingTest, AgeUnitAndAddressKindFromCaptions) {
    startLoggedIn();
    const std::vector<std::tuple<QString, int, QString, int>> cases = {
        {QStringLiteral("岁"), 0, QStringLiteral("地址"), 0},   {QStringLiteral("月"), 1, QStringLiteral("住院号"), 1},
        {QStringLiteral("天"), 2, QStringLiteral("门诊号"), 2}, {QStringLiteral("周"), 2, QStringLiteral("床号"), 3},
        {QStringLiteral("岁"), 0, QStringLiteral("部位"), 4},   {QStringLiteral("岁"), 0, QStringLiteral("病区"), 0},
    };
    for (const auto& [unit, unitValue, caption, kind] : cases) {
        typePatient(QStringLiteral("乙"), QStringLiteral("女"), at(2026, 5, 1));
        find<QLabel>("岁标签")->setText(unit);
        setAddressCaption(window().controls().diagnosis.patient, caption);
        ASSERT_TRUE(filing().fileExamination());
        auto r = window().store().exam()->lastRow(false);
        EXPECT_EQ(r->ageUnit, unitValue) << ss(unit);
        EXPECT_EQ(r->addressKind, kind) << ss(caption);
        // The 记录 page shows it at once, with the caption of the filed kind.
        static const QStringList shown = {QStringLiteral("地址"), QStringLiteral("住院号"), QStringLiteral("门诊号"),
                                          QStringLiteral("床号"), QStringLiteral("部位")};
        EXPECT_EQ(find<QLabel>("地址记录标签")->text(), shown[kind]) << ss(caption);
        EXPECT_EQ(find<QLabel>("岁记录标签")->text(), unitValue == 0   ? QStringLiteral("岁")
                                                      : unitValue == 1 ? QStringLiteral("月")
                                                                       : QStringLiteral("天"));
    }
}

// The stored picture is a JPEG of the full-size report picture at quality 75: the same bytes the
// picture gives when written as BMP, read back and written as a JPEG file. Without a picture the
// blank (white) canvas is stored.
TEST_F(FilingTest, PictureStoredAsJpegOfTheReportPicture) {
    startLoggedIn();
    typePatient(QStringLiteral("丙"), QStringLiteral("女"), at(2026, 5, 1));
    ASSERT_TRUE(filing().fileExamination());
    const std::string blank = window().store().exam()->lastRow()->picture;
    ASSERT_GE(blank.size(), 4u);
    EXPECT_EQ(blank.substr(0, 2), "\xff\xd8");
    QImage decoded = QImage::fromData(QByteArray::fromStdString(blank), "JPEG");
    const QImage full = filing().reportPicture();
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(decoded.size(), full.size());
    for (int y = 0; y < decoded.height(); y += 17)
        for (int x = 0; x < decoded.width(); x += 13) ASSERT_GE(qGray(decoded.pixel(x, y)), 250) << x << "," << y;

    // A picture on the report.
    QImage pic(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) pic.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bmp;
    QBuffer b(&bmp);
    b.open(QIODevice::WriteOnly);
    pic.save(&b, "BMP");
    ASSERT_TRUE(placeReportPicture(bmp));
    ASSERT_TRUE(filing().fileExamination());
    const std::string stored = window().store().exam()->lastRow()->picture;

    const QString bmpPath = QString::fromStdString(path("临时图片.bmp")),
                  jpgPath = QString::fromStdString(path("临时图片.jpg"));
    ASSERT_TRUE(filing().reportPicture().save(bmpPath, "BMP"));
    QImageWriter w(jpgPath, "jpg");
    w.setQuality(75);
    ASSERT_TRUE(w.write(QImage(bmpPath)));
    // Stored with optimised tables and progressive scans: the pixels of the plain .jpg, in fewer bytes.
    const std::string plain = readFile(jpgPath.toStdString());
    QImage storedImage, plainImage;
    ASSERT_TRUE(storedImage.loadFromData(QByteArray::fromStdString(stored), "JPEG"));
    ASSERT_TRUE(plainImage.loadFromData(QByteArray::fromStdString(plain), "JPEG"));
    EXPECT_EQ(storedImage.convertToFormat(QImage::Format_RGB32), plainImage.convertToFormat(QImage::Format_RGB32));
    EXPECT_LE(stored.size(), plain.size());
    EXPECT_NE(stored, blank);
}

// New departments, referrers and examiners reach AppState, the combo boxes and set.dll; known ones add
// nothing; several additions in one run all stay in the file.
TEST_F(FilingTest, NamesReachSettingsAcrossFilings) {
    ini::writeValue(setDll(), "sjks", "外科", "王医生§");
    ini::writeValue(setDll(), "jcys", "jcysxm", "陈静§");
    startLoggedIn();
    auto file = [&](const char* dept, const char* referrer, const char* examiner) {
        typePatient(QStringLiteral("丁"), QStringLiteral("女"), at(2026, 5, 1));
        find<QComboBox>("送检科室组合框")->setEditText(QString::fromUtf8(dept));
        find<QComboBox>("送检医师组合框")->setEditText(QString::fromUtf8(referrer));
        find<QComboBox>("检查医师组合框")->setEditText(QString::fromUtf8(examiner));
        ASSERT_TRUE(filing().fileExamination());
    };
    const std::string set = setDll();

    // A new department with its referrer, a new examiner.
    file("内 科", "赵医生", "李 明");
    EXPECT_EQ(state().departments, (std::vector<std::string>{"外科", "内科"}));
    EXPECT_EQ(ini::readValue(set, "sjks", "内科"), "赵医生§");
    EXPECT_EQ(ini::readValue(set, "jcys", "jcysxm"), "陈静§李明§");
    EXPECT_EQ(state().examinerText, "陈静§李明§");
    for (const char* c : {"送检科室组合框", "送检科室设置组合框", "送检医师所在科组合框", "导出科组合框"})
        EXPECT_EQ(lastItem(c), "内科") << c;
    EXPECT_EQ(itemCount("导出科组合框"), 3);  // 所有科, 外科, 内科
    EXPECT_EQ(lastItem("送检医师组合框"), "赵医生");
    EXPECT_EQ(lastItem("检查医师组合框"), "李明");
    EXPECT_EQ(lastItem("检查医师设置组合框"), "李明");

    // The same department, referrer and examiner again: nothing is added anywhere.
    const std::string before = readFile(set);
    const int referrers = itemCount("送检医师组合框"), examiners = itemCount("检查医师组合框");
    file("内科", "赵医生", "李明");
    EXPECT_EQ(readFile(set), before);
    EXPECT_EQ(itemCount("送检医师组合框"), referrers);
    EXPECT_EQ(itemCount("检查医师组合框"), examiners);
    EXPECT_EQ(itemCount("送检科室组合框"), 2);

    // A second examiner in the same run, a second referrer of a known department; the settings
    // page's referrer box gets him because it shows that department ...
    auto* ofDept = find<QComboBox>("送检医师所在科组合框");
    ofDept->setCurrentIndex(ofDept->findText(QStringLiteral("外科")));
    const int settingsReferrers = itemCount("送检医师设置组合框");
    file("外科", "孙医生", "周平");
    EXPECT_EQ(ini::readValue(set, "sjks", "外科"), "王医生§孙医生§");
    EXPECT_EQ(ini::readValue(set, "jcys", "jcysxm"), "陈静§李明§周平§");
    EXPECT_EQ(state().examiners, (std::vector<std::string>{"陈静", "李明", "周平"}));
    EXPECT_EQ(lastItem("送检医师组合框"), "孙医生");
    EXPECT_EQ(itemCount("送检医师设置组合框"), settingsReferrers + 1);
    EXPECT_EQ(lastItem("送检医师设置组合框"), "孙医生");
    // ... and not when it shows another department.
    ofDept->setCurrentIndex(ofDept->findText(QStringLiteral("内科")));
    const int otherReferrers = itemCount("送检医师设置组合框");
    file("外科", "钱医生", "");
    EXPECT_EQ(ini::readValue(set, "sjks", "外科"), "王医生§孙医生§钱医生§");
    EXPECT_EQ(itemCount("送检医师设置组合框"), otherReferrers);

    // A new department without a referrer is kept with the empty list; an empty department records
    // nothing, not even its referrer.
    file("儿科", "", "");
    EXPECT_EQ(ini::listKeys(set, "sjks"), (std::vector<std::string>{"外科", "内科", "儿科"}));
    EXPECT_EQ(ini::readValue(set, "sjks", "儿科", "missing"), "");
    const std::string beforeEmpty = readFile(set);
    file("", "郑医生", "");
    EXPECT_EQ(readFile(set), beforeEmpty);
    EXPECT_EQ(state().departments.size(), 3u);

    // After a restart the lists come back from set.dll as filed.
    stop();
    startLoggedIn(false);
    EXPECT_EQ(state().departments, (std::vector<std::string>{"外科", "内科", "儿科"}));
    EXPECT_EQ(state().examiners, (std::vector<std::string>{"陈静", "李明", "周平"}));
}

// Names that set.dll cannot hold as a key or list item are filed with the examination but kept out
// of the lists, so the file keeps its structure.
TEST_F(FilingTest, NamesTheSettingsCannotHoldStayOutOfThem) {
    startLoggedIn();
    const std::string set = setDll();
    for (const char* dept : {"内=科", "[外科]", ";儿科"}) {
        typePatient(QStringLiteral("戊"), QStringLiteral("女"), at(2026, 5, 1));
        find<QComboBox>("送检科室组合框")->setEditText(QString::fromUtf8(dept));
        find<QComboBox>("送检医师组合框")->setEditText(QStringLiteral("赵医生"));
        ASSERT_TRUE(filing().fileExamination());
        EXPECT_EQ(window().store().exam()->lastRow(false)->department, dept);
    }
    typePatient(QStringLiteral("戊"), QStringLiteral("女"), at(2026, 5, 1));
    find<QComboBox>("送检科室组合框")->setEditText(QStringLiteral("内科"));
    find<QComboBox>("送检医师组合框")->setEditText(QStringLiteral("赵§钱"));
    find<QComboBox>("检查医师组合框")->setEditText(QStringLiteral("李§明"));
    ASSERT_TRUE(filing().fileExamination());
    EXPECT_EQ(window().store().exam()->lastRow(false)->referrer, "赵§钱");
    EXPECT_EQ(state().departments, std::vector<std::string>{"内科"});
    EXPECT_EQ(ini::listKeys(set, "sjks"), std::vector<std::string>{"内科"});
    EXPECT_EQ(ini::readValue(set, "sjks", "内科"), "");
    EXPECT_TRUE(state().examiners.empty());
    EXPECT_EQ(ini::readValue(set, "jcys", "jcysxm"), "");
}

// "新建" empties the patient and the texts, unticks every organ box and keeps the doctors, the
// department and the date; the right button on "记录备案" resets its caption.
TEST_F(FilingTest, NewExaminationClearsThePatientAndKeepsTheDoctors) {
    startLoggedIn();
    typePatient(QStringLiteral("己"), QStringLiteral("男"), at(2026, 6, 2));
    find<QLineEdit>("年龄编辑框")->setText(QStringLiteral("3"));
    find<QLineEdit>("地址编辑框")->setText(QStringLiteral("12床"));
    find<QLabel>("岁标签")->setText(QStringLiteral("月"));
    setAddressCaption(window().controls().diagnosis.patient, QStringLiteral("床号"));
    find<QComboBox>("送检科室组合框")->setEditText(QStringLiteral("儿科"));
    find<QComboBox>("送检医师组合框")->setEditText(QStringLiteral("赵医生"));
    find<QComboBox>("检查医师组合框")->setEditText(QStringLiteral("陈静"));
    find<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("所见"));
    find<QPlainTextEdit>("超声提示编辑框")->setPlainText(QStringLiteral("提示"));
    find<QPlainTextEdit>("备注编辑框")->setPlainText(QStringLiteral("备注"));
    const std::vector<const char*> organs = {"肝脏选择框", "精囊选择框", "右下肢选择框", "左下肢选择框",
                                             "中晚孕选择框"};
    for (const char* organ : organs) {
        auto* box = find<QCheckBox>(organ);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->isChecked()) << organ;
    }
    ASSERT_TRUE(filing().fileExamination());
    auto* button = find<QPushButton>("记录备案按钮");
    ASSERT_EQ(button->text(), QStringLiteral("记录成功！"));

    QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
    EXPECT_EQ(button->text(), QStringLiteral("记录备案"));
    for (const char* e : {"姓名编辑框", "性别编辑框", "年龄编辑框", "地址编辑框"})
        EXPECT_TRUE(find<QLineEdit>(e)->text().isEmpty()) << e;
    for (const char* e : {"超声所见编辑框", "超声提示编辑框", "备注编辑框"})
        EXPECT_TRUE(find<QPlainTextEdit>(e)->toPlainText().isEmpty()) << e;
    const auto organBoxes = find<QWidget>("快捷分组框")->findChildren<QCheckBox*>();
    EXPECT_GE(organBoxes.size(), 34);
    for (QCheckBox* box : organBoxes) EXPECT_FALSE(box->isChecked()) << ss(box->objectName());
    EXPECT_EQ(find<QComboBox>("送检科室组合框")->currentText(), QStringLiteral("儿科"));
    EXPECT_EQ(find<QComboBox>("送检医师组合框")->currentText(), QStringLiteral("赵医生"));
    EXPECT_EQ(find<QComboBox>("检查医师组合框")->currentText(), QStringLiteral("陈静"));
    EXPECT_EQ(find<QDateTimeEdit>("检查日期框")->date(), QDate(2026, 6, 2));
    // The next patient starts in years, with set.dll's address caption (none stored: 地址).
    EXPECT_EQ(find<QLabel>("岁标签")->text(), QStringLiteral("岁"));
    EXPECT_EQ(find<QLabel>("地址标签")->text(), QStringLiteral("地址"));

    // Generating texts now gives nothing: the selection is empty as well.
    QTest::mouseClick(find<QPushButton>("快速结论按钮"), Qt::LeftButton);
    EXPECT_TRUE(find<QPlainTextEdit>("超声提示编辑框")->toPlainText().isEmpty());

    // The right button on "记录备案" returns the caption; so does the right button on "新建".
    for (const char* name : {"记录备案按钮", "新建按钮"}) {
        button->setText(QStringLiteral("记录失败！"));
        QTest::mousePress(find<QPushButton>(name), Qt::RightButton);
        EXPECT_EQ(button->text(), QStringLiteral("记录备案")) << name;
    }
}

// "新建" empties the report picture; the right button keeps it when the video does not run (and
// drops its earlier image), and empties the form all the same.
TEST_F(FilingTest, NewExaminationAndTheReportPicture) {
    startLoggedIn();
    QImage pic(64, 48, QImage::Format_RGB32);
    pic.fill(Qt::red);
    QByteArray bmp;
    QBuffer b(&bmp);
    b.open(QIODevice::WriteOnly);
    pic.save(&b, "BMP");
    ASSERT_TRUE(placeReportPicture(bmp));
    ASSERT_TRUE(placeReportPicture(bmp));
    auto* capture = controllers().capture;
    ASSERT_NE(capture, nullptr);
    ASSERT_FALSE(capture->session().picture().previous().isEmpty());
    find<QLineEdit>("姓名编辑框")->setText(QStringLiteral("庚"));

    capture->stopVideo();
    MessageBox::setNextAnswer(true);  // the name was not filed: yes, empty the form
    QTest::mousePress(find<QPushButton>("新建按钮"), Qt::RightButton);
    EXPECT_TRUE(find<QLineEdit>("姓名编辑框")->text().isEmpty());
    EXPECT_TRUE(capture->session().picture().previous().isEmpty());
    EXPECT_FALSE(capture->session().picture().current().isEmpty());

    QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
    EXPECT_TRUE(capture->session().picture().isEmpty());
}

// A filing whose writes fail part-way leaves the database, the tree and set.dll as they were and the
// caption "记录失败！"; so does filing without an open database.
TEST_F(FilingTest, FailedFilingChangesNothing) {
    startLoggedIn();
    typePatient(QStringLiteral("辛"), QStringLiteral("女"), at(2026, 7, 1));
    ASSERT_TRUE(filing().fileExamination());
    const auto rows = dbRows();
    for (int failAt : {1, 2, 3}) {
        typePatient(QStringLiteral("壬"), QStringLiteral("男"), at(2027, 1, 1));
        find<QComboBox>("送检科室组合框")->setEditText(QStringLiteral("新科室"));
        find<QComboBox>("检查医师组合框")->setEditText(QStringLiteral("新医师"));
        const std::string before = readFile(setDll());
        setFilingStepHook([failAt](int s) {
            if (s == failAt) throw std::runtime_error("disk full");
        });
        EXPECT_FALSE(filing().fileExamination()) << failAt;
        setFilingStepHook({});
        EXPECT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录失败！"));
        EXPECT_EQ(dbRows(), rows) << failAt;
        EXPECT_EQ(treeRows(), rows) << failAt;
        EXPECT_EQ(readFile(setDll()), before);
        EXPECT_TRUE(state().departments.empty());
    }
    // The next filing works and gets the numbers the failed ones would have had.
    ASSERT_TRUE(filing().fileExamination());
    EXPECT_EQ(dbRows().back(), "5:4:1—壬");
    EXPECT_EQ(window().store().exam()->row(5)->itemNumber, 6);

    window().store().closeExam();
    EXPECT_FALSE(filing().fileExamination());
    EXPECT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录失败！"));
}

// With the video running, the right button on "新建" empties the form and makes a fresh grab the only
// report image, filed in the image folder and listed; the next filing stores that picture.
TEST_F(FilingTest, NewExaminationWithPictureGrabsFromTheVideo) {
    ini::writeValue(setDll(), "video", "source", "videotestsrc");
    ini::writeValue(setDll(), "video", "device", "");
    ini::writeValue(setDll(), "video", "format", "I420,720,576,25/1");
    startLoggedIn();
    auto* capture = controllers().capture;
    ASSERT_NE(capture, nullptr);
    emit window().firstActivated();  // creates the capture window and starts the video
    ASSERT_TRUE(capture->running());
    QImage pic(64, 48, QImage::Format_RGB32);
    pic.fill(Qt::white);
    QByteArray bmp;
    QBuffer b(&bmp);
    b.open(QIODevice::WriteOnly);
    pic.save(&b, "BMP");
    ASSERT_TRUE(placeReportPicture(bmp));
    ASSERT_TRUE(placeReportPicture(bmp));
    find<QLineEdit>("姓名编辑框")->setText(QStringLiteral("癸"));
    QTest::mouseClick(find<QCheckBox>("肝脏选择框"), Qt::LeftButton);
    find<QPushButton>("记录备案按钮")->setText(QStringLiteral("记录成功！"));
    const int listed = capture->session().list().size();

    MessageBox::setNextAnswer(true);  // the name was not filed: yes, empty the form
    QTest::mousePress(find<QPushButton>("新建按钮"), Qt::RightButton);
    EXPECT_TRUE(find<QLineEdit>("姓名编辑框")->text().isEmpty());
    EXPECT_FALSE(find<QCheckBox>("肝脏选择框")->isChecked());
    EXPECT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录备案"));
    const auto& picture = capture->session().picture();
    EXPECT_TRUE(picture.previous().isEmpty());
    ASSERT_FALSE(picture.current().isEmpty());
    EXPECT_NE(picture.current(), bmp);
    EXPECT_EQ(capture->session().list().size(), listed + 1);
    EXPECT_EQ(window().hintLine()->text(),
              QStringLiteral("如果对所采集的图像位置不满意，可点击<采集区域>按钮重新设置。"));

    typePatient(QStringLiteral("癸"), QStringLiteral("女"), at(2026, 8, 8));
    ASSERT_TRUE(filing().fileExamination());
    EXPECT_EQ(window().store().exam()->lastRow()->picture, encodeReportPicture(capture->reportPicture()));
    EXPECT_NE(window().store().exam()->lastRow()->picture,
              encodeReportPicture(capture::ReportPicture().fullSizePicture()));
    capture->stopVideo();
}

// The 记录 page's picture box is white like an empty 诊断画板: with nothing shown, with a folder
// selected, and for an examination filed without a picture (no dark strip at any edge).
TEST_F(FilingTest, RecordPictureBoxIsWhiteWithoutAPicture) {
    startLoggedIn();
    window().show();
    auto* canvas = find<QLabel>("记录画板");
    auto darkPixels = [&] {
        const QImage shot = canvas->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 240;
        return dark;
    };
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    EXPECT_EQ(darkPixels(), 0) << "new database";

    window().pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    typePatient(QStringLiteral("丁"), QStringLiteral("女"), at(2026, 5, 1));
    ASSERT_TRUE(filing().fileExamination());
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    ASSERT_EQ(find<QLineEdit>("姓名记录编辑框")->text(), QStringLiteral("丁"));
    EXPECT_EQ(darkPixels(), 0) << "examination without a picture";

    auto* tree = find<QTreeView>("树型框1");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->model()->index(0, 0)).center());
    ASSERT_TRUE(find<QLineEdit>("姓名记录编辑框")->text().isEmpty());
    EXPECT_EQ(darkPixels(), 0) << "folder";
}

// A form with neither name nor findings nor impression is not filed, and the HintLine says why; a
// second press of 记录备案 right after a filing of the same form (a double click) files nothing, while
// a changed form or a press a second later files again.
TEST_F(FilingTest, EmptyFormsAndDoubleClicksAreNotFiled) {
    startLoggedIn();
    window().show();
    auto* button = find<QPushButton>("记录备案按钮");
    auto rows = [&] {  // examinations, not folders
        int n = 0;
        for (const auto& r : window().store().exam()->treeRows()) n += r.name.find("—") != std::string::npos;
        return n;
    };
    auto hint = [&] { return window().hintLine()->text(); };
    const QString refused = QStringLiteral("姓名、超声所见和超声提示都是空的，不能记录备案。");

    struct Case {
        const char* what;
        QString name, findings, impression;
        bool filed;
    };
    const Case cases[] = {
        {"all empty", {}, {}, {}, false},
        {"spaces and line breaks only", QStringLiteral(" "), QStringLiteral(" \n\t\u3000"), QStringLiteral("\n"), false},
        {"a name", QStringLiteral("戊"), {}, {}, true},
        {"findings only", {}, QStringLiteral("肝脏大小正常。"), {}, true},
        {"impression only", {}, {}, QStringLiteral("肝胆未见异常"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);  // each case's form differs from the one filed before it
        window().hintLine()->show(QString());
        find<QLineEdit>("姓名编辑框")->setText(c.name);
        find<QPlainTextEdit>("超声所见编辑框")->setPlainText(c.findings);
        find<QPlainTextEdit>("超声提示编辑框")->setPlainText(c.impression);
        const auto before = rows();
        QTest::mouseClick(button, Qt::LeftButton);
        if (c.filed) {
            EXPECT_GT(rows(), before);
            EXPECT_NE(hint(), refused);
        } else {
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(hint(), refused);
            EXPECT_NE(button->text(), QStringLiteral("记录成功！"));
        }
    }

    // A double click: one examination.
    typePatient(QStringLiteral("己"), QStringLiteral("男"), at(2026, 5, 2));
    auto before = rows();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(rows(), before + 1);
    // The form changed: filed at once.
    find<QPlainTextEdit>("备注编辑框")->setPlainText(QStringLiteral("复查"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(rows(), before + 2);
    // The same form again after more than a second: filed once the question is answered 是.
    QTest::qWait(1100);
    resetSeams();
    MessageBox::setNextAnswer(true);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].text, "此报告已经记录备案，是否再记录一份？");
    EXPECT_EQ(rows(), before + 3);
}
