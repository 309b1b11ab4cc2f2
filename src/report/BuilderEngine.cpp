// The shared builder engine: marker tests, the closing step, phrase chains, slot tables, registry.
#include "report/Builders.h"

#include <algorithm>

namespace usws::report {

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool validOrgan(int i) { return i >= 1 && i <= organ::SlotCount; }
}  // namespace

bool marked(std::string_view selection, char marker) {
    const char m = lowerAscii(marker);
    for (char c : selection)
        if (lowerAscii(c) == m) return true;
    return false;
}

bool allMarked(std::string_view selection, std::string_view all) {
    for (char c : all)
        if (!marked(selection, c)) return false;
    return true;
}

bool anyMarked(std::string_view selection, std::string_view any) {
    for (char c : any)
        if (marked(selection, c)) return true;
    return false;
}

std::string withSide(std::string_view text, std::string_view side) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find("{s}", pos);
        if (hit == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(side);
        pos = hit + 3;
    }
}

std::string closeSentence(std::string text) {
    static constexpr std::string_view kStop = "。";
    static constexpr std::string_view kComma = "，";
    for (std::size_t p = text.find(kStop); p != std::string::npos; p = text.find(kStop, p + kComma.size()))
        text.replace(p, kStop.size(), kComma);
    const std::size_t last = text.rfind(kComma);
    if (last != std::string::npos) text.replace(last, kComma.size(), kStop);
    return text;
}

std::string withColour(std::string_view text, std::string_view clause, std::string_view substitute, bool colour) {
    std::string out(text);
    if (!clause.empty()) out.append(colour ? clause : substitute);
    return out;
}

PhraseChainResult applyPhrases(std::span<const PhraseRow> rows, std::string_view joiner,
                               std::string_view selection, std::string_view side) {
    PhraseChainResult r;
    for (const PhraseRow& row : rows) {
        if (!allMarked(selection, row.when) || anyMarked(selection, row.unless)) continue;
        if (r.phrases > 0 && !row.later.empty()) {
            r.text += withSide(row.later, side);
        } else {
            if (r.phrases > 0) r.text += joiner;
            r.text += withSide(row.phrase, side);
        }
        ++r.phrases;
    }
    return r;
}

SlotState applyRows(std::span<const std::string_view> defaults, std::span<const SlotRow> rows,
                    const FindingsInput& in) {
    SlotState s;
    s.count = int(std::min<std::size_t>(defaults.size(), MaxSlots));
    for (int i = 0; i < s.count; ++i) s.slots[i] = withSide(defaults[i], in.side);
    for (const SlotRow& row : rows) {
        if (row.slot < 0 || row.slot >= MaxSlots) continue;
        if (!row.when.empty() && !allMarked(in.selection, row.when)) continue;
        if (anyMarked(in.selection, row.unless)) continue;
        std::string& slot = s.slots[row.slot];
        if (row.slot >= s.count) s.count = row.slot + 1;
        switch (row.op) {
        case SlotOp::Set: slot = withSide(withColour(row.text, row.clause, row.bmode, in.colour), in.side); break;
        case SlotOp::Add: slot += withSide(withColour(row.text, row.clause, row.bmode, in.colour), in.side); break;
        case SlotOp::Prepend:
            slot.insert(0, withSide(withColour(row.text, row.clause, row.bmode, in.colour), in.side));
            break;
        case SlotOp::Empty: slot.clear(); break;
        case SlotOp::FillIfEmpty:
            if (slot.empty()) slot = withSide(withColour(row.text, row.clause, row.bmode, in.colour), in.side);
            break;
        }
        if (row.r) s.reportsCdfi = true;
    }
    return s;
}

std::string joinSlots(const SlotState& s) {
    std::string out;
    for (int i = 0; i < s.count; ++i) out += s.slots[i];
    return out;
}

FindingsResult runSlotTable(std::span<const std::string_view> defaults, std::span<const SlotRow> rows,
                            const FindingsInput& in, bool closing) {
    SlotState s = applyRows(defaults, rows, in);
    FindingsResult r;
    r.text = joinSlots(s);
    if (closing) r.text = closeSentence(std::move(r.text));
    r.reportsCdfi = s.reportsCdfi && r.text.find("CDFI") != std::string::npos;
    return r;
}

void BuilderRegistry::setImpression(int i, ImpressionBuilder b) {
    if (validOrgan(i)) impression_[i] = std::move(b);
}
void BuilderRegistry::setFindings(int i, FindingsBuilder b) {
    if (validOrgan(i)) findings_[i] = std::move(b);
}
const ImpressionBuilder* BuilderRegistry::impression(int i) const {
    return validOrgan(i) && impression_[i] ? &impression_[i] : nullptr;
}
const FindingsBuilder* BuilderRegistry::findings(int i) const {
    return validOrgan(i) && findings_[i] ? &findings_[i] : nullptr;
}

const BuilderRegistry& BuilderRegistry::instance() {
    static const BuilderRegistry r = [] {
        BuilderRegistry reg;
        registerAbdominalBuilders(reg);
        registerHeartVesselBuilders(reg);
        registerGynaecologyBuilders(reg);
        return reg;
    }();
    return r;
}

}  // namespace usws::report
