#pragma once
// The per-organ text builders behind 快速结论 (ImpressionBuilder) and 快速描述 (FindingsBuilder),
// the small table engine they share, and the registry that maps an organ index to its builders.
//
// A builder is called only for a ticked box with a non-empty selection. Builders are data-first:
// an organ's wording lives in a table of rows (markers, slot, effect, text, colour clause, B-mode
// substitute, R flag) that the engine applies in the table's order; the closing step and the
// colour-clause rule are written once here. A builder with unusual logic keeps its own code next
// to its table and may use the engine pieces (applyRows, joinSlots, closeSentence, ...).
//
// Texts are UTF-8. "\r\n" in a text is a real CR LF. In every table text, "{s}" stands for the
// side word ("右", "左", "双", or empty when the builder takes none) and is replaced by the engine.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Qt's "slots" keyword macro would swallow SlotState::slots in files that include Qt headers first.
#pragma push_macro("slots")
#undef slots

namespace usws::report {

// Organ indexes of the 34 organ boxes (slot 35 of the selection belongs to no box).
namespace organ {
inline constexpr int Liver = 1, Gallbladder = 2, Pancreas = 3, Spleen = 4, RightKidney = 5, LeftKidney = 6,
                     Stomach = 7, Appendix = 8, Bladder = 9, Prostate = 10, Thyroid = 11, Heart = 12,
                     Uterus = 13, RightAdnexa = 14, LeftAdnexa = 15, Ovulation = 16, RightBreast = 17,
                     LeftBreast = 18, VeryEarlyPregnancy = 19, EarlyPregnancy = 20, EarlyMidPregnancy = 21,
                     MidLatePregnancy = 22, Intestine = 23, SeminalVesicles = 24, RightTestis = 25,
                     LeftTestis = 26, RightEye = 27, LeftEye = 28, NeckVessels = 29, RightLowerLimb = 30,
                     LeftLowerLimb = 31, BodySurface = 32, PleuralEffusion = 33, Ascites = 34;
inline constexpr int Count = 34;      // organ boxes
inline constexpr int SlotCount = 35;  // selection slots 1..35
}  // namespace organ

// ---------------------------------------------------------------------------------------------
// Builder inputs and results

struct ImpressionInput {
    std::string_view selection;  // the organ's markers in tick order, never empty
    std::string_view side;       // "右", "左", "双" for eyes, kidneys, testes, limbs; else empty
};

struct ImpressionResult {
    std::string text;                  // the phrase, ends with "。" (may be empty when not itemised)
    bool itemised = true;              // false: the organ was not shown; the generator writes a note
    std::string normalSide;            // neck vessels / seminal vesicles: "右侧颈动脉", "左侧精囊", ...
    bool ureterNormal = false;         // kidneys: the ureter-normal flag
    std::optional<bool> pelvicFluid;   // uterus, 早早孕, 早孕: set (true) or clear (false) the flag
    bool bilateral = false;            // adnexa: a bilateral finding (多囊卵巢, 黄素囊肿)
};

struct FindingsInput {
    std::string_view selection;  // never empty
    std::string_view side;       // "右", "左", "双" where the organ takes one; else empty
    bool colour = true;          // true: 彩超报告 (colour clauses written); false: B超报告
};

struct FindingsResult {
    std::string text;
    bool reportsCdfi = false;  // the text carries a blood-flow statement of its own
    bool bilateral = false;    // adnexa only
    bool notShown = false;     // the organ was not shown or not found: nothing seen to speak of blood flow
};

using ImpressionBuilder = std::function<ImpressionResult(const ImpressionInput&)>;
using FindingsBuilder = std::function<FindingsResult(const FindingsInput&)>;

// ---------------------------------------------------------------------------------------------
// Registry: one ImpressionBuilder and one FindingsBuilder per organ index (1..34).

class BuilderRegistry {
public:
    void setImpression(int organIndex, ImpressionBuilder b);
    void setFindings(int organIndex, FindingsBuilder b);
    // nullptr when no builder is registered for the organ (the generators then leave it out).
    const ImpressionBuilder* impression(int organIndex) const;
    const FindingsBuilder* findings(int organIndex) const;

