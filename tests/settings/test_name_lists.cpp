// The names a filed examination adds to set.dll's department and doctor lists.
#include <cstdio>

#include "settings/IniFile.h"
#include "settings/NameLists.h"
#include "support/TestSupport.h"

using namespace usws;

namespace {

// Fixture whose set.dll lives in the temporary directory, so every case reads and writes its own
// file.
class NameLists : public test::TempDirTest {
protected:
    // runDirectory is set before fresh() so that settingsPath() already points inside the
    // temporary directory when the file is first written.
    void SetUp() override {
        TempDirTest::SetUp();
        state.runDirectory = path();
        fresh();
    }
    // set.dll and AppState as start-up leaves them.
    void fresh() {
        // Deleting the file stops names added by one case from being seen by the next case, which
        // would then add nothing.
        std::remove(state.settingsPath().c_str());
        // Resetting the state also clears runDirectory, so it is set again before settingsPath()
        // is used.
        state = AppState{};
        state.runDirectory = path();
        // What start-up reads: 内科 with 赵医生, 外科 without doctors, examiner 陈静.
        ini::writeValue(state.settingsPath(), "sjks", "内科", "赵医生§");
        // 外科 is kept as a key with an empty value: the "first doctor" case checks that a doctor's
        // name is added to an empty list without a leading separator.
        ini::writeValue(state.settingsPath(), "sjks", "外科", "");
        ini::writeValue(state.settingsPath(), "jcys", "jcysxm", "陈静§");
        // The state is loaded from the file just written, so the checks after recordNames() can
        // require that the state and the file still agree.
        state.departments = ini::listKeys(state.settingsPath(), "sjks");
        state.examinerText = ini::readValue(state.settingsPath(), "jcys", "jcysxm");
        state.examiners = splitList(state.examinerText);
    }
    // Reads one department's doctor list. The "(none)" default tells a missing key apart from a
    // key whose list is empty.
    std::string sjks(const std::string& department) { return ini::readValue(state.settingsPath(), "sjks", department, "(none)"); }

    AppState state;
};

// Each case starts from fresh(), files the three names once and then again. The second filing must
// report no additions.
TEST_F(NameLists, NewNamesJoinTheListsOnce) {
    struct Case {
        const char* what;
        const char *department, *referrer, *examiner;
        // Expected additions ("" = none) and the department's list afterwards ("(none)" = no key).
        const char *addedDepartment, *addedReferrer, *addedExaminer;
        const char* departmentList;
    };
    // Fields in order: label, typed department, referrer and examiner, the three expected
    // additions, then the department's list afterwards.
    const Case cases[] = {
        {"nothing typed", "", "", "", "", "", "", "(none)"},
        {"known names", "内科", "赵医生", "陈静", "", "", "", "赵医生§"},
        {"new department with its doctor", "儿科", "孙医生", "", "儿科", "孙医生", "", "孙医生§"},
        {"new department alone", "眼科", "", "", "眼科", "", "", ""},
        {"new doctor of a known department", "内科", "钱医生", "", "", "钱医生", "", "赵医生§钱医生§"},
        {"first doctor of a known department", "外科", "李医生", "", "", "李医生", "", "李医生§"},
        {"new examiner", "", "", "王芳", "", "", "王芳", "(none)"},
        {"referrer without department", "", "周医生", "", "", "", "", "(none)"},
        // Names that would change the file's structure are filed but never listed.
        {"department with =", "内=科", "孙医生", "", "", "", "", "(none)"},
        {"department like a section", "[新]", "", "", "", "", "", "(none)"},
        {"department like a comment", ";科", "", "", "", "", "", "(none)"},
        {"referrer with the list separator", "骨科", "吴§医生", "", "骨科", "", "", ""},
        {"examiner with a line break", "", "", "王\n芳", "", "", "", "(none)"},
        {"examiner with the list separator", "", "", "王§芳", "", "", "", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same file, so cases do not depend on their order.
        fresh();
        const NameListAdditions added = recordNames(state, c.department, c.referrer, c.examiner);
        EXPECT_EQ(added.department, c.addedDepartment);
        EXPECT_EQ(added.referrer, c.addedReferrer);
        // referrerDepartment is only checked when a referrer is expected to be added, because
        // otherwise there is no department to report.
        if (*c.addedReferrer) {
            EXPECT_EQ(added.referrerDepartment, c.department);
        }
        EXPECT_EQ(added.examiner, c.addedExaminer);
        // With no department typed there is no key to look up, so the list is not checked.
        if (*c.department) {
            EXPECT_EQ(sjks(c.department), c.departmentList);
        }
        // recordNames() must keep the state's lists in step with what it wrote. These three checks
        // catch a write that reached only one of them.
        EXPECT_EQ(state.departments, ini::listKeys(state.settingsPath(), "sjks"));
        EXPECT_EQ(state.examinerText, ini::readValue(state.settingsPath(), "jcys", "jcysxm"));
        EXPECT_EQ(state.examiners, splitList(state.examinerText));
        // A second filing of the same names adds nothing.
        const NameListAdditions again = recordNames(state, c.department, c.referrer, c.examiner);
        EXPECT_TRUE(again.department.empty() && again.referrer.empty() && again.examiner.empty());
    }
}

// The window's writer is the one used (it tells the user about a write that failed).
TEST_F(NameLists, WritesGoThroughTheGivenWriter) {
    // The writer returns false for every call, yet both writes are still expected. A failed write
    // therefore does not stop the second one.
    std::vector<std::string> writes;
    const std::string before = test::readFile(state.settingsPath());
    recordNames(state, "儿科", "孙医生", "王芳",
                [&](const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
                    EXPECT_EQ(file, state.settingsPath());
                    writes.push_back(section + "/" + key + "=" + value);
                    return false;
                });
    // The new department is written with its doctor as the value. The examiner list is written as
    // a whole: the old 陈静§ followed by the new 王芳§.
    EXPECT_EQ(writes, (std::vector<std::string>{"sjks/儿科=孙医生§", "jcys/jcysxm=陈静§王芳§"}));
    // The file is byte for byte unchanged, so every write went through the given writer.
    EXPECT_EQ(test::readFile(state.settingsPath()), before);
}

}  // namespace
