// Personal accounts in the database: logins checked against Argon2id hashes, wrong passwords
// delayed, disabled accounts refused, accounts never deleted, every change audited.
#include "RecordsTestUtil.h"
#include "common/Clock.h"
#include "records/Accounts.h"
#include "records/Audit.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

namespace {

class AccountsTest : public test::RecordsTest {};

// Each pair is a count of failures and the expected delay: none up to two, 5 s at three, then
// doubling with each further failure (4 gives 10, 5 gives 20, 8 gives 160) until doubling would
// pass 300 s, as at 9 (320), where it stays at 300 even for 50.
TEST(LoginDelay, FiveSecondsAfterThreeWrongPasswordsDoublingToFiveMinutes) {
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {2, 0}, {3, 5}, {4, 10}, {5, 20}, {8, 160}, {9, 300}, {50, 300}};
    for (const auto& [failures, seconds] : cases) EXPECT_EQ(loginDelaySeconds(failures), seconds) << failures;
}

TEST_F(AccountsTest, LoginsAreCheckedAndWrongPasswordsDelayed) {
    std::string why;
    ASSERT_TRUE(addAccount(db(), "李医生", "s3cret", false, why)) << why;
    // A second account with the same name is refused, as are an empty name and an empty password.
    EXPECT_FALSE(addAccount(db(), "李医生", "x", false, why));
    EXPECT_FALSE(addAccount(db(), "", "x", false, why));
    EXPECT_FALSE(addAccount(db(), "王医生", "", false, why));

    QDateTime t = at(2026, 3, 6, 8, 0, 0);
    struct Step {
        int afterSeconds;
        std::string password;
        LoginOutcome::Kind want;
        int wait;
    };
    // Traced from 08:00:00: three wrong passwords by 08:00:02 start a 5 s delay to 08:00:07, so
    // the right password at 08:00:03 waits 4 s. The fourth failure at 08:00:07 starts 10 s to
    // 08:00:17, so 08:00:16 waits 1 s. The login at 08:00:17 is accepted and resets the count, so
    // one more wrong password brings no wait.
    const std::vector<Step> steps = {
        {0, "wrong", LoginOutcome::WrongPassword, 0},
        {1, "wrong", LoginOutcome::WrongPassword, 0},
        {1, "wrong", LoginOutcome::WrongPassword, 0},
        {1, "s3cret", LoginOutcome::MustWait, 4},  // not even checked while the delay runs
        {4, "wrong", LoginOutcome::WrongPassword, 0},
        {9, "s3cret", LoginOutcome::MustWait, 1},
        {1, "s3cret", LoginOutcome::Accepted, 0},
        {1, "wrong", LoginOutcome::WrongPassword, 0},  // the count started again
        {0, "s3cret", LoginOutcome::Accepted, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // The time is passed in rather than read, so the offsets add up and each wait is measured
        // from the failure that started it.
        t = t.addSecs(steps[i].afterSeconds);
        const LoginOutcome r = checkLogin(db(), "李医生", steps[i].password, t);
        EXPECT_EQ(r.kind, steps[i].want);
        EXPECT_EQ(r.waitSeconds, steps[i].wait);
    }
    EXPECT_EQ(checkLogin(db(), "无此人", "s3cret", t).kind, LoginOutcome::UnknownAccount);
    // The message does not tell an unknown name from a wrong password.
    LoginOutcome unknown{LoginOutcome::UnknownAccount}, wrong{LoginOutcome::WrongPassword};
    EXPECT_EQ(unknown.message(), wrong.message());
}

TEST_F(AccountsTest, ADisabledAccountIsRefusedAndNeverDeleted) {
    std::string why;
    ASSERT_TRUE(addAccount(db(), "李医生", "s3cret", true, why)) << why;
    ASSERT_TRUE(disableAccount(db(), "李医生", why)) << why;
    EXPECT_FALSE(disableAccount(db(), "无此人", why));
    EXPECT_EQ(checkLogin(db(), "李医生", "s3cret", at(2026, 3, 6)).kind, LoginOutcome::Disabled);
    // Deleting account rows fails even through the raw connection, so the disabled account stays
    // listed with its admin flag.
    EXPECT_NE(sqlite3_exec(db().table().handle(), "DELETE FROM \"records_账户\"", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(listAccounts(db()).size(), 1u);
    EXPECT_TRUE(listAccounts(db())[0].disabled);
    EXPECT_TRUE(listAccounts(db())[0].admin);
}

TEST_F(AccountsTest, AResetPasswordWorksAtOnceAndEveryChangeIsAudited) {
    std::string why;
    ASSERT_TRUE(addAccount(db(), "李医生", "old", false, why)) << why;
    const QDateTime t = at(2026, 3, 6);
    // Three failures would start a 5 s delay at t. The old password below gets WrongPassword
    // rather than MustWait at the same moment, so the reset also clears the failure count.
    for (int i = 0; i < 3; ++i) checkLogin(db(), "李医生", "wrong", t);
    ASSERT_TRUE(resetPassword(db(), "李医生", "new", why)) << why;
    EXPECT_EQ(checkLogin(db(), "李医生", "old", t).kind, LoginOutcome::WrongPassword);
    EXPECT_EQ(checkLogin(db(), "李医生", "new", t).kind, LoginOutcome::Accepted);
    ASSERT_TRUE(setSignature(db(), "李医生", "\x89PNG sig", why)) << why;
    EXPECT_EQ(findAccount(db(), "李医生")->signature, "\x89PNG sig");
    // Personal accounts are off on a new database until switched on, and switching them on is
    // audited, as the fourth detail below shows.
    EXPECT_FALSE(accountsEnabled(db().table()));
    ASSERT_TRUE(setAccountsEnabled(db().table(), true));
    EXPECT_TRUE(accountsEnabled(db().table()));
    std::vector<std::string> details;
    for (const auto& e : readAudit(db().table(), {})) details.push_back(e.detail);
    // Only these four changes reach the trail; the login checks above add no row.
    EXPECT_EQ(details, (std::vector<std::string>{"添加账户", "重设密码", "设置签名图片", "启用个人账户"}));
    // No password, not even its hash, is in the trail.
    for (const auto& e : readAudit(db().table(), {})) EXPECT_EQ(e.detail.find("$argon2id$"), std::string::npos);
}

}  // namespace
