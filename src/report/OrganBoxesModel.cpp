#include "report/OrganBoxesModel.h"

namespace usws::report {

namespace {
using namespace organ;
constexpr int kPregnancyGroup[] = {Uterus, VeryEarlyPregnancy, EarlyPregnancy, EarlyMidPregnancy, MidLatePregnancy};
bool valid(int i) { return i >= 1 && i <= Count; }
bool hasList(int i) { return valid(i) && !organEntry(i)->diseases.empty(); }
}  // namespace

OrganBoxesModel::OrganBoxesModel(int groupLeft, int groupTop, int tabLeft)
    : groupLeft_(groupLeft), groupTop_(groupTop), tabLeft_(tabLeft) {}

bool OrganBoxesModel::ticked(int i) const { return valid(i) && ticked_[i]; }

bool OrganBoxesModel::marked(int i) const {
    if (!valid(i)) return false;
    return isFluidBox(i) ? fluidMarked_[i] : !sel_.empty(i);
}

std::span<const std::string_view> OrganBoxesModel::listLines() const {
    const OrganEntry* e = organEntry(popupOrgan_);
    return e ? e->diseases : std::span<const std::string_view>{};
}

void OrganBoxesModel::reset(int i) {
    ticked_[i] = false;
    fluidMarked_[i] = false;
    sel_.clearSelection(i);
}

void OrganBoxesModel::hidePopupIfShowing(std::initializer_list<int> organs) {
    if (!popupVisible_) return;
    for (int o : organs)
        if (o == popupOrgan_) popupVisible_ = false;
}

void OrganBoxesModel::applyPregnancyGroup(int i) {
    if (i == Uterus) {
        for (int o : kPregnancyGroup)
            if (o != Uterus) reset(o);
        hidePopupIfShowing({VeryEarlyPregnancy, EarlyPregnancy, EarlyMidPregnancy, MidLatePregnancy});
    } else if (i == VeryEarlyPregnancy || i == EarlyPregnancy || i == EarlyMidPregnancy || i == MidLatePregnancy) {
        for (int o : kPregnancyGroup)
            if (o != i) reset(o);
        // The popup closes when it shows the list of one of the boxes that were reset.
        for (int o : kPregnancyGroup)
            if (o != i && popupVisible_ && popupOrgan_ == o) popupVisible_ = false;
    }
}

void OrganBoxesModel::leftClick(int i, bool nowTicked) {
    if (!valid(i)) return;
    ticked_[i] = nowTicked;
    if (isFluidBox(i)) {  // 4
        fluidMarked_[i] = nowTicked;
        return;
    }
    if (i == Ovulation) {  // 3
        if (nowTicked) {
            reset(RightAdnexa);
            reset(LeftAdnexa);
            hidePopupIfShowing({RightAdnexa, LeftAdnexa});
        } else {
            sel_.clearSelection(i);
        }
        return;
    }
    if (!nowTicked) {  // 1
        sel_.clearSelection(i);
        if (popupVisible_ && popupOrgan_ == i) lineTicks_.assign(lineTicks_.size(), false);
        return;
    }
    applyPregnancyGroup(i);  // 2
    if (i == RightAdnexa || i == LeftAdnexa) reset(Ovulation);
}

bool OrganBoxesModel::rightClick(int i) {
    if (popupVisible_ || !hasList(i)) return false;
    const OrganEntry* e = organEntry(i);
    lineTicks_.clear();
    popupLeft_ = groupLeft_ + tabLeft_ + e->left - 10;
    popupTop_ = groupTop_ + e->top - PopupHeight + 5;
    popupOrgan_ = i;
    lineTicks_.resize(e->diseases.size());
    for (int k = 1; k <= int(lineTicks_.size()); ++k) lineTicks_[k - 1] = sel_.hasDisease(i, k);
    popupVisible_ = true;
    return true;
}

void OrganBoxesModel::lineToggled(int k, bool nowTicked) {
    if (!popupVisible_ || k < 1 || k > int(lineTicks_.size())) return;
    lineTicks_[k - 1] = nowTicked;
    if (nowTicked)
        sel_.addDisease(popupOrgan_, k);
    else
        sel_.removeDisease(popupOrgan_, k);
}

void OrganBoxesModel::confirm() {
    if (!popupVisible_) return;
    if (!sel_.empty(popupOrgan_)) {
        ticked_[popupOrgan_] = true;
        applyPregnancyGroup(popupOrgan_);
    }
    popupVisible_ = false;
}

void OrganBoxesModel::clearAllLines() {
    if (!popupVisible_) return;
    lineTicks_.assign(lineTicks_.size(), false);
    sel_.clearSelection(popupOrgan_);
}

void OrganBoxesModel::clearChoices() {
    popupVisible_ = false;
    ticked_.fill(false);
    fluidMarked_.fill(false);
    sel_.clearAllSelections();
}

void OrganBoxesModel::pageButton1() {
    if (!popupVisible_) page_ = 2;
}
void OrganBoxesModel::pageButton2() {
    if (!popupVisible_) page_ = 1;
}

void OrganBoxesModel::newExamination() { clearChoices(); }

}  // namespace usws::report
