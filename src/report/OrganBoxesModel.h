#pragma once
// The organ page without widgets: ticks, colours, the disease popup and its list, the two pages.
// The GUI forwards each event to one operation and redraws from the model.
#include <string_view>
#include <vector>

#include "report/Generators.h"
#include "report/OrganCatalogue.h"

namespace usws::report {

class OrganBoxesModel {
public:
    static constexpr int PopupWidth = 216, PopupHeight = 240;

    // groupLeft/groupTop: "快捷分组框" in the popup's container; tabLeft: "器官高级选择夹" in the group.
    explicit OrganBoxesModel(int groupLeft = 10, int groupTop = 517, int tabLeft = 67);

    // ---- state
    bool ticked(int i) const;
    bool marked(int i) const;  // drawn in the marked colour (blue) rather than black
    const OrganSelection& selection() const { return sel_; }
    TickedBoxes tickedBoxes() const { return ticked_; }
    bool popupVisible() const { return popupVisible_; }
    int popupOrgan() const { return popupOrgan_; }
    int popupLeft() const { return popupLeft_; }
    int popupTop() const { return popupTop_; }
    // The lines of the popup list and their ticks (index 0 = list line 1).
    std::span<const std::string_view> listLines() const;
    const std::vector<bool>& listTicks() const { return lineTicks_; }
    int page() const { return page_; }  // 1 or 2

    // ---- events (numbers as the organ page's rules)
    // 1-4: a left click after box i toggled itself to nowTicked.
    void leftClick(int i, bool nowTicked);
    // 5: a right click on box i; true when the popup was opened.
    bool rightClick(int i);
    // 6: the physician ticked or unticked list line k (1-based).
    void lineToggled(int k, bool nowTicked);
    // 7: "确认并退出".
    void confirm();
    // 8: "清空所有项".
    void clearAllLines();
    // 9: "清空选择".
    void clearChoices();
    // 10: "图形按钮1" (to page 2) and "图形按钮2" (to page 1).
    void pageButton1();
    void pageButton2();
    // A new examination: popup hidden, every box unticked, black and empty.
    void newExamination();

private:
    void reset(int i);
    void applyPregnancyGroup(int i);
    void hidePopupIfShowing(std::initializer_list<int> organs);

    OrganSelection sel_;
    TickedBoxes ticked_{};
    std::array<bool, organ::SlotCount + 1> fluidMarked_{};  // 胸腔积液/腹腔积液 drawn blue while ticked
    bool popupVisible_ = false;
    int popupOrgan_ = 0;
    int popupLeft_ = 0, popupTop_ = 0;
    std::vector<bool> lineTicks_;
    int page_ = 1;
    int groupLeft_, groupTop_, tabLeft_;
};

}  // namespace usws::report
