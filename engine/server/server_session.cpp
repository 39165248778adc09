/*
 * The session of one client connection: reading requests from the bytes received, the connect-time
 * exchanges, and the dispatch of every request item (statement items are in server_statements.cpp).
 */
#include "engine/server/server_session.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/session/clientnumbers.h"
#include "engine/session/dblocale.h"
#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/reply.h"
#include "engine/server/server_files.h"
#include "engine/server/server_state.h"
#include "engine/server/server_xa.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

constexpr int16_t kPamChallengeHidden = 1; // the answer is not echoed
constexpr char kPamPrompt[] = "Password: ";
constexpr char kVersionText[] = "9.280";
constexpr int32_t kInfoVersion = 928;
constexpr char kInfoText[] = "Tessaran stand-in engine";
constexpr int16_t kInfoValueText = 2;
constexpr int16_t kInfoEnd = 0;
// What a client makes of the version text above: the capability bits of a server of that version.
constexpr sqli::Capabilities kVersionCapabilities = {0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Equal texts, compared in a time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff = static_cast<unsigned char>(diff | (x ^ y));
    }
    return diff == 0;
}

// Requests that a client sends before PAM has been passed.
bool allowedBeforePam(int16_t code)
{
    switch (code) {
    case sqli::kProtocols:
    case sqli::kVersion:
    case sqli::kPamStart:
    case sqli::kPamResponse:
    case sqli::kExit:
        return true;
    default:
        return false;
    }
}

SessionOptions optionsFor(const EngineSettings &settings, const ConnectRequest &request)
{
    SessionOptions options;
    options.dataDir = settings.dataDir;
    options.serverName = request.server;
    options.dbLocale = connectionDbLocale(request.environment);
    options.clientNumbers = clientNumbersOf(request.environment);
    // The session runs as the engine's own user: the user a client states is not checked by anyone.
    for (const auto &[name, value] : request.environment) {
        if (name == "DELIMIDENT" && !value.empty())
            options.delimIdent = true;
        if (name == "DBPATH")
            options.dbPath = value;
        // A connection that named no server reached this one as the client's default server.
        if (name == "TESSARANSERVER" && request.server.empty())
            options.serverName = value;
    }
    return options;
}

} // namespace

ServerSession::ServerSession(const EngineSettings &settings, ConnectRequest request)
    : settings_(settings), request_(std::move(request)), core_(optionsFor(settings_, request_)),
      files_(std::make_unique<ClientFileTransfer>(caps_)), xa_(std::make_unique<XaBranches>())
{
    core_.setClientFiles(files_.get());
}

ServerSession::~ServerSession()
{
    core_.setClientFiles(nullptr);
    explicit_bzero(settings_.pamAnswer.data(), settings_.pamAnswer.size());
}

Status ServerSession::start()
{
    ExecResult result;
    Status status;
    switch (request_.kind) {
    case kConnectOpenDatabase:
    case kConnectConnection:
        if (!request_.database.empty())
            status = core_.openDatabase(request_.database, false, result);
        // A connection opens its database here or is refused: the client's connection manager then tries
        // its next candidate server.
        if (status.ok() && result.elsewhere)
            status = Status::error(errnum::kNoSuchDatabase, request_.database, errnum::kIsamNoRecord);
        break;
    case kConnectCreateDatabase: {
        Session::CreateOptions options;
        options.withLog = (request_.flags & (kConnectFlagLog | kConnectFlagBuffered | kConnectFlagAnsi)) != 0;
        options.buffered = (request_.flags & kConnectFlagBuffered) != 0;
        options.ansi = (request_.flags & kConnectFlagAnsi) != 0;
        options.dbspace = request_.second;
        options.logPath = request_.log;
        status = core_.createDatabase(request_.database, options, result);
        break;
    }
    case kConnectDropDatabase:
        status = core_.dropDatabase(request_.database, result);
        break;
    default:
        break;
    }
    connectWarnings_ = status.ok() ? result.warnings : 0;
    return status;
}

void ServerSession::setChannel(ClientChannel *channel)
{
    files_->setChannel(channel);
}

void ServerSession::abandon(const Status &status, std::string &out)
{
    wire::Writer reply;
    reply::error(reply, status);
    reply::eot(reply);
    out.append(reply.bytes());
    pending_.clear();
    ended_ = true;
    malformed_ = true;
}

bool ServerSession::receive(std::string_view bytes, std::string &out)
{
    if (ended_)
        return false;
    try {
        return receiveInStep(bytes, out);
    } catch (const std::bad_alloc &) {
        // Bytes the session could not keep, or a request item it could not read: it is out of step with the
        // stream and ends.
        files_->setReplies(nullptr);
        std::string().swap(pending_);
        partialRequest_ = Request{};
        abandon(Status::error(errnum::kNoMemory), out);
        return false;
    }
}

void ServerSession::answerOutOfMemory(const Request &request, wire::Writer &out)
{
    reply::error(out, Status::error(errnum::kNoMemory));
    if (!request.unterminated)
        reply::eot(out);
}

