/*
 * Two choosers that copy the current VideoSettings and return a modified copy from chosen().
 * VideoDeviceDialog lists the devices found at construction and, for the selected one, the inputs
 * it reports; VideoFormatDialog lists a default entry followed by the formats offered for the
 * current settings. Each preselects the row matching the current settings, falling back to the
 * first row.
 */
#include "ui/capture/VideoDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UiHelpers.h"

namespace usws {

VideoDeviceDialog::VideoDeviceDialog(const capture::VideoSettings& current, QWidget* parent)
    : QDialog(parent), current_(current) {
    setObjectName(QStringLiteral("视频设备对话框"));
    setWindowTitle(QStringLiteral("视频设备"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("视频采集设备："), this));
    list_ = named(new QListWidget(this), "视频设备列表框");
    lay->addWidget(list_);
    lay->addWidget(new QLabel(QStringLiteral("视频输入端口："), this));
    inputs_ = named(new QComboBox(this), "视频输入组合框");
    lay->addWidget(inputs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    devices_ = capture::listVideoDevices();
    for (const auto& d : devices_) {
        // A device named A at path B reads "A  (B)"; with no path only the name is shown.
        list_->addItem(qs(d.name + (d.path.empty() ? "" : "  (" + d.path + ")")));
        // A device without a path never counts as the current one, even when the current device is
        // empty too.
        if (!d.path.empty() && d.path == current_.device) list_->setCurrentRow(list_->count() - 1);
    }
    if (devices_.empty()) {
        list_->addItem(QStringLiteral("未找到视频采集设备"));
        // The placeholder row cannot be selected, and with Ok disabled the dialog can only be
        // cancelled.
        list_->item(0)->setFlags(Qt::NoItemFlags);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    } else if (list_->currentRow() < 0) {
        list_->setCurrentRow(0);
    }
    // Connected after the rows are filled; fillInputs then runs once by hand for the initial row.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { fillInputs(); });
    fillInputs();
    resize(420, 300);
}

void VideoDeviceDialog::fillInputs() {
    inputs_->clear();
    const int row = list_->currentRow();
    // Also covers the placeholder row, which has no entry in devices_.
    if (row < 0 || row >= int(devices_.size())) return;
    const auto names = capture::listV4l2Inputs(devices_[row].path);
    for (const auto& n : names) inputs_->addItem(qs(n));
    // The saved input is restored only on the same device and when its index still exists.
    if (current_.input >= 0 && current_.input < inputs_->count() && devices_[row].path == current_.device)
        inputs_->setCurrentIndex(current_.input);
    // With zero or one input there is nothing to choose.
    inputs_->setEnabled(inputs_->count() > 1);
}

capture::VideoSettings VideoDeviceDialog::chosen() const {
    capture::VideoSettings s = current_;
    const int row = list_->currentRow();
    // No device row selected: the settings come back unchanged.
    if (row < 0 || row >= int(devices_.size())) return s;
    // A format chosen for one device may not exist on another, so it falls back to the default.
    if (devices_[row].path != s.device) s.format = {};  // another device: its own default format
    s.source = "v4l2src";
    s.device = devices_[row].path;
    // -1 when the device reports no inputs.
    s.input = inputs_->count() > 0 ? inputs_->currentIndex() : -1;
    return s;
}

VideoFormatDialog::VideoFormatDialog(const capture::VideoSettings& current, QWidget* parent)
    : QDialog(parent), current_(current) {
    setObjectName(QStringLiteral("视频格式对话框"));
    setWindowTitle(QStringLiteral("视频格式"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("分辨率、像素格式和帧率："), this));
    list_ = named(new QListWidget(this), "视频格式列表框");
    lay->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Row 0 is a value-initialised format; chosen() then stores that empty format.
    formats_.push_back({});  // the device's own default
    for (const auto& f : capture::listFormats(current_)) formats_.push_back(f);
    for (const auto& f : formats_) {
        list_->addItem(qs(f.label()));
        // When several rows equal the current format, the last one stays selected; an empty
        // current format selects row 0.
        if (f == current_.format) list_->setCurrentRow(list_->count() - 1);
    }
    if (list_->currentRow() < 0) list_->setCurrentRow(0);
    resize(360, 380);
}

capture::VideoSettings VideoFormatDialog::chosen() const {
    capture::VideoSettings s = current_;
    const int row = list_->currentRow();
    if (row >= 0 && row < int(formats_.size())) s.format = formats_[row];
    return s;
}

}  // namespace usws
