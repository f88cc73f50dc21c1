// The RAII layer over SQLite: failures come as EngineError with the engine's
// own result code and the file's path, and a transaction that is not
// committed leaves the file as it was.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_error.h"
#include "sqlite/sqlite_predicate.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_transaction.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso::sqlite {
namespace {

// A log made afresh in a directory of its own.
struct ScratchLog {
    test::TempDir dir{"sqlite-layer"};
    std::string path = dir.file("log.db");
    ScratchLog() { test::create_log(path); }
};

struct FailureCase {
    const char* name;
    // Makes the failure happen on files in `dir`.
    std::function<void(const test::TempDir& dir)> provoke;
    ResultCode expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SqliteFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SqliteFailures, KeepTheEngineCodeAndNameTheFile) {
    test::TempDir dir("sqlite-layer");
    try {
        GetParam().provoke(dir);
        FAIL() << "no failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.primary_code(), static_cast<int>(GetParam().expected)) << e.what();
        EXPECT_TRUE(e.is(GetParam().expected));
        EXPECT_EQ((e.extended_code() & 0xff), e.primary_code());
        EXPECT_STREQ(e.class_name(), "EDBEngineError");
        EXPECT_NE(std::string(e.what()).find(dir.file("")), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteFailures,
    ::testing::Values(
        FailureCase{"missing_file",
                    [](const test::TempDir& dir) { Connection(dir.file("none.db"), OpenMode::ReadOnly, 0); },
                    ResultCode::cant_open},
        FailureCase{"not_a_database",
                    [](const test::TempDir& dir) {
                        test::write_file(dir.file("text.db"), std::string(4096, 'x'));
                        Connection db(dir.file("text.db"), OpenMode::ReadOnly, 0);
                        Statement s(db, "SELECT count(*) FROM sqlite_master");
                        s.step();
                    },
                    ResultCode::not_a_database},
        FailureCase{"write_on_read_only_connection",
                    [](const test::TempDir& dir) {
                        test::create_log(dir.file("log.db"));
                        Connection db(dir.file("log.db"), OpenMode::ReadOnly, 0);
                        db.exec("CREATE TABLE t(x)");
                    },
                    ResultCode::read_only},
        FailureCase{"write_lock_held_by_another",
                    [](const test::TempDir& dir) {
                        test::create_log(dir.file("log.db"));
                        Connection holder(dir.file("log.db"), OpenMode::ReadWrite, 0);
                        Transaction held(holder, Transaction::Kind::Write);
                        Connection second(dir.file("log.db"), OpenMode::ReadWrite, 0);
                        Transaction waiting(second, Transaction::Kind::Write);
                    },
                    ResultCode::busy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteTransaction, RollsBackUnlessCommitted) {
    const ScratchLog log;
    const std::string& path = log.path;
    Connection db(path, OpenMode::ReadWrite, 0);
    db.exec("CREATE TABLE t(x)");
    {
        Transaction left(db, Transaction::Kind::Write);
        db.exec("INSERT INTO t VALUES (1)");
    }
    {
        Transaction kept(db, Transaction::Kind::Write);
        db.exec("INSERT INTO t VALUES (2)");
        kept.commit();
    }
    EXPECT_EQ(test::query_value(path, "SELECT group_concat(x) FROM t"), "2");
}

// A statement works on after its Connection object has moved: it holds the
// engine's handle, not the object.
TEST(SqliteStatement, OutlivesAMoveOfItsConnection) {
    const ScratchLog log;
    const std::string& path = log.path;
    std::optional<Connection> first(std::in_place, path, OpenMode::ReadWrite, 0);
    first->exec("CREATE TABLE t(x)");
    Statement insert(*first, "INSERT INTO t VALUES (?1)");
    Connection moved(std::move(*first));
    first.reset();
    for (const char* v : {"a", "b"}) {
        insert.bind_text_in_place(1, v);
        EXPECT_FALSE(insert.step());
        insert.reset();
    }
    EXPECT_EQ(test::query_value(path, "SELECT group_concat(x) FROM t"), "a,b");
}

// reset() after a failed step repeats that step's failure; the caller who
// already has it uses reset_after_failure(), which throws nothing, and the
// statement runs again.
TEST(SqliteStatement, ResetReportsWhatTheStepLeftUnlessTheCallerHasIt) {
    const ScratchLog log;
    const std::string& path = log.path;
    Connection db(path, OpenMode::ReadWrite, 0);
    db.exec("CREATE TABLE u(x UNIQUE)");
    db.exec("INSERT INTO u VALUES ('taken')");
    Statement insert(db, "INSERT INTO u VALUES (?1)");
    insert.bind_text_in_place(1, "taken");
    EXPECT_THROW(insert.step(), EngineError);
    try {
        insert.reset();
        FAIL() << "reset() dropped the failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.primary_code(), 19) << e.what();  // SQLITE_CONSTRAINT
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(insert.step(), EngineError);
    insert.reset_after_failure();
    insert.bind_text_in_place(1, "free");
    EXPECT_FALSE(insert.step());
    insert.reset();
    EXPECT_EQ(test::query_value(path, "SELECT count(*) FROM u"), "2");
}

// A predicate is the program's own: statements see it while it lives, the
// database's schema never does (a view in a log someone else wrote cannot
// call into the program), and it is gone once the object is.
TEST(SqlitePredicate, AnswersForTheProgramsStatementsOnlyWhileItLives) {
    const ScratchLog log;
    const std::string& path = log.path;
    Connection db(path, OpenMode::ReadWrite, 0);
    db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3), (4), (5), (6)");
    db.exec("CREATE VIEW v AS SELECT x FROM t WHERE qso_even(x)");
    struct Asked {
        std::vector<std::int64_t> values;
    } asked;
    const auto even = [](void* context, std::int64_t value) {
        static_cast<Asked*>(context)->values.push_back(value);
        return value % 2 == 0;
    };
    {
        IntegerPredicate predicate(db, "qso_even", even, &asked);
        Statement select(db, "SELECT group_concat(x) FROM t WHERE qso_even(x)");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.column_text(0), "2,4,6");
        select.reset();
        EXPECT_EQ(asked.values, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_THROW(Statement(db, "SELECT count(*) FROM v").step(), EngineError);
    }
    EXPECT_THROW(Statement(db, "SELECT count(*) FROM t WHERE qso_even(x)"), EngineError);
}

}  // namespace
}  // namespace qso::sqlite
