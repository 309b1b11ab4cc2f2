// The window scale for large screens: the automatic choice by screen size, the stored choice, Qt's
// own QT_SCALE_FACTOR, and the choice on the 设置 page stored in set.dll.
#include <QComboBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QTest>

#include "settings/IniFile.h"
#include "support/WorkstationFixture.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/WindowScale.h"

using namespace usws;

TEST(WindowScale, AutomaticByTheScreensFreeArea) {
    struct Case {
        QSize screen;  // the primary screen's free area
        double scale;
    };
    const Case cases[] = {
        {{1024, 738}, 1.0},   {{1280, 984}, 1.0},  {{1599, 1200}, 1.0},  // narrower than 1600
        {{1600, 860}, 1.0},   // wide, but 1.25 would be 899 high
        {{1600, 900}, 1.25},  {{1920, 1040}, 1.25}, {{1920, 1200}, 1.5},  // 1.5 needs 1079 high
        {{2560, 1400}, 1.5},  {{2560, 1440}, 2.0}, {{2004, 1438}, 2.0},  {{2003, 1438}, 1.5},
        {{3840, 2100}, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(automaticScale(c.screen), c.scale) << c.screen.width() << "x" << c.screen.height();
}

TEST(WindowScale, StoredChoiceAndTheEnvironment) {
    int asked = 0;
    auto screen = [&asked] {
        ++asked;
        return QSize(2560, 1400);  // 自动 gives 1.5 here
    };
    struct Case {
        const char* stored;
        bool environment;
        std::optional<double> scale;
        bool asksScreen;
    };
    const Case cases[] = {
        {"自动", false, 1.5, true},   {"", false, 1.5, true},     {"3", false, 1.5, true},  // not offered
        {"1.50", false, 1.5, true},   {"1", false, std::nullopt, false}, {"1.25", false, 1.25, false},
        {"1.5", false, 1.5, false},   {"2", false, 2.0, false},
        {"2", true, std::nullopt, false}, {"自动", true, std::nullopt, false},  // QT_SCALE_FACTOR wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.environment ? " with QT_SCALE_FACTOR" : ""));
        asked = 0;
        EXPECT_EQ(startupScale(c.stored, c.environment, screen), c.scale);
        EXPECT_EQ(asked > 0, c.asksScreen);
    }
}

namespace {
class WindowScaleSetting : public test::WorkstationTest {};
}  // namespace

// The group on the 设置 page shows the stored choice and writes a new one to set.dll at once.
TEST_F(WindowScaleSetting, ChoiceOnTheSettingsPageStoredInSetDll) {
    ini::writeValue(setDll(), "set", "ckbl", "1.5");
    start();
    auto* group = find<QGroupBox>("窗口比例分组框");
    auto* combo = find<QComboBox>("窗口比例组合框");
    ASSERT_TRUE(group && combo);
    EXPECT_EQ(group->parentWidget(), window().findChild<SettingsPage*>());
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("1.5"));
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i) offered << combo->itemData(i).toString();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("自动"), "1", "1.25", "1.5", "2"}));

    for (const char* choice : {"2", "自动", "1"}) {
        combo->setCurrentIndex(combo->findData(QString::fromUtf8(choice)));
        emit combo->activated(combo->currentIndex());
        EXPECT_EQ(ini::readValue(setDll(), "set", "ckbl", ""), choice);
    }
    // Read back at the next start.
    ws_.reset();
    start();
    EXPECT_EQ(find<QComboBox>("窗口比例组合框")->currentData().toString(), QStringLiteral("1"));
}
