/*
 * Builds the login page: a panel label carries a painted picture, and every other control but the
 * upgrade picture is created as the panel's child and recorded in the LoginControls the controller
 * reads through controls(). The database row, the first-use hint and both upgrade controls start
 * hidden, and placeAccountRow hides the account row. placeAccountRow can be called again at any
 * time to show or hide that row; it places the rows in design units, so they stay right after the
 * window was scaled.
 */
#include "ui/login/LoginPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "ui/Scaling.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

// The login panel's picture: a calm blue field with the program's name, drawn rather than shipped.
// Drawn in design pixels onto a picture as large as the panel is on the screen.
QPixmap panelPicture(QSize size) {
    QPixmap pm(px(size));
    QPainter p(&pm);
    // Every coordinate below (the gradient, the arcs and both text boxes) is given in the unscaled
    // size passed in, so the drawing fills the pixmap whatever the scale.
    p.scale(uiScale(), uiScale());
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(18, 58, 110));
    g.setColorAt(1, QColor(74, 140, 196));
    p.fillRect(QRect(QPoint(), size), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 60), 2));
    // Nine faint arcs, radii 80 to 400 in steps of 40, all centred at (260, 320); Qt counts arc
    // angles in sixteenths of a degree, so each runs from 30 to 150 degrees.
    for (int r = 80; r <= 400; r += 40) p.drawArc(QRect(-r + 260, -r + 320, 2 * r, 2 * r), 30 * 16, 120 * 16);
    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 150, size.width(), 70), Qt::AlignHCenter, QStringLiteral("澄影超声工作站"));
    QFont sub = title;
    sub.setPixelSize(20);
    sub.setBold(false);
    p.setFont(sub);
    p.setPen(QColor(220, 235, 250));
    p.drawText(QRect(0, 225, size.width(), 40), Qt::AlignHCenter, QStringLiteral("超声图文报告 · 病例管理 · V3.1"));
    return pm;
}

}  // namespace

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("登录页"));
    auto* panel = ui_.panel = named(new QLabel(this), "图片框1");
    panel->setGeometry(2, 24 - kPageTop, 984, 653);
    // The picture is painted once, for the size just set (984 by 653).
    panel->setPixmap(panelPicture(panel->size()));

    auto place = [&](QWidget* w, int x, int y, int wd, int h) { w->setGeometry(x, y, wd, h); };
    const QString labelStyle = QStringLiteral("color: white;");

    auto* dbLabel = ui_.databaseCaption = named(new QLabel(QStringLiteral("数据库"), panel), "数据库标签");
    dbLabel->setStyleSheet(labelStyle);
    place(dbLabel, 596, 488, 66, 24);
    auto* dbEdit = ui_.database = named(new QLineEdit(panel), "数据库编辑框");
    // Read-only: the path cannot be typed here, only set by code.
    dbEdit->setReadOnly(true);
    place(dbEdit, 664, 488, 172, 24);
    auto* newDb = ui_.newDatabase = named(new QPushButton(QStringLiteral("新建"), panel), "新建数据库按钮");
    place(newDb, 838, 488, 45, 24);
    auto* browseDb = ui_.browseDatabase = named(new QPushButton(QStringLiteral("浏览"), panel), "浏览数据库按钮");
    place(browseDb, 884, 488, 45, 24);
    // The whole database row starts hidden.
    for (QWidget* w : {static_cast<QWidget*>(dbLabel), static_cast<QWidget*>(dbEdit), static_cast<QWidget*>(newDb),
                       static_cast<QWidget*>(browseDb)})
        w->hide();

    auto* pwLabel = ui_.passwordCaption = named(new QLabel(QStringLiteral("登录密码"), panel), "登录码标签");
    pwLabel->setStyleSheet(labelStyle);
    place(pwLabel, 596, 528, 66, 24);
    auto* pwEdit = ui_.password = named(new QLineEdit(panel), "登陆码编辑框");
    place(pwEdit, 664, 528, 172, 24);
    auto* login = ui_.login = named(new QPushButton(QStringLiteral("登录"), panel), "确定登录按钮");
    place(login, 838, 528, 92, 24);

    auto* accountLabel = ui_.accountCaption = named(new QLabel(QStringLiteral("账户名"), panel), "账户标签");
    accountLabel->setStyleSheet(labelStyle);
    ui_.account = named(new QLineEdit(panel), "账户编辑框");
    // Account names are capped at 64 characters.
    ui_.account->setMaxLength(64);
    // Called with false, so the account row is hidden, the database row stays at y 488 and the
    // password caption reads 登录密码.
    placeAccountRow(ui_, false);

    auto* first = ui_.firstUse = named(new QLabel(QStringLiteral("如果首次使用本软件，请先点击新建按钮，新建一超声数据库再进行其他操作。"), panel),
                        "首次标签");
    first->setStyleSheet(QStringLiteral("color: #ffe9a8;"));
    place(first, 546, 608, 436, 28);
    first->hide();

    // The program's version, as the package and `uswsctl --version` give it, for whoever supports the station.
    auto* version = ui_.version = named(new QLabel(QStringLiteral("澄影超声工作站 版本 %1").arg(QStringLiteral(USWS_VERSION)), panel),
                          "版本标签");
    version->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 150);"));
    place(version, 16, 616, 300, 20);

    auto* upgrade = ui_.upgrading = named(new QLabel(QStringLiteral(" 正在升级数据库，请勿关闭软件！"), panel), "升级数据库标签");
    upgrade->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    place(upgrade, 349, 311, 285, 35);
    upgrade->hide();
    // Parented to the page rather than the panel, so its position is in page coordinates and takes
    // the same kPageTop offset as the panel; created after the panel, it is drawn above it.
    auto* upgradePic = ui_.upgradePicture = named(new QLabel(this), "升级提醒图片框");
    place(upgradePic, 602, 337 - kPageTop, 31, 31);
    upgradePic->hide();
}

// Example: shown true puts the database row at y 448 and the account row at 488, where the
// database row sat, while the password row stays at 528, so the rows are 40 apart; shown false
// puts the database row back at 488 over the hidden account row.
void placeAccountRow(const LoginControls& ui, bool shown) {
    // In design units: the row may move after the window was scaled (a start shows the window
    // before its controllers attach; a return to the page).
    const int dbY = shown ? 448 : 488;
    moveDesign(ui.databaseCaption, {596, dbY});
    moveDesign(ui.database, {664, dbY});
    moveDesign(ui.newDatabase, {838, dbY});
    moveDesign(ui.browseDatabase, {884, dbY});
    // The account row's geometry is set on every call, shown or not, so it follows the current
    // scale just as the database row does.
    setDesignGeometry(ui.accountCaption, {596, 488, 66, 24});
    setDesignGeometry(ui.account, {664, 488, 172, 24});
    ui.accountCaption->setVisible(shown);
    ui.account->setVisible(shown);
    // While the account row is shown, the caption names the password as the account's.
    ui.passwordCaption->setText(shown ? QStringLiteral("账户密码") : QStringLiteral("登录密码"));
}

}  // namespace usws
