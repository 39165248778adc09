// The literal retry against a server that refuses literals: a peer between the driver and the engine
// answers the requests that carry a scripted statement text with the scripted error and its position,
// and passes every other request to the engine, which runs the rewritten statements. The tests read the
// texts the driver sent, the result and what was stored.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "odbc/handles.h"
#include "statement_fixture.h"

namespace {

// A request holding text is answered with the error native at the 1-based position offset; with
// atExecution, the request is passed on and the one after it (the execution) is answered so.
struct Refusal {
    std::string text;
    int native;
    int offset;
    bool atExecution = false;
};

// A TCP relay for one connection. A thread of its own passes bytes between driver and engine, and
// answers scripted requests itself. The test thread changes the script and reads the record of
// requests meanwhile, so mutex_ guards refusals_, requests_ and armed_.
class RefusingPeer {
public:
    RefusingPeer(int enginePort, std::vector<Refusal> refusals) : enginePort_(enginePort), refusals_(std::move(refusals))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The address has port 0, so the system picks a free one and getsockname reads it back.
        // Listening starts before the thread does, so a client may connect at once. On failure
        // port() stays 0 and no thread is started.
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RefusingPeer()
    {
        // The thread polls with a 100 ms limit, so it notices the flag even when no traffic
        // arrives. The listener is closed after the join because the thread may still be polling
        // it.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    // Scripts the refusals from now on and forgets the requests seen so far.
    void setRefusals(std::vector<Refusal> refusals)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refusals_ = std::move(refusals);
        // armed_ points into the vector just replaced and would dangle if kept.
        armed_ = nullptr;
        requests_.clear();
    }
    // How many requests since the last setRefusals held text.
    int sentCount(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts requests, not occurrences: a request holding the text twice adds one.
        int n = 0;
        for (const std::string &request : requests_)
            n += request.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    // The error reply, behind the session's data header when the request came with one.
    static std::string refusal(const std::string &request, const Refusal &r)
    {
        // The values go out as 16-bit integers, high byte first, so -202 is sent as FF 36. The six
        // of them make 12 bytes.
        std::string items;
        auto i16 = [&items](int v) {
            items.push_back(static_cast<char>((v >> 8) & 0xFF));
            items.push_back(static_cast<char>(v & 0xFF));
        };
        i16(13);
        i16(r.native);
        i16(0);
        i16(r.offset);
        i16(0);  // no message parameter
        i16(12);
        // A request counts as having a header when its third byte is 6 and its first two bytes
        // give exactly its own size.
        const bool header = request.size() >= 6 && static_cast<unsigned char>(request[2]) == 6 &&
                            ((static_cast<unsigned char>(request[0]) << 8) | static_cast<unsigned char>(request[1])) ==
                                static_cast<int>(request.size());
        if (!header)
            return items;
        // The length includes the six header bytes: 12 bytes of items give 18, sent as 00 12. The
        // request's fourth byte is echoed.
        const size_t length = items.size() + 6;
        std::string out{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF), 6, request[3], 0, 0};
        return out + items;
    }

    // Records the request and decides whether the peer answers it. Refused requests are recorded
    // as well, so sentCount() sees them.
    bool refused(const std::string &request, std::string &reply)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        // An armed refusal hits the next request whatever it holds, and is used up by it. This
        // comes before the text search, since an execution request need not repeat the statement
        // text.
        if (armed_ != nullptr) {
            reply = refusal(request, *armed_);
            armed_ = nullptr;
            return true;
        }
        // The first matching entry wins, and it stays in force until setRefusals(), so sending the
        // same text again is refused again.
        for (const Refusal &r : refusals_)
            if (request.find(r.text) != std::string::npos) {
                if (r.atExecution) {
                    armed_ = &r;
                    return false;
                }
                reply = refusal(request, r);
                return true;
            }
        return false;
    }

