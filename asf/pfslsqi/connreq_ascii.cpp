// connreq_ascii.cpp - the ASCII form of the connection request.
//
//     vadidez <user> -p<password>|<empty> <version> <request words> -fIEEEM {NAME=VALUE} :<encoded block>\0
//
// The words are what a server that starts a program with an argument list reads; the encoded block
// carries the rest (connreq_scatter.cpp). The form can only carry texts without blanks, newlines and,
// in the environment, "="; needAscBinary tells when the binary form is needed instead.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/wire.h"
#include "errnums.h"

namespace {

using ascwire::failWith;

// build50aros writes this word after the request words, and formatOf looks for the "-f" prefix and
// compares the rest with kMachineFormat. The two constants must therefore be changed together.
constexpr char kMachineWord[] = "-fIEEEM";
constexpr char kMachineFormat[] = "IEEEM";
constexpr int32_t kFirstWords = 4;   // program, user, password word, version
constexpr int32_t kCodeAttrServerEntry = 7;

bool empty(const char *text) { return !text || !*text; }

// Looks for the two characters at which parse_request splits. With withEquals it also looks for
// "=", because readEnvironment divides name from value there. A null text has no separator.
bool hasSeparator(const char *text, bool withEquals)
{
    if (!text)
        return false;
    for (const char *c = text; *c; ++c)
        if (*c == ' ' || *c == '\n' || (withEquals && *c == '='))
            return true;
    return false;
}

// --- the request words ------------------------------------------------------------------------------

// Appends to the word buffer, refusing to pass its 511 characters.
class Words {
public:
    bool ok() const { return ok_; }
    const char *text() const { return text_.c_str(); }
    // Appends even when the limit is passed and notes the overflow in ok_, which nothing sets
    // back. A chain of calls therefore needs a single ok() check at its end. A null text adds
    // nothing.
    Words &add(const char *s)
    {
        if (s)
            text_ += s;
        if (text_.size() >= ASC_WORDS_SIZE)
            ok_ = false;
        return *this;
    }

private:
    std::string text_;
    bool ok_ = true;
};

void logWords(Words &w, const asfReqRec *rec, bool withBuffered)
{
    // One mark is written at most, tried in the order "-b", "-a", "-l". The log text is glued to
    // it without a blank: flag ASC_RF_A with the text "/x" gives " -a/x". Without a mark the log
    // text is not written.
    const char *mark = withBuffered && (rec->flags & ASC_RF_B) ? " -b"
                       : (rec->flags & ASC_RF_A)                ? " -a"
                       : (rec->flags & ASC_RF_L)                ? " -l"
                                                                : nullptr;
    if (mark)
        w.add(mark).add(rec->logtext);
}

// The request words of a request record; -25563 for a kind that has none, -406 when they are too long.
int32_t requestWords(const asfReqRec *rec, Words &w)
{
    switch (rec->kind) {
    case ASC_REQ_C:
        // The "-" holds the place of an empty second text, because readOptionWord expects the log
        // word at index 2. Database "db" without text2 but with ASC_RF_L gives "-cdb - -l".
        w.add("-c").add(rec->database).add(" ").add(empty(rec->text2) ? "-" : rec->text2);
        logWords(w, rec, true);
        break;
    case ASC_REQ_D:
        w.add("-d").add(rec->database);
        if (rec->flags & ASC_RF_E)
            w.add(" -e");
        break;
    case ASC_REQ_S:
        // The second word is a fixed "-" here; readOptionWord refuses an "-s" that has no second
        // word.
        w.add("-s").add(rec->database).add(" -");
        logWords(w, rec, false);
        break;
    case ASC_REQ_N:
        w.add("-n").add(rec->database);
        // Just one of the three marks goes out, with ASC_RF_A before ASC_RF_L before ASC_RF_N, the
        // order in which readOptionWord tests them as well.
        w.add((rec->flags & ASC_RF_A) ? " -a" : (rec->flags & ASC_RF_L) ? " -l" : (rec->flags & ASC_RF_N) ? " -n" : "");
        break;
    case ASC_REQ_R: w.add("-r").add(rec->database); break;
    case ASC_REQ_P: w.add("-p"); break;
    case ASC_REQ_L: w.add("-l").add(rec->text2); break;
    case ASC_REQ_X: w.add("-x"); break;
    // A connect has no word of its own here and goes out as "-p" or "-d". Its words alone decode
    // as ASC_REQ_P or ASC_REQ_D; decodeText restores the kind from the encoded block.
    case ASC_REQ_CONNECT: empty(rec->database) ? w.add("-p") : w.add("-d").add(rec->database); break;
    default: return errnum::kBadAssociationRequest;
    }
    // The group text goes out only behind a group name, since the reader takes the first word
    // after "-g" or "-gr" as the name.
    if (!empty(rec->groupname)) {
        w.add((rec->flags & ASC_RF_GR) ? " -gr " : " -g ").add(rec->groupname);
        if (!empty(rec->grouptext))
            w.add(" ").add(rec->grouptext);
    }
    // The length is checked once for all the words together, because Words remembers an overflow
    // from any earlier add.
    return w.ok() ? 0 : errnum::kNoMemory;
}

// --- decoding ---------------------------------------------------------------------------------------

bool startsWith(const char *word, const char *prefix) { return std::strncmp(word, prefix, std::strlen(prefix)) == 0; }

// Words of a request with the ones that the option word's reading used up.
struct WordScan {
    // Borrowed from the caller; the scan neither copies nor frees the words.
    char **words;
    // decodeText may lower this after construction to hide trailing words, so used can be longer
    // than count.
    int32_t count;
    std::vector<bool> used;
    // A negative count gives an empty used list instead of a huge size.
    WordScan(char **w, int32_t n) : words(w), count(n), used(static_cast<size_t>(n > 0 ? n : 0)) {}
    // An index past the end gives null, so callers can ask for an optional word and test the
    // pointer. Negative indexes are not caught.
    const char *at(int32_t i) const { return i < count ? words[i] : nullptr; }
    void use(int32_t i)
    {
        if (i < count)
            used[static_cast<size_t>(i)] = true;
    }
};

// Replaces a field with its own copy of value; a null value just clears the field and counts as
// success. err is written on failure and left alone on success, so a row of calls can ignore the
// results and test err once afterwards. The old text is freed before the copy is made, so value
// must not point into it.
bool setText(char **field, const char *value, int32_t *err)
{
    if (*field)
        meFree(ascwire::kMemClass, *field);
    *field = value ? ascwire::dupText(value) : nullptr;
    if (value && !*field) {
        *err = errnum::kNoMemory;
        return false;
    }
    return true;
}

// This server's own name: the server entry of the status block's association (attribute 7).
const char *ownServerName(svcexec *st)
{
    if (!st)
        return nullptr;
    // A copy keeps the caller's status untouched when the attribute cannot be had.
    svcexec scratch = *st;
    asfAttrReq attr{kCodeAttrServerEntry, nullptr};
    if (cmAttrib(&scratch, &attr) != 0 || !attr.value)
        return nullptr;
    // The attribute's value is the address of an entry pointer, hence the double indirection. The
    // name returned still belongs to that entry, and readOptionWord copies it through setText.
    const NSEntry *entry = *static_cast<NSEntry **>(attr.value);
    return entry ? entry->server : nullptr;
}

// The log words after the database name of "-c" and "-s" (from index i).
void readLogWord(WordScan &ws, int32_t i, asfReqRec *rec, bool startKind, int32_t *err)
{
    const char *word = ws.at(i);
    if (!word)
        return;
    // The mark may stand alone or have the log text glued on: "-a/x" leaves "/x" in log, a bare
    // "-a" leaves an empty string.
    const bool ansi = startsWith(word, "-a");
    if (ansi || startsWith(word, "-l")) {
        ws.use(i);
        const char *log = word + 2;
        const int32_t mark = ansi ? ASC_RF_A : ASC_RF_L;
        // For "-s" the word adds its mark and text but leaves the choice between name and path to
        // the caller.
        if (startKind) {
            rec->flags |= mark;
            if (*log)
                setText(&rec->logtext, log, err);
            return;
        }
        // A log text turns the request into the path form, whatever readSecondWord had chosen:
        // "-l/x" ends with ASC_RF_PATH and ASC_RF_L set, ASC_RF_NAME cleared and the log text
        // "/x".
        if (*log) {
            rec->flags = (rec->flags & ~ASC_RF_NAME) | ASC_RF_PATH | mark;
            setText(&rec->logtext, log, err);
        } else if (ansi || !(rec->flags & ASC_RF_PATH)) {
            // A bare "-a" always selects the name form. A bare "-l" does so unless the second word
            // already selected the path form, in which case the flags stay as they are.
            rec->flags = (rec->flags & ~ASC_RF_PATH) | ASC_RF_NAME | mark;
        }
        return;
    }
    // Accepted for "-c" alone. It selects the name form even after a second word that held a path.
    if (!startKind && startsWith(word, "-b")) {
        ws.use(i);
        rec->flags = (rec->flags & ~ASC_RF_PATH) | ASC_RF_B | ASC_RF_NAME;
    }
}

// The word after the database name of "-c" and "-s": a second text or a path.
void readSecondWord(WordScan &ws, int32_t i, asfReqRec *rec, int32_t *err)
{
    const char *word = ws.at(i);
    if (!word)
        return;
    // Marking the word keeps the later scans off it; otherwise a second word such as "a=b" would
    // be picked up as an environment variable too.
    ws.use(i);
    // This covers the "-" that requestWords writes when there is no second text: the name form is
    // chosen and text2 stays as it was.
    if (word[0] == '-')
        rec->flags |= ASC_RF_NAME;
    else if (!std::strchr(word, '/')) {
        rec->flags |= ASC_RF_NAME;
        setText(&rec->text2, word, err);
    } else
        rec->flags |= ASC_RF_PATH;
}

// Fills the request record from the option word ws.words[0] and the words after it.
int32_t readOptionWord(svcexec *st, WordScan &ws, asfReqRec *rec)
{
    // The word needs a "-" and a letter; anything shorter is refused before the record is touched.
    const char *opt = ws.at(0);
    if (!opt || opt[0] != '-' || opt[1] == '\0')
        return errnum::kUnexpectedReply;
    ws.use(0);
    // The argument is glued to the option letter, so "-cdb" gives the kind from "c" and the
    // database "db". A bare "-c" gives an empty text.
    const char *rest = opt + 2;
    // Collects an allocation failure from any of the setText calls below; it is tested after the
    // switch.
    int32_t err = 0;
    // Kinds that name no database clear this, and so skip the default name and path flags and the
    // lookup of the server name.
    bool databaseKind = true;
    switch (opt[1]) {
    case 'V': rec->kind = ASC_REQ_V; databaseKind = false; break;
    case 'X': rec->kind = ASC_REQ_CONNECT; setText(&rec->database, rest, &err); break;
    case 'c':
        rec->kind = ASC_REQ_C;
        setText(&rec->database, rest, &err);
        // The second word must be read before the log word, because readLogWord looks at the
        // ASC_RF_PATH that this call may set.
        readSecondWord(ws, 1, rec, &err);
        readLogWord(ws, 2, rec, false, &err);
        break;
    case 'd':
        rec->kind = ASC_REQ_D;
        setText(&rec->database, rest, &err);
        if (ws.at(1) && startsWith(ws.at(1), "-e")) {
            ws.use(1);
            rec->flags |= ASC_RF_E;
        }
        break;
    case 'l': rec->kind = ASC_REQ_L; setText(&rec->text2, rest, &err); databaseKind = false; break;
    case 'n': {
        rec->kind = ASC_REQ_N;
        setText(&rec->database, rest, &err);
        const char *next = ws.at(1);
        // Prefixes are compared, so longer words match too. Any other word gives 0 and stays
        // unused, so in "-ndb -g grp" the group loop below still finds "-g".
        const int32_t mark = !next                    ? 0
                             : startsWith(next, "-a") ? ASC_RF_A
                             : startsWith(next, "-l") ? ASC_RF_L
                             : startsWith(next, "-n") ? ASC_RF_N
                                                      : 0;
        if (mark) {
            ws.use(1);
            rec->flags |= mark;
        }
        break;
    }
    case 'p': rec->kind = ASC_REQ_P; databaseKind = false; break;
    case 'r': rec->kind = ASC_REQ_R; setText(&rec->database, rest, &err); break;
    case 's':
        rec->kind = ASC_REQ_S;
        setText(&rec->database, rest, &err);
        if (!ws.at(1))
            return errnum::kUnexpectedReply;
        readSecondWord(ws, 1, rec, &err);
        // "-s" always means the path form, so the name flag that readSecondWord may have set is
        // taken back. A text2 that it stored is kept.
        rec->flags = (rec->flags & ~ASC_RF_NAME) | ASC_RF_PATH;
        readLogWord(ws, 2, rec, true, &err);
        break;
    case 't': rec->kind = ASC_REQ_T; databaseKind = false; break;
    default: return errnum::kUnexpectedReply;
    }
    if (err != 0)
        return err;
    if (databaseKind) {
        // When no word decided between name and path, both flags are set: "-ddb" ends up with
        // ASC_RF_NAME and ASC_RF_PATH.
        if (!(rec->flags & (ASC_RF_NAME | ASC_RF_PATH)))
            rec->flags |= ASC_RF_NAME | ASC_RF_PATH;
        // A server name that cannot be had is no error: setText then leaves the field null and
        // returns true.
        if (!setText(&rec->server, ownServerName(st), &err))
            return err;
    }
    // Group words: "-g" or "-gr", the group name and (for "-gr" or any kind but 8) the group text.
    for (int32_t i = 1; i < ws.count; ++i) {
        // Words already consumed are passed over, so a second word or log word cannot be taken for
        // the group option.
        if (ws.used[static_cast<size_t>(i)] || !startsWith(ws.at(i), "-g"))
            continue;
        ws.use(i);
        // Index 2 is within the word, because the prefix test has matched two characters and at
        // worst the closing NUL follows.
        if (ws.at(i)[2] == 'r')
            rec->flags |= ASC_RF_GR;
        if (ws.at(i + 1)) {
            ws.use(i + 1);
            setText(&rec->groupname, ws.at(i + 1), &err);
            if (ws.at(i + 2) && ((rec->flags & ASC_RF_GR) || rec->kind != ASC_REQ_T)) {
                ws.use(i + 2);
                setText(&rec->grouptext, ws.at(i + 2), &err);
            }
        }
        break;
    }
    return err;
}

// These deleters let decodeText and readEnvironment leave at any point; a partly filled record is
// released by the free function of its type.
struct BParmsFree {
    void operator()(asfBParms *p) const { ascFreeBParms(p); }
};
struct ConKindFree {
    void operator()(asfConKind *p) const { ascFreeConKind(p); }
};
struct SqlEnvFree {
    void operator()(asfSqlEnv *p) const { ascFreeSqlEnv(p); }
};

// The environment words: later words that do not begin with "-" and hold "=".
int32_t readEnvironment(const WordScan &ws, int32_t from, int32_t block, asfSqlEnv **out)
{
    // The indexes are collected first so that both arrays can be allocated at their final size.
    std::vector<int32_t> picked;
    for (int32_t i = from; i < ws.count; ++i) {
        // Used words are skipped because a group name or second text may hold "=" as well.
        if (i != block && !ws.used[static_cast<size_t>(i)] && ws.at(i)[0] != '-' && std::strchr(ws.at(i), '='))
            picked.push_back(i);
    }
    *out = nullptr;
    if (picked.empty())
        return 0;
    std::unique_ptr<asfSqlEnv, SqlEnvFree> env(static_cast<asfSqlEnv *>(meAlloc(ascwire::kMemClass, sizeof(asfSqlEnv))));
    if (!env)
        return errnum::kNoMemory;
    env->names = static_cast<char **>(meAlloc(ascwire::kMemClass, sizeof(char *) * picked.size()));
    env->values = static_cast<char **>(meAlloc(ascwire::kMemClass, sizeof(char *) * picked.size()));
    if (!env->names || !env->values)
        return errnum::kNoMemory;
    // The word is cut at its first "=", so "A=B=C" becomes the name "A" and the value "B=C". The
    // count is not set explicitly before this loop; it relies on meAlloc having returned zeroed
    // memory.
    for (int32_t i : picked) {
        const char *word = ws.at(i);
        const char *eq = std::strchr(word, '=');
        char *name = ascwire::dupBytes(word, static_cast<int32_t>(eq - word));
        char *value = ascwire::dupText(eq + 1);
        // Both pointers are stored and counted before they are tested, so that the deleter finds
        // whichever of the two was allocated.
        env->names[env->count] = name;
        env->values[env->count] = value;
        ++env->count;
        if (!name || !value)
            return errnum::kNoMemory;
    }
    *out = env.release();
    return 0;
}

// Derives the peer's format from the first "-f" word at or after from: "-fIEEEM" gives
// ASC_FMT_IEEEM, another text ASC_FMT_OTHER, no such word ASC_FMT_NONE. fltcopy is set after the
// loop so that it repeats the final choice.
asfPeerFmt formatOf(const WordScan &ws, int32_t from, int32_t block)
{
    asfPeerFmt fmt{};
    fmt.width[0] = fmt.width[1] = fmt.width[2] = 16;
    fmt.fltfmt = ASC_FMT_NONE;
    for (int32_t i = from; i < ws.count; ++i) {
        if (i != block && startsWith(ws.at(i), "-f")) {
            fmt.fltfmt = std::strcmp(ws.at(i) + 2, kMachineFormat) == 0 ? ASC_FMT_IEEEM : ASC_FMT_OTHER;
            break;
        }
    }
    fmt.fltcopy = fmt.fltfmt;
    return fmt;
}

// Decodes the encoded block first and then lets the plain words fill what it left open. Results
// stay in local owners until nothing can fail any more; only pinfo is filled directly, and the
// fail helper resets it.
int32_t decodeText(svcexec *st, asccur *cur, int32_t *preslevel, asfBParms **bparms, asfConKind **conkind,
                   asfSqlEnv **env, asfPInfo *pinfo, asfPeerFmt *fmt)
{
    if (cur->left <= 0)
        return failWith(st, errnum::kUnexpectedReply);
    // parse_request overwrites the separators with NUL, so it gets a copy and the cursor's text
    // stays intact. The closing NUL must be counted in cur->left, because parse_request checks for
    // it.
    std::string text(cur->p, static_cast<size_t>(cur->left));
    // Words need a separator between them, so this is always room enough: the six bytes of "a b c"
    // with its NUL hold three words and get four slots.
    std::vector<char *> words(text.size() / 2 + 1);
    const int32_t n = parse_request(text.data(), static_cast<int32_t>(text.size()), words.data(),
                                    static_cast<int32_t>(words.size()));
    // Also catches the -1 that parse_request returns for bad input.
    if (n < kFirstWords)
        return failWith(st, errnum::kUnexpectedReply);
    WordScan ws(words.data(), n);

    // The encoded block: the last word beyond the first four that begins with ':'.
    int32_t block = -1;
    // Searching from the end picks the last match, so an earlier word that happens to begin with
    // ":" is not mistaken for the block.
    for (int32_t i = n - 1; i >= kFirstWords; --i) {
        if (ws.at(i)[0] == ':') {
            block = i;
            break;
        }
    }
    asfPInfo scratch;
    // Decoding needs somewhere to put the process record even when the caller wants none; the
    // scratch record's texts are released below.
    asfPInfo *target = pinfo ? pinfo : &scratch;
    ascPInfoUnknown(target);
    int32_t level = 0;
    asfBParms *blockParms = nullptr;
    asfConKind *blockKind = nullptr;
    asfSqlEnv *blockEnv = nullptr;
    asfPeerFmt blockFmt{};
    if (block >= 0) {
        // The cursor starts behind the ":" and ends before the word's NUL.
        asccur bc{ws.words[block] + 1, static_cast<int32_t>(std::strlen(ws.words[block] + 1))};
        if (ascScatter(st, ASC_DECODE, &bc, &level, &blockParms, &blockKind, &blockEnv, target, &blockFmt) != 0)
            return -1;
    }
    std::unique_ptr<asfBParms, BParmsFree> bp(blockParms ? blockParms : ascwire::newBParms());
    std::unique_ptr<asfConKind, ConKindFree> fromBlock(blockKind);
    std::unique_ptr<asfSqlEnv, SqlEnvFree> envFromBlock(blockEnv);
    // Frees the texts that the block put into the caller's process record and resets it. The
    // scratch record needs no such care, as its texts are gone before the first use of this
    // helper.
    auto fail = [&](int32_t code) {
        if (target == pinfo) {
            ascFreePInfoTexts(pinfo);
            ascPInfoUnknown(pinfo);
        }
        return failWith(st, code);
    };
    if (target == &scratch)
        ascFreePInfoTexts(&scratch);
    if (!bp)
        return fail(errnum::kNoMemory);
    // Without a block nothing supplies these fields, so the plain ASCII defaults stand in.
    if (!blockParms) {
        std::snprintf(bp->progname, sizeof bp->progname, "%s", ASC_PROG_SERVER);
        bp->preslevel = ASC_LEVEL_ASCIIDEF;
        bp->lastword = 1;
    }

    // User, optional password word, version; the request words follow.
    int32_t next = 1;
    int32_t err = 0;
    const char *user = ws.at(next++);
    const char *password = nullptr;
    // Index 2 exists because at least four words were found. In "prog u -ppw 5 -cdb" the password
    // is "pw", the version "5", and next ends at 4, the option word.
    if (startsWith(ws.at(next), "-p")) {
        ws.use(next);
        password = ws.at(next++) + 2;
    }
    const char *version = ws.at(next++);
    // An option word must follow the version, and the encoded block cannot take its place.
    if (!version || next >= n || next == block)
        return fail(errnum::kUnexpectedReply);
    ws.use(0);
    ws.use(1);
    ws.use(next - 1);
    // Here and for the password and version, a value from the block wins; the word is copied only
    // where the block left the field null.
    if (!bp->auth.user && !setText(&bp->auth.user, user, &err))
        return fail(err);
    if (!bp->auth.password && password && !setText(&bp->auth.password, password, &err))
        return fail(err);
    if (!bp->version && !setText(&bp->version, version, &err))
        return fail(err);
    // A user without an authentication kind gets kind 1; ascBinary, for one, leaves out user and
    // password when the kind is 0.
    if (bp->auth.kind == 0 && !empty(bp->auth.user))
        bp->auth.kind = 1;

    // The request record from the option word; an encoded block's kind, flags and server replace them.
    auto *rec = static_cast<asfReqRec *>(meAlloc(ascwire::kMemClass, sizeof(asfReqRec)));
    // Once this succeeds, ck owns rec as well. If newConKind fails, rec has no owner yet and is
    // freed by hand.
    std::unique_ptr<asfConKind, ConKindFree> ck(rec ? ascwire::newConKind(1, rec) : nullptr);
    if (!ck) {
        if (rec)
            meFree(ascwire::kMemClass, rec);
        return fail(errnum::kNoMemory);
    }
    // A second scan in which index 0 is the option word, as readOptionWord expects. Its used marks
    // are separate from those in ws.
    WordScan rest(ws.words + next, n - next);
    if (block >= next)
        rest.count = block - next;  // the block ends the words the option reading may use
    if ((err = readOptionWord(st, rest, rec)) != 0)
        return fail(err);
    // The marks are carried back to ws, shifted by next, so that readEnvironment skips the words
    // which the option reading consumed.
    for (int32_t i = 0; i < rest.count; ++i)
        if (rest.used[static_cast<size_t>(i)])
            ws.use(next + i);
    // The words cannot express all kinds: a connect to "db" travels as "-ddb" and reads back as
    // ASC_REQ_D until the block's kind replaces it here. Database, group and log texts still come
    // from the words.
    if (fromBlock && fromBlock->form == 1 && fromBlock->rec) {
        auto *brec = static_cast<asfReqRec *>(fromBlock->rec);
        rec->kind = brec->kind;
        rec->flags = brec->flags;
        if (!setText(&rec->server, brec->server, &err))
            return fail(err);
    }

    // A plain pointer is enough, because no step after this one can fail. Variables from the block
    // replace the environment words altogether.
    asfSqlEnv *vars = nullptr;
    if (envFromBlock)
        vars = envFromBlock.release();
    else if ((err = readEnvironment(ws, next, block, &vars)) != 0)
        return fail(err);

    if (preslevel)
        *preslevel = level;
    if (fmt)
        *fmt = formatOf(ws, next, block);
    *bparms = bp.release();
    *conkind = ck.release();
    *env = vars;
    // The whole text counts as consumed, its closing NUL included.
    cur->p += cur->left;
    cur->left = 0;
    return 0;
}

int32_t buildText(svcexec *st, asccur *cur, const int32_t *preslevel, const asfBParms *bp, const asfConKind *ck,
                  const evlist *evl, const asfPInfo *pinfo)
{
    // Only a request (form 1) can be written as words.
    if (!ck || ck->form != 1 || !ck->rec)
        return failWith(st, errnum::kAssociationInternal);
    if (!bp)
        return failWith(st, -1);
    Words w;
    const int32_t rc = requestWords(static_cast<const asfReqRec *>(ck->rec), w);
    if (rc != 0)
        return failWith(st, rc);
    // One byte stays free for the closing NUL.
    asccur body{cur->p, cur->left - 1};
    // build50aros works on the copied cursor, so a failure leaves the caller's position where it
    // was.
    if (body.left < 0 || build50aros(st, &body, bp, &bp->auth, w.text(), evl) != 0)
        return failWith(st, errnum::kNoMemory);
    if (body.left < 2)
        return failWith(st, errnum::kNoMemory);
    // The blank ends the last word and the ":" marks the next one as the encoded block that
    // decodeText searches for.
    std::memcpy(body.p, " :", 2);
    body.p += 2;
    body.left -= 2;
    asfBParms *parms = const_cast<asfBParms *>(bp);
    asfConKind *kind = const_cast<asfConKind *>(ck);
    // The environment argument is null because build50aros has already written the variables as
    // plain words. The casts are there to fit a signature shared by both directions.
    if (ascScatter(st, ASC_BUILD, &body, const_cast<int32_t *>(preslevel), &parms, &kind, nullptr,
                   const_cast<asfPInfo *>(pinfo), nullptr) != 0)
        return -1;
    *body.p = '\0';
    // The extra one is the closing NUL, which body did not count: 40 bytes of text move the
    // caller's cursor by 41.
    const int32_t used = static_cast<int32_t>(body.p - cur->p) + 1;
    cur->p += used;
    cur->left -= used;
    return 0;
}

}  // namespace

