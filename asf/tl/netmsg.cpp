/*
 * Texts of the network error numbers, and the driver's console messages.
 *
 * A message is a line "hh:mm:ss text " of at most 79 characters. It goes to the standard error stream:
 * the library never writes to the application's standard output.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <iterator>

#include "asf/tl/transport.h"

namespace {

constexpr const char *kNetTexts[] = {
    "",        "open",          "close",      "bind",       "unbind",       "alloc",
    "free",    "sync",          "snddis",     "rcvdis",     "sndrel",       "rcvrel",
    "snd",     "rcv",           "look",       "optmgmt",    "server not available",
    "listen",  "accept",        "retry",      "",           "",             "block",
    "non_block", "poll",        "mail",       "port",       "lookup",       "environment",
    "server rejected connection request", "listen timeout", "poll timeout", "mt_vandor",
    "mt_lock", "mt_unlock",     "mt_wait",    "mt_mutex",   "mt_condition", "mt_sm_fail",
    "mt_sm_close", "mt_badversion", "",
};

static_assert(std::size(kNetTexts) == 42, "one text for each number from -1000 to -959");

constexpr int32_t kFirstNumber = -1000;
constexpr int32_t kGapNumber = -980;    // the one number between the two ranges that has no text
constexpr int32_t kLastNumber = -960;

const char *writeLine(const char *text)
{
    char stamp[16] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local))
        strftime(stamp, sizeof stamp, "%T", &local);
    char line[80];
    // A longer line is cut to the 79 characters that fit.
    if (snprintf(line, sizeof line, "%s %s ", stamp, text ? text : "") < 0)
        line[0] = '\0';
    fprintf(stderr, "%s\n", line);
    return text;
}

}  // namespace

extern "C" {

const char *net_msg_textp(int32_t number)
{
    if (number == -1)
        return "ending";
    if (number == -2)
        return "dead host";
    if (number < kFirstNumber || number > kLastNumber || number == kGapNumber)
        return "invalid net error number";
    return kNetTexts[static_cast<size_t>(number - kFirstNumber)];
}

const char *net_msg(const char *text) { return writeLine(text); }

const char *net_msg_console(const char *text) { return writeLine(text); }

const char *net_msg5(int32_t number) { return writeLine(net_msg_textp(number)); }

void net_abort(const char *file, int32_t line, const char *text)
{
    char buf[81];
    snprintf(buf, sizeof buf, "%s, line %d, %s", file ? file : "", static_cast<int>(line), text ? text : "");
    writeLine(buf);
}

}  // extern "C"
