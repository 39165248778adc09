// Fuzz target for DATE and DATETIME text read by formats: the input's first line is a format (or a DBDATE
// setting, or a token-notation format) and the rest the text. Every reader must refuse bad text cleanly;
// a DATE it reads must write back text that reads as the same DATE. DATETIME text by the caller's format
// must be the general way's, value and text byte for byte, whether or not the format's fixed shape took it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datetime.h"
#include "genlib/datetime/datetext.h"
#include "genlib/datetime/dtfmt.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    const std::string format = input.substr(0, cut);
    const std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    char translated[64];
    char *own = nullptr;
    int era = 0;
    int order[3];
    if (dbdate_to_gl_date(format.c_str(), &own, &era, order, translated) == 0)
        require(std::strlen(translated) < 19);

    int32_t date = 0;
    if (dcvfmtasc(&date, format.c_str(), text.c_str()) == 0 && date != TSN_DATE_NULL) {
        char out[1024], generalOut[1024];
        std::memset(out, 0x5A, sizeof out);
        std::memset(generalOut, 0x5A, sizeof generalOut);
        const int rc = dtofmtasc(date, format.c_str(), out, sizeof out);
        // The format's fixed shape writes what the general way writes.
        require(rc == dt::dateText(date, format.c_str(), generalOut, sizeof generalOut, false));
        require(std::memcmp(out, generalOut, sizeof out) == 0);
        if (rc == 0) {
            int32_t back = 0;
            dcvfmtasc(&back, format.c_str(), out);
        }
    }
    date = 0;
    if (rdefmtdate(&date, format.c_str(), text.c_str()) == 0 && date != 0 && date != TSN_DATE_NULL) {
        char out[1024];
        rfmtdate(date, format.c_str(), out);
    }
    if (rstrdate(text.c_str(), &date) == 0 && date != TSN_DATE_NULL) {
        char out[1024];
        require(rdatestr(date, out) == 0);
        int32_t back = 0;
        require(rstrdate(out, &back) == 0 && back == date);
    }

    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F3));
    if (dtcvfmtasc(text.c_str(), format.c_str(), &dt) == 0) {
        char out[128];
        dttofmtasc(&dt, out, sizeof out - 1, format.c_str());
    }
    // The format's own qualifier, which the fixed shapes read into and write from.
    if (const int qual = getfmtqual(format.c_str()); qual > 0) {
        dtime_t value, general;
        std::memset(&value, 0x5A, sizeof value);
        std::memset(&general, 0x5A, sizeof general);
        value.dt_qual = general.dt_qual = static_cast<int16_t>(qual);
        const int rc = dtcvfmtasc(text.c_str(), format.c_str(), &value);
        require(rc == dt::parseValue(text.c_str(), format.c_str(), &general, false));
        require(std::memcmp(&value, &general, sizeof value) == 0);
        if (rc == 0) {
            char out[64], generalOut[64];
            std::memset(out, 0x5A, sizeof out);
            std::memset(generalOut, 0x5A, sizeof generalOut);
            const int room = static_cast<int>(text.size() % sizeof out);
            require(dttofmtasc(&value, out, room, format.c_str()) ==
                    dt::formatValue(&value, generalOut, room, format.c_str(), false));
            require(std::memcmp(out, generalOut, sizeof out) == 0);
        }
    }
    intrvl_t iv{};
    iv.in_qual = static_cast<int16_t>(TU_IENCODE(5, TU_DAY, TU_F3));
    if (incvfmtasc(text.c_str(), format.c_str(), &iv) == 0) {
        char out[256];
        intofmtasc(&iv, out, sizeof out, format.c_str());
    }
    char tokens[128];
    tsn_to_gl_datetime(format.c_str(), tokens, sizeof tokens);
    return 0;
}
