// Shared helpers of the request builders: connection state and the conversion of what is sent.

#include "sqli/protocol/reqbuild.h"

#include <cstdlib>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/protocol/replyloop.h"

namespace sqreq {

namespace {

// Decides for each kind of text whether the DBAPICODE translation, the locale's code-set
// conversion or neither applies, then carries it out. The two never overlap: the locale is ruled
// out whenever _sqdbapi is nonzero, so convertForServer can test them in turn. Both choices are
// read from current global state on every call, and a missing environment or settings record
// simply means no locale conversion.
gl_cv_desc* clientToDatabase() {
  RirEnv* env = CheckRirEnv();
  return env != nullptr && env->settings != nullptr ? env->settings->cv_client_to_db : nullptr;
}

bool translationInForce() { return _sqdbapi != 0; }

bool usesTranslation(Conversion kind) {
  return translationInForce() && (kind == Conversion::Statement || kind == Conversion::Row);
}

bool usesLocale(Conversion kind) {
  if (kind == Conversion::Row || translationInForce()) return false;
  return clientToDatabase() != nullptr;
}

}  // namespace

bool converts(Conversion kind) { return usesTranslation(kind) || usesLocale(kind); }

int convertForServer(std::string_view text, Conversion kind, std::string& out) {
  // This copy is already the result when no conversion applies, and it gives CPVARTODB an output
  // buffer of the input's size.
  out.assign(text.data(), text.size());
  if (text.empty()) return 0;
  if (usesTranslation(kind)) {
    if (CPVARTODB(text.data(), out.data(), static_cast<int32_t>(text.size())) != 0) return -1;
    return 0;
  }
  if (!usesLocale(kind)) return 0;
  int length = static_cast<int>(text.size());
  char* converted = nullptr;
  int n = gcv_malloc(clientToDatabase(), text.data(), &length, &converted);
  if (n < 0 || converted == nullptr) {
    std::free(converted);
    int error = get_glserror();
    // The fallback keeps a failed conversion from returning 0, which callers take as success.
    return error != 0 ? error : errnum::kInvalidCharacter;
  }
  // The converted length n replaces the input length, as the two may differ.
  out.assign(converted, static_cast<size_t>(n));
  std::free(converted);
  return 0;
}

}  // namespace sqreq