bool ServerSession::receiveInStep(std::string_view bytes, std::string &out)
{
    pending_.append(bytes);
    wire::Writer reply;
    files_->setReplies(&reply);
    while (!pending_.empty() && !ended_) {
        if (pending_.size() < needed_)
            break;
        ParseResult parsed = parseRequest(pending_, caps_, partialRequest_, resume_);
        if (parsed.outcome == ParseOutcome::Incomplete) {
            // The items read are kept in partialRequest_: their bytes go, so a request as long as its
            // BYTE and TEXT values holds no more than one item's bytes here.
            pending_.erase(0, parsed.used);
            resume_ = 0;
            needed_ = parsed.needed > parsed.used ? parsed.needed - parsed.used : 0;
            break;
        }
        resume_ = 0;
        needed_ = 0;
        if (parsed.outcome == ParseOutcome::Malformed) {
            // The stream cannot be read in step any more: say so and end the session.
            reply::error(reply, Status::error(errnum::kUnexpectedReply, parsed.reason));
            reply::eot(reply);
            pending_.clear();
            ended_ = true;
            malformed_ = true;
            break;
        }
        pending_.erase(0, parsed.used);
        Request request = std::move(partialRequest_);
        partialRequest_ = Request{};
        const size_t replyStart = reply.size();
        try {
            if (!run(request, reply))
                ended_ = true;
        } catch (const std::bad_alloc &) {
            // What the request did is undone as its statement's failure undoes it; its reply so far goes and
            // the request is answered with the error, so that the session goes on.
            reply.truncate(replyStart);
            answerOutOfMemory(request, reply);
        }
        if (files_->broken()) {
            // The client's answers to file requests are out of step: nothing it sends can be trusted.
            pending_.clear();
            ended_ = true;
            malformed_ = true;
        }
    }
    files_->setReplies(nullptr);
    out.append(reply.bytes());
    return !ended_;
}

bool ServerSession::run(const Request &request, wire::Writer &out)
{
    RequestState state;
    if (request.outOfMemory) {
        answerOutOfMemory(request, out);
        return true;
    }
    if (request.blobTooLong) {
        reply::error(out, Status::error(errnum::kBlobTooLong, std::to_string(kMaxRequestBytes >> 20)));
        if (!request.unterminated)
            reply::eot(out);
        return true;
    }
    for (const RequestItem &item : request.items) {
        if (!settings_.pamAnswer.empty() && !pamPassed_ && !allowedBeforePam(item.code)) {
            reply::error(out, Status::error(errnum::kBadPassword, request_.user));
            reply::eot(out);
            return false;
        }
        switch (item.code) {
        case sqli::kExit:
            out.i16(sqli::kExitReply);
            return false;
        case sqli::kProtocols:
            protocols(item, out);
            break;
        case sqli::kVersion:
            version(out);
            break;
        case sqli::kPamStart:
            pamStart(out);
            break;
        case sqli::kPamResponse:
            pamResponse(item, out);
            break;
        case sqli::kInfo:
            info(item, out);
            break;
        case sqli::kTxActive:
            out.i16(sqli::kTxActiveReply);
            out.i16(core_.inTransaction() ? 1 : 0);
            break;
        case sqli::kSerOwner:
            out.i16(sqli::kSerOwnerReply);
            out.string(core_.user());
            break;
        case sqli::kDbList:
            databaseList(out);
            break;
        case sqli::kXaOpen:
        case sqli::kXaClose:
        case sqli::kXaStart:
        case sqli::kXaEnd:
        case sqli::kXaRollback:
        case sqli::kXaPrepare:
        case sqli::kXaCommit:
        case sqli::kXaForget:
        case sqli::kXaRecover:
            xaItem(item, out);
            break;
        case sqli::kLargeObject:
            largeObjectItem(item, out);
            break;
        default:
            statementItem(item, state, out);
            break;
        }
    }
    endRequest(state, out);
    if (!request.unterminated)
        reply::eot(out);
    return true;
}

void ServerSession::protocols(const RequestItem &, wire::Writer &out)
{
    caps_ = sqli::kEngineCapabilities;
    if (!settings_.pamAnswer.empty())
        caps_[5] |= sqli::kCap5Pam;
    out.i16(sqli::kProtocolsReply);
    out.u16(static_cast<unsigned>(caps_.size()));
    out.padded(std::string_view(reinterpret_cast<const char *>(caps_.data()), caps_.size()));
}

void ServerSession::version(wire::Writer &out)
{
    caps_ = kVersionCapabilities;
    out.i16(sqli::kVersionReply);
    out.string(kVersionText);
}

// The challenge's trailing word, and the word after PAM_DONE, are the request's end of transmission.
void ServerSession::pamStart(wire::Writer &out)
{
    if (settings_.pamAnswer.empty() || pamPassed_) {
        out.i16(sqli::kPamDone);
        return;
    }
    out.i16(sqli::kPamChallenge);
    out.u16(static_cast<unsigned>(kPamChallengeHidden));
    out.string(kPamPrompt);
}

void ServerSession::pamResponse(const RequestItem &item, wire::Writer &out)
{
    if (!settings_.pamAnswer.empty() && !pamPassed_ && !sameSecret(item.text, settings_.pamAnswer)) {
        // The client answers any code but PAM_DONE and PAM_CHALLENGE by giving up (EXIT).
        out.i16(sqli::kErr);
        return;
    }
    pamPassed_ = true;
    out.i16(sqli::kPamDone);
}

void ServerSession::info(const RequestItem &item, wire::Writer &out)
{
    if (item.word != sqli::kInfoQuery)
        return; // the environment list: nothing the engine sets from it after the connect request
    // Records are read without pads: the text of the version record is sent as it is.
    out.i16(sqli::kInfoReply);
    out.i16(kInfoValueText);
    out.u16(static_cast<unsigned>(4 + std::strlen(kInfoText)));
    out.i32(kInfoVersion);
    out.raw(kInfoText);
    out.i16(kInfoEnd);
    out.u16(0);
}

void ServerSession::databaseList(wire::Writer &out)
{
    out.i16(sqli::kDbListReply);
    for (const std::string &name : core_.listDatabases())
        out.string(name);
    out.u16(0);
}

} // namespace tsn::engine
