// Error managers: recording client-API events and the interface's own errors, callbacks through several
// handles of one object (newest first), the chain of operations of a connection, SQLSTATEs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "errnums.h"
#include "it.h"
#include "objif/errors/errmgrimpl.h"
#include "platform/miapi/failpoint.h"

namespace {

// Every call of a test callback, in order: which callback, the handle it got and the level.
struct Call {
    int id;
    // The address of the handle, not of the shared implementation, so tests can tell which of
    // several handles a callback was registered through.
    const ITErrorManager *owner;
    long level;
};

struct Recorder {
    std::vector<Call> calls;
    // Indexed by CallbackData::id, so ids must stay within 0 to 3. An answer of 0 passes the event
    // on; 1 marks it handled.
    int answerOf[4] = {0, 0, 0, 0};
};

// Passed as the untyped user pointer of a registration, so it must outlive that registration; the
// tests declare it before the managers, which are therefore destroyed first.
struct CallbackData {
    Recorder *recorder;
    int id;
};

ITCallbackResult record(const ITErrorManager &owner, void *user, long level)
{
    auto *data = static_cast<CallbackData *>(user);
    data->recorder->calls.push_back({data->id, &owner, level});
    return data->recorder->answerOf[data->id];
}

// The downcast relies on the handle having been made over an ITErrorManagerImpl, as newManager
// does.
ITErrorManagerImpl *implOf(const ITErrorManager &handle)
{
    return static_cast<ITErrorManagerImpl *>(ITImpl::GetImpl(handle));
}

ITErrorManager newManager()
{
    return ITErrorManager(new ITErrorManagerImpl);
}

// Feeds an event straight to the manager without a client connection. Answers 1 when a callback
// handled it, else 0; the description lives only for the call.
int clientEvent(ITErrorManager &m, int event, int level, const char *message)
{
    mi_error_desc desc{level, message};
    return implOf(m)->GotEvent(event, &desc);
}

TEST(ErrorManager, NewestCallbackFirstAndAHandledEventClearsTheTexts)
{
    Recorder rec;
    CallbackData first{&rec, 0}, second{&rec, 1};
    ITErrorManager m = newManager();
    m.AddCallback(record, &first);
    m.AddCallback(record, &second);
    rec.answerOf[1] = 1;
    EXPECT_EQ(clientEvent(m, MI_EVENT_ERROR, 2, "X42000 syntax error"), 1);
    // The newest callback answered 1, so the older one is not asked and no error text remains.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].id, 1);
    EXPECT_EQ(rec.calls[0].owner, &m);
    EXPECT_EQ(rec.calls[0].level, 2);
    EXPECT_EQ(m.Error(), 0);

    rec.calls.clear();
    rec.answerOf[1] = 0;
    EXPECT_EQ(clientEvent(m, MI_EVENT_ERROR, 3, "X42S02 no such table"), 0);
    // With both answering 0 the event passes from the newest to the oldest, and its text is then
    // kept.
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].id, 1);
    EXPECT_EQ(rec.calls[1].id, 0);
    EXPECT_EQ(m.Error(), 1);
    EXPECT_STREQ(m.ErrorText().Data(), "X42S02 no such table");
    // The state is the five characters after the leading mark: "X42S02 no such table" gives
    // "42S02".
    EXPECT_STREQ(m.SqlState().Data(), "42S02");
}

// Which text an unhandled client-API message lands in, and the SQLSTATE then derived.
struct Routing {
    // The event alone doesn't decide the text: "ISAM error: record locked" arrives as
    // MI_EVENT_ERROR yet sets only the ISAM text and gives no state.
    int event;
    const char *message;
    int error, warn, isam;
    const char *sqlState;
};

