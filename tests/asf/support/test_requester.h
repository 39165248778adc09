// A requesting program's connect, as the runtime fills the connect request: program "vadidez", user and
// password, a database target resolved through the zavevozu file, an environment list and a
// request record for an ordinary connection.
#ifndef TESTS_ASF_SUPPORT_TEST_REQUESTER_H
#define TESTS_ASF_SUPPORT_TEST_REQUESTER_H

#include <string>
#include <utility>
#include <vector>

#include "asf.h"
#include "asf/support/test_listener.h"
#include "envtable.h"

namespace asftest {

using Env = std::vector<std::pair<std::string, std::string>>;

struct Requester {
    Assoc assoc;
    asfConParms parms{};   // the connect request as it came back (out fields filled)

    Requester() = default;
    Requester(const Requester &) = delete;
    Requester &operator=(const Requester &) = delete;

    // Connects to spec ("db@server"), with the status block's time-out and the retry count given. The
    // connect's asfcode.
    int32_t connect(const std::string &spec, const std::string &user, const std::string &password,
                    const Env &env = {}, int32_t timeoutMs = 20000, int32_t retries = 1);

    // The server's status response, or null.
    const asfRespRec *response() const;

private:
    asfBParms bparms_{};
    asfReqRec rec_{};
    asfConKind conkind_{1, &rec_};
    std::vector<std::string> texts_;
    std::vector<const char *> names_;
    std::vector<char *> values_;
    evlist evl_{};
    std::string spec_, user_, password_;
};

}  // namespace asftest

#endif
