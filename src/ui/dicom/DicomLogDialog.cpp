/*
 * Shows a read-only table of DICOM association log entries, one row for each entry and in the
 * order given, with a 关闭 button that accepts the dialog. The rows and their order come only from
 * the caller's vector; the dialog neither reads nor sorts any log itself.
 */
#include "ui/dicom/DicomLogDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "common/Text.h"
#include "ui/UiHelpers.h"

namespace usws {

DicomLogDialog::DicomLogDialog(const std::vector<dicom::LogEntry>& entries, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DICOM日志窗口"));
    setWindowTitle(QStringLiteral("DICOM 通信日志"));
    resize(900, 460);
    auto* table = named(new QTableWidget(0, 7, this), "DICOM日志表格");
    table->setGeometry(12, 12, 876, 396);
    table->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("服务器"), QStringLiteral("本机 AE"),
                                      QStringLiteral("服务器 AE"), QStringLiteral("内容"), QStringLiteral("结果"),
                                      QStringLiteral("错误")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // There are only six widths for the seven columns because the last column, 错误, stretches to
    // fill the rest of the table.
    const int widths[] = {150, 120, 70, 80, 200, 50};
    for (int i = 0; i < 6; ++i) table->setColumnWidth(i, widths[i]);
    for (const dicom::LogEntry& e : entries) {
        const int row = table->rowCount();
        table->insertRow(row);
        // The cell order must match the seven header labels above, and the time is shown to the
        // second, for example 2024-01-05 09:30:12.
        const QString cells[] = {e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), qs(e.peer), qs(e.callingAe),
                                 qs(e.calledAe), qs(e.what), qs(e.status), qs(e.error)};
        for (int c = 0; c < 7; ++c) table->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    auto* close = named(new QPushButton(QStringLiteral("关闭"), this), "DICOM日志关闭按钮");
    close->setGeometry(808, 420, 80, 28);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace usws