TEST(ErrorManager, UnhandledEventsSetOneTextEach)
{
    const Routing cases[] = {
        {MI_EVENT_WARNING, "W01004 data truncated", 0, 1, 0, "01004"},
        {MI_EVENT_WARNING, "S01000 server note", 0, 1, 0, "01000"},
        {MI_EVENT_ERROR, "ISAM error: record locked", 0, 0, 1, ""},
        {MI_EVENT_ERROR, "X08003 connection does not exist", 1, 0, 0, "08003"},
        {MI_EVENT_ERROR, "syntax error near select", 1, 0, 0, ""},
    };
    for (const Routing &c : cases) {
        // A new manager for each case, since texts left by an earlier one would change the flags
        // and the state.
        ITErrorManager m = newManager();
        EXPECT_EQ(clientEvent(m, c.event, 1, c.message), 0);
        EXPECT_EQ(m.Error(), c.error) << c.message;
        EXPECT_EQ(m.Warn(), c.warn) << c.message;
        EXPECT_EQ(m.IsamError(), c.isam) << c.message;
        // EXPECT_STREQ tells a null pointer from an empty text, so null is turned into "" first:
        // either one counts as no state.
        EXPECT_STREQ(m.SqlState().Data() != nullptr ? m.SqlState().Data() : "", c.sqlState) << c.message;
    }
}

TEST(ErrorManager, AnErrorTextWithoutTheMarkHidesTheWarningsState)
{
    ITErrorManager m = newManager();
    clientEvent(m, MI_EVENT_WARNING, 1, "W01004 data truncated");
    clientEvent(m, MI_EVENT_ERROR, 1, "no such table");
    EXPECT_EQ(m.Warn(), 1);
    // The warning alone would give 01004, but the state is taken from the error text once there is
    // one, and this one carries no mark.
    EXPECT_EQ(m.SqlState().Size(), 0);
}

TEST(ErrorManager, ANewErrorDerivesItsOwnSqlState)
{
    ITErrorManager m = newManager();
    clientEvent(m, MI_EVENT_ERROR, 1, "X42000 syntax error");
    // Reading the state between the two errors matters: a state kept from this first reading would
    // show up as a wrong answer after the second error.
    EXPECT_STREQ(m.SqlState().Data(), "42000");
    clientEvent(m, MI_EVENT_ERROR, 1, "X42S02 no such table");
    EXPECT_STREQ(m.SqlState().Data(), "42S02");
}

TEST(ErrorManager, ClearingLeavesNeverSetTextsNull)
{
    ITErrorManager m = newManager();
    clientEvent(m, MI_EVENT_ERROR, 4, "X42000 syntax error");
    implOf(m)->ClearError();
    // Clearing empties a text that was set, while the warning and ISAM texts, never set here, stay
    // null. The level falls from 4 to 0.
    EXPECT_STREQ(m.ErrorText().Data(), "");
    EXPECT_EQ(m.WarningText().Data(), nullptr);
    EXPECT_EQ(m.IsamErrorText().Data(), nullptr);
    EXPECT_EQ(implOf(m)->Level(), 0);
}

TEST(ErrorManager, OwnErrorsTakeTheirTextsFromTheMessageFiles)
{
    ITErrorManager m = newManager();
    // The answer is 0 because no callback is there to handle the error; the text is set all the
    // same.
    EXPECT_EQ(m.DispatchError(errnum::kObjReopenOther), 0);
    EXPECT_STREQ(m.ErrorText().Data(), "The connection is already open with other connection parameters.");
    m.DispatchError(errnum::kObjDataLength, "integer");
    EXPECT_STREQ(m.ErrorText().Data(), "The data length is not valid for type integer.");
    // Texts from the message files carry no leading mark, so no state can be derived from them.
    EXPECT_EQ(m.SqlState().Size(), 0);
}

TEST(ErrorManager, MessageArgumentsAreReadOnlyAsTheNumberTakesThem)
{
    ITErrorManager m = newManager();
    // A number that takes no argument reads none, whatever follows in the call.
    m.DispatchError(errnum::kObjNotOpen, "ignored");
    EXPECT_EQ(std::string(m.ErrorText().Data()).find("ignored"), std::string::npos);
    // A null text fills its conversion with nothing.
    m.DispatchError(errnum::kObjDataLength, static_cast<const char *>(nullptr));
    EXPECT_STREQ(m.ErrorText().Data(), "The data length is not valid for type .");
}

