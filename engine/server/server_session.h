/*
 * The server side of one client connection, above the association layer: bytes in, replies out.
 *
 * A ServerSession is made for an accepted association with what its connect request asked for, and is
 * then fed the bytes the client sends. It answers the connect-time exchanges (capabilities or version,
 * PAM, the environment list, server information, transaction state, serial owner) and every statement
 * request of the runtime, running the statements on the SQL core. Each complete request gets its whole
 * reply; a request the engine does not take gets an error reply; a request it cannot read (an unknown
 * code, impossible counts or lengths) gets an error reply and ends the session, since the stream cannot
 * be read in step after it. Nothing here knows the transport, so the session is tested on byte buffers.
 */
#ifndef TSN_ENGINE_SERVER_SESSION_H
#define TSN_ENGINE_SERVER_SESSION_H

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/protocol/protocol_codes.h"
#include "engine/protocol/request.h"
#include "engine/server/server_cursor.h"
#include "engine/sqlcore.h"

namespace tsn::engine {

namespace wire {
class Writer;
}
class ClientChannel;
class ClientFileTransfer;

// Settings of the engine that every session follows.
struct EngineSettings {
    std::string dataDir;   // folder of the database files; empty: defaultDataDir()
    std::string pamAnswer; // not empty: every session asks PAM, and this is the answer it accepts
    std::string csm;       // not empty: the TCP listener's communication support modules (a csm option)
};

// What an accepted association's connect request asked for.
struct ConnectRequest {
    std::string program;  // "vadidez", "korvale", ...
    std::string user;     // as the client states it: never trusted
    std::string server;   // the server name under which the client reached the engine
    uint32_t kind = 0;    // request kind
    int32_t flags = 0;
    std::string database; // may be empty
    std::string second;   // CREATE DATABASE: the dbspace
    std::string log;      // CREATE DATABASE: the log path
    std::vector<std::pair<std::string, std::string>> environment;
};


class ServerSession {
public:
    ServerSession(const EngineSettings &settings, ConnectRequest request);
    ~ServerSession();
    ServerSession(const ServerSession &) = delete;
    ServerSession &operator=(const ServerSession &) = delete;

    // Does what the connect request asks before the association is answered (opening or creating its
    // database). An error refuses the association with that error.
    Status start();

    // Takes bytes from the client and appends to out the replies of every request they complete.
    // Returns false once the session is over (out then holds its last reply, possibly none).
    bool receive(std::string_view bytes, std::string &out);

    // Ends the session over a request that will not be completed: its error and the end of
    // transmission go to out.
    void abandon(const Status &status, std::string &out);

    // The connection to the client, through which a running statement reaches the client's files: what
    // receive() has written so far goes out ahead of each FILE request, and the answer is read before
    // the statement goes on (nullptr: none; the file functions then fail). A client whose answer cannot
    // be read in step ends the session.
    void setChannel(ClientChannel *channel);
    // What tells a running statement that the client sent a break (interrupt.h); nullptr: nothing does.
    void setInterruptSource(InterruptSource *source) { core_.setInterruptSource(source); }

    // The warning word of what start() opened (the database's logging and ANSI bits).
    uint16_t connectWarnings() const { return connectWarnings_; }
    // A request has begun but not ended: the client still owes bytes.
    bool partial() const
    {
        return !pending_.empty() || partialRequest_.bytesRead > 0 || partialRequest_.blobTooLong
               || partialRequest_.outOfMemory;
    }
    bool ended() const { return ended_; }
    // The session ended over bytes it could not read.
    bool malformed() const { return malformed_; }
    const sqli::Capabilities &capabilities() const { return caps_; }

    // The distributed transaction branches of the session (server_xa.h).
    struct XaBranches;

private:
    // What the engine keeps of a statement used as a cursor.
    struct Cursor {
        bool open = false;
        bool exhausted = false;   // a sequential cursor has sent its last row
        bool autoFree = false;    // released when closed
        bool scrollAsked = false; // SCROLL came for the next OPEN
        bool scrollable = false;  // opened as a scroll cursor: its rows are kept in scroll
        ScrollCursor scroll;
        std::string name;
        // The row the client last read, which WHERE CURRENT OF changes (server_current_of.cpp).
        bool onRow = false;
        int64_t rowId = 0;
    };

    // receive() while the session reads the stream in step; an allocation failure it cannot answer in
    // step leaves by std::bad_alloc.
    bool receiveInStep(std::string_view bytes, std::string &out);
    // Runs one complete request, writing its reply; false when the session ends with it.
    bool run(const Request &request, wire::Writer &out);
    // The reply of a request the engine had no memory for.
    void answerOutOfMemory(const Request &request, wire::Writer &out);

