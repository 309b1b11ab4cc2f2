#pragma once
// The fixed vocabulary of the organ page: the 34 organ boxes with their disease lists, the 63
// disease markers, and the OrganSelection that records the diseases chosen for each organ.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "report/Builders.h"

namespace usws::report {

struct OrganEntry {
    int index = 0;                // organ index 1..34
    std::string_view control;     // "肝脏选择框"
    std::string_view caption;     // "肝脏"
    int page = 1;                 // 1 or 2 of "器官高级选择夹"
    int left = 0, top = 0;        // inside the tab control
    int width = 48, height = 24;
    std::span<const std::string_view> diseases;  // list order; empty for 测排卵, 胸腔积液, 腹腔积液
};

// The entry of organ i (1..34); nullptr outside that range.
const OrganEntry* organEntry(int i);
// All 34 entries in index order.
std::span<const OrganEntry> organEntries();
// Lookup by caption ("肝脏", "测排卵") or control name ("排卵选择框"); nullptr when unknown.
const OrganEntry* organByCaption(std::string_view caption);
const OrganEntry* organByControl(std::string_view control);

inline constexpr int MarkerCount = 63;
// The n-th disease marker (n = 1..63), one character as UTF-8; empty outside that range.
std::string_view marker(int n);
// The position (1..63) of a marker character, 0 when it is none.
int markerPosition(std::string_view markerChar);

// Organ boxes that are drawn with the marked colour while ticked, having no list of their own.
bool isFluidBox(int i);  // 胸腔积液, 腹腔积液

// One text of markers per organ index 1..35 (slot 0 unused), in tick order.
class OrganSelection {
public:
    const std::string& selection(int i) const;
    // Case-sensitive (the popup) and ASCII-letter-case-ignoring (the builders) tests.
    bool hasDisease(int i, int n) const;
    bool hasDiseaseIgnoringCase(int i, int n) const;
    // Appends marker n unless present. Ignored when organ i has no n-th disease.
    void addDisease(int i, int n);
    // Deletes every occurrence of marker n.
    void removeDisease(int i, int n);
    void clearSelection(int i);
    void clearAllSelections();
    // Replaces slot i with markers (tools and tests); markers outside the organ's list or repeated
    // are refused: returns false and leaves the slot unchanged.
    bool setSelection(int i, std::string_view markers);
    bool empty(int i) const { return selection(i).empty(); }

private:
    std::array<std::string, organ::SlotCount + 1> slots_{};
};

}  // namespace usws::report
