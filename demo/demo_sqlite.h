#pragma once

// Thin wrappers around SQLite that throw an Error on every failure.

#include <sqlite3.h>

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "record_sink.h"

// Whatever stops the tool; the message says what and where.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// An INSERT into the file; as a record sink it takes the values of one record and writes it.
class Statement : public RecordSink {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK) {
            throw Error(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
        }
        statement_.reset(raw);
    }

    void bindNull(int column) override { check(sqlite3_bind_null(get(), column)); }
    void bindInt(int column, std::int64_t value) override {
        check(sqlite3_bind_int64(get(), column, value));
    }
    void bindDouble(int column, double value) override {
        check(sqlite3_bind_double(get(), column, value));
    }

    void bindText(int column, std::string_view text) override {
        check(sqlite3_bind_text(get(), column, text.data(), static_cast<int>(text.size()),
                                SQLITE_STATIC));
    }
    void bindBlobOrNull(int column, const QByteArray& bytes) override {
        if (bytes.isNull()) {
            bindNull(column);
            return;
        }
        check(sqlite3_bind_blob(get(), column, bytes.constData(), static_cast<int>(bytes.size()),
                                SQLITE_STATIC));
    }

    // Runs a statement that returns no rows, and makes it ready for the next bindings.
    void execute() override {
        const int result = sqlite3_step(get());
        sqlite3_reset(get());
        if (result != SQLITE_DONE) {
            throw Error(std::string("cannot write record: ") + sqlite3_errmsg(db_));
        }
    }

    sqlite3_stmt* get() const { return statement_.get(); }

  private:
    void check(int result) const {
        if (result != SQLITE_OK) {
            throw Error(std::string("cannot bind value: ") + sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
};

class Database {
  public:
    explicit Database(const std::string& file) : file_(file) {
        sqlite3* raw = nullptr;
        const int result = sqlite3_open_v2(file.c_str(), &raw,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db_.reset(raw);
        if (result != SQLITE_OK) {
            throw Error("cannot create " + file + ": " +
                        (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(result)));
        }
        sqlite3_extended_result_codes(raw, 1);
    }

    void execute(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(get());
            sqlite3_free(message);
            throw Error(std::string("cannot execute \"") + sql + "\" on " + file_ + ": " + text);
        }
    }

    // The first column of the first row, for PRAGMAs that report what they actually did.
    std::string queryText(const char* sql) {
        Statement statement(get(), sql);
        const int result = sqlite3_step(statement.get());
        if (result != SQLITE_ROW) {
            throw Error(std::string("cannot execute \"") + sql + "\" on " + file_ + ": " +
                        sqlite3_errmsg(get()));
        }
        const auto* text = sqlite3_column_text(statement.get(), 0);
        return text ? reinterpret_cast<const char*>(text) : std::string();
    }

    // Closing reports a failed final write, which the destructor would swallow.
    void close() {
        if (sqlite3_close(get()) != SQLITE_OK) {
            throw Error("cannot close " + file_ + ": " + sqlite3_errmsg(get()));
        }
        (void)db_.release();
    }

    sqlite3* get() const { return db_.get(); }

  private:
    std::string file_;
    std::unique_ptr<sqlite3, CloseDatabase> db_;
};
