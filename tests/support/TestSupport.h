#pragma once
// Shared test fixtures.
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Clock.h"
#include "common/Seams.h"

namespace usws::test {

// The control with that objectName under root, or nullptr: tests find controls by their control name,
// as a user and a screen reader know them; the program itself holds typed pointers.
template <class T>
T* findNamed(const QObject& root, const char* name) {
    return root.findChild<T*>(QString::fromUtf8(name));
}
template <class T>
T* findNamed(const QObject* root, const char* name) {
    return root->findChild<T*>(QString::fromUtf8(name));
}
template <class T, class P>
T* findNamed(const std::unique_ptr<P>& root, const char* name) {
    return root->template findChild<T*>(QString::fromUtf8(name));
}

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