    void serve()
    {
        pollfd waiting{listener_, POLLIN, 0};
        // Wakes up every 100 ms to look at stop_, so a peer that nobody connects to can still be
        // destroyed.
        while (!stop_ && poll(&waiting, 1, 100) == 0) {
        }
        if (stop_)
            return;
        const int client = accept(listener_, nullptr, nullptr);
        const int engine = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(enginePort_));
        if (client < 0 || connect(engine, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(client);
            close(engine);
            return;
        }
        char buffer[1 << 16];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {engine, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0)
                continue;
            // Testing for any event, not just POLLIN, lets a hangup or error reach read(), whose
            // result of 0 or less ends the loop.
            if (fds[0].revents != 0) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                // The bytes of one read are taken as one request. Both the text search and the
                // header check rely on that.
                std::string request(buffer, static_cast<size_t>(n)), reply;
                // A refused request does not reach the engine, which therefore knows nothing of
                // the failed attempt.
                if (refused(request, reply))
                    writeAll(client, reply);
                else
                    writeAll(engine, request);
            }
            if (fds[1].revents != 0) {
                const ssize_t n = read(engine, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                writeAll(client, std::string(buffer, static_cast<size_t>(n)));
            }
        }
        close(client);
        close(engine);
    }

    static void writeAll(int fd, const std::string &bytes)
    {
        size_t done = 0;
        // write() may take only part of the bytes, so the rest is sent in further rounds.
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    int enginePort_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Refusal> refusals_;
    std::vector<std::string> requests_;
    const Refusal *armed_ = nullptr;
};

class LiteralRetryPeer : public odbctest::Statements {
protected:
    // Puts the peer between driver and engine by giving out its port in place of the engine's. The
    // engine must already be running, as its port is read here. The script starts empty, so
    // requests pass until a test sets refusals.
    int serverPort() override
    {
        peer_ = std::make_unique<RefusingPeer>(engine_->port(), std::vector<Refusal>{});
        return peer_->port();
    }
    void TearDown() override
    {
        // The peer goes last, so that whatever the driver still sends during the base teardown has
        // a way to the engine.
        odbctest::Statements::TearDown();
        peer_.reset();
    }
    void olderServer() { static_cast<odbc::DbcBlock *>(conn_->dbc)->server_version = 730; }

    std::unique_ptr<RefusingPeer> peer_;
};

TEST_F(LiteralRetryPeer, RefusedLiteralsAreSentAsParameters)
{
    // The position may name the literal's opening quote or the character after it. In the first
    // case the quote is character 38 and becomes ? in place. In the second, 43 is the comma behind
    // 'abc', and the blank before the literal disappears as well, giving (1,?, 2). With two
    // literals, the second position, 34, counts in the text already rewritten once. The doubled
    // quote must be stored as a single one.
    struct Case {
        const char *name;
        bool older;
        const char *sql;
        std::vector<Refusal> refusals;  // the first refuses sql itself, each later one the text retried
        const char *retried;            // the text that ran
        const char *stored;             // select i, t, j, u from lit where i = 1
    } cases[] = {
        {"opening quote, newer server", false, "insert into lit (i, t, j) values (1, 'abc', 2)",
         {{"values (1, 'abc', 2)", -202, 38}}, "insert into lit (i, t, j) values (1, ?, 2)", "1|abc|2|"},
        {"comma after it, older server", true, "insert into lit (i, t, j) values (1, 'abc', 2)",
         {{"values (1, 'abc', 2)", -280, 43}}, "insert into lit (i, t, j) values (1,?, 2)", "1|abc|2|"},
        {"-617 after the literal, doubled quote", false, "insert into lit (i, t, j) values (1, 'it''s', 2)",
         {{"values (1, 'it''s', 2)", -617, 45}}, "insert into lit (i, t, j) values (1,?, 2)", "1|it's|2|"},
        {"two literals, two attempts", false, "insert into lit values (1, 'x', 2, 'y')",
         {{"values (1, 'x', 2, 'y')", -282, 28}, {"values (1, ?, 2, 'y')", -202, 34}},
         "insert into lit values (1, ?, 2, ?)", "1|x|2|y"},
        {"update, the column by name", false, "update lit set T = 'new' where i = 1",
         {{"set T = 'new'", -202, 20}}, "update lit set T = ? where i = 1", "1|new|0|"},
        {"refused when it runs", false, "insert into lit (i, t, j) values (1, 'run', 2)",
         {{"values (1, 'run', 2)", -617, 43, true}}, "insert into lit (i, t, j) values (1,?, 2)", "1|run|2|"},
    };
    ASSERT_EQ(direct("create table lit (i integer, t text, j integer, u text)"), SQL_SUCCESS) << state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's row. The result is not asserted: the table is empty the first
        // time, and ODBC 3 reports a DELETE that finds no row as SQL_NO_DATA.
        direct("delete from lit");
        // An update needs a row to change. Its t starts as NULL and its j as 0, hence the expected
        // 1|new|0|.
        if (std::string(c.sql).rfind("update", 0) == 0)
            ASSERT_EQ(direct("insert into lit (i, j) values (1, 0)"), SQL_SUCCESS) << state();
        // The cases share one connection, so the version is set anew for each and does not carry
        // over.
        static_cast<odbc::DbcBlock *>(conn_->dbc)->server_version = c.older ? 730 : 928;
        // Set after the preparing statements, so that the counts below cover this case's statement
        // alone.
        peer_->setRefusals(c.refusals);
        EXPECT_EQ(direct(c.sql), SQL_SUCCESS) << state();
        for (const Refusal &r : c.refusals)
            EXPECT_EQ(peer_->sentCount(r.text), 1) << r.text;
        EXPECT_EQ(peer_->sentCount(c.retried), 1) << c.retried;
        // This also empties the request record, so the counts have to be checked before it.
        peer_->setRefusals({});
        EXPECT_EQ(stored("select i, t, j, u from lit where i = 1"), std::vector<std::string>{c.stored});
    }
}

