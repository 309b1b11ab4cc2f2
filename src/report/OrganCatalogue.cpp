#include "report/OrganCatalogue.h"

#include "common/Text.h"

namespace usws::report {

namespace {

using SV = std::string_view;

constexpr SV kLiver[] = {"肝增大", "脂肪肝", "脂肪肝内肝岛", "肝淤血", "肝囊肿", "血管瘤", "肝内钙化",
                         "肝内胆管结石", "左右肝管结石", "肝外胆管结石", "肝外胆管蛔虫", "肝内胆管扩张",
                         "肝外胆管扩张", "肝脓肿早期", "肝脓肿不全液化", "肝脓肿完全液化", "肝炎性假瘤",
                         "局灶性增生", "慢性肝病", "肝硬化", "肝腺瘤", "肝细胞癌", "肝胆管癌", "肝转移癌",
                         "壶腹部癌"};
constexpr SV kGallbladder[] = {"胆囊增大", "囊壁水肿", "急性胆囊炎", "慢性胆囊炎", "胆囊沉积物",
                               "胆囊结石", "泥沙样结石", "胆囊充满结石", "胆囊息肉", "胆囊腺肌增生症",
                               "胆囊腺瘤", "胆囊癌", "餐后胆囊未显示", "胆囊未探及"};
constexpr SV kPancreas[] = {"水肿型胰腺炎", "坏死型胰腺炎", "慢性胰腺炎", "局限性胰腺炎", "胰腺结石",
                            "胰腺真性囊肿", "胰腺假性囊肿", "胰腺癌", "胰岛素瘤", "胰腺未显示"};
constexpr SV kSpleen[] = {"脾肿大", "脾静脉扩张", "脾钙化", "脾囊肿", "脾实质性占位", "副脾", "异位脾",
                          "脾梗死", "包膜下脾破裂", "中央型脾破裂", "真性脾破裂", "脾未显示", "脾未探及"};
constexpr SV kRightKidney[] = {"右输尿管结石", "右输尿管末端结石", "右输尿管扩张", "右肾轻中度积液",
                               "右肾重度积液", "右肾结石", "右肾囊肿", "右肾盂旁囊肿", "右肾多囊肾",
                               "右肾钙化灶", "右肾钙乳症", "右肾海绵肾", "右肾错构瘤", "右肾细胞癌",
                               "右肾盂癌", "右肾结核", "右肾实质挫伤", "右肾部分裂伤", "右肾全层裂伤",
                               "右肾重复肾", "急性肾衰竭", "右肾小", "右肾未探及"};
constexpr SV kLeftKidney[] = {"左输尿管结石", "左输尿管末端结石", "左输尿管扩张", "左肾轻中度积液",
                              "左肾重度积液", "左肾结石", "左肾囊肿", "左肾盂旁囊肿", "左肾多囊肾",
                              "左肾钙化灶", "左肾钙乳症", "左肾海绵肾", "左肾错构瘤", "左肾细胞癌",
                              "左肾盂癌", "左肾结核", "左肾实质挫伤", "左肾部分裂伤", "左肾全层裂伤",
                              "左肾重复肾", "急性肾衰竭", "左肾小", "左肾未探及"};
constexpr SV kStomach[] = {"胃下垂", "急性糜烂性胃炎", "慢性浅表性胃炎", "慢性萎缩性胃炎", "慢性肥厚性胃炎",
                           "十二指肠球炎", "胃溃疡", "十二指肠溃疡", "胃息肉", "贲门癌", "胃体癌",
                           "幽门管癌", "胃间质瘤", "胃底静脉曲张"};
constexpr SV kAppendix[] = {"单纯性阑尾炎", "化脓性阑尾炎", "坏疽性阑尾炎", "阑尾周围脓肿", "阑尾粪石"};
constexpr SV kBladder[] = {"膀胱高度充盈", "膀胱结石", "输尿管末端囊肿", "膀胱憩室", "膀胱血凝块",
                           "膀胱小梁形成", "膀胱颈肥厚", "腺性膀胱炎", "膀胱癌", "膀胱未显示"};
constexpr SV kProstate[] = {"急性前列腺炎", "慢性前列腺炎", "前列腺增生", "前列腺钙化灶", "前列腺结石",
                            "尿道前列腺部结石", "前列腺囊肿", "前列腺癌", "前列腺未显示"};
constexpr SV kThyroid[] = {"单纯性甲状腺肿", "结节性甲状腺肿", "毒性弥漫性甲状腺肿", "亚急性甲状腺炎",
                           "慢性淋巴性甲状腺炎", "甲状腺囊肿", "甲状腺腺瘤", "甲状腺癌"};
constexpr SV kHeart[] = {"心脏疾病通用模板"};
constexpr SV kUterus[] = {"双子宫", "双角子宫", "纵隔子宫", "宫内节育环", "节育环下移", "节育环嵌顿",
                          "宫颈囊肿", "浆膜下肌瘤", "肌壁间肌瘤", "粘膜下肌瘤", "子宫多发肌瘤", "子宫腺肌症",
                          "子宫内膜增厚", "子宫内膜息肉", "子宫内膜癌", "完全性葡萄胎", "侵袭性葡萄胎",
                          "绒毛膜癌", "宫颈癌", "宫颈残端", "子宫全切术后", "子宫直肠窝积液",
                          "子宫附件显示不清"};
constexpr SV kAdnexa[] = {"卵泡囊肿", "黄体囊肿", "多囊卵巢", "黄素囊肿", "巧克力囊肿", "卵巢冠囊肿",
                          "浆液性囊腺瘤", "浆液性乳头状囊腺瘤", "浆液性囊腺癌", "粘液性囊腺瘤",
                          "粘液性囊腺癌", "囊性畸胎瘤", "实质性肿瘤", "未破裂宫外孕", "已破裂宫外孕"};
constexpr SV kRightBreast[] = {"右乳腺小叶增生", "右乳腺囊性增生", "右乳腺瘤样增生", "右乳腺增生结节",
                               "右乳腺炎", "右浆细胞乳腺炎", "右乳腺脓肿", "右乳腺囊肿", "右乳腺积乳囊肿",
                               "右乳腺纤维腺瘤", "右乳腺脂肪瘤", "右乳腺癌", "右乳腺淋巴瘤"};
constexpr SV kLeftBreast[] = {"左乳腺小叶增生", "左乳腺囊性增生", "左乳腺瘤样增生", "左乳腺增生结节",
                              "左乳腺炎", "左浆细胞乳腺炎", "左乳腺脓肿", "左乳腺囊肿", "左乳腺积乳囊肿",
                              "左乳腺纤维腺瘤", "左乳腺脂肪瘤", "左乳腺癌", "左乳腺淋巴瘤"};
constexpr SV kVeryEarly[] = {"双子宫", "双角子宫", "纵隔子宫", "浆膜下肌瘤", "肌壁间肌瘤", "宫颈囊肿",
                             "宫内节育环", "节育环下移", "双孕囊", "孕囊旁积液", "子宫直肠窝积液"};
constexpr SV kEarly[] = {"双子宫", "双角子宫", "纵隔子宫", "浆膜下肌瘤", "肌壁间肌瘤", "宫颈囊肿",
                         "宫内节育环", "节育环下移", "子宫直肠窝积液", "双孕囊双胎", "单孕囊双胎",
                         "孕囊旁积液", "难免流产", "不全流产", "胚胎停止发育", "过期流产"};
constexpr SV kEarlyMid[] = {"脐带绕颈", "单脐动脉", "胎盘前置状态", "胎盘早剥", "轮状胎盘", "脑膨出",
                            "无脑儿", "单腔心", "脊柱裂", "腹裂", "胎死宫内"};
constexpr SV kMidLate[] = {"脐带绕颈", "单脐动脉", "右肾窦分离", "左肾窦分离", "低置胎盘",
                           "边缘性前置胎盘", "部分性前置胎盘", "中央性前置胎盘", "轮状胎盘", "胎盘植入",
                           "胎盘早剥", "唇裂", "脑积液", "Dandy－Walker综合征", "脑膨出", "无脑儿",
                           "单腔心", "脊柱裂", "腹裂", "十二指肠闭锁", "结肠扩张", "致死性软骨发育不全",
                           "胎死宫内"};
constexpr SV kIntestine[] = {"空肠梗阻", "回肠梗阻", "结肠梗阻", "肠套叠", "大肠癌", "系膜淋巴结肿大"};
constexpr SV kSeminal[] = {"急性右精囊炎", "慢性右精囊炎", "右精囊结石", "右精囊囊肿", "右精囊肿瘤",
                           "右精囊发育不良", "右精囊未探及", "急性左精囊炎", "慢性左精囊炎", "左精囊结石",
                           "左精囊囊肿", "左精囊肿瘤", "左精囊发育不良", "左精囊未探及"};
constexpr SV kTestis[] = {"睾丸炎", "睾丸鞘膜积液", "睾丸扭转", "附睾丸炎", "精索静脉曲张"};
constexpr SV kEye[] = {"白内障", "晶状体半脱位", "晶状体完全脱位", "玻璃体出血", "玻璃体机化膜",
                       "玻璃体部分后脱离", "玻璃体完全后脱离", "玻璃体脓肿", "部分性视网膜脱离",
                       "完全性视网膜脱离", "脉络膜脱离", "视网膜母细胞瘤", "脉络膜黑色素瘤"};
constexpr SV kNeck[] = {"右颈动脉IMT增厚", "右颈A内膜粗糙", "右颈总动脉斑块", "右颈内动脉斑块",
                        "右颈外动脉斑块", "右椎动脉发育细小", "右椎动脉扭曲", "左颈动脉IMT增厚",
                        "左颈A内膜粗糙", "左颈总动脉斑块", "左颈内动脉斑块", "左颈外动脉斑块",
                        "左椎动脉发育细小", "左椎动脉扭曲", "右椎动脉斑块", "左椎动脉斑块",
                        "右锁骨下动脉盗血", "左锁骨下动脉盗血"};
constexpr SV kLimb[] = {"动脉硬化闭塞症", "闭塞性脉管炎", "急性动脉栓塞", "真性动脉瘤", "假性动脉瘤",
                        "夹层动脉瘤", "动静脉瘘", "深静脉瓣功能不全", "穿静脉瓣功能不全", "浅静脉瓣功能不全",
                        "深静脉血栓形成", "血栓性静脉炎"};
constexpr SV kBodySurface[] = {"淋巴结反应性增生", "急性淋巴结炎", "慢性淋巴结增生", "淋巴结结核",
                               "霍奇金氏病", "非霍奇金淋巴瘤", "淋巴结转移癌", "腘窝囊肿", "滑膜/腱鞘囊肿",
                               "软组织脂肪瘤", "软组织血管瘤", "软组织纤维瘤", "弹力纤维瘤", "神经纤维瘤",
                               "神经鞘瘤", "皮脂腺囊肿", "表皮样囊肿", "假性动脉瘤", "软组织炎症",
                               "软组织脓肿", "软组织血肿", "软组织淋巴水肿", "男性乳腺增生", "女童乳腺发育",
                               "腹股沟斜疝", "腹股沟直疝", "股疝"};

const OrganEntry kOrgans[] = {
    {1, "肝脏选择框", "肝脏", 1, 24, 12, 48, 24, kLiver},
    {2, "胆囊选择框", "胆囊", 1, 87, 12, 48, 24, kGallbladder},
    {3, "胰腺选择框", "胰腺", 1, 150, 12, 48, 24, kPancreas},
    {4, "脾脏选择框", "脾脏", 1, 213, 12, 48, 24, kSpleen},
    {5, "右肾选择框", "右肾", 1, 276, 12, 48, 24, kRightKidney},
    {6, "左肾选择框", "左肾", 1, 339, 12, 48, 24, kLeftKidney},
    {7, "胃选择框", "胃", 1, 150, 46, 48, 24, kStomach},
    {8, "阑尾选择框", "阑尾", 1, 213, 46, 48, 24, kAppendix},
    {9, "膀胱选择框", "膀胱", 1, 24, 46, 48, 24, kBladder},
    {10, "前列腺选择框", "前列腺", 1, 87, 46, 48, 24, kProstate},
    {11, "甲状腺选择框", "甲状腺", 1, 276, 46, 48, 24, kThyroid},
    {12, "心脏选择框", "心脏", 1, 339, 46, 48, 24, kHeart},
    {13, "子宫选择框", "子宫", 1, 24, 79, 48, 24, kUterus},
    {14, "右附件选择框", "右附件", 1, 87, 79, 48, 24, kAdnexa},
    {15, "左附件选择框", "左附件", 1, 150, 79, 48, 24, kAdnexa},
    {16, "排卵选择框", "测排卵", 1, 213, 79, 48, 24, {}},
    {17, "右乳房选择框", "右乳房", 1, 276, 79, 48, 24, kRightBreast},
    {18, "左乳房选择框", "左乳房", 1, 339, 79, 48, 24, kLeftBreast},
    {19, "早早孕选择框", "早早孕", 1, 24, 112, 48, 24, kVeryEarly},
    {20, "早孕选择框", "早孕", 1, 87, 112, 48, 24, kEarly},
    {21, "早中孕选择框", "早中孕", 1, 150, 112, 48, 24, kEarlyMid},
    {22, "中晚孕选择框", "中晚孕", 1, 213, 112, 48, 24, kMidLate},
    {23, "肠选择框", "肠", 2, 24, 12, 48, 24, kIntestine},
    {24, "精囊选择框", "精囊", 2, 87, 12, 48, 24, kSeminal},
    {25, "右睾丸选择框", "右睾丸", 2, 150, 12, 48, 24, kTestis},
    {26, "左睾丸选择框", "左睾丸", 2, 213, 12, 48, 24, kTestis},
    {27, "右眼选择框", "右眼", 2, 277, 12, 48, 24, kEye},
    {28, "左眼选择框", "左眼", 2, 340, 12, 48, 24, kEye},
    {29, "颈血管选择框", "颈部血管", 2, 24, 46, 48, 24, kNeck},
    {30, "右下肢选择框", "右下肢血管", 2, 87, 46, 64, 24, kLimb},
    {31, "左下肢选择框", "左下肢血管", 2, 150, 46, 57, 24, kLimb},
    {32, "体表选择框", "体表肿物", 2, 213, 46, 48, 24, kBodySurface},
    {33, "胸水选择框", "胸腔积液", 2, 276, 46, 48, 24, {}},
    {34, "腹水选择框", "腹腔积液", 2, 339, 46, 48, 24, {}},
};

constexpr SV kMarkers[MarkerCount] = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u",
    "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "~", "!", "@", "#", "$", "%",
    "^", "&", "*", "-", "=", "_", "+", "<", ">", "/", "\\", "α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "λ", "μ"};

const std::string kEmpty;

bool validSlot(int i) { return i >= 1 && i <= organ::SlotCount; }

}  // namespace

const OrganEntry* organEntry(int i) { return (i >= 1 && i <= organ::Count) ? &kOrgans[i - 1] : nullptr; }
std::span<const OrganEntry> organEntries() { return kOrgans; }

const OrganEntry* organByCaption(std::string_view caption) {
    for (const auto& e : kOrgans)
        if (e.caption == caption) return &e;
    return nullptr;
}
const OrganEntry* organByControl(std::string_view control) {
    for (const auto& e : kOrgans)
        if (e.control == control) return &e;
    return nullptr;
}

std::string_view marker(int n) { return (n >= 1 && n <= MarkerCount) ? kMarkers[n - 1] : std::string_view{}; }

int markerPosition(std::string_view m) {
    for (int n = 1; n <= MarkerCount; ++n)
        if (kMarkers[n - 1] == m) return n;
    return 0;
}

bool isFluidBox(int i) { return i == organ::PleuralEffusion || i == organ::Ascites; }

const std::string& OrganSelection::selection(int i) const { return validSlot(i) ? slots_[i] : kEmpty; }

bool OrganSelection::hasDisease(int i, int n) const {
    const SV m = marker(n);
    return validSlot(i) && !m.empty() && slots_[i].find(m) != std::string::npos;
}

bool OrganSelection::hasDiseaseIgnoringCase(int i, int n) const {
    const SV m = marker(n);
    return validSlot(i) && !m.empty() && containsIgnoreAsciiCase(slots_[i], m);
}

void OrganSelection::addDisease(int i, int n) {
    const OrganEntry* e = organEntry(i);
    if (!e || n < 1 || n > int(e->diseases.size()) || hasDisease(i, n)) return;
    slots_[i] += marker(n);
}

void OrganSelection::removeDisease(int i, int n) {
    const SV m = marker(n);
    if (!validSlot(i) || m.empty()) return;
    std::string& s = slots_[i];
    for (std::size_t p = s.find(m); p != std::string::npos; p = s.find(m, p)) s.erase(p, m.size());
}

void OrganSelection::clearSelection(int i) {
    if (validSlot(i)) slots_[i].clear();
}

void OrganSelection::clearAllSelections() {
    for (auto& s : slots_) s.clear();
}

bool OrganSelection::setSelection(int i, std::string_view markers) {
    const OrganEntry* e = organEntry(i);
    if (!e) return markers.empty() && validSlot(i) ? (slots_[i].clear(), true) : false;
    std::string built;
    for (SV ch : utf8Chars(markers)) {
        const int n = markerPosition(ch);
        if (n < 1 || n > int(e->diseases.size()) || built.find(ch) != std::string::npos) return false;
        built += ch;
    }
    slots_[i] = std::move(built);
    return true;
}

}  // namespace usws::report
