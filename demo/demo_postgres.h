#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Writes the table "Lager" on a PostgreSQL server (a libpq connection URI; what it leaves out,
// the password above all, comes from libpq's environment and password file), replacing a table of
// that name: the demo records, or `rows` generated ones for the seed, in one transaction, with the
// trigger that tells listeners of every change. Returns the number of records written; throws an
// Error.
std::int64_t writePostgresTable(const std::string& uri, std::optional<std::int64_t> rows,
                                std::uint64_t seed);
