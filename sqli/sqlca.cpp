// The process's status records: sqlca, SQLCODE and SQLSTATE, which the application reads after each call.
#include "sqlca.h"

extern "C" {
struct sqlca_s sqlca = {};
int32_t SQLCODE = 0;
char SQLSTATE[6] = "00000";
}
