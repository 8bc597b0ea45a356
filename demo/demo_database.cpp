// Builds the demo database "DemoDB4.sqlite3" with the table "Lager": either a hand-made inventory
// with pictures in every format the program shows, or (--rows N) a large generated one for
// benchmarks. With --postgres the same table is made on a PostgreSQL server instead.

#include <QGuiApplication>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "demo_postgres.h"
#include "demo_records.h"
#include "lager_schema.h"

namespace {

constexpr const char* kDefaultFile = "DemoDB4.sqlite3";

struct Options {
    std::string file = kDefaultFile;
    std::optional<std::string> postgres;  // a connection URI
    std::optional<std::int64_t> rows;
    std::uint64_t seed = 1;
};

std::int64_t writeDatabase(const Options& options) {
    Database db(options.file);
    // Nothing to protect while building a file nobody else has yet: a failed run deletes it.
    // The program expects an ordinary rollback journal, which is restored before closing.
    db.execute("PRAGMA journal_mode=OFF");
    db.execute("PRAGMA synchronous=OFF");
    db.execute("PRAGMA cache_size=-65536");
    db.execute("BEGIN IMMEDIATE");
    db.execute(kLagerSchema);

    std::int64_t written = 0;
    {
        Statement insert(db.get(), kInsert);
        written = options.rows ? writeGeneratedRecords(insert, *options.rows, options.seed)
                               : writeDemoRecords(insert);
    }
    db.execute("COMMIT");

    if (db.queryText("PRAGMA journal_mode=DELETE") != "delete") {
        throw Error("cannot switch " + options.file + " back to journal mode DELETE");
    }
    db.execute("PRAGMA synchronous=FULL");
    db.close();
    return written;
}

// Returns an error message, empty when the path is gone or never existed.
std::string removeIfFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status)) return {};
    // Never delete a directory or device that was named by mistake.
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)) {
        return "not a regular file";
    }
    if (!std::filesystem::remove(path, error) && error) return error.message();
    return {};
}

// A stale journal or WAL next to a fresh file would be replayed into it on the next open.
void removeDatabaseFiles(const std::string& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string path = file + suffix;
        if (const std::string message = removeIfFile(path); !message.empty()) {
            throw Error("cannot replace " + path + ": " + message);
        }
    }
}

void removeDatabaseFilesQuietly(const std::string& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        removeIfFile(file + suffix);
    }
}

// ---------------------------------------------------------------------------------------------
// Command line

void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: gridedit_demo [--out FILE | --postgres URI] [--rows N] [--seed S]\n"
                 "  --out FILE  database to write (default %s); an existing one is replaced\n"
                 "  --postgres URI  make the table on a PostgreSQL server (a libpq URI such as\n"
                 "              postgresql://user@host/dbname; the password from libpq's\n"
                 "              environment or password file); an existing table is replaced\n"
                 "  --rows N    write N generated records instead of the demo records\n"
                 "  --seed S    seed for the generated records (default 1)\n",
                 kDefaultFile);
}

template <typename T>
bool parseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

enum class ParseResult { Run, Help, Failed };

ParseResult parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") return ParseResult::Help;

        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (name != "--out" && name != "--postgres" && name != "--rows" && name != "--seed") {
            std::fprintf(stderr, "gridedit_demo: unknown argument \"%s\"\n", argv[i]);
            return ParseResult::Failed;
        }
        if (!value) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gridedit_demo: %s needs a value\n", argv[i]);
                return ParseResult::Failed;
            }
            value = argv[++i];
        }

        if (name == "--out") {
            if (value->empty()) {
                std::fprintf(stderr, "gridedit_demo: --out needs a file name\n");
                return ParseResult::Failed;
            }
            options.file = std::string(*value);
        } else if (name == "--postgres") {
            options.postgres = std::string(*value);
        } else if (name == "--rows") {
            std::int64_t rows = 0;
            if (!parseNumber(*value, rows) || rows < 0) {
                std::fprintf(stderr, "gridedit_demo: --rows needs a number >= 0, not \"%.*s\"\n",
                             static_cast<int>(value->size()), value->data());
                return ParseResult::Failed;
            }
            options.rows = rows;
        } else {
            if (!parseNumber(*value, options.seed)) {
                std::fprintf(stderr, "gridedit_demo: --seed needs a number >= 0, not \"%.*s\"\n",
                             static_cast<int>(value->size()), value->data());
                return ParseResult::Failed;
            }
        }
    }
    return ParseResult::Run;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    switch (parseArguments(argc, argv, options)) {
        case ParseResult::Help:
            printUsage(stdout);
            return 0;
        case ParseResult::Failed:
            printUsage(stderr);
            return 1;
        case ParseResult::Run:
            break;
    }

    // Fonts and QPainter need a platform, but this tool never shows a window.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt gets no arguments of ours: it would take some of them for its own options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    if (options.postgres) {
        try {
            const std::int64_t written =
                writePostgresTable(*options.postgres, options.rows, options.seed);
            std::printf("wrote %lld records to the table Lager on the server\n",
                        static_cast<long long>(written));
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "gridedit_demo: %s\n", error.what());
            return 1;
        }
    }

    try {
        removeDatabaseFiles(options.file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gridedit_demo: %s\n", error.what());
        return 1;
    }

    try {
        const std::int64_t written = writeDatabase(options);
        std::printf("wrote %lld records to %s\n", static_cast<long long>(written),
                    options.file.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gridedit_demo: %s\n", error.what());
        // A half-written file would look like a valid, if short, database.
        removeDatabaseFilesQuietly(options.file);
        return 1;
    }
}