TEST(ErrorManager, AMissingMessageRaisesTheFallbackText)
{
    ITErrorManager m = newManager();
    m.DispatchError(-49899);
    const std::string text = m.ErrorText().Data();
    // rfind with position 0 matches only at the very start, so this is a test for the prefix. The
    // number that follows it is left open.
    EXPECT_TRUE(text.rfind("Error -", 0) == 0) << text;
    EXPECT_NE(text.find(" getting message for error -49899 from the message file"), std::string::npos) << text;
}

TEST(ErrorManager, AnInactiveObjectIgnoresEventsEvenWhileChained)
{
    Recorder rec;
    CallbackData cb{&rec, 0};
    ITErrorManager connection = newManager(), operation = newManager();
    operation.AddCallback(record, &cb);
    connection.AddErrorManager(&operation);
    implOf(operation)->SetActive(0);
    mi_error_desc desc{1, "X42000 syntax error"};
    // The event is offered to the connection's chain, where the inactive operation neither calls
    // its callback nor records the text.
    EXPECT_EQ(implOf(connection)->OfferToChain(MI_EVENT_ERROR, &desc), 0);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(operation.Error(), 0);

    // Its own errors still reach it, active for the duration of the dispatch.
    operation.DispatchError(errnum::kObjConnectionBusy);
    EXPECT_EQ(rec.calls.size(), 1u);
    // The dispatch puts back the inactive state it found, so later events are ignored again.
    EXPECT_EQ(implOf(operation)->Active(), 0);
}

TEST(ErrorManager, ChainsOperationsOnceAndUnchainsThem)
{
    ITErrorManager a = newManager(), b = newManager(), c = newManager();
    // Gives the connection an error beforehand, so that the clearing done by AddErrorManager can
    // be seen.
    clientEvent(a, MI_EVENT_ERROR, 1, "X42000 syntax error");
    EXPECT_EQ(a.AddErrorManager(&b), 1);
    EXPECT_EQ(implOf(a)->Chain(), implOf(b));
    EXPECT_STREQ(a.ErrorText().Data(), "") << "chaining an operation clears the connection's error";
    EXPECT_EQ(a.AddErrorManager(&c), 1);
    // Adding b again answers 1 but neither moves nor doubles it: the order stays a, c, b.
    EXPECT_EQ(a.AddErrorManager(&b), 1);
    EXPECT_EQ(implOf(a)->Chain(), implOf(c));
    EXPECT_EQ(implOf(c)->Chain(), implOf(b));
    EXPECT_EQ(implOf(b)->Chain(), nullptr);

    EXPECT_EQ(a.RemoveErrorManager(&b), 1);
    // A manager no longer in the chain answers 0, and c stays chained to a.
    EXPECT_EQ(a.RemoveErrorManager(&b), 0);
    EXPECT_EQ(implOf(c)->Chain(), nullptr);
    EXPECT_EQ(a.RemoveErrorManager(&c), 1);
    EXPECT_EQ(implOf(a)->Chain(), nullptr);
}

TEST(ErrorManager, RefusesChainsThatWouldLoopOrCutAnotherChain)
{
    ITErrorManager a = newManager(), b = newManager(), c = newManager(), e = newManager();
    // A manager chained to itself would make a walk of the chain endless, so it is refused and the
    // chain stays empty.
    EXPECT_EQ(a.AddErrorManager(&a), 0);
    EXPECT_EQ(implOf(a)->Chain(), nullptr);
    // b's chain is e then c: neither its head nor its middle may join a, which would cut it.
    EXPECT_EQ(b.AddErrorManager(&c), 1);
    EXPECT_EQ(b.AddErrorManager(&e), 1);
    // Joining a would overwrite the link by which b reaches e, or e reaches c. Both calls are
    // refused and b's chain is left whole.
    EXPECT_EQ(a.AddErrorManager(&b), 0);
    EXPECT_EQ(a.AddErrorManager(&e), 0);
    EXPECT_EQ(implOf(b)->Chain(), implOf(e));
    EXPECT_EQ(implOf(e)->Chain(), implOf(c));
    // Events still walk to the end of every chain.
    EXPECT_EQ(implOf(a)->OfferToChain(MI_EVENT_ERROR, nullptr), 0);
    // The call can return only if the chain has an end, so a loop would hang here. A null
    // description will do because no manager has a callback.
    EXPECT_EQ(implOf(b)->OfferToChain(MI_EVENT_XACT_STATE, nullptr), 0);
}

