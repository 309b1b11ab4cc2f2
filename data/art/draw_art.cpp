// Draws the built-in medical logo (logo/默认标志.jpg, also help/标志.jpg) and the connection diagram
// of the help file (help/连接示意图.png). Run once when the art changes; the pictures are committed.
//   g++ -std=c++20 -fPIC draw_art.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw_art && ./draw_art ..
// The build also runs it as `usws_art --icons DIR SIZE...`: the logo on a clear background as the
// program's icon, DIR/SIZE.png for each size (the icon theme's pictures).
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

// On white for the report and the help file; on a clear background for the icon.
static QImage drawLogo(int size, bool clear = false) {
    QImage img(size, size, clear ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(clear ? Qt::transparent : Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const QColor deep(11, 79, 113), teal(14, 138, 160), light(226, 242, 247);

    // Outer ring.
    QRadialGradient disc(QPointF(110, 100), 150);
    disc.setColorAt(0, QColor(24, 150, 178));
    disc.setColorAt(1, deep);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QPointF(128, 128), 122, 122);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(128, 128), 106, 106);
    p.setBrush(light);
    p.drawEllipse(QPointF(128, 128), 100, 100);

    // Cross with rounded arms.
    QPainterPath cross;
    cross.setFillRule(Qt::WindingFill);
    cross.addRoundedRect(QRectF(100, 48, 56, 160), 14, 14);
    cross.addRoundedRect(QRectF(48, 100, 160, 56), 14, 14);
    QLinearGradient crossFill(QPointF(0, 48), QPointF(0, 208));
    crossFill.setColorAt(0, teal);
    crossFill.setColorAt(1, deep);
    p.fillPath(cross.simplified(), crossFill);

    // An ultrasound probe's fan of echoes in the centre of the cross.
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF apex(128, 104);
    for (int i = 0; i < 3; ++i) {
        const double r = 16 + i * 13;
        p.drawArc(QRectF(apex.x() - r, apex.y() - r, 2 * r, 2 * r), (270 - 32) * 16, 64 * 16);
    }
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(apex, 7, 7);
    return img;
}

static QImage drawDiagram() {
    QImage img(640, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f("Noto Sans CJK SC");
    f.setPixelSize(15);
    p.setFont(f);
    const QColor deep(11, 79, 113), box(226, 242, 247), line(14, 138, 160);
    auto block = [&](QRectF r, const QString& title, const QString& sub) {
        p.setPen(QPen(deep, 2));
        p.setBrush(box);
        p.drawRoundedRect(r, 10, 10);
        p.setPen(deep);
        QFont b = f;
        b.setBold(true);
        p.setFont(b);
        p.drawText(r.adjusted(0, 18, 0, 0), Qt::AlignHCenter | Qt::AlignTop, title);
        p.setFont(f);
        p.setPen(QColor(60, 72, 88));
        p.drawText(r.adjusted(6, 48, -6, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, sub);
    };
    auto arrow = [&](QPointF a, QPointF b, const QString& label) {
        p.setPen(QPen(line, 3));
        p.drawLine(a, b);
        QPolygonF head;
        head << b << QPointF(b.x() - 12, b.y() - 7) << QPointF(b.x() - 12, b.y() + 7);
        p.setBrush(line);
        p.drawPolygon(head);
        p.setPen(QColor(60, 72, 88));
        p.drawText(QRectF(a.x(), a.y() - 44, b.x() - a.x(), 40), Qt::AlignCenter | Qt::TextWordWrap, label);
    };
    block(QRectF(10, 40, 150, 120), "超声仪", "视频输出口\nHDMI / VGA\nS端子 / 复合视频");
    block(QRectF(245, 40, 150, 120), "视频采集卡", "USB 采集盒\n或 PCI-E 采集卡");
    block(QRectF(480, 40, 150, 120), "计算机", "Linux 工作站\n澄影超声工作站");
    arrow(QPointF(160, 100), QPointF(245, 100), "视频线");
    arrow(QPointF(395, 100), QPointF(480, 100), "USB / PCI-E");
    return img;
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc > 2 && QString::fromLatin1(argv[1]) == QLatin1String("--icons")) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        for (int i = 3; i < argc; ++i) {
            const int size = QString::fromLatin1(argv[i]).toInt();
            if (size <= 0 || !drawLogo(size, true).save(dir + QStringLiteral("/%1.png").arg(size), "png")) return 1;
        }
        return 0;
    }
    const QString dataDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("..");
    QImage logo = drawLogo(256);
    for (const QString& path : {dataDir + "/logo/默认标志.jpg", dataDir + "/help/标志.jpg"}) {
        QImageWriter w(path, "jpeg");
        w.setQuality(92);
        if (!w.write(logo)) return 1;
    }
    return drawDiagram().save(dataDir + "/help/连接示意图.png", "png") ? 0 : 1;
}
