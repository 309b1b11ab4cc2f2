#include "records/SampleData.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

namespace usws::records {
namespace {

const std::vector<std::string> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",
                                            "马", "朱", "胡", "郭", "何", "高", "林", "罗", "欧阳", "司马", "诸葛"};
const std::vector<std::string> kGiven = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇",
                                         "艳", "杰", "娟", "涛", "明", "超", "秀兰", "霞", "平", "刚", "桂英",
                                         // rare characters, two of them outside GBK
                                         "喆", "堃", "赟", "玥", "珺", "昇", "䶮", "𠮷", "𡈼祥"};
const std::vector<std::string> kDepartments = {"内科", "外科", "妇产科", "儿科", "急诊科", "泌尿外科", "体检中心", "心内科"};
const std::vector<std::string> kReferrers = {"赵医生", "钱医生", "孙建国", "李红", "周明", "吴敏", "郑华", "王芳"};
const std::vector<std::string> kExaminers = {"陈静", "刘洋", "黄磊", "林娟"};
const std::vector<std::string> kFindings = {
    "肝脏形态大小正常，包膜光滑，实质回声均匀，肝内管道结构清晰。CDFI：肝内血流信号未见异常。",
    "胆囊大小正常，壁光滑，囊内未见明显异常回声。",
    "双肾大小形态正常，实质回声均匀，集合系统未见分离。",
    "甲状腺左叶可见一大小约8mm×6mm的低回声结节，边界清，CDFI：周边可见点状血流信号。",
    "子宫前位，大小正常，肌层回声均匀，内膜厚约7mm。双侧附件区未见明显异常回声。",
};
const std::vector<std::string> kImpressions = {"1、肝胆脾未见明显异常", "1、脂肪肝（轻度）", "1、胆囊结石",
                                               "1、甲状腺左叶结节（TI-RADS 3类）", "1、子宫及双附件未见明显异常"};
const std::vector<std::string> kAddresses = {"城关镇东街12号", "新华路88号", "3床", "住院部5楼", "右上腹", "门诊"};

}  // namespace

const std::vector<std::string>& sampleNames() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& s : kSurnames)
            for (const auto& g : kGiven) n.push_back(s + g);
        return n;
    }();
    return names;
}

std::string samplePicture(unsigned seed, int width, int height) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(0, 60);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    // A scan sector with speckle, brighter towards the middle, and a dark "lesion".
    const double cx = width / 2.0, apexY = -height * 0.1, r0 = height * 0.15, r1 = height * 1.05;
    const double lx = width * (0.3 + 0.4 * (seed % 7) / 7.0), ly = height * (0.4 + 0.3 * (seed % 5) / 5.0);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double dx = x - cx, dy = y - apexY, r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dx, dy);
            if (r < r0 || r > r1 || std::abs(a) > 0.75) continue;
            int v = 40 + int(50 * std::sin(r / 9.0 + seed) * std::cos(a * 5)) + noise(rng);
            double lr = std::hypot(x - lx, y - ly);
            if (lr < height * 0.08) v /= 4;
            v = std::clamp(v, 0, 255);
            line[x] = qRgb(v, v, v);
        }
    }
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawText(6, 14, QStringLiteral("5.0MHz  D 16cm"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    writer.write(image);
    return bytes.toStdString();
}

int fillSample(ExamDatabase& db, const SampleOptions& o, const std::function<void(int)>& progress) {
    if (o.examinations <= 0) return 0;
    std::mt19937 rng(o.seed);
    std::vector<std::string> pictures;
    for (int i = 0; i < std::max(1, o.pictures); ++i) pictures.push_back(samplePicture(o.seed * 131 + unsigned(i)));

    // Times in increasing order over the span, during working hours.
    const QDateTime start(QDate(o.firstYear, 1, 1), QTime(8, 0));
    const qint64 spanDays = QDate(o.firstYear, 1, 1).daysTo(QDate(o.firstYear + std::max(1, o.years), 1, 1));
    std::vector<qint64> offsets(std::size_t(o.examinations));
    std::uniform_int_distribution<qint64> day(0, spanDays - 1), sec(0, 9 * 3600 - 1);
    for (auto& x : offsets) x = day(rng) * 86400 + sec(rng);
    std::sort(offsets.begin(), offsets.end());

    const auto& names = sampleNames();
    auto pick = [&](const auto& v) -> const auto& { return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)]; };
    int filed = 0;
    const bool committed = db.transaction([&] {
        for (qint64 off : offsets) {
            ExamRecord r;
            r.time = start.addSecs(off);
            if (rng() % 4 == 0) r.time.setTime(QTime(r.time.time().hour(), r.time.time().minute()));
            r.name = pick(names);
            r.sex = rng() % 2 ? 1 : 2;
            r.ageUnit = rng() % 20 == 0 ? 1 : 0;
            r.age = std::to_string(r.ageUnit ? 1 + rng() % 11 : 1 + rng() % 90);
            r.addressKind = int(rng() % 5);
            r.address = pick(kAddresses);
            r.department = pick(kDepartments);
            r.findings = pick(kFindings) + "\r\n" + pick(kFindings);
            r.impression = pick(kImpressions);
            r.remark = rng() % 3 == 0 ? "以上结果仅供临床参考。" : "";
            r.referrer = pick(kReferrers);
            r.examiner = pick(kExaminers);
            r.picture = pictures[std::size_t(filed) % pictures.size()];
            if (db.fileExamination(r).examination < 0) return false;
            ++filed;
            if (progress && filed % 10000 == 0) progress(filed);
        }
        return true;
    });
    return committed ? filed : 0;
}

}  // namespace usws::records
