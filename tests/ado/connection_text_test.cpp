// Values put into connection texts: quoted by OLE DB's rule in the provider texts, braced by
// ODBC's rule in the texts the driver manager gets, so no value ends its item early or adds a
// key; and the masked text hides the whole password.
#include "ado/connection_text.h"
#include "ado/odbc/connect.h"
#include "ado/odbc/errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ado::ConnectionText;

namespace {

// Values that could end an item, open a quoted or braced value, or look like another key.
const QString kValues[] = {
    u"simple"_s,  u"'x.db"_s, u"\"x.db"_s,        u"a;Pwd=robada"_s,      u"{a;b}"_s,
    u"a}}b"_s,    u"x=y"_s,   u"O'Brien \"J\""_s, u" blancos "_s,         u"}"_s,
    u"ñandú;€"_s, u""_s,      u"clave\f"_s,       u"\u00A0clave\u00A0"_s,
};

TEST(TextoDeConexion, CadaValorSeLeeComoSeEscribio) {
    for (const QString& v : kValues) {
        // The provider texts: every item holds the same value.
        const QString text = u"PROVIDER=SQLOLEDB;"_s + ConnectionText::item(u"Server"_s, v) +
                             ConnectionText::item(u"Database "_s, v) + ConnectionText::item(u"UId"_s, v) +
                             ConnectionText::item(u"Pwd"_s, v);
        const ConnectionText parsed = ConnectionText::parse(text);
        ASSERT_EQ(parsed.items().size(), 5) << text.toStdString();
        for (const QString& key : {u"Server"_s, u"Database"_s, u"UId"_s, u"Pwd"_s})
            EXPECT_EQ(parsed.value(key), v) << text.toStdString();

        // The ODBC text built from it: one item per key again, the same values.
        const QString odbcText = ado::odbc::driverText(parsed, ado::Family::SqlServer);
        const ConnectionText odbcParsed = ConnectionText::parse(odbcText);
        EXPECT_EQ(odbcParsed.value(u"PWD"_s), v) << odbcText.toStdString();
        EXPECT_EQ(odbcParsed.value(u"UID"_s), v) << odbcText.toStdString();
        EXPECT_FALSE(odbcParsed.has(u"Pwd=robada"_s));

        // The masked text shows no trace of the password, and still reads back item by item.
        const QString masked = parsed.masked();
        EXPECT_EQ(ConnectionText::parse(masked).value(u"Pwd"_s), u"****"_s) << masked.toStdString();
        EXPECT_EQ(ConnectionText::parse(masked).value(u"Server"_s), v) << masked.toStdString();
    }
}

TEST(TextoDeConexion, LosValoresCorrientesNoCambian) {
    // The documented forms stay exactly as they were for ordinary values.
    EXPECT_EQ(ConnectionText::quote(u"db1.empresa.local,1433"_s), u"db1.empresa.local,1433"_s);
    EXPECT_EQ(ConnectionText::quote(u"SRV\\SQLEXPRESS"_s), u"SRV\\SQLEXPRESS"_s);
    EXPECT_EQ(ConnectionText::quote(u"O'Brien"_s), u"O'Brien"_s);
    EXPECT_EQ(ConnectionText::quote(u"se=cr"_s), u"se=cr"_s);
    EXPECT_EQ(ConnectionText::quote(u""_s), u""_s);
    // Only what would read otherwise is quoted.
    EXPECT_EQ(ConnectionText::quote(u"'x.db"_s), u"\"'x.db\""_s);
    EXPECT_EQ(ConnectionText::quote(u"a;\"b\""_s), u"'a;\"b\"'"_s);
    EXPECT_EQ(ConnectionText::quote(u"'a;\"b\""_s), u"\"'a;\"\"b\"\"\""_s);
}

// ODBC's brace rule, once: "}}" inside braces is one "}", and the value is braced once again.
TEST(TextoDeConexion, LlavesPorLaReglaDeOdbc) {
    struct Case {
        QString text;
        QString password;  // as the driver must get it
        QString driverItem;
    };
    const Case cases[] = {
        // An ODBC text passes through with its own key names.
        {u"Provider=MSDASQL;Driver={SQLite3};Pwd={a;b};"_s, u"a;b"_s, u"Pwd={a;b};"_s},
        {u"Provider=MSDASQL;Driver={SQLite3};Pwd={a}}b;c};"_s, u"a}b;c"_s, u"Pwd={a}}b;c};"_s},
        // Braced only when it must be: FreeTDS before 1.4 keeps a doubled "}" doubled.
        {u"PROVIDER=SQLOLEDB;Server=h;UId=u;Pwd={x}}};"_s, u"x}"_s, u"PWD=x};"_s},
        {u"PROVIDER=SQLOLEDB;Server=h;UId=u;Pwd=\"{y}\";"_s, u"{y}"_s, u"PWD={{y}}};"_s},
    };
    for (const Case& c : cases) {
        const ConnectionText parsed = ConnectionText::parse(c.text);
        EXPECT_EQ(parsed.value(u"Pwd"_s), c.password) << c.text.toStdString();
        const QString driver = ado::odbc::driverText(parsed, ado::Family::SqlServer);
        EXPECT_TRUE(driver.contains(c.driverItem)) << driver.toStdString();
        EXPECT_EQ(ConnectionText::parse(driver).value(u"Pwd"_s), c.password);
        // A driver's message that echoes the item shows none of the password.
        const QString message = ado::odbc::scrubPassword(u"falló: "_s + driver, c.password);
        EXPECT_FALSE(message.contains(c.password)) << message.toStdString();
    }
    EXPECT_EQ(ConnectionText::parse(u"Driver={SQLite3};Database=/tmp/a b.db;"_s).value(u"Driver"_s), u"SQLite3"_s);
}

}  // namespace
