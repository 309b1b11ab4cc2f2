/*
 * Generates synthetic ultrasound examinations and files them into an ExamDatabase, together with
 * drawn scanner-screen grabs encoded as JPEG. fillSample first renders a small pool of report
 * pictures and draws sorted visit times. It then creates patients, assigns them shuffled visit
 * slots, and derives each birth date from the age at the first visit. Inside one database
 * transaction it walks the slots in time order and picks findings from the weighted table that fit
 * the patient's sex and age. It files each record and, for later years, adds the organ-page ticks
 * from tickedFor. All randomness in fillSample comes from one mt19937 seeded with the options'
 * seed.
 */
#include "records/SampleData.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "records/Filing.h"
#include "records/ExamDiseases.h"

namespace usws::records {
namespace {

// sampleNames joins each of these 23 surnames with each of the 32 given names, making 736 names;
// the compound surnames give names of three or four characters.
const std::vector<std::string> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",
                                            "马", "朱", "胡", "郭", "何", "高", "林", "罗", "欧阳", "司马", "诸葛"};
const std::vector<std::string> kGiven = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇",
                                         "艳", "杰", "娟", "涛", "明", "超", "秀兰", "霞", "平", "刚", "桂英",
                                         // rare characters, two of them outside GBK
                                         "喆", "堃", "赟", "玥", "珺", "昇", "䶮", "𠮷", "𡈼祥"};
const std::vector<std::string> kReferrers = {"赵医生", "钱医生", "孙建国", "李红", "周明", "吴敏", "郑华", "王芳"};
const std::vector<std::string> kExaminers = {"陈静", "刘洋", "黄磊", "林娟"};
// fillSample appends a house number from 1 to 200 and 号, giving for example 新华路57号.
const std::vector<std::string> kStreets = {"城关镇东街", "新华路", "人民路", "解放路", "中山路", "建设路",
                                           "幸福里小区", "东风村", "滨江花园", "南门外大街"};

// Approximate units: a month is 30 days and a year 365, so 9 * kMonth is 270 days. The Finding age
// limits and fillSample's age rolls are all counted in these days.
constexpr int kDay = 1, kMonth = 30, kYear = 365;  // ages below are in days

// One organ's findings and impression, with the patients it can be seen in.
struct Finding {
    // Also written into the address field when a record's address kind is 4.
    const char* site;        // what the 部位 field says for it
    const char* findings;
    const char* impression;
    int sex;                 // 0 either, 1 male, 2 female
    int minAge, maxAge;      // in days, inclusive
    // Relative weight in chooseFinding's draw: among the findings that fit, one of weight 30 is
    // picked three times as often as one of weight 10.
    int weight;              // how often it is seen
    // When true, the first such finding drawn for a patient becomes SamplePatient::followed, which
    // later visits show again four times in five.
    bool followed;           // a condition that brings the patient back
    // fillSample draws the record's 送检科室 from this list, each entry equally likely.
    std::vector<const char*> departments;
};

