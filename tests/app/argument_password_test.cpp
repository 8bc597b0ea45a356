#include "app/argument_password.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program's argument memory after the password is gone: the URI without it, then zero bytes
// to the old length, so that the process list shows exactly the rest.
TEST(ArgumentPassword, LeavesTheUriWithoutItsPassword) {
    const struct {
        const char* argument;
        const char* shown;
    } cases[] = {
        {"postgresql://anna:geheim@lagerserver/inventar", "postgresql://anna@lagerserver/inventar"},
        {"postgres://anna:ge%40heim@lagerserver:5433/inventar?sslmode=require",
         "postgres://anna@lagerserver:5433/inventar?sslmode=require"},
        // libpq reads the user part up to the first "@", whatever it holds.
        {"postgresql://anna:a?b&c=d@lagerserver/inventar",
         "postgresql://anna@lagerserver/inventar"},
        {"postgresql://:geheim@lagerserver", "postgresql://@lagerserver"},
        {"postgresql://anna@lagerserver/inventar?password=geheim",
         "postgresql://anna@lagerserver/inventar"},
        {"postgresql://lagerserver/inventar?sslmode=require&password=geheim&connect_timeout=5",
         "postgresql://lagerserver/inventar?sslmode=require&connect_timeout=5"},
        {"postgresql://lagerserver/inventar?sslmode=require&password=geheim",
         "postgresql://lagerserver/inventar?sslmode=require"},
        {"postgresql://lagerserver/inventar?pass%77ord=geheim&user=anna",
         "postgresql://lagerserver/inventar?user=anna"},
        {"postgresql://anna:eins@lagerserver/inventar?password=zwei&password=drei",
         "postgresql://anna@lagerserver/inventar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string memory(c.argument);
        const std::size_t length = memory.size();
        EXPECT_TRUE(removePasswordInPlace(memory.data()));
        EXPECT_EQ(std::string(memory.c_str()), c.shown);
        EXPECT_EQ(memory.size(), length);
        EXPECT_EQ(memory.find_first_not_of('\0', std::string(c.shown).size()), std::string::npos)
            << "nothing of the old text after the new end";
    }
}

TEST(ArgumentPassword, LeavesEverythingElseAlone) {
    for (const char* argument :
         {"postgresql://anna@lagerserver/inventar", "postgresql://lagerserver:5432/db?user=anna",
          "postgresql://", "/home/anna/lager:geheim@x.sqlite3", "DemoDB4.sqlite3",
          "https://anna:geheim@example.de/", ""}) {
        SCOPED_TRACE(argument);
        std::string memory(argument);
        EXPECT_FALSE(removePasswordInPlace(memory.data()));
        EXPECT_EQ(memory, argument);
    }
}

}  // namespace
