#pragma once
// 快速结论 (ConclusionGenerator) and 快速描述 (DescriptionGenerator): pure functions of the ticked
// organ boxes, the OrganSelection, the report type and the current box text, returning the new text.
#include <array>
#include <string>
#include <string_view>

#include "report/Builders.h"
#include "report/OrganCatalogue.h"

namespace usws::report {

// Ticked state of the organ boxes by organ index (index 0 and 35 unused).
using TickedBoxes = std::array<bool, organ::SlotCount + 1>;

// The impression box's new text: current + the numbered impression (+ the ovulation sentence).
std::string composeConclusion(const TickedBoxes& ticked, const OrganSelection& sel, std::string_view current,
                              const BuilderRegistry& builders = BuilderRegistry::instance());

// The findings box's new text. colour: 彩超报告 (true) or B超报告 (false).
std::string composeDescription(const TickedBoxes& ticked, const OrganSelection& sel, bool colour,
                               std::string_view current,
                               const BuilderRegistry& builders = BuilderRegistry::instance());

}  // namespace usws::report