// Built on the first call and shared by reference. The impression texts must match tickedFor's
// keys exactly, or no organs are ticked for them.
const std::vector<Finding>& findingsTable() {
    static const std::vector<Finding> t = {
        {"肝胆", "肝脏形态大小正常，包膜光滑，实质回声均匀，肝内管道结构清晰。CDFI：肝内血流信号未见异常。"
                 "胆囊大小正常，壁光滑，囊内未见明显异常回声。",
         "肝胆未见明显异常", 0, 1 * kYear, 120 * kYear, 30, false, {"内科", "体检中心", "急诊科"}},
        {"肝脏", "肝脏形态饱满，包膜光滑，实质回声细密增强，后方回声衰减，肝内管道结构显示欠清。",
         "脂肪肝（轻度）", 0, 18 * kYear, 120 * kYear, 18, true, {"内科", "体检中心"}},
        {"胆囊", "胆囊大小正常，壁毛糙，囊内可见一大小约12mm×9mm的强回声，后伴声影，随体位改变而移动。",
         "胆囊结石", 0, 20 * kYear, 120 * kYear, 10, true, {"外科", "内科", "急诊科"}},
        {"胆囊", "胆囊大小正常，壁上可见一大小约4mm×3mm的中等回声，不随体位改变而移动，后方无声影。",
         "胆囊息肉样病变", 0, 18 * kYear, 120 * kYear, 6, true, {"外科", "体检中心"}},
        {"双肾", "双肾大小形态正常，实质回声均匀，集合系统未见分离。", "双肾未见明显异常", 0, 0, 120 * kYear, 14,
         false, {"内科", "泌尿外科", "体检中心"}},
        {"双肾", "右肾集合系统内可见一大小约6mm×4mm的强回声，后伴声影。左肾未见明显异常。", "右肾结石", 0,
         16 * kYear, 120 * kYear, 6, true, {"泌尿外科", "急诊科"}},
        {"双肾", "左肾上极可见一大小约18mm×15mm的无回声区，边界清，壁薄，后方回声增强。", "左肾囊肿", 0,
         40 * kYear, 120 * kYear, 5, true, {"泌尿外科", "体检中心"}},
        {"甲状腺", "甲状腺左叶可见一大小约8mm×6mm的低回声结节，边界清，CDFI：周边可见点状血流信号。",
         "甲状腺左叶结节（TI-RADS 3类）", 0, 18 * kYear, 120 * kYear, 12, true, {"外科", "内科", "体检中心"}},
        {"甲状腺", "甲状腺形态大小正常，实质回声均匀，CDFI：血流信号未见异常。", "甲状腺未见明显异常", 0,
         6 * kYear, 120 * kYear, 8, false, {"内科", "体检中心"}},
        {"乳腺", "双侧乳腺腺体层增厚，回声不均，呈条索状，未见明显占位。", "双侧乳腺增生", 2, 20 * kYear,
         60 * kYear, 8, false, {"外科", "体检中心"}},
        {"乳腺", "右乳10点钟方向可见一大小约9mm×5mm的低回声结节，形态规则，边界清。",
         "右乳结节（BI-RADS 3类）", 2, 20 * kYear, 120 * kYear, 6, true, {"外科", "体检中心"}},
        {"子宫附件", "子宫前位，大小正常，肌层回声均匀，内膜厚约7mm。双侧附件区未见明显异常回声。",
         "子宫及双附件未见明显异常", 2, 14 * kYear, 54 * kYear, 14, false, {"妇产科", "体检中心"}},
        {"子宫附件", "子宫增大，前壁肌层可见一大小约25mm×22mm的低回声结节，边界清，CDFI：周边可见环状血流。",
         "子宫肌瘤", 2, 25 * kYear, 60 * kYear, 8, true, {"妇产科"}},
        {"子宫附件", "左侧附件区可见一大小约35mm×28mm的无回声区，边界清，壁薄，内透声好。", "左侧卵巢囊肿", 2,
         15 * kYear, 50 * kYear, 5, true, {"妇产科"}},
        {"子宫", "子宫增大，宫腔内可见妊娠囊，囊内可见卵黄囊及胚芽，可见原始心管搏动。", "宫内早孕（约7周）", 2,
         20 * kYear, 45 * kYear, 6, false, {"妇产科"}},
        {"子宫", "宫内可见一胎儿，胎心搏动规则，双顶径约55mm，股骨长约38mm，胎盘位于子宫前壁。",
         "宫内妊娠，单活胎（约22周）", 2, 20 * kYear, 45 * kYear, 5, false, {"妇产科"}},
        {"子宫附件", "子宫体积小，肌层回声均匀，内膜厚约3mm。双侧附件区未见明显异常回声。", "绝经后子宫", 2,
         55 * kYear, 120 * kYear, 5, false, {"妇产科", "体检中心"}},
        {"前列腺", "前列腺大小形态正常，包膜完整，内部回声均匀。", "前列腺未见明显异常", 1, 18 * kYear,
         120 * kYear, 6, false, {"泌尿外科", "体检中心"}},
        {"前列腺", "前列腺增大，约48mm×38mm×36mm，内腺回声不均，可见钙化强回声。", "前列腺增生伴钙化", 1,
         50 * kYear, 120 * kYear, 10, true, {"泌尿外科"}},
        {"阴囊", "右侧睾丸周围可见液性暗区，深约12mm，睾丸大小形态正常。", "右侧睾丸鞘膜积液", 1, 0, 120 * kYear,
         3, false, {"泌尿外科", "儿科"}},
        {"颈部血管", "双侧颈动脉内中膜增厚，左侧颈总动脉分叉处可见一大小约8mm×2mm的强回声斑块。",
         "左侧颈动脉斑块形成", 0, 45 * kYear, 120 * kYear, 8, true, {"心内科", "内科"}},
        {"心脏", "各房室大小正常，室壁厚度及运动正常，各瓣膜形态及启闭未见异常。CDFI：未见异常血流信号。",
         "心脏结构及功能未见明显异常", 0, 0, 120 * kYear, 6, false, {"心内科", "儿科", "体检中心"}},
        {"腹部", "右下腹可见数个肠系膜淋巴结，较大者约15mm×6mm，皮髓质分界清。", "肠系膜淋巴结肿大", 0, 1 * kYear,
         14 * kYear, 8, false, {"儿科", "急诊科"}},
        {"髋关节", "双侧髋关节骨性髋臼发育良好，α角约62°，股骨头位置正常。", "双侧髋关节未见明显异常（Graf Ⅰ型）",
         0, 7 * kDay, 9 * kMonth, 10, false, {"儿科"}},
        {"颅脑", "经前囟探查，脑中线居中，双侧侧脑室未见扩张，脑实质回声均匀。", "新生儿颅脑未见明显异常", 0, 0,
         11 * kMonth, 8, false, {"儿科"}},
    };
    return t;
}