// The application binds two parameters, but the rewritten text has three markers: its own become
// the first and third, and 'abc' fills the second.
TEST_F(LiteralRetryPeer, PreparedRetryBindsTheApplicationsParametersBetweenTheLiterals)
{
    ASSERT_EQ(direct("create table lit (i integer, t text, j integer)"), SQL_SUCCESS) << state();
    peer_->setRefusals({{"values (?, 'abc', ?)", -202, 28}});
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into lit values (?, 'abc', ?)", SQL_NTS), SQL_SUCCESS) << state();
    SQLINTEGER i = 0, j = 0;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &j, 0, nullptr), SQL_SUCCESS);
    // The bound variables change between executions, giving the rows 7, 70 and 8, 80. Both must
    // carry the literal's value, though the rewritten text is sent once.
    for (SQLINTEGER n : {7, 8}) {
        i = n;
        j = n * 10;
        EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    }
    EXPECT_EQ(peer_->sentCount("insert into lit values (?, ?, ?)"), 1) << "prepared once";
    EXPECT_EQ(stored("select i, t, j from lit order by i"), (std::vector<std::string>{"7|abc|70", "8|abc|80"}));
}

TEST_F(LiteralRetryPeer, RetryThatCannotRunLeavesTheServersError)
{
    // In the first case the position is right and the kind of statement alone rules out a retry.
    // In the third, 31 is the closing parenthesis just behind 'x', and for -202 the literal before
    // it is not taken. In the last, the retry is sent and fails, so its own -201 replaces the
    // first error.
    struct Case {
        const char *name;
        const char *sql;
        std::vector<Refusal> refusals;
        int native;  // the error the application sees
    } cases[] = {
        {"not an INSERT or UPDATE", "delete from lit where t = 'x'", {{"where t = 'x'", -202, 27}}, -202},
        {"position beyond the text", "insert into lit values (1, 'x')", {{"values (1, 'x')", -202, 900}}, -202},
        {"no literal at or after the position", "insert into lit values (1, 'x')", {{"values (1, 'x')", -202, 31}},
         -202},
        {"the retried text fails otherwise", "insert into lit values (1, 'x')",
         {{"values (1, 'x')", -202, 28}, {"values (1, ?)", -201, 1}}, -201},
    };
    ASSERT_EQ(direct("create table lit (i integer, t text)"), SQL_SUCCESS) << state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer_->setRefusals(c.refusals);
        EXPECT_EQ(direct(c.sql), SQL_ERROR);
        // Called for its side effect of filling native_, which the next line checks.
        state();
        EXPECT_EQ(native_, c.native);
        // None of the original texts holds a question mark, so one in a request means a rewritten
        // text was sent. Only the -201 case gets that far.
        EXPECT_EQ(peer_->sentCount("?"), c.native == -201 ? 1 : 0) << "a retried text was sent";
    }
    // No row may be left behind by the refused inserts.
    EXPECT_EQ(stored("select count(*) from lit"), std::vector<std::string>{"0"});
}

}  // namespace
