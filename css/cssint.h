/*
 * cssint.h - what the files of the communication support services share: the descriptors of the library
 * context, the chain elements of a connection context with their state records, and the steps of the
 * cascade engine.
 */
#ifndef TSN_CSS_CSSINT_H
#define TSN_CSS_CSSINT_H

#include <mutex>
#include <string>
#include <vector>

#include "css/css.h"

enum class LoadState { NotLoaded = 0, Loaded = 1, Failed = 2 };

struct csm_descr {
    std::string name;
    LoadState loadState = LoadState::NotLoaded;
    int error = 0;                      // the code of a failed load or csm_init, reported again at once
    bool initFailed = false;            // error is the code with which the module's csm_init failed
    int errorModcode = 0;
    std::string errorText;
    int moduleFlags = 0;
    bool hasLibrary = false;
    std::string library;
    bool hasGlobal = false;
    std::string globalParams;
    bool hasConn = false;
    std::string connParams;
    std::vector<csm_descr *> members;   // a cascade's members (not owned)
    bool cascade = false;
    csm_init_fn init = nullptr;
    csm_func_vec *fv = nullptr;
    void *moduleState = nullptr;
};

struct csslibctx {
    std::vector<csm_descr *> descrs;    // owned, in the order of first appearance
};

namespace css {

enum class Kind { Module = 0, Head = 1, Tail = 2 };
enum class ElemState { New = 0, Established = 1, Private = 2, Disconnected = 3 };

struct Element;

// The top of an element's stack is its current state.
struct StateRecord {
    bool call = false;         // must be called again with further input
    bool empty = true;         // holds nothing to pass on
    bool more = false;         // has more output when called again without input
    bool enabled = true;       // false while this element has disabled the others
    bool passive = false;      // pushed while another element disabled this one
    Element *disabledTo = nullptr;
    csm_buffer *input = nullptr;
    Element *inputOwner = nullptr;
    csm_buffer *buffer = nullptr;
    Element *owner = nullptr;  // whose buffer `buffer` is
};

struct Element {
    csm_descr *descr = nullptr;
    void *connState = nullptr;
    int flags = CSM_CONN_OUTGOING | CSM_CONN_INCOMING;
    std::string connParams;
    bool hasConnParams = false;
    Kind kind = Kind::Module;
    ElemState state = ElemState::New;
    csm_status mstatus{};
    std::vector<StateRecord> stack{StateRecord{}};
    cssctx *ctx = nullptr;

    StateRecord &top() { return stack.back(); }
    bool isModule() const { return kind == Kind::Module; }
    const csm_func_vec *fv() const { return descr != nullptr ? descr->fv : nullptr; }
    const char *name() const { return descr != nullptr ? descr->name.c_str() : ""; }
};

// Outgoing messages travel from the tail towards the head, incoming ones from the head towards the tail.
enum class Dir { Out, In };

}  // namespace css

struct cssctx {
    csslibctx *lib = nullptr;
    std::vector<css::Element *> chain;   // head, modules, tail (owned)
    css::Element *head = nullptr;
    css::Element *tail = nullptr;
    css::Element *inDest = nullptr;
    css::Element *outDest = nullptr;
    // The buffer last handed out in each direction and the element it goes back to. Kept apart from the
    // destinations' records: the tail is also where the next outgoing message enters.
    csm_buffer *inHanded = nullptr;
    css::Element *inOwner = nullptr;
    csm_buffer *outHanded = nullptr;
    css::Element *outOwner = nullptr;
    css_ioops io{};
    bool hasIo = false;
    int inResult = 0;
    int outResult = 0;
    int side = 0;                        // 0 client, 1 server
    std::mutex lock;
    bool sentSomething = false;
    // Set while a message is processed: a short send in the middle of it can then be continued.
    bool processing = false;
    css::Dir processingDir = css::Dir::Out;
    // A module whose private exchange stopped at a short send (the head still holds the module's output)
    // or at a failed receive of the peer's answer (a time-out, say; the output is out): the next
    // processing call in the same direction goes on with the exchange where it stopped.
    css::Element *interrupted = nullptr;
    int interruptedResult = 0;
    css::Dir interruptedDir = css::Dir::Out;
    bool interruptedSent = false;
};

namespace css {

// Lexical units of concsm.cfg and of the csm option text.
enum class Unit { None, Identifier, String, Error };
struct Lexer {
    const char *p;
    Unit next(std::string &text);         // leaves p on the unit's delimiter
    char delimiter() const { return *p; }
};

// Loads a module or cascade into a connection context (its module records go before the tail);
// option: the rest of the csm option text, whose strings are the modules' connection parameters.
int loadCsm(cssctx *ctx, csm_descr *descr, Lexer &option, css_status *st);
int loadLibrary(const std::string &path, csm_init_fn *init, css_status *st);
// Runs a module's terminate slot and frees what loading made.
void unloadDescr(csm_descr *descr);

void deleteContext(cssctx *ctx);
// Gives up an interrupted private exchange: its output goes back to the module, the chain is restored.
void abandonExchange(cssctx *ctx);

// The cascade engine (cascade.cpp).
// From the element to the head, sent; headLoaded: the head already holds output to send again first.
// 0, -1, or kShortSend when a message's processing may continue after a short send.
constexpr int kShortSend = 1;
// receiveInto's result when a receive in the middle of a message failed and the exchange may go on.
constexpr int kNoAnswer = 2;
int passOutput(cssctx *ctx, Element *from, css_status *st, bool headLoaded = false);
int receiveInto(cssctx *ctx, Element *module, css_status *st);           // from the network to the module
int giveInputBack(cssctx *ctx, Element *e, css_status *st);
int giveBufferTo(Element *e, csm_buffer *buffer, css_status *st);
int giveToIo(cssctx *ctx, csm_buffer *buffer, css_status *st);
int runMessage(cssctx *ctx, Dir dir, css_status *st);
int stateFromResult(Element *e, int result, css_status *st);             // 1 for result 2, else 0; -1
// Disabling pushes a passive record on the elements strictly between a and b; enabling pops them.
void disableBetween(cssctx *ctx, Element *a, Element *b);
void enableBetween(cssctx *ctx, Element *a);

}  // namespace css

// A debugging aid that nothing calls: one chain element on standard output.
extern "C" void css_csm_data_print(const char *title, const css::Element *element);

#endif /* TSN_CSS_CSSINT_H */
