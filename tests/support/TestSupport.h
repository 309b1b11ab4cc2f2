#pragma once
// Shared test fixtures.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include "common/Clock.h"
#include "common/Seams.h"

namespace usws::test {

// A fresh temporary folder per test, with the dialog seams and the clock reset around it.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        resetSeams();
        Clock::reset();
    }
    void TearDown() override {
        resetSeams();
        Clock::reset();
    }
    std::string path(const std::string& name = {}) const {
        return name.empty() ? dir_.path().toStdString() : (dir_.path() + "/" + QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir dir_;
};

// Writes bytes to a file (creating it); for fixtures.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace usws::test