// The organ boxes ticked and the diseases chosen on the organ page for each impression of the table
// above (an empty disease: ticked and found normal); the hip and the infant brain have no box.
struct Ticked {
    // The same organ may appear twice, as the prostate does with two diseases.
    const char* organ;
    const char* disease;
};
// Looks up the impression's exact text. An impression absent from the map yields the static empty
// list, so nothing is ticked for it.
const std::vector<Ticked>& tickedFor(const std::string& impression) {
    static const std::map<std::string, std::vector<Ticked>> t = {
        {"肝胆未见明显异常", {{"肝脏", ""}, {"胆囊", ""}}},
        {"脂肪肝（轻度）", {{"肝脏", "脂肪肝"}}},
        {"胆囊结石", {{"胆囊", "胆囊结石"}}},
        {"胆囊息肉样病变", {{"胆囊", "胆囊息肉"}}},
        {"双肾未见明显异常", {{"右肾", ""}, {"左肾", ""}}},
        {"右肾结石", {{"右肾", "右肾结石"}, {"左肾", ""}}},
        {"左肾囊肿", {{"左肾", "左肾囊肿"}, {"右肾", ""}}},
        {"甲状腺左叶结节（TI-RADS 3类）", {{"甲状腺", "结节性甲状腺肿"}}},
        {"甲状腺未见明显异常", {{"甲状腺", ""}}},
        {"双侧乳腺增生", {{"右乳房", "右乳腺小叶增生"}, {"左乳房", "左乳腺小叶增生"}}},
        {"右乳结节（BI-RADS 3类）", {{"右乳房", "右乳腺增生结节"}, {"左乳房", ""}}},
        {"子宫及双附件未见明显异常", {{"子宫", ""}, {"右附件", ""}, {"左附件", ""}}},
        {"子宫肌瘤", {{"子宫", "肌壁间肌瘤"}}},
        {"左侧卵巢囊肿", {{"左附件", "卵泡囊肿"}}},
        {"宫内早孕（约7周）", {{"早孕", ""}}},
        {"宫内妊娠，单活胎（约22周）", {{"中晚孕", ""}}},
        {"绝经后子宫", {{"子宫", ""}}},
        {"前列腺未见明显异常", {{"前列腺", ""}}},
        {"前列腺增生伴钙化", {{"前列腺", "前列腺增生"}, {"前列腺", "前列腺钙化灶"}}},
        {"右侧睾丸鞘膜积液", {{"右睾丸", "睾丸鞘膜积液"}}},
        {"左侧颈动脉斑块形成", {{"颈部血管", "左颈总动脉斑块"}}},
        {"心脏结构及功能未见明显异常", {{"心脏", ""}}},
        {"肠系膜淋巴结肿大", {{"肠", "系膜淋巴结肿大"}}},
    };
    static const std::vector<Ticked> none;
    const auto it = t.find(impression);
    return it == t.end() ? none : it->second;
}

