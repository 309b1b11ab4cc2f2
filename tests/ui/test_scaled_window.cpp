// The window enlarged for large screens (1.25, 1.5 and 2 times), against the same window at 1: every
// text box keeps its four border lines, every control stands where the design puts it, scaled, and
// what the accessibility interface reports is where the control really is on the screen. Each scale
// runs in a child process of this test program (a fresh application font, style and Qt scaling),
// started with the environment the workstation gives itself.
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cmath>
#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

#include "FilingTestUtil.h"
#include "ui/Scaling.h"

using namespace usws;

void PrintTo(const QRect& r, std::ostream* os) { *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height(); }

namespace {

constexpr const char* kChildScale = "USWS_SCALED_WINDOW_CHILD";
constexpr const char* kChildOut = "USWS_SCALED_WINDOW_OUT";

const int kPages[] = {MainWindow::LoginPageIndex, MainWindow::DiagnosisPageIndex, MainWindow::RecordsPageIndex,
                      MainWindow::SettingsPageIndex};

bool isTextBox(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->hasFrame() && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
                                                           !qobject_cast<const QComboBox*>(w->parentWidget());
    if (auto* f = qobject_cast<const QFrame*>(w))
        return (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) && f->frameShape() != QFrame::NoFrame;
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

QJsonArray rectJson(QRect r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect jsonRect(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    return {a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()};
}

class ScaledWindowChild : public test::FilingTest {};

// What one scale looks like: per page a picture of the window and each named control's place.
struct Shown {
    double ratio = 0;  // the screen's device pixel ratio
    QSize window;
    struct Control {
        QString cls;
        bool textBox = false, laidOut = false;
        bool whole = false;      // not cut by a scroll area or its parent's edge
        bool clickArea = false;  // a check or radio button: Qt reports its clickable part
        QRect rect;        // in the window, in device pixels
        QRect onScreen;    // mapToGlobal, in device pixels
        QRect accessible;  // as the accessibility interface reports it
    };
    std::map<int, std::map<QString, Control>> pages;
    std::map<int, QImage> pictures;
};

Shown readShown(const QString& dir) {
    Shown s;
    QFile f(dir + QStringLiteral("/shown.json"));
    if (!f.open(QIODevice::ReadOnly)) return s;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    s.ratio = o[QStringLiteral("ratio")].toDouble();
    s.window = jsonRect(o[QStringLiteral("window")]).size();
    for (const QJsonValue& p : o[QStringLiteral("pages")].toArray()) {
        const QJsonObject page = p.toObject();
        const int index = page[QStringLiteral("index")].toInt();
        s.pictures[index] = QImage(dir + QStringLiteral("/page%1.png").arg(index));
        for (const QJsonValue& c : page[QStringLiteral("controls")].toArray()) {
            const QJsonObject x = c.toObject();
            s.pages[index][x[QStringLiteral("name")].toString()] = {
                x[QStringLiteral("class")].toString(), x[QStringLiteral("textBox")].toBool(), x[QStringLiteral("laidOut")].toBool(),
                x[QStringLiteral("whole")].toBool(), x[QStringLiteral("clickArea")].toBool(), jsonRect(x[QStringLiteral("rect")]), jsonRect(x[QStringLiteral("onScreen")]), jsonRect(x[QStringLiteral("accessible")])};
        }
    }
    return s;
}

// Runs the child at one scale; its pictures and places end up in dir.
bool showAt(double scale, const QString& dir, QString& log) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    for (const auto& [name, value] : scaleEnvironment()) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    env.insert(QString::fromLatin1(kChildScale), QString::number(scale));
    env.insert(QString::fromLatin1(kChildOut), dir);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScaledWindowChild.*")});
    const bool finished = child.waitForFinished(120000);
    log = QString::fromLocal8Bit(child.readAll());
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Luminance of a pixel (0 to 255).
int lum(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// The share of one side's places where a border line is drawn: one of the two outermost pixels
// clearly darker than the box's own background (the brightest of the pixels a few further in, past
// any text or cursor). Corners (rounded) are left out.
double borderShare(const QImage& img, QRect r, int side, int inset) {
    std::vector<int> line;
    int background = 0;
    const int corner = inset;
    const bool horizontal = side == 0 || side == 2;
    const int from = horizontal ? r.left() + corner : r.top() + corner;
    const int to = horizontal ? r.right() - corner : r.bottom() - corner;
    for (int t = from; t <= to; ++t) {
        QPoint edge, inward, inside;
        switch (side) {
        case 0: edge = {t, r.top()}, inward = {0, 1}; break;
        case 1: edge = {r.right(), t}, inward = {-1, 0}; break;
        case 2: edge = {t, r.bottom()}, inward = {0, -1}; break;
        default: edge = {r.left(), t}, inward = {1, 0}; break;
        }
        inside = edge + inward * inset;
        if (!img.rect().contains(edge) || !img.rect().contains(inside)) continue;
        line.push_back(std::min(lum(img.pixel(edge)), lum(img.pixel(edge + inward))));
        background = std::max(background, lum(img.pixel(inside)));
    }
    const auto drawn = std::count_if(line.begin(), line.end(), [background](int l) { return l + 24 <= background; });
    return line.empty() ? 0.0 : double(drawn) / double(line.size());
}

}  // namespace

// The child: shows the logged-in window at the scale it was started with and writes what it sees.
TEST_F(ScaledWindowChild, WritesWhatTheWindowShows) {
    const QString out = qEnvironmentVariable(kChildOut);
    if (out.isEmpty()) GTEST_SKIP() << "run by ScaledWindow.* in a process of its own";
    setUiScale(qEnvironmentVariable(kChildScale).toDouble());
    startLoggedIn();
    MainWindow& w = window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // What moves controls once the window is up works in design pixels too: the address caption
    // narrows and the boxes after it move left.
    setAddressCaption(w.controls().diagnosis.patient, QStringLiteral("住院号"));
    const double ratio = w.devicePixelRatioF();
    auto device = [ratio](QRect r) {
        return QRect(QPoint(int(std::lround(r.left() * ratio)), int(std::lround(r.top() * ratio))),
                     QPoint(int(std::lround((r.right() + 1) * ratio)) - 1, int(std::lround((r.bottom() + 1) * ratio)) - 1));
    };
    QJsonArray pages;
    for (int index : kPages) {
        w.pages()->setTabVisible(index, true);
        w.pages()->setCurrentIndex(index);
        QTest::qWait(50);
        QWidget* page = w.pages()->widget(index);
        ASSERT_TRUE(w.grab().toImage().save(out + QStringLiteral("/page%1.png").arg(index)));
        QJsonArray controls;
        for (QWidget* c : page->findChildren<QWidget*>()) {
            if (c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")) || !c->isVisible()) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
            const QRect local(c->mapTo(&w, QPoint()), c->size());
            bool whole = true;
            for (QWidget* p = c->parentWidget(); p && p != &w; p = p->parentWidget())
                whole = whole && QRect(p->mapTo(&w, QPoint()), p->size()).contains(local);
            QJsonObject o;
            o[QStringLiteral("name")] = c->objectName();
            o[QStringLiteral("class")] = QString::fromLatin1(c->metaObject()->className());
            o[QStringLiteral("textBox")] = isTextBox(c);
            o[QStringLiteral("whole")] = whole;
            o[QStringLiteral("clickArea")] = qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c);
            o[QStringLiteral("laidOut")] = c->parentWidget() && c->parentWidget()->layout() != nullptr;
            o[QStringLiteral("rect")] = rectJson(device(local));
            o[QStringLiteral("onScreen")] = rectJson(device(QRect(c->mapToGlobal(QPoint()), c->size())));
            o[QStringLiteral("accessible")] = rectJson(a ? a->rect() : QRect());
            controls.append(o);
        }
        pages.append(QJsonObject{{QStringLiteral("index"), index}, {QStringLiteral("controls"), controls}});
    }
    QJsonObject o{{QStringLiteral("ratio"), ratio}, {QStringLiteral("window"), rectJson(device(w.rect()))}, {QStringLiteral("pages"), pages}};
    QFile f(out + QStringLiteral("/shown.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(o).toJson());
}

class ScaledWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (double s : {1.0, 1.25, 1.5, 2.0}) {
            auto dir = std::make_unique<QTemporaryDir>();
            QString log;
            const bool ok = showAt(s, dir->path(), log);
            shown()[s] = readShown(dir->path());
            logs()[s] = ok ? QString() : log;
            dirs().push_back(std::move(dir));
        }
    }
    static void TearDownTestSuite() { dirs().clear(); }
    static std::map<double, Shown>& shown() {
        static std::map<double, Shown> m;
        return m;
    }
    static std::map<double, QString>& logs() {
        static std::map<double, QString> m;
        return m;
    }
    static std::vector<std::unique_ptr<QTemporaryDir>>& dirs() {
        static std::vector<std::unique_ptr<QTemporaryDir>> d;
        return d;
    }
    void expectShown(double s) {
        ASSERT_TRUE(logs()[s].isEmpty()) << logs()[s].toStdString();
        ASSERT_FALSE(shown()[s].pages.empty()) << "nothing written at " << s;
    }
};

// Qt's own pixel ratio stays 1: the program scales, so every widget sits on whole screen pixels.
TEST_F(ScaledWindow, WholeScreenPixelsAtEveryScale) {
    const struct {
        double scale;
        QSize window;
    } cases[] = {{1.0, {994, 687}}, {1.25, {1243, 859}}, {1.5, {1491, 1031}}, {2.0, {1988, 1374}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        expectShown(c.scale);
        EXPECT_EQ(shown()[c.scale].ratio, 1.0);
        EXPECT_EQ(shown()[c.scale].window, c.window);
    }
}

// Each text box (line edits, report boxes, combo and date boxes) on each page shows its top, right,
// bottom and left border line at every scale.
TEST_F(ScaledWindow, TextBoxesKeepAllFourBorderLines) {
    const char* sides[] = {"top", "right", "bottom", "left"};
    for (double s : {1.0, 1.25, 1.5, 2.0}) {
        expectShown(s);
        const Shown& sh = shown()[s];
        int boxes = 0;
        for (const auto& [page, controls] : sh.pages) {
            const QImage& img = sh.pictures.at(page);
            ASSERT_FALSE(img.isNull());
            for (const auto& [name, c] : controls) {
                if (!c.textBox || !c.whole || c.rect.width() < 12 || c.rect.height() < 12) continue;
                ++boxes;
                const int inset = std::max(3, int(std::lround(3 * s)));
                for (int side = 0; side < 4; ++side)
                    EXPECT_GE(borderShare(img, c.rect, side, inset), 0.9)
                        << name.toStdString() << " (" << c.cls.toStdString() << ") on page " << page << " at " << s
                        << ": the " << sides[side] << " border line is missing";
            }
        }
        EXPECT_GT(boxes, 30) << s;  // the form's boxes, the search boxes, the settings
    }
}

// The place given to screen readers and magnifiers is the control's place on the screen, in screen
// pixels, for every named control on every page (for a check or radio button Qt gives the part that
// takes the click, inside it).
TEST_F(ScaledWindow, AccessibleRectIsTheControlsPlaceOnTheScreen) {
    for (double s : {1.25, 1.5, 2.0}) {
        expectShown(s);
        for (const auto& [page, controls] : shown()[s].pages)
            for (const auto& [name, c] : controls) {
                if (c.clickArea)
                    EXPECT_TRUE(c.onScreen.contains(c.accessible) && c.accessible.height() * 2 > c.onScreen.height())
                        << name.toStdString() << " on page " << page << " at " << s;
                else
                    EXPECT_EQ(c.accessible, c.onScreen) << name.toStdString() << " on page " << page << " at " << s;
            }
    }
}

// Every control placed by the design stands where it stands at 1, scaled: none is left in design
// pixels or scaled twice. Controls a layout places, or whose width follows their text, may differ by
// what the larger font needs; the edges still lie within a few pixels of the scaled design.
TEST_F(ScaledWindow, ControlsStandWhereTheDesignPutsThemScaled) {
    expectShown(1.0);
    const Shown& base = shown()[1.0];
    for (double s : {1.25, 1.5, 2.0}) {
        expectShown(s);
        int compared = 0;
        for (const auto& [page, controls] : shown()[s].pages) {
            for (const auto& [name, c] : controls) {
                const auto at1 = base.pages.at(page).find(name);
                if (at1 == base.pages.at(page).end() || c.laidOut) continue;
                ++compared;
                const QRect want(QPoint(int(std::lround(at1->second.rect.left() * s)), int(std::lround(at1->second.rect.top() * s))),
                                 QPoint(int(std::lround((at1->second.rect.right() + 1) * s)) - 1,
                                        int(std::lround((at1->second.rect.bottom() + 1) * s)) - 1));
                // The left and top edges are the design's; a width or height may follow the text.
                const int slack = std::max(2, int(std::lround(0.08 * std::max(want.width(), want.height()))));
                EXPECT_NEAR(c.rect.left(), want.left(), 2) << name.toStdString() << " at " << s;
                EXPECT_NEAR(c.rect.top(), want.top(), 2) << name.toStdString() << " at " << s;
                EXPECT_NEAR(c.rect.width(), want.width(), slack) << name.toStdString() << " at " << s;
                EXPECT_NEAR(c.rect.height(), want.height(), slack) << name.toStdString() << " at " << s;
            }
        }
        EXPECT_GT(compared, 100) << s;
    }
}
