/*
 * The error numbers the engine's SQL core reports, and the translation of SQLite's failures into them.
 *
 * The numbers are the ones a client of this product family expects for each condition; their texts are
 * in data/msg/ (engine.txt for those only the server reports). Conversion errors of values reuse the
 * numbers of the client's value library (-12xx), since the condition is the same.
 */
#ifndef TSN_ENGINE_ERRORS_H
#define TSN_ENGINE_ERRORS_H

#include <sqlite3.h>

#include <string_view>

#include "engine/sqlcore.h"

namespace tsn::engine {

namespace err {
constexpr int kSyntax = -201;
constexpr int kNoTable = -206;
constexpr int kInterrupted = -213; // the client interrupted the statement
constexpr int kNoColumn = -217;
constexpr int kValueCount = -236;
constexpr int kDelete = -240;
constexpr int kRead = -244;
constexpr int kNotInTransaction = -255;
constexpr int kNoTransactions = -256;
constexpr int kUnique = -268;
constexpr int kInsert = -271;
constexpr int kNoReferencedKey = -297;
constexpr int kTableExists = -310;
constexpr int kIndexExists = -316;
constexpr int kNoIndex = -319;
constexpr int kAmbiguousColumn = -324;
constexpr int kNoDatabase = -329;
constexpr int kCannotCreateDatabase = -330;
constexpr int kUpdate = -346;
constexpr int kNoCurrentDatabase = -349;
constexpr int kBadDatabaseName = -354;
constexpr int kOlderDatabase = -458; // our choice: a file of an older build (parameter: its name)
constexpr int kOtherServer = -1808; // the database is on another server (parameter: its name)
// our choice: the connection's database locale is not the database's (parameter: the database's locale)
constexpr int kLocaleMismatch = -23197;
constexpr int kInBranch = -537; // our choice: a statement a distributed transaction branch cannot run
constexpr int kBranchConflict = -538; // our choice: a branch's row was changed by others since (parameter: table)
constexpr int kNullInNotNull = -391;
constexpr int kCursorNotOpen = -400;
constexpr int kCursorNotOpenAnsi = -259; // WHERE CURRENT OF a cursor that is not open
constexpr int kCursorNotUpdatable = -260; // our choice: WHERE CURRENT OF a cursor that cannot name a row of the table
constexpr int kNoCursorRow = -266;         // WHERE CURRENT OF a cursor on no row (parameter: the cursor)
constexpr int kNotPrepared = -410;
constexpr int kCheck = -530;
constexpr int kAlreadyInTransaction = -535;
constexpr int kViewNotUpdatable = -536; // our choice: the product family names no number for it
constexpr int kRoutineExists = -673; // CREATE FUNCTION or PROCEDURE of a name and signature that exists
constexpr int kNoRoutine = -674;
constexpr int kRoutineRows = -686; // a routine run without a cursor gives more than one row (parameter: none)
constexpr int kMissingParentKey = -691;
constexpr int kParentKeyReferenced = -692;
constexpr int kBadCount = -254;
constexpr int kBlobConversion = -608;
// Files of the client's machine (FILETOBLOB, FILETOCLOB, LOTOFILE).
constexpr int kFileOpen = -461;
constexpr int kFileClose = -462;
constexpr int kFileRead = -463;
constexpr int kFileWrite = -464;
constexpr int kFileName = -466;

// Value conversions (the client value library's numbers).
constexpr int kNumericOverflow = -1200;
constexpr int kYear = -1204;
constexpr int kMonth = -1205;
constexpr int kDay = -1206;
constexpr int kDateRange = -1210;
constexpr int kNotNumber = -1213;
constexpr int kSmallintRange = -1214;
constexpr int kIntegerRange = -1215;
constexpr int kDateField = -1218;
constexpr int kSmallfloatRange = -1222;
constexpr int kPrecision = -1226;
constexpr int kTimeFirstField = -1261;
constexpr int kTimeField = -1262;
constexpr int kTimeRange = -1263;
constexpr int kTimeExtra = -1264;
constexpr int kTimeOverflow = -1265;
constexpr int kTimeMix = -1266;
constexpr int kQualifier = -1268;
constexpr int kTimeFraction = -1271;
constexpr int kInt8Range = -1284;
constexpr int kNullNotAllowed = -1225;
constexpr int kNoConversion = -1260;

// Collection and row values (the client collection library's numbers).
constexpr int kNoMemory = -406;
constexpr int kCollectionDiffers = -1818; // a value or literal of another collection or row type
constexpr int kCollectionData = -9986;    // data that does not hold values of the column's type
constexpr int kCollectionKinds = -9602;   // collection or row values of types that cannot be compared
// Named row types and casts (our choice of numbers; parameter: the type's name, or "from t1 to t2").
constexpr int kRowTypeMissing = -9628;
constexpr int kRowTypeExists = -9629;
constexpr int kRowTypeInUse = -9630;
constexpr int kNoCast = -9634;

// ISAM codes that accompany some errors.
constexpr int kIsamDuplicate = -100;
constexpr int kIsamNoRecord = -111;
constexpr int kIsamLocked = -107;
constexpr int kIsamExists = -17;
} // namespace err

// What a statement was doing when SQLite failed; chooses the number of failures without a number of
// their own (a lock, a full disk).
enum class Activity { Prepare, Read, Insert, Update, Delete, Schema };

// The Status for SQLite's result code rc with its message (sqlite3_errmsg), for the given activity.
// pendingConversion is the conversion error that a type check recorded while the statement ran (0 when
// none): a failed type check reports it. systemErrno is the system error behind an I/O failure
// (sqlite3_system_errno), which tells a full disk or a file-size limit from other I/O errors.
Status fromSqlite(int rc, std::string_view message, Activity activity, int pendingConversion = 0,
                  int systemErrno = 0);

} // namespace tsn::engine

#endif // TSN_ENGINE_ERRORS_H