    // The process-wide registry, filled once on first use by the three registration functions.
    static const BuilderRegistry& instance();

private:
    std::array<ImpressionBuilder, organ::SlotCount + 1> impression_{};
    std::array<FindingsBuilder, organ::SlotCount + 1> findings_{};
};

// Each organ group's file defines one of these and registers its builders in it.
void registerAbdominalBuilders(BuilderRegistry& r);    // 胃 肝 胆 胰 脾 肾 膀胱 前列腺 精囊 睾丸 阑尾 肠
void registerHeartVesselBuilders(BuilderRegistry& r);  // 心脏 颈部血管 眼 甲状腺 乳房 体表肿物 下肢血管
void registerGynaecologyBuilders(BuilderRegistry& r);  // 子宫 早早孕 早孕 早中孕 中晚孕 附件

// ---------------------------------------------------------------------------------------------
// Engine helpers

// A marker letter is marked when the selection holds it, ignoring ASCII letter case.
bool marked(std::string_view selection, char marker);
// True when every marker of `all` is marked (an empty `all` is true).
bool allMarked(std::string_view selection, std::string_view all);
// True when at least one marker of `any` is marked (an empty `any` is false).
bool anyMarked(std::string_view selection, std::string_view any);
// Replaces every "{s}" in text by side.
std::string withSide(std::string_view text, std::string_view side);
// The closing step: every "。" becomes "，", then the last "，" becomes "。".
std::string closeSentence(std::string text);
// text + (colour ? clause : substitute).
std::string withColour(std::string_view text, std::string_view clause, std::string_view substitute, bool colour);

// ---------------------------------------------------------------------------------------------
// Impression phrase chains

// One phrase of a chain. The row applies when every marker of `when` is marked and none of
// `unless`. From the second phrase on the chain's joiner stands in front, unless `later` is given,
// which then replaces joiner + phrase.
struct PhraseRow {
    std::string_view when;
    std::string_view phrase;
    std::string_view unless = {};
    std::string_view later = {};
};

struct PhraseChainResult {
    std::string text;    // the joined phrases, without the closing "。"
    int phrases = 0;     // how many rows applied
};

// Applies the rows in order; "{s}" in phrases is replaced by the side word.
PhraseChainResult applyPhrases(std::span<const PhraseRow> rows, std::string_view joiner,
                               std::string_view selection, std::string_view side = {});

// ---------------------------------------------------------------------------------------------
// Findings slot tables

enum class SlotOp {
    Set,         // the slot becomes the text
    Add,         // the text is appended to the slot
    Prepend,     // the text is put in front of the slot
    Empty,       // the slot becomes empty (text unused)
    FillIfEmpty  // the slot becomes the text when it is empty at this point
};

// One effect of one disease. The row applies when every marker of `when` is marked (an empty
// `when` always applies) and none of `unless` is. The written text is text + colour clause in a
// colour report, text + bmode in a B-mode report (nothing is added when clause is empty).
// A row with r = true makes reportsCdfi true when it applies.
struct SlotRow {
    std::string_view when;
    int slot;
    SlotOp op;
    std::string_view text = {};
    std::string_view clause = {};
    std::string_view bmode = {};
    bool r = false;
    std::string_view unless = {};
};

inline constexpr int MaxSlots = 12;

struct SlotState {
    std::array<std::string, MaxSlots> slots{};
    int count = 0;
    bool reportsCdfi = false;
};

// Starts the slots at their defaults ("{s}" replaced) and applies the rows in the table's order.
SlotState applyRows(std::span<const std::string_view> defaults, std::span<const SlotRow> rows,
                    const FindingsInput& in);
// The slots joined in slot order.
std::string joinSlots(const SlotState& s);

// The common case: applyRows, joinSlots, optional closing step. reportsCdfi follows the text that
// remains: a later row that overwrote or emptied the slot of a blood-flow clause takes the claim away.
FindingsResult runSlotTable(std::span<const std::string_view> defaults, std::span<const SlotRow> rows,
                            const FindingsInput& in, bool closing);

}  // namespace usws::report

#pragma pop_macro("slots")
