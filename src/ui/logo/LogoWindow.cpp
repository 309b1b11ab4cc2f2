/*
 * Runs the logo-choice window, one at a time: open creates it only when none exists and then
 * resets it through opened, and the window deletes itself on close, so the next open builds a new
 * one. The radio buttons, and the browse button once a file is read, update the mode keys in both
 * AppState and the settings file. They also write the shown picture into the QImage the caller
 * passed by reference, so the caller's picture follows the choice. Closing checks the caller's
 * show-logo box.
 */
#include "ui/logo/LogoWindow.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "common/AtomicFile.h"
#include "common/Seams.h"
#include "settings/SettingsKeys.h"
#include "ui/logo/Logo.h"

namespace usws::logo {

namespace {
// Tracks the open window; QPointer turns null once the window deletes itself on close.
QPointer<LogoWindow> openWindow;

template <class W>
W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
    return w;
}
}  // namespace

LogoWindow::LogoWindow(AppState& state, QImage& picture, QCheckBox* showLogoBox, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), picture_(picture), showLogoBox_(showLogoBox) {
    setObjectName(QStringLiteral("选择医疗标志窗口"));
    setWindowTitle(QStringLiteral("选择医疗标志"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(240, 143);

    builtIn_ = place(new QRadioButton(QStringLiteral("使用默认标志"), this), "默认标志单选框", 8, 8, 96, 24);
    own_ = place(new QRadioButton(QStringLiteral("使用自选标志"), this), "自选标志单选框", 8, 36, 96, 24);
    preview_ = place(new QLabel(this), "标志图片框", 112, 4, 56, 56);
    preview_->setAccessibleName(QStringLiteral("标志图片框"));
    preview_->setAlignment(Qt::AlignCenter);
    place(new QLabel(QStringLiteral("更换自选标志："), this), "标签2", 8, 64, 80, 20);
    browse_ = place(new QPushButton(QStringLiteral("浏览"), this), "浏览标志", 196, 64, 36, 20);
    auto* formatNote = place(new QLabel(QStringLiteral("规格：bmp、jpg、gif格式，正方形图片"), this), "标签1", 16, 92, 212, 12);
    QFont small = formatNote->font();
    small.setPixelSize(11);
    formatNote->setFont(small);
    ok_ = place(new QPushButton(QStringLiteral("确定"), this), "按钮1", 84, 112, 68, 24);

    connect(builtIn_, &QRadioButton::clicked, this, &LogoWindow::builtInClicked);
    connect(own_, &QRadioButton::clicked, this, &LogoWindow::ownClicked);
    connect(browse_, &QPushButton::clicked, this, &LogoWindow::browseClicked);
    connect(ok_, &QPushButton::clicked, this, &LogoWindow::okClicked);
}

LogoWindow* LogoWindow::open(AppState& state, QImage& picture, QCheckBox* showLogoBox, QWidget* parent) {
    // An existing window is reused with the arguments it was built with, and these arguments are
    // then ignored.
    if (!openWindow) openWindow = new LogoWindow(state, picture, showLogoBox, parent);
    openWindow->opened();
    openWindow->show();
    openWindow->raise();
    openWindow->activateWindow();
    return openWindow;
}

LogoWindow* LogoWindow::current() { return openWindow; }

void LogoWindow::writeKey(const keys::SettingKey& key, const std::string& value) {
    saveSetting(state_.settingsPath(), key, value);
}

void LogoWindow::setMode(const char* mode) {
    state_.logoMode = mode;
    writeKey(keys::kLogoMode, mode);
}

// Assigns through the reference, so the caller's picture changes too; the preview is scaled into
// the 56 by 56 label with its aspect ratio kept, and a null picture clears it.
void LogoWindow::showPicture(QImage picture) {
    picture_ = std::move(picture);
    if (picture_.isNull()) {
        preview_->clear();
    } else {
        preview_->setPixmap(QPixmap::fromImage(
            picture_.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void LogoWindow::opened() {
    picture_ = QImage();
    // Any last choice other than 自选, 不显 included, resets the mode to 默认; the mode is written back
    // either way.
    if (state_.lastLogoChoice == kOwn) {
        state_.logoMode = kOwn;
        own_->setChecked(true);
        showPicture(loadOwnLogo(state_));
    } else {
        state_.logoMode = kBuiltIn;
        builtIn_->setChecked(true);
        showPicture(builtInLogo());
    }
    writeKey(keys::kLogoMode, state_.logoMode);
}

void LogoWindow::builtInClicked() {
    state_.lastLogoChoice = kBuiltIn;
    writeKey(keys::kLogoLastChoice, kBuiltIn);
    setMode(kBuiltIn);
    showPicture(builtInLogo());
}

void LogoWindow::ownClicked() {
    picture_ = QImage();
    // Without a picture ever chosen the built-in logo stays in use, though this button stays checked.
    const char* mode = state_.ownLogoFlag == kOwn ? kOwn : kBuiltIn;
    state_.lastLogoChoice = mode;
    writeKey(keys::kLogoLastChoice, mode);
    setMode(mode);
    showPicture(mode == kOwn ? loadOwnLogo(state_) : builtInLogo());
}

void LogoWindow::browseClicked() {
    const std::string chosen = FileDialog::getOpenFileName(
        "选择自定义标志", state_.documentsDirectory, "标志图片 (*.bmp *.jpg *.gif *.png *.tiff *.jpeg)");
    // An empty path means the file dialog was cancelled.
    if (chosen.empty()) return;
    auto bytes = readWholeFile(chosen);
    if (!bytes) {
        // Nothing is changed: the picture in use and the old copy stay.
        MessageBox::inform("无法读取所选的图片文件，请重新选择。", "提示");
        return;
    }
    picture_ = QImage();
    builtIn_->setChecked(false);
    own_->setChecked(true);
    state_.logoMode = kOwn;
    state_.lastLogoChoice = kOwn;
    state_.ownLogoFlag = kOwn;
    writeKey(keys::kLogoMode, kOwn);
    writeKey(keys::kLogoLastChoice, kOwn);
    writeKey(keys::kLogoOwnChosen, kOwn);
    // The bytes unchanged, whatever the format; the copy is read back by its content.
    writeFileAtomically(ownLogoPath(state_), *bytes);
    // Read back from the copy just written, so the preview shows the file as it is on disk.
    showPicture(loadOwnLogo(state_));
}

void LogoWindow::okClicked() { close(); }

void LogoWindow::closeEvent(QCloseEvent* event) {
    // Closing by 确定 or by the window's close button checks the caller's show-logo box when one was
    // given.
    if (showLogoBox_) showLogoBox_->setChecked(true);
    event->accept();
}

}  // namespace usws::logo
