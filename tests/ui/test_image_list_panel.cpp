// "截图超级列表框" at the form's size and with the program's font: every thumbnail's time caption
// stays above the horizontal scroll bar that many stills bring.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "capture/ImageList.h"
#include "ui/capture/ImageListPanel.h"

using namespace usws;

TEST(ImageListPanel, CaptionsStayAboveTheScrollBar) {
    for (int stills : {1, 4, 5, 12, 30}) {
        SCOPED_TRACE(stills);
        capture::ImageList list;
        ImageListPanel panel(list, nullptr, nullptr);
        panel.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));  // the workstation's font
        panel.setGeometry(5, 1, 342, 82);
        panel.show();
        QImage picture(458, 343, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        for (int i = 1; i <= stills; ++i) list.append("/tmp/2024-3-5 9-7-" + std::to_string(i) + ".bmp", picture);
        panel.refresh();
        QTest::qWait(10);  // the view lays its items out after the events
        if (stills >= 12) {
            EXPECT_TRUE(panel.horizontalScrollBar()->isVisible());
        }
        for (int i = 0; i < panel.count(); ++i) {
            const QModelIndex index = panel.model()->index(i, 0);
            const QRect r = panel.visualRect(index);
            const QSize needed = panel.sizeHintForIndex(index);
            EXPECT_GE(r.height(), needed.height()) << i;  // thumbnail and caption drawn whole
            EXPECT_LE(r.bottom(), panel.viewport()->height() - 1) << i;
            EXPECT_GE(r.top(), 0) << i;
        }
        EXPECT_GE(panel.iconSize().height(), 32);  // still a picture one can recognise
    }
}
