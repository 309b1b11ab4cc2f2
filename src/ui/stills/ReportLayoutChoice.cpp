/*
 * Puts four exclusive layout buttons on the diagnosis form and keeps the report picture's image
 * count, the checked button and the stored setting in step. The constructor reads the stored
 * count, applies it to the picture and checks the matching button. A click goes through choose,
 * which lays the picture out again, refreshes the canvas and writes the setting.
 */
#include "ui/stills/ReportLayoutChoice.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QToolButton>

#include "capture/ReportPicture.h"
#include "capture/ReportTiles.h"
#include "settings/SettingsKeys.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"

namespace usws {

ReportLayoutChoice::ReportLayoutChoice(MainWindow& w, capture::ReportPicture& picture, ReportPictureCanvas* canvas)
    : QObject(&w), w_(w), picture_(picture), canvas_(canvas) {
    setObjectName(QStringLiteral("ReportLayoutChoice"));
    QWidget* form = w.controls().diagnosis.form;
    static const char* const names[] = {"一图布局按钮", "二图布局按钮", "三图布局按钮", "四图布局按钮"};
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        auto* b = ui_.images[std::size_t(i)] = named(new QToolButton(form), names[i]);
        b->setText(QStringLiteral("%1 图").arg(i + 1));
        b->setCheckable(true);
        b->setAutoRaise(true);
        // A tool of the picture area like the canvas itself: the form's Tab order stays the form's.
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(QStringLiteral("报告图片放%1张图像").arg(i + 1));
        // Right of "超声所见：", left of the measuring aids' buttons on the same line.
        b->setGeometry(92 + i * 40, 231, 38, 19);
        // Button ids are 1 to 4, the image count itself, so idClicked passes the count straight to
        // choose.
        group_->addButton(b, i + 1);
    }
    const int stored = capture::imageCountFromSetting(
        keys::read(w.state().settingsPath(), keys::kReportImages));
    picture_.setImageCount(stored);
    ui_.images[std::size_t(stored - 1)]->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int n) { choose(n); });
}

void ReportLayoutChoice::choose(int n) {
    if (n < 1 || n > capture::kMaxReportImages) return;
    // Checking here keeps the buttons right when choose is called other than by a click.
    ui_.images[std::size_t(n - 1)]->setChecked(true);
    picture_.setImageCount(n);
    if (canvas_) canvas_->refresh();
    // The new layout applies even when the write fails; the hint then says it was not stored.
    const bool ok = keys::write(w_.state().settingsPath(), keys::kReportImages, std::to_string(n));
    if (auto* h = w_.hintLine())
        h->show(!ok ? QStringLiteral("无法写入设置文件，报告图片布局未保存。")
                : n >= 3 ? QStringLiteral("报告图片放%1张图像：拖放到某格替换该格图像，在图片框内拖动图像可调换次序。").arg(n)
                         : QStringLiteral("报告图片放%1张图像。").arg(n));
}

}  // namespace usws
