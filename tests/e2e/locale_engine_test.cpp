// End-to-end tests of locales through the engine: a program whose client locale is UTF-8 stores CHAR and
// VARCHAR text in databases created in ISO 8859-1 and in EUC-JP, and an EUC-JP program in a UTF-8
// database (support/locale_client.cpp); the database file holds the database's code set and the program
// gets its own text back. Two connections of one program in different locales keep their own conversions
// across SET CONNECTION. A character the database's code set lacks stores nothing; a connection naming
// another database locale than the database's is refused, by DATABASE and by CONNECT; a pair of code sets
// without a conversion file fails the connection.
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

constexpr char kUtf8Client[] = "en_US.utf8";

class LocalesOnEngine : public EndToEndTest {
protected:
    // locale_client with args, in the locale settings given (CLIENT_LOCALE, DB_LOCALE).
    std::map<std::string, std::string> client(const std::vector<std::string> &args, const Environment &locale)
    {
        writeServer("engine feipcpip &local tsnengine");
        Environment env = environment();
        env["TESSARANSERVER"] = "engine";
        for (const auto &[name, value] : locale)
            env[name] = value;
        Outcome outcome = run(TSN_LOCALE_CLIENT, args, env);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return keyValueLines(outcome.out);
    }
};

TEST_F(LocalesOnEngine, TextIsStoredInTheDatabasesCodeSetAndComesBackAsItWent)
{
    const struct {
        const char *database;
        const char *clientLocale;
        const char *dbLocale;
        std::string text;   // in the client's code set
        std::string stored; // the same text in the database's code set, in hex
    } cases[] = {
        {"latin", kUtf8Client, "en_US.819", "Gr\xC3\xBC\xC3\x9F" "e No\xC3\xABl", "4772FCDF65204E6FEB6C"},
        {"german", kUtf8Client, "de_DE.8859-1", "\xC3\x84pfel \xC2\xBD", "C47066656C20BD"},
        {"nihongo", kUtf8Client, "ja_JP.ujis",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99", "C6FCCBDCB8ECA4C7A4B9"},
        // The other way: an EUC-JP client and a UTF-8 database.
        {"unicode", "ja_JP.ujis", kUtf8Client, "\xC6\xFC\xCB\xDC\xB8\xEC",
         "E697A5E69CACE8AA9E"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.database);
        const Environment locale = {{"CLIENT_LOCALE", c.clientLocale}, {"DB_LOCALE", c.dbLocale}};
        auto created = client({"create", c.database}, locale);
        ASSERT_EQ(created["create_database"], "0");
        ASSERT_EQ(created["create_table"], "0");
        auto used = client({"texts", c.database, c.text, "plain"}, locale);
        EXPECT_EQ(used["database"], "0");
        EXPECT_EQ(used["insert0"], "0");
        EXPECT_EQ(used["row1"], c.text + "|" + c.text);
        EXPECT_EQ(used["row2"], "plain|plain");
        EXPECT_EQ(used["fetch_end"], "100");
        EXPECT_EQ(query(databaseFile(c.database), "select hex(rtrim(c)), hex(v) from t where n = 1"),
                  (std::vector<std::string>{c.stored + "|" + c.stored}));
        EXPECT_EQ(query(databaseFile(c.database), "select dblocale from tsn_database"),
                  (std::vector<std::string>{c.dbLocale}));
    }
}

// One program, two connections made in different client and database locales: SET CONNECTION brings
// back each connection's own conversions, for CHAR, VARCHAR, LVARCHAR and TEXT alike, both ways.
TEST_F(LocalesOnEngine, ConnectionsOfDifferentLocalesSwitchedBySetConnection)
{
    const std::string latinText = "Gr\xC3\xBC\xC3\x9F" "e No\xC3\xABl"; // UTF-8
    const std::string latinStored = "4772FCDF65204E6FEB6C";               // ISO 8859-1
    const std::string japaneseText = "\xC6\xFC\xCB\xDC\xB8\xEC";           // EUC-JP
    const std::string japaneseStored = "E697A5E69CACE8AA9E";              // UTF-8
    ASSERT_EQ(client({"create", "latin"}, {{"CLIENT_LOCALE", kUtf8Client}, {"DB_LOCALE", "en_US.819"}})["create_long"],
              "0");
    ASSERT_EQ(client({"create", "unicode"}, {{"CLIENT_LOCALE", "ja_JP.ujis"}, {"DB_LOCALE", kUtf8Client}})["create_long"],
              "0");

    auto lines = client({"switch", "latin", kUtf8Client, "en_US.819", latinText, "unicode", "ja_JP.ujis", kUtf8Client,
                         japaneseText},
                        {});
    for (const char *key : {"c1_connect", "c2_connect", "c1_set", "c2_set", "c1_insert", "c1_insert_long", "c2_insert",
                            "c2_insert_long", "c1_rows_end", "c1_longs_end", "c2_rows_end", "c2_longs_end"}) {
        const std::string expected = std::string(key).find("_end") != std::string::npos ? "100" : "0";
        EXPECT_EQ(lines[key], expected) << key;
    }
    EXPECT_EQ(lines["c1_row1"], latinText + "|" + latinText);
    EXPECT_EQ(lines["c1_long1"], latinText + "|" + latinText);
    EXPECT_EQ(lines["c2_row1"], japaneseText + "|" + japaneseText);
    EXPECT_EQ(lines["c2_long1"], japaneseText + "|" + japaneseText);
    EXPECT_EQ(query(databaseFile("latin"), "select hex(rtrim(c)), hex(v) from t"),
              (std::vector<std::string>{latinStored + "|" + latinStored}));
    EXPECT_EQ(query(databaseFile("latin"), "select hex(l), hex(x) from w"),
              (std::vector<std::string>{latinStored + "|" + latinStored}));
    EXPECT_EQ(query(databaseFile("unicode"), "select hex(rtrim(c)), hex(v) from t"),
              (std::vector<std::string>{japaneseStored + "|" + japaneseStored}));
    EXPECT_EQ(query(databaseFile("unicode"), "select hex(l), hex(x) from w"),
              (std::vector<std::string>{japaneseStored + "|" + japaneseStored}));
}

TEST_F(LocalesOnEngine, ACharacterTheDatabaseLacksStoresNothing)
{
    const Environment locale = {{"CLIENT_LOCALE", kUtf8Client}, {"DB_LOCALE", "en_US.819"}};
    ASSERT_EQ(client({"create", "latin"}, locale)["create_table"], "0");
    // The euro sign and Japanese have no place in ISO 8859-1.
    auto used = client({"texts", "latin", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xE6\x97\xA5\xE6\x9C\xAC", "end"}, locale);
    EXPECT_EQ(used["insert0"], "0");
    EXPECT_EQ(used["insert1"].substr(0, 6), "-23103") << used["insert1"];
    EXPECT_EQ(used["insert2"].substr(0, 6), "-23103") << used["insert2"];
    EXPECT_EQ(used["insert3"], "0");
    EXPECT_EQ(query(databaseFile("latin"), "select hex(v) from t order by n"),
              (std::vector<std::string>{"636166E9", "656E64"}));
}

TEST_F(LocalesOnEngine, AConnectionNamingAnotherDatabaseLocaleIsRefused)
{
    ASSERT_EQ(client({"create", "latin"}, {{"CLIENT_LOCALE", kUtf8Client}, {"DB_LOCALE", "en_US.819"}})["create_table"],
              "0");
    // A client without locale settings names its default locale, ISO 8859-1, as the database's.
    ASSERT_EQ(client({"create", "plain"}, {})["create_table"], "0");
    EXPECT_EQ(query(databaseFile("plain"), "select dblocale from tsn_database"),
              (std::vector<std::string>{"en_US.8859-1"}));

    const std::string refused = "-23197 [en_US.819]";
    const struct {
        const char *scenario;
        const char *database;
        Environment locale;
        std::string outcome;
    } cases[] = {
        {"texts", "latin", {{"CLIENT_LOCALE", kUtf8Client}, {"DB_LOCALE", "en_US.8859-1"}}, "0"},
        {"texts", "latin", {}, "0"},
        {"texts", "latin", {{"CLIENT_LOCALE", kUtf8Client}, {"DB_LOCALE", "ja_JP.ujis"}}, refused},
        // Without DB_LOCALE a client sends text in its own code set.
        {"texts", "latin", {{"CLIENT_LOCALE", kUtf8Client}}, refused},
        {"texts", "plain", {{"CLIENT_LOCALE", kUtf8Client}}, "-23197 [en_US.8859-1]"},
        {"texts", "plain", {{"DB_LOCALE", "en_US.819"}}, "0"},
        // In NLS mode without either locale the client's LC_CTYPE names the database's code set.
        {"texts", "latin", {{"DBNLS", "1"}, {"LC_CTYPE", "en_US.8859-1"}}, "0"},
        {"texts", "latin",
         {{"DBNLS", "2"}, {"LC_CTYPE", kUtf8Client}, {"LC_COLLATE", kUtf8Client}, {"LC_NUMERIC", kUtf8Client},
          {"LC_MONETARY", kUtf8Client}, {"LC_TIME", kUtf8Client}},
         refused},
        {"connect", "latin", {{"CLIENT_LOCALE", kUtf8Client}, {"DB_LOCALE", "en_US.819"}}, "0"},
        {"connect", "latin", {{"CLIENT_LOCALE", kUtf8Client}, {"DB_LOCALE", "ja_JP.ujis"}}, refused},
    };
    for (const auto &c : cases) {
        auto lines = client({c.scenario, c.database}, c.locale);
        const std::string key = std::string(c.scenario) == "texts" ? "database" : "connect";
        EXPECT_EQ(lines[key], c.outcome) << c.scenario << " " << c.database << " " << c.locale.size();
    }
}

TEST_F(LocalesOnEngine, APairWithoutAConversionFileFailsTheConnection)
{
    // The tree converts ISO 8859-1 and ISO 8859-5 only to and from UTF-8.
    auto lines = client({"connect", "anything"}, {{"CLIENT_LOCALE", "en_US.819"}, {"DB_LOCALE", "ru_RU.8859-5"}});
    EXPECT_EQ(lines["connect"].substr(0, 6), "-23104") << lines["connect"];
}

} // namespace
} // namespace e2e