    // Connect-time exchanges.
    void protocols(const RequestItem &item, wire::Writer &out);
    void version(wire::Writer &out);
    void pamStart(wire::Writer &out);
    void pamResponse(const RequestItem &item, wire::Writer &out);
    void info(const RequestItem &item, wire::Writer &out);
    void databaseList(wire::Writer &out);

    // What the items of one request share (server_state.h).
    struct RequestState;
    // The statement items (server_statements.cpp). Once an item of a request has failed, the items
    // after it that would run something are skipped; releasing and closing still happen.
    void statementItem(const RequestItem &item, RequestState &state, wire::Writer &out);
    void prepare(const RequestItem &item, RequestState &state, wire::Writer &out);
    void describeInputs(RequestState &state, wire::Writer &out);
    void blobData(const RequestItem &item, RequestState &state);
    bool bindInputs(RequestState &state, Statement &statement, wire::Writer &out);
    void execute(RequestState &state, wire::Writer &out);
    void listedExecute(const RequestItem &item, RequestState &state, wire::Writer &out);
    void singleton(RequestState &state, wire::Writer &out);
    // Cursors (server_cursors.cpp).
    void scroll(RequestState &state);
    void open(RequestState &state, wire::Writer &out);
    void fetch(const RequestItem &item, RequestState &state, wire::Writer &out);
    void scrollFetch(const RequestItem &item, Cursor &cursor, Statement &statement, RequestState &state,
                     wire::Writer &out);
    void close(RequestState &state);
    // UPDATE or DELETE ... WHERE CURRENT OF (server_current_of.cpp): hands statement the row of the open
    // cursor it names (cursor: that cursor), or the error of a cursor not open, not updatable or on no row.
    Status positionCurrentRow(Statement &statement, Cursor *&cursor);
    // Notes which row a batch of sent rows leaves the cursor on: only a batch of one row names it.
    static void noteBatch(Cursor &cursor, size_t rows, int64_t lastRowId);
    void blobGet(const RequestItem &item, RequestState &state, wire::Writer &out);
    // The output types of RETTYPE (server_outputs.cpp): kept for the current statement until it is
    // opened, prepared or released again; the columns and rows of statement id as they are sent.
    void askOutputTypes(const RequestItem &item, RequestState &state);
    void forgetOutputTypes(int id) { outputTypes_.erase(id); }
    std::vector<ColumnInfo> outputColumns(int id, const std::vector<ColumnInfo> &columns) const;
    Status outputRow(int id, const std::vector<ColumnInfo> &columns, const std::vector<Value> &row,
                     std::string &image, std::vector<std::string> &blobs) const;
    void put(const RequestItem &item, RequestState &state, wire::Writer &out);
    // Inserts the rows of the request's PUT whose BYTE and TEXT data are all there and answers the PUT;
    // rows still missing data are not inserted and the answer is an error.
    void finishPut(RequestState &state, wire::Writer &out);
    // What is left to do once the request's items have run.
    void endRequest(RequestState &state, wire::Writer &out);
    // Fast-path routine calls (server_fastpath.cpp): the lookup, and the call at the request's end.
    void fastPathItem(const RequestItem &item, RequestState &state, wire::Writer &out);
    void finishCall(RequestState &state, wire::Writer &out);
    void transaction(int16_t code, RequestState &state, wire::Writer &out);
    void database(const RequestItem &item, RequestState &state, wire::Writer &out);
    Statement *current(RequestState &state, wire::Writer &out);
    // Distributed transaction branches (server_xa.cpp): the XA requests, each answered with its XA code.
    void xaItem(const RequestItem &item, wire::Writer &out);
    void largeObjectItem(const RequestItem &item, wire::Writer &out);
    void fail(const Status &status, RequestState &state, wire::Writer &out);

    EngineSettings settings_;
    ConnectRequest request_;
    Session core_;
    sqli::Capabilities caps_{};
    std::unique_ptr<ClientFileTransfer> files_; // the client's files, for the statements' file functions
    std::string pending_;   // bytes of the request under way
    Request partialRequest_; // its items read so far
    size_t resume_ = 0;      // where reading it goes on
    size_t needed_ = 0;      // bytes it must hold before reading it again is worth it
    bool ended_ = false;
    bool malformed_ = false;
    uint16_t connectWarnings_ = 0;
    bool pamPassed_ = false;
    std::map<int, Cursor> cursors_;
    // The BYTE and TEXT values of the rows sent for each statement id since its cursor opened (of its last
    // singleton SELECT), which BLOBGET asks for by their place (also after the statement was released: a
    // singleton SELECT is released before its values are fetched).
    std::map<int, std::vector<std::string>> rowBlobs_;
    std::map<int, std::vector<OutputType>> outputTypes_; // what RETTYPE asked for each statement id
    std::unique_ptr<XaBranches> xa_;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SERVER_SESSION_H
