#pragma once
// Synthetic examinations for demonstrations and benchmarks: realistic names (some with rare
// characters), doctors, departments, texts and report pictures, spread over years and months.
// The examinations are coherent: organs and diseases fit the patient's sex and age, the address field
// holds a value of its caption's kind, and about a quarter of the patients come back 2 to 20 times over
// the years under the same name, sex, 门诊号/住院号 and an age that grows with the dates. The later
// examinations keep the organs and diseases ticked for them, as filed with the organ page.
#include <functional>
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::records {

struct SampleOptions {
    int examinations = 100;
    unsigned seed = 1;
    int firstYear = 2016;  // examinations are spread from 1 January of this year
    int years = 10;        // over this many years, in date order
    int pictures = 16;     // distinct report pictures cycled through
    // The organ page records the organs and diseases ticked (records/ExamDiseases) for examinations
    // from this many years after the first on; the earlier ones were filed without it, as in a
    // clinic that has used the program for years.
    int organPageAfter = 5;
};

// Appends the examinations (filed as the workstation files them) in one transaction.
// Returns the number filed: 0 when the transaction failed (nothing was added).
int fillSample(ExamDatabase& db, const SampleOptions& options,
               const std::function<void(int done)>& progress = {});

// A synthetic grab of the scanner's screen as JPEG bytes (quality 75).
std::string samplePicture(unsigned seed, int width = 458, int height = 343);

// A synthetic report picture as a filing stores it: JPEG (quality 75) of 918 x 358 holding one grab or
// two side by side on white, about 30 KB like a real one.
std::string sampleReportPicture(unsigned seed);

// Sample patient names, including characters outside GBK.
const std::vector<std::string>& sampleNames();

}  // namespace usws::records