extern "C" {

// Appends " NAME=VALUE" without a closing NUL. A pair that does not travel is left out and still
// counts as success.
int32_t _ienvcat(asccur *cur, const char *name, const char *value)
{
    if (!ascwire::travels(name, value))
        return 0;
    const size_t n = std::strlen(name), v = std::strlen(value);
    // Blank, name, "=" and value: "A" with "BC" needs 1 + 1 + 1 + 2 = 5 bytes. The check comes
    // before any write, so a failure leaves the cursor unmoved.
    const size_t need = 1 + n + 1 + v;
    if (!cur || cur->left < 0 || need > static_cast<size_t>(cur->left))
        return -1;
    char *p = cur->p;
    *p++ = ' ';
    std::memcpy(p, name, n);
    p += n;
    *p++ = '=';
    std::memcpy(p, value, v);
    cur->p += need;
    cur->left -= static_cast<int32_t>(need);
    return 0;
}

// Writes the plain words without a closing NUL; buildText adds that after the encoded block. The
// fixed words are assembled first and copied only if all of them fit.
int32_t build50aros(svcexec *st, asccur *cur, const asfBParms *bparms, const asfAuth *auth, const char *reqwords,
                    const evlist *evl)
{
    if (!cur || !bparms)
        return failWith(st, errnum::kAssociationInternal);
    std::string line = ASC_PROG_SERVER;
    line += ' ';
    if (auth && auth->user)
        line += auth->user;
    // The blanks are written even around missing fields. User "u" without a password and version
    // "5" give "u  5", and parse_request treats the two blanks as one gap.
    line += ' ';
    if (auth && auth->password) {
        line += "-p";
        line += auth->password;
    }
    line += ' ';
    if (bparms->version)
        line += bparms->version;
    line += ' ';
    if (reqwords)
        line += reqwords;
    line += ' ';
    line += kMachineWord;
    // Expects cur->left not to be negative, which buildText checks before its call.
    if (line.size() > static_cast<size_t>(cur->left))
        return failWith(st, errnum::kNoMemory);
    std::memcpy(cur->p, line.data(), line.size());
    cur->p += line.size();
    cur->left -= static_cast<int32_t>(line.size());
    // Variables are appended one by one, so running out of room here leaves the cursor behind the
    // words already written.
    if (evl && evl->names && evl->values) {
        for (int32_t i = 0; i < evl->count; ++i)
            if (_ienvcat(cur, evl->names[i], evl->values[i]) != 0)
                return failWith(st, errnum::kNoMemory);
    }
    return 0;
}

// Returns 1 when the binary form is needed and 0 when the words can carry everything. Missing
// parameters also ask for the binary form.
int32_t needAscBinary(const asfConParms *parms)
{
    if (!parms || !parms->bparms)
        return 1;
    const asfBParms *bp = parms->bparms;
    // An absent user or version would shift the words that follow it.
    if (empty(bp->auth.user) || empty(bp->version))
        return 1;
    if (hasSeparator(bp->auth.user, false) || hasSeparator(bp->auth.password, false) ||
        hasSeparator(bp->version, false))
        return 1;
    if (parms->conkind && parms->conkind->form == 1 && parms->conkind->rec) {
        const auto *rec = static_cast<const asfReqRec *>(parms->conkind->rec);
        for (const char *text : {rec->server, rec->database, rec->text2, rec->logtext, rec->grouptext, rec->groupname})
            if (hasSeparator(text, false))
                return 1;
    }
    const evlist *evl = parms->evl;
    if (evl && evl->names && evl->values) {
        for (int32_t i = 0; i < evl->count; ++i) {
            // Pairs that _ienvcat would leave out cannot spoil the text, so their characters do
            // not matter.
            if (!ascwire::travels(evl->names[i], evl->values[i]))
                continue;
            if (hasSeparator(evl->names[i], true) || hasSeparator(evl->values[i], true))
                return 1;
        }
    }
    return 0;
}

// Splits text in place and returns the number of words, or -1 for bad arguments or more than
// maxwords words. The entries point into text, which must outlive them. The last byte must be NUL,
// because the loops below stop at NUL and not at len.
int32_t parse_request(char *text, int32_t len, char **words, int32_t maxwords)
{
    if (!text || len <= 0 || text[len - 1] != '\0' || !words)
        return -1;
    int32_t n = 0;
    char *c = text;
    const auto separator = [](char ch) { return ch == ' ' || ch == '\n'; };
    while (*c) {
        // A run of separators ends the previous word; the next word starts after it.
        while (*c && separator(*c))
            *c++ = '\0';
        // Separators at the end of the text must not produce an empty last word.
        if (!*c)
            break;
        if (n >= maxwords)
            return -1;
        words[n++] = c;
        while (*c && !separator(*c))
            ++c;
    }
    return n;
}

// Reads a request from a word list that starts with the option word, without program, user or
// version before it. The record's text fields must be null or allocated, since setText frees the
// old ones; after a failure it may be partly filled and still belongs to the caller.
int32_t pfchkarg4(svcexec *st, asfReqRec *rec, int32_t count, char **words)
{
    if (!rec || !words || count <= 0)
        return failWith(st, errnum::kUnexpectedReply);
    WordScan ws(words, count);
    const int32_t rc = readOptionWord(st, ws, rec);
    return rc == 0 ? 0 : failWith(st, rc);
}

int32_t ascString(svcexec *st, int32_t dir, asccur *cur, int32_t *preslevel, asfBParms **bparms, asfConKind **conkind,
                  const evlist *evl, asfSqlEnv **env, asfPInfo *pinfo, asfPeerFmt *fmt)
{
    // Both directions need these three; env is checked only for decoding, as building takes its
    // variables from evl.
    if (!cur || !bparms || !conkind)
        return failWith(st, errnum::kAssociationInternal);
    if (dir == ASC_BUILD)
        return buildText(st, cur, preslevel, *bparms, *conkind, evl, pinfo);
    if (dir != ASC_DECODE || !env)
        return failWith(st, errnum::kAssociationInternal);
    *bparms = nullptr;
    *conkind = nullptr;
    *env = nullptr;
    // The outputs were set to null just before, so after a failed decode the caller finds null
    // pointers and not old ones.
    return decodeText(st, cur, preslevel, bparms, conkind, env, pinfo, fmt);
}

}  // extern "C"
