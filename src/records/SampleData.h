#pragma once
// Synthetic examinations for demonstrations and benchmarks: realistic names (some with rare
// characters), doctors, departments, texts and report pictures, spread over years and months.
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
};

// Appends the examinations (filed as the workstation files them) in one transaction.
// Returns the number filed: 0 when the transaction failed (nothing was added).
int fillSample(ExamDatabase& db, const SampleOptions& options,
               const std::function<void(int done)>& progress = {});

// A synthetic ultrasound report picture as JPEG bytes (quality 75).
std::string samplePicture(unsigned seed, int width = 320, int height = 240);

// Sample patient names, including characters outside GBK.
const std::vector<std::string>& sampleNames();

}  // namespace usws::records
