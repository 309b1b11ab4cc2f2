#pragma once
// A started workstation in temporary folders, for GUI tests (link usws_app).
#include <QDir>

#include <memory>

#include "app/ExamWorkstation.h"
#include "support/TestSupport.h"
#include "ui/MainWindow.h"

namespace usws::test {

class WorkstationTest : public TempDirTest {
public:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* d : {"run", "desktop", "docs", "tmp"}) QDir().mkpath(QString::fromStdString(path(d)));
    }
    void TearDown() override {
        ws_.reset();
        TempDirTest::TearDown();
    }
    StartOptions options() const {
        StartOptions o;
        o.programPath = path("run") + "/usws";
        o.runDirectory = path("run");
        o.desktopDirectory = path("desktop");
        o.documentsDirectory = path("docs");
        o.tempDirectory = path("tmp");
        o.registerHotkey = false;
        o.showWindow = false;
        return o;
    }
    // Starts the workstation (after the test wrote any set.dll it wants).
    MainWindow& start() {
        ws_ = std::make_unique<ExamWorkstation>(options());
        EXPECT_EQ(ws_->start(), ExamWorkstation::StartResult::Started);
        return *ws_->window();
    }
    std::string setDll() const { return path("run") + "/set.dll"; }
    template <class T>
    T* find(const char* name) const {
        T* w = test::findNamed<T>(ws_->window(), name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    AppState& state() { return ws_->state(); }
    MainWindow& window() { return *ws_->window(); }
    const AttachedControllers& controllers() const { return ws_->controllers(); }

    std::unique_ptr<ExamWorkstation> ws_;
};

}  // namespace usws::test