TEST(ErrorManager, TheChainTakesEventsNewestFirst)
{
    Recorder rec;
    CallbackData older{&rec, 0}, newer{&rec, 1};
    ITErrorManager connection = newManager(), first = newManager(), second = newManager();
    first.AddCallback(record, &older);
    second.AddCallback(record, &newer);
    connection.AddErrorManager(&first);
    connection.AddErrorManager(&second);
    rec.answerOf[1] = 1;
    mi_error_desc desc{1, "X42000 syntax error"};
    // The operation added last is asked first. Its answer of 1 ends the walk, so the older one
    // neither hears the event nor records an error.
    EXPECT_EQ(implOf(connection)->OfferToChain(MI_EVENT_ERROR, &desc), 1);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].id, 1);
    EXPECT_EQ(first.Error(), 0);
}

TEST(ErrorManager, DeletingByHandleLeavesOtherHandlesCallbacks)
{
    Recorder rec;
    CallbackData one{&rec, 0}, two{&rec, 1}, three{&rec, 2};
    ITErrorManager a = newManager();
    ITErrorManager b(a);
    a.AddCallback(record, &one);
    b.AddCallback(record, &two);
    a.AddCallback(record, &three);
    // Removes both callbacks registered through a, the first and the third, in one call; the
    // second call finds none left and answers 0.
    EXPECT_EQ(implOf(a)->DelCallBack(&a), 1);
    EXPECT_EQ(implOf(a)->DelCallBack(&a), 0);
    a.DispatchErrorText("boom");
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].id, 1);
    // The error was dispatched through a, yet the callback gets b, the handle it was registered
    // through.
    EXPECT_EQ(rec.calls[0].owner, &b);

    // Removal needs a matching function and user pointer: one is no longer registered, while two
    // still is.
    EXPECT_EQ(b.DelCallback(record, &one), 0);
    EXPECT_EQ(b.DelCallback(record, &two), 1);
}

