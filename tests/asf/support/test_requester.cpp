// The test requester (see test_requester.h).
#include "asf/support/test_requester.h"

#include <cstring>

namespace asftest {

// Builds the connect request from the object's own members, makes the call, and keeps the request
// as it came back so that response can read the server's answer from it. The texts, parameters and
// lists it points to live in the Requester, so those pointers hold until the next connect or the
// object's end.
int32_t Requester::connect(const std::string &spec, const std::string &user, const std::string &password,
                           const Env &env, int32_t timeoutMs, int32_t retries)
{
    spec_ = spec;
    user_ = user;
    password_ = password;
    std::strncpy(bparms_.progname, "vadidez", sizeof bparms_.progname);
    bparms_.version = const_cast<char *>("9.280");
    bparms_.family = const_cast<char *>("sqli");
    bparms_.protolevel = 316;
    bparms_.auth.kind = 1;
    bparms_.auth.user = user_.data();
    bparms_.auth.password = password_.data();
    bparms_.preslevel = -1;
    bparms_.lastword = -1;
    rec_.kind = 11;
    rec_.flags = 3;
    texts_.clear();
    for (const auto &[name, value] : env) {
        texts_.push_back(name);
        texts_.push_back(value);
    }
    names_.clear();
    values_.clear();
    // Pointers are taken only once texts_ is complete, since growth would move the strings. Names
    // sit at even indexes, each value right after its name.
    for (size_t i = 0; i < texts_.size(); i += 2) {
        names_.push_back(texts_[i].c_str());
        values_.push_back(texts_[i + 1].data());
    }
    evl_.count = static_cast<int32_t>(names_.size());
    evl_.names = names_.data();
    evl_.values = values_.data();

    svcreq request;
    std::memset(&request, 0, sizeof request);
    ASF_Init(ASF_REQ_CONNECT, &request);
    asfConParms &p = request.u.conn;
    p.spec.kind = 3;
    p.spec.text = spec_.data();
    p.retries = retries;
    p.statusbyte = assoc.ctx;
    p.bparms = &bparms_;
    p.evl = &evl_;
    p.conkind = &conkind_;
    assoc.st.timeout = timeoutMs;
    ASF_Call(&assoc.st, &request);
    // p refers to the local request, so the filled fields must be copied out before it goes.
    parms = p;
    // The time-out given is for the connect only; later calls on this association wait without
    // one.
    assoc.st.timeout = -1;
    return assoc.st.asfcode;
}

const asfRespRec *Requester::response() const
{
    if (parms.srvconkind == nullptr || parms.srvconkind->form != 2)
        return nullptr;
    return static_cast<const asfRespRec *>(parms.srvconkind->rec);
}

}  // namespace asftest