struct SamplePatient {
    std::string name;
    int sex = 1;
    qint64 birth = 0;      // seconds from the sample's start, may be negative
    // Chosen once in fillSample from 0 to 4; a record uses it four times in five.
    int addressKind = 0;   // the caption the patient is usually filed under
    std::string address;   // their street address
    std::string outpatient, inpatient;  // 门诊号, 住院号
    // Index into findingsTable; it stays -1 until a finding marked followed is drawn for this
    // patient.
    int followed = -1;     // the condition they keep coming back for
    // Seconds from the start to the first visit. It stays -1 until fillSample's age loop fills in
    // the birth date.
    qint64 firstVisit = -1;
};

// A grab of the scanner's screen (the video box's 458 x 343): dark background, a sector of speckle with
// the tissue layers and a dark lesion, the depth scale, the grey bar and the scanner's texts.
constexpr double kSpeckle = 0.2;  // the speckle's contrast: with it a report picture is about 30 KB

// Paints a fan-shaped sector below an apex above the image, with banded tissue brightness, a dark
// round lesion with a bright rim, depth attenuation and bilinear speckle. It then overlays texts,
// scales and a caliper with QPainter. The same seed and size always give the same image.
QImage sampleGrab(unsigned seed, int width, int height) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> speckle(0.0f, 1.0f);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(6, 6, 8));
    // The apex lies 6% of the height above the top edge. For a height of 343, apexY is about
    // -20.6, r0 about 41.2 and r1 about 336.1.
    const double cx = width / 2.0, apexY = height * 0.06 - height * 0.12, r0 = height * 0.12,
                 r1 = height * 0.98;
    // The lesion's place and size follow the seed. Seed 10 gives 10 % 7 = 3, so lx = 458 * (0.35 +
    // 0.3 * 3 / 7), about 219, and 10 % 4 = 2 gives lrad = 0.07 * 343, about 24.
    const double lx = width * (0.35 + 0.3 * (seed % 7) / 7.0), ly = height * (0.45 + 0.25 * (seed % 5) / 5.0),
                 lrad = height * (0.05 + 0.01 * (seed % 4));
    // 3 to 5 bright bands over the depth from r0 to r1.
    const double layer = 3.0 + seed % 3;
    // Speckle is grainy at a few pixels: noise on a grid of kGrain pixels, read back bilinearly.
    constexpr int kGrain = 3;
    // Two spare cells in each direction keep gx + 1 and row1 inside the grid: for x up to width -
    // 1, gx + 1 is at most width / kGrain + 1.
    const int gw = width / kGrain + 2, gh = height / kGrain + 2;
    std::vector<float> grid(std::size_t(gw) * std::size_t(gh));
    for (auto& g : grid) g = float(speckle(rng));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int gy = y / kGrain;
        const double fy = double(y % kGrain) / kGrain;
        const float* row0 = &grid[std::size_t(gy) * std::size_t(gw)];
        const float* row1 = row0 + gw;
        for (int x = 0; x < width; ++x) {
            // Polar coordinates about the apex. atan2(dx, dy) measures the angle from straight
            // down, so the 0.72-radian limit keeps a fan about 82 degrees wide; pixels outside it
            // keep the dark fill.
            const double dx = x - cx, dy = y - apexY, r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dx, dy);
            if (r < r0 || r > r1 || std::abs(a) > 0.72) continue;
            const double depth = (r - r0) / (r1 - r0);
            double tissue = 70 + 35 * std::sin(depth * layer * 6.28 + seed) + 25 * std::cos(a * 7 + depth * 3);
            if (depth < 0.08) tissue += 60;  // skin line
            const double lr = std::hypot(x - lx, y - ly);
            if (lr < lrad) tissue *= 0.2;
            else if (lr < lrad + 3) tissue += 70;  // the lesion's bright rim
            tissue *= 1.0 - 0.45 * depth;          // attenuation
            const int gx = x / kGrain;
            const double fx = double(x % kGrain) / kGrain;
            // Bilinear blend of the four surrounding grid values, weighted by the pixel's
            // fractions fx and fy within its 3-pixel cell.
            const double grain = (row0[gx] * (1 - fx) + row0[gx + 1] * fx) * (1 - fy) +
                                 (row1[gx] * (1 - fx) + row1[gx + 1] * fx) * fy;
            // Multiplicative speckle: a grain of +1 standard deviation raises the level by 20%,
            // and the clamp keeps it within a byte.
            const int v = std::clamp(int(tissue * (1.0 + kSpeckle * grain)), 0, 255);
            line[x] = qRgb(v, v, v);
        }
    }
    QPainter p(&image);
    p.setPen(QColor(220, 220, 220));
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(6, 14, QStringLiteral("C5-2  3.5MHz"));
    p.drawText(6, 28, QStringLiteral("G 62  DR 60"));
    p.drawText(width - 84, 14, QStringLiteral("D 16.0cm"));
    p.drawText(width - 84, 28, QStringLiteral("FR 24Hz"));
    p.drawText(6, height - 8, QStringLiteral("Abd  %1").arg(seed % 97));
    for (int cm = 0; cm <= 16; ++cm) {  // the depth scale on the right
        // 17 ticks, one per centimetre, spread from half of r0 down to 6 pixels above the bottom;
        // every fifth tick is 8 pixels long instead of 4.
        const int y = int(r0 * 0.5 + (height - r0 * 0.5 - 6) * cm / 16.0);
        p.drawLine(width - 14, y, width - (cm % 5 == 0 ? 6 : 10), y);
    }
    // 64 steps, 2 pixels each, from black up to 252, covering y 60 to 187.
    for (int i = 0; i < 64; ++i) {  // the grey bar on the left
        const int v = i * 4;
        p.fillRect(8, 60 + i * 2, 8, 2, QColor(v, v, v));
    }
    p.setPen(QColor(255, 220, 0));
    // A yellow line as wide as the lesion, 6 pixels below it, with a plus sign at its right end.
    p.drawLine(int(lx - lrad), int(ly + lrad + 6), int(lx + lrad), int(ly + lrad + 6));  // a caliper
    p.drawText(int(lx + lrad + 4), int(ly + lrad + 10), QStringLiteral("+"));
    return image;
}

