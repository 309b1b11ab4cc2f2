// uswsctl compose as a process: exact bytes on stdout, refusals with exit code 2.
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>


namespace {

struct Outcome {
    int code = -1;
    QByteArray out, err;
};

Outcome uswsctl(const QStringList& args) {
    const QString program = QStringLiteral(USWS_BINARY_DIR "/uswsctl");
    Outcome r;
    if (!QFileInfo::exists(program)) {
        ADD_FAILURE() << "uswsctl is not built in " << USWS_BINARY_DIR;
        return r;
    }
    QProcess p;
    p.start(program, QStringList{QStringLiteral("compose")} + args);
    p.waitForFinished(30000);
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace

TEST(UswsctlCompose, PrintsTheGeneratedTextExactly) {
    Outcome r = uswsctl({QStringLiteral("--impression"), QStringLiteral("肝脏=b"), QStringLiteral("2")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "1、脂肪肝。\r\n2、胆未见明显异常声像。");
    r = uswsctl({QStringLiteral("--bmode"), QStringLiteral("--findings"), QStringLiteral("胆囊")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.toStdString(), "胆囊形态大小正常，壁薄光滑，胆汁透声性好，囊腔内未见异常回声。");
    r = uswsctl({QStringLiteral("--findings"), QStringLiteral("胆囊")});
    EXPECT_EQ(r.out.toStdString(),
              "胆囊形态大小正常，壁薄光滑，胆汁透声性好，囊腔内未见异常回声。CDFI：上述脏器未探及异常血流信号。");
    r = uswsctl({QStringLiteral("--impression")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(UswsctlCompose, RefusesUnknownBoxesAndMarkers) {
    for (const QStringList& args : {QStringList{QStringLiteral("--findings"), QStringLiteral("肝")},
                                    QStringList{QStringLiteral("--impression"), QStringLiteral("阑尾=f")},
                                    QStringList{QStringLiteral("--impression"), QStringLiteral("99")},
                                    QStringList{QStringLiteral("肝脏")},
                                    QStringList{QStringLiteral("--findings"), QStringLiteral("--impression")}}) {
        const Outcome r = uswsctl(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("uswsctl compose")) << r.err.toStdString();
    }
}

TEST(UswsctlCompose, RemarkFollowsThePregnancyBoxes) {
    const Outcome fetal = uswsctl({QStringLiteral("--remark"), QStringLiteral("中晚孕")});
    const Outcome fetal2 = uswsctl({QStringLiteral("--remark"), QStringLiteral("早中孕=a"), QStringLiteral("肝脏")});
    const Outcome general = uswsctl({QStringLiteral("--remark"), QStringLiteral("肝脏=b")});
    const Outcome none = uswsctl({QStringLiteral("--remark")});
    EXPECT_EQ(fetal.code, 0);
    EXPECT_FALSE(fetal.out.isEmpty());
    EXPECT_EQ(fetal.out, fetal2.out);
    EXPECT_NE(fetal.out, general.out);
    EXPECT_EQ(general.out, none.out);
    EXPECT_TRUE(general.out.startsWith("肥胖者及部分老年人组织透声性差")) << general.out.toStdString();
}
