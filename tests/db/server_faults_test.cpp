// The connection in the conditions of a lab's network, on a server of the test's own that is
// killed, restarted and made to drop idle connections: nothing is ever half-stored, and a
// connection dropped while idle is reopened before the next read or transaction.
#include "db/connector.h"
#include "db/database_error.h"
#include "db/entry_choice.h"
#include "db_test_support.h"
#include "support/private_server.h"
#include "tube/mapping_tables.h"
#include "tube/upload.h"

#include <chrono>
#include <gmock/gmock.h>
#include <thread>

namespace sonavel {
namespace {

using namespace sonavel::testing;
using ::testing::HasSubstr;

const char* const dataTables[] = {"pomiary", "materialy", "wyniki_impedancyjna_alpha", "zleceniodawcy"};

class ServerFaults : public ::testing::Test {
protected:
    void SetUp() override {
        installRecordingDialogs();
        url_ = std::make_unique<UrlOverride>(server_.url());
        work_ = dbConnector::connect_to_db();
        watcher_ = std::make_unique<Connection>(server_.settings());
        run(*watcher_, "INSERT INTO zleceniodawcy (nazwa, adres) VALUES ('Izolbud', 'Kraków')");
        client_ = *scalar(*watcher_, "SELECT MAX(id) FROM zleceniodawcy");
        tables_ = defaultImpedanceTubeMappings();
        tables_.definitionsConfig.at("dataPomiaru").value = "20.11.26";
        for (const char* key : {"zleceniodawca_id", "producent_id"})
            tables_.dbConfig.at(key).value = client_;
        tables_.dbConfig.at("typ_materialu_id").value = "1";
        tables_.dbConfig.at("typ_raportu_id").value = "1";
        tables_.reportCardConfig.at("temperatura").value = "22";
        tables_.reportCardConfig.at("wilgotnosc").value = "45";
        for (const char* name : {"Wełna", "Pianka"}) {
            measurement sample;
            sample.name = sample.basename = name;
            sample.frequency = {"100", "125", "160"};
            sample.absorption = {"0.10", "0.20", "0.30"};
            samples_.push_back(sample);
        }
    }

    // Rows of every data table; the watcher reconnects by itself after a restart.
    std::vector<std::size_t> counts() {
        std::vector<std::size_t> rows;
        for (const char* table : dataTables)
            rows.push_back(rowCount(*watcher_, table));
        return rows;
    }

    void upload() {
        upload_impedance_tube_results(*work_, tables_.definitionsConfig, tables_.dbConfig,
                                      tables_.reportCardConfig, samples_);
    }

    // A measurement, a material and a result row in the pending set.
    void handOverRecords() {
        UnitOfWork& work = *work_;
        auto pomiar = work.create(records::Pomiary);
        pomiar->set("data_pomiaru", ColumnDateTime{2026, 11, 20});
        auto material = work.create(records::Materialy);
        material->set("nazwa", "Filc");
        auto result = work.create(records::WynikiImpedancyjnaAlpha);
        result->link("pomiary", pomiar);
        result->link("materialy", material);
        work.add(result);
        work.add(material);
        work.add(pomiar);
    }

    PrivateServer server_;
    std::unique_ptr<UrlOverride> url_;
    // The connector's unit of work on the private server, as a stage process holds it.
    std::unique_ptr<UnitOfWork> work_;
    std::unique_ptr<Connection> watcher_;
    std::string client_;
    ImpedanceTubeMappings tables_;
    std::vector<measurement> samples_;
};

TEST_F(ServerFaults, NothingIsHalfStoredWhenTheServerIsKilled) {
    // Killed between the pending set and the commit: the commit finds no server and stores nothing.
    handOverRecords();
    const auto before = counts();
    server_.killHard();
    try {
        work_->commit();
        ADD_FAILURE() << "committed without a server";
    } catch (const DatabaseError& error) {
        EXPECT_THAT(error.what(), HasSubstr("ponowne połączenie nie powiodło się"));
    }
    EXPECT_EQ(work_->pendingCount(), 0u);
    server_.start();
    EXPECT_EQ(counts(), before);

    // Killed during the commit, while the transaction waits for the locked result table after the
    // measurement and the materials were written. A read lock still lets the upload read the table,
    // which it does first, to ask whether the measurement is stored already.
    auto locker = std::make_unique<Connection>(server_.settings());
    run(*locker, "LOCK TABLES wyniki_impedancyjna_alpha READ");
    std::string failure;
    std::string output;
    ::testing::internal::CaptureStdout();
    std::thread uploading([&] {
        try {
            upload();
        } catch (const DatabaseError& error) {
            failure = error.what();
        }
    });
    bool waiting = false;
    for (int attempt = 0; attempt < 1000 && !waiting; ++attempt) {
        // The uploader is the only session that can wait for a lock.
        waiting = scalar(*watcher_, "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                    "WHERE STATE LIKE '%lock%'") == "1";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server_.killHard();
    uploading.join();
    output = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(waiting);
    EXPECT_THAT(failure, HasSubstr("Nic nie zapisano"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("Wyniki dodano")));
    locker.reset();
    server_.start();
    EXPECT_EQ(counts(), before);
}

TEST_F(ServerFaults, AConnectionDroppedWhileIdleIsReopenedBeforeTheNextReadOrTransaction) {
    const auto firstThread = work_->connection().threadId();

    // A restart of the server: the next read reconnects.
    server_.stop();
    server_.start();
    EXPECT_EQ(work_->list(records::Zleceniodawcy).size(), 1u);
    const auto secondThread = work_->connection().threadId();
    EXPECT_NE(secondThread, firstThread);

    // Restarted between the pending set and the commit: the transaction starts on a new connection
    // and stores everything.
    handOverRecords();
    server_.killHard();
    server_.start();
    work_->commit();
    EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 1, 1, 1}));

    // The server closes a connection idle longer than wait_timeout; an upload after that works.
    run(work_->connection(), "SET SESSION wait_timeout = 1");
    const auto idleThread = work_->connection().threadId();
    ASSERT_TRUE(untilClosedByServer(*watcher_, idleThread));
    ::testing::internal::CaptureStdout();
    upload();
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Wyniki dodano do bazy danych"));
    EXPECT_NE(work_->connection().threadId(), idleThread);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{2, 3, 3, 1}));

    // While the server stays down every attempt fails with a message; once it is back, the next
    // read connects again.
    server_.stop();
    EXPECT_THROW(work_->list(records::Materialy), DatabaseError);
    EXPECT_THROW(work_->list(records::Materialy), DatabaseError);
    server_.start();
    EXPECT_EQ(work_->list(records::Materialy).size(), 3u);
}

} // namespace
} // namespace sonavel
