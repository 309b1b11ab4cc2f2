#pragma once
// Ticked boxes with their markers, run through the two generators: the builder tests' one fixture.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "report/Generators.h"

namespace usws::report {

struct Box {
    int organ;
    std::string markers;  // empty: ticked, normal
};

inline void tick(const std::vector<Box>& boxes, TickedBoxes& ticked, OrganSelection& sel) {
    for (const Box& b : boxes) {
        ticked[b.organ] = true;
        EXPECT_TRUE(sel.setSelection(b.organ, b.markers)) << b.organ << " " << b.markers;
    }
}

inline std::string conclude(const std::vector<Box>& boxes, std::string_view current = {}) {
    TickedBoxes ticked{};
    OrganSelection sel;
    tick(boxes, ticked, sel);
    return composeConclusion(ticked, sel, current);
}

inline std::string describe(const std::vector<Box>& boxes, bool colour, std::string_view current = {}) {
    TickedBoxes ticked{};
    OrganSelection sel;
    tick(boxes, ticked, sel);
    return composeDescription(ticked, sel, colour, current);
}

}  // namespace usws::report
