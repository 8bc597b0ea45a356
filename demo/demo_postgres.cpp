// The demo table on a PostgreSQL server, filled through COPY in its binary form.

#include "demo_postgres.h"

#include <libpq-fe.h>

#include <QtEndian>
#include <array>
#include <bit>
#include <memory>
#include <string>

#include "demo_records.h"
#include "lager_schema.h"

namespace {

// Replaces the table in one transaction and fills it with a single binary COPY. writePostgresTable
// runs the SQL steps in order and, between them, hands a CopySink to the same record writers that
// fill the SQLite file: they bind the fields and call execute() once per record, and the sink
// encodes and sends. Failures are thrown as Error; the connection's handle then closes it, and the
// server rolls back whatever was not committed.
struct Finish {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Connection = std::unique_ptr<PGconn, Finish>;

struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clear>;

std::string messageOf(PGconn* conn) {
    std::string message = PQerrorMessage(conn);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    return message;
}

void check(PGconn* conn, const Result& result, ExecStatusType expected, const char* what) {
    if (PQresultStatus(result.get()) != expected)
        throw Error(std::string("cannot ").append(what).append(": ").append(messageOf(conn)));
}

void run(PGconn* conn, const char* sql, const char* what) {
    const Result result(PQexec(conn, sql));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        check(conn, result, PGRES_COMMAND_OK, what);
}

Connection connect(const std::string& uri) {
    // libpq's words on a URI it cannot read may quote it, password and all.
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), nullptr);
    if (!options) throw Error("cannot read the connection URI");
    PQconninfoFree(options);
    const char* keywords[] = {"dbname", "client_encoding", nullptr};
    const char* values[] = {uri.c_str(), "UTF8", nullptr};
    Connection conn(PQconnectdbParams(keywords, values, 1));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw Error(std::string("cannot connect: ")
                        .append(conn ? messageOf(conn.get()) : std::string("no memory")));
    return conn;
}

// The records as COPY's binary format reads them: a header, then for each record the number of
// its fields and each field's length and bytes (numbers in network order), and a trailer. Sent in
// pieces of about a megabyte.
class CopySink : public RecordSink {
  public:
    // Columns count from 1, so the last enumerator, 12, is also their number; a column added after
    // it must take its place here.
    static constexpr int kColumns = kWwwInfos;

    explicit CopySink(PGconn* conn) : conn_(conn) {
        static constexpr char kSignature[] = "PGCOPY\n\377\r\n";
        buffer_.append(kSignature, sizeof kSignature);  // with its closing zero byte
        appendInt32(0);                                 // flags
        appendInt32(0);                                 // header extension length
    }

    void bindNull(int column) override { field(column).null = true; }
    // Binary COPY converts nothing: an integer goes out as 8 bytes, even a small one such as 3, so
    // the server's column must be an 8-byte integer.
    void bindInt(int column, std::int64_t value) override {
        Field& f = set(column);
        f.bytes.resize(sizeof value);
        qToBigEndian(value, f.bytes.data());
    }
    void bindDouble(int column, double value) override {
        Field& f = set(column);
        f.bytes.resize(sizeof value);
        qToBigEndian(std::bit_cast<std::uint64_t>(value), f.bytes.data());
    }
    void bindText(int column, std::string_view text) override { set(column).bytes.assign(text); }
    void bindBlobOrNull(int column, const QByteArray& bytes) override {
        if (bytes.isNull()) {
            bindNull(column);
            return;
        }
        set(column).bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    // Leaves the fields as they are, so a column not bound again repeats its last value in the
    // next record. A number takes 12 bytes, 4 of length and 8 of value; empty text has length 0,
    // NULL has length -1 and no bytes.
    void execute() override {
        appendInt16(kColumns);
        for (const Field& f : fields_) {
            if (f.null) {
                appendInt32(-1);
                continue;
            }
            appendInt32(static_cast<std::int32_t>(f.bytes.size()));
            buffer_ += f.bytes;
        }
        if (buffer_.size() >= kSendAt) send();
    }

    void finish() {
        appendInt16(-1);
        send();
        if (PQputCopyEnd(conn_, nullptr) != 1)
            throw Error(std::string("cannot end COPY: ").append(messageOf(conn_)));
        const Result result(PQgetResult(conn_));
        check(conn_, result, PGRES_COMMAND_OK, "copy the records");
    }

  private:
    static constexpr std::size_t kSendAt = 1 << 20;

    struct Field {
        bool null = true;
        std::string bytes;
    };

    Field& field(int column) { return fields_.at(static_cast<std::size_t>(column - 1)); }
    Field& set(int column) {
        Field& f = field(column);
        f.null = false;
        return f;
    }
    void appendInt16(std::int16_t value) {
        char raw[2];
        qToBigEndian(value, raw);
        buffer_.append(raw, 2);
    }
    void appendInt32(std::int32_t value) {
        char raw[4];
        qToBigEndian(value, raw);
        buffer_.append(raw, 4);
    }
    void send() {
        if (PQputCopyData(conn_, buffer_.data(), static_cast<int>(buffer_.size())) != 1)
            throw Error(std::string("cannot send records: ").append(messageOf(conn_)));
        buffer_.clear();
    }

    PGconn* conn_;
    std::array<Field, kColumns> fields_;
    std::string buffer_;
};

}  // namespace

std::int64_t writePostgresTable(const std::string& uri, std::optional<std::int64_t> rows,
                                std::uint64_t seed) {
    const Connection db = connect(uri);
    PGconn* conn = db.get();
    run(conn, "SET client_min_messages = warning", "set the message level");
    run(conn, "BEGIN", "begin");
    run(conn, "DROP TABLE IF EXISTS \"Lager\"; DROP FUNCTION IF EXISTS lager_notify()",
        "drop the old table");
    run(conn, kLagerSchemaPostgres, "create the table");

    const Result copy(PQexec(conn,
                             "COPY \"Lager\" (\"ID\", \"Abbildung\", \"ausgemustert\", "
                             "\"Artikel\", \"Bemerkung\", \"ArtikelNr\", \"Kaufdatum\", "
                             "\"Zustand\", \"Bestand\", \"Einzelpreis\", \"Abverkauf\", "
                             "\"WWW_Infos\") FROM STDIN (FORMAT binary)"));
    check(conn, copy, PGRES_COPY_IN, "start COPY");
    CopySink sink(conn);
    const std::int64_t written =
        rows ? writeGeneratedRecords(sink, *rows, seed) : writeDemoRecords(sink);
    sink.finish();

    // The records came with their IDs; a new record gets the next one.
    run(conn,
        "SELECT setval(pg_get_serial_sequence('\"Lager\"', 'ID'), "
        "coalesce(max(\"ID\"), 1), max(\"ID\") IS NOT NULL) FROM \"Lager\"",
        "set the next ID");
    // A large table is read in windows, sorted by the server: Artikel in German order (the
    // grid's own, an empty text for none) with the key after it, as the program asks for it.
    run(conn,
        "DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'de-DE-x-icu') THEN "
        "CREATE INDEX \"Lager_Artikel\" ON \"Lager\" "
        "((COALESCE(\"Artikel\", '') COLLATE \"de-DE-x-icu\"), \"ID\"); END IF; END $$",
        "index the articles");
    // The trigger last: the records written here are nobody's news.
    run(conn, kLagerNotifyPostgres, "create the change trigger");
    run(conn, "COMMIT", "commit");
    run(conn, "ANALYZE \"Lager\"", "analyze the table");
    return written;
}
