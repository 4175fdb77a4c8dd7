#pragma once

#include <memory>
#include <string_view>

#include "kiv/data/Driver.h"

// The PostgreSQL driver, over libpq.
//
// Connection strings: a URI ("postgresql://user:password@host:port/dbname",
// also "postgres://..."), or the libpq keyword form ("host=... dbname=...",
// optionally written "postgresql:host=... dbname=...").
//
// Each connection sets DateStyle ISO, lc_monetary C, bytea_output hex,
// extra_float_digits 3 and client_encoding UTF8, so values come back in one
// fixed text form whatever the server's defaults; standard_conforming_strings
// on, so a backslash in a quoted text is an ordinary character whatever the
// server's or the database's default (the setting is checked before every
// statement and switched on again if a statement switched it off); and
// lock_timeout from Connection::LockTimeout, so a statement waiting for
// another session's row lock fails with the locked error instead of hanging.
//
// A connection the server ended (a restart, an administrator's termination,
// a dropped socket) is opened again by the next statement, and a statement
// that failed because the connection went is sent once more on the new
// connection (the record set's writes are guarded by key and original
// values, so none is applied twice); inside a transaction the application
// began, the loss is reported instead, as the server rolled the
// transaction back. While the server cannot be reached,
// statements fail with the connection-lost error and write nothing; the
// next one tries again. Results are read whole;
// column types map by type OID (PgTypes.h); base tables and columns come
// from PQftable/PQftablecol and the catalog, and primary keys from pg_index,
// both cached per connection (the caches are dropped after any statement
// that is not a plain INSERT, UPDATE, DELETE or SELECT, as DDL may change
// them). Every write binds its values as parameters.
//
// Errors: a unique or primary-key violation (SQLSTATE 23505) is the
// duplicate-key error; a lost connection (the socket gone, an administrator's
// termination, SQLSTATE class 08 or 57P0x) is the connection-lost error;
// a foreign key violation (23503) the foreign-key error; lock_not_available
// (55P03) and a deadlock (40P01) the locked error; a text holding a second
// statement the second-statement error; anything else carries the server's
// message, its detail when there is one, and "(SQLSTATE xxxxx)".
//
// Optimistic locking compares numeric and bigint columns as doubles (the
// form the record set holds them in) and types without an equality operator
// (json, arrays, ...) by their text, so a value read and written back always
// finds its row. A bigint past 2^53 is read as the nearest Double.
//
// Differences from SQLite: no hidden row locator is added, so a table
// without a primary key gives read-only record sets; unquoted identifiers
// are folded to lower case by the server. A table that is not on the
// search path is named "schema.table" (quoteIdentifier quotes the parts).
// Statements run in autocommit mode, one at a time.
namespace kiv::postgres {

// True for the connection strings above.
bool AcceptsConnectionString(std::string_view text);

// Connects; a failure raises err::ProviderError with libpq's message (the
// password, if any, is not repeated in it).
std::unique_ptr<Driver> Open(std::string_view text);

}  // namespace kiv::postgres