TEST(ErrorManager, ACallbackLivesAsLongAsTheHandleItWasRegisteredThrough)
{
    Recorder rec;
    CallbackData cb{&rec, 0};
    // Holds the shared implementation alive, so the second dispatch still has an object to work on
    // after the registering handle is gone.
    ITErrorManager keeper = newManager();
    auto registrar = std::make_unique<ITErrorManager>(keeper);
    auto other = std::make_unique<ITErrorManager>(keeper);
    registrar->AddCallback(record, &cb);
    // Destroying a handle that registered nothing leaves the callbacks of the others in place.
    other.reset();
    keeper.DispatchErrorText("first");
    EXPECT_EQ(rec.calls.size(), 1u);
    registrar.reset();
    keeper.DispatchErrorText("second");
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(ErrorManager, AssignmentFromAnotherObjectDropsTheHandlesCallbacks)
{
    Recorder rec;
    CallbackData cb{&rec, 0};
    ITErrorManager x = newManager(), y = newManager();
    ITErrorManager h(x);
    h.AddCallback(record, &cb);
    h = x; // the same object: the callback stays
    x.DispatchErrorText("still");
    EXPECT_EQ(rec.calls.size(), 1u);
    // Here the handle moves to another object, so its callback on x is dropped; x itself lives on
    // through its own handle.
    h = y;
    x.DispatchErrorText("gone");
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(ErrorManager, AHandleWithoutAnImplementationAnswersNothing)
{
    // A handle made from a connection shares nothing with it: the connection's error stays its own.
    ITConnection conn;
    conn.DispatchError(errnum::kObjNotOpen);
    // Makes sure the connection really holds an error, so that the 0 from the handle made from it
    // proves that nothing is shared.
    ASSERT_EQ(conn.Error(), 1);
    ASSERT_NE(conn.ErrorText().Data(), nullptr);
    ITErrorManager fromNothing(static_cast<ITImpl *>(nullptr));
    ITErrorManager fromConnection(conn);
    for (ITErrorManager *empty : {&fromNothing, &fromConnection}) {
        EXPECT_EQ(empty->AddCallback(record, nullptr), 0);
        EXPECT_EQ(empty->DispatchError(errnum::kObjNotOpen), 0);
        EXPECT_EQ(empty->Error(), 0);
        EXPECT_EQ(empty->ErrorText().Data(), nullptr);
        EXPECT_EQ(empty->SqlState().Data(), nullptr);
        // Copying and assigning a handle with no implementation must work as well; the test only
        // needs both to complete.
        ITErrorManager copy(*empty);
        copy = *empty;
    }
}

// The callback the interface registers with the client API finds its error manager through the
// connection's user data, else through the registration's.
TEST(ErrorManager, ClientApiEventsReachTheRegisteredManager)
{
    Recorder rec;
    CallbackData onConnection{&rec, 0}, onRegistration{&rec, 1};
    ITErrorManager connectionManager = newManager(), listManager = newManager();
    connectionManager.AddCallback(record, &onConnection);
    listManager.AddCallback(record, &onRegistration);
    // A connection without a database to the staged tree's engine, named here: the configuration names no
    // default server for the tests, and a default chosen by an earlier test lasts for the process.
    mi_connection_info server{};
    // The field is a pointer to non-const characters, hence the cast on the literal.
    server.server_name = const_cast<char *>("dodaza_loc");
    mi_connection *conn = mi_server_connect(&server);
    ASSERT_NE(conn, nullptr);

    // The null connection registers the callback for events of any connection, and listManager's
    // implementation goes along as the registration's user data.
    void *everywhere = mi_register_callback(nullptr, MI_EVENT_ALL, ITErrorManagerImpl::ErrorManagerLIBMICallBack,
                                            implOf(listManager), nullptr);
    ASSERT_NE(everywhere, nullptr);
    mi_error_desc desc{2, "X42S02 no such table"};
    tsn_mi_raise_event(conn, MI_EVENT_ERROR, &desc);
    ASSERT_EQ(rec.calls.size(), 1u);
    // The connection has no user data yet, so the event goes to the registration's manager.
    EXPECT_EQ(rec.calls[0].id, 1);
    EXPECT_EQ(rec.calls[0].level, 2);

    // The pointer travels as void *, so it must be stored as exactly the type it is cast back to.
    mi_set_connection_user_data(conn, static_cast<ITErrorManagerImpl *>(implOf(connectionManager)));
    tsn_mi_raise_event(conn, MI_EVENT_ERROR, &desc);
    ASSERT_EQ(rec.calls.size(), 2u);
    // The connection's own manager now takes the event in place of the registration's: the count
    // rises by one, not two.
    EXPECT_EQ(rec.calls[1].id, 0);
    EXPECT_STREQ(connectionManager.SqlState().Data(), "42S02");

    EXPECT_EQ(mi_unregister_callback(nullptr, MI_EVENT_ALL, everywhere), 0);
    // The registration is already gone, so a second removal answers -1, and the event raised next
    // reaches no callback.
    EXPECT_EQ(mi_unregister_callback(nullptr, MI_EVENT_ALL, everywhere), -1);
    tsn_mi_raise_event(conn, MI_EVENT_ERROR, &desc);
    EXPECT_EQ(rec.calls.size(), 2u);
    mi_close(conn);
}

} // namespace
