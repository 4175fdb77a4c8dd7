// The PostgreSQL driver against the test server, below the record set.
#include <gtest/gtest.h>

#include <string>

#include "kiv/data/Connection.h"
#include "kiv/data/Field.h"
#include "kiv/data/Recordset.h"
#include "kiv/data/postgres/PostgresDriver.h"
#include "kiv/runtime/Error.h"
#include "postgres/PgTestSupport.h"
#include "support/ErrorChecks.h"

namespace kivtest::pg {
namespace {

using kiv::Variant;

class PgDriver : public ::testing::Test {
 protected:
  kiv::Driver& driver() { return conn_->driver(); }
  std::string schema() const { return schema_.uri.substr(schema_.uri.rfind("%3D") + 3); }
  std::shared_ptr<kiv::Recordset> open(const std::string& sql) {
    auto rs = std::make_shared<kiv::Recordset>();
    rs->Open(sql, conn_, kiv::adOpenKeyset, kiv::adLockOptimistic, -1);
    return rs;
  }

  Schema schema_;  // dropped after the connection closes
  std::shared_ptr<kiv::Connection> conn_ = kiv::Connection::OpenNew(schema_.uri);
};

TEST_F(PgDriver, ResultsCarryTypesBaseColumnsAndConvertedValues) {
  conn_->Execute(
      "CREATE TABLE \"Item\" (id integer PRIMARY KEY, small smallint, big bigint, "
      "r real, d double precision, n numeric(10,2), m money, b boolean, t text, "
      "v varchar(20), c char(3), dt date, tm time, ts timestamp, tz timestamptz, "
      "raw bytea, u uuid, j json)");
  const std::vector<kiv::Param> params{
      {Variant(1), kiv::adInteger},
      {Variant(std::int16_t{-7}), kiv::adSmallInt},
      {Variant(5e9), kiv::adBigInt},
      {Variant(1.5), kiv::adSingle},
      {Variant(0.1), kiv::adDouble},
      {Variant(12.25), kiv::adNumeric},
      {Variant(kiv::Currency{123400}), kiv::adCurrency},
      {Variant(true), kiv::adBoolean},
      {Variant("O'Brien; DROP TABLE \"Item\"; --"), kiv::adVarWChar},
      {Variant("vär"), kiv::adVarWChar},
      {Variant("ab"), kiv::adWChar},
      {Variant(kiv::DateTime{45351}), kiv::adDBDate},
      {Variant(kiv::DateTime{0.5}), kiv::adDBTime},
      {Variant(kiv::DateTime{45351.25}), kiv::adDBTimeStamp},
      {Variant(kiv::DateTime{45351.75}), kiv::adDBTimeStamp},
      {Variant(kiv::Bytes{0, 255, 10}), kiv::adLongVarBinary},
      {Variant("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"), kiv::adGUID},
      {Variant("{\"a\": 1}"), kiv::adVariant},
  };
  EXPECT_EQ(conn_->Execute("INSERT INTO \"Item\" VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
                           "$11, $12, $13, $14, $15, $16, $17, $18)",
                           params),
            1);
  conn_->Execute("INSERT INTO \"Item\" (id) VALUES (2)");

  const kiv::ResultSet rs =
      driver().query("SELECT TOP 1 *, id + 1 AS next FROM \"Item\" ORDER BY id");
  ASSERT_EQ(rs.rowCount(), 1u);
  // Each column reads as the type it was written with, and the expression as an integer.
  ASSERT_EQ(rs.columns.size(), params.size() + 1);
  for (std::size_t i = 0; i < params.size(); ++i)
    EXPECT_EQ(rs.columns[i].type, params[i].type) << rs.columns[i].name;
  EXPECT_EQ(rs.columns[18].type, kiv::adInteger);
  EXPECT_EQ(rs.columns[0].baseTable, "Item");
  EXPECT_EQ(rs.columns[0].baseColumn, "id");
  EXPECT_EQ(rs.columns[9].definedSize, 20);
  EXPECT_EQ(rs.columns[5].precision, 10);
  EXPECT_EQ(rs.columns[5].numericScale, 2);
  EXPECT_EQ(rs.columns[18].name, "next");
  EXPECT_EQ(rs.columns[18].baseTable, "");  // an expression

  // The values read back are those written, but for numeric(10,2) (exact,
  // as Currency) and char(3) (padded).
  std::vector<Variant> expected;
  for (const kiv::Param& p : params)
    expected.push_back(p.value);
  expected[5] = Variant(kiv::Currency{122500});
  expected[10] = Variant("ab ");
  expected.push_back(Variant(2));
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(rs.values[i], expected[i]) << rs.columns[i].name;

  // A record set holds every value as the driver reads it, Null and values
  // without a number or date form too.
  conn_->Execute("INSERT INTO \"Item\" (id, n, d, ts) VALUES (3, 'NaN', 'Infinity', 'infinity')");
  const std::string all = "SELECT * FROM \"Item\" ORDER BY id";
  const kiv::ResultSet whole = driver().query(all);
  kiv::Recordset items;
  items.Open(all, conn_, kiv::adOpenKeyset, kiv::adLockReadOnly);
  for (std::size_t row = 0; row < whole.rowCount(); ++row, items.MoveNext())
    for (std::size_t i = 0; i < whole.columns.size(); ++i)
      EXPECT_EQ(items[static_cast<std::int32_t>(i)].Value(), whole.at(row, i))
          << row << " " << whole.columns[i].name;
  EXPECT_TRUE(whole.at(2, 5).isString());  // NaN
  const kiv::ResultSet nulls = driver().query("SELECT * FROM \"Item\" WHERE id = 2");
  ASSERT_EQ(nulls.rowCount(), 1u);
  for (std::size_t i = 1; i < nulls.columns.size(); ++i)
    EXPECT_TRUE(nulls.values[i].isNull()) << nulls.columns[i].name;
}

TEST_F(PgDriver, PrimaryKeysComeFromTheCatalogInKeyOrder) {
  conn_->Execute(
      "CREATE TABLE lines (a integer, b integer, qty integer, PRIMARY KEY (b, a));"
      "CREATE TABLE \"Mixed Case\" (\"Code\" varchar(5) PRIMARY KEY);"
      "CREATE TABLE nokey (x integer UNIQUE)");
  EXPECT_EQ(driver().primaryKey("lines"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(driver().primaryKey("LINES"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(driver().primaryKey("Mixed Case"), (std::vector<std::string>{"Code"}));
  EXPECT_TRUE(driver().primaryKey("nokey").empty());  // a unique key is not a primary key
  EXPECT_TRUE(driver().primaryKey("missing").empty());
  EXPECT_TRUE(driver().primaryKey("x'); DROP TABLE lines; --").empty());
  // DDL drops the cached answer.
  conn_->Execute("ALTER TABLE nokey ADD PRIMARY KEY (x)");
  EXPECT_EQ(driver().primaryKey("nokey"), (std::vector<std::string>{"x"}));
}

// The catalog's view of a table: types as a record set reads them, NOT NULL,
// the key's order, names that need quotes, and how SQL text names the table.
TEST_F(PgDriver, DescribeTableReadsTheCatalog) {
  conn_->Execute(
      "CREATE TABLE lines (qty integer NOT NULL, order_no integer, \"LineNo\" integer, "
      "note varchar(40), price numeric(10,2), due date, done boolean NOT NULL DEFAULT false, "
      "spot point, PRIMARY KEY (order_no, \"LineNo\"));"
      "ALTER TABLE lines DROP COLUMN due;"
      "CREATE TABLE \"Mixed Case\" (\"Code\" varchar(5) PRIMARY KEY);"
      "CREATE TABLE \"user\" (id integer)");
  const kiv::TableSchema lines = driver().describeTable("Lines");
  ASSERT_TRUE(lines.exists);
  EXPECT_EQ(lines.reference, "Lines");
  ASSERT_EQ(lines.columns.size(), 7u);  // the dropped column is gone
  EXPECT_EQ(lines.columns[0].info.name, "qty");
  EXPECT_EQ(lines.columns[0].info.type, kiv::adInteger);
  EXPECT_TRUE(lines.columns[0].notNull);
  EXPECT_EQ(lines.columns[1].keyPosition, 1);
  EXPECT_TRUE(lines.columns[1].notNull);  // a key column is NOT NULL
  EXPECT_EQ(lines.columns[2].keyPosition, 2);
  EXPECT_FALSE(lines.columns[2].plainName);
  EXPECT_EQ(lines.columns[3].info.definedSize, 40);
  EXPECT_EQ(lines.columns[3].declaredType, "character varying(40)");
  EXPECT_EQ(lines.columns[4].info.numericScale, 2);
  EXPECT_EQ(lines.columns[5].info.type, kiv::adBoolean);
  EXPECT_EQ(lines.columns[6].info.type, kiv::adVariant);
  EXPECT_EQ(lines.columns[6].declaredType, "point");

  EXPECT_EQ(driver().describeTable("Mixed Case").reference, "\"Mixed Case\"");
  EXPECT_EQ(driver().describeTable("user").reference, "\"user\"");
  EXPECT_EQ(driver().describeTable(schema() + ".lines").columns.size(), 7u);
  EXPECT_FALSE(driver().describeTable("missing").exists);
  EXPECT_FALSE(driver().describeTable("x'); DROP TABLE lines; --").exists);
  EXPECT_TRUE(driver().describeTable("lines").exists);
}

TEST_F(PgDriver, ServerErrorsCarryTheirMessageAndSqlstate) {
  conn_->Execute("CREATE TABLE k (id integer PRIMARY KEY, name varchar(3) UNIQUE)");
  conn_->Execute("INSERT INTO k VALUES (1, 'abc')");

  kiv::Error e = CaughtError([&] { driver().query("SELECT * FROM nowhere"); });
  EXPECT_EQ(e.number(), kiv::err::ProviderError);
  EXPECT_NE(e.description().find("relation \"nowhere\" does not exist"), std::string::npos);
  EXPECT_NE(e.description().find("(SQLSTATE 42P01)"), std::string::npos) << e.description();

  for (const char* sql : {"INSERT INTO k VALUES (1, 'x')", "INSERT INTO k VALUES (2, 'abc')"}) {
    e = CaughtError([&] { conn_->Execute(sql); });
    EXPECT_EQ(e.description().rfind("Cannot insert duplicate key", 0), 0u) << e.description();
    EXPECT_NE(e.description().find("duplicate key value violates unique constraint"),
              std::string::npos);
  }
  e = CaughtError([&] { conn_->Execute("INSERT INTO k VALUES (3, 'toolong')"); });
  EXPECT_NE(e.description().find("(SQLSTATE 22001)"), std::string::npos) << e.description();
  e = CaughtError([&] { conn_->Execute("INSERT INTO k VALUES ($1, 'y')", {{Variant("x"), 0}}); });
  EXPECT_NE(e.description().find("(SQLSTATE 22P02)"), std::string::npos) << e.description();
  // The connection still works after each failure, and nothing was written.
  EXPECT_EQ(driver().query("SELECT count(*) FROM k").values[0], Variant(1));
}

TEST_F(PgDriver, ConnectionStringsInBothForms) {
  EXPECT_TRUE(kiv::postgres::AcceptsConnectionString("postgresql://u@h:1/db"));
  EXPECT_TRUE(kiv::postgres::AcceptsConnectionString("postgres://h/db"));
  EXPECT_TRUE(kiv::postgres::AcceptsConnectionString("host=127.0.0.1 dbname=x"));
  EXPECT_TRUE(kiv::postgres::AcceptsConnectionString("postgresql:host=h port=5 dbname=x"));
  EXPECT_FALSE(kiv::postgres::AcceptsConnectionString("sqlite::memory:"));
  EXPECT_FALSE(kiv::postgres::AcceptsConnectionString("orders.db"));
  EXPECT_FALSE(kiv::postgres::AcceptsConnectionString("host=h 'unterminated"));

  // The keyword form of the test server's URI, with and without the prefix.
  RawConn raw = Connect(ServerUri());
  const std::string keywords = std::string("host=") + PQhost(raw.get()) +
                               " port=" + PQport(raw.get()) + " user=" + PQuser(raw.get()) +
                               " dbname=" + PQdb(raw.get());
  for (const std::string& text : {keywords, "postgresql:" + keywords}) {
    auto c = kiv::Connection::OpenNew(text);
    EXPECT_EQ(c->State(), kiv::adStateOpen);
    EXPECT_EQ(c->driver().name(), "PostgreSQL");
    c->Close();
  }

  // Nothing listens on port 1: a clear error, no crash.
  kiv::Error e = CaughtError([&] {
    kiv::Connection::OpenNew("postgresql://kivtest:secret@127.0.0.1:1/kivtest?connect_timeout=5");
  });
  EXPECT_EQ(e.number(), kiv::err::ProviderError);
  EXPECT_EQ(e.description().rfind("Cannot connect to the PostgreSQL server: ", 0), 0u)
      << e.description();
  EXPECT_EQ(e.description().find("secret"), std::string::npos);
  EXPECT_EQ(e.description().find('\n'), std::string::npos) << e.description();
}

// Every value read can be written back and found again by the optimistic
// check: a value that lost digits on the way would report a conflict.
TEST_F(PgDriver, RecordSetsEditEveryTypeWithoutFalseConflicts) {
  conn_->Execute(
      "CREATE TABLE odd (id serial PRIMARY KEY, label text, ts timestamp, tz timestamptz,"
      " n numeric, f real, d double precision, m money, j json, u uuid, raw bytea, tm time,"
      " big bigint);"
      "INSERT INTO odd (label, ts, tz, n, f, d, m, j, u, raw, tm, big) VALUES ('first',"
      " '2026-12-06 09:24:24.123457', '2026-06-01 12:00:00.5+02', 123456789.123456789012,"
      " 0.1, 1e-300, -12.34, '{\"a\": [1, 2]}', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',"
      " '\\x00ff', '23:59:59.999999', 9007199254740993)");
  const std::vector<std::pair<std::string, Variant>> edits{
      {"label", Variant("second")},
      {"ts", Variant(kiv::DateTime{46000.5})},
      {"tz", Variant(kiv::DateTime{46000.25})},
      {"n", Variant(2.5)},
      {"f", Variant(0.2)},
      {"d", Variant(3.0)},
      {"m", Variant(kiv::Currency{99900})},
      {"j", Variant("[3]")},
      {"u", Variant("b0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12")},
      {"raw", Variant(kiv::Bytes{1, 2, 3})},
      {"tm", Variant(kiv::DateTime{0.5})},
      {"big", Variant(7)},
  };
  for (const auto& [column, value] : edits) {
    auto rs = open("SELECT * FROM odd");
    (*rs)[column].Value(value);
    EXPECT_NO_THROW(rs->Update()) << column;
    rs->Close();
    EXPECT_EQ((*open("SELECT * FROM odd"))[column].Value(), value) << column;
  }

  // A new row takes its generated key back and can be edited at once.
  auto rs = open("SELECT id, label FROM odd");
  rs->AddNew();
  (*rs)["label"].Value(Variant("added"));
  rs->Update();
  EXPECT_EQ((*rs)["id"].Value(), Variant(2));
  (*rs)["label"].Value(Variant("added, then changed"));
  rs->Update();
  EXPECT_EQ(driver().query("SELECT label FROM odd WHERE id = 2").values[0],
            Variant("added, then changed"));

  // A table off the search path is written through its schema-qualified name.
  const std::string other = schema() + "_y";
  conn_->Execute("CREATE SCHEMA " + other + "; CREATE TABLE " + other +
                 ".\"Price List\" (code text PRIMARY KEY, price numeric(10,2));"
                 "INSERT INTO " +
                 other + ".\"Price List\" VALUES ('A', 1.50)");
  auto prices = open("SELECT * FROM " + other + ".\"Price List\"");
  (*prices)["price"].Value(Variant(kiv::Currency{17500}));
  prices->Update();
  prices->Close();
  EXPECT_EQ(driver().query("SELECT price FROM " + other + ".\"Price List\"").values[0],
            Variant(kiv::Currency{17500}));
  conn_->Execute("DROP SCHEMA " + other + " CASCADE");
}

}  // namespace
}  // namespace kivtest::pg