// The picture drawn fitted (aspect kept, centred) into a white canvas of the given size.
void drawFit(QPainter& p, const QRect& canvas, const QImage& picture) {
    const double iw = picture.width(), ih = picture.height(), cw = canvas.width(), ch = canvas.height();
    QRect target;
    // A picture relatively wider than the canvas fills the width and is centred vertically;
    // otherwise it fills the height. A 458 x 343 grab in 457 x 358: 1.335 >= 1.277, so h = int(343
    // / 458 * 457) = 342, placed 8 pixels down.
    if (iw / ih >= cw / ch) {
        const int h = int(ih / iw * cw);
        target = QRect(canvas.x(), canvas.y() + int((ch - h) / 2), int(cw), h);
    } else {
        const int w = int(iw / ih * ch);
        target = QRect(canvas.x() + int((cw - w) / 2), canvas.y(), w, int(ch));
    }
    p.drawImage(target, picture);
}

// Encodes through an in-memory buffer at quality 75 and returns the JPEG bytes as a std::string.
std::string jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    writer.write(image);
    return bytes.toStdString();
}

// Whole years from a birth date to a date, as people count them.
int yearsBetween(const QDate& birth, const QDate& date) {
    int years = date.year() - birth.year();
    // Subtracts one before the birthday in the final year: born 15 June 2010, on 14 June 2020 this
    // gives 10 - 1 = 9. A date before the birth gives 0.
    if (date.month() < birth.month() || (date.month() == birth.month() && date.day() < birth.day())) --years;
    return std::max(0, years);
}

}  // namespace

const std::vector<std::string>& sampleNames() {
    // Built once on first use, surname-major: every given name with 王 comes first.
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& s : kSurnames)
            for (const auto& g : kGiven) n.push_back(s + g);
        return n;
    }();
    return names;
}

std::string samplePicture(unsigned seed, int width, int height) { return jpeg(sampleGrab(seed, width, height)); }

std::string sampleReportPicture(unsigned seed) {
    // As the workstation files it: two grabs side by side (or one alone) fitted into 918 x 358 on white,
    // the right half starting at 462.
    QImage report(918, 358, QImage::Format_RGB32);
    report.fill(Qt::white);
    QPainter p(&report);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Seeds with seed % 8 == 7 give a single grab. Fitted by height into 918 x 358, that grab is
    // int(458 / 343 * 358) = 478 wide and starts at x 220.
    if (seed % 8 == 7) {  // now and then a single grab
        drawFit(p, report.rect(), sampleGrab(seed, 458, 343));
    } else {
        drawFit(p, QRect(0, 0, 457, 358), sampleGrab(seed, 458, 343));
        // The right half uses seed * 7 + 3, so the two grabs differ.
        drawFit(p, QRect(462, 0, 457, 358), sampleGrab(seed * 7 + 3, 458, 343));
    }
    p.end();
    return jpeg(report);
}

int fillSample(ExamDatabase& db, const SampleOptions& o, const std::function<void(int)>& progress) {
    if (o.examinations <= 0) return 0;
    std::mt19937 rng(o.seed);
    std::vector<std::string> pictures;
    // At least one picture, so the modulo used at filing always has a divisor. Picture i gets seed
    // o.seed * 131 + i, computed in unsigned arithmetic.
    for (int i = 0; i < std::max(1, o.pictures); ++i) pictures.push_back(sampleReportPicture(o.seed * 131 + unsigned(i)));

    // Times in increasing order over the span, during working hours.
    const QDateTime start(QDate(o.firstYear, 1, 1), QTime(8, 0));
    // Counts calendar days from 1 January of firstYear, so leap days are included; years below 1
    // count as 1.
    const qint64 spanDays = QDate(o.firstYear, 1, 1).daysTo(QDate(o.firstYear + std::max(1, o.years), 1, 1));
    std::vector<qint64> offsets(std::size_t(o.examinations));
    std::uniform_int_distribution<qint64> day(0, spanDays - 1), sec(0, 9 * 3600 - 1);
    // A random day in the span plus a second within nine hours, so every time falls from 08:00:00
    // to 16:59:59 after that day's start.
    for (auto& x : offsets) x = day(rng) * 86400 + sec(rng);
    // Sorted, so slot i is the i-th examination in time, and the slots are filed in this order.
    std::sort(offsets.begin(), offsets.end());

    // Uniform index from 0 to n - 1; pick uses it to return a reference to a random element.
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    auto pick = [&](const auto& v) -> const auto& { return v[below(v.size())]; };
    const auto& names = sampleNames();

    // Patients: most come once, about one in four comes back 2 to 20 times over the years.
    std::vector<SamplePatient> patients;
    std::vector<int> visitOf;  // examination slot -> patient
    visitOf.reserve(std::size_t(o.examinations));
    // Visits beyond two: 0 with probability 0.3, 1 with 0.21, and so on, about 2.3 on average.
    std::geometric_distribution<int> extra(0.3);
    while (int(visitOf.size()) < o.examinations) {
        SamplePatient pt;
        pt.name = pick(names);
        pt.sex = rng() % 2 ? 1 : 2;
        const int kindRoll = int(rng() % 100);
        // A roll below 30 gives 2, below 50 gives 1, below 70 gives 0, below 85 gives 3, and any
        // other roll gives 4.
        pt.addressKind = kindRoll < 30 ? 2 : kindRoll < 50 ? 1 : kindRoll < 70 ? 0 : kindRoll < 85 ? 3 : 4;
        pt.address = pick(kStreets) + std::to_string(1 + rng() % 200) + "号";
        const auto serial = patients.size();
        // Serial 7 gives 10000070 to 10000079. The serial fills all but the last digit, so each
        // patient gets a different number.
        pt.outpatient = std::to_string(10000000 + serial * 10 + rng() % 10);  // unique per patient
        pt.inpatient = std::to_string(100000 + serial);
        // One patient in four returns, with 2 + extra visits, at most 20.
        int visits = rng() % 4 == 0 ? std::min(20, 2 + extra(rng)) : 1;
        // Capped by the free slots, so visitOf ends with exactly o.examinations entries.
        visits = std::min(visits, o.examinations - int(visitOf.size()));
        for (int v = 0; v < visits; ++v) visitOf.push_back(int(serial));
        patients.push_back(std::move(pt));
    }
    // Shuffling scatters each patient's visits over the sorted times.
    std::shuffle(visitOf.begin(), visitOf.end(), rng);

    // Age at the first visit: mostly adults, some children and infants; the birth date follows from it.
    for (std::size_t i = 0; i < visitOf.size(); ++i) {
        SamplePatient& pt = patients[std::size_t(visitOf[i])];
        // Only the patient's earliest slot reaches past here, because i walks the offsets in
        // increasing order.
        if (pt.firstVisit >= 0) continue;
        pt.firstVisit = offsets[i];
        const int roll = int(rng() % 100);
        // 4% are under 28 days, 5% are 28 to 357 days, 8% are 1 to under 14 years, and 83% are 16
        // to under 86 years.
        qint64 ageDays = roll < 4    ? qint64(rng() % 28)
                         : roll < 9  ? qint64(28 + rng() % 330)
                         : roll < 17 ? qint64(kYear + rng() % (13 * kYear))
                                     : qint64(16 * kYear + rng() % (70 * kYear));
        // Birth is that many days, plus a random part of a day, before the first visit. It may
        // fall before the start, as a negative offset.
        pt.birth = offsets[i] - ageDays * 86400 - qint64(rng() % 86400);
    }

    const auto& table = findingsTable();
    std::vector<std::size_t> fits;
    auto fitsPatient = [&](const Finding& f, int sex, qint64 ageDays) {
        return (f.sex == 0 || f.sex == sex) && ageDays >= f.minAge && ageDays <= f.maxAge;
    };
    // Weighted draw among the fitting findings other than avoid; it returns table.size() when none
    // fits. With weights 30, 18 and 10 (total 58), w = 40 passes the first (40 - 30 = 10) and
    // picks the second, because 10 < 18.
    auto chooseFinding = [&](int sex, qint64 ageDays, std::size_t avoid) -> std::size_t {
        fits.clear();
        int total = 0;
        for (std::size_t k = 0; k < table.size(); ++k)
            if (k != avoid && fitsPatient(table[k], sex, ageDays)) {
                fits.push_back(k);
                total += table[k].weight;
            }
        if (fits.empty()) return table.size();
        int w = int(rng() % unsigned(total));
        for (std::size_t k : fits) {
            if (w < table[k].weight) return k;
            w -= table[k].weight;
        }
        return fits.back();
    };

    int filed = 0;
    // A false return from the lambda abandons the whole transaction, and the function then reports
    // 0.
    const bool committed = db.transaction([&] {
        for (std::size_t slot = 0; slot < offsets.size(); ++slot) {
            SamplePatient& pt = patients[std::size_t(visitOf[slot])];
            const qint64 off = offsets[slot];
            // Whole days of age at this visit; for a returning patient it grows with the dates.
            const qint64 ageDays = std::max<qint64>(0, (off - pt.birth) / 86400);
            ExamRecord r;
            r.time = start.addSecs(off);
            // One record in four keeps only hours and minutes.
            if (rng() % 4 == 0) r.time.setTime(QTime(r.time.time().hour(), r.time.time().minute()));
            r.name = pt.name;
            r.sex = pt.sex;
            // Under 28 days the age is in days; under 365 days it is in months, days / 30 clamped
            // to 1..11; otherwise it is calendar years, at least 1. 200 days gives 6 months; 364
            // days gives 12, clamped to 11.
            if (ageDays < 28) {
                r.ageUnit = 2;
                r.age = std::to_string(std::max<qint64>(1, ageDays));
            } else if (ageDays < kYear) {
                r.ageUnit = 1;
                r.age = std::to_string(std::clamp<qint64>(ageDays / kMonth, 1, 11));
            } else {
                r.ageUnit = 0;
                r.age = std::to_string(std::max(1, yearsBetween(start.addSecs(pt.birth).date(), r.time.date())));
            }
            // What is looked at: a condition being followed, or one or two organs that fit the patient.
            std::size_t first = table.size();
            // A followed condition comes back four times in five, but only while it still fits the
            // patient's sex and current age.
            if (pt.followed >= 0 && fitsPatient(table[std::size_t(pt.followed)], pt.sex, ageDays) && rng() % 5 != 0)
                first = std::size_t(pt.followed);
            if (first == table.size()) first = chooseFinding(pt.sex, ageDays, table.size());
            // Set only once, so the first followed finding drawn stays the patient's condition for
            // later visits.
            if (pt.followed < 0 && table[first].followed) pt.followed = int(first);
            // One visit in three adds a second finding different from the first; it stays
            // table.size() when nothing else fits.
            const std::size_t second = rng() % 3 == 0 ? chooseFinding(pt.sex, ageDays, first) : table.size();
            const Finding& f = table[first];
            r.findings = f.findings;
            r.impression = std::string("1、") + f.impression;
            if (second < table.size()) {
                r.findings += std::string("\r\n") + table[second].findings;
                r.impression += std::string("\r\n2、") + table[second].impression;
            }
            // The address field holds a value of the caption's own kind; 门诊号 and 住院号 stay the patient's.
            r.addressKind = rng() % 5 == 0 ? int(rng() % 5) : pt.addressKind;
            switch (r.addressKind) {
            case 0: r.address = pt.address; break;
            case 1: r.address = pt.inpatient; break;
            case 2: r.address = pt.outpatient; break;
            case 3: r.address = std::to_string(1 + rng() % 60) + "床"; break;
            default: r.address = f.site; break;
            }
            r.department = pick(f.departments);
            r.remark = rng() % 3 == 0 ? "以上结果仅供临床参考。" : "";
            r.referrer = pick(kReferrers);
            r.examiner = pick(kExaminers);
            // Pictures are reused in turn by filed count: with 16 pictures, the 17th record gets
            // the first again.
            r.picture = pictures[std::size_t(filed) % pictures.size()];
            const int index = records::fileExamination(db, r)->examination;
            // A negative examination index abandons the transaction, so nothing of this call is
            // kept.
            if (index < 0) return false;
            // Only records dated from firstYear + organPageAfter on get ticks: with 2016 and 5,
            // that is from 2021.
            if (r.time.date().year() >= o.firstYear + o.organPageAfter) {
                std::vector<ExamDisease> ticked;
                // Ticks of the first finding, then of the second if present. An impression missing
                // from tickedFor adds none, and the list is recorded even when empty.
                for (const Finding* g : {&f, second < table.size() ? &table[second] : nullptr})
                    if (g)
                        for (const Ticked& t : tickedFor(g->impression)) ticked.push_back({t.organ, t.disease});
                if (!recordExamDiseases(db, index, ticked)) return false;
            }
            ++filed;
            // Called from inside the transaction, every 10000 filed records.
            if (progress && filed % 10000 == 0) progress(filed);
        }
        return true;
    });
    // Also 0 when the commit fails, even though filed counted the records.
    return committed ? filed : 0;
}

}  // namespace usws::records
